/*
 * Ties four numeric screen codes to factories, each of which makes a new screen under the parent
 * given when the factory is called, not at registration.
 */
#include "masterdata/MasterDataScreensA.h"

#include "masterdata/UDictDtl.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UGroup.h"
#include "masterdata/UProLib.h"
#include "shell/ScreenRegistry.h"

namespace pw {

void RegisterMasterDataScreensA()
{
    RegisterScreen(0, [](QWidget* parent) -> QWidget* { return new TFGroup(parent); });
    RegisterScreen(1, [](QWidget* parent) -> QWidget* { return new TFEmployee(parent); });
    RegisterScreen(2, [](QWidget* parent) -> QWidget* { return new TFProLib(parent); });
    // Codes need not be consecutive: 5 follows 2 here.
    RegisterScreen(5, [](QWidget* parent) -> QWidget* { return new TFDictDtl(parent); });
}

}  // namespace pw
