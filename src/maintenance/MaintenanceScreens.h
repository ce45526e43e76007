#pragma once
// Registration of the maintenance screen TFVindicate (side-bar code 60) and the trail TFTrail (61). Call once from main(), before the
// main window exists.

namespace pw {

void RegisterMaintenanceScreens();

}  // namespace pw
