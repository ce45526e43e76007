#include "store/Schema.h"

#include "store/AddedTables.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/FieldText.h"
#include "store/Savepoint.h"
#include "store/SchemaText.h"
#include "store/Server.h"
#include "store/SqlText.h"
#include "store/Trail.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include <algorithm>

namespace pw {

namespace {

bool run(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = EngineErrorText(q.lastError());
    return false;
}

struct UpgradeStep {
    const char* probe;
    const char* change;  // the two texts of the change, sent as the two lines of one statement
};

// Word for word as older data files were upgraded (SQLite accepts "add" without "column").
const UpgradeStep UpgradeSteps[] = {
    {"select  Seq from  TStyle", "alter table TStyle\nadd Seq  int   default 0 "},
    {"select  ProCode from  TProLib", "alter table TProLib\nadd ProCode   varchar(50)  "},
    {"select  ProCode from  TProcedure", "alter table TProcedure \nadd ProCode   varchar(50)  "},
};

struct View {
    const char* name;
    const char* select;
};

// The stored queries. VTaskPay comes first: every piece-work row whose procedure exists (joined on ProcedureID
// only) with the price in force in its month and its amount; the six given ones are made from it and keep their
// names and columns. Output names are given explicitly so that they do not depend on how SQLite names expressions.
const View Views[] = {
    {"VTaskPay", "SELECT x.TaskListID AS TaskListID, x.EmployeeID AS EmployeeID, x.StyleID AS StyleID, "
                 "x.ProcedureID AS ProcedureID, x.ProcedureStyleID AS ProcedureStyleID, x.Quantity AS Quantity, "
                 "x.YearMonth AS YearMonth, x.Day AS Day, x.ProID AS ProID, x.ProName AS ProName, x.Color AS Color, "
                 "x.UnitNumber AS UnitNumber, x.UnitPrice AS UnitPrice, x.UnitPrice * x.Quantity AS Amount "
                 "FROM (SELECT t.TaskListID AS TaskListID, t.EmployeeID AS EmployeeID, t.StyleID AS StyleID, "
                 "t.ProcedureID AS ProcedureID, p.StyleID AS ProcedureStyleID, t.Quantity AS Quantity, "
                 "t.YearMonth AS YearMonth, t.Day AS Day, p.ProID AS ProID, p.ProName AS ProName, p.Color AS Color, "
                 "p.UnitNumber AS UnitNumber, @PRICE@ AS UnitPrice "
                 "FROM TTaskList AS t INNER JOIN TProcedure AS p ON t.ProcedureID = p.ProcedureID) AS x"},
    // The piece work that is paid, and to whom: a row of a procedure of the row's own style. The pay run, the
    // statements, the pay rules and the worker's own view all read it.
    {"VPaidWork", "SELECT v.TaskListID AS TaskListID, v.EmployeeID AS EmployeeID, v.StyleID AS StyleID, "
                  "v.ProcedureID AS ProcedureID, v.ProcedureStyleID AS ProcedureStyleID, v.Quantity AS Quantity, "
                  "v.YearMonth AS YearMonth, v.Day AS Day, v.ProID AS ProID, v.ProName AS ProName, v.Color AS Color, "
                  "v.UnitNumber AS UnitNumber, v.UnitPrice AS UnitPrice, v.Amount AS Amount "
                  "FROM VTaskPay AS v WHERE v.StyleID = v.ProcedureStyleID"},
    {"VTaskList", "SELECT v.EmployeeID AS EmployeeID, v.StyleID AS StyleID, v.ProcedureID AS ProcedureID, "
                  "v.Quantity AS Quantity, v.YearMonth AS YearMonth, v.ProID AS ProID, v.ProName AS ProName, "
                  "v.Color AS Color, v.UnitPrice AS UnitPrice, v.Day AS Day, v.UnitNumber AS UnitNumber "
                  "FROM VPaidWork AS v"},
    // Over all months: a procedure is one row with its current price, however often it was repriced.
    {"Vcheck", "SELECT v.StyleID AS StyleID, Sum(v.Quantity) AS AllQuantity, p.ProID AS ProID, p.ProName AS ProName, "
               "p.Color AS Color, p.UnitPrice AS UnitPrice, v.ProcedureID AS ProcedureID "
               "FROM TTaskList AS v INNER JOIN TProcedure AS p "
               "ON v.ProcedureID = p.ProcedureID AND v.StyleID = p.StyleID "
               "GROUP BY v.StyleID, p.ProID, p.ProName, p.Color, p.UnitPrice, v.ProcedureID"},
    {"VEmpProStyle", "SELECT e.EmployeeID AS EmployeeID, e.EmployeeNo AS EmployeeNo, e.Employee AS Employee, "
                     "v.StyleID AS StyleID, v.Quantity AS Quantity, v.YearMonth AS YearMonth, v.Day AS Day, "
                     "v.ProID AS ProID "
                     "FROM VTaskList AS v INNER JOIN TEmployee AS e ON v.EmployeeID = e.EmployeeID"},
    // Procedure joined on ProcedureID only and the style on the piece-work row's StyleID; employee and workshop
    // kept as null when missing. Nulls sort first, as a data file sorts them (a server puts them last).
    {"VEmpPro", "SELECT e.EmployeeNo AS EmployeeNo, e.Employee AS Employee, g.GroupName AS GroupName, "
                "s.StyleName AS StyleName, s.Color AS StyleColor, s.OfContract AS OfContract, "
                "s.TotalQuantity AS TotalQuantity, v.ProID AS ProID, v.ProName AS ProName, v.Color AS Color, "
                "v.UnitPrice AS UnitPrice, v.Quantity AS Quantity, v.Amount AS QuantityPrice, "
                "v.YearMonth AS YearMonth, v.Day AS Day "
                "FROM VTaskPay AS v "
                "INNER JOIN TStyle AS s ON s.StyleID = v.StyleID "
                "LEFT OUTER JOIN TEmployee AS e ON v.EmployeeID = e.EmployeeID "
                "LEFT OUTER JOIN TGroup AS g ON e.GroupID = g.GroupID "
                "ORDER BY v.YearMonth NULLS FIRST, v.Day NULLS FIRST, e.Employee NULLS FIRST, "
                "s.StyleName NULLS FIRST, s.OfContract NULLS FIRST, v.ProID NULLS FIRST"},
    {"VGetpay", "SELECT v.YearMonth AS YearMonth, v.UnitPrice AS UnitPrice, v.Quantity AS Quantity, "
                "v.EmployeeID AS EmployeeID, v.Amount AS pay "
                "FROM VPaidWork AS v"},
    {"VAllpay", "SELECT g.YearMonth AS YearMonth, Sum(g.pay) AS Allpay, g.EmployeeID AS EmployeeID "
                "FROM VGetpay AS g GROUP BY g.YearMonth, g.EmployeeID"},
};

// A data file's upgrade level (PRAGMA user_version; on a server, the comment on its piece-work table, which
// anyone may read): from this level on its piece-work months are padded, and opening no longer walks them. The
// initial database comes with it; an older file or server database reaches it at its first open.
constexpr int MonthsPaddedLevel = 1;
const QString ServerLevelPrefix = QStringLiteral("piecework upgrade level ");

int upgradeLevel(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (IsServerConnection(db)) {
        // The table of this database's own schema, not a temporary one of the session.
        if (!q.exec(QStringLiteral("SELECT obj_description(to_regclass(quote_ident(current_schema()) || "
                                   "'.ttasklist'), 'pg_class')"))
            || !q.next())
            return 0;
        const QString comment = q.value(0).toString();
        return comment.startsWith(ServerLevelPrefix) ? comment.mid(ServerLevelPrefix.size()).toInt() : 0;
    }
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
}

bool setUpgradeLevel(QSqlDatabase& db, int level, QString* error)
{
    QSqlQuery q(db);
    if (IsServerConnection(db)) {
        const QString sql =
            QStringLiteral("COMMENT ON TABLE ttasklist IS ")
            + (level > 0 ? QStringLiteral("'%1%2'").arg(ServerLevelPrefix).arg(level) : QStringLiteral("NULL"));
        // Outside a transaction on its own, so that it waits for no writer; inside one, in a savepoint of its own:
        // only the table's owner may comment on it, and another role's refusal leaves the transaction usable.
        if (!ServerInTransaction(db)) {
            if (q.exec(sql))
                return true;
        } else {
            Savepoint mark(db, QStringLiteral("pw_upgrade_level"));
            if (mark.isActive() && q.exec(sql) && mark.commit())
                return true;
            if (!q.lastError().isValid()) {
                if (error)
                    *error = mark.error();
                return false;
            }
        }
        if (error)
            *error = EngineErrorText(q.lastError());
        return false;
    }
    if (q.exec(QStringLiteral("PRAGMA user_version = %1").arg(level)))
        return true;
    if (error)
        *error = EngineErrorText(q.lastError());
    return false;
}

bool markMonthsPadded(QSqlDatabase& db, QString* error)
{
    return setUpgradeLevel(db, MonthsPaddedLevel, error);
}

// Piece work stored with a one-digit month ("2027-3", as older versions kept what was typed) is found by
// no pay run and no earnings query, which look for "2027-03". Rows of exactly that shape get the month in
// two digits; nothing else is touched. The months are walked through the month index (one seek per
// distinct month), so a large file with nothing to mend opens without reading its piece work.
bool PadPieceWorkMonths(QSqlDatabase& db, QString* error)
{
    QStringList shortMonths;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("WITH RECURSIVE m(ym) AS (SELECT min(YearMonth) FROM TTaskList"
                                   " UNION ALL SELECT (SELECT min(YearMonth) FROM TTaskList WHERE YearMonth > m.ym)"
                                   " FROM m WHERE m.ym IS NOT NULL)"
                                   " SELECT ym FROM m WHERE ym ")
                    + (IsServerConnection(db) ? QStringLiteral("~ '^[0-9]{4}-[1-9]$'")
                                              : QStringLiteral("GLOB '[0-9][0-9][0-9][0-9]-[1-9]'")))) {
            if (error)
                *error = EngineErrorText(q.lastError());
            return false;
        }
        while (q.next())
            shortMonths << q.value(0).toString();
    }
    const bool file = !IsServerConnection(db);
    if (shortMonths.isEmpty()) {
        // Marked so that the next open skips the walk. Without waiting for another program's lock: a file that
        // cannot be written now (read-only, busy) opens all the same and is walked again next time; so does a
        // server database its role may not mark.
        if (!file) {
            markMonthsPadded(db, nullptr);
        } else {
            QSqlQuery q(db);
            const QVariant wait = q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next() ? q.value(0) : QVariant();
            q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
            markMonthsPadded(db, nullptr);
            if (wait.isValid())
                q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait.toInt()));
        }
        return true;
    }
    Savepoint tx(db, QStringLiteral("pw_pad_task_months"));
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    for (const QString& month : shortMonths) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE TTaskList SET YearMonth = ? WHERE YearMonth = ?"));
        q.addBindValue(month.left(5) + QLatin1Char('0') + month.mid(5));
        q.addBindValue(month);
        if (!q.exec()) {
            if (error)
                *error = EngineErrorText(q.lastError());
            return false;
        }
    }
    // With the rows: both or neither. A server role that may not mark has its months walked again next time.
    if (!markMonthsPadded(db, file ? error : nullptr) && file)
        return false;
    if (!tx.commit()) {
        if (error)
            *error = tx.error();
        return false;
    }
    return true;
}

