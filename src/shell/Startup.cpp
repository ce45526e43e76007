#include "shell/Startup.h"

#include "shell/DisplaySettings.h"
#include "shell/Language.h"
#include "shell/ScreenRegistry.h"
#include "shell/Splash.h"
#include "shell/UAboutBox.h"
#include "shell/UMain.h"
#include "shell/UPass.h"
#include "shell/UQuery.h"
#include "settings/ReportSettings.h"
#include "ui/core/FontFallback.h"
#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QPointer>

namespace pw {

void RegisterShellDialogs()
{
    RegisterLongLivedDialog(QStringLiteral("TPassWord"), [](QWidget* parent) { return new TPassWord(parent); });
    RegisterLongLivedDialog(QStringLiteral("TAboutBox"), [](QWidget* parent) {
        TFMainForm* main = TFMainForm::instance();
        return new TAboutBox(main ? main->displaySettings() : DisplaySettings::read(ProgramDirectory()), parent);
    });
    RegisterLongLivedDialog(QStringLiteral("TFQuery"), [](QWidget* parent) { return new TFQuery(parent); });
}

std::unique_ptr<TFMainForm> StartProgram()
{
    // Before the first window: Qt's own texts in Chinese, dates as a Chinese office writes them.
    InstallChineseLanguage();
    // Before the first window: the office fonts asked for by name fall back to installed Chinese fonts.
    InstallFontSubstitutions();

    auto splash = std::make_unique<TSplashForm>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // Boxes without a caption of their own carry the program's name; the main window's caption is the
    // "标题" text alone, so no application display name is set (the platform would append it).
    GuiPrompter::setDefaultCaption(ApplicationTitle);

    auto main = std::make_unique<TFMainForm>();
    // The boxes speak for this factory: its name as set, else the main window's own title.
    GuiPrompter::setCaptionSource([window = QPointer<QWidget>(main.get())] {
        const QString factory = ReadReportFactoryName().trimmed();
        if (!factory.isEmpty() || !window)
            return factory;
        return window->windowTitle();
    });
    // The long-lived dialogs are made at their first use, after the window has shown.
    DeferLongLivedDialogs(main.get());

    splash->hide();
    splash.reset();
    return main;
}

}  // namespace pw
