#pragma once
// Registration of the piece-work entry screen (side-bar code 30) and of the pickers it asks.
// Call once from main(), before the main window exists.

namespace pw {

void RegisterPieceworkScreens();

}  // namespace pw
