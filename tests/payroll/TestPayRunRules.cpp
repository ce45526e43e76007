// The monthly pay run: who is paid, in what order, with what piece-rate wage; all or nothing.
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "store/DataFile.h"
#include "store/YearMonth.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// Names the one connection that init() opens, db() looks up and cleanup() closes; the three must
// agree on it, or the helpers would reach no open database.
const QString kConn = QStringLiteral("pay_run_rules");

// Looks the connection up by name on every call, so the class keeps no QSqlDatabase handle of its
// own while the connection is closed and reopened between tests.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// The value handed back by the insert serves as the workshop's GroupID when employees are added to
// it.
qint64 addGroup(const QString& name)
{
    return insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES (?)"), {name});
}

// Tests fill this by position, as in {number, name, group, false, date}, so the order of the
// fields matters. What is left out means an employee in service without a leaving date.
struct Emp {
    QString no;
    QString name;
    qint64 group = 0;
    bool inService = true;
    // An invalid QVariant is bound as NULL, which is how an employee without a leaving date is
    // stored; otherwise it holds the date as text, such as 2024-03-15.
    QVariant dateOfOver = {};
};

qint64 addEmployee(const Emp& e)
{
    return insert(db(),
                  QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, DateOfOver)"
                                 " VALUES (?, ?, ?, ?, ?)"),
                  {e.no, e.name, e.group, e.inService ? 1 : 0, e.dateOfOver});
}

// Names on the sheet in sheet order, with their running numbers checked to be 1..n.
QStringList sheetNames()
{
    // EmployeeNo in TPay is the running number on the sheet, not the employee's own number from
    // TEmployee: the employee numbered "10" can stand in row 1.
    QSqlQuery q(db());
    // QVERIFY cannot be used here because it returns without a value, so a failed query ends the
    // whole test program with the database's message.
    if (!q.exec(QStringLiteral("SELECT EmployeeNo, Employee FROM TPay ORDER BY EmployeeNo")))
        qFatal("%s", qPrintable(q.lastError().text()));
    QStringList names;
    int n = 0;
    while (q.next()) {
        ++n;
        // A gap or a repeat replaces the names with one line of text, so the caller's comparison
        // fails and shows where. Rows numbered 1 and 3 give "row 2 numbered 3".
        if (q.value(0).toInt() != n)
            return {QStringLiteral("row %1 numbered %2").arg(n).arg(q.value(0).toInt())};
        names << q.value(1).toString();
    }
    return names;
}

// Every row of TPay, every column, for comparing a sheet before and after.
QList<QVariantList> sheetDump()
{
    // The fixed order makes two dumps comparable with a plain QCOMPARE; the name settles the order
    // of rows that share a number.
    return pwtest::rows(db(), QStringLiteral("SELECT * FROM TPay ORDER BY EmployeeNo, Employee"));
}

}  // namespace

