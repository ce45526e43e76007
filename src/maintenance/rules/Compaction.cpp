#include "maintenance/rules/Compaction.h"

#include "store/DataFile.h"
#include "store/DatabaseError.h"
#include "store/Progress.h"
#include "store/Server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace pw {

namespace {

const QString CheckConnectionName = QStringLiteral("pw_compaction_check");
const QString LockConnectionName = QStringLiteral("pw_compaction_lock");

// Tables every data file of this program has; a database without them belongs to another program.
const char* const ProgramTables[] = {"TGroup",    "TEmployee", "TStyle",  "TProcedure",
                                     "TTaskList", "TPay",      "TPayBak", "TTitle"};

QString stepText(CompactionStep step)
{
    switch (step) {
    case CompactionStep::CheckDataFile:
        return QStringLiteral("无法读取数据文件");
    case CompactionStep::CloseConnections:
        return QStringLiteral("无法关闭数据库连接");
    case CompactionStep::LockDataFile:
        return QStringLiteral("数据文件正被其他程序使用，请关闭其他程序后再压缩");
    case CompactionStep::Compact:
        return QStringLiteral("无法改写数据文件（磁盘已满或文件夹只读？）");
    case CompactionStep::FoldLog:
        return QStringLiteral("无法写回数据文件");
    }
    return {};
}

// Why a step failed: its step, the detail in brackets, and the text that stands for the step's own, if any.
struct Failure {
    CompactionStep step;
    QString detail;
    QString text = {};
};

Failure notThere(const QString& path)
{
    const QFileInfo info(path);
    return {CompactionStep::CheckDataFile, QString(),
            QDir::toNativeSeparators(path) + (info.exists() ? QStringLiteral(" 不是文件") : QStringLiteral(" 不存在"))};
}

Failure notOurs(const QString& path, const QString& detail)
{
    return {CompactionStep::CheckDataFile, detail,
            QDir::toNativeSeparators(path) + QStringLiteral(" 不是本程序的数据文件")};
}

// The engine's words for an error, shown in brackets after the step's own text. A busy file has none: the step
// that finds it busy already says so.
QString sqlErrorText(const QSqlError& e)
{
    if (IsDataFileBusy(e))
        return QString();
    const QString t = EngineErrorText(e);
    return t.isEmpty() ? QStringLiteral("数据库错误") : t;
}

// A busy file is the lock step's failure, whichever step met it.
Failure sqlFailure(CompactionStep step, const QSqlError& e)
{
    return {IsDataFileBusy(e) ? CompactionStep::LockDataFile : step, sqlErrorText(e)};
}

// A connection of this file alone, removed again when it goes out of scope. No QSqlDatabase copy is kept, so
// removing it never finds the connection in use.
class PrivateConnection {
public:
    explicit PrivateConnection(QString name) : name_(std::move(name)) {}
    ~PrivateConnection() { close(); }
    PrivateConnection(const PrivateConnection&) = delete;
    PrivateConnection& operator=(const PrivateConnection&) = delete;

    // The file must exist: the engine would otherwise create it.
    bool open(const QString& path, QSqlError* error)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DataFileBusyTimeout()));
        if (!db.open()) {
            *error = db.lastError();
            return false;
        }
        return true;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // Runs each statement to its end; false with *error at the first that fails.
    bool exec(std::initializer_list<const char*> statements, QSqlError* error)
    {
        QSqlQuery q(db());
        for (const char* sql : statements) {
            if (!q.exec(QString::fromLatin1(sql))) {
                *error = q.lastError();
                return false;
            }
            while (q.next()) {
            }
        }
        return true;
    }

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

// Whether another process holds a lock on the file. In write-ahead-log mode every connection to a data file
// holds a shared lock on it for as long as it is open, so this finds another program that merely has the file
// open, without closing the program's own connections first. Read from the system's lock table; where there is
// none, false (the lock step finds such a program all the same, only later).
bool lockedByAnotherProcess([[maybe_unused]] const QString& path)
{
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(qulonglong(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString self = QString::number(::getpid());
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4711 fe:00:1234 1073741826 1073742335": the process, then the file.
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (fields.at(i).compare(file, Qt::CaseInsensitive) == 0 && fields.at(i - 1) != self)
                return true;
        }
    }
#endif
    return false;
}

