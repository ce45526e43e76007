#include "store/DataFile.h"

#include "store/DatabaseError.h"
#include "store/KeptStatement.h"
#include "store/RequiredColumns.h"
#include "store/Schema.h"
#include "store/Server.h"
#include "store/Trail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace pw {

namespace {

int busyTimeoutMs = 5000;

constexpr qsizetype MaxDataFilePathBytes = 504;

constexpr qint64 HeaderOffset = 64;
constexpr int HeaderSize = 64;
constexpr unsigned char NormalMarker0 = 0xBC;
constexpr unsigned char NormalMarker1 = 0x4E;

const std::array<unsigned char, 64> ToggleTable = {
    0x5C, 0x1F, 0x7D, 0x45, 0x84, 0x87, 0xA3, 0x55, 0x89, 0xA3, 0xED, 0x23, 0xC2, 0x3C, 0xD8, 0x11,
    0x8D, 0x43, 0x18, 0x8A, 0x49, 0x0C, 0x40, 0xB7, 0x8E, 0xC5, 0x1C, 0xA8, 0x88, 0x96, 0xCF, 0xC1,
    0x6A, 0xCC, 0x7C, 0x91, 0xFF, 0x27, 0x73, 0x55, 0xC2, 0x49, 0x11, 0x87, 0x10, 0xB3, 0xF9, 0x93,
    0x32, 0x42, 0xB6, 0x77, 0x64, 0xAF, 0x26, 0x94, 0xEB, 0x72, 0x5E, 0xE3, 0x17, 0xCD, 0x6C, 0xFB,
};

QString joinDir(const QString& dir, const QString& name)
{
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// Whether a file can be made in the folder (a real attempt: permission bits alone do not tell).
bool folderWritable(const QString& dir)
{
    QTemporaryFile probe(joinDir(dir.isEmpty() ? QStringLiteral(".") : dir, QStringLiteral(".pw-write-XXXXXX")));
    return probe.open();
}

// Whether another open connection of this process works on the same file.
// The data files this process's connections have open, by connection name: a connection of another thread
// (the production board reads on one of its own) is not visible through QSqlDatabase from this one.
QMutex openFilesMutex;
QHash<QString, QString> openFiles;

void noteOpenFile(const QString& connectionName, const QString& canonicalPath)
{
    const QMutexLocker lock(&openFilesMutex);
    if (canonicalPath.isEmpty())
        openFiles.remove(connectionName);
    else
        openFiles.insert(connectionName, canonicalPath);
}

bool openElsewhereInProcess(const QString& connectionName, const QFileInfo& file)
{
    const QString target = file.canonicalFilePath();
    if (target.isEmpty())
        return false;
    {
        const QMutexLocker lock(&openFilesMutex);
        for (auto it = openFiles.cbegin(); it != openFiles.cend(); ++it)
            if (it.key() != connectionName && it.value() == target)
                return true;
    }
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name == connectionName)
            continue;
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && QFileInfo(other.databaseName()).canonicalFilePath() == target)
            return true;
    }
    return false;
}

}  // namespace

const std::array<unsigned char, 64>& DataFileHeaderToggleTable()
{
    return ToggleTable;
}

int DataFileBusyTimeout()
{
    return busyTimeoutMs;
}

void SetDataFileBusyTimeout(int milliseconds)
{
    busyTimeoutMs = qMax(0, milliseconds);
}

QString UserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/piecework");
}

QString LocateDataFile(const QString& programDir, const QString& dataFileNameSetting)
{
    if (!dataFileNameSetting.trimmed().isEmpty())
        return dataFileNameSetting;
    if (folderWritable(programDir))
        return joinDir(programDir, DataFileDefaultName);
    const QString folder = UserDataFolder();
    QDir().mkpath(folder);
    return joinDir(folder, DataFileDefaultName);
}

namespace {

// An initial database that was opened in write-ahead-log mode and not closed cleanly keeps committed rows in its
// "-wal" file: the copy goes through the engine then, which reads the log as well. False when it could not.
bool copyThroughEngine(const QString& from, const QString& to)
{
    const QFileInfo log(from + QStringLiteral("-wal"));
    if (!log.exists() || log.size() == 0)
        return false;
    const QString name = QStringLiteral("pw_first_run_copy");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(from);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(to);
            ok = ok && q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(to);
    return ok;
}

}  // namespace

