#include "app/ProgramScreens.h"
#include "shell/Startup.h"
#include "shell/UMain.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    pw::RegisterProgramScreens();

    std::unique_ptr<TFMainForm> mainForm = pw::StartProgram();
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
