#pragma once
// Replaceable effects of the shell that reach outside the window: ending the program, opening a web
// address, starting the desktop calculator. Tests replace them to observe the effect without it.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace pw {

// Ends the program: by default closes the main window (its shutdown closes the shared connection) and
// leaves the event loop, also when the loop has not started yet.
void TerminateProgram();
void SetTerminateHook(std::function<void()> hook);  // empty: the default

// Opens a web address with the desktop's default handler. Only http, https and mailto addresses are
// handed over (a display setting must not launch local files); returns false for anything else.
bool OpenExternalUrl(const QString& address);
void SetUrlOpenHook(std::function<bool(const QUrl&)> hook);  // empty: QDesktopServices::openUrl
// The address as it would be opened; invalid when it would not be.
QUrl ExternalUrl(const QString& address);

// The desktop calculators looked for, in order, on PATH.
QStringList KnownCalculators();
// Full path of the first calculator found on PATH; empty when none.
QString FindDesktopCalculator();
// Starts the calculator without waiting; false (and nothing happens) when none is found.
bool StartCalculator();
void SetProgramStartHook(std::function<bool(const QString& program)> hook);  // empty: QProcess::startDetached

}  // namespace pw
