#pragma once
// The text a user sees for a database error: the one place it is worded. Another copy of the program (or any
// other program) holding the data file longer than the busy timeout is told as such, instead of the engine's
// "database is locked" deep inside whatever the screen was doing; a full disk, a refused value or a file that is
// no database is said in Chinese with what to do, the engine's own words only on a detail line after it.
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace pw {

// What a refusal of either engine is, worked out once from its code: a server's SQLSTATE, the file engine's
// extended result code. The engines' words are read only for what no code carries: the name of the constraint
// (or the columns) a refusal names, an overflow in the file engine's arithmetic (a plain SQLITE_ERROR), and the
// client library's own failures, which have no code at all.
enum class DatabaseErrorKind {
    None,            // no error
    Busy,            // another program holds the data file (or the rows) longer than the busy timeout
    ConnectionLost,  // the server went away
    NoPermission,    // the server's role may not do this
    Check,           // a named length or value check
    NotNull,
    Unique,
    ForeignKey,
    TypeMismatch,  // a text where a number belongs, and the like
    TooBig,        // a text or value longer than the engine keeps
    Overflow,      // a number past what the engine computes
    NulInText,     // a text with a NUL character bound to a server statement
    DiskFull,
    IoError,
    NotADatabase,
    Corrupt,
    ReadOnly,
    CannotOpen,
    Other,
};

struct DatabaseError {
    DatabaseErrorKind kind = DatabaseErrorKind::None;
    // Check: the constraint's name, as the schema gives it on both engines ("TGroup.GroupName 最多 10 个字符").
    QString constraint;
    // NotNull, Unique: the columns the engine names, when it names them (a server's in lower case).
    QStringList columns;

    // A refusal of what the row holds (it can be corrected and tried again), rather than of the operation.
    bool refusesContent() const
    {
        switch (kind) {
        case DatabaseErrorKind::Check:
        case DatabaseErrorKind::NotNull:
        case DatabaseErrorKind::Unique:
        case DatabaseErrorKind::ForeignKey:
        case DatabaseErrorKind::TypeMismatch:
        case DatabaseErrorKind::TooBig:
        case DatabaseErrorKind::Overflow:
        case DatabaseErrorKind::NulInText:
            return true;
        default:
            return false;
        }
    }
};

// Whether the error comes from a server: its code is a five-character SQLSTATE (the file engine's codes are
// numbers of at most four digits).
inline bool IsServerErrorCode(const QSqlError& e)
{
    return e.nativeErrorCode().size() == 5;
}

namespace databaseerror_detail {

// The text between the first pair of double quotes at or after from; empty when there is none.
inline QString quoted(const QString& text, qsizetype from = 0)
{
    const qsizetype begin = text.indexOf(QLatin1Char('"'), from);
    const qsizetype end = begin >= 0 ? text.indexOf(QLatin1Char('"'), begin + 1) : -1;
    return end > begin ? text.mid(begin + 1, end - begin - 1) : QString();
}

// "T.a, T.b" (the file engine's list after "…failed: ") → {"a", "b"}.
inline QStringList fileColumns(const QString& words)
{
    QStringList out;
    const qsizetype colon = words.indexOf(QLatin1String(": "));
    if (colon < 0)
        return out;
    for (const QString& part : words.mid(colon + 2).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.trimmed().section(QLatin1Char('.'), -1);
    return out;
}

inline DatabaseError serverError(const QString& state, const QString& words)
{
    using K = DatabaseErrorKind;
    DatabaseError r;
    const QString first = words.section(QLatin1Char('\n'), 0, 0);
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001")) {
        r.kind = K::Busy;
    } else if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")
               || state == QLatin1String("57P02") || state == QLatin1String("57P03")) {
        r.kind = K::ConnectionLost;
    } else if (state == QLatin1String("42501")) {
        r.kind = K::NoPermission;
    } else if (state == QLatin1String("23514")) {
        r.kind = K::Check;
        // "new row for relation "t" violates check constraint "NAME"": the name is quoted last.
        const qsizetype end = first.lastIndexOf(QLatin1Char('"'));
        const qsizetype begin = end > 0 ? first.lastIndexOf(QLatin1Char('"'), end - 1) : -1;
        if (begin >= 0)
            r.constraint = first.mid(begin + 1, end - begin - 1);
    } else if (state == QLatin1String("23502")) {
        r.kind = K::NotNull;
        if (const QString column = quoted(first); !column.isEmpty())
            r.columns << column;
    } else if (state == QLatin1String("23505")) {
        r.kind = K::Unique;
        // The detail line: "Key (a, b)=(1, 2) already exists."
        const qsizetype key = words.indexOf(QLatin1String("Key ("));
        const qsizetype end = key >= 0 ? words.indexOf(QLatin1String(")="), key) : -1;
        if (end > key)
            for (const QString& c : words.mid(key + 5, end - key - 5).split(QLatin1Char(','), Qt::SkipEmptyParts))
                r.columns << c.trimmed().remove(QLatin1Char('"'));
    } else if (state == QLatin1String("23503")) {
        r.kind = K::ForeignKey;
    } else if (state == QLatin1String("22P02") || state == QLatin1String("42804")) {
        r.kind = K::TypeMismatch;
    } else if (state == QLatin1String("22001") || state == QLatin1String("54000")) {
        r.kind = K::TooBig;
    } else if (state == QLatin1String("22003")) {
        r.kind = K::Overflow;
    } else if (state == QLatin1String("42601") && words.contains(QLatin1String("unterminated quoted string"))
               && words.contains(QLatin1String("EXECUTE qpsqlpstmt_"))) {
        // The driver hands the server a statement cut at the NUL, which leaves the value's literal open (the
        // program's own statements never leave one open), so the server refuses the whole statement.
        r.kind = K::NulInText;
    } else if (state == QLatin1String("53100")) {
        r.kind = K::DiskFull;
    } else if (state == QLatin1String("58030")) {
        r.kind = K::IoError;
    } else if (state == QLatin1String("25006")) {
        r.kind = K::ReadOnly;
    } else {
        r.kind = K::Other;
    }
    return r;
}

inline DatabaseError fileError(int code, const QString& words)
{
    using K = DatabaseErrorKind;
    DatabaseError r;
    switch (code & 0xff) {
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
        r.kind = K::Busy;
        break;
    case 8:
        r.kind = K::ReadOnly;
        break;
    case 10:
        r.kind = K::IoError;
        break;
    case 11:
        r.kind = K::Corrupt;
        break;
    case 13:
        r.kind = K::DiskFull;
        break;
    case 14:
        r.kind = K::CannotOpen;
        break;
    case 18:
        r.kind = K::TooBig;
        break;
    case 20:
        r.kind = K::TypeMismatch;
        break;
    case 26:
        r.kind = K::NotADatabase;
        break;
    case 19:  // SQLITE_CONSTRAINT: which one, by the extended code
        switch (code) {
        case 275:  // _CHECK: "CHECK constraint failed: NAME"
            r.kind = K::Check;
            if (const qsizetype colon = words.indexOf(QLatin1String(": ")); colon >= 0)
                r.constraint = words.mid(colon + 2).trimmed();
            break;
        case 1299:  // _NOTNULL
            r.kind = K::NotNull;
            r.columns = fileColumns(words);
            break;
        case 1555:  // _PRIMARYKEY
        case 2067:  // _UNIQUE
            r.kind = K::Unique;
            r.columns = fileColumns(words);
            break;
        case 787:  // _FOREIGNKEY
            r.kind = K::ForeignKey;
            break;
        case 3091:  // _DATATYPE
            r.kind = K::TypeMismatch;
            break;
        default:  // a trigger's refusal and the like: its own words say what
            r.kind = K::Other;
        }
        break;
    case 1:
        // A plain SQLITE_ERROR; of its causes only the arithmetic's overflow is the row's.
        r.kind = words.contains(QLatin1String("integer overflow")) ? K::Overflow : K::Other;
        break;
    default:
        r.kind = K::Other;
    }
    return r;
}

}  // namespace databaseerror_detail

