#include "masterdata/MasterDataScreensA.h"
#include "masterdata/MasterDataScreensB.h"
#include "payroll/PayrollScreens.h"
#include "piecework/PieceworkScreens.h"
#include "shell/Startup.h"
#include "shell/UMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // Every screen and dialog of the other folders registers here, before the main window exists.
    pw::RegisterShellDialogs();
    pw::RegisterMasterDataScreensA();
    pw::RegisterMasterDataScreensB();
    pw::RegisterPieceworkScreens();
    pw::RegisterPayrollScreens();

    std::unique_ptr<TFMainForm> mainForm = pw::StartProgram();
    mainForm->show();
    const int rc = app.exec();
    mainForm.reset();  // shutdown: the shared connection is closed
    return rc;
}
