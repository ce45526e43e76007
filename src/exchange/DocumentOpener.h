#pragma once
// Where exported workbooks and documents are saved (the user is asked) and how they are handed to the desktop.
#include <QString>
#include <functional>

namespace pw {

// Opens a finished file for the user; true when it could be handed over. A data file the program has open is
// never handed over (false).
using DocumentOpener = std::function<bool(const QString& path)>;

// Replaces the opener (tests record the path instead of starting an application); an empty function
// restores the default, the desktop's default application for the file.
void SetDocumentOpener(DocumentOpener opener);
// The default opener is asked only when the desktop has a program for the file (DesktopHasProgramFor): the
// desktop's own opener reports success even when nothing can show the file.
bool OpenDocument(const QString& path);

// Whether the desktop has a program registered for the type of the file (told by its name, the file is never
// read): a MIME association of the user or the system, or an installed application naming the type. True where
// this cannot be told (Windows, macOS).
bool DesktopHasProgramFor(const QString& path);

// Shows a finished export: opens it; when no program takes it (none registered for the type), says where
// it was written and offers to open its folder, all through the Prompter. True when the file was opened.
bool ShowExportedFile(const QString& path);

// Creates a new, empty file in the temporary folder named after title (characters that cannot be part
// of a file name replaced, so the name never leaves the folder) with the given suffix ("xlsx", "odt"),
// e.g. "/tmp/导入-a1B2c3.xlsx". Empty on failure.
QString NewExportFile(const QString& title, const QString& suffix);

// The part of a title that is safe as a file name.
QString SafeFileStem(const QString& title);

// "2026年12月" from the year and month boxes ("2026", "12" or "3"); a text that is not a month stays as typed
// ("2026-x"); empty when both are blank.
QString ExportMonthText(const QString& year, const QString& month);
// An export's title from what it holds, the blank parts left out: {"王建国", "2026年12月", "计件记录"} gives
// "王建国 2026年12月 计件记录".
QString ExportTitle(const QStringList& parts);

// The name an export proposes: its title made safe, with the suffix, in the user's documents folder (the home
// folder when there is none), e.g. "~/Documents/王建国 2026年12月 计件记录.xlsx".
QString DefaultExportPath(const QString& title, const QString& suffix);

// Asks where to save an export through the Prompter's save dialog, starting on DefaultExportPath; the suffix is
// added when the chosen name lacks it. Empty when cancelled, or when the choice is a file the program has open
// (the user is told, and asked again).
QString AskExportPath(const QString& title, const QString& suffix, const QString& filter);

}  // namespace pw
