#pragma once
// Data-file access: locating the data file, its first-run copy, opening it with the upgrade and the views.
//
// The data file is a SQLite database, "data.db" beside the program unless the setting "DataFileName" names
// another path. There is no front-end file: the connection opens the data file itself, and the stored queries of
// the program carries are TEMP VIEWs made on the connection when it opens.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QTextStream>
#include <QVariant>
#include <array>
#include <functional>

struct sqlite3;

namespace pw {

// The one shared connection of the program (the main window's adoConn).
inline const QString MainConnectionName = QStringLiteral("adoConn");

// Default file names.
inline const QString DataFileDefaultName = QStringLiteral("data.db");
inline const QString InitialDatabaseName = QStringLiteral("inidata.db");

// Whether the data-file setting names a PostgreSQL server (postgresql://… or postgres://…) rather than a file
// path. Every function here that takes a data file's path takes such a URL as well (store/Server.h).
bool IsServerUrl(const QString& dataFile);

// The data file's path: dataFileNameSetting when it is not blank; else programDir + "data.db" when the program's
// folder is writable; else "data.db" in the per-user data folder (<GenericDataLocation>/piecework, created when
// missing).
QString LocateDataFile(const QString& programDir, const QString& dataFileNameSetting);

// The per-user data folder used when the program's folder is not writable.
QString UserDataFolder();

// First run: when no file exists at path, copies initialDbPath there (made writable for the
// owner). Never changes or replaces an existing file. False, with *message = path + " 不存在！", when there is
// still no file at path.
bool EnsureDataFile(const QString& path, const QString& initialDbPath, QString* message);

// Opens the data file on the named connection (added when missing, closed first when open), in these steps:
//   0 close the connection
//   1 the file exists at path (a missing file or folder is never created)
//   2 a file that is not a SQLite database gets RestoreDataFileHeader; the file can be opened for writing
//   3 open shared (no exclusive lock), busy timeout, foreign keys off
//   4 the file is a database the engine can read, with every table and column the program needs
//     (CheckRequiredColumns; the upgrade's columns excepted), checked before anything is written
//   5 schema upgrade
//   6 the six stored queries as TEMP VIEWs
//   7 the trail's recording on the connection (store/Trail.h)
// On failure: false, *error = the error's own text + " ii:" + the number of the failing step, and the connection
// is left closed (it stays registered, so data access then fails with the database's messages). Except for the
// header restore of a toggled non-SQLite file and the upgrade of an old data file, no file is changed.
// With warning given, a failing step 5, 6 or 7 (another program holding the file at that moment, say) fails
// nothing: the connection stays open, the other steps run, and *warning says what failed, in the same form.
bool OpenDataFile(const QString& path, const QString& connectionName, QString* error, QString* warning = nullptr);

// A run of many small commits, as an import makes: every row still commits on its own, whole and surviving a
// crash of the program, but the log is synced once when the run ends instead of at every commit (a sync per row
// would cost more than the rows). A power loss during the run can take back rows committed in it, whole rows
// only; when the guard ends they are as safe as any other save, and the data file's statistics are refreshed.
class DeferredSync {
public:
    explicit DeferredSync(QSqlDatabase db);
    ~DeferredSync();  // back to a sync at every commit; the log is synced by a checkpoint
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

private:
    QSqlDatabase db_;
};

// Whether a save could take the write lock now: takes it, waiting the busy timeout as a save does, and lets it
// go again at once. False with *error when another program keeps it longer.
bool ProbeWriteLock(QSqlDatabase db, QSqlError* error);

// Takes the data file for this connection alone until the connection closes: exclusive locking mode, the lock
// taken at once, before anything is read, so that it covers the log as well. False with *error when another
// connection has the file open or is writing to it.
bool HoldDataFileExclusively(QSqlDatabase db, QSqlError* error);

// The data file's path or the server URL the connection was last given to OpenDataFile; empty for a connection
// made otherwise.
QString DataFileOf(const QSqlDatabase& db);

// Brings the planner's statistics up to date, so that a query's index is chosen from the data's true shape:
// on a data file for the tables this connection's statements used (every table with everyTable: after an
// import, a copy or a compaction), sampled and never waiting for another program's lock; on a server ANALYZE
// of the database, with everyTable only (the server keeps them current by itself otherwise). A refusal (a
// read-only file, a lock held elsewhere) leaves the statistics as they were and fails nothing.
void RefreshStatistics(QSqlDatabase db, bool everyTable = false);

// Closes and removes the named connection (all QSqlQuery objects on it must be gone). A data file's connection
// that wrote rows refreshes the statistics of the tables it used first, unless refreshStatistics is false (a
// close that must leave the file as it is, the compaction's).
void CloseDataFile(const QString& connectionName, bool refreshStatistics = true);

// The SQLite handle under a data file's connection (to set hooks on it); nullptr on a server connection or one
// that is not open.
sqlite3* SqliteHandleOf(const QSqlDatabase& db);

// The number a counting statement (SELECT count(*) …) gives with params bound in order; -1 when it fails, and
// *error (when given) then says why.
qint64 CountOf(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error);

// A command's run on one data file: opens it under connectionName, runs work and returns its exit code, then
// closes the connection. When the file does not open, err says why and the code is 1. ReadDataFile is for a
// command that only reads: its close refreshes no statistics, so the file is left as it was.
int WithDataFile(const QString& path, const QString& connectionName, QTextStream& err,
                 const std::function<int(QSqlDatabase)>& work);
int ReadDataFile(const QString& path, const QString& connectionName, QTextStream& err,
                 const std::function<int(QSqlDatabase)>& work);

// Milliseconds a statement waits for another program's lock before it fails with "database is locked".
int DataFileBusyTimeout();
void SetDataFileBusyTimeout(int milliseconds);  // default 5000; tests make it short

// The header region: the 64 bytes at offset 64. Normal state: they begin 0xBC 0x4E. Toggled state:
// they begin 0xBC and 0x4E each XORed with the first two bytes of the toggle table. Toggling XORs byte i with byte i
// of the table. Returns -1 when the file does not exist, 1 when it was in the toggled state and has been put back
// into the normal state, 0 otherwise (normal, neither state, too short, or not writable).
int RestoreDataFileHeader(const QString& path);

// Our own fixed toggle table.
const std::array<unsigned char, 64>& DataFileHeaderToggleTable();

// Whether the file begins with the SQLite header string "SQLite format 3\0".
bool IsSqliteDatabaseFile(const QString& path);

}  // namespace pw
