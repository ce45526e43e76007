/*
 * Records row changes of the listed tables as entries in TAudit, chained by a SHA-256 seal that
 * each new entry takes over the one before it. One list of tables drives both engines: SQLite
 * files get temporary triggers per connection, a PostgreSQL server gets functions and triggers
 * stored in the database. On a file, InstallTrail has to run on every connection that writes,
 * because triggers and their helper functions end with the connection; on a server it passes on
 * the login. Level of silence and login are shared state behind two mutexes. Verification walks
 * the entries in key order and computes the seals again, so field order and null mark must agree
 * between the SQL and the C++ code.
 */
#include "store/Trail.h"

#include "store/DatabaseError.h"
#include "store/Engine.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <sqlite3.h>

#include <cstring>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace pw {

namespace {

// Bit flags: All is 1 + 2 + 4, and the generators test each bit to decide which triggers a table
// gets.
enum Ops : unsigned { Insert = 1, Update = 2, Delete = 4, All = 7 };

// What is recorded, table by table: the key, the columns kept before and after, and where the entry's month,
// worker and style come from ("X" is the row: NEW or OLD). Every trigger of both engines is made from this list.
struct Recorded {
    // Written as the schema spells it, since this text is stored in TAudit.TableName and filtered
    // by; the server code lower-cases it for its own object names.
    const char* table;
    const char* key;      // key columns, blank-separated
    const char* columns;  // recorded columns, blank-separated; "#a-b" stands for the numbered columns "a" to "b"
    const char* month;    // expressions, or nullptr
    const char* employee;
    const char* style;
    // An operation without its bit leaves no entry at all: TPay has Update alone, so rows added to
    // or deleted from it go unrecorded.
    unsigned ops;
    bool paySheet = false;        // rewritten whole by a pay run, an archive or a restore (TrailQuiet::PaySheet)
    const char* added = nullptr;  // what an added row is called, an expression; nullptr: '新增'
};

// The piece-work row a row of another table belongs to: its month, worker and style.
#define PW_OF_TASK(column) "(SELECT " column " FROM TTaskList WHERE TaskListID = X.TaskListID)"

// ServerTrailInstalled compares the size of this list with the triggers in the database, so after
// a table is added here a server counts as not installed until TrailServerStatements has been run
// on it again. A changed column list does not alter that count.
const Recorded RecordedTables[] = {
    {"TTaskList", "TaskListID", "EmployeeID StyleID ProcedureID Quantity YearMonth Day", "X.YearMonth", "X.EmployeeID",
     "X.StyleID", All, false},
    {"TBundleCoupon", "CouponID", "BundleID ProcedureID TaskListID ScannedAt",
     "(SELECT YearMonth FROM TTaskList WHERE TaskListID = X.TaskListID)",
     "(SELECT EmployeeID FROM TTaskList WHERE TaskListID = X.TaskListID)",
     "(SELECT StyleID FROM TBundle WHERE BundleID = X.BundleID)", All, false},
    {"TProcedure", "ProcedureID", "StyleID ProName UnitPrice ReturnPrice", nullptr, nullptr, "X.StyleID", All, false},
    {"TEmployee", "EmployeeID",
     "EmployeeNo Employee GroupID Salary Bank AccountNo Account DateOfHire DateOfOver Availability", nullptr,
     "X.EmployeeID", nullptr, All, false},
    {"TPay", "YearMonth GroupID EmployeeNo Employee", "Salary Pay #1-30 Memo", "X.YearMonth", "X.EmployeeID", nullptr,
     Update, true},
    {"TTitle", "ID", "#1-90", "X.YearMonth", nullptr, nullptr, All, false},
    // Closing and reopening a month add a row each, with who and why.
    {"TMonthClose", "CloseID", "YearMonth Closed DoneAt DoneBy Reason", "X.YearMonth", nullptr, nullptr, Insert, false,
     "CASE WHEN coalesce(X.Closed, 0) <> 0 THEN '结账' ELSE '反结账' END"},
    // The pay rules: column rules, dated settings, workers' dated pay fields, attendance; the overtime kind of a
    // piece-work row and the calendar that presets it.
    {"TPayRule", "PayRuleID", "PayColumn RuleName Income Earnings Damages TaxDeduction", nullptr, nullptr, nullptr,
     All},
    {"TPaySetting", "PaySettingID", "SettingName FromMonth Amount", "X.FromMonth", nullptr, nullptr, All},
    {"TEmployeePay", "EmployeePayID", "EmployeeID FromMonth SiBase SpecialDeduction Deduct60000", "X.FromMonth",
     "X.EmployeeID", nullptr, All},
    {"TAttendance", "AttendanceID", "EmployeeID YearMonth DaysWorked DaysDue", "X.YearMonth", "X.EmployeeID", nullptr,
     All},
    {"TTaskKind", "TaskKindID", "TaskListID Kind", PW_OF_TASK("YearMonth"), PW_OF_TASK("EmployeeID"),
     PW_OF_TASK("StyleID"), All},
    {"TCalendar", "CalendarID", "Day DayKind", nullptr, nullptr, nullptr, All},
    // A procedure's price in force from a month on, and the back pay a price dated into closed months made.
    {"TProcedurePrice", "PriceID", "ProcedureID FromMonth UnitPrice", "X.FromMonth", nullptr,
     "(SELECT StyleID FROM TProcedure WHERE ProcedureID = X.ProcedureID)", All},
    {"TBackPay", "BackPayID", "EmployeeID PayMonth ColumnNo WorkMonth ProcedureID Quantity OldPrice NewPrice Amount",
     "X.PayMonth", "X.EmployeeID", "(SELECT StyleID FROM TProcedure WHERE ProcedureID = X.ProcedureID)", All},
};

// Turns a blank-separated list into names and unrolls the ranges: "Salary Pay #1-30 Memo" gives
// Salary, Pay, "1" to "30" and Memo, 33 names in that order.
QStringList expand(const char* columns)
{
    QStringList out;
    for (const QString& word : QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.startsWith(QLatin1Char('#'))) {
            out << word;
            continue;
        }
        // "#1-30" loses its mark and splits into "1" and "30"; both ends belong to the range.
        const QStringList range = word.mid(1).split(QLatin1Char('-'));
        for (int n = range.value(0).toInt(); n <= range.value(1).toInt(); ++n)
            out << QString::number(n);
    }
    return out;
}

