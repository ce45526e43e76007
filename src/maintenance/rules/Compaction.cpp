#include "maintenance/rules/Compaction.h"

#include "store/DataFile.h"
#include "store/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pw {

namespace {

const QString LockConnectionName = QStringLiteral("pw_compaction_lock");
const QString CopyConnectionName = QStringLiteral("pw_compaction_copy");

QString stepText(CompactionStep step)
{
    switch (step) {
    case CompactionStep::RemoveLeftover:
        return QStringLiteral("无法删除上次压缩留下的临时文件");
    case CompactionStep::CloseConnections:
        return QStringLiteral("无法关闭数据库连接");
    case CompactionStep::LockDataFile:
        return QStringLiteral("数据文件正被其他程序使用，请关闭其他程序后再压缩");
    case CompactionStep::CopyIntoTemporary:
        return QStringLiteral("无法写入压缩文件（磁盘已满或文件夹只读？）");
    case CompactionStep::VerifyCopy:
        return QStringLiteral("压缩后的文件校验不通过");
    case CompactionStep::ReplaceDataFile:
        return QStringLiteral("无法用压缩后的文件替换数据文件");
    }
    return {};
}

// The engine's words for an error, shown in brackets after the step's own text. A busy file has none: the step
// that finds it busy already says so.
QString sqlErrorText(const QSqlError& e)
{
    if (IsDataFileBusy(e))
        return QString();
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("数据库错误") : t;
}

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A connection of this file alone, removed again when it goes out of scope. No QSqlDatabase copy is kept, so
// removing it never finds the connection in use.
class PrivateConnection {
public:
    explicit PrivateConnection(QString name) : name_(std::move(name)) {}
    ~PrivateConnection() { close(); }
    PrivateConnection(const PrivateConnection&) = delete;
    PrivateConnection& operator=(const PrivateConnection&) = delete;

    bool open(const QString& path, bool readOnly, QString* error)
    {
        if (!QFileInfo::exists(path)) {
            *error = path + QStringLiteral(" 不存在");
            return false;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DataFileBusyTimeout());
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open()) {
            *error = sqlErrorText(db.lastError());
            return false;
        }
        return true;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    void close()
    {
        if (!QSqlDatabase::contains(name_))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

private:
    QString name_;
};

bool exec(QSqlDatabase db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = sqlErrorText(q.lastError());
        return false;
    }
    return true;
}

QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// What must be the same in the data file and its compacted copy.
struct Snapshot {
    QStringList objects;              // "type name" of every schema object, sorted
    QMap<QString, qint64> rowCounts;  // table -> rows
    QMap<QString, qint64> sequences;  // AUTOINCREMENT counters: a compacted file must not hand out old keys
    qint64 userVersion = 0;

    bool operator==(const Snapshot&) const = default;
};

bool takeSnapshot(QSqlDatabase db, Snapshot* s, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select type, name from sqlite_master order by type, name"))) {
        *error = sqlErrorText(q.lastError());
        return false;
    }
    QStringList tables;
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString name = q.value(1).toString();
        s->objects << type + QLatin1Char(' ') + name;
        if (type == QLatin1String("table"))
            tables << name;
    }
    for (const QString& table : tables) {
        if (!q.exec(QStringLiteral("select count(*) from ") + quoted(table)) || !q.next()) {
            *error = sqlErrorText(q.lastError());
            return false;
        }
        s->rowCounts.insert(table, q.value(0).toLongLong());
    }
    if (tables.contains(QStringLiteral("sqlite_sequence"))) {
        if (!q.exec(QStringLiteral("select name, seq from sqlite_sequence"))) {
            *error = sqlErrorText(q.lastError());
            return false;
        }
        while (q.next())
            s->sequences.insert(q.value(0).toString(), q.value(1).toLongLong());
    }
    if (!q.exec(QStringLiteral("pragma user_version")) || !q.next()) {
        *error = sqlErrorText(q.lastError());
        return false;
    }
    s->userVersion = q.value(0).toLongLong();
    return true;
}

