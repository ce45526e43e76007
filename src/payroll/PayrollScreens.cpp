/*
 * Each registration passes a lambda that builds its widget under the given parent, so the function
 * itself constructs none.
 */
#include "payroll/PayrollScreens.h"

#include "payroll/UMonthPay.h"
#include "payroll/UTitle.h"
#include "shell/ScreenRegistry.h"

namespace pw {

void RegisterPayrollScreens()
{
    RegisterScreen(screen::Pay, [](QWidget* parent) -> QWidget* { return new TFMonthPay(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFTitle"), [](QWidget* parent) -> QWidget* { return new TFTitle(parent); });
}

}  // namespace pw
