/*
 * Registers a factory for the board and one for the kiosk, each making a new widget under the
 * given parent.
 */
#include "shopfloor/ShopfloorScreens.h"

#include "shell/ScreenRegistry.h"
#include "shopfloor/UBoard.h"
#include "shopfloor/UKiosk.h"

namespace pw {

void RegisterShopfloorScreens()
{
    RegisterScreen(screen::Board, [](QWidget* parent) -> QWidget* { return new TFBoard(parent); });
    RegisterScreen(screen::Kiosk, [](QWidget* parent) -> QWidget* { return new TFKiosk(parent); });
}

}  // namespace pw