bool checkCopy(const QString& copyPath, const Snapshot& source, QString* error)
{
    PrivateConnection copy(CopyConnectionName);
    if (!copy.open(copyPath, true, error))
        return false;
    {
        QSqlQuery q(copy.db());
        if (!q.exec(QStringLiteral("pragma integrity_check"))) {
            *error = sqlErrorText(q.lastError());
            return false;
        }
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        if (problems != QStringList{QStringLiteral("ok")}) {
            *error = problems.join(QLatin1Char(' '));
            return false;
        }
        Snapshot copied;
        if (!takeSnapshot(copy.db(), &copied, error))
            return false;
        if (copied.objects != source.objects) {
            *error = QStringLiteral("表或索引不一致");
            return false;
        }
        if (copied.rowCounts != source.rowCounts) {
            for (auto it = source.rowCounts.cbegin(); it != source.rowCounts.cend(); ++it) {
                if (copied.rowCounts.value(it.key(), -1) != it.value()) {
                    *error = QStringLiteral("表 %1 的记录数不一致").arg(it.key());
                    return false;
                }
            }
            *error = QStringLiteral("记录数不一致");
            return false;
        }
        if (!(copied == source)) {
            *error = QStringLiteral("编号计数器不一致");
            return false;
        }
    }
    return true;
}

// Writes the file's contents to the disk before it takes the data file's place.
bool flushFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) {
        *error = f.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const bool ok = _commit(f.handle()) == 0;
#else
    const bool ok = ::fsync(f.handle()) == 0;
#endif
    if (!ok)
        *error = systemErrorText(errno);
    return ok;
}

void flushFolder([[maybe_unused]] const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// One atomic step: afterwards the path holds either the old file or the new one, never neither.
bool replaceFile(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = QStringLiteral("系统错误 %1").arg(GetLastError());
        return false;
    }
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = systemErrorText(errno);
        return false;
    }
#endif
    return true;
}

// A file beside the data file that still holds changes of another connection: replacing the data file now
// would separate the two.
bool hasPendingSideFile(const QString& dataFilePath, QString* which)
{
    for (const char* suffix : {"-wal", "-journal"}) {
        const QFileInfo side(dataFilePath + QLatin1String(suffix));
        if (side.exists() && side.size() > 0) {
            *which = side.fileName();
            return true;
        }
    }
    return false;
}

bool removeCopy(const QString& copyPath, QString* error)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString path = copyPath + QLatin1String(suffix);
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            QFile f(path);
            f.remove();
            *error = path + QStringLiteral("：") + f.errorString();
            return false;
        }
    }
    return true;
}


// Makes the compacted copy and checks it, holding every other program off the data file meanwhile. The
// connection of its own is closed again when it returns, last of all, so that it folds the write-ahead log into
// the data file and removes it. On failure *step and *error say where and why.
bool copyAndCheck(const QString& dataPath, const QString& copyPath,
                  const std::function<bool(CompactionStep)>& allowed, CompactionStep* step, QString* error)
{
    const QString refused = QStringLiteral("步骤被中止");
    auto stop = [&](CompactionStep at, const QString& why) {
        *step = at;
        *error = why;
        return false;
    };

    // The exclusive lock is kept after the transaction ends. Only a connection that is alone on the file gets
    // it: in write-ahead-log mode every open connection holds a shared lock, so another program that merely
    // has the file open (and would go on writing into the replaced file) is found here, not just one that
    // is writing. Until the connection closes, no other program can begin to read or write.
    PrivateConnection lock(LockConnectionName);
    if (!allowed(CompactionStep::LockDataFile))
        return stop(CompactionStep::LockDataFile, refused);
    if (!lock.open(dataPath, false, error) || !exec(lock.db(), QStringLiteral("pragma locking_mode = exclusive"), error)
        || !exec(lock.db(), QStringLiteral("begin exclusive"), error)
        || !exec(lock.db(), QStringLiteral("commit"), error))
        return stop(CompactionStep::LockDataFile, *error);

    Snapshot source;
    {
        if (!allowed(CompactionStep::CopyIntoTemporary))
            return stop(CompactionStep::CopyIntoTemporary, refused);
        // Saves still in the log (also those of a program that was killed) go into the data file first; the
        // copy reads through the log either way.
        if (!exec(lock.db(), QStringLiteral("pragma wal_checkpoint(truncate)"), error)
            || !takeSnapshot(lock.db(), &source, error))
            return stop(CompactionStep::CopyIntoTemporary, *error);
        QSqlQuery vacuum(lock.db());
        if (!vacuum.prepare(QStringLiteral("vacuum into ?")))
            return stop(CompactionStep::CopyIntoTemporary, sqlErrorText(vacuum.lastError()));
        vacuum.addBindValue(copyPath);
        if (!vacuum.exec())
            return stop(CompactionStep::CopyIntoTemporary, sqlErrorText(vacuum.lastError()));
    }

    if (!allowed(CompactionStep::VerifyCopy))
        return stop(CompactionStep::VerifyCopy, refused);
    if (!checkCopy(copyPath, source, error))
        return stop(CompactionStep::VerifyCopy, *error);
    return true;
}

}  // namespace

