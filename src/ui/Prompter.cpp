#include "ui/Prompter.h"

#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QDebug>
#include <QFont>

namespace pw {

namespace {

// instance() dereferences this, so a prompter must be uninstalled before it is destroyed.
Prompter* g_installed = nullptr;

// Used where no QApplication exists (command-line tools, rule tests without a scripted prompter):
// nothing can be shown, so the text goes to the log and every question is answered as cancelled.
class SilentPrompter : public Prompter {
public:
    void message(const QString& text, const QString& caption, Icon) override
    {
        qWarning().noquote() << caption << text;
    }
    // Gives the most cautious answer on offer: Cancel, else No, else the first button, so {Ok}
    // alone yields Ok.
    Button ask(const QString& text, const QString& caption, const QList<Button>& buttons, Icon, Button) override
    {
        qWarning().noquote() << caption << text << "(no answer possible: cancelled)";
        if (buttons.contains(Button::Cancel))
            return Button::Cancel;
        if (buttons.contains(Button::No))
            return Button::No;
        return buttons.isEmpty() ? Button::Cancel : buttons.first();
    }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFileName(const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// Lets a job run through: step() returning true means go on.
class QuietProgress : public Progress {
public:
    void begin(const QString&, qint64, bool) override {}
    bool step(qint64) override { return true; }
    bool cancelled() override { return false; }
};

}  // namespace

std::unique_ptr<Progress> Prompter::progress(const QString&)
{
    return std::make_unique<QuietProgress>();
}

bool Prompter::password(const QString& caption, const QString& prompt, QString& value)
{
    return input(caption, prompt, value);
}

bool Prompter::chooseFont(QFont&, const QString&)
{
    return false;
}

Prompter& Prompter::instance()
{
    if (g_installed)
        return *g_installed;
    // Dialogs need a QApplication. The cast gives null for a plain QCoreApplication and when no
    // application object exists.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        static GuiPrompter gui;
        return gui;
    }
    static SilentPrompter silent;
    return silent;
}

void Prompter::install(Prompter* prompter)
{
    g_installed = prompter;
}

Prompter* Prompter::installed()
{
    return g_installed;
}

QString buttonText(Prompter::Button button)
{
    switch (button) {
    case Prompter::Button::Ok:
        return QStringLiteral("确定");
    case Prompter::Button::Cancel:
        return QStringLiteral("取消");
    case Prompter::Button::Yes:
        return QStringLiteral("是");
    case Prompter::Button::No:
        return QStringLiteral("否");
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace pw