// Whether the connection is on a data file of this program; *detail says why not.
bool isProgramDataFile(QSqlDatabase db, QString* detail, QSqlError* error)
{
    QSqlQuery q(db);
    // An empty file opens as an empty database: asked of the engine, the file is not read here.
    if (!q.exec(QStringLiteral("pragma page_count")) || !q.next()) {
        *error = q.lastError();
        return false;
    }
    if (q.value(0).toLongLong() <= 0) {
        *detail = QStringLiteral("文件是空的");
        return false;
    }
    if (!q.exec(QStringLiteral("select lower(name) from sqlite_master where type = 'table'"))) {
        *error = q.lastError();
        return false;
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    QStringList missing;
    for (const char* t : ProgramTables) {
        if (!tables.contains(QString::fromLatin1(t).toLower()))
            missing << QString::fromLatin1(t);
    }
    if (!missing.isEmpty()) {
        *detail = QStringLiteral("缺少表 ") + missing.join(QStringLiteral("、"));
        return false;
    }
    return true;
}

// A failure met while reading the file to check it: a file that is no database at all is not ours either.
Failure checkFailure(const QString& path, const QSqlError& e)
{
    if ((e.nativeErrorCode().toInt() & 0xff) == 26)  // SQLITE_NOTADB
        return notOurs(path, sqlErrorText(e));
    return sqlFailure(CompactionStep::CheckDataFile, e);
}

// The file is there and is a data file of this program, read on the given connection (opened here).
bool checkDataFile(PrivateConnection& c, const QString& path, Failure* failure)
{
    if (!QFileInfo(path).isFile()) {
        *failure = notThere(path);
        return false;
    }
    QSqlError error;
    QString detail;
    if (!c.open(path, &error)) {
        *failure = checkFailure(path, error);
        return false;
    }
    if (!isProgramDataFile(c.db(), &detail, &error)) {
        *failure = detail.isEmpty() ? checkFailure(path, error) : notOurs(path, detail);
        return false;
    }
    return true;
}

// The checks that need nothing closed: the file, and no other program on it (neither having it open, as far as
// the system tells, nor writing to it now, waiting for it as a save does).
bool checkBeforeClosing(const QString& path, Failure* failure)
{
    PrivateConnection check(CheckConnectionName);
    if (!checkDataFile(check, path, failure))
        return false;
    // Waited for as a save waits for a busy file: a command of another program is soon done with it.
    QElapsedTimer waited;
    waited.start();
    while (lockedByAnotherProcess(path)) {
        if (waited.elapsed() >= DataFileBusyTimeout()) {
            *failure = {CompactionStep::LockDataFile, QString()};
            return false;
        }
        QThread::msleep(50);
    }
    QSqlError error;
    if (!ProbeWriteLock(check.db(), &error)) {
        *failure = sqlFailure(CompactionStep::LockDataFile, error);
        return false;
    }
    return true;
}

// Locks the file, checks it again and compacts it; the connection closes last of all, and only then may another
// program open the file. The exclusive lock is kept until the connection closes. Only a connection that is alone
// on the file gets it: in write-ahead-log mode every open connection holds a shared lock, so another program that
// merely has the file open is found here, and until the end no other program can begin to read or write. The
// rewrite is one transaction of the engine's under that lock: it either commits with every row or leaves the
// file as it was. True when it committed.
bool compactUnderLock(const QString& path, const std::function<bool(CompactionStep)>& allowed, Failure* failure,
                      Progress& progress)
{
    const QString refused = QStringLiteral("步骤被中止");
    PrivateConnection lock(LockConnectionName);
    QSqlError error;
    QString detail;

    if (!allowed(CompactionStep::LockDataFile)) {
        *failure = {CompactionStep::LockDataFile, refused};
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        *failure = notThere(path);
        return false;
    }
    // Exclusive before the first read, so that the lock covers the log as well.
    if (!lock.open(path, &error) || !lock.exec({"pragma synchronous = full"}, &error)
        || !HoldDataFileExclusively(lock.db(), &error)) {
        *failure = sqlFailure(CompactionStep::LockDataFile, error);
        return false;
    }
    // Checked again under the lock: the file may have been replaced since the first check.
    if (!isProgramDataFile(lock.db(), &detail, &error)) {
        *failure = detail.isEmpty() ? checkFailure(path, error) : notOurs(path, detail);
        return false;
    }

    if (!allowed(CompactionStep::Compact)) {
        *failure = {CompactionStep::Compact, refused};
        return false;
    }
    // Stopping it is safe: the engine rolls the rewrite back whole.
    progress.begin(QStringLiteral("正在压缩数据库"), 0, true);
    bool compacted = false;
    {
        const StatementProgress watched(lock.db(), progress);
        compacted = lock.exec({"vacuum"}, &error);
    }
    if (!compacted) {
        *failure = sqlFailure(CompactionStep::Compact, error);
        return false;
    }
    progress.begin(QStringLiteral("正在写回数据文件"), 0, false);
    RefreshStatistics(lock.db(), true);

    // In write-ahead-log mode the rewritten pages are in the log: folded into the file, which then shrinks.
    // Committed already, so a failure here loses nothing; closing the connection folds the log again.
    if (allowed(CompactionStep::FoldLog))
        lock.exec({"pragma wal_checkpoint(truncate)"}, &error);
    return true;
}

QString failureMessage(const Failure& f)
{
    return QStringLiteral("压缩数据库失败：") + (f.text.isEmpty() ? stepText(f.step) : f.text)
           + (f.detail.isEmpty() ? QString() : QStringLiteral("（") + f.detail + QStringLiteral("）"))
           + QStringLiteral("。数据文件保持原样。");
}

}  // namespace

