#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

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

QString captionOrTitle(const QString& caption)
{
    if (!caption.isEmpty())
        return caption;
    if (!defaultCaption().isEmpty())
        return defaultCaption();
    return QCoreApplication::applicationName();
}

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information: return QMessageBox::Information;
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Critical: return QMessageBox::Critical;
    case Prompter::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole buttonRole(Prompter::Button button)
{
    switch (button) {
    case Prompter::Button::Ok: return QMessageBox::AcceptRole;
    case Prompter::Button::Cancel: return QMessageBox::RejectRole;
    case Prompter::Button::Yes: return QMessageBox::YesRole;
    case Prompter::Button::No: return QMessageBox::NoRole;
    }
    return QMessageBox::InvalidRole;
}

}  // namespace

void GuiPrompter::setDefaultCaption(const QString& caption)
{
    defaultCaption() = caption;
}

void GuiPrompter::message(const QString& text, const QString& caption, Icon icon)
{
    QMessageBox box(boxIcon(icon), captionOrTitle(caption), text, QMessageBox::NoButton, dialogParent());
    QPushButton* ok = box.addButton(buttonText(Button::Ok), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

Prompter::Button GuiPrompter::ask(const QString& text, const QString& caption, const QList<Button>& buttons,
                                  Icon icon, Button defaultButton)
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

bool GuiPrompter::input(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(captionOrTitle(caption));
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(buttonText(Button::Ok));
    dialog.setCancelButtonText(buttonText(Button::Cancel));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

QString GuiPrompter::openFileName(const QString& caption, const QString& dir, const QString& filters,
                                  QString* selectedFilter)
{
    return QFileDialog::getOpenFileName(dialogParent(), captionOrTitle(caption), dir, filters, selectedFilter);
}

QString GuiPrompter::saveFileName(const QString& caption, const QString& dir, const QString& filters)
{
    return QFileDialog::getSaveFileName(dialogParent(), captionOrTitle(caption), dir, filters);
}

bool GuiPrompter::chooseFont(QFont& font, const QString& caption)
{
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, font, dialogParent(), captionOrTitle(caption));
    if (ok)
        font = chosen;
    return ok;
}

}  // namespace pw