// Dates older versions kept as typed ("2025/1/20", "2025-1-20", "2025年1月20日", 20250120) are missed by the pay
// run, which compares the leaving date as "yyyy-mm-dd" text. Each distinct one the date rule reads is rewritten
// in that form wherever it stands; a text that is no date stays as it is (the pay run names its worker). Values
// already of the stored form (with or without a time) are not read, so a file with nothing to mend is not written.
bool RewriteStoredDates(QSqlDatabase& db, QString* error)
{
    struct DateColumn {
        const char* table;
        const char* column;
    };
    static const DateColumn columns[] = {
        {"TEmployee", "Birthday"}, {"TEmployee", "DateOfHire"}, {"TEmployee", "DateOfOver"}, {"TPay", "DateOfHire"},
        {"TPay", "DateOfOver"},    {"TPayBak", "DateOfHire"},   {"TPayBak", "DateOfOver"}};
    struct Change {
        QString table, column;
        QVariant from;
        QString to;
    };
    QVector<Change> changes;
    const bool server = IsServerConnection(db);
    for (const DateColumn& c : columns) {
        // Plain names: a server keeps the tables' and columns' names in lower case, and both engines match them so.
        const QString column = QString::fromLatin1(c.column);
        // A server role that may not change the table (a clerk's) leaves its dates to the accountant or the owner.
        if (server) {
            QSqlQuery may(db);
            may.prepare(QStringLiteral("SELECT has_table_privilege(?, 'SELECT') AND has_table_privilege(?, 'UPDATE')"));
            may.addBindValue(QString::fromLatin1(c.table).toLower());
            may.addBindValue(QString::fromLatin1(c.table).toLower());
            if (!may.exec() || !may.next()) {
                if (error)
                    *error = EngineErrorText(may.lastError());
                return false;
            }
            if (!may.value(0).toBool())
                continue;
        }
        const QString stored = server ? column + QStringLiteral(" ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}'")
                                      : column + QStringLiteral(" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL AND NOT (%3)")
                        .arg(column, QString::fromLatin1(c.table), stored))) {
            if (error)
                *error = EngineErrorText(q.lastError());
            return false;
        }
        while (q.next()) {
            const DateReading date = ReadDate(q.value(0).toString());
            if (date.value)
                changes.append({QString::fromLatin1(c.table), column, q.value(0), StoredDateText(*date.value)});
        }
    }
    if (changes.isEmpty())
        return true;
    Savepoint tx(db, QStringLiteral("pw_rewrite_dates"));
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    for (const Change& change : changes) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(change.table, change.column));
        q.addBindValue(change.to);
        q.addBindValue(change.from);
        if (!q.exec()) {
            if (error)
                *error = EngineErrorText(q.lastError());
            return false;
        }
    }
    if (!tx.commit()) {
        if (error)
            *error = tx.error();
        return false;
    }
    return true;
}

