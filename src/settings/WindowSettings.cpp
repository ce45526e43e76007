/*
 * Keeps the main window's size and maximised flag as three separate DWORDs under the Pay key,
 * falling back to an invalid size and false.
 */
#include "settings/WindowSettings.h"

#include "settings/RegistryStore.h"

namespace pw {

namespace {
const QString kWidth = QStringLiteral("MainWidth");
const QString kHeight = QStringLiteral("MainHeight");
const QString kMaximized = QStringLiteral("MainMaximized");
}  // namespace

WindowPlacement ReadMainWindowPlacement()
{
    WindowPlacement p;
    const int w = ReadRegInt(kWidth, regkeys::Pay, 0);
    const int h = ReadRegInt(kHeight, regkeys::Pay, 0);
    // A missing side reads as 0, so 1200 x 0 leaves the size invalid.
    if (w > 0 && h > 0)
        p.size = QSize(w, h);
    p.maximized = ReadRegBool(kMaximized, regkeys::Pay, false);
    return p;
}

void StoreMainWindowPlacement(const WindowPlacement& placement)
{
    // An empty size leaves the stored one untouched; the flag below is still written.
    if (placement.size.isValid() && !placement.size.isEmpty()) {
        WriteRegInt(kWidth, placement.size.width(), regkeys::Pay);
        WriteRegInt(kHeight, placement.size.height(), regkeys::Pay);
    }
    WriteRegBool(kMaximized, placement.maximized, regkeys::Pay);
}

}  // namespace pw
