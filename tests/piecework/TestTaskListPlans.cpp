// Every statement the screens run against the piece work, planned on a data file as the program makes it
// (no statistics) and again once its statistics are current: none may pass over all of TTaskList.
#include "store/DataFile.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace pw;

namespace {

const QString kConn = QStringLiteral("task_list_plans");

QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// The names TTaskList goes by in a statement: its own, its aliases, and "t" inside the stored queries.
QStringList namesOfTaskList(const QString& sql)
{
    // A query plan calls a table by its alias where it has one, so looking for TTaskList alone
    // would miss a pass over "t" or "o".
    QStringList names{QStringLiteral("TTaskList")};
    // Takes the word after the table's name, with or without AS: "TTaskList as t" gives t,
    // "TTaskList o WHERE" gives o. Without an alias it catches the next keyword instead, as in
    // "TTaskList WHERE", which the list below drops.
    static const QRegularExpression alias(QStringLiteral(R"(\bTTaskList\s+(?:AS\s+)?(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QStringList keywords{"WHERE", "ON", "INNER", "LEFT", "JOIN", "GROUP", "ORDER", "SET", "LIMIT"};
    // A statement may use the table more than once: the copy of a month reads it as t and again as
    // o.
    for (auto it = alias.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!keywords.contains(name.toUpper()))
            names << name;
    }
    // These stored queries read the table under an alias that the statement's own text does not
    // show. The closing word boundary makes the pattern match whole names only.
    static const QRegularExpression view(QStringLiteral(R"(\bV(TaskList|EmpProStyle|EmpPro|Getpay)\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (view.match(sql).hasMatch())
        names << QStringLiteral("t");
    return names;
}

}  // namespace

// One data file serves all rows, opened once in initTestCase(). Statistics, once made, stay, so
// the rows without them have to run first. Both states are tested because the planner chooses by
// row estimates, and real counts can turn a seek into a scan.
class TestTaskListPlans : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Each step of the statement's plan, with the sample values bound.
    QStringList plan(const QString& sql, const QVariantList& params)
    {
        // EXPLAIN QUERY PLAN only describes the statement and does not run it, so the UPDATE and
        // the DELETE among the samples leave the rows as they are.
        QSqlQuery q(db());
        q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        for (const QVariant& v : params)
            q.addBindValue(v);
        // QVERIFY returns without a value and cannot be used in a function that returns a list;
        // qFatal ends the program with the statement and the error.
        if (!q.exec())
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        QStringList steps;
        // Column 3 holds the text of the step, such as "SEARCH ..." or "SCAN ...".
        while (q.next())
            steps << q.value(3).toString();
        return steps;
    }

    void checkNoFullScan(const QString& sql, const QVariantList& params)
    {
        const QStringList steps = plan(sql, params);
        // With no steps the loop below would pass without having checked anything.
        QVERIFY(!steps.isEmpty());
        // For the copy of a month the names are TTaskList, t and o: "SCAN t" fails, and so does
        // "SCAN t USING COVERING INDEX ...", which still reads every entry. "SEARCH t ..." passes,
        // as does "SCAN s", another table. The space or end after the name keeps a longer name
        // that begins with t from matching.
        const QRegularExpression scan(QStringLiteral(R"(^SCAN (%1)( |$))").arg(namesOfTaskList(sql).join(u'|')));
        // The message carries the whole plan, since a single step says little about why the
        // planner chose it. A failure returns from this helper only, so callers should have
        // nothing after it that depends on its success.
        for (const QString& step : steps)
            QVERIFY2(!scan.match(step).hasMatch(), qPrintable(sql + QStringLiteral("\n  ") + steps.join(u'\n')));
    }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
        QString error;
        QVERIFY2(OpenDataFile(pwtest::freshDataFile(dir_), kConn, &error), qPrintable(error));
        // Some piece work of a few styles, employees and months: enough rows for the statistics to say something.
        pwtest::exec(db(), QStringLiteral("INSERT INTO TStyle (StyleName) VALUES ('K1'), ('K2'), ('K3')"));
        // Three styles times three numbers give nine procedures, with ProID 1 to 3 in each style.
        pwtest::exec(db(), QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                          " SELECT s.StyleID, n.value, 'P', 1, 1 FROM TStyle s,"
                                          " (SELECT 1 AS value UNION ALL SELECT 2 UNION ALL SELECT 3) n"));
        for (int e = 1; e <= 20; ++e)
            pwtest::exec(db(),
                         QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                        " VALUES (?, 'E', 1, 1)"),
                         {QString::number(e)});
        // 3000 rows spread by remainders: i = 1 gives employee 2, procedure 2, month 2024-02 and
        // day 2. Employee 3 in 2024-03, the sample used below, gets i = 2, 62, 122 and so on, 50
        // rows. The join counts on the procedures of a new file having the keys 1 to 9, and takes
        // the style from the procedure so that the two agree.
        pwtest::exec(
            db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                                 " INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                                 " SELECT 1 + i % 20, p.StyleID, p.ProcedureID, 1,"
                                 " printf('2024-%02d', 1 + i % 12), 1 + i % 28"
                                 " FROM n JOIN TProcedure p ON p.ProcedureID = 1 + i % 9"));
    }

    // Closes the file before dir_ removes its directory, which happens when the test object is
    // destroyed.
    void cleanupTestCase() { CloseDataFile(kConn); }

    void noFullScan_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<bool>("statistics");
        const QString month = QStringLiteral("2024-03");
        // The values in params are bound by position, so they must follow the order of the
        // question marks. A statement changed in the program has to be changed here as well, as
        // these are copies of the text.
        const struct {
            const char* name;
            const char* sql;
            QVariantList params;
        } statements[] = {
            {"entry: employee's month",
             "select * from TTaskList where EmployeeID = ? and YearMonth = ? order by Day, TaskListID",
             {3, month}},
            {"entry: style's procedures with allocated",
             "select p.StyleID as StyleID, coalesce((select sum(t.Quantity) from TTaskList as t"
             "  where t.ProcedureID = p.ProcedureID and t.StyleID = p.StyleID), 0) as AllQuantity,"
             " p.ProID as ProID, p.ProName as ProName, p.Color as Color, p.UnitPrice as UnitPrice,"
             " p.ProcedureID as ProcedureID from TProcedure as p where p.StyleID = ? order by p.ProID, p.ProcedureID",
             {2}},
            {"entry: procedure's rows", "select * from TTaskList where StyleID = ? and ProcedureID = ?", {2, 5}},
            {"save: row as written", "SELECT t.StyleID, t.ProcedureID FROM TTaskList t WHERE t.TaskListID = ?", {7}},
            {"save: allocation check",
             "SELECT sum(Quantity) AS SumQuantity, UnitNumber FROM VTaskList WHERE"
             " StyleID = ? AND ProcedureID = ? GROUP BY StyleID, ProcedureID, UnitNumber",
             {2, 5}},
            {"save: corrected quantity", "UPDATE TTaskList SET Quantity = ? WHERE TaskListID = ?", {1, 7}},
            {"copy month: source exists",
             "SELECT 1 FROM TTaskList WHERE YearMonth = ? AND EmployeeID IN"
             " (SELECT EmployeeID FROM TEmployee WHERE EmployeeNo = ?) LIMIT 1",
             {month, "3"}},
            {"copy month: source rows",
             "SELECT t.StyleID, t.ProcedureID, t.Quantity, t.Day, s.StyleName, p.ProID, p.ProName"
             " FROM TTaskList t LEFT JOIN TStyle s ON s.StyleID = t.StyleID"
             " LEFT JOIN TProcedure p ON p.ProcedureID = t.ProcedureID"
             " WHERE t.YearMonth = ?"
             " AND t.EmployeeID IN (SELECT EmployeeID FROM TEmployee WHERE EmployeeNo = ?)"
             " AND NOT EXISTS (SELECT 1 FROM TTaskList o WHERE o.EmployeeID = ? AND o.YearMonth = ?"
             " AND o.ProcedureID = t.ProcedureID) ORDER BY t.TaskListID",
             {month, "3", 4, month}},
            {"check: style's procedures",
             "SELECT p.StyleID AS StyleID, COALESCE(SUM(t.Quantity), 0) AS AllQuantity, p.ProID AS ProID, "
             "p.ProName AS ProName, p.Color AS Color, p.UnitPrice AS UnitPrice, p.ProcedureID AS ProcedureID "
             "FROM TProcedure AS p LEFT OUTER JOIN TTaskList AS t "
             "ON t.ProcedureID = p.ProcedureID AND t.StyleID = p.StyleID WHERE p.StyleID = ? "
             "GROUP BY p.StyleID, p.ProID, p.ProName, p.Color, p.UnitPrice, p.ProcedureID ORDER BY p.ProID, "
             "p.ProcedureID",
             {2}},
            {"check: procedure's workers", "SELECT * FROM VEmpProStyle WHERE StyleID = ? AND ProID = ?", {2, 2}},
            {"earnings: month", "SELECT * FROM VEmpPro WHERE YearMonth = ?", {month}},
            {"earnings: name and month",
             "SELECT * FROM VEmpPro WHERE Employee LIKE ? ESCAPE '\\' AND YearMonth = ?",
             {"%E%", month}},
            {"bundles: counted coupons",
             "SELECT b.BundleNo AS BundleNo, COALESCE(b.Color, s.Color) AS Color, b.Size AS Size, b.Quantity AS "
             "Quantity,"
             " (SELECT count(*) FROM TBundleCoupon c INNER JOIN TTaskList t"
             " ON t.TaskListID = c.TaskListID WHERE c.BundleID = b.BundleID) AS Counted, b.BundleID AS BundleID"
             " FROM TBundle b LEFT JOIN TStyle s ON s.StyleID = b.StyleID WHERE b.StyleID = ? ORDER BY b.BundleNo",
             {2}},
            {"scan: coupon's row",
             "SELECT c.CouponID, c.TaskListID, c.ScannedAt, t.TaskListID, e.EmployeeNo, e.Employee"
             " FROM TBundleCoupon c LEFT JOIN TTaskList t ON t.TaskListID = c.TaskListID"
             " LEFT JOIN TEmployee e ON e.EmployeeID = t.EmployeeID WHERE c.BundleID = ? AND c.ProcedureID = ?",
             {1, 5}},
            {"pay slips: month's work",
             "SELECT t.EmployeeID, t.Day, t.StyleID, s.StyleName, COALESCE(NULLIF(s.Color, ''), p.Color),"
             " p.ProName, t.Quantity, p.UnitPrice"
             " FROM TTaskList t INNER JOIN TProcedure p ON p.ProcedureID = t.ProcedureID AND p.StyleID = t.StyleID"
             " LEFT JOIN TStyle s ON s.StyleID = t.StyleID WHERE t.YearMonth = ? AND t.EmployeeID = ?"
             " ORDER BY t.EmployeeID, s.StyleName, t.StyleID, t.Day, p.ProcedureID, t.TaskListID",
             {month, 3}},
            {"pay run: month's pay",
             "SELECT EmployeeID, sum(pay) AS AllPay FROM VGetpay WHERE YearMonth = ? GROUP BY EmployeeID",
             {month}},
            {"deletion: month", "delete from TTaskList where YearMonth=?", {month}},
        };
        // The outer loop puts all rows without statistics before those with them, and Qt Test runs
        // rows in the order they were added. The other way round, the first group would find
        // statistics already there and fail. The suffix keeps the row names distinct.
        for (bool statistics : {false, true})
            for (const auto& s : statements)
                QTest::newRow(qPrintable(QString::fromUtf8(s.name) + (statistics ? " (statistics)" : "")))
                    << QString::fromUtf8(s.sql) << s.params << statistics;
    }

    void noFullScan()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(bool, statistics);
        // SQLite keeps its statistics in sqlite_stat1, a table that exists only after they have
        // been gathered, so its presence tells which state the file is in.
        const int stat = pwtest::count(db(), QStringLiteral("sqlite_master"), QStringLiteral("name = 'sqlite_stat1'"));
        // Only the first row that wants statistics gathers them; later ones find the table. A
        // single such row run by name therefore works too.
        if (statistics && stat == 0) {
            RefreshStatistics(db(), true);
            // Shows that the statistics cover TTaskList, so the second round does not plan on
            // defaults again. An index added to or dropped from the table changes the 3.
            QCOMPARE(pwtest::scalar(db(), QStringLiteral("SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'TTaskList'"))
                         .toInt(),
                     3);  // one row per index
        }
        // The file must be in the state the row names; otherwise the plan would be checked under
        // the wrong conditions and still pass.
        QCOMPARE(pwtest::count(db(), QStringLiteral("sqlite_master"), QStringLiteral("name = 'sqlite_stat1'")) > 0,
                 statistics);
        checkNoFullScan(sql, params);
    }
};

QTEST_MAIN(TestTaskListPlans)
#include "TestTaskListPlans.moc"
