/*
 * Hands the shell factories for two screens and gives the verification screen a callback that asks
 * a shared style picker for a key.
 */
#include "piecework/CheckScreens.h"

#include "masterdata/UFindStyle.h"
#include "piecework/Check.h"
#include "piecework/UEmpPro.h"
#include "shell/ScreenRegistry.h"

#include <climits>

namespace pw {

void RegisterCheckScreens()
{
    // The verification screen searches styles with the long-lived style picker (created at start).
    SetCheckStylePicker([](const QRect& editor, qint64& styleId) {
        auto* picker = qobject_cast<TFindStyle*>(LongLivedDialog(QStringLiteral("TFindStyle")));
        if (!picker)
            return false;
        // A key outside 1 to INT_MAX goes in as 0, so 3000000000 is not truncated to some other
        // style's key.
        int key = styleId > 0 && styleId <= INT_MAX ? int(styleId) : 0;
        if (!picker->Pick(editor, key))
            return false;
        styleId = key;
        return true;
    });
    RegisterScreen(screen::Verification, [](QWidget* parent) -> QWidget* { return new TFCheck(parent); });
    RegisterScreen(screen::Earnings, [](QWidget* parent) -> QWidget* { return new TFEmpPro(parent); });
}

}  // namespace pw