// A column as both engines read it: unquoted names fold the same way on both, the numbered ones need quotes.
QString col(const QString& row, const QString& column)
{
    // The first character decides: column 12 becomes OLD."12", while Quantity becomes
    // OLD.Quantity. Quoting the ordinary names too would make the server look for them in mixed
    // case, where its tables have lower-case names.
    const bool numbered = !column.isEmpty() && column.at(0).isDigit();
    return row + QLatin1Char('.') + (numbered ? QLatin1Char('"') + column + QLatin1Char('"') : column);
}

// Puts NEW or OLD in place of the X by plain text replacement, so "X.YearMonth" becomes
// "OLD.YearMonth". An expression must therefore contain "X." nowhere else, not even at the end of
// a longer name before a dot.
QString rowExpression(const char* expression, const QString& row)
{
    // A table without a month, worker or style still needs a value in that place of the INSERT or
    // the call.
    if (!expression)
        return QStringLiteral("NULL");
    return QString::fromUtf8(expression).replace(QStringLiteral("X."), row + QLatin1Char('.'));
}

// Builds the SQL that gives the row's key as text, with several columns joined by "/": a TPay row
// gets month/group/number/name. Whoever looks up a row's history has to pass the key in this same
// form.
QString keyExpression(const Recorded& t, const QString& row)
{
    // Each part is coalesced because || with a null gives null, and one empty key column would
    // otherwise wipe out the whole key.
    QStringList parts;
    for (const QString& k : expand(t.key))
        parts << QStringLiteral("coalesce(CAST(%1 AS TEXT), '')").arg(col(row, k));
    return parts.join(QStringLiteral(" || '/' || "));
}

// The recorded columns as one JSON object; both engines limit a call's arguments, so wide rows go in parts.
QString jsonExpression(const Recorded& t, const QString& row, bool server)
{
    const QStringList columns = expand(t.columns);
    QStringList parts;
    // 40 columns make 80 arguments, a name and a value each, which stays below PostgreSQL's usual
    // limit of 100. The 90 columns of TTitle go in three parts of 40, 40 and 10.
    for (qsizetype i = 0; i < columns.size(); i += 40) {
        QStringList args;
        for (qsizetype j = i; j < qMin(columns.size(), i + 40); ++j)
            args << QLatin1Char('\'') + columns.at(j) + QLatin1Char('\'') << col(row, columns.at(j));
        parts << (server ? QStringLiteral("jsonb_build_object(%1)") : QStringLiteral("json_object(%1)"))
                     .arg(args.join(QStringLiteral(", ")));
    }
    // On jsonb the || operator merges objects, so the parts become one object again; the cast to
    // text fits the text parameters of pw_trail_write.
    if (server)
        return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QStringLiteral(")::text");
    QString out = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        out = QStringLiteral("json_patch(%1, %2)").arg(out, parts.at(i));
    return out;
}

// True when at least one recorded column differs, so an UPDATE that writes the same values back,
// or touches other columns alone, leaves no entry. Both operators treat null as a value: null to 5
// counts as a change and null to null does not, where <> would give null in both cases.
QString changedCondition(const Recorded& t, bool server)
{
    QStringList parts;
    for (const QString& c : expand(t.columns))
        parts << (server ? QStringLiteral("%1 IS DISTINCT FROM %2") : QStringLiteral("%1 IS NOT %2"))
                     .arg(col(QStringLiteral("OLD"), c), col(QStringLiteral("NEW"), c));
    return parts.join(QStringLiteral(" OR "));
}

// Makes an SQL string literal, doubling the quotes inside: it's becomes 'it''s'.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The eight fields of an entry a trigger or an event gives; the rest (when, who, the seal) are the store's.
struct EntryText {
    // These hold SQL expressions, not values: they are pasted into the statement as they are, so
    // plain text has to go through quoted() first.
    QString table, key, action, month, employee, style, before, after;
};

// This order is part of the seal. serverSealExpression and the field list in VerifyTrail follow
// it, and changing it in one place, or for a trail that already has entries, makes verification
// fail.
const char* const SealedColumns = "ChangedAt, Login, Person, Computer, TableName, RowKey, Action, YearMonth, "
                                  "EmployeeID, StyleID, OldText, NewText";
// The same twelve columns in the same order, read from the inner SELECT of fileInsert; they serve
// both as the inserted values and as the arguments of the seal.
const char* const SealedFromEntry = "e.ChangedAt, e.Login, e.Person, e.Computer, e.TableName, e.RowKey, "
                                    "e.Action, e.YearMonth, e.EmployeeID, e.StyleID, e.OldText, e.NewText";

// On a file: one entry written by one INSERT, sealed after the entry before it. One row per statement: an
// INSERT … SELECT of several rows would read the same entry before all of them.
// Who (pw_trail_who) and whether to record (pw_trail_quiet) are the connection's functions: nothing of the
// connection's own is written, so a connection that only reads leaves the file as it was.
QString fileInsert(const EntryText& e)
{
    // The inner SELECT names the values once, so that what is stored and what is sealed are the
    // same. In an empty TAudit the subquery for the last seal gives null, which is how a chain
    // starts. The final arg() replaces the lowest number still left, which is %10, so no
    // expression put in before it may contain a percent sign followed by a digit.
    return QStringLiteral(
               "INSERT INTO TAudit (%1, Seal) SELECT %2, pw_trail_seal((SELECT Seal FROM TAudit ORDER BY AuditID "
               "DESC LIMIT 1), %2) FROM (SELECT strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') AS ChangedAt, "
               "pw_trail_who(0) AS Login, pw_trail_who(1) AS Person, pw_trail_who(2) AS Computer, %3 AS TableName, "
               "%4 AS RowKey, %5 AS Action, CAST(%6 AS TEXT) AS YearMonth, CAST(%7 AS INTEGER) AS EmployeeID, "
               "CAST(%8 AS INTEGER) AS StyleID, %9 AS OldText, %10 AS NewText) AS e")
        .arg(QString::fromLatin1(SealedColumns), QString::fromLatin1(SealedFromEntry), e.table, e.key, e.action,
             e.month, e.employee, e.style, e.before)
        .arg(e.after);
}

