#pragma once
// The text a user sees for a database error: the one place it is worded. Another copy of the program (or any
// other program) holding the data file longer than the busy timeout is told as such, instead of the engine's
// "database is locked" deep inside whatever the screen was doing.
#include <QSqlError>
#include <QString>

namespace pw {

// Whether the error is the data file being busy: SQLITE_BUSY (5) or SQLITE_LOCKED (6), extended codes included.
inline bool IsDataFileBusy(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    if (ok && ((code & 0xff) == 5 || (code & 0xff) == 6))
        return true;
    return e.databaseText().contains(QLatin1String("database is locked"))
           || e.databaseText().contains(QLatin1String("database table is locked"));
}

inline QString DataFileBusyMessage()
{
    return QStringLiteral("数据文件正被另一个程序使用（可能是另一台电脑或另一个窗口正在保存），请稍后再试。"
                          "这次操作没有改动任何数据。");
}

// The engine's own words for the error (the driver's text when the engine gave none), busy or not; empty when
// neither said anything. For the messages that quote the engine: the opening of the data file, compaction.
inline QString EngineErrorText(const QSqlError& e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

// The busy message, or the engine's own words; never empty, so that a failure always says something.
inline QString DatabaseErrorText(const QSqlError& e)
{
    if (IsDataFileBusy(e))
        return DataFileBusyMessage();
    const QString words = EngineErrorText(e);
    return words.isEmpty() ? QStringLiteral("数据库操作失败") : words;
}

}  // namespace pw
