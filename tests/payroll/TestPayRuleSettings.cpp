// What the office sets for the pay rules, through the commands: dated settings, column rules and marks, workers'
// dated fields and attendance (typed and from a worksheet); bad input refused with a message and nothing stored.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayRuleCommands.h"
#include "payroll/rules/PayRuleStore.h"
#include "store/DataFile.h"
#include "store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// The connection is opened under this name in init() and closed in cleanup(), and db() finds it by
// the name. The commands are handed the data file's path instead.
const QString kConn = QStringLiteral("pay_rule_settings_test");

// What a command left behind. rc starts at -1, which is neither the 0 nor the 1 that the tests
// expect.
struct Result {
    int rc = -1;
    QString out;
    QString err;
};

// Runs a command inside the test process, with both output streams caught as text, so a test can
// check the messages as well as the return code.
Result command(const QString& name, const QStringList& args)
{
    Result r;
    // The streams write into strings inside r, so r is declared before them: locals go in reverse
    // order, and the streams must go first.
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.rc = RunPayRuleCommand(name, args, out, err);
    return r;
}

// QFINDTESTDATA searches relative to the test program and this source, so the working directory
// doesn't matter. The result is an empty path if the workbook isn't found.
QString attendanceBook()
{
    return QFINDTESTDATA("../fixtures/payroll/attendance.xlsx");
}

}  // namespace

// QtTest calls init() and cleanup() around every test function and every data row, so each starts
// on a fresh data file with the same three workers and can't see what another stored. The tests
// write through command() and check through db(), either with the readers from PayRuleStore or
// with plain SQL. The members below are therefore valid only between init() and cleanup().
class TestPayRuleSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The first argument of every command; set anew by init().
    QString file_;
    // Row ids from the database, which --employee takes. They are not the EmployeeNo values "1",
    // "2" and "3", by which the worksheet names the workers.
    qint64 zhang_ = 0, li_ = 0, wang_ = 0;

    // Looked up on each call rather than kept in a member, so no handle is still held when
    // cleanup() closes the connection.
    QSqlDatabase db() { return QSqlDatabase::database(kConn); }

    // Every row of the rules' tables, as one text: "nothing stored" compares it before and after.
    QString stored()
    {
        QStringList all;
        // Each query has its own ORDER BY, so equal contents give equal text whatever order the
        // database would return the rows in. A column that is not named here is not compared: one
        // added to these tables has to be added here too.
        for (const QString& sql :
             {QStringLiteral("SELECT PayColumn, RuleName, Income, Earnings, Damages, TaxDeduction FROM TPayRule"
                             " ORDER BY PayColumn"),
              QStringLiteral("SELECT SettingName, FromMonth, Amount FROM TPaySetting ORDER BY SettingName, FromMonth"),
              QStringLiteral("SELECT EmployeeID, FromMonth, SiBase, SpecialDeduction, Deduct60000 FROM TEmployeePay"
                             " ORDER BY EmployeeID, FromMonth"),
              QStringLiteral("SELECT EmployeeID, YearMonth, DaysWorked, DaysDue FROM TAttendance"
                             " ORDER BY EmployeeID, YearMonth")}) {
            QSqlQuery q(db());
            if (!q.exec(sql))
                return q.lastError().text();
            while (q.next()) {
                QStringList row;
                // The count comes from the result itself, so the loop needs no change when a query
                // gets another column.
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                all << row.join(QLatin1Char('|'));
            }
            // Closes each table's part, so an empty table still shows and a row can't be taken for
            // one of the next table.
            all << QStringLiteral("--");
        }
        return all.join(QLatin1Char('\n'));
    }

