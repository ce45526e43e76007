/*
 * Ties one numeric screen code and four picker names to factories. The lambdas hold no state, so a
 * widget comes into being only when its factory is called, and belongs to the parent passed then.
 */
#include "masterdata/MasterDataScreensB.h"

#include "masterdata/UFindPro.h"
#include "masterdata/UFindProOnly.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/UFindUser.h"
#include "masterdata/UStyle.h"
#include "shell/ScreenRegistry.h"

namespace pw {

void RegisterMasterDataScreensB()
{
    RegisterScreen(20, [](QWidget* parent) -> QWidget* { return new TFStyle(parent); });
    // Pickers are registered by name, not by number; the text has to match exactly wherever it is
    // looked up.
    RegisterLongLivedDialog(QStringLiteral("TFindStyle"), [](QWidget* parent) -> QWidget* { return new TFindStyle(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFFindPro"), [](QWidget* parent) -> QWidget* { return new TFFindPro(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFFindProOnly"),
                            [](QWidget* parent) -> QWidget* { return new TFFindProOnly(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFFindEmp"), [](QWidget* parent) -> QWidget* { return new TFFindEmp(parent); });
}

}  // namespace pw
