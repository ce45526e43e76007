#pragma once
// Registration of the maintenance screen TFVindicate (side-bar code 60). Call once from main(), before the
// main window exists.

namespace pw {

void RegisterMaintenanceScreens();

}  // namespace pw