// Key, month, worker and style all come from the one row named: NEW for an insert or update, OLD
// for a delete, where NEW does not exist. The action is plain text and gets quoted here, while
// before and after must already be SQL expressions.
EntryText rowEntry(const Recorded& t, const QString& row, const QString& action, const QString& before,
                   const QString& after)
{
    return {
        quoted(QString::fromLatin1(t.table)), keyExpression(t, row),       quoted(action), rowExpression(t.month, row),
        rowExpression(t.employee, row),       rowExpression(t.style, row), before,         after};
}

EntryText addedEntry(const Recorded& t, const QString& row, const QString& after)
{
    // The default action is a quoted literal. A table's own expression replaces it afterwards,
    // unquoted, since it is SQL: a TMonthClose row with Closed = 1 is called 结账, one with 0 or
    // null 反结账.
    EntryText e = rowEntry(t, row, QStringLiteral("新增"), QStringLiteral("NULL"), after);
    if (t.added)
        e.action = rowExpression(t.added, row);
    return e;
}

// Makes the CREATE statements for a file connection. They call pw_trail_seal, pw_trail_who and
// pw_trail_quiet, so InstallTrail registers these before it runs the statements.
QStringList fileTriggers()
{
    QStringList out;
    for (const Recorded& t : RecordedTables) {
        const QString table = QString::fromLatin1(t.table);
        // A pay-sheet table records at level 0 alone, the others up to level 1. Level 1 thus
        // silences TPay and level 2 silences everything.
        const QString quiet =
            t.paySheet ? QStringLiteral("pw_trail_quiet() = 0") : QStringLiteral("pw_trail_quiet() < 2");
        // TEMP keeps the trigger out of the file's own schema: it belongs to this connection and
        // goes when the connection closes. The main. prefix ties it to the file's table.
        auto trigger = [&](const char* suffix, const char* event, const QString& when, const QString& body) {
            out << QStringLiteral("CREATE TEMP TRIGGER pw_trail_%1_%2 AFTER %3 ON main.%1 FOR EACH ROW WHEN %4 "
                                  "BEGIN %5; END")
                       .arg(table, QString::fromLatin1(suffix), QString::fromLatin1(event), when, body);
        };
        if (t.ops & Insert)
            trigger("insert", "INSERT", quiet,
                    fileInsert(addedEntry(t, QStringLiteral("NEW"), jsonExpression(t, QStringLiteral("NEW"), false))));
        if (t.ops & Update)
            trigger("update", "UPDATE",
                    quiet + QStringLiteral(" AND (") + changedCondition(t, false) + QLatin1Char(')'),
                    fileInsert(rowEntry(t, QStringLiteral("NEW"), QStringLiteral("修改"),
                                        jsonExpression(t, QStringLiteral("OLD"), false),
                                        jsonExpression(t, QStringLiteral("NEW"), false))));
        // A deleted row is kept whole as the text before, with nothing after it; its key and month
        // have to be read from OLD.
        if (t.ops & Delete)
            trigger("delete", "DELETE", quiet,
                    fileInsert(rowEntry(t, QStringLiteral("OLD"), QStringLiteral("删除"),
                                        jsonExpression(t, QStringLiteral("OLD"), false), QStringLiteral("NULL"))));
    }
    // A scanned coupon counts while its piece-work row exists: the row's deletion frees it, noted as its own entry.
    out << QStringLiteral("CREATE TEMP TRIGGER pw_trail_TBundleCoupon_freed AFTER DELETE ON main.TTaskList FOR EACH "
                          "ROW WHEN pw_trail_quiet() < 2 AND EXISTS (SELECT 1 FROM TBundleCoupon "
                          "WHERE TaskListID = OLD.TaskListID) BEGIN %1; END")
               .arg(fileInsert({quoted(QStringLiteral("TBundleCoupon")),
                                QStringLiteral("(SELECT group_concat(CouponID, '/') FROM TBundleCoupon WHERE "
                                               "TaskListID = OLD.TaskListID)"),
                                quoted(QStringLiteral("释放")), QStringLiteral("OLD.YearMonth"),
                                QStringLiteral("OLD.EmployeeID"), QStringLiteral("OLD.StyleID"),
                                QStringLiteral("(SELECT json_group_array(json_object('CouponID', CouponID, 'BundleID', "
                                               "BundleID, 'ProcedureID', ProcedureID, 'TaskListID', TaskListID)) "
                                               "FROM TBundleCoupon WHERE TaskListID = OLD.TaskListID)"),
                                QStringLiteral("NULL")}));
    return out;
}

// Guards currentLogin, which SetTrailLogin writes and a trigger on a connection of another thread
// may be reading.
QMutex loginMutex;
// One login for the whole process, empty until SetTrailLogin is called; file entries written
// before that get a null login.
QString currentLogin;

QString trailLogin()
{
    QMutexLocker lock(&loginMutex);
    return currentLogin;
}

// The environment is asked first and the account database of a Unix system next; the result is
// empty when neither knows the user.
QString operatingSystemUser()
{
    for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
#ifdef Q_OS_UNIX
    // getpwuid gives null for a user id without an account entry, hence the test before the name
    // is read.
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    return QString();
}

