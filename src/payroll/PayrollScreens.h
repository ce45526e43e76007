#pragma once
// Registration of the pay screen (side-bar code 50) and the long-lived pay-column titles dialog "TFTitle".
// Call once from main(), before the main window exists.

namespace pw {

void RegisterPayrollScreens();

}  // namespace pw
