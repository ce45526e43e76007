#pragma once

namespace pw {

// The production board's side-bar item and the kiosk (工人查询).
void RegisterShopfloorScreens();

}  // namespace pw