private slots:
    // QtTest runs this once, before the first init().
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        file_ = pwtest::freshDataFile(dir_);
        QString error;
        // A failure here returns from init() before any worker is inserted, and QtTest then
        // doesn't run the test function.
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        const qint64 g = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        const QString emp = QStringLiteral(
            "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary) VALUES (?, ?, ?, 1, 0)");
        // The roles differ by test: in the attendance test 李四 is typed in and the other two come
        // from the sheet, while among the bad inputs 张三 holds the good row and 王五 is the target of
        // the typed ones.
        zhang_ = insert(db(), emp, {QStringLiteral("1"), QStringLiteral("张三"), g});
        li_ = insert(db(), emp, {QStringLiteral("2"), QStringLiteral("李四"), g});
        wang_ = insert(db(), emp, {QStringLiteral("3"), QStringLiteral("王五"), g});
    }

    // QtTest calls this after a failed test too, so the connection name is free again for the next
    // init().
    void cleanup() { CloseDataFile(kConn); }

    // An older data file or server database without the tables gets them at opening, empty.
    void olderDatabaseGetsTheTables()
    {
        // Dropping a table drops its indexes with it, which is why the index is checked separately
        // at the end.
        for (const QString& t : PayRuleTables())
            exec(db(), QStringLiteral("DROP TABLE %1").arg(t));
        QString error;
        QVERIFY2(ApplySchemaUpgrade(db(), &error), qPrintable(error));
        QVERIFY2(ApplySchemaUpgrade(db(), &error), qPrintable(error));  // a second time changes nothing
        for (const QString& t : PayRuleTables())
            QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0);
        // The unique index came with its table.
        exec(db(), QStringLiteral("INSERT INTO TPayRule (PayColumn, RuleName) VALUES (3, 'pension')"));
        QSqlQuery q(db());
        // Column 3 is taken by the row above, so this must fail although the rule name is another
        // one.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO TPayRule (PayColumn, RuleName) VALUES (3, 'medical')")));
    }

    // Each setting is in force from its month until the next of its name; a month before the first has none.
    void datedSettings()
    {
        // QVERIFY2 returns from the lambda only: after a failed command the test goes on, but is
        // still recorded as failed.
        const auto set = [&](const char* name, const char* value, const char* year, const char* month) {
            const Result r = command(QStringLiteral("payrules"),
                                     {file_, QStringLiteral("set"), QLatin1String(name), QLatin1String(value),
                                      QStringLiteral("--from"), QLatin1String(year), QLatin1String(month)});
            QVERIFY2(r.rc == 0, qPrintable(r.err));
        };
        set("minimum-wage", "2000", "2027", "1");
        set("minimum-wage", "2200.5", "2027", "07");
        set("pension-rate", "0.08", "2027", "3");
        set("overtime-holiday", "3", "2027", "1");
        set("minimum-after-insurance", "1", "2027", "1");
        set("minimum-wage", "2100", "2027", "1");  // the same month again: replaced
        // January was set twice and July once, so two rows are left: 2,100 from 2027-01 and
        // 2,200.50 from 2027-07.
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT count(*) FROM TPaySetting WHERE SettingName = 'minimum-wage'")).toInt(),
            2);

        // The expected values in stored units: an amount in fen, a rate in millionths, so 0.08 is
        // 80000.
        struct Case {
            int year, month;
            Fen minimum;
            Ppm pension;
        };
        // The months lie around the changes: before everything, the first month, June with the
        // pension rate from March but still January's wage, the month of the new wage, and years
        // later with nothing newer set.
        for (const Case& c : {Case{2026, 12, 0, 0}, Case{2027, 1, 210000, 0}, Case{2027, 6, 210000, 80000},
                              Case{2027, 7, 220050, 80000}, Case{2030, 1, 220050, 80000}}) {
            // A new object for each case, so a value read for one month can't make the next one
            // pass.
            PayRuleSettings s;
            QString message;
            QVERIFY2(ReadPaySettings(db(), YearMonth(c.year, c.month), s, &message), qPrintable(message));
            QCOMPARE(s.minimumWage, c.minimum);
            QCOMPARE(s.pensionRate, c.pension);
            // Both of these were set from 2027-01, so in December 2026 they must still be at 0 and
            // false.
            QCOMPARE(s.overtimeRate[size_t(OvertimeKind::Holiday)], c.year >= 2027 ? 3 * kPpmOne : 0);
            QCOMPARE(s.minimumAfterInsurance, c.year >= 2027);
        }

        // Without --month the listing gives what is in force in 2027-07, the latest month set
        // above. The pension rate appears there although its own row starts in 2027-03.
        Result r = command(QStringLiteral("payrules"), {file_});
        QCOMPARE(r.rc, 0);
        // Amounts are printed with two decimals: 2200.5 was typed, 2200.50 is listed.
        QVERIFY2(r.out.contains(QStringLiteral("setting\tminimum-wage\t2027-07\t2200.50\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("in-force\t2027-07\tpension-rate\t0.08\t")), qPrintable(r.out));
        r = command(QStringLiteral("payrules"),
                    {file_, QStringLiteral("--month"), QStringLiteral("2026"), QStringLiteral("12")});
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.out.contains(QStringLiteral("2026-12 还没有生效的工资规则设置")), qPrintable(r.out));
        // The message takes the place of the in-force lines; it doesn't stand beside a list of
        // zeros.
        QVERIFY(!r.out.contains(QStringLiteral("in-force")));
    }

    void columnRulesAndMarks()
    {
        QCOMPARE(command(QStringLiteral("payrules"),
                         {file_, QStringLiteral("column"), QStringLiteral("20"), QStringLiteral("income-tax")})
                     .rc,
                 0);
        QCOMPARE(command(QStringLiteral("payrules"), {file_, QStringLiteral("mark"), QStringLiteral("1"),
                                                      QStringLiteral("earnings"), QStringLiteral("1")})
                     .rc,
                 0);
        // A second mark on the same column must leave the first in place, so both are checked
        // below.
        QCOMPARE(command(QStringLiteral("payrules"), {file_, QStringLiteral("mark"), QStringLiteral("1"),
                                                      QStringLiteral("income"), QStringLiteral("1")})
                     .rc,
                 0);
        PayColumnRules rules;
        QString message;
        QVERIFY(ReadPayColumnRules(db(), rules, &message));
        // The commands count columns from 1 and the array from 0, so column 20 is rules[19].
        QCOMPARE(rules[19].rule, PayRule::IncomeTax);
        QVERIFY(rules[0].earnings && rules[0].income && !rules[0].damages);
        // RulesOn() sums the columns up: a rule is on when a column carries it.
        QVERIFY(RulesOn(rules).incomeTax && !RulesOn(rules).pension);

        // Back to typed: the rule is gone, the tax is no longer computed.
        QCOMPARE(command(QStringLiteral("payrules"),
                         {file_, QStringLiteral("column"), QStringLiteral("20"), QStringLiteral("typed")})
                     .rc,
                 0);
        // rules still holds the income tax from the first read, so this passes only if the reader
        // also resets a column whose rule is gone.
        QVERIFY(ReadPayColumnRules(db(), rules, &message));
        QVERIFY(!RulesOn(rules).incomeTax);
    }

    void employeeFieldsByMonth()
    {
        // Takes only the fields to change and their month; the data file and the worker are the
        // same in each call.
        const auto run = [&](const QStringList& more) {
            Result r = command(QStringLiteral("employee-pay"),
                               QStringList{file_, QStringLiteral("--employee"), QString::number(zhang_)} + more);
            QVERIFY2(r.rc == 0, qPrintable(r.err));
        };
        // Set in the middle of the year before, to show that values carry over into January 2027.
        run({QStringLiteral("--si-base"), QStringLiteral("4000"), QStringLiteral("--special-deduction"),
             QStringLiteral("1000"), QStringLiteral("--from"), QStringLiteral("2026"), QStringLiteral("5")});
        run({QStringLiteral("--si-base"), QStringLiteral("5000"), QStringLiteral("--from"), QStringLiteral("2027"),
             QStringLiteral("4")});
        run({QStringLiteral("--deduct-60000"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("2027"),
             QStringLiteral("4")});  // the same month: the base given before stays
        QHash<qint64, EmployeePayYear> year;
        QString message;
        QVERIFY2(ReadEmployeePayYear(db(), 2027, year, &message), qPrintable(message));
        // Only 张三 has dated fields; a worker without them has no entry.
        QCOMPARE(year.size(), 1);
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the test. The months count from 0, so y[3] is April.
        const EmployeePayYear& y = year.value(zhang_);
        QCOMPARE(y[0].siBase, Fen(400000));  // from the year before
        QCOMPARE(y[2].siBase, Fen(400000));
        QCOMPARE(y[3].siBase, Fen(500000));
        // The April row was written without a special deduction, so the 1,000 from 2026-05 must
        // still hold in December.
        QCOMPARE(y[11].specialDeduction, Fen(100000));
        // The flag too starts with its month: off in March, on in April.
        QVERIFY(!y[2].deduct60000 && y[3].deduct60000);
    }

    void attendanceTypedAndFromWorkbook()
    {
        Result r = command(QStringLiteral("attendance"),
                           {file_, QStringLiteral("2027"), QStringLiteral("3"), QStringLiteral("--employee"),
                            QString::number(li_), QStringLiteral("--days"), QStringLiteral("10.5"),
                            QStringLiteral("--of"), QStringLiteral("21")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // By 代号 from the sheet, under its header row.
        r = command(QStringLiteral("attendance"),
                    {file_, QStringLiteral("2027"), QStringLiteral("3"), QStringLiteral("--file"), attendanceBook(),
                     QStringLiteral("--sheet"), QStringLiteral("考勤"), QStringLiteral("--from-row"),
                     QStringLiteral("2"), QStringLiteral("--map"), QStringLiteral("EmployeeNo=F1"),
                     QStringLiteral("--map"), QStringLiteral("Days=F3"), QStringLiteral("--map"),
                     QStringLiteral("Due=F4")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // The command prints how many rows it stored: 张三 and 王五.
        QCOMPARE(r.out, QStringLiteral("2\n"));
        QHash<qint64, Attendance> a;
        QString message;
        QVERIFY(ReadAttendance(db(), YearMonth(2027, 3), a, &message));
        QCOMPARE(a.size(), 3);
        // Days are kept in tenths, so half days stay whole numbers: 21.5 days are 215.
        QCOMPARE(a.value(zhang_).workedTenths, 215);
        QCOMPARE(a.value(zhang_).dueTenths, 220);
        QCOMPARE(a.value(wang_).workedTenths, 110);
        // 李四 isn't among the sheet's stored rows, and the attendance typed before the import must
        // survive it: 10.5 of 21 days.
        QCOMPARE(a.value(li_).workedTenths, 105);
        QCOMPARE(a.value(li_).dueTenths, 210);
        // The same hash is read into again, so it must come back emptied of March, not merely with
        // nothing added.
        QVERIFY(ReadAttendance(db(), YearMonth(2027, 4), a, &message));
        QVERIFY(a.isEmpty());
    }

    void badInputStoresNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");  // a part of what the office reads
        const QStringList from{QStringLiteral("--from"), QStringLiteral("2027"), QStringLiteral("1")};
        // The value goes through UTF-8 because one row passes Chinese text; the setting names are
        // plain ASCII.
        const auto set = [&](const char* n, const char* v) {
            return QStringList{QStringLiteral("set"), QLatin1String(n), QString::fromUtf8(v)} + from;
        };
        QTest::newRow("negative rate") << "payrules" << set("pension-rate", "-0.08") << QStringLiteral("不能为负数");
        QTest::newRow("rate over 1") << "payrules" << set("housing-fund-rate", "1.2") << QStringLiteral("不能大于 1");
        QTest::newRow("base of text") << "payrules" << set("si-base-floor", "四千") << QStringLiteral("必须是数字");
        // Three decimals are refused rather than rounded to 2,000.00, so the office never gets
        // another amount than it typed.
        QTest::newRow("amount to the tenth of a fen")
            << "payrules" << set("minimum-wage", "2000.001") << QStringLiteral("最多两位小数");
        // An overtime rate is the whole multiple of the pay, so 0.5 would be half pay; the other
        // rates are shares and may not pass 1.
        QTest::newRow("overtime under 100 %")
            << "payrules" << set("overtime-restday", "0.5") << QStringLiteral("在 1 到 10 之间");
        QTest::newRow("flag not 0 or 1") << "payrules" << set("minimum-after-insurance", "2")
                                         << QStringLiteral("只能是 0");
        // The message quotes the name as typed, so a misspelling can be seen.
        QTest::newRow("unknown setting") << "payrules" << set("minimum-salary", "2000")
                                         << QStringLiteral("没有名为“minimum-salary”");
        // Written out in full, because from holds a valid month.
        QTest::newRow("month 13") << "payrules" << QStringList{QStringLiteral("set"),  QStringLiteral("minimum-wage"),
                                                               QStringLiteral("2000"), QStringLiteral("--from"),
                                                               QStringLiteral("2027"), QStringLiteral("13")}
                                  << QStringLiteral("月份");
        // Counts on the test having put the pension on column 3 first; column 4 is free, so only
        // the repeated rule can be refused.
        QTest::newRow("rule twice") << "payrules"
                                    << QStringList{QStringLiteral("column"), QStringLiteral("4"),
                                                   QStringLiteral("pension")}
                                    << QStringLiteral("一个规则只能用一列");
        // Column 3 again: it carries the pension rule, and a column with a rule can't take a mark.
        QTest::newRow("rule column marked")
            << "payrules"
            << QStringList{QStringLiteral("mark"), QStringLiteral("3"), QStringLiteral("income"), QStringLiteral("1")}
            << QStringLiteral("不能再标记");
        QTest::newRow("column 31") << "payrules"
                                   << QStringList{QStringLiteral("column"), QStringLiteral("31"),
                                                  QStringLiteral("medical")}
                                   << QStringLiteral("1 到 30");
        // QtTest builds this table before init() runs for its rows, so the worker's id isn't known
        // yet. EMP holds its place until the test puts the id in.
        QTest::newRow("si base of text") << "employee-pay"
                                         << QStringList{QStringLiteral("--employee"), QStringLiteral("EMP"),
                                                        QStringLiteral("--si-base"), QStringLiteral("abc")}
                                                + from
                                         << QStringLiteral("缴费基数 必须是数字");
        QTest::newRow("negative special deduction")
            << "employee-pay"
            << QStringList{QStringLiteral("--employee"), QStringLiteral("EMP"), QStringLiteral("--special-deduction"),
                           QStringLiteral("-100")}
                   + from
            << QStringLiteral("不能为负数");
        // The base and the month are good here, so the worker is the only reason to refuse.
        QTest::newRow("unknown worker") << "employee-pay"
                                        << QStringList{QStringLiteral("--employee"), QStringLiteral("9999"),
                                                       QStringLiteral("--si-base"), QStringLiteral("4000")}
                                               + from
                                        << QStringLiteral("员工不存在");
        // The same month in which the test stores good attendance, so a row written by mistake
        // would stand beside it in stored().
        const QStringList month{QStringLiteral("2027"), QStringLiteral("3")};
        QTest::newRow("days worked over days due")
            << "attendance"
            << month + QStringList{QStringLiteral("--employee"), QStringLiteral("EMP"),  QStringLiteral("--days"),
                                   QStringLiteral("23"),         QStringLiteral("--of"), QStringLiteral("22")}
            << QStringLiteral("大于应出勤天数");
        QTest::newRow("days of text") << "attendance"
                                      << month + QStringList{QStringLiteral("--employee"), QStringLiteral("EMP"),
                                                             QStringLiteral("--days"),     QStringLiteral("二十"),
                                                             QStringLiteral("--of"),       QStringLiteral("22")}
                                      << QStringLiteral("出勤天数“二十”");
        // 0 worked is not more than 0 due, so the comparison of the two lets this through; the
        // days due must be refused on their own.
        QTest::newRow("no days due") << "attendance"
                                     << month + QStringList{QStringLiteral("--employee"), QStringLiteral("EMP"),
                                                            QStringLiteral("--days"),     QStringLiteral("0"),
                                                            QStringLiteral("--of"),       QStringLiteral("0")}
                                     << QStringLiteral("应出勤天数“0”");
        // A worksheet with one good row and one bad one: neither is stored, the bad row is named.
        const auto sheet = [&](const char* s) {
            // BOOK is replaced by the workbook's path in the test. The column map is that of the
            // good import; only the sheet differs.
            return month + QStringList{QStringLiteral("--file"),  QStringLiteral("BOOK"),
                                       QStringLiteral("--sheet"), QString::fromUtf8(s),
                                       QStringLiteral("--map"),   QStringLiteral("EmployeeNo=F1"),
                                       QStringLiteral("--map"),   QStringLiteral("Days=F3"),
                                       QStringLiteral("--map"),   QStringLiteral("Due=F4")};
        };
        // The check on typed days applies to the sheet as well, and the message gives both figures
        // with the row.
        QTest::newRow("sheet: days over due")
            << "attendance" << sheet("超出") << QStringLiteral("第 2 行：出勤天数 23 大于应出勤天数 22");
        QTest::newRow("sheet: unknown number")
            << "attendance" << sheet("无此人") << QStringLiteral("第 2 行：没有代号为“99”的员工");
    }

    void badInputStoresNothing()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Something stored already, which must stay as it is.
        QCOMPARE(command(QStringLiteral("payrules"),
                         {file_, QStringLiteral("column"), QStringLiteral("3"), QStringLiteral("pension")})
                     .rc,
                 0);
        // The same setting and month as the row with 2000.001, so a value stored by mistake would
        // replace this 1,900 and show up in the comparison.
        QCOMPARE(command(QStringLiteral("payrules"),
                         {file_, QStringLiteral("set"), QStringLiteral("minimum-wage"), QStringLiteral("1900"),
                          QStringLiteral("--from"), QStringLiteral("2027"), QStringLiteral("1")})
                     .rc,
                 0);
        // Stored for 张三, while EMP becomes 王五: the bad input meets a month that already has
        // another worker's row.
        QCOMPARE(command(QStringLiteral("attendance"),
                         {file_, QStringLiteral("2027"), QStringLiteral("3"), QStringLiteral("--employee"),
                          QString::number(zhang_), QStringLiteral("--days"), QStringLiteral("20"),
                          QStringLiteral("--of"), QStringLiteral("22")})
                     .rc,
                 0);
        // Taken after the three good commands and before the bad one, so any difference later
        // comes from the bad one.
        const QString before = stored();
        // args is this row's own copy from QFETCH, so the placeholders can be replaced in it
        // directly.
        for (QString& a : args) {
            if (a == QLatin1String("EMP"))
                a = QString::number(wang_);
            else if (a == QLatin1String("BOOK"))
                a = attendanceBook();
        }
        const Result r = command(name, QStringList{file_} + args);
        // Exactly 1, not just anything but 0: the command has to report a refusal.
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The message alone isn't enough: a command could write some rows and then refuse. The
        // text must be the same in all four tables.
        QCOMPARE(stored(), before);
    }
};

// Gives the test a QCoreApplication, which Qt's SQL drivers need, and no GUI. The .moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPayRuleSettings)
#include "TestPayRuleSettings.moc"
