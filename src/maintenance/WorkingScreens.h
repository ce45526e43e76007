#pragma once
// Closing the main window's other working screens, e.g. before the shared connection is closed for compaction.
// The main window offers no public way to close its child windows, so this works on its child area.
#include <QStringList>

class QWidget;

namespace pw {

// Asks every child window of the main window except the one holding keep to close, from the last opened to
// the first, and frees at once those that closed (so their data sets are gone when this returns). Returns the
// captions of the windows that refused to close (empty: none is left but keep's). Without a main window:
// nothing to do, empty.
QStringList CloseOtherWorkingScreens(QWidget* keep);

}  // namespace pw