QString tableDefinition(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Identity cards have had 18 characters since 1999; older data files hold 15 in TEmployee.IDCard. A column's
// size is part of the table's definition, so the table is rebuilt under the wider one: every row with its key,
// the key counter, indexes and triggers carried over, all in one transaction (another program opening the same
// old file at the same moment waits, then finds the work done).
bool WidenIdCard(QSqlDatabase& db, QString* error)
{
    if (IsServerConnection(db))
        return true;  // a server database is made with the wide column
    const QString narrowCheck = QStringLiteral("length(\"IDCard\") <= 15");
    if (!tableDefinition(db, QStringLiteral("TEmployee")).contains(narrowCheck))
        return true;
    Savepoint sp(db, QStringLiteral("widen_idcard"));
    if (!sp.isActive()) {
        if (error)
            *error = sp.error();
        return false;
    }
    QString sql = tableDefinition(db, QStringLiteral("TEmployee"));
    if (!sql.contains(narrowCheck))
        return true;
    sql.replace(narrowCheck, QStringLiteral("length(\"IDCard\") <= 18"));
    sql.replace(QStringLiteral("\"IDCard\" VARCHAR(15)"), QStringLiteral("\"IDCard\" VARCHAR(18)"));
    sql.replace(QStringLiteral("TEmployee.IDCard 最多 15 个字符"), QStringLiteral("TEmployee.IDCard 最多 18 个字符"));
    static const QRegularExpression head(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\"TEmployee\"|TEmployee|\\[TEmployee\\])"),
        QRegularExpression::CaseInsensitiveOption);
    if (!head.match(sql).hasMatch()) {
        if (error)
            *error = QStringLiteral("TEmployee: unexpected table definition");
        return false;
    }
    sql.replace(head, QStringLiteral("CREATE TABLE \"TEmployee_widened\""));

    QStringList dependents;  // indexes and triggers, made again on the rebuilt table
    QVariant counter;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = 'TEmployee' COLLATE NOCASE "
                                  "AND type IN ('index', 'trigger') AND sql IS NOT NULL")))
            while (q.next())
                dependents << q.value(0).toString();
        if (q.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'TEmployee' COLLATE NOCASE"))
            && q.next())
            counter = q.value(0);
    }
    // With the legacy rename the connection's own views on TEmployee are not checked while it is missing.
    const bool ok = run(db, sql, error)
                    && run(db, QStringLiteral("INSERT INTO \"TEmployee_widened\" SELECT * FROM \"TEmployee\""), error)
                    && run(db, QStringLiteral("DROP TABLE \"TEmployee\""), error)
                    && run(db, QStringLiteral("PRAGMA legacy_alter_table = ON"), error)
                    && run(db, QStringLiteral("ALTER TABLE \"TEmployee_widened\" RENAME TO \"TEmployee\""), error);
    run(db, QStringLiteral("PRAGMA legacy_alter_table = OFF"), nullptr);
    if (!ok)
        return false;
    for (const QString& d : dependents)
        if (!run(db, d, error))
            return false;
    if (counter.isValid()) {
        // A deleted key is never handed out again: the counter stays where it was, not at the highest key left.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = 'TEmployee'"));
        q.addBindValue(counter);
        if (!q.exec()) {
            if (error)
                *error = EngineErrorText(q.lastError());
            return false;
        }
        if (q.numRowsAffected() == 0) {
            q.prepare(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES ('TEmployee', ?)"));
            q.addBindValue(counter);
            if (!q.exec()) {
                if (error)
                    *error = EngineErrorText(q.lastError());
                return false;
            }
        }
    }
    if (!sp.commit()) {
        if (error)
            *error = sp.error();
        return false;
    }
    return true;
}

