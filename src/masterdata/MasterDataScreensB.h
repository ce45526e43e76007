#pragma once
// Registers the styles-and-procedures screen (side-bar code 20) and the four lookup pickers (long-lived
// dialogs TFindStyle, TFFindPro, TFFindProOnly, TFFindEmp). Call once from main() before the main window
// creates its screens and dialogs.
namespace pw {
void RegisterMasterDataScreensB();
}