QString CompactionCopyPath(const QString& dataFilePath)
{
    const QFileInfo data(dataFilePath);
    const QString name = data.fileName().compare(QLatin1String("data1.db"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("data2.db")  // never the data file itself
        : QStringLiteral("data1.db");
    return data.absoluteDir().filePath(name);
}

CompactionOutcome CompactDataFile(const QString& dataFilePath, const QStringList& connectionNames,
                                  const CompactionStepHook& hook)
{
    const QString dataPath = QFileInfo(dataFilePath).absoluteFilePath();
    const QString copyPath = CompactionCopyPath(dataPath);
    CompactionOutcome out;

    QStringList reopen;  // the connections that were open, to be open again at the end
    for (const QString& name : connectionNames) {
        if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen() && !reopen.contains(name))
            reopen << name;
    }
    auto reopenConnections = [&]() {
        QStringList errors;
        for (const QString& name : reopen) {
            if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen())
                continue;
            QString error;
            if (!OpenDataFile(dataPath, name, &error))
                errors << error;
        }
        out.reopened = errors.isEmpty();
        if (!errors.isEmpty())
            out.message += QStringLiteral("\n重新打开数据文件失败：") + errors.join(QLatin1Char('\n'));
    };
    auto fail = [&](CompactionStep step, const QString& detail) {
        QString ignored;
        removeCopy(copyPath, &ignored);
        out.ok = false;
        out.failedStep = step;
        out.message = QStringLiteral("压缩数据库失败：") + stepText(step)
            + (detail.isEmpty() ? QString() : QStringLiteral("（") + detail + QStringLiteral("）"))
            + QStringLiteral("。数据文件保持原样。");
        reopenConnections();
        return out;
    };
    auto allowed = [&](CompactionStep step) { return !hook || hook(step, copyPath); };
    const QString refused = QStringLiteral("步骤被中止");
    QString error;

    if (!QFileInfo(dataPath).isFile())
        return fail(CompactionStep::RemoveLeftover, dataPath + QStringLiteral(" 不存在"));

    if (!allowed(CompactionStep::RemoveLeftover))
        return fail(CompactionStep::RemoveLeftover, refused);
    if (!removeCopy(copyPath, &error))
        return fail(CompactionStep::RemoveLeftover, error);

    if (!allowed(CompactionStep::CloseConnections))
        return fail(CompactionStep::CloseConnections, refused);
    for (const QString& name : reopen)
        CloseDataFile(name);
    for (const QString& name : reopen) {
        if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen())
            return fail(CompactionStep::CloseConnections, name);
    }

    CompactionStep failedAt = CompactionStep::LockDataFile;
    if (!copyAndCheck(dataPath, copyPath, allowed, &failedAt, &error))
        return fail(failedAt, error);

    if (!allowed(CompactionStep::ReplaceDataFile))
        return fail(CompactionStep::ReplaceDataFile, refused);
    QString side;
    if (hasPendingSideFile(dataPath, &side))
        return fail(CompactionStep::ReplaceDataFile,
                    side + QStringLiteral(" 尚有未写入的修改，数据文件可能正被其他程序使用"));
    QFile::setPermissions(copyPath, QFileInfo(dataPath).permissions());
    if (!flushFile(copyPath, &error) || !replaceFile(copyPath, dataPath, &error))
        return fail(CompactionStep::ReplaceDataFile, error);
    flushFolder(QFileInfo(dataPath).absolutePath());

    out.compacted = true;
    reopenConnections();
    out.ok = out.reopened;
    out.message = out.ok ? QStringLiteral("处理完毕!") : QStringLiteral("数据库已压缩。") + out.message.trimmed();
    return out;
}

}  // namespace pw
