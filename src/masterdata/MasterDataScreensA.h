#pragma once
// Registration of the workshop, employee, process-name library and dictionary screens with their side-bar
// codes (0 workshops, 1 employees, 2 process-name library, 5 dictionary). Call once from main(), before the
// main window exists.

namespace pw {

void RegisterMasterDataScreensA();

}  // namespace pw