// Tables beside the given ones (bundles and their counted coupons, the key of the scan codes), word for word as
// schema.sql makes them. An older data file gets them at opening; all of them in one transaction, probed again
// under the write lock, so that two programs opening the same old file at once make them once.
const char* const BundleTables[] = {
    "CREATE TABLE \"TBundle\" (\n"
    "  \"BundleID\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  \"StyleID\" INTEGER,\n"
    "  \"BundleNo\" INTEGER,\n"
    "  \"Color\" VARCHAR(20) COLLATE NOCASE CONSTRAINT \"TBundle.Color 最多 20 个字符\" CHECK (length(\"Color\") <= "
    "20),\n"
    "  \"Size\" VARCHAR(20) COLLATE NOCASE CONSTRAINT \"TBundle.Size 最多 20 个字符\" CHECK (length(\"Size\") <= 20),\n"
    "  \"Quantity\" INTEGER,\n"
    "  \"MadeOn\" DATETIME\n"
    ")",
    "CREATE UNIQUE INDEX \"TBundle_Style_No\" ON \"TBundle\" (\"StyleID\", \"BundleNo\")",
    "CREATE TABLE \"TBundleCoupon\" (\n"
    "  \"CouponID\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  \"BundleID\" INTEGER,\n"
    "  \"ProcedureID\" INTEGER,\n"
    "  \"TaskListID\" INTEGER,\n"
    "  \"ScannedAt\" DATETIME\n"
    ")",
    "CREATE UNIQUE INDEX \"TBundleCoupon_Bundle_Procedure\" ON \"TBundleCoupon\" (\"BundleID\", \"ProcedureID\")",
    "CREATE TABLE \"TScanKey\" (\n"
    "  \"KeyID\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  \"KeyText\" VARCHAR(64) COLLATE NOCASE CONSTRAINT \"TScanKey.KeyText 最多 64 个字符\" CHECK "
    "(length(\"KeyText\") <= "
    "64)\n"
    ")",
};

