/*
 * Installs an SQLite authorizer on a connection for the life of a guard object. SQLite consults it
 * while compiling a statement, so a denied one fails at prepare, and the error helpers below
 * recognise that failure and word it for the user.
 */
#include "store/DataFileOnly.h"

#include "store/DataFile.h"

#include <sqlite3.h>

namespace pw {

namespace {

// Pragmas that, given a value, change the files the engine keeps or where it keeps them.
bool changesFiles(const char* pragma)
{
    static const char* const names[] = {"journal_mode", "locking_mode", "temp_store_directory", "data_store_directory",
                                        "writable_schema"};
    for (const char* name : names)
        if (sqlite3_stricmp(pragma, name) == 0)
            return true;
    return false;
}

int authorize(void*, int action, const char* first, const char* second, const char*, const char*)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        return first && second && changesFiles(first) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
        // For this action SQLite passes the function's name as the second string, not the first.
        return second && sqlite3_stricmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

}  // namespace

DataFileOnly::DataFileOnly(const QSqlDatabase& db)
{
    handle_ = SqliteHandleOf(db);
    if (handle_)
        sqlite3_set_authorizer(handle_, authorize, nullptr);
}

DataFileOnly::~DataFileOnly()
{
    // A connection holds one authorizer, so this clears it rather than restoring an earlier one;
    // guards on one connection must not overlap.
    if (handle_)
        sqlite3_set_authorizer(handle_, nullptr, nullptr);
}

bool IsRefusedOutsideDataFile(const QSqlError& e)
{
    // A denied function call can carry the general error code instead of SQLITE_AUTH, so the text
    // is tested too.
    return e.nativeErrorCode() == QString::number(SQLITE_AUTH)
           || e.databaseText().contains(QLatin1String("not authorized"));
}

QString RefusedOutsideDataFileMessage()
{
    return QStringLiteral("这里的语句只能读写数据文件本身：ATTACH、DETACH、VACUUM（压缩请用“数据维护”中的"
                          "“压缩数据库”）和改变数据文件保存方式的 PRAGMA 不能执行。没有改动任何数据。");
}

}  // namespace pw