// The kind of a database error, with the constraint or the columns it names.
inline DatabaseError DatabaseErrorOf(const QSqlError& e)
{
    if (e.type() == QSqlError::NoError)
        return {};
    const QString state = e.nativeErrorCode();
    const QString words = e.databaseText();
    if (IsServerErrorCode(e))
        return databaseerror_detail::serverError(state, words);
    bool ok = false;
    const int code = state.toInt(&ok);
    if (ok)
        return databaseerror_detail::fileError(code, words);
    // No code: the client library's own failures (a connection that broke before any answer).
    DatabaseError r;
    r.kind = DatabaseErrorKind::Other;
    const QString text = words + QLatin1Char(' ') + e.driverText();
    for (const char* lost :
         {"server closed the connection", "no connection to the server", "terminating connection",
          "connection to server was lost", "could not send data to server", "could not receive data from server"})
        if (text.contains(QLatin1String(lost)))
            r.kind = DatabaseErrorKind::ConnectionLost;
    return r;
}

// Whether the error is the data file being busy: SQLITE_BUSY (5) or SQLITE_LOCKED (6), extended codes included;
// on a server, a lock not granted within the busy timeout, a deadlock or a conflicting concurrent transaction.
inline bool IsDataFileBusy(const QSqlError& e)
{
    return DatabaseErrorOf(e).kind == DatabaseErrorKind::Busy;
}

inline QString DataFileBusyMessage()
{
    return QStringLiteral("数据文件正被另一个程序使用（可能是另一台电脑或另一个窗口正在保存），请稍后再试。"
                          "这次操作没有改动任何数据。");
}