bool hasBundleTables(QSqlDatabase& db)
{
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT BundleID FROM TBundle WHERE 1 = 0"))
           && probe.exec(QStringLiteral("SELECT CouponID FROM TBundleCoupon WHERE 1 = 0"))
           && probe.exec(QStringLiteral("SELECT KeyID FROM TScanKey WHERE 1 = 0"));
}

bool AddBundleTables(QSqlDatabase& db, QString* error)
{
    if (hasBundleTables(db))
        return true;
    Savepoint sp(db, QStringLiteral("pw_add_bundle_tables"));
    if (!sp.isActive()) {
        if (error)
            *error = sp.error();
        return false;
    }
    // On a server a failing probe would abort the transaction: its catalogue is asked instead.
    const auto missing = [&db](const char* table) {
        QSqlQuery probe(db);
        if (IsServerConnection(db)) {
            probe.prepare(QStringLiteral("SELECT to_regclass(?) IS NULL"));
            probe.addBindValue(QString::fromLatin1(table).toLower());
            return probe.exec() && probe.next() && probe.value(0).toBool();
        }
        return !probe.exec(QStringLiteral("SELECT 1 FROM \"%1\" WHERE 1 = 0").arg(QString::fromLatin1(table)));
    };
    // A file of an earlier build of these tables may hold some of them: each table comes with its index.
    const char* const tables[] = {"TBundle", "TBundleCoupon", "TScanKey"};
    const int firstStatement[] = {0, 2, 4};
    const int lastStatement[] = {1, 3, 4};
    for (int t = 0; t < 3; ++t) {
        if (!missing(tables[t]))
            continue;
        for (int i = firstStatement[t]; i <= lastStatement[t]; ++i) {
            const QString statement = QString::fromUtf8(BundleTables[i]);
            if (!run(db, IsServerConnection(db) ? ServerSchemaStatement(statement) : statement, error))
                return false;
        }
    }
    if (!sp.commit()) {
        if (error)
            *error = sp.error();
        return false;
    }
    return true;
}

QStringList upgradeNotes;

// On a server a failing probe would abort the transaction: its catalogue is asked instead.
bool columnMissing(QSqlDatabase& db, const QString& table, const QString& column)
{
    QSqlQuery probe(db);
    if (IsServerConnection(db)) {
        probe.prepare(QStringLiteral("SELECT count(*) = 0 FROM pg_attribute WHERE attrelid = to_regclass(?)"
                                     " AND attname = ? AND attnum > 0 AND NOT attisdropped"));
        probe.addBindValue(table.toLower());
        probe.addBindValue(column.toLower());
        return probe.exec() && probe.next() && probe.value(0).toBool();
    }
    return !probe.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(column, table));
}

bool tableMissing(QSqlDatabase& db, const QString& table)
{
    QSqlQuery probe(db);
    if (IsServerConnection(db)) {
        probe.prepare(QStringLiteral("SELECT to_regclass(?) IS NULL"));
        probe.addBindValue(table.toLower());
        return probe.exec() && probe.next() && probe.value(0).toBool();
    }
    return !probe.exec(QStringLiteral("SELECT 1 FROM \"%1\" WHERE 1 = 0").arg(table));
}

