// The pay run with rule columns: a worker's first quarter worked by hand (a move of workshop in March beside a
// namesake, a holiday's piece work, the contribution base, the tax chain of the closed months, damages over their
// cap, the minimum for half a month), the recompute that leaves typed columns alone, and the refusals of a closed
// month.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayExportCommand.h"
#include "payroll/rules/PayRuleCommands.h"
#include "payroll/rules/PayRuleRun.h"
#include "payroll/rules/PayRun.h"
#include "piecework/rules/TaskCommand.h"
#include "store/DataFile.h"
#include "workbook/WorkbookReader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// Runs the pay calculation with rule columns on a fresh data file for each test and compares the
// results with figures worked out by hand. Set-up goes mostly through the same command functions a
// user would call, which take the file's path, while direct SQL on the connection named here
// plants typed values and reads results back. Months build on each other: piece work is recorded,
// the pay run fills the sheet, the month is archived and closed, and the next month's tax counts
// on from there. The tests also cover recomputing, the tax workbook, the export and what is
// refused.
const QString kConn = QStringLiteral("pay_rule_run_test");

// Fetched by name at each use, so nothing keeps a handle after cleanup closes the file.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// The code starts at -1, so a result no command has filled cannot pass for success, which is 0.
struct Result {
    int rc = -1;
    QString out, err;
};

// A template, so that it accepts both a plain command function such as RunAddTaskCommand and a
// lambda that fixes a leading argument. The streams write into the strings of the result, which
// lets a test check the exact output and the error text.
template <typename F>
Result run(F command, const QStringList& args)
{
    Result r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = command(args, out, err);
    return r;
}

// Binds the command name "payrules". The other names handled by RunPayRuleCommand (employee-pay,
// attendance, tax-sheet) are called through run with a lambda of their own.
Result rules(const QStringList& args)
{
    return run([](const QStringList& a, QTextStream& o,
                  QTextStream& e) { return RunPayRuleCommand(QStringLiteral("payrules"), a, o, e); },
               args);
}

// Columns of the sheet: 2 奖金 (+, income), 3 扣电费 (−, damages), and the rules.
enum Column { Bonus = 2, Fine = 3, TopUp = 5, Premium = 6, Pension = 7, Tax = 8, GivenBack = 9 };

}  // namespace