bool EnsureDataFile(const QString& path, const QString& initialDbPath, QString* message)
{
    if (IsServerUrl(path))
        return true;  // a server database is made ready by its administrator, never here
    QString copyError;
    if (!QFileInfo::exists(path)) {
        QFile initial(initialDbPath);
        if (copyThroughEngine(initialDbPath, path) || initial.copy(path)) {
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner
                                            | QFile::ReadUser | QFile::WriteUser);
        } else if (initial.exists() && QFileInfo(path).dir().exists()) {
            // The folder is there and so is the initial database: the copy itself failed (a full disk, a
            // folder that cannot be written).
            copyError = initial.errorString();
        }
    }
    if (QFileInfo(path).isFile())
        return true;
    if (message) {
        if (!copyError.isNull())
            *message = QStringLiteral("无法新建数据文件 %1：写入失败，磁盘可能已满，或这个文件夹不能写入。"
                                      "请腾出磁盘空间或换一个文件夹后再试。")
                           .arg(QDir::toNativeSeparators(path))
                       + QStringLiteral("\n系统的提示：") + copyError;
        else
            *message = path + QStringLiteral(" 不存在！");
    }
    return false;
}

bool IsSqliteDatabaseFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray magic("SQLite format 3\0", 16);
    return f.read(16) == magic;
}

int RestoreDataFileHeader(const QString& path)
{
    if (!QFileInfo::exists(path))
        return -1;
    QByteArray region;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(HeaderOffset))
            return 0;
        region = f.read(HeaderSize);
    }
    if (region.size() != HeaderSize)
        return 0;
    const auto b0 = static_cast<unsigned char>(region[0]);
    const auto b1 = static_cast<unsigned char>(region[1]);
    const bool toggled = b0 == (NormalMarker0 ^ ToggleTable[0]) && b1 == (NormalMarker1 ^ ToggleTable[1]);
    if (!toggled)
        return 0;  // normal, or neither state
    for (int i = 0; i < HeaderSize; ++i)
        region[i] = char(static_cast<unsigned char>(region[i]) ^ ToggleTable[size_t(i)]);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(HeaderOffset))
        return 0;
    if (f.write(region) != HeaderSize)
        return 0;
    return f.flush() ? 1 : 0;
}