// The raw SQLite handle of a connection, or null when it has another driver or no valid handle. It
// serves to register functions and as the key into fileStates.
sqlite3* fileHandle(const QSqlDatabase& db)
{
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant v = db.driver()->handle();
    // Qt hands the pointer over inside a variant, so the type name is compared before the cast in
    // the return below.
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant's data is the stored pointer itself, so constData() points to a pointer and has
    // to be read through once.
    return *static_cast<sqlite3* const*>(v.constData());
}

// Null must stay null here, because TrailSeal gives null a mark of its own, different from an
// empty text. Integers keep their 64 bits and everything else is taken as text.
QVariant sqliteValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

// A file connection's part of the trail: how much it leaves unrecorded now (TrailQuiet).
struct FileTrailState {
    // 0 records everything, 1 leaves out the pay-sheet table, 2 leaves out everything; the trigger
    // conditions from fileTriggers compare against it.
    int quiet = 0;
};
// Guards both the map and the quiet level inside each state, since triggers read the level while
// TrailQuiet changes it.
QMutex statesMutex;
// Finds a connection's state from its handle, for TrailQuiet. The map does not own the states:
// SQLite deletes them through forgetState.
QHash<sqlite3*, FileTrailState*> fileStates;

// SQLite calls this when pw_trail_quiet is registered anew or the connection closes.
void forgetState(void* p)
{
    auto* state = static_cast<FileTrailState*>(p);
    QMutexLocker lock(&statesMutex);
    // The search goes by state and not by handle: on a second InstallTrail the handle already maps
    // to the new state when the old one is released, and that entry has to stay.
    for (auto it = fileStates.begin(); it != fileStates.end();) {
        if (it.value() == state)
            it = fileStates.erase(it);
        else
            ++it;
    }
    delete state;
}

void quietFunction(sqlite3_context* context, int, sqlite3_value**)
{
    QMutexLocker lock(&statesMutex);
    sqlite3_result_int(context, static_cast<FileTrailState*>(sqlite3_user_data(context))->quiet);
}

// 0 the login id, 1 the operating-system user, 2 the computer.
void whoFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // User and computer are found out once per process, at the first entry. The login is fetched
    // on every call, as it can change while the program runs.
    static const QByteArray person = operatingSystemUser().toUtf8();
    static const QByteArray computer = QSysInfo::machineHostName().toUtf8();
    const int which = sqlite3_value_int(argv[0]);
    const QByteArray text = which == 0 ? trailLogin().toUtf8() : which == 1 ? person : computer;
    // Without a login the column becomes null and not an empty text, as on the server, where
    // nullif does the same. The seal depends on the difference.
    if (which == 0 && text.isEmpty())
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The first argument is the previous seal, null for the first entry; the rest are the twelve
// sealed fields in the order of SealedColumns.
void sealFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    QVariantList fields;
    for (int i = 1; i < argc; ++i)
        fields << sqliteValue(argv[i]);
    const QByteArray seal = TrailSeal(argc > 0 ? sqliteValue(argv[0]) : QVariant(), fields).toLatin1();
    sqlite3_result_text(context, seal.constData(), int(seal.size()), SQLITE_TRANSIENT);
}

bool run(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = EngineErrorText(q.lastError());
    return false;
}

// The server's seal, as TrailSeal makes it: the fields after the previous seal, a null as chr(30), joined by chr(31).
QString serverSealExpression()
{
    // concat_ws leaves out null arguments, so each part is coalesced to chr(30). Otherwise a null
    // would vanish together with its separator and the text would differ from the one TrailSeal
    // hashes.
    QStringList parts{QStringLiteral("coalesce(v_prev, chr(30))")};
    // The same order as SealedColumns. The two ids are cast because their text form is what gets
    // hashed, just as toString() gives it in TrailSeal.
    for (const char* f : {"v_at", "v_login", "v_person", "v_computer", "p_table", "p_key", "p_action", "p_month",
                          "CAST(p_employee AS text)", "CAST(p_style AS text)", "p_before", "p_after"})
        parts << QStringLiteral("coalesce(%1, chr(30))").arg(QString::fromLatin1(f));
    // Hashes the UTF-8 bytes and gives lower-case hex, the same form as QByteArray::toHex(), so a
    // seal made on the server can be compared as text.
    return QStringLiteral("encode(sha256(convert_to(concat_ws(chr(31), %1), 'UTF8')), 'hex')")
        .arg(parts.join(QStringLiteral(", ")));
}

// The casts match the parameter types of pw_trail_write, so that the server finds the function
// whatever the column's own type is, and also where the expression is a bare NULL. PERFORM calls
// it and drops the empty result.
QString serverCall(const EntryText& e)
{
    return QStringLiteral("PERFORM pw_trail_write(%1, %2, %3, CAST(%4 AS text), CAST(%5 AS bigint), CAST(%6 AS "
                          "bigint), %7, %8);")
        .arg(e.table, e.key, e.action, e.month, e.employee, e.style, e.before, e.after);
}

// The role that owns taudit, looked up whenever it is used, so the statements need not know the
// owner's name.
const char TrailOwner[] = "(SELECT relowner FROM pg_class WHERE oid = 'taudit'::regclass)";

}  // namespace