class TestPayRunRules : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both ids are set again by init() for each data file; a test must not keep them beyond its
    // own run.
    qint64 g1_ = 0;
    qint64 g2_ = 0;

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // The file has to be open before the workshops are added, since addGroup() works through the
    // named connection. If opening fails, QVERIFY2 leaves init() and Qt Test does not run the test
    // function.
    void init()
    {
        QString error;
        QVERIFY2(OpenDataFile(pwtest::freshDataFile(dir_), kConn, &error), qPrintable(error));
        g1_ = addGroup(QStringLiteral("一车间"));
        g2_ = addGroup(QStringLiteral("二车间"));
    }

    // Runs after a failed test too, so the next init() can open its file under the same connection
    // name.
    void cleanup() { CloseDataFile(kConn); }

    // Employees in service, and those who left within the month, of an existing workshop; numbered 1..n
    // in the text order of their numbers (10 before 9).
    void whoIsPaidAndInWhatOrder()
    {
        // Employees are added out of order on purpose of the check: a sheet that merely followed
        // the order of insertion would not match the expected list.
        addEmployee({QStringLiteral("9"), QStringLiteral("九"), g1_});
        addEmployee({QStringLiteral("10"), QStringLiteral("十"), g2_});
        addEmployee({QStringLiteral("2"), QStringLiteral("二"), g1_});
        // No workshop has the id 99, so this employee is left out although in service.
        addEmployee({QStringLiteral("1"), QStringLiteral("无车间"), 99});
        // For March 2024 a leaver counts from 2024-03-01 up to, but not including, 2024-04-01.
        // This one is inside, while 2024-02-29 and 2024-04-01 below fall just outside.
        addEmployee({QStringLiteral("3"), QStringLiteral("月内离职"), g1_, false, QStringLiteral("2024-03-15")});
        addEmployee({QStringLiteral("4"), QStringLiteral("月前离职"), g1_, false, QStringLiteral("2024-02-29")});
        // Out of service with no leaving date: there is nothing to place in the month, so the
        // employee is not paid.
        addEmployee({QStringLiteral("5"), QStringLiteral("无离职日"), g1_, false, QVariant()});
        addEmployee({QStringLiteral("6"), QStringLiteral("月后离职"), g1_, false, QStringLiteral("2024-04-01")});
        // The leaving date matters only for those out of service; being in service is enough to be
        // paid, even with a date years back.
        addEmployee({QStringLiteral("7"), QStringLiteral("在职已离"), g2_, true, QStringLiteral("2020-01-01")});

        const PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"));
        QVERIFY2(r.ok, qPrintable(r.message));
        // Nine employees were added and 1, 4, 5 and 6 drop out. The rest sort as text to 10, 2, 3,
        // 7, 9 and become rows 1 to 5.
        QCOMPARE(r.rows, 5);
        QCOMPARE(sheetNames(), (QStringList{QStringLiteral("十"), QStringLiteral("二"), QStringLiteral("月内离职"),
                                            QStringLiteral("在职已离"), QStringLiteral("九")}));
    }

    // A leaving date the run cannot compare ("abc", a form another program left) would drop its worker from the
    // sheet unseen: the run is refused, naming each such worker, and the previous sheet stays. A bad date of an
    // employee in service, an empty one and one of another workshop's missing group do not stop it.
    void unreadableLeavingDatesAreNamed()
    {
        addEmployee({QStringLiteral("1"), QStringLiteral("甲"), g1_});
        QVERIFY(RunPayRun(db(), QStringLiteral("2025"), QStringLiteral("01")).ok);
        const QList<QVariantList> before = sheetDump();
        addEmployee({QStringLiteral("2"), QStringLiteral("杨艳勇"), g1_, false, QStringLiteral("2025/1/20")});
        addEmployee({QStringLiteral("3"), QStringLiteral("乙"), g2_, false, QStringLiteral("abc")});
        addEmployee({QStringLiteral("4"), QStringLiteral("在职"), g1_, true, QStringLiteral("xyz")});
        addEmployee({QStringLiteral("5"), QStringLiteral("空"), g1_, false, QStringLiteral("")});
        addEmployee({QStringLiteral("6"), QStringLiteral("无车间"), 99, false, QStringLiteral("abc")});

        PayRunResult r = RunPayRun(db(), QStringLiteral("2025"), QStringLiteral("01"));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("杨艳勇（2，离职时间“2025/1/20”）、乙（3，离职时间“abc”）")),
                 qPrintable(r.message));
        QVERIFY2(!r.message.contains(QStringLiteral("在职")) && !r.message.contains(QStringLiteral("无车间")),
                 qPrintable(r.message));
        QCOMPARE(sheetDump(), before);

        exec(db(), QStringLiteral("UPDATE TEmployee SET DateOfOver = '2025-01-20' WHERE EmployeeNo = '2'"));
        exec(db(), QStringLiteral("UPDATE TEmployee SET DateOfOver = NULL WHERE EmployeeNo = '3'"));
        r = RunPayRun(db(), QStringLiteral("2025"), QStringLiteral("01"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(sheetNames(), (QStringList{QStringLiteral("甲"), QStringLiteral("杨艳勇"), QStringLiteral("在职")}));
    }

    void decemberWindowRunsToTheFirstOfJanuary_data()
    {
        QTest::addColumn<QString>("dateOfOver");
        QTest::addColumn<bool>("paid");
        QTest::newRow("30 November") << QStringLiteral("2003-11-30") << false;
        QTest::newRow("1 December") << QStringLiteral("2003-12-01") << true;
        QTest::newRow("31 December") << QStringLiteral("2003-12-31") << true;
        // As text this is greater than 2003-12-31, so an upper limit of "up to the last day" would
        // lose it; "before 2004-01-01" keeps it.
        QTest::newRow("31 December with a time") << QStringLiteral("2003-12-31T17:30:00") << true;
        QTest::newRow("1 January") << QStringLiteral("2004-01-01") << false;
    }
    void decemberWindowRunsToTheFirstOfJanuary()
    {
        QFETCH(QString, dateOfOver);
        QFETCH(bool, paid);
        // Someone in service is always there to be paid. Without this row the cases that expect
        // the leaver to be left out would end in the refusal for an empty pay run, not in a sheet.
        addEmployee({QStringLiteral("1"), QStringLiteral("在职"), g1_});
        addEmployee({QStringLiteral("2"), QStringLiteral("离职"), g1_, false, dateOfOver});
        const PayRunResult r = RunPayRun(db(), QStringLiteral("2003"), QStringLiteral("12"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(sheetNames().contains(QStringLiteral("离职")), paid);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay WHERE YearMonth = '2003-12'")).toInt(),
                 paid ? 2 : 1);
    }

    // Pay is the month's piece-rate total (0 without piece-work); the other columns are copied as stored.
    void rowsCarryPayAndTheEmployeesData()
    {
        const qint64 e1 = insert(
            db(),
            QStringLiteral(
                "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Jobs, EmpType, Bank, AccountNo,"
                " Account, dimissionType, DateOfHire, DateOfOver, Salary)"
                " VALUES ('1', '张三', ?, 1, '针车', '正式工', '农业银行', '6228', '张三', '9', '2020-05-06', NULL, "
                "1000)"),
            {g1_});
        const qint64 e2 = addEmployee({QStringLiteral("2"), QStringLiteral("李四"), g2_});
        const qint64 style =
            insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K', 1000)"));
        const qint64 p1 =
            insert(db(), QStringLiteral("INSERT INTO TProcedure (StyleID, UnitPrice, UnitNumber) VALUES (?, 0.25, 1)"),
                   {style});
        const qint64 p2 =
            insert(db(), QStringLiteral("INSERT INTO TProcedure (StyleID, UnitPrice, UnitNumber) VALUES (?, 1.5, 1)"),
                   {style});
        const QString task = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, "
                                            "YearMonth, Day) VALUES (?, ?, ?, ?, ?, 1)");
        exec(db(), task, {e1, style, p1, 10, QStringLiteral("2024-03")});
        exec(db(), task, {e1, style, p2, 3, QStringLiteral("2024-03")});
        exec(db(), task, {e1, style, p2, 100, QStringLiteral("2024-02")});  // another month
        exec(db(), task, {e2, style, p2, 100, QStringLiteral("2024-04")});

        const PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral(
            "SELECT EmployeeNo, Employee, GroupName, GroupID, Jobs, EmpType, Bank, AccountNo, Account, dimissionType,"
            " DateOfHire, DateOfOver, Salary, Pay, YearMonth, \"1\", Memo, EmployeeID FROM TPay ORDER BY EmployeeNo")));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("张三"));
        QCOMPARE(q.value(17).toLongLong(), e1);  // the worker's key, which no namesake shares
        QCOMPARE(q.value(2).toString(), QStringLiteral("一车间"));
        QCOMPARE(q.value(3).toLongLong(), g1_);
        QCOMPARE(q.value(4).toString(), QStringLiteral("针车"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("正式工"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("农业银行"));
        QCOMPARE(q.value(7).toString(), QStringLiteral("6228"));
        QCOMPARE(q.value(8).toString(), QStringLiteral("张三"));
        QCOMPARE(q.value(9).toString(), QStringLiteral("9"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("2020-05-06"));
        QVERIFY(q.value(11).isNull());  // an empty date stays empty
        QCOMPARE(q.value(12).toDouble(), 1000.0);
        QCOMPARE(q.value(13).toDouble(), 7.0);  // 10 x 0.25 + 3 x 1.5
        QCOMPARE(q.value(14).toString(), QStringLiteral("2024-03"));
        QVERIFY(q.value(15).isNull());  // numbered columns and memo stay empty
        QVERIFY(q.value(16).isNull());
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("李四"));
        QCOMPARE(q.value(17).toLongLong(), e2);
        QCOMPARE(q.value(13).toDouble(), 0.0);
        QVERIFY(!q.value(13).isNull());
        QVERIFY(!q.next());
    }

    // Kept typed entries follow the worker's key: two namesakes of one workshop keep their own, a worker who
    // moved to another workshop keeps theirs; a row of an older sheet without the key goes by name and workshop.
    void keptEntriesFollowTheWorker()
    {
        const qint64 a = addEmployee({QStringLiteral("1"), QStringLiteral("王芳"), g1_});
        const qint64 b = addEmployee({QStringLiteral("2"), QStringLiteral("王芳"), g1_});
        const qint64 c = addEmployee({QStringLiteral("3"), QStringLiteral("张三"), g1_});
        addEmployee({QStringLiteral("4"), QStringLiteral("李四"), g2_});
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03")).ok);
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = EmployeeID * 10, Memo = Employee WHERE Employee <> '李四'"));
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 7, EmployeeID = NULL WHERE Employee = '李四'"));
        exec(db(), QStringLiteral("UPDATE TEmployee SET GroupID = ? WHERE EmployeeID = ?"), {g2_, c});

        const PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"), {}, true);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.typed, 4);
        QCOMPARE(r.kept, 4);
        for (qint64 id : {a, b, c})
            QCOMPARE(scalar(db(), QStringLiteral("SELECT \"1\" FROM TPay WHERE EmployeeID = ?"), {id}).toLongLong(),
                     id * 10);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"1\" FROM TPay WHERE Employee = '李四'")).toInt(), 7);
    }

    // The month's piece-rate totals are read from the month index alone: a seek on the month, not a pass over
    // the piece work of every month.
    void payRunSeeksTheMonth()
    {
        if (pwtest::onServer())
            QSKIP("the file engine's query plans");
        addEmployee({QStringLiteral("1"), QStringLiteral("一"), g1_});
        pwtest::StatementLog log(db());
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03")).ok);
        // COVERING INDEX means that the index alone answers the query, and YearMonth=? that it is
        // entered at one month. The \w+ leaves the table name or alias in the plan open.
        QVERIFY2(log.planned(QStringLiteral(R"(SEARCH \w+ USING COVERING INDEX TTaskList_Month \(YearMonth=\?\))")),
                 qPrintable(log.plans().join(QLatin1Char('\n'))));
    }

    // A second run rebuilds the sheet from scratch: typed amounts and rows of other months are gone.
    void rerunWipesTypedAmounts()
    {
        addEmployee({QStringLiteral("1"), QStringLiteral("甲"), g1_});
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03")).ok);
        // Fills columns that the run itself leaves empty, so anything still in them after the
        // second run must have survived from the old sheet.
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 50, \"30\" = 7, Memo = '已发', Signature = '甲'"));
        exec(db(), QStringLiteral("INSERT INTO TPay (EmployeeNo, Employee, YearMonth) VALUES (9, '旧', '2023-01')"));

        const PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"));
        QVERIFY(r.ok);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay")).toInt(), 1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay WHERE \"1\" IS NULL AND \"30\" IS NULL"
                                             " AND Memo IS NULL AND Signature IS NULL"))
                     .toInt(),
                 1);
    }

    // Nothing to pay, a bad month or year: a message, and the previous sheet is left exactly as it was.
    void refusedRunLeavesThePreviousSheet_data()
    {
        // The message column holds only a part of the expected text, because the test looks for it
        // with contains().
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<bool>("everyoneGone");
        QTest::addColumn<QString>("message");
        QTest::newRow("no employee") << QStringLiteral("2024") << QStringLiteral("03") << true
                                     << QStringLiteral("员工为空!");
        QTest::newRow("month 13") << QStringLiteral("2024") << QStringLiteral("13") << false << QStringLiteral("月份");
        QTest::newRow("month ab") << QStringLiteral("2024") << QStringLiteral("ab") << false << QStringLiteral("月份");
        QTest::newRow("month empty") << QStringLiteral("2024") << QString() << false << QStringLiteral("月份");
        QTest::newRow("year 20x6") << QStringLiteral("20x6") << QStringLiteral("03") << false << QStringLiteral("年份");
        // Four digits are not enough: year 0000 is refused with the year message, just as 20x6 is.
        QTest::newRow("year 0000") << QStringLiteral("0000") << QStringLiteral("03") << false << QStringLiteral("年份");
    }
    void refusedRunLeavesThePreviousSheet()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(bool, everyoneGone);
        QFETCH(QString, message);
        addEmployee({QStringLiteral("1"), QStringLiteral("甲"), g1_});
        // A good run for February comes first, so that there is a sheet to lose; the amounts typed
        // next could not be recreated by a rerun.
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("02")).ok);
        exec(db(), QStringLiteral("UPDATE TPay SET \"2\" = 12.5, Memo = '手填'"));
        const QList<QVariantList> before = sheetDump();
        // Nobody has a leaving date here, so clearing the service flag leaves no one to pay. It
        // has to follow the February run, which needs the employee.
        if (everyoneGone)
            exec(db(), QStringLiteral("UPDATE TEmployee SET Availability = 0"));

        const PayRunResult r = RunPayRun(db(), year, month);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
        QCOMPARE(sheetDump(), before);
    }

    // A database error in the middle of the run rolls everything back: the previous sheet, with what was
    // typed into it, is there as it was.
    void failedRunLeavesThePreviousSheetIntact()
    {
        if (pwtest::onServer())
            QSKIP("the failure is injected by a file's temp trigger");
        for (int i = 1; i <= 5; ++i)
            addEmployee({QString::number(i), QStringLiteral("员工%1").arg(i), g1_});
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("02")).ok);
        // Gives each row its own amount, 10 to 50, so rows lost or mixed up would show in the
        // comparison.
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = EmployeeNo * 10, Memo = '手填'"));
        const QList<QVariantList> before = sheetDump();

        // A temp trigger belongs to the connection, so it acts only because the run uses the same
        // one. RAISE(ABORT) undoes just the failing statement and leaves an open transaction open;
        // putting the old sheet back is therefore up to RunPayRun.
        exec(db(), QStringLiteral("CREATE TEMP TRIGGER fail_pay BEFORE INSERT ON main.TPay WHEN NEW.Employee = '员工4'"
                                  " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        const PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("disk full")), qPrintable(r.message));
        QCOMPARE(sheetDump(), before);

        // With the trigger gone the same run must succeed, which also shows that the failed one
        // left no open transaction or "running" mark behind.
        exec(db(), QStringLiteral("DROP TRIGGER temp.fail_pay"));
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03")).ok);
        QCOMPARE(sheetNames().size(), 5);
    }

    // The progress callback sees every row; returning false cancels and rolls back.
    void progressAndCancel()
    {
        for (int i = 1; i <= 4; ++i)
            addEmployee({QString::number(i), QStringLiteral("员工%1").arg(i), g1_});
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("02")).ok);
        const QList<QVariantList> before = sheetDump();

        QList<int> seen;
        // A wrong total cancels at once without being noted, so the list of seen values comes out
        // short and the comparison below fails.
        PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"), [&](int done, int total) {
            if (total != 4)
                return false;
            seen << done;
            // Goes on after 0, 1 and 2 and cancels at 3, when one of the four rows is still to
            // come.
            return done < 3;
        });
        QVERIFY(!r.ok);
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(seen, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(sheetDump(), before);

        seen.clear();
        r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"), [&](int done, int) {
            seen << done;
            return true;
        });
        QVERIFY(r.ok);
        // A full run over n rows calls back n + 1 times: once with 0 before the first row, then
        // after each row up to the total.
        QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 4}));
    }

    // While a run is under way (the screen processes events from the progress callback), a second run,
    // an archive or a restore is refused and does not touch the sheet.
    void nothingElseStartsDuringARun()
    {
        for (int i = 1; i <= 3; ++i)
            addEmployee({QString::number(i), QStringLiteral("员工%1").arg(i), g1_});
        QStringList refused;
        const PayRunResult r = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03"), [&](int done, int) {
            // True once per run, in the middle of it. The inner run asks for April, so if it were
            // let through the sheet would visibly change month.
            if (done == 2) {
                const PayRunResult again = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("04"));
                const PayArchiveResult archive = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0);
                const PayArchiveResult restore = RestorePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0);
                // Refusals are collected and checked after the run, since QVERIFY cannot return
                // from a callback that must give back a bool.
                if (!again.ok)
                    refused << again.message;
                if (!archive.ok)
                    refused << archive.message;
                if (!restore.ok)
                    refused << restore.message;
            }
            return true;
        });
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(refused.size(), 3);
        QVERIFY2(refused.first().contains(QStringLiteral("正在进行")), qPrintable(refused.first()));
        QCOMPARE(sheetNames().size(), 3);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak")).toInt(), 0);
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("04")).ok);  // free again afterwards
    }

    // A month typed as 3 is the month the piece work is kept under ("2024-03"); the screen also pads the box when
    // it is left.
    void monthTextAndPadding()
    {
        QCOMPARE(PadMonthText(QStringLiteral("3")), QStringLiteral("03"));
        QCOMPARE(PadMonthText(QStringLiteral(" 3 ")), QStringLiteral("03"));
        QCOMPARE(PadMonthText(QStringLiteral("11")), QStringLiteral("11"));
        // An empty box stays empty and does not become "00", so the run can still refuse it as a
        // missing month.
        QCOMPARE(PadMonthText(QString()), QString());

        // This leaver is paid only if "3" is understood as March; any other reading would leave
        // nobody to pay and the run would fail.
        addEmployee({QStringLiteral("1"), QStringLiteral("甲"), g1_, false, QStringLiteral("2024-03-31")});
        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("3")).ok);  // March all the same
        QCOMPARE(scalar(db(), QStringLiteral("SELECT YearMonth FROM TPay")).toString(), QStringLiteral("2024-03"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPayRunRules)
#include "TestPayRunRules.moc"