// Two workers are both called 张三 and start in different workshops, so anything matched by name in
// place of key would mix up their figures. One has a contribution base of 5,000; neither has a
// fixed salary, so all earnings are piece work at 10 a piece.
class TestPayRuleRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The commands get this path, while the helpers use the open connection; both work on the same
    // data.
    QString file_;
    // Database keys, filled again by init for each test's new file.
    qint64 g1_ = 0, g2_ = 0, zhang_ = 0, namesake_ = 0, style_ = 0, proc_ = 0;

    // Months are written "2027-03" throughout: left(4) gives the year 2027 and mid(5) the month
    // 03. The day matters only when the calendar marks it, as 8 March in the quarter test;
    // otherwise the 3rd serves.
    void pieceWork(qint64 employee, const QString& month, int pieces, int day = 3)
    {
        const Result r =
            run(RunAddTaskCommand,
                {file_, QStringLiteral("--employee"), QString::number(employee), QStringLiteral("--style"),
                 QString::number(style_), QStringLiteral("--procedure"), QString::number(proc_),
                 QStringLiteral("--quantity"), QString::number(pieces), QStringLiteral("--year"), month.left(4),
                 QStringLiteral("--month"), month.mid(5), QStringLiteral("--day"), QString::number(day)});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
    }

    // Computes the sheet for the month from what has been recorded so far, so piece work,
    // attendance and calendar days have to be entered before this call.
    void payRun(const QString& month)
    {
        const PayRunResult r = RunPayRun(db(), month.left(4), month.mid(5));
        QVERIFY2(r.ok, qPrintable(r.message));
    }

    // Archives all workshops (scope 0) first and marks the month closed afterwards, the order a
    // real month goes through. The closing row is written by SQL with a fixed time, so the tests
    // depend on no clock. February's expected tax relies on this step, as it counts January's
    // income and the 138 withheld.
    void archiveAndClose(const QString& month)
    {
        const PayArchiveResult a = ArchivePaySheet(db(), month.left(4), month.mid(5), 0);
        QVERIFY2(a.ok, qPrintable(a.message));
        exec(db(),
             QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy) VALUES (?, 1, ?, 'test')"),
             {month, QStringLiteral("2027-04-01T10:00:00")});
    }

    // Pay columns are named by their number, so the number goes inside double quotes; a bare 7
    // would select the constant 7. The key picks the worker, as the name fits two. A NULL cell
    // reads as 0.0.
    double amount(qint64 employee, int column, const QString& month = QStringLiteral("2027-03"))
    {
        return scalar(db(),
                      QStringLiteral("SELECT \"%1\" FROM TPay WHERE EmployeeID = ? AND YearMonth = ?").arg(column),
                      {employee, month})
            .toDouble();
    }

    // Each setting starts in January 2027 and carries on to later months: the 8 % given once here
    // still applies in March.
    void set(const char* name, const char* value)
    {
        const Result r = rules({file_, QStringLiteral("set"), QLatin1String(name), QLatin1String(value),
                                QStringLiteral("--from"), QStringLiteral("2027"), QStringLiteral("1")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
    }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // The order matters: workshops come before the workers that name them, the style before its
    // procedure, and the settings and column rules before any pay run.
    void init()
    {
        file_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        g1_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
        g2_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('成型')"));
        // One statement serves both workers, so they differ in nothing but number and workshop.
        const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary,"
                                           " DateOfHire) VALUES (?, '张三', ?, 1, 0, '2025-05-01')");
        zhang_ = insert(db(), emp, {QStringLiteral("001"), g1_});
        namesake_ = insert(db(), emp, {QStringLiteral("002"), g2_});
        // The ordered quantity is far above the 3,050 pieces that the longest test records.
        style_ = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 100000)"));
        // A price of 10 for one unit turns pieces into pay by a simple factor: 1,000 pieces are
        // 10,000.
        proc_ = insert(db(),
                       QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                      " VALUES (?, 1, '车面', 10, 1)"),
                       {style_});
        set("minimum-wage", "2000");
        set("pension-rate", "0.08");
        set("overtime-holiday", "3");
        set("damages-cap", "0.2");
        // Gives five columns their rules; each must be accepted, since the expected amounts are
        // read from these column numbers.
        for (const auto& [column, rule] :
             {std::pair{TopUp, "minimum-topup"}, std::pair{Premium, "overtime-premium"}, std::pair{Pension, "pension"},
              std::pair{Tax, "income-tax"}, std::pair{GivenBack, "damages"}})
            QCOMPARE(rules({file_, QStringLiteral("column"), QString::number(column), QLatin1String(rule)}).rc, 0);
        // Marked as income, a typed bonus enters the taxable total: the 500 typed in March raises
        // that month's tax from 138 to 153.
        QCOMPARE(rules({file_, QStringLiteral("mark"), QString::number(Bonus), QStringLiteral("income"),
                        QStringLiteral("1")})
                     .rc,
                 0);
        // Marked as damages, a typed fine falls under the cap of 20 %, so the part above it
        // returns through the GivenBack column.
        QCOMPARE(rules({file_, QStringLiteral("mark"), QString::number(Fine), QStringLiteral("damages"),
                        QStringLiteral("1")})
                     .rc,
                 0);
        // The base replaces real earnings in the contribution: 5,000 × 8 % = 400, although
        // January's pay is 10,000 and would give 800.
        const Result base =
            run([](const QStringList& a, QTextStream& o,
                   QTextStream& e) { return RunPayRuleCommand(QStringLiteral("employee-pay"), a, o, e); },
                {file_, QStringLiteral("--employee"), QString::number(zhang_), QStringLiteral("--si-base"),
                 QStringLiteral("5000"), QStringLiteral("--from"), QStringLiteral("2027"), QStringLiteral("1")});
        QVERIFY2(base.rc == 0, qPrintable(base.err));
    }

    void cleanup() { CloseDataFile(kConn); }

    // The rule columns got their captions and signs; a sheet computed by rules holds no typed entries to keep.
    void ruleColumnsAreTitledAndSigned()
    {
        // Starts from the initial captions and signs and lets the file's own set-up change them,
        // so the checks below see what the column commands stored. Columns count from 1 and the
        // arrays from 0, hence Tax - 1 is index 7.
        PayColumnSetup setup = PayColumnSetup::initial();
        QVERIFY(ApplyColumnSetup(db(), setup));
        QCOMPARE(setup.captions[Tax - 1], QStringLiteral("个人所得税"));
        // A sign of -1 means the amount is stored positive and taken off the pay; 1 means it is
        // added.
        QCOMPARE(setup.columnSign[Tax - 1], -1);
        QCOMPARE(setup.columnSign[Pension - 1], -1);
        QCOMPARE(setup.columnSign[TopUp - 1], 1);
        QCOMPARE(setup.columnSign[GivenBack - 1], 1);
        QVERIFY(setup.visible[Premium - 1]);
        pieceWork(zhang_, QStringLiteral("2027-01"), 1000);
        payRun(QStringLiteral("2027-01"));
        TypedOnSheet typed;
        QString message;
        // The run has put amounts into rule columns, such as 400 for the pension, yet they must
        // not count as typed entries that a new run would destroy.
        QVERIFY(TypedOnPaySheet(db(), typed, &message));
        QCOMPARE(typed.rows, 0);
    }

    // Follows both workers through three months in order. Each month needs the one before it
    // closed, because the tax is worked out on the year's totals, at 3 % here, less what was
    // already withheld.
    void firstQuarterByHand()
    {
        // January: 1,000 pieces at 10. Shares 5,000 × 8 % = 400; taxable 10,000 − 5,000 − 400 = 4,600 → 138.
        // The namesake earns nothing: the minimum, 2,000, is topped up.
        pieceWork(zhang_, QStringLiteral("2027-01"), 1000);
        payRun(QStringLiteral("2027-01"));
        QCOMPARE(amount(zhang_, Pension, QStringLiteral("2027-01")), 400.0);
        QCOMPARE(amount(zhang_, Tax, QStringLiteral("2027-01")), 138.0);
        // Earnings of 10,000 are above the minimum of 2,000, so nothing is topped up.
        QCOMPARE(amount(zhang_, TopUp, QStringLiteral("2027-01")), 0.0);
        QCOMPARE(amount(namesake_, TopUp, QStringLiteral("2027-01")), 2000.0);
        archiveAndClose(QStringLiteral("2027-01"));

        // February: 12,000. Cumulative 22,000 − 10,000 − 800 = 11,200 → 336, less 138 withheld: 198.
        pieceWork(zhang_, QStringLiteral("2027-02"), 1200);
        payRun(QStringLiteral("2027-02"));
        QCOMPARE(amount(zhang_, Tax, QStringLiteral("2027-02")), 198.0);
        archiveAndClose(QStringLiteral("2027-02"));

        // March: 张三 moves to the namesake's workshop. 800 pieces, 100 of them on a holiday (300 %: 2,000 more).
        exec(db(), QStringLiteral("UPDATE TEmployee SET GroupID = ? WHERE EmployeeID = ?"), {g2_, zhang_});
        // The day has to be marked before the March run, which finds the premium from it.
        QCOMPARE(run(RunCalendarCommand,
                     {file_, QStringLiteral("set"), QStringLiteral("2027-03-08"), QStringLiteral("holiday")})
                     .rc,
                 0);
        // Split over two days so that only 100 of the 800 pieces fall on the holiday.
        pieceWork(zhang_, QStringLiteral("2027-03"), 700);
        // These pieces earn 100 × 10 = 1,000 as ordinary piece work. At 300 % the day is worth
        // 3,000, so the premium column holds only the remaining 2,000.
        pieceWork(zhang_, QStringLiteral("2027-03"), 100, 8);
        // The namesake: 500 earned in half the month's days; the minimum for them is 1,000.
        pieceWork(namesake_, QStringLiteral("2027-03"), 50);
        // Records 11 of 22 days for the namesake alone, which halves the minimum from 2,000 to
        // 1,000. Without it the top-up would be 1,500 in place of 500.
        const Result days = run([](const QStringList& a, QTextStream& o,
                                   QTextStream& e) { return RunPayRuleCommand(QStringLiteral("attendance"), a, o, e); },
                                {file_, QStringLiteral("2027"), QStringLiteral("3"), QStringLiteral("--employee"),
                                 QString::number(namesake_), QStringLiteral("--days"), QStringLiteral("11"),
                                 QStringLiteral("--of"), QStringLiteral("22")});
        QVERIFY2(days.rc == 0, qPrintable(days.err));
        payRun(QStringLiteral("2027-03"));
        QCOMPARE(amount(zhang_, Premium), 2000.0);
        // Income 8,000 + 2,000; cumulative 32,000 − 15,000 − 1,200 = 15,800 → 474, less 336: 138.
        QCOMPARE(amount(zhang_, Tax), 138.0);
        QCOMPARE(amount(namesake_, TopUp), 500.0);
        // A month of 500 earned and 500 topped up stays far below the 5,000 deducted for each
        // month, so no tax is due.
        QCOMPARE(amount(namesake_, Tax), 0.0);

        // Typed afterwards: a bonus of 500 (income) and a fine of 3,000 (damages); the rule columns computed again.
        exec(db(),
             QStringLiteral("UPDATE TPay SET \"%1\" = 500, \"%2\" = 3000, Memo = '补发' WHERE EmployeeID = ?")
                 .arg(Bonus)
                 .arg(Fine),
             {zhang_});
        // Plants a wrong amount in a rule column. The recompute has to put 400 back there, while
        // the typed bonus, fine and memo stay.
        exec(db(), QStringLiteral("UPDATE TPay SET \"%1\" = 99 WHERE EmployeeID = ?").arg(Pension), {zhang_});
        const Result again = rules({file_, QStringLiteral("recompute"), QStringLiteral("2027"), QStringLiteral("3")});
        QVERIFY2(again.rc == 0, qPrintable(again.err));
        // The output is the number of rows computed, one for each worker.
        QCOMPARE(again.out, QStringLiteral("2\n"));
        // Cumulative 32,500 − 15,000 − 1,200 = 16,300 → 489, less 336: 153. The fine may take 20 % of 10,500 =
        // 2,100; the other 900 is given back.
        QCOMPARE(amount(zhang_, Tax), 153.0);
        QCOMPARE(amount(zhang_, GivenBack), 900.0);
        QCOMPARE(amount(zhang_, Pension), 400.0);
        QCOMPARE(amount(zhang_, Bonus), 500.0);
        // The fine stays on the sheet in full at 3,000. The cap works through the separate 900
        // given back, which leaves 2,100 taken.
        QCOMPARE(amount(zhang_, Fine), 3000.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Memo FROM TPay WHERE EmployeeID = ?"), {zhang_}).toString(),
                 QStringLiteral("补发"));
        // 8,000 + 500 − 3,000 + 2,000 − 400 − 153 + 900
        PayColumnSetup setup = PayColumnSetup::initial();
        QVERIFY(ApplyColumnSetup(db(), setup));
        PayAmounts amounts;
        // Collects the columns into the array TruePay takes, moving from column numbers starting
        // at 1 to indexes starting at 0.
        for (int k = 1; k <= kPayColumnCount; ++k)
            amounts[size_t(k - 1)] = amount(zhang_, k);
        // The signs do the subtracting: 3,000, 400 and 153 are positive on the sheet and come off
        // here, the rest is added to the 8,000 of piece work.
        QCOMPARE(TruePay(QVariant(0.0), QVariant(8000.0), amounts, setup.columnSign), 7847.0);

        // The tax sheet: 张三's cumulative figures, the chain of January and February under the other workshop.
        const QString taxBook = dir_.filePath(QStringLiteral("tax.xlsx"));
        const Result taxed =
            run([](const QStringList& a, QTextStream& o,
                   QTextStream& e) { return RunPayRuleCommand(QStringLiteral("tax-sheet"), a, o, e); },
                {file_, QStringLiteral("2027"), QStringLiteral("3"), QStringLiteral("--out"), taxBook});
        QVERIFY2(taxed.rc == 0, qPrintable(taxed.err));
        QCOMPARE(taxed.out, QStringLiteral("2\n"));
        {
            // The inner block keeps these names local, as the export check further down declares
            // its own reader and table.
            WorkbookReader reader;
            WorksheetTable table;
            QVERIFY(reader.open(taxBook));
            QVERIFY(reader.readSheet(reader.sheetNames().first(), table));
            QStringList head, zhang;
            // The header is found by one of its titles and not by position, so rows above it do no
            // harm. The worker's row is found by its first cell, because his name appears twice.
            for (const QStringList& row : table.rows) {
                if (row.contains(QStringLiteral("累计收入")))
                    head = row;
                if (row.value(0) == QLatin1String("1"))
                    zhang = row;
            }
            QVERIFY2(!head.isEmpty() && !zhang.isEmpty(), "header and 张三's row");
            // Looks a figure up by its column title. A missing title gives index -1, an empty text
            // and so 0.0, which fails every comparison below because none of them expects 0.
            const auto cell = [&](const char* title) {
                return zhang.value(head.indexOf(QString::fromUtf8(title))).toDouble();
            };
            QCOMPARE(cell("本月收入"), 10500.0);
            QCOMPARE(cell("养老保险"), 400.0);
            // January's 10,000, February's 12,000 and March's 10,500. The first two were paid in
            // the old workshop, so the chain follows the worker's key and not the workshop.
            QCOMPARE(cell("累计收入"), 32500.0);
            QCOMPARE(cell("累计减除费用"), 15000.0);
            QCOMPARE(cell("累计社保公积金"), 1200.0);
            QCOMPARE(cell("累计应纳税所得额"), 16300.0);
            QCOMPARE(cell("累计应纳税额"), 489.0);
            // January's 138 and February's 198.
            QCOMPARE(cell("已预扣税额"), 336.0);
            QCOMPARE(cell("本月应预扣税额"), 153.0);
        }

        // Recomputing one column leaves the others as they are.
        exec(db(),
             QStringLiteral("UPDATE TPay SET \"%1\" = 1, \"%2\" = 1 WHERE EmployeeID = ?").arg(Tax).arg(GivenBack),
             {zhang_});
        // The number after the month limits the recompute to that one column.
        QCOMPARE(rules({file_, QStringLiteral("recompute"), QStringLiteral("2027"), QStringLiteral("3"),
                        QString::number(Tax)})
                     .rc,
                 0);
        // Again 153 with a planted 1 in the GivenBack column, so that column is no part of the
        // taxed income; counted in, it would have made 153.03.
        QCOMPARE(amount(zhang_, Tax), 153.0);
        // Still the planted 1 and not 900, which shows the column was left out of this recompute.
        QCOMPARE(amount(zhang_, GivenBack), 1.0);

        // The export shows the rule columns as any column.
        const QString book = dir_.filePath(QStringLiteral("pay.xlsx"));
        // Workshop 0 exports all workshops together.
        const Result exported = run(RunExportPayCommand,
                                    {file_, QStringLiteral("--title"), QStringLiteral("三月"),
                                     QStringLiteral("--workshop"), QStringLiteral("0"), QStringLiteral("--out"), book});
        QVERIFY2(exported.rc == 0, qPrintable(exported.err));
        WorkbookReader reader;
        WorksheetTable table;
        QVERIFY(reader.open(book));
        QVERIFY(reader.readSheet(reader.sheetNames().first(), table));
        // Joining the cells with a bar lets the last check look for "|153", a cell that begins
        // with 153, so a larger number ending in 153 does not match.
        QString all;
        for (const QStringList& row : table.rows)
            all += row.join(QLatin1Char('|')) + QLatin1Char('\n');
        QVERIFY2(all.contains(QStringLiteral("个人所得税")) && all.contains(QStringLiteral("加班工资")),
                 qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("|153")), qPrintable(all));
    }

    // The four shares in one column instead (never both ways), and the employer's shares in the tax sheet.
    void sharesInOneColumnAndTheEmployersShares()
    {
        // Column 7 already holds the pension share from init, so a column for all shares together
        // would take it off twice. The command has to refuse, with return code 1 and a reason.
        Result r = rules({file_, QStringLiteral("column"), QStringLiteral("10"), QStringLiteral("shares")});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QStringLiteral("只能用一种")), qPrintable(r.err));
        // Turning column 7 back into a typed one removes the conflict, and the same request for
        // column 10 then succeeds.
        QCOMPARE(rules({file_, QStringLiteral("column"), QString::number(Pension), QStringLiteral("typed")}).rc, 0);
        QCOMPARE(rules({file_, QStringLiteral("column"), QStringLiteral("10"), QStringLiteral("shares")}).rc, 0);
        set("medical-rate", "0.02");
        set("employer-pension-rate", "0.16");
        pieceWork(zhang_, QStringLiteral("2027-01"), 1000);
        payRun(QStringLiteral("2027-01"));
        // 5,000 × (8 % + 2 %); taxable 10,000 − 5,000 − 500 = 4,500 → 135
        QCOMPARE(amount(zhang_, 10, QStringLiteral("2027-01")), 500.0);
        // Now a typed column, so the run puts no share in it.
        QCOMPARE(amount(zhang_, Pension, QStringLiteral("2027-01")), 0.0);
        QCOMPARE(amount(zhang_, Tax, QStringLiteral("2027-01")), 135.0);
        const QString book = dir_.filePath(QStringLiteral("tax1.xlsx"));
        r = run([](const QStringList& a, QTextStream& o,
                   QTextStream& e) { return RunPayRuleCommand(QStringLiteral("tax-sheet"), a, o, e); },
                {file_, QStringLiteral("2027"), QStringLiteral("1"), QStringLiteral("--out"), book});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        WorkbookReader reader;
        WorksheetTable table;
        QVERIFY(reader.open(book));
        QVERIFY(reader.readSheet(reader.sheetNames().first(), table));
        QStringList head, zhang;
        // Here the header is recognised by the employer's pension title, which is thus required to
        // be present.
        for (const QStringList& row : table.rows) {
            if (row.contains(QStringLiteral("单位养老保险")))
                head = row;
            if (row.value(0) == QLatin1String("1"))
                zhang = row;
        }
        QVERIFY(!head.isEmpty() && !zhang.isEmpty());
        // The employer's share uses the same base: 5,000 × 16 % = 800. It is only reported; the
        // tax above counts the worker's own 500.
        QCOMPARE(zhang.value(head.indexOf(QStringLiteral("单位养老保险"))).toDouble(), 800.0);
        QVERIFY(!head.contains(QStringLiteral("单位医疗保险")));  // no rate given
    }

    // A closed month keeps what it paid: its sheet is not computed again, its settings and attendance not changed.
    void closedMonthIsLeftAsPaid()
    {
        pieceWork(zhang_, QStringLiteral("2027-01"), 1000);
        payRun(QStringLiteral("2027-01"));
        archiveAndClose(QStringLiteral("2027-01"));
        // Replaces the computed 138 with 1, so a recompute that went ahead in spite of the closing
        // would be seen.
        exec(db(), QStringLiteral("UPDATE TPay SET \"%1\" = 1").arg(Tax));
        Result r = rules({file_, QStringLiteral("recompute"), QStringLiteral("2027"), QStringLiteral("1")});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QStringLiteral("已结账")), qPrintable(r.err));
        QCOMPARE(amount(zhang_, Tax, QStringLiteral("2027-01")), 1.0);
        // Counted before the refused change, so the check afterwards proves that no setting was
        // stored along with the error.
        const int settings = scalar(db(), QStringLiteral("SELECT count(*) FROM TPaySetting")).toInt();
        // A new minimum from January would reach back into the closed month, so the start month
        // decides the refusal and not the setting itself; the same value from February is accepted
        // below.
        r = rules({file_, QStringLiteral("set"), QStringLiteral("minimum-wage"), QStringLiteral("2100"),
                   QStringLiteral("--from"), QStringLiteral("2027"), QStringLiteral("1")});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QStringLiteral("已结账")), qPrintable(r.err));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPaySetting")).toInt(), settings);
        // From the next month on it is taken.
        r = rules({file_, QStringLiteral("set"), QStringLiteral("minimum-wage"), QStringLiteral("2100"),
                   QStringLiteral("--from"), QStringLiteral("2027"), QStringLiteral("2")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
    }
};

// Only commands and rules run here, so no display is needed.
QTEST_GUILESS_MAIN(TestPayRuleRun)
#include "TestPayRuleRun.moc"
