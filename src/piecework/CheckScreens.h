#pragma once
// Registration of the verification screen (side-bar code 41) and the earnings screen (side-bar code 42).
// Call once from main(), before the main window exists.

namespace pw {

void RegisterCheckScreens();

}  // namespace pw