// Hashes the previous seal and the fields, joined by 0x1F, with 0x1E standing for null. For no
// previous seal and the fields "a" and null the hashed text is 1E 1F a 1F 1E. The server computes
// the same in SQL, and both have to change together.
QString TrailSeal(const QVariant& previous, const QVariantList& fields)
{
    QStringList parts;
    parts.reserve(fields.size() + 1);
    parts << (previous.isNull() ? QStringLiteral("\x1e") : previous.toString());
    for (const QVariant& f : fields)
        parts << (f.isNull() ? QStringLiteral("\x1e") : f.toString());
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keeps the login for file connections and for server connections made later, and sends it to the
// server connections already open.
void SetTrailLogin(const QString& loginId)
{
    {
        // The lock ends with this block, before any query runs, so a trigger asking for the login
        // does not have to wait for the round trips below.
        QMutexLocker lock(&loginMutex);
        currentLogin = loginId;
    }
    for (const QString& name : QSqlDatabase::connectionNames()) {
        // The second argument keeps Qt from opening a closed connection just to look at it.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen())
            continue;
        QSqlQuery q(db);
        if (IsServerConnection(db)) {
            // With false as the last argument the setting lasts for the session and not just for
            // the current transaction; pw_trail_write reads it for each entry.
            q.prepare(QStringLiteral("SELECT set_config('pw.login', ?, false)"));
            q.addBindValue(loginId);
            q.exec();
        }  // a file's connections read it when they write an entry
    }
}

// Prepares one open connection. Calling it again on the same file connection is allowed: functions
// and triggers are replaced, and the quiet level starts again at 0.
bool InstallTrail(QSqlDatabase db, QString* error)
{
    if (IsServerConnection(db)) {
        QSqlQuery q(db);
        // The server's triggers are part of the database, so the connection needs nothing more
        // than to say who is logged in.
        q.prepare(QStringLiteral("SELECT set_config('pw.login', ?, false)"));
        q.addBindValue(trailLogin());
        if (!q.exec()) {
            if (error)
                *error = EngineErrorText(q.lastError());
            return false;
        }
        return true;
    }
    sqlite3* handle = fileHandle(db);
    if (!handle) {
        if (error)
            *error = QStringLiteral("trail: no data-file handle");
        return false;
    }
    // Passed to SQLite below as the data of pw_trail_quiet, with forgetState as its destructor;
    // from then on SQLite decides when it is deleted.
    auto* state = new FileTrailState;
    {
        QMutexLocker lock(&statesMutex);
        // Done before the registration: replacing an older pw_trail_quiet runs forgetState for the
        // old state, and by then the handle must already point to the new one.
        fileStates.insert(handle, state);
    }
    // Only the seal is marked deterministic, as it depends on nothing but its arguments. Login and
    // quiet level change between calls, so SQLite must not reuse an earlier answer for them.
    if (sqlite3_create_function_v2(handle, "pw_trail_seal", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   sealFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(handle, "pw_trail_who", 1, SQLITE_UTF8, nullptr, whoFunction, nullptr, nullptr,
                                      nullptr)
               != SQLITE_OK
        || sqlite3_create_function_v2(handle, "pw_trail_quiet", 0, SQLITE_UTF8, state, quietFunction, nullptr, nullptr,
                                      forgetState)
               != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    {
        QSqlQuery q(db);
        // Finds the triggers of an earlier call on this connection; without removing them the
        // CREATE statements below would fail on the existing names.
        q.exec(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'pw_trail_%'"));
        QStringList old;
        while (q.next())
            old << q.value(0).toString();
        // The names are collected and the query is closed first, because SQLite refuses to drop a
        // trigger while a statement is still reading the schema table.
        q.finish();
        for (const QString& name : old)
            if (!run(db, QStringLiteral("DROP TRIGGER temp.") + name, error))
                return false;
    }
    for (const QString& sql : fileTriggers())
        if (!run(db, sql, error))
            return false;
    return true;
}

// The statements that put the trail on a server, to be run in this order by the owner of the
// tables. TAudit and all recorded tables must exist already. CREATE OR REPLACE and DROP … IF
// EXISTS let the whole list be run again, for instance after RecordedTables has changed.
QStringList TrailServerStatements()
{
    QStringList out;
    out << QStringLiteral(
               "CREATE OR REPLACE FUNCTION pw_trail_write(p_table text, p_key text, p_action text, p_month text, "
               "p_employee bigint, p_style bigint, p_before text, p_after text) RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = public, pg_temp AS $f$\n"
               "DECLARE\n"
               "  v_at text := to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS.MS');\n"
               "  v_login text := nullif(current_setting('pw.login', true), '');\n"
               "  v_person text := session_user;\n"
               "  v_computer text := coalesce(host(inet_client_addr()), 'local');\n"
               "  v_prev text;\n"
               "  v_id bigint;\n"
               "BEGIN\n"
               "  PERFORM pg_advisory_xact_lock(7051764);\n"  // one writer of the trail at a time: one chain
               // The key follows the last one (under the lock): the identity's sequence is left alone, so the
               // session's lastval() still gives the key of the row the entry is about.
               "  SELECT auditid, seal INTO v_id, v_prev FROM taudit ORDER BY auditid DESC LIMIT 1;\n"
               "  PERFORM set_config('pw.trail_writing', 'on', true);\n"
               "  INSERT INTO taudit (auditid, changedat, login, person, computer, tablename, rowkey, action, "
               "yearmonth, employeeid, styleid, oldtext, newtext, seal) VALUES (coalesce(v_id, 0) + 1, v_at, v_login, "
               "v_person, v_computer, p_table, p_key, p_action, "
               "p_month, p_employee, p_style, p_before, p_after, %1);\n"
               "  PERFORM set_config('pw.trail_writing', '', true);\n"
               "END $f$")
               .arg(serverSealExpression());
    // Only the trail's function (running as the owner) may add an entry, and the owner's copy bring a source's
    // entries; nobody changes or removes one. The owner alone can set this aside (ALTER TABLE … DISABLE TRIGGER).
    out << QStringLiteral("CREATE OR REPLACE FUNCTION pw_trail_guard() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
                          "BEGIN\n"
                          "  IF TG_OP = 'INSERT' AND pg_has_role(current_user, %1, 'MEMBER') AND "
                          "(current_setting('pw.trail_writing', true) = 'on' OR pw_trail_quiet()) THEN RETURN NEW; "
                          "END IF;\n"
                          "  RAISE EXCEPTION '操作记录只能由程序追加，不能修改或删除' USING ERRCODE = "
                          "'insufficient_privilege';\n"
                          "END $f$")
               .arg(QString::fromLatin1(TrailOwner));
    // Row triggers do not fire on TRUNCATE, so a second trigger at statement level covers it. It
    // uses the same function, which lets nothing but an INSERT pass and so raises its error here.
    out << QStringLiteral("DROP TRIGGER IF EXISTS pw_trail_guard ON taudit")
        << QStringLiteral("CREATE TRIGGER pw_trail_guard BEFORE INSERT OR UPDATE OR DELETE ON taudit FOR EACH ROW "
                          "EXECUTE FUNCTION pw_trail_guard()")
        << QStringLiteral("DROP TRIGGER IF EXISTS pw_trail_guard_truncate ON taudit")
        << QStringLiteral("CREATE TRIGGER pw_trail_guard_truncate BEFORE TRUNCATE ON taudit FOR EACH STATEMENT "
                          "EXECUTE FUNCTION pw_trail_guard()");
    // A copy brings its source's trail; only the owner may leave the rows it writes unrecorded.
    out << QStringLiteral("CREATE OR REPLACE FUNCTION pw_trail_quiet() RETURNS boolean LANGUAGE sql STABLE AS $f$ "
                          "SELECT coalesce(current_setting('pw.trail_quiet', true), '') = '2' AND "
                          "pg_has_role(session_user, %1, 'MEMBER') $f$")
               .arg(QString::fromLatin1(TrailOwner));
    // Each table gets one function, with a branch for each recorded operation, and one trigger
    // that calls it.
    for (const Recorded& t : RecordedTables) {
        const QString table = QString::fromLatin1(t.table);
        const QString lower = table.toLower();
        QStringList events;
        // Checked first, so that a quiet connection skips building the key and the JSON texts as
        // well.
        QString body = QStringLiteral("  IF pw_trail_quiet() THEN RETURN NULL; END IF;\n");
        if (t.ops & Insert) {
            events << QStringLiteral("INSERT");
            body += QStringLiteral("  IF TG_OP = 'INSERT' THEN %1 END IF;\n")
                        .arg(serverCall(
                            addedEntry(t, QStringLiteral("NEW"), jsonExpression(t, QStringLiteral("NEW"), true))));
        }
        // The comparison stands inside the function and not in a WHEN clause of the trigger, since
        // the one trigger serves all the operations.
        if (t.ops & Update) {
            events << QStringLiteral("UPDATE");
            body += QStringLiteral("  IF TG_OP = 'UPDATE' AND (%1) THEN %2 END IF;\n")
                        .arg(changedCondition(t, true),
                             serverCall(rowEntry(t, QStringLiteral("NEW"), QStringLiteral("修改"),
                                                 jsonExpression(t, QStringLiteral("OLD"), true),
                                                 jsonExpression(t, QStringLiteral("NEW"), true))));
        }
        if (t.ops & Delete) {
            events << QStringLiteral("DELETE");
            body +=
                QStringLiteral("  IF TG_OP = 'DELETE' THEN %1 END IF;\n")
                    .arg(serverCall(rowEntry(t, QStringLiteral("OLD"), QStringLiteral("删除"),
                                             jsonExpression(t, QStringLiteral("OLD"), true), QStringLiteral("NULL"))));
        }
        // The deletion of a piece-work row that coupons point to gives two entries, 删除 for the row
        // and then 释放 for the coupons. The function runs after the deletion and finds the coupons
        // by the old TaskListID.
        if (table == QLatin1String("TTaskList"))
            body += QStringLiteral(
                "  IF TG_OP = 'DELETE' AND EXISTS (SELECT 1 FROM tbundlecoupon WHERE tasklistid = OLD.tasklistid) "
                "THEN PERFORM pw_trail_write('TBundleCoupon', (SELECT string_agg(CAST(couponid AS text), '/' ORDER "
                "BY couponid) FROM tbundlecoupon WHERE tasklistid = OLD.tasklistid), '释放', CAST(OLD.yearmonth AS "
                "text), OLD.employeeid, OLD.styleid, (SELECT CAST(json_agg(json_build_object('CouponID', couponid, "
                "'BundleID', bundleid, 'ProcedureID', procedureid, 'TaskListID', tasklistid) ORDER BY couponid) AS "
                "text) FROM tbundlecoupon WHERE tasklistid = OLD.tasklistid), NULL); END IF;\n");
        // PostgreSQL ignores what an AFTER row trigger returns, so NULL does not stop the change.
        out << QStringLiteral("CREATE OR REPLACE FUNCTION pw_trail_%1() RETURNS trigger LANGUAGE plpgsql SET "
                              "search_path = public, pg_temp AS $f$\nBEGIN\n%2  RETURN NULL;\nEND $f$")
                   .arg(lower, body);
        // The trigger has the same name on each table, which lets ServerTrailInstalled count them;
        // trigger names need to be unique per table only. Its events are those of the ops bits,
        // such as INSERT OR UPDATE OR DELETE.
        out << QStringLiteral("DROP TRIGGER IF EXISTS pw_trail ON %1").arg(lower)
            << QStringLiteral("CREATE TRIGGER pw_trail AFTER %1 ON %2 FOR EACH ROW EXECUTE FUNCTION pw_trail_%2()")
                   .arg(events.join(QStringLiteral(" OR ")), lower);
    }
    return out;
}

// CASCADE takes along the triggers that use a function, so they need no statements of their own.
// The entries in TAudit stay.
QStringList TrailServerRemovalStatements()
{
    QStringList out;
    for (const Recorded& t : RecordedTables)
        out << QStringLiteral("DROP FUNCTION IF EXISTS pw_trail_%1() CASCADE")
                   .arg(QString::fromLatin1(t.table).toLower());
    // pw_trail_write has to be named with its parameter types, which must follow the definition in
    // TrailServerStatements.
    out << QStringLiteral("DROP FUNCTION IF EXISTS pw_trail_guard() CASCADE")
        << QStringLiteral("DROP FUNCTION IF EXISTS pw_trail_quiet() CASCADE")
        << QStringLiteral("DROP FUNCTION IF EXISTS pw_trail_write(text, text, text, text, bigint, bigint, text, text) "
                          "CASCADE");
    return out;
}

// Compares numbers, not contents: one pw_trail for each recorded table plus the one
// pw_trail_guard, so 15 tables need 16. The truncate guard has another name and is not counted.
// False also when the query fails.
bool ServerTrailInstalled(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname IN ('pw_trail', 'pw_trail_guard') AND "
                               "NOT tgisinternal"))
        || !q.next())
        return false;
    return q.value(0).toInt() == int(std::size(RecordedTables)) + 1;
}

// Writes one entry for something that is not a row change seen by a trigger. The quiet level does
// not apply, as neither the file's INSERT nor pw_trail_write asks for it.
bool RecordTrailEvent(QSqlDatabase db, const TrailEvent& event, QString* error)
{
    QSqlQuery q(db);
    // Each expression is a placeholder. fileInsert uses each of them exactly once and in this
    // order, so the eight values bound below fit both statements.
    const EntryText params{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"),
                           QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    if (IsServerConnection(db))
        q.prepare(QStringLiteral("SELECT pw_trail_write(CAST(? AS text), CAST(? AS text), CAST(? AS text), CAST(? AS "
                                 "text), CAST(? AS bigint), CAST(? AS bigint), CAST(? AS text), CAST(? AS text))"));
    else
        q.prepare(fileInsert(params));
    // A null QString is bound as SQL NULL and an empty one as an empty text; the seal tells the
    // two apart.
    auto text = [](const QString& s) { return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); };
    q.addBindValue(event.table);
    q.addBindValue(text(event.key));
    q.addBindValue(event.action);
    q.addBindValue(text(event.yearMonth));
    // A missing id is bound as a null of integer type, so that it arrives as NULL and not as 0.
    q.addBindValue(event.employeeId.isValid() ? event.employeeId : QVariant(QMetaType(QMetaType::LongLong)));
    q.addBindValue(event.styleId.isValid() ? event.styleId : QVariant(QMetaType(QMetaType::LongLong)));
    q.addBindValue(text(event.before));
    q.addBindValue(text(event.after));
    if (!q.exec()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    return true;
}

// Raises the quiet level for as long as the object lives. Levels nest by maximum: a level 1 inside
// a level 2 stays at 2.
TrailQuiet::TrailQuiet(QSqlDatabase db, Level level) : db_(std::move(db))
{
    if (!IsServerConnection(db_)) {
        QMutexLocker lock(&statesMutex);
        // A connection on which InstallTrail has not run has no state, and then nothing is changed
        // here.
        if (FileTrailState* state = fileStates.value(fileHandle(db_))) {
            before_ = state->quiet;
            state->quiet = qMax(before_, int(level));
        }
        return;
    }
    QSqlQuery q(db_);
    // A setting that was never made comes back as an empty text, which toInt() turns into 0.
    if (q.exec(QStringLiteral("SELECT coalesce(current_setting('pw.trail_quiet', true), '')")) && q.next())
        before_ = q.value(0).toInt();
    // Asking is not enough on the server: pw_trail_quiet() heeds the value 2 alone, and that just
    // for a login that is a member of the table owner's role.
    q.prepare(QStringLiteral("SELECT set_config('pw.trail_quiet', ?, false)"));
    q.addBindValue(QString::number(qMax(before_, int(level))));
    q.exec();
}

// Puts back the level found at the start. Objects on one connection must therefore end in the
// reverse order of their creation, as nested scopes do, or a level already ended would return.
TrailQuiet::~TrailQuiet()
{
    if (!IsServerConnection(db_)) {
        QMutexLocker lock(&statesMutex);
        if (FileTrailState* state = fileStates.value(fileHandle(db_)))
            state->quiet = before_;
        return;
    }
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT set_config('pw.trail_quiet', ?, false)"));
    q.addBindValue(QString::number(before_));
    q.exec();
}

namespace {

// readEntry and VerifyTrail read these columns by position, 0 to 13, so a change of order has to
// be made there too.
const char SelectEntries[] = "SELECT AuditID, ChangedAt, Login, Person, Computer, TableName, RowKey, Action, "
                             "YearMonth, EmployeeID, StyleID, OldText, NewText, Seal FROM TAudit";

TrailEntry readEntry(const QSqlQuery& q)
{
    TrailEntry e;
    e.id = q.value(0).toLongLong();
    e.at = q.value(1).toString();
    e.login = q.value(2).toString();
    e.person = q.value(3).toString();
    e.computer = q.value(4).toString();
    e.table = q.value(5).toString();
    e.key = q.value(6).toString();
    e.action = q.value(7).toString();
    e.yearMonth = q.value(8).toString();
    // The two ids stay variants, so that a missing id remains null and is not read as 0.
    e.employeeId = q.value(9);
    e.styleId = q.value(10);
    e.before = q.value(11).toString();
    e.after = q.value(12).toString();
    e.seal = q.value(13).toString();
    return e;
}

}  // namespace

// Gives the entries in the order they were written. The filter fields that are set must all match,
// and an empty filter returns the whole trail.
bool ReadTrail(QSqlDatabase db, const TrailFilter& filter, QVector<TrailEntry>* entries, QString* error)
{
    QStringList where;
    // Filled in step with the conditions, because the placeholders are bound by position.
    QVariantList values;
    if (!filter.yearMonth.isEmpty()) {
        where << QStringLiteral("YearMonth = ?");
        values << filter.yearMonth;
    }
    if (filter.employeeId.isValid() && !filter.employeeId.isNull()) {
        where << QStringLiteral("EmployeeID = ?");
        values << filter.employeeId.toLongLong();
    }
    if (filter.styleId.isValid() && !filter.styleId.isNull()) {
        where << QStringLiteral("StyleID = ?");
        values << filter.styleId.toLongLong();
    }
    // One name is looked for both as the program's login and as the system or server user, hence
    // the value bound twice.
    if (!filter.person.isEmpty()) {
        where << QStringLiteral("(Login = ? OR Person = ?)");
        values << filter.person << filter.person;
    }
    if (!filter.table.isEmpty()) {
        where << QStringLiteral("TableName = ?");
        values << filter.table;
    }
    if (!filter.key.isEmpty()) {
        where << QStringLiteral("RowKey = ?");
        values << filter.key;
    }
    QSqlQuery q(db);
    // Forward-only keeps Qt from storing every row a second time while a long trail is read.
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(SelectEntries)
              + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")))
              + QStringLiteral(" ORDER BY AuditID"));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    // Cleared after the query has succeeded, so a refused query leaves the caller's list as it
    // was.
    entries->clear();
    while (q.next())
        entries->append(readEntry(q));
    // next() returns false both at the end and on an error, and only lastError() tells them apart.
    // Rows read up to then are already in the list.
    if (q.lastError().isValid()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    return true;
}

// False has two meanings: with *finding set the chain is broken, with *error set the trail could
// not be read. On success *finding gives the number of entries.
bool VerifyTrail(QSqlDatabase db, QString* finding, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QString::fromLatin1(SelectEntries) + QStringLiteral(" ORDER BY AuditID"))) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    const bool file = !IsServerConnection(db);
    // Null at the start, just as the first entry was sealed without a predecessor.
    QVariant previous;
    // Starting at 0 means that a file's first entry must have key 1. With keys 1, 2, 5 the loop
    // stops at 5 and reports 3 to 4 as deleted.
    qint64 previousId = 0;
    qint64 count = 0;
    auto name = [](const TrailEntry& e) {
        return QStringLiteral("编号 %1 的记录（%2 %3 %4 %5）").arg(e.id).arg(e.at, e.table, e.key, e.action);
    };
    while (q.next()) {
        const TrailEntry e = readEntry(q);
        ++count;
        // Keys of a file's trail follow one another (a rolled-back entry gives its key back); a server's need not.
        if (file && e.id != previousId + 1) {
            *finding = QStringLiteral("编号 %1 到 %2 的记录被删除了（在程序之外）").arg(previousId + 1).arg(e.id - 1);
            return false;
        }
        // Fields that may be null come straight from the query, since readEntry has turned them
        // into strings, where null and empty look the same.
        const QVariantList fields{e.at,     q.value(2), q.value(3),   q.value(4), e.table,     q.value(6),
                                  e.action, q.value(8), e.employeeId, e.styleId,  q.value(11), q.value(12)};
        // A changed text in entry 7 shows at 7. If the seal of 7 had been computed anew as well,
        // it would show at 8, which was sealed over the old one.
        if (TrailSeal(previous, fields) != e.seal) {
            *finding = name(e) + QStringLiteral("与它的封记不符：这条记录或它之前的记录在程序之外被改动过");
            return false;
        }
        previous = e.seal;
        previousId = e.id;
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return false;
    }
    // Entries cut off at the end leave no gap for the loop to notice. SQLite's sqlite_sequence
    // still holds the highest key given out: with 10 there and 8 as the last entry read, 9 to 10
    // are reported.
    if (file) {
        QSqlQuery s(db);
        if (s.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'TAudit'")) && s.next()
            && s.value(0).toLongLong() > previousId) {
            *finding = QStringLiteral("最后的编号 %1 到 %2 的记录被删除了（在程序之外）")
                           .arg(previousId + 1)
                           .arg(s.value(0).toLongLong());
            return false;
        }
    }
    *finding = QStringLiteral("操作记录完好：%1 条").arg(count);
    return true;
}