namespace {

// Where a connection's driver keeps the path or URL it was opened on (DataFileOf).
constexpr char DataFileProperty[] = "pwDataFile";

// The connection of the given name on the engine the data file needs: one on the other engine is replaced.
QSqlDatabase connectionFor(const QString& path, const QString& connectionName)
{
    const QString driver = IsServerUrl(path) ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (QSqlDatabase::contains(connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            if (db.driverName() == driver)
                return db;
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }
    return QSqlDatabase::addDatabase(driver, connectionName);
}

}  // namespace

bool OpenDataFile(const QString& path, const QString& connectionName, QString* error, QString* warning)
{
    int step = 0;
    QSqlDatabase db = connectionFor(path, connectionName);
    if (db.driver())
        db.driver()->setProperty(DataFileProperty, path);

    // A server lost after the login answers the next statements with no words of its own: say what happened.
    auto sayable = [&](const QString& text) {
        if (step >= 4 && ServerConnectionLost(db))
            return ConnectionLostMessage();
        if (QString(text).remove(QRegularExpression(QStringLiteral("[\\s()（）]"))).isEmpty())
            return QStringLiteral(
                "数据库出错了，但没有说明原因。请再试一次；仍然失败时，请把这条提示告诉维护程序的人。");
        return text;
    };
    auto fail = [&](const QString& text) {
        const QString said = sayable(text);
        db.close();
        noteOpenFile(connectionName, {});
        if (error)
            *error = said + QStringLiteral(" ii:") + QString::number(step);
        return false;
    };

    // 0: close the connection (the statements kept for it were prepared on the session that goes).
    ForgetKeptStatements(connectionName);
    if (db.isOpen())
        db.close();

    // A step the program can work without: reported, the connection kept, when the caller takes warnings.
    auto warn = [&](const QString& text) {
        if (!warning)
            return fail(text);
        if (!warning->isEmpty())
            *warning += QLatin1Char('\n');
        *warning += sayable(text) + QStringLiteral(" ii:") + QString::number(step);
        return true;
    };

    // 5 and 6, the same on both engines once the database is open and checked.
    auto upgradeAndStoredQueries = [&]() {
        // 5: schema upgrade.
        step = 5;
        QString text;
        if (!ApplySchemaUpgrade(db, &text) && !warn(text))
            return false;
        // 6: the stored queries.
        step = 6;
        text.clear();
        if (!CreateStoredQueries(db, &text) && !warn(text))
            return false;
        // 7: the trail's recording on this connection (a file's TEMP triggers, a server session's login id).
        step = 7;
        text.clear();
        if (!InstallTrail(db, &text) && !warn(text))
            return false;
        step = 8;
        return true;
    };

    if (IsServerUrl(path)) {
        // 1-3: the address, the connection and the login.
        step = 1;
        QString text;
        if (!ParseServerUrl(path, nullptr, &text))
            return fail(text);
        step = 3;
        if (!ConnectToServer(db, path, &text))
            return fail(text);
        // 4: a database of this program, checked before anything is written.
        step = 4;
        if (!CheckRequiredColumns(db, &text))
            return fail(text);
        if (ServerKioskOnly(db)) {
            step = 7;
            return true;
        }
        return upgradeAndStoredQueries();
    }

    // 1: the file must be there; SQLite would otherwise create an empty one.
    step = 1;
    const QFileInfo info(path);
    if (path.trimmed().isEmpty())
        return fail(QStringLiteral("没有指定数据文件"));
    // The engine takes paths of up to 512 bytes, the journal's ("-journal" after the data file's name) among them.
    const qsizetype pathBytes =
        qMax(QFile::encodeName(info.absoluteFilePath()).size(), QFile::encodeName(info.canonicalFilePath()).size());
    if (pathBytes > MaxDataFilePathBytes)
        return fail(QStringLiteral("数据文件的路径太长（%1 字节，最多 %2 字节）：请把数据文件放到路径短一些的文件夹里")
                        .arg(pathBytes)
                        .arg(MaxDataFilePathBytes));
    if (!info.dir().exists())
        return fail(QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (!info.exists())
        return fail(QStringLiteral("数据文件 %1 不存在").arg(QDir::toNativeSeparators(path)));
    if (!info.isFile())
        return fail(QStringLiteral("%1 不是文件").arg(QDir::toNativeSeparators(path)));

    // 2: header restore (only for a file that is not a SQLite database), then the file must be writable, and so
    //    must its folder (SQLite writes its journal beside the file).
    step = 2;
    // Closing any handle of a file drops every lock this process holds on it, the engine's included: while
    // another connection of the program has the file open, it is not opened here. (A dropped lock lets another
    // program take the write-ahead log away from under that connection, and its saves with it.)
    if (!openElsewhereInProcess(connectionName, info)) {
        if (!IsSqliteDatabaseFile(path))
            RestoreDataFileHeader(path);
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return fail(QStringLiteral("数据文件 %1 无法以读写方式打开：%2")
                            .arg(QDir::toNativeSeparators(path), f.errorString()));
    } else if (!info.isWritable()) {
        return fail(QStringLiteral("数据文件 %1 无法以读写方式打开").arg(QDir::toNativeSeparators(path)));
    }
    if (!folderWritable(info.absolutePath()))
        return fail(
            QStringLiteral("数据文件所在的文件夹 %1 不可写").arg(QDir::toNativeSeparators(info.absolutePath())));

    // 3: open shared, with a busy timeout.
    step = 3;
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return fail(OpenErrorText(db.lastError()));
    noteOpenFile(connectionName, info.canonicalFilePath());

    // 4: a database the engine can read. An empty file would pass as an empty database: refuse it as well.
    step = 4;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return fail(OpenErrorText(q.lastError()));
        q.next();
        q.finish();
        // An empty file opens as an empty database: refuse it (asked of the engine, the file is not read here).
        if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next() || q.value(0).toLongLong() <= 0)
            return fail(NotADataFileMessage() + EngineDetailLine(QStringLiteral("file is not a database")));
        q.finish();
        // A file without the tables and columns the program reads would be half worked on (a missing pay
        // column archived as its own name): refused before anything in it is changed.
        if (QString text; !CheckRequiredColumns(db, &text))
            return fail(text);
        q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // Write-ahead log with a sync at every commit: a save costs one sync of the log instead of the
        // rollback journal's four, and survives a power loss all the same. Readers no longer block a save.
        // When another program holds the file in rollback mode the switch waits for it and then gives up;
        // the file stays in rollback mode, equally safe, only slower.
        if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            q.finish();
        if (!q.exec(QStringLiteral("PRAGMA synchronous = FULL")))
            return fail(OpenErrorText(q.lastError()));
    }

    return upgradeAndStoredQueries();
}

QString DataFileOf(const QSqlDatabase& db)
{
    return db.driver() ? db.driver()->property(DataFileProperty).toString() : QString();
}