// Pay rows written before the sheet carried the worker's key get it by the best match there is: the name within
// the workshop, namesakes paired in the order of their numbers (the order the pay run numbers them in). Rows left
// without a worker are named in the upgrade's notes, once.
bool matchPayRowsToEmployees(QSqlDatabase& db, const QString& table, QStringList* unmatched, QString* error)
{
    QHash<QString, QVector<qint64>> employees;  // workshop + name → keys in numbering order
    const auto keyOf = [](const QVariant& group, const QString& name) {
        return group.toString() + QLatin1Char('\x1f') + name.trimmed().toLower();
    };
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT GroupID, Employee, EmployeeID FROM TEmployee"
                                   " ORDER BY GroupID, EmployeeNo, EmployeeID"))) {
            *error = EngineErrorText(q.lastError());
            return false;
        }
        while (q.next())
            employees[keyOf(q.value(0), q.value(1).toString())].append(q.value(2).toLongLong());
    }
    struct Row {
        QVariant rowid;
        QString month, name, group;
        qint64 employee = 0;
    };
    QVector<Row> rows;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT rowid, YearMonth, GroupID, Employee, GroupName FROM %1"
                                   " WHERE EmployeeID IS NULL ORDER BY YearMonth, GroupID, EmployeeNo, rowid")
                        .arg(table))) {
            *error = EngineErrorText(q.lastError());
            return false;
        }
        QHash<QString, int> taken;  // month + workshop + name → namesakes already paired
        while (q.next()) {
            const QString name = q.value(3).toString();
            const QString key = keyOf(q.value(2), name);
            const int n = taken[q.value(1).toString() + QLatin1Char('\x1f') + key]++;
            const QVector<qint64> candidates = employees.value(key);
            Row r{q.value(0), q.value(1).toString(), name, q.value(4).toString(), 0};
            if (n < candidates.size())
                r.employee = candidates.at(n);
            rows.append(r);
        }
    }
    QSqlQuery up(db);
    up.prepare(QStringLiteral("UPDATE %1 SET EmployeeID = ? WHERE rowid = ?").arg(table));
    for (const Row& r : rows) {
        if (r.employee == 0) {
            unmatched->append(QStringLiteral("%1 %2 %3 %4").arg(table, r.month, r.group, r.name));
            continue;
        }
        up.addBindValue(r.employee);
        up.addBindValue(r.rowid);
        if (!up.exec()) {
            *error = EngineErrorText(up.lastError());
            return false;
        }
    }
    return true;
}

// The trail's table and indexes, as schema.sql makes them; on a server with its functions and triggers too. An
// older file or server database gets them at opening, in one transaction, probed again under the write lock.
bool AddTrail(QSqlDatabase& db, QString* error)
{
    const bool server = IsServerConnection(db);
    if (!tableMissing(db, QStringLiteral("TAudit")) && (!server || ServerTrailInstalled(db)))
        return true;
    Savepoint sp(db, QStringLiteral("pw_add_trail"));
    if (!sp.isActive()) {
        if (error)
            *error = sp.error();
        return false;
    }
    if (tableMissing(db, QStringLiteral("TAudit"))) {
        for (const QString& statement : SqlStatements(QString::fromUtf8(schematext::Schema))) {
            if (!statement.contains(QLatin1String("\"TAudit\"")))
                continue;
            if (!run(db, server ? ServerSchemaStatement(statement) : statement, error))
                return false;
        }
    }
    if (server && !ServerTrailInstalled(db))
        for (const QString& statement : TrailServerStatements())
            if (!run(db, statement, error))
                return false;
    if (!sp.commit()) {
        if (error)
            *error = sp.error();
        return false;
    }
    return true;
}

// The worker's key on the pay sheets and the closing of months, with the triggers that hold a closed month,
// word for word as schema.sql (or, on a server, its guard) makes them. One transaction, probed again under the
// write lock, so that two programs opening the same old file at once make them once.
bool AddMonthClosing(QSqlDatabase& db, QString* error)
{
    const auto missingAny = [&db] {
        return columnMissing(db, QStringLiteral("TPay"), QStringLiteral("EmployeeID"))
               || columnMissing(db, QStringLiteral("TPayBak"), QStringLiteral("EmployeeID"))
               || tableMissing(db, QStringLiteral("TMonthClose"));
    };
    if (!missingAny())
        return true;
    Savepoint sp(db, QStringLiteral("pw_add_month_closing"));
    if (!sp.isActive()) {
        if (error)
            *error = sp.error();
        return false;
    }
    const bool server = IsServerConnection(db);
    QString failure;
    QStringList unmatched;
    for (const QString& table : {QStringLiteral("TPay"), QStringLiteral("TPayBak")}) {
        if (!columnMissing(db, table, QStringLiteral("EmployeeID")))
            continue;
        if (!run(db,
                 QStringLiteral("ALTER TABLE %1 ADD COLUMN EmployeeID %2")
                     .arg(table, server ? QStringLiteral("bigint") : QStringLiteral("INTEGER")),
                 error))
            return false;
        if (!matchPayRowsToEmployees(db, table, &unmatched, &failure)) {
            if (error)
                *error = failure;
            return false;
        }
    }
    if (tableMissing(db, QStringLiteral("TMonthClose"))) {
        for (const QString& statement : SqlStatements(QString::fromUtf8(schematext::Schema))) {
            const bool ours = statement.startsWith(QLatin1String("CREATE TABLE \"TMonthClose\""))
                              || statement.startsWith(QLatin1String("CREATE INDEX \"TMonthClose_"));
            const bool trigger = statement.startsWith(QLatin1String("CREATE TRIGGER \"pw_closed_"));
            if (ours || (trigger && !server))
                if (!run(db, server ? ServerSchemaStatement(statement) : statement, error))
                    return false;
        }
        if (server)
            for (const QString& statement : ClosedMonthGuardStatements())
                if (!run(db, statement, error))
                    return false;
    }
    if (!sp.commit()) {
        if (error)
            *error = sp.error();
        return false;
    }
    if (!unmatched.isEmpty()) {
        // A long list is cut: the first rows show what to look for.
        constexpr int Shown = 30;
        QString list = unmatched.mid(0, Shown).join(QLatin1Char('\n'));
        if (unmatched.size() > Shown)
            list += QStringLiteral("\n…… 另有 %1 行").arg(unmatched.size() - Shown);
        upgradeNotes << QStringLiteral("下列 %1 行工资记录找不到对应的员工（同车间没有这个姓名的员工，或同名的人数少于"
                                       "工资表上的），它们不带员工的编号，仍按姓名和车间显示：\n%2")
                            .arg(unmatched.size())
                            .arg(list);
    }
    return true;
}

