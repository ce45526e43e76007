/*
 * Gathers the program's registration calls in one function, so that start-up needs a single call,
 * and gives the shell the function that exports a grid to Excel under its own title.
 */
#include "app/ProgramScreens.h"

#include "exchange/DbGridExport.h"
#include "exchange/ImportScreens.h"
#include "maintenance/MaintenanceScreens.h"
#include "masterdata/MasterDataScreens.h"
#include "payroll/PayrollScreens.h"
#include "piecework/CheckScreens.h"
#include "piecework/PieceworkScreens.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shopfloor/ShopfloorScreens.h"

namespace pw {

// Main calls this before StartProgram and before it creates the kiosk screen.
void RegisterProgramScreens()
{
    RegisterShellDialogs();
    RegisterMasterDataScreens();
    RegisterPieceworkScreens();
    RegisterCheckScreens();
    RegisterPayrollScreens();
    RegisterShopfloorScreens();
    RegisterMaintenanceScreens();
    RegisterImportDialogs();
    // "导入excel": the attached grid's visible fields, titled with what the screen shows.
    SetGridExporter([](DbGrid* grid) { ExportGridToExcel(grid, ExportTitleOf(grid)); });
}

}  // namespace pw
