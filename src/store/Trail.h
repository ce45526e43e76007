#pragma once
// The trail of who changed what pay depends on: one table, TAudit, of entries (when, who, what, before, after).
//
// Row changes are recorded by triggers, in the statement that makes them, so an entry and its change are kept
// or lost together. On a data file the triggers are TEMP triggers of each connection the program opens (other
// tools writing the file are not hindered by a function they lack); each entry carries a seal, the hash of its
// own fields and of the entry before it, so that an entry changed, put in or taken out by hand breaks the chain
// at that place. On a server the triggers and their functions belong to the owner and are the only way in: the
// trail refuses every UPDATE, DELETE and TRUNCATE, and an INSERT that does not come through them.
// Events that are not row changes of one row (a pay run, an import, a copy, a deletion of a month) are noted by
// RecordTrailEvent, in the caller's transaction.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace pw {

inline const QString TrailTableName = QStringLiteral("TAudit");

// The login id of this program's user, recorded with every entry of the connections opened from now on (and of
// those open now). Empty: nobody logged in (the command-line companion).
void SetTrailLogin(const QString& loginId);

// Makes the connection record its changes: on a file the seal function and the TEMP triggers (made again when
// present); on a server the session's login id (the triggers are the server's own). False with *error.
bool InstallTrail(QSqlDatabase db, QString* error);

// The statements that make the trail's functions and triggers on a server (after its tables exist).
QStringList TrailServerStatements();

// The statements that take them away again (tests make an older database with them).
QStringList TrailServerRemovalStatements();

// Whether the server's trail triggers are in place for every recorded table.
bool ServerTrailInstalled(QSqlDatabase db);

// One entry that is not a row's change. Fields left empty are kept empty.
struct TrailEvent {
    QString table;   // the table the event is about ("TTaskList"), or the operation's own word
    QString key;     // which rows ("2027-01", a file name)
    QString action;  // "计算", "导入", "复制", "删除本月", "归档", "恢复", "结账", "反结账" ...
    QString yearMonth;
    QVariant employeeId;
    QVariant styleId;
    QString before;
    QString after;
};
bool RecordTrailEvent(QSqlDatabase db, const TrailEvent& event, QString* error);

// While one lives, the connection does not record row by row: PaySheet leaves out the pay sheet's rows (a pay
// run, an archive or a restore rewrite them whole and note one event instead); Everything leaves out all rows
// (a copy brings the source's trail along with its rows). On a server only the tables' owner may leave out
// anything, and the pay sheet is always recorded.
class TrailQuiet {
public:
    enum Level { PaySheet = 1, Everything = 2 };
    TrailQuiet(QSqlDatabase db, Level level);
    ~TrailQuiet();
    TrailQuiet(const TrailQuiet&) = delete;
    TrailQuiet& operator=(const TrailQuiet&) = delete;

private:
    QSqlDatabase db_;
    int before_ = 0;
};

// An entry as read back.
struct TrailEntry {
    qint64 id = 0;
    QString at, login, person, computer, table, key, action, yearMonth;
    QVariant employeeId, styleId;
    QString before, after, seal;
};

struct TrailFilter {
    QString yearMonth;  // "2027-01"; empty: every month
    QVariant employeeId;
    QVariant styleId;
    QString person;  // the login id or the person (OS user, server role), matched whole
    QString table;   // with key: one row's history
    QString key;
};
bool ReadTrail(QSqlDatabase db, const TrailFilter& filter, QVector<TrailEntry>* entries, QString* error);

// Walks the whole trail in order and checks every seal. True when it is whole; false with *finding naming the
// first entry changed outside the program (or entries taken out), or with *error when it could not be read.
bool VerifyTrail(QSqlDatabase db, QString* finding, QString* error);

// The seal of an entry's fields after the previous seal (the same on both engines).
QString TrailSeal(const QVariant& previous, const QVariantList& fields);

// The history of one row (table and key, as the trail keys them) as the screens show it: one line per entry,
// oldest first (when, what, who@computer, the change); "没有操作记录" when there is none.
QString RowHistoryText(QSqlDatabase db, const QString& table, const QString& key);

// An entry's before/after as "名 = 值" pairs, only those that differ when both are there.
QString TrailChangeText(const QString& before, const QString& after);

}  // namespace pw