// The guard of prices reaching closed months, for files and servers made before it: the file's triggers word for
// word as schema.sql makes them, or the server's guard. Probed again under the write lock, so two programs
// opening the same file at once make it once.
bool AddPriceGuard(QSqlDatabase& db, QString* error)
{
    const bool server = IsServerConnection(db);
    const auto missing = [&db, server] {
        QSqlQuery probe(db);
        const bool ok =
            probe.exec(server ? QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'pw_price_tprocedure'"
                                               " AND tgrelid = to_regclass('tprocedure')")
                              : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"
                                               " AND name = 'pw_price_TProcedure_update'"));
        return ok && probe.next() && probe.value(0).toInt() == 0;
    };
    if (!missing())
        return true;
    Savepoint sp(db, QStringLiteral("pw_add_price_guard"));
    if (!sp.isActive()) {
        if (error)
            *error = sp.error();
        return false;
    }
    if (!missing())
        return true;
    if (server) {
        for (const QString& statement : PriceGuardStatements())
            if (!run(db, statement, error))
                return false;
    } else {
        for (const QString& statement : SqlStatements(QString::fromUtf8(schematext::Schema)))
            if (statement.startsWith(QLatin1String("CREATE TRIGGER \"pw_price_")))
                if (!run(db, statement, error))
                    return false;
    }
    if (!sp.commit()) {
        if (error)
            *error = sp.error();
        return false;
    }
    return true;
}

}  // namespace

QStringList TakeSchemaUpgradeNotes()
{
    QStringList notes;
    notes.swap(upgradeNotes);
    return notes;
}

bool ApplySchemaUpgrade(QSqlDatabase db, QString* error)
{
    for (const UpgradeStep& step : UpgradeSteps) {
        bool probeOk;
        QSqlError probeError;
        {
            QSqlQuery probe(db);
            probeOk = probe.exec(QString::fromLatin1(step.probe));
            probeError = probe.lastError();
        }  // the probe's statement is finished before the table is altered
        if (probeOk)
            continue;
        // A role that may not read the table is told so; its refusal is no missing column to add.
        if (IsPermissionDenied(probeError)) {
            *error = DatabaseErrorText(probeError);
            return false;
        }
        if (!run(db, QString::fromLatin1(step.change), error))
            return false;  // a failed change stops the upgrade: the remaining steps are skipped
    }
    const bool padded = upgradeLevel(db) >= MonthsPaddedLevel;
    return (padded || PadPieceWorkMonths(db, error)) && WidenIdCard(db, error) && AddBundleTables(db, error)
           && RewriteStoredDates(db, error) && AddMissingTables(db, PayRuleTables(), error)
           && AddMonthClosing(db, error) && AddMissingTables(db, PriceTables(), error) && AddTrail(db, error)
           && AddPriceGuard(db, error);
}

const QStringList& PayRuleTables()
{
    static const QStringList tables{QStringLiteral("TPayRule"),     QStringLiteral("TPaySetting"),
                                    QStringLiteral("TEmployeePay"), QStringLiteral("TAttendance"),
                                    QStringLiteral("TTaskKind"),    QStringLiteral("TCalendar")};
    return tables;
}

const QStringList& PriceTables()
{
    static const QStringList tables{QStringLiteral("TProcedurePrice"), QStringLiteral("TBackPay")};
    return tables;
}

QStringList StoredQueryNames()
{
    QStringList names;
    for (const View& v : Views)
        names << QString::fromLatin1(v.name);
    return names;
}

