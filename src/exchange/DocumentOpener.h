#pragma once
// Where exported workbooks and documents are written and how they are handed to the desktop.
#include <QString>
#include <functional>

namespace pw {

// Opens a finished file for the user; true when it could be handed over. A data file the program has open is
// never handed over (false).
using DocumentOpener = std::function<bool(const QString& path)>;

// Replaces the opener (tests record the path instead of starting an application); an empty function
// restores the default, the desktop's default application for the file.
void SetDocumentOpener(DocumentOpener opener);
bool OpenDocument(const QString& path);

// Shows a finished export: opens it; when no program takes it (none registered for the type), says where
// it was written and offers to open its folder, all through the Prompter. True when the file was opened.
bool ShowExportedFile(const QString& path);

// Creates a new, empty file in the temporary folder named after title (characters that cannot be part
// of a file name replaced, so the name never leaves the folder) with the given suffix ("xlsx", "odt"),
// e.g. "/tmp/导入-a1B2c3.xlsx". Empty on failure.
QString NewExportFile(const QString& title, const QString& suffix);

// The part of a title that is safe as a file name.
QString SafeFileStem(const QString& title);

}  // namespace pw
