#pragma once
// The text a user sees for a database error: the one place it is worded. Another copy of the program (or any
// other program) holding the data file longer than the busy timeout is told as such, instead of the engine's
// "database is locked" deep inside whatever the screen was doing; a full disk, a refused value or a file that is
// no database is said in Chinese with what to do, the engine's own words only on a detail line after it.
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

inline QString NotADataFileMessage()
{
    return QStringLiteral("这个文件不是本程序的数据文件，或者已经损坏，没有打开。请选择正确的数据文件，或用备份恢复。");
}

// The line that quotes the engine under a message in the user's words.
inline QString EngineDetailLine(const QString& words)
{
    return words.isEmpty() ? QString() : QStringLiteral("\n数据库的提示：") + words;
}

// What an engine's refusal means and what to do about it, in the user's words; empty for an error the program
// has no words for. The same conditions on both engines: the file engine's result code (its low byte) or its
// words, a server's SQLSTATE.
inline QString EngineErrorMeaning(const QSqlError& e)
{
    const QString words = EngineErrorText(e);
    const QString state = e.nativeErrorCode();
    int code = -1;
    if (!IsServerErrorCode(e)) {
        bool ok = false;
        const int n = state.toInt(&ok);
        code = ok ? (n & 0xff) : -1;
    }
    const auto says = [&](const char* text) { return words.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (code == 13 || state == QLatin1String("53100") || says("database or disk is full")
        || says("No space left on device"))
        return QStringLiteral("磁盘已满，这次操作没有保存。请删除不用的文件、腾出磁盘空间后再试；"
                              "已经保存的数据没有受影响。");
    if (code == 10 || state == QLatin1String("58030") || says("disk I/O error"))
        return QStringLiteral("读写数据文件时出错（磁盘可能已满，或U盘、网络盘已断开），这次操作没有完成。"
                              "请检查磁盘后再试；已经保存的数据没有受影响。");
    if (code == 26 || says("file is not a database"))
        return NotADataFileMessage();
    if (code == 11 || says("database disk image is malformed"))
        return QStringLiteral("数据文件已经损坏，这次操作没有完成。请先复制一份数据文件留底，再用备份恢复。");
    if (code == 8 || state == QLatin1String("25006") || says("readonly database"))
        return QStringLiteral("数据文件只能读、不能写，这次操作没有保存。请检查数据文件和它所在文件夹的权限后再试。");
    if (code == 14 || says("unable to open database"))
        return QStringLiteral("打不开数据文件。请检查文件是否还在、所在的文件夹是否可以写入。");
    if (const qsizetype at = words.indexOf(QLatin1String("CHECK constraint failed:")); at >= 0) {
        const QString rule = words.mid(at + qsizetype(qstrlen("CHECK constraint failed:"))).trimmed();
        return QStringLiteral("输入的内容不合要求（%1），这次没有保存。请改正后再试。").arg(rule);
    }
    if (state == QLatin1String("23502") || says("NOT NULL constraint failed"))
        return QStringLiteral("有一项必须填写的内容是空的，这次没有保存。请填写后再试。");
    if (state == QLatin1String("23505") || says("UNIQUE constraint failed"))
        return QStringLiteral("已经有一条相同的记录，这次没有保存。请改成不重复的内容后再试。");
    if (state == QLatin1String("23503") || says("FOREIGN KEY constraint failed"))
        return QStringLiteral("这条记录引用的数据已不存在，或者还被别的数据引用着，这次没有保存。");
    if (state == QLatin1String("22003") || says("integer overflow") || says("out of range"))
        return QStringLiteral("数太大了，超出了数据库能算的范围，这次操作没有完成。请检查输入的数后再试。");
    if (code == 20 || says("datatype mismatch"))
        return QStringLiteral("输入的值类型不对（例如该填数字的地方填了文字），这次没有保存。请改正后再试。");
    if (code == 18 || says("string or blob too big"))
        return QStringLiteral("输入的内容太长，这次没有保存。请改短后再试。");
    return {};
}

// The message for an error met while opening a data file: its meaning, the engine's words as a detail line.
inline QString OpenErrorText(const QSqlError& e)
{
    const QString meaning = EngineErrorMeaning(e);
    return (meaning.isEmpty() ? QStringLiteral("数据文件打不开。请检查文件是否完好，或用备份恢复。") : meaning)
           + EngineDetailLine(EngineErrorText(e));
}

// The busy message, or what the error means in the user's words with the engine's own as a detail line; never
// empty, so that a failure always says something.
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
    // The guard of closed months says what to do in the user's words already (ClosedMonths.h).
    if (words.contains(QStringLiteral("已结账：更正请记入本月，或由会计反结账"))
        || words.contains(QStringLiteral("结账记录不能修改或删除")))
        return words;
    const QString meaning = EngineErrorMeaning(e);
    if (!meaning.isEmpty())
        return meaning + EngineDetailLine(words);
    return QStringLiteral("数据库操作失败，这次操作没有完成。请再试一次；仍然失败时，请把这条提示告诉维护程序的人。")
           + EngineDetailLine(words);
}

}  // namespace pw
