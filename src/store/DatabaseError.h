#pragma once
// The text a user sees for a database error: the one place it is worded. Another copy of the program (or any
// other program) holding the data file longer than the busy timeout is told as such, instead of the engine's
// "database is locked" deep inside whatever the screen was doing.
#include <QSqlError>
#include <QString>

namespace pw {

// Whether the error comes from a server: its code is a five-character SQLSTATE (the file engine's codes have
// at most four digits).
inline bool IsServerErrorCode(const QSqlError& e)
{
    return e.nativeErrorCode().size() == 5;
}

// Whether the error is the data file being busy: SQLITE_BUSY (5) or SQLITE_LOCKED (6), extended codes included;
// on a server, a lock not granted within the busy timeout, a deadlock or a conflicting concurrent transaction.
inline bool IsDataFileBusy(const QSqlError& e)
{
    if (IsServerErrorCode(e)) {
        const QString state = e.nativeErrorCode();
        return state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001");
    }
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
    QString db = e.databaseText().trimmed();
    if (IsServerErrorCode(e)) {
        // A server's words: the first line, less its "ERROR:" and the code (the detail lines quote whole rows).
        db = db.section(QLatin1Char('\n'), 0, 0).trimmed();
        for (const char* prefix : {"ERROR:", "FATAL:"})
            if (db.startsWith(QLatin1String(prefix)))
                db = db.mid(qsizetype(qstrlen(prefix))).trimmed();
        // A refused value in the file's words, which name the constraint (and with it the column and its
        // limit) the same way on both engines.
        const QString state = e.nativeErrorCode();
        if (state == QLatin1String("23514")) {
            const qsizetype end = db.lastIndexOf(QLatin1Char('"'));
            const qsizetype begin = end > 0 ? db.lastIndexOf(QLatin1Char('"'), end - 1) : -1;
            if (begin >= 0)
                return QStringLiteral("CHECK constraint failed: ") + db.mid(begin + 1, end - begin - 1);
        } else if (state == QLatin1String("22P02") || state == QLatin1String("22003")) {
            return QStringLiteral("datatype mismatch: ") + db;
        }
    }
    return db.isEmpty() ? e.text().trimmed() : db;
}

// A server's refusal for want of rights (SQLSTATE 42501), and a connection to the server that broke.
inline bool IsPermissionDenied(const QSqlError& e)
{
    return e.nativeErrorCode() == QLatin1String("42501");
}

inline bool IsConnectionLost(const QSqlError& e)
{
    const QString state = e.nativeErrorCode();
    if (IsServerErrorCode(e)
        && (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
            || state == QLatin1String("57P03")))
        return true;
    const QString text = e.databaseText() + QLatin1Char(' ') + e.driverText();
    return text.contains(QLatin1String("server closed the connection"))
           || text.contains(QLatin1String("no connection to the server"))
           || text.contains(QLatin1String("terminating connection"))
           || text.contains(QLatin1String("connection to server was lost"))
           || text.contains(QLatin1String("could not send data to server"))
           || text.contains(QLatin1String("could not receive data from server"));
}

inline QString ConnectionLostMessage()
{
    return QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成（没有写入一半的数据）。"
                          "请检查网络和服务器后重新打开程序。");
}

// A text with a NUL character bound to a server statement: the driver hands the server the statement cut at the
// NUL, which leaves the value's literal open (the program's own statements never leave one open), so the
// server refuses the whole statement and runs nothing of it.
inline bool IsNulInServerText(const QSqlError& e)
{
    return e.nativeErrorCode() == QLatin1String("42601")
           && e.databaseText().contains(QLatin1String("unterminated quoted string"))
           && e.databaseText().contains(QLatin1String("EXECUTE qpsqlpstmt_"));
}

// The busy message, or the engine's own words; never empty, so that a failure always says something.
inline QString DatabaseErrorText(const QSqlError& e)
{
    if (IsDataFileBusy(e))
        return DataFileBusyMessage();
    if (IsConnectionLost(e))
        return ConnectionLostMessage();
    if (IsNulInServerText(e))
        return QStringLiteral("输入的文字中含有空字符（NUL），数据库服务器不能保存这种字符。"
                              "请删去它后再试；这次操作没有改动任何数据。");
    if (IsPermissionDenied(e))
        return QStringLiteral("没有权限：数据库用户不能做这项操作（%1）。这次操作没有改动任何数据。")
            .arg(EngineErrorText(e));
    const QString words = EngineErrorText(e);
    return words.isEmpty() ? QStringLiteral("数据库操作失败") : words;
}

}  // namespace pw
