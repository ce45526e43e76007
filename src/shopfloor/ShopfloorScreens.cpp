#include "shopfloor/ShopfloorScreens.h"

#include "shell/ScreenRegistry.h"
#include "shopfloor/UBoard.h"

namespace pw {

void RegisterShopfloorScreens()
{
    RegisterScreen(screen::Board, [](QWidget* parent) -> QWidget* { return new TFBoard(parent); });
}

}  // namespace pw
