#pragma once
// Where the main window was left: its size (of the normal, not maximised, window) and whether it was maximised.
#include <QSize>

namespace pw {

struct WindowPlacement {
    QSize size;  // invalid: never stored
    bool maximized = false;
};

// The values "MainWidth", "MainHeight" and "MainMaximized" under "\Software\Tarlen\Pay".
WindowPlacement ReadMainWindowPlacement();
void StoreMainWindowPlacement(const WindowPlacement& placement);

}  // namespace pw