void RefreshStatistics(QSqlDatabase db, bool everyTable)
{
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (IsServerConnection(db)) {
        if (everyTable)
            q.exec(QStringLiteral("ANALYZE"));
        return;
    }
    // A file made by the program has no statistics until this runs: without them a statement whose index is
    // not plain to the planner scans the piece work. The sample bounds the time on a large file; a lock held
    // elsewhere is not waited for (the next close tries again).
    const QVariant wait = q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next() ? q.value(0) : QVariant();
    q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    q.exec(QStringLiteral("PRAGMA analysis_limit = 1000"));
    q.exec(everyTable ? QStringLiteral("PRAGMA optimize(0x10002)") : QStringLiteral("PRAGMA optimize"));
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait.isValid() ? wait.toInt() : DataFileBusyTimeout()));
}

namespace {

// Whether the connection wrote any row since it opened: one that only read leaves a data file as it was.
bool changedRows(QSqlDatabase db)
{
    if (!db.isOpen() || IsServerConnection(db))
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT total_changes()")) && q.next() && q.value(0).toLongLong() > 0;
}

}  // namespace

void CloseDataFile(const QString& connectionName, bool refreshStatistics)
{
    noteOpenFile(connectionName, {});
    if (!QSqlDatabase::contains(connectionName))
        return;
    ForgetKeptStatements(connectionName);
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (refreshStatistics && changedRows(db))
            RefreshStatistics(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

qint64 CountOf(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return -1;
    }
    return q.value(0).toLongLong();
}

namespace {

int runOnDataFile(const QString& path, const QString& connectionName, QTextStream& err,
                  const std::function<int(QSqlDatabase)>& work, bool refreshStatistics)
{
    int rc = 1;
    {
        QString error;
        if (!OpenDataFile(path, connectionName, &error))
            err << error << '\n';
        else
            rc = work(QSqlDatabase::database(connectionName, false));
    }
    CloseDataFile(connectionName, refreshStatistics);
    err.flush();
    return rc;
}

}  // namespace

int WithDataFile(const QString& path, const QString& connectionName, QTextStream& err,
                 const std::function<int(QSqlDatabase)>& work)
{
    return runOnDataFile(path, connectionName, err, work, true);
}

int ReadDataFile(const QString& path, const QString& connectionName, QTextStream& err,
                 const std::function<int(QSqlDatabase)>& work)
{
    return runOnDataFile(path, connectionName, err, work, false);
}

sqlite3* SqliteHandleOf(const QSqlDatabase& db)
{
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

namespace {

// Runs each statement to its end; false with *error at the first that fails.
bool runAll(QSqlDatabase db, std::initializer_list<const char*> statements, QSqlError* error)
{
    QSqlQuery q(db);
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

}  // namespace

bool ProbeWriteLock(QSqlDatabase db, QSqlError* error)
{
    if (IsServerConnection(db)) {
        if (!BeginServerWriteTransaction(db, error))
            return false;
        QSqlQuery(db).exec(QStringLiteral("rollback"));
        return true;
    }
    return runAll(db, {"begin immediate", "rollback"}, error);
}

bool HoldDataFileExclusively(QSqlDatabase db, QSqlError* error)
{
    if (IsServerConnection(db)) {
        *error =
            QSqlError(QStringLiteral("数据库服务器上的数据不能由一个连接独占"), QString(), QSqlError::StatementError);
        return false;
    }
    return runAll(db, {"pragma locking_mode = exclusive", "begin exclusive", "commit"}, error);
}

DeferredSync::DeferredSync(QSqlDatabase db) : db_(std::move(db))
{
    // On a server: the commits of the run do not wait for the server's disk; the server writes them out within
    // a moment, in order, and a crash of the server can lose only the last few whole rows.
    QSqlQuery(db_).exec(IsServerConnection(db_) ? QStringLiteral("SET synchronous_commit = off")
                                                : QStringLiteral("PRAGMA synchronous = NORMAL"));
}

DeferredSync::~DeferredSync()
{
    QSqlQuery q(db_);
    if (IsServerConnection(db_)) {
        q.exec(QStringLiteral("RESET synchronous_commit"));
        return;
    }
    q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // The checkpoint syncs the log before it copies the pages back. Should a reader keep it from copying anything,
    // the next commit's sync of the log covers these rows too.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    q.finish();
    RefreshStatistics(db_, true);  // the run may have changed the tables' shape
}

}  // namespace pw
