#pragma once
// The life of the process: splash, main window, long-lived dialogs.
#include <memory>

class TFMainForm;

namespace pw {

// Registers the shell's own long-lived dialogs: TPassWord, TAboutBox, TFQuery.
void RegisterShellDialogs();

// Shows the splash window, sets the application title, creates the main window (start-up steps) and the
// long-lived dialogs in their fixed order, then removes the splash. The caller shows the window and runs
// the event loop; destroying the window is the shutdown.
std::unique_ptr<TFMainForm> StartProgram();

}  // namespace pw
