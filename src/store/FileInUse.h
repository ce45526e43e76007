#pragma once
// Whether a path names a file the program has open, so that no export overwrites the data file or its log.
#include <QString>

namespace pw {

// True when writing to path would replace a file this process has open: the data file of an open connection,
// its log, shared-memory or journal file (also before they exist), or any other regular file held open here.
// Links and other names of the same file count as that file. Nothing is opened to find out: closing a handle of
// the data file would drop the database engine's locks on it.
bool IsFileInUse(const QString& path);

// The check of an export's target: false, with *error for the user, when path is a file in use.
bool CheckExportTarget(const QString& path, QString* error);

}  // namespace pw
