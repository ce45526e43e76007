#pragma once

namespace pw {

// The production board's side-bar item.
void RegisterShopfloorScreens();

}  // namespace pw
