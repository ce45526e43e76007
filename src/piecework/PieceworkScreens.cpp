#include "piecework/PieceworkScreens.h"

#include "masterdata/UFindPro.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/UFindUser.h"
#include "piecework/UBundles.h"
#include "piecework/UTastList.h"
#include "shell/ScreenRegistry.h"

#include <climits>

namespace pw {

namespace {

// Keys are handed to the pickers as int; a key beyond that range is no key they could list.
int pickerKey(qint64 key)
{
    return key > 0 && key <= INT_MAX ? int(key) : 0;
}

// The entry screen's pickers are the long-lived picker dialogs (created at start by the main window).
TaskListPickers LongLivedPickers()
{
    TaskListPickers pickers;
    pickers.pickStyle = [](const QRect& cell, qint64& styleId) {
        auto* picker = qobject_cast<TFindStyle*>(LongLivedDialog(QStringLiteral("TFindStyle")));
        int key = pickerKey(styleId);
        if (!picker || !picker->Pick(cell, key))
            return false;
        styleId = key;
        return true;
    };
    pickers.pickProcedure = [](const QRect& cell, qint64 styleId, qint64& procedureId) {
        auto* picker = qobject_cast<TFFindPro*>(LongLivedDialog(QStringLiteral("TFFindPro")));
        int key = pickerKey(procedureId);
        if (!picker || !picker->Pick(cell, pickerKey(styleId), key))
            return false;
        procedureId = key;
        return true;
    };
    pickers.pickEmployee = [](const QRect& cell, qint64& employeeId, qint64 groupId) {
        auto* picker = qobject_cast<TFFindEmp*>(LongLivedDialog(QStringLiteral("TFFindEmp")));
        int key = pickerKey(employeeId);
        if (!picker || !picker->Pick(cell, key, pickerKey(groupId)))
            return false;
        employeeId = key;
        return true;
    };
    return pickers;
}

}  // namespace

void RegisterPieceworkScreens()
{
    SetTaskListPickers(LongLivedPickers());
    RegisterScreen(screen::PieceWork, [](QWidget* parent) -> QWidget* { return new TFTaskList(parent); });
    RegisterScreen(screen::Bundles, [](QWidget* parent) -> QWidget* { return new TFBundles(parent); });
}

}  // namespace pw