// With a text on both sides it lists the columns whose values differ, as "name: old → new"; with
// one side alone, an added or deleted row, it lists the values as "name = value".
QString TrailChangeText(const QString& before, const QString& after)
{
    // Anything but a JSON object, an empty text or an array included, gives an empty object here.
    const QJsonObject b = QJsonDocument::fromJson(before.toUtf8()).object();
    const QJsonObject a = QJsonDocument::fromJson(after.toUtf8()).object();
    auto shown = [](const QJsonValue& v) {
        if (v.isNull() || v.isUndefined())
            return QStringLiteral("空");
        // Fifteen significant digits hide the rounding noise of binary fractions: 0.1 + 0.2 shows
        // as 0.3.
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 15);
        return v.toVariant().toString();
    };
    QStringList parts;
    if (!b.isEmpty() && !a.isEmpty()) {
        for (auto it = a.constBegin(); it != a.constEnd(); ++it)
            if (b.value(it.key()) != it.value())
                parts << QStringLiteral("%1: %2 → %3").arg(it.key(), shown(b.value(it.key())), shown(it.value()));
        return parts.join(QStringLiteral("，"));
    }
    // The side that has values: after for an added row, before for a deleted one.
    const QJsonObject& one = a.isEmpty() ? b : a;
    // Neither side is an object, as with the array of freed coupons or free text of an event; the
    // stored text is then shown as it is.
    if (one.isEmpty())
        return (after.isEmpty() ? before : after);
    // Columns without a value are left out, so a wide row with few filled columns stays readable.
    for (auto it = one.constBegin(); it != one.constEnd(); ++it)
        if (!it.value().isNull())
            parts << QStringLiteral("%1 = %2").arg(it.key(), shown(it.value()));
    return parts.join(QStringLiteral("，"));
}

// One line per entry, oldest first. The table has to be spelled as in RecordedTables and the key
// joined as keyExpression does it. A failed read returns the error's text in place of the history.
QString RowHistoryText(QSqlDatabase db, const QString& table, const QString& key)
{
    TrailFilter filter;
    filter.table = table;
    filter.key = key;
    QVector<TrailEntry> entries;
    QString error;
    if (!ReadTrail(db, filter, &entries, &error))
        return error;
    if (entries.isEmpty())
        return QStringLiteral("没有操作记录");
    QStringList lines;
    for (const TrailEntry& e : entries) {
        // With a login the system or server user follows in brackets; without one that user stands
        // alone.
        const QString who = e.login.isEmpty() ? e.person : QStringLiteral("%1（%2）").arg(e.login, e.person);
        lines << QStringLiteral("%1  %2  %3@%4  %5")
                     .arg(e.at, e.action, who, e.computer, TrailChangeText(e.before, e.after));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace pw
