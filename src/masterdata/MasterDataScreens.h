#pragma once
// Registration of the master-data screens (workshops, employees, process-name library, dictionary, styles and
// procedures) and the four lookup pickers (long-lived dialogs TFindStyle, TFFindPro, TFFindProOnly, TFFindEmp).
// Call once from main(), before the main window creates its screens and dialogs.

namespace pw {

void RegisterMasterDataScreens();

}  // namespace pw