// The engine's own words for the error (the driver's text when the engine gave none), busy or not; empty when
// neither said anything. For the messages that quote the engine: the opening of the data file, compaction. A
// server's words: the first line, less its "ERROR:" (the detail lines quote whole rows).
inline QString EngineErrorText(const QSqlError& e)
{
    QString db = e.databaseText().trimmed();
    if (IsServerErrorCode(e)) {
        db = db.section(QLatin1Char('\n'), 0, 0).trimmed();
        for (const char* prefix : {"ERROR:", "FATAL:"})
            if (db.startsWith(QLatin1String(prefix)))
                db = db.mid(qsizetype(qstrlen(prefix))).trimmed();
    }
    return db.isEmpty() ? e.text().trimmed() : db;
}

// A server's refusal for want of rights (SQLSTATE 42501), and a connection to the server that broke.
inline bool IsPermissionDenied(const QSqlError& e)
{
    return DatabaseErrorOf(e).kind == DatabaseErrorKind::NoPermission;
}

inline bool IsConnectionLost(const QSqlError& e)
{
    return DatabaseErrorOf(e).kind == DatabaseErrorKind::ConnectionLost;
}

inline QString ConnectionLostMessage()
{
    return QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成（没有写入一半的数据）。"
                          "请检查网络和服务器后重新打开程序。");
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
// has no words for.
inline QString EngineErrorMeaning(const DatabaseError& r)
{
    using K = DatabaseErrorKind;
    switch (r.kind) {
    case K::DiskFull:
        return QStringLiteral("磁盘已满，这次操作没有保存。请删除不用的文件、腾出磁盘空间后再试；"
                              "已经保存的数据没有受影响。");
    case K::IoError:
        return QStringLiteral("读写数据文件时出错（磁盘可能已满，或U盘、网络盘已断开），这次操作没有完成。"
                              "请检查磁盘后再试；已经保存的数据没有受影响。");
    case K::NotADatabase:
        return NotADataFileMessage();
    case K::Corrupt:
        return QStringLiteral("数据文件已经损坏，这次操作没有完成。请先复制一份数据文件留底，再用备份恢复。");
    case K::ReadOnly:
        return QStringLiteral("数据文件只能读、不能写，这次操作没有保存。请检查数据文件和它所在文件夹的权限后再试。");
    case K::CannotOpen:
        return QStringLiteral("打不开数据文件。请检查文件是否还在、所在的文件夹是否可以写入。");
    case K::Check:
        if (r.constraint.isEmpty())
            return QStringLiteral("输入的内容不合要求，这次没有保存。请改正后再试。");
        return QStringLiteral("输入的内容不合要求（%1），这次没有保存。请改正后再试。").arg(r.constraint);
    case K::NotNull:
        return QStringLiteral("有一项必须填写的内容是空的，这次没有保存。请填写后再试。");
    case K::Unique:
        return QStringLiteral("已经有一条相同的记录，这次没有保存。请改成不重复的内容后再试。");
    case K::ForeignKey:
        return QStringLiteral("这条记录引用的数据已不存在，或者还被别的数据引用着，这次没有保存。");
    case K::Overflow:
        return QStringLiteral("数太大了，超出了数据库能算的范围，这次操作没有完成。请检查输入的数后再试。");
    case K::TypeMismatch:
        return QStringLiteral("输入的值类型不对（例如该填数字的地方填了文字），这次没有保存。请改正后再试。");
    case K::TooBig:
        return QStringLiteral("输入的内容太长，这次没有保存。请改短后再试。");
    default:
        return {};
    }
}

inline QString EngineErrorMeaning(const QSqlError& e)
{
    return EngineErrorMeaning(DatabaseErrorOf(e));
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
    using K = DatabaseErrorKind;
    const DatabaseError r = DatabaseErrorOf(e);
    switch (r.kind) {
    case K::Busy:
        return DataFileBusyMessage();
    case K::ConnectionLost:
        return ConnectionLostMessage();
    case K::NulInText:
        return QStringLiteral("输入的文字中含有空字符（NUL），数据库服务器不能保存这种字符。"
                              "请删去它后再试；这次操作没有改动任何数据。");
    case K::NoPermission:
        return QStringLiteral("没有权限：数据库用户不能做这项操作（%1）。这次操作没有改动任何数据。")
            .arg(EngineErrorText(e));
    default:
        break;
    }
    const QString words = EngineErrorText(e);
    // The guard of closed months says what to do in the user's words already (ClosedMonths.h).
    if (words.contains(QStringLiteral("已结账：更正请记入本月，或由会计反结账"))
        || words.contains(QStringLiteral("结账记录不能修改或删除")))
        return words;
    const QString meaning = EngineErrorMeaning(r);
    if (!meaning.isEmpty())
        return meaning + EngineDetailLine(words);
    return QStringLiteral("数据库操作失败，这次操作没有完成。请再试一次；仍然失败时，请把这条提示告诉维护程序的人。")
           + EngineDetailLine(words);
}

}  // namespace pw
