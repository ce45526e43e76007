#pragma once
// The query console's statements read and change the data file only.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct sqlite3;

namespace pw {

// While it lives, statements on a data file's connection may not reach any other file: no ATTACH (VACUUM and
// VACUUM INTO attach their target too), no DETACH, no pragma that changes how or where the engine keeps its
// files, no extension loaded. Nothing on a server connection, whose roles decide what it may do.
class DataFileOnly {
public:
    explicit DataFileOnly(const QSqlDatabase& db);
    ~DataFileOnly();
    DataFileOnly(const DataFileOnly&) = delete;
    DataFileOnly& operator=(const DataFileOnly&) = delete;

private:
    sqlite3* handle_ = nullptr;
};

// Whether the error is a statement DataFileOnly refused; the user's message for it.
bool IsRefusedOutsideDataFile(const QSqlError& e);
QString RefusedOutsideDataFileMessage();

}  // namespace pw