CompactionOutcome CheckCompaction(const QString& dataFilePath)
{
    CompactionOutcome out;
    out.reopened = true;  // nothing is closed
    if (IsServerUrl(dataFilePath)) {
        // The server's upkeep keeps nobody off and needs nothing closed: a database of this program will do.
        out.failedStep = CompactionStep::CheckDataFile;
        out.closesConnections = false;
        out.ok = CheckServerDatabase(dataFilePath, &out.message);
        return out;
    }
    Failure failure{CompactionStep::CheckDataFile, QString()};
    if (!checkBeforeClosing(QFileInfo(dataFilePath).absoluteFilePath(), &failure)) {
        out.failedStep = failure.step;
        out.message = failureMessage(failure);
        return out;
    }
    out.ok = true;
    return out;
}

CompactionOutcome CompactDataFile(const QString& dataFilePath, const QStringList& connectionNames,
                                  const CompactionStepHook& hook, Progress* progress)
{
    Progress& shown = ProgressOf(progress);
    const ProgressEnd ended(shown);
    if (IsServerUrl(dataFilePath)) {
        shown.begin(QStringLiteral("正在整理服务器上的数据库"), 0, false);
        // A server has no file to rewrite, lock or fold: it tidies its tables itself, beside everyone's work.
        CompactionOutcome out;
        out.reopened = true;
        out.failedStep = CompactionStep::Compact;
        out.ok = out.compacted = (!hook || hook(CompactionStep::Compact, dataFilePath))
                                 && MaintainServerDatabase(dataFilePath, &out.message);
        if (!out.ok && out.message.isEmpty())
            out.message = QStringLiteral("压缩数据库失败：步骤被中止。数据保持原样。");
        return out;
    }
    const QString dataPath = QFileInfo(dataFilePath).absoluteFilePath();
    CompactionOutcome out;
    out.reopened = true;  // until they are closed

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
    auto fail = [&](const Failure& f) {
        out.ok = false;
        out.failedStep = f.step;
        out.message = shown.cancelled() ? QStringLiteral("已取消压缩数据库，数据文件保持原样。") : failureMessage(f);
        return out;
    };
    const std::function<bool(CompactionStep)> allowed = [&](CompactionStep step) {
        return !hook || hook(step, dataPath);
    };
    const QString refused = QStringLiteral("步骤被中止");

    // Before anything is closed.
    shown.begin(QStringLiteral("正在检查数据文件"), 0, false);
    if (!allowed(CompactionStep::CheckDataFile))
        return fail({CompactionStep::CheckDataFile, refused});
    Failure failure{CompactionStep::CheckDataFile, QString()};
    if (!checkBeforeClosing(dataPath, &failure))
        return fail(failure);

    if (!allowed(CompactionStep::CloseConnections))
        return fail({CompactionStep::CloseConnections, refused});
    for (const QString& name : reopen)
        CloseDataFile(name, false);  // the file stays as it is should the compaction fail
    for (const QString& name : reopen) {
        if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen()) {
            fail({CompactionStep::CloseConnections, name});
            reopenConnections();
            return out;
        }
    }

    if (!compactUnderLock(dataPath, allowed, &failure, shown)) {
        fail(failure);
        reopenConnections();
        return out;
    }
    out.compacted = true;

    reopenConnections();
    out.ok = out.reopened;
    out.message = out.ok ? QStringLiteral("处理完毕!") : QStringLiteral("数据库已压缩。") + out.message.trimmed();
    return out;
}

}  // namespace pw
