/*
 * Binds screen codes and picker names to factories for the master-data widgets. Registration
 * builds no widget: each lambda captures nothing and creates a new object only when it is called,
 * under the parent passed in that call. Screens and pickers go through two separate registration
 * functions, the first keyed by a screen constant, the second by a string.
 */
#include "masterdata/MasterDataScreens.h"

#include "masterdata/UDictDtl.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UFindPro.h"
#include "masterdata/UFindProOnly.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/UFindUser.h"
#include "masterdata/UGroup.h"
#include "masterdata/UProLib.h"
#include "masterdata/UStyle.h"
#include "shell/ScreenRegistry.h"

namespace pw {

void RegisterMasterDataScreens()
{
    RegisterScreen(screen::Workshops, [](QWidget* parent) -> QWidget* { return new TFGroup(parent); });
    RegisterScreen(screen::Employees, [](QWidget* parent) -> QWidget* { return new TFEmployee(parent); });
    RegisterScreen(screen::ProcessNames, [](QWidget* parent) -> QWidget* { return new TFProLib(parent); });
    RegisterScreen(screen::Dictionary, [](QWidget* parent) -> QWidget* { return new TFDictDtl(parent); });
    RegisterScreen(screen::Styles, [](QWidget* parent) -> QWidget* { return new TFStyle(parent); });
    // The key is a plain string spelled like the class, so the compiler will not notice if one is
    // renamed without the other.
    RegisterLongLivedDialog(QStringLiteral("TFindStyle"),
                            [](QWidget* parent) -> QWidget* { return new TFindStyle(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFFindPro"),
                            [](QWidget* parent) -> QWidget* { return new TFFindPro(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFFindProOnly"),
                            [](QWidget* parent) -> QWidget* { return new TFFindProOnly(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFFindEmp"),
                            [](QWidget* parent) -> QWidget* { return new TFFindEmp(parent); });
}

}  // namespace pw
