#include "exchange/DbGridExport.h"
#include "exchange/ImportScreens.h"
#include "masterdata/MasterDataScreensA.h"
#include "masterdata/MasterDataScreensB.h"
#include "maintenance/MaintenanceScreens.h"
#include "payroll/PayrollScreens.h"
#include "piecework/CheckScreens.h"
#include "piecework/PieceworkScreens.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UMain.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // Every screen and dialog of the other folders registers here, before the main window exists.
    pw::RegisterShellDialogs();
    pw::RegisterMasterDataScreensA();
    pw::RegisterMasterDataScreensB();
    pw::RegisterPieceworkScreens();
    pw::RegisterCheckScreens();
    pw::RegisterPayrollScreens();
    pw::RegisterMaintenanceScreens();
    pw::RegisterImportDialogs();
    // "导入excel": the attached grid's visible fields, titled "导入".
    pw::SetGridExporter([](pw::DbGrid* grid) { pw::ExportGridToExcel(grid, QStringLiteral("导入")); });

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
