#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace pw {

namespace {

QWidget* dialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

QString& defaultCaption()
{
    static QString caption;
    return caption;
}

std::function<QString()>& captionSource()
{
    static std::function<QString()> source;
    return source;
}

QString captionOrTitle(const QString& caption)
{
    if (!caption.isEmpty())
        return caption;
    if (captionSource()) {
        const QString c = captionSource()().trimmed();
        if (!c.isEmpty())
            return c;
    }
    if (!defaultCaption().isEmpty())
        return defaultCaption();
    return QCoreApplication::applicationName();
}

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Critical:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A box is only as wide as its text and buttons, and the window system cuts a longer title ("包袋… 统"):
// the box is made wide enough for its whole title, with room for the title bar's icon and buttons.
void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::ButtonRole buttonRole(Prompter::Button button)
{
    switch (button) {
    case Prompter::Button::Ok:
        return QMessageBox::AcceptRole;
    case Prompter::Button::Cancel:
        return QMessageBox::RejectRole;
    case Prompter::Button::Yes:
        return QMessageBox::YesRole;
    case Prompter::Button::No:
        return QMessageBox::NoRole;
    }
    return QMessageBox::InvalidRole;
}

// Icons and type names of the listed files from their names alone. The dialog's own would read the first bytes of
// every file it lists to tell its type, the data file and its log among them; and closing any handle of a file
// drops every lock this process holds on it, the database engine's included (such locks belong to the process).
// Another program could then take the log away from under the program's saves, and they would be lost.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info.isDir() ? Folder : File);
        const QMimeType type = byName(info);
        const QIcon themed = QIcon::fromTheme(type.iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        const QMimeType type = byName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    static QMimeType byName(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

// The program's own file dialog, never one that reads the files it lists. The platform's dialog may run inside
// this process and read them (where it runs apart, or where locks belong to a handle, it would be harmless, but
// that cannot be told from here); Windows keeps its own, its locks belong to the handle.
QString runFileDialog(QFileDialog::AcceptMode mode, const QString& caption, const QString& dir, const QString& filters,
                      QString* selectedFilter)
{
    NameOnlyIconProvider names;  // outlives the dialog
    QFileDialog dialog(dialogParent(), captionOrTitle(caption), QString(), filters);
#ifndef Q_OS_WIN
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // Before the folder is listed: the listing's file types are asked of the provider as it comes in.
    dialog.setIconProvider(&names);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QFileInfo start(dir);
    if (start.isDir()) {
        dialog.setDirectory(dir);
    } else if (!dir.isEmpty()) {
        if (start.dir().exists())
            dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void GuiPrompter::setDefaultCaption(const QString& caption)
{
    defaultCaption() = caption;
}

void GuiPrompter::setCaptionSource(std::function<QString()> source)
{
    captionSource() = std::move(source);
}

void GuiPrompter::message(const QString& text, const QString& caption, Icon icon)
{
    QMessageBox box(boxIcon(icon), captionOrTitle(caption), text, QMessageBox::NoButton, dialogParent());
    QPushButton* ok = box.addButton(buttonText(Button::Ok), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    fitTitle(box);
    box.exec();
}

Prompter::Button GuiPrompter::ask(const QString& text, const QString& caption, const QList<Button>& buttons, Icon icon,
                                  Button defaultButton)
{
    QList<Button> offered = buttons.isEmpty() ? QList<Button>{Button::Ok} : buttons;
    QMessageBox box(boxIcon(icon), captionOrTitle(caption), text, QMessageBox::NoButton, dialogParent());
    QHash<QAbstractButton*, Button> byWidget;
    QAbstractButton* escape = nullptr;
    for (Button b : offered) {
        QPushButton* w = box.addButton(buttonText(b), buttonRole(b));
        byWidget.insert(w, b);
        if (b == defaultButton)
            box.setDefaultButton(w);
        if (b == Button::Cancel || (b == Button::No && !escape))
            escape = w;
    }
    if (escape)
        box.setEscapeButton(escape);
    fitTitle(box);
    box.exec();
    auto it = byWidget.constFind(box.clickedButton());
    if (it != byWidget.constEnd())
        return it.value();
    // Closed without a button: the answer that does nothing.
    if (offered.contains(Button::Cancel))
        return Button::Cancel;
    if (offered.contains(Button::No))
        return Button::No;
    return offered.first();
}

// One line of text asked in a box; with Password echo it is not shown.
static bool askText(const QString& caption, const QString& prompt, QString& value, QLineEdit::EchoMode echo)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(captionOrTitle(caption));
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(echo);
    if (echo == QLineEdit::Normal)
        dialog.setTextValue(value);
    dialog.setOkButtonText(buttonText(Prompter::Button::Ok));
    dialog.setCancelButtonText(buttonText(Prompter::Button::Cancel));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

bool GuiPrompter::input(const QString& caption, const QString& prompt, QString& value)
{
    return askText(caption, prompt, value, QLineEdit::Normal);
}

// The password is never shown: the box starts empty, whatever value held.
bool GuiPrompter::password(const QString& caption, const QString& prompt, QString& value)
{
    return askText(caption, prompt, value, QLineEdit::Password);
}

QString GuiPrompter::openFileName(const QString& caption, const QString& dir, const QString& filters,
                                  QString* selectedFilter)
{
    return runFileDialog(QFileDialog::AcceptOpen, caption, dir, filters, selectedFilter);
}

QString GuiPrompter::saveFileName(const QString& caption, const QString& dir, const QString& filters)
{
    return runFileDialog(QFileDialog::AcceptSave, caption, dir, filters, nullptr);
}

bool GuiPrompter::chooseFont(QFont& font, const QString& caption)
{
    QFontDialog dialog(font, dialogParent());
    dialog.setWindowTitle(captionOrTitle(caption));
    // The dialog shows a font as its lists can: a family without a bold style shows plain, a pixel size as
    // points. Confirmed without a change, the font stays exactly as it was given.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    if (!(chosen == shown))
        font = chosen;
    return true;
}

namespace {

// Escape and the window's close button stop a job only where its cancel button would.
class JobDialog : public QProgressDialog {
public:
    explicit JobDialog(QWidget* parent) : QProgressDialog(parent) {}
    bool stoppable = false;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!stoppable && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QProgressDialog::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (!stoppable) {
            e->ignore();
            return;
        }
        QProgressDialog::closeEvent(e);
    }
};

// A modal progress dialog, shown only once the job has taken half a second (a short job shows nothing). Redrawn and
// the events let through at most every 50 ms, so a job may report every step.
class DialogProgress : public Progress {
public:
    explicit DialogProgress(const QString& caption) : caption_(captionOrTitle(caption)) {}
    ~DialogProgress() override { end(); }

    void begin(const QString& text, qint64 total, bool cancellable) override
    {
        cancelled();  // a stop asked for in the stage before counts
        if (!dialog_) {
            dialog_ = new JobDialog(dialogParent());
            dialog_->setObjectName(QStringLiteral("JobProgress"));
            dialog_->setWindowTitle(caption_);
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setAutoReset(false);
            dialog_->setAutoClose(false);
            dialog_->setMinimumDuration(500);
            dialog_->setMinimumWidth(360);
        }
        cancellable_ = cancellable;
        dialog_->stoppable = cancellable;
        if (cancellable) {
            // The cancel button is made anew: setCancelButton(nullptr) of a stage before deleted it.
            auto* button = new QPushButton(buttonText(Prompter::Button::Cancel));
            dialog_->setCancelButton(button);
        } else {
            dialog_->setCancelButton(nullptr);
        }
        dialog_->setLabelText(text);
        // The dialog counts in int; a total beyond that is shown scaled.
        scale_ = total > std::numeric_limits<int>::max() ? total / std::numeric_limits<int>::max() + 1 : 1;
        dialog_->setRange(0, int(total / scale_));
        dialog_->setValue(0);
        sinceDrawn_.start();
    }
    bool step(qint64 done) override
    {
        if (dialog_ && sinceDrawn_.elapsed() >= 50) {
            // setValue shows the dialog once the minimum duration is past and lets the events through.
            dialog_->setValue(int(std::min<qint64>(done / scale_, dialog_->maximum())));
            if (dialog_->maximum() == 0)
                QCoreApplication::processEvents();
            sinceDrawn_.start();
        }
        return !cancelled();
    }
    bool cancelled() override
    {
        if (cancellable_ && dialog_ && dialog_->wasCanceled())
            cancelled_ = true;
        return cancelled_;
    }
    void end() override
    {
        cancelled();
        delete dialog_.data();
        cancellable_ = false;
    }

private:
    QString caption_;
    QPointer<JobDialog> dialog_;
    bool cancellable_ = false;
    bool cancelled_ = false;
    qint64 scale_ = 1;
    QElapsedTimer sinceDrawn_;
};

}  // namespace

std::unique_ptr<Progress> GuiPrompter::progress(const QString& caption)
{
    return std::make_unique<DialogProgress>(caption);
}

}  // namespace pw