QString StoredQueryColumnCase(const QString& name)
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        static const QRegularExpression alias(QStringLiteral("\\bAS\\s+([A-Za-z_][A-Za-z0-9_]*)"));
        for (const View& v : Views) {
            out.insert(QString::fromLatin1(v.name).toLower(), QString::fromLatin1(v.name));
            for (auto it = alias.globalMatch(QString::fromLatin1(v.select)); it.hasNext();) {
                const QString n = it.next().captured(1);
                if (!out.contains(n.toLower()))
                    out.insert(n.toLower(), n);
            }
        }
        return out;
    }();
    return names.value(name.toLower(), name);
}

QString PriceInForceExpression(const QString& procedure, const QString& month)
{
    // The dated price of the latest FromMonth not after the month, else (a procedure never repriced) UnitPrice.
    return QStringLiteral("COALESCE((SELECT h.UnitPrice FROM TProcedurePrice AS h WHERE h.ProcedureID = "
                          "%1.ProcedureID AND h.FromMonth <= %2 ORDER BY h.FromMonth DESC LIMIT 1), %1.UnitPrice)")
        .arg(procedure, month);
}

bool CreateStoredQueries(QSqlDatabase db, QString* error)
{
    // Dependents first when dropping, sources first when creating.
    // Unquoted names: a server keeps them in lower case, as it does every unquoted name of the program's SQL.
    const QString temp = IsServerConnection(db) ? QStringLiteral("pg_temp") : QStringLiteral("temp");
    for (auto it = std::rbegin(Views); it != std::rend(Views); ++it)
        if (!run(db, QStringLiteral("DROP VIEW IF EXISTS %1.%2").arg(temp, QString::fromLatin1(it->name)), error))
            return false;
    for (const View& v : Views) {
        const QString sql = QStringLiteral("CREATE TEMP VIEW %1 AS %2")
                                .arg(QString::fromLatin1(v.name), QString::fromLatin1(v.select))
                                .replace(QLatin1String("@PRICE@"),
                                         PriceInForceExpression(QStringLiteral("p"), QStringLiteral("t.YearMonth")));
        if (!run(db, sql, error))
            return false;
    }
    return true;
}

bool RemoveUpgradeColumns(QSqlDatabase db, QString* error)
{
    const QStringList trailRemoval = TrailServerRemovalStatements();
    if (!IsServerConnection(db)) {
        QStringList triggers;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"
                                  " AND (name LIKE 'pw_closed_%' OR name LIKE 'pw_price_%')")))
            while (q.next())
                triggers << q.value(0).toString();
        for (const QString& t : triggers)
            if (!run(db, QStringLiteral("DROP TRIGGER \"%1\"").arg(t), error))
                return false;
    }
    return run(db, QStringLiteral("ALTER TABLE TStyle DROP COLUMN Seq"), error)
           && run(db, QStringLiteral("ALTER TABLE TProLib DROP COLUMN ProCode"), error)
           && run(db, QStringLiteral("ALTER TABLE TProcedure DROP COLUMN ProCode"), error)
           && run(db, QStringLiteral("DROP TABLE TBundle"), error)
           && run(db, QStringLiteral("DROP TABLE TBundleCoupon"), error)
           && run(db, QStringLiteral("DROP TABLE TScanKey"), error)
           && std::all_of(PayRuleTables().cbegin(), PayRuleTables().cend(),
                          [&](const QString& t) { return run(db, QStringLiteral("DROP TABLE %1").arg(t), error); })
           && run(db, QStringLiteral("DROP TABLE TMonthClose"), error)
           && run(db, QStringLiteral("DROP TABLE TAudit"), error)
           && (!IsServerConnection(db)
               || std::all_of(trailRemoval.cbegin(), trailRemoval.cend(),
                              [&](const QString& s) { return run(db, s, error); }))
           && (!IsServerConnection(db)
               || (run(db, QStringLiteral("DROP FUNCTION pw_closed_month_guard() CASCADE"), error)
                   && run(db, QStringLiteral("DROP FUNCTION pw_price_guard() CASCADE"), error)))
           && run(db, QStringLiteral("ALTER TABLE TPay DROP COLUMN EmployeeID"), error)
           && run(db, QStringLiteral("ALTER TABLE TPayBak DROP COLUMN EmployeeID"), error)
           && std::all_of(PriceTables().cbegin(), PriceTables().cend(),
                          [&](const QString& t) { return run(db, QStringLiteral("DROP TABLE %1").arg(t), error); })
           && setUpgradeLevel(db, 0, error);
}

int DataUpgradeLevel(QSqlDatabase db)
{
    return upgradeLevel(db);
}

bool SetDataUpgradeLevel(QSqlDatabase db, int level, QString* error)
{
    return setUpgradeLevel(db, level, error);
}

}  // namespace pw
