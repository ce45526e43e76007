/*
 * Registers a factory for each of the two maintenance screens; a widget is built only when its
 * factory is called.
 */
#include "maintenance/MaintenanceScreens.h"

#include "maintenance/UTrail.h"
#include "maintenance/UVindicate.h"
#include "shell/ScreenRegistry.h"

namespace pw {

void RegisterMaintenanceScreens()
{
    RegisterScreen(screen::Maintenance, [](QWidget* parent) -> QWidget* { return new TFVindicate(parent); });
    RegisterScreen(screen::Trail, [](QWidget* parent) -> QWidget* { return new TFTrail(parent); });
}

}  // namespace pw
