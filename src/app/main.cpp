#include "app/ProgramScreens.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UMain.h"
#include "store/DriverMessages.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pw::KeepDriverMessagesQuiet();

    pw::RegisterProgramScreens();

    std::unique_ptr<TFMainForm> mainForm = pw::StartProgram();
    // piecework --kiosk: this PC shows the kiosk (工人查询) alone, no login and no main window; the office's
    // password closes it and ends the program.
    if (QCoreApplication::arguments().contains(QStringLiteral("--kiosk"))) {
        QWidget* kiosk = pw::CreateScreen(pw::screen::Kiosk, nullptr);
        if (kiosk) {
            QObject::connect(kiosk, &QObject::destroyed, &app, &QCoreApplication::quit);
            kiosk->showFullScreen();
            const int rc = app.exec();
            mainForm.reset();
            return rc;
        }
    }
    mainForm->show();
    // Start-up timing (scripts/bench.sh): with PW_EXIT_WHEN_SHOWN set, print "shown" once the window's first
    // events are handled, then end.
    if (qEnvironmentVariableIsSet("PW_EXIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [] {
            std::puts("shown");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    const int rc = app.exec();
    mainForm.reset();  // shutdown: the shared connection is closed
    return rc;
}
