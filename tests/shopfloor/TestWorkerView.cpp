// A worker's own month found by the badge: the same figures as the piece-work statement to the fen, the coupons
// counted with bundle and day, the net pay of the archived months; mistyped, foreign and left badges refused.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "payroll/slips/PaySlips.h"
#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "shopfloor/rules/WorkerView.h"
#include "store/DataFile.h"

#include <QProcess>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;

// Builds a small workshop with known piece work, prices and closed months, then checks what a
// badge code gives back through LoadWorkerView: the worker's own figures, or a reason for refusal.
// Before each test init() makes a new data file, so a test may pay a month or delete a worker
// without touching the next one. The tests share the file through the connection named "kiosk" and
// the members that init() fills. The February figures are held against the piece-work statement,
// and the last test asks for them again through the command-line program in a process of its own.
class TestWorkerView : public QObject {
    Q_OBJECT

    QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("kiosk")); }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // QtTest runs this before each test function, and a failed check here keeps that test's body
    // from running. The steps depend on their order: piece work first, then pay runs and archives,
    // then the closing rows, then the new prices.
    void init()
    {
        // The counter gives each test its own file name, since all of them share one temporary
        // folder.
        m_path = pwtest::freshDataFile(m_dir, QStringLiteral("worker%1.db").arg(++m_n));
        QString error;
        QVERIFY2(OpenDataFile(m_path, QStringLiteral("kiosk"), &error), qPrintable(error));
        const qint64 group = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
        const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary)"
                                           " VALUES (?, ?, ?, ?, 100)");
        m_ann = insert(db(), emp, {QStringLiteral("001"), QStringLiteral("安"), group, 1});
        m_bob = insert(db(), emp, {QStringLiteral("002"), QStringLiteral("博"), group, 1});
        // Availability 0 is what makes this worker's badge come back as Left in badgesRefused().
        m_gone = insert(db(), emp, {QStringLiteral("003"), QStringLiteral("旧"), group, 0});
        const qint64 style =
            insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K7', 1000)"));
        const QString proc = QStringLiteral(
            "INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber) VALUES (?, ?, ?, ?, 1)");
        // Prices whose products are not whole fen: the sum must be rounded once, as the pay run does.
        const qint64 p1 = insert(db(), proc, {style, 1, QStringLiteral("车面"), 0.333});
        const qint64 p2 = insert(db(), proc, {style, 2, QStringLiteral("打边"), 0.125});
        BundleRun run;
        run.styleId = style;
        // 21 pieces in bundles of 7 give 3 bundles, so one coupon counts 7 pieces of one
        // procedure.
        run.perBundle = 7;
        run.quantity = 21;
        QVERIFY(MakeBundles(db(), run).ok);
        const QByteArray key = ScanKey(db(), true, &error);
        QVERIFY2(!key.isEmpty(), qPrintable(error));
        m_badgeAnn = BadgeCode(key, m_ann);
        m_badgeBob = BadgeCode(key, m_bob);
        m_badgeGone = BadgeCode(key, m_gone);
        const StyleBundles bundles = ReadStyleBundles(db(), style);
        QCOMPARE(bundles.bundles.size(), 3);
        // Ann scans two coupons on the 3rd and one on the 5th; a typed row on the 5th too.
        ScanSession scans(db(), YearMonth(2027, 2));
        scans.setDay(3);
        QCOMPARE(scans.scan(m_badgeAnn).kind, ScanOutcome::Kind::Worker);
        QCOMPARE(scans.scan(CouponCode(key, bundles.bundles.at(0).bundleId, p1)).kind, ScanOutcome::Kind::Counted);
        QCOMPARE(scans.scan(CouponCode(key, bundles.bundles.at(1).bundleId, p1)).kind, ScanOutcome::Kind::Counted);
        // Ann's badge is not scanned again: the session keeps its worker when the day changes, so
        // the next coupon still counts for her.
        scans.setDay(5);
        QCOMPARE(scans.scan(CouponCode(key, bundles.bundles.at(2).bundleId, p2)).kind, ScanOutcome::Kind::Counted);
        const QString task = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, "
                                            "YearMonth, Day) VALUES (?, ?, ?, ?, ?, ?)");
        // Typed rows add quantity but no coupon. These 5 pieces bring Ann's 车面 to 19 while her
        // coupons stay at 3; Bob, with typed work alone, has none.
        insert(db(), task, {m_ann, style, p1, 5, QStringLiteral("2027-02"), 5});
        insert(db(), task, {m_bob, style, p2, 40, QStringLiteral("2027-02"), 4});
        // Earlier months, paid and archived: January, and a December.
        insert(db(), task, {m_ann, style, p1, 30, QStringLiteral("2027-01"), 9});
        // 8 × 0.125 = 1.00, which with the salary of 100 gives December's net pay of 101.
        insert(db(), task, {m_ann, style, p2, 8, QStringLiteral("2026-12"), 2});
        // A namesake in the workshop, archived too: the sheets are read by the worker's key, not the name.
        insert(db(),
               QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary)"
                              " VALUES ('009', '安', ?, 1, 500)"),
               {group});
        // The archives must be written before the months are closed, because the database refuses
        // new piece work and archived pay rows for a closed month. The namesake is already in the
        // table, so these sheets hold two workers called 安, with salaries of 100 and 500.
        for (const QString& ym : {QStringLiteral("2026-11"), QStringLiteral("2026-12"), QStringLiteral("2027-01")}) {
            QVERIFY(RunPayRun(db(), ym.left(4), ym.mid(5)).ok);
            QVERIFY(ArchivePaySheet(db(), ym.left(4), ym.mid(5), 0).ok);
        }
        // December and January closed; November archived but open (its pay may still change).
        for (const QString& ym : {QStringLiteral("2026-12"), QStringLiteral("2027-01")})
            insert(db(), QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneBy) VALUES (?, 1, 'test')"),
                   {ym});
        // 打边 repriced: 0.13 from February, 0.2 from March (its current price); the months before keep 0.125.
        const QString price =
            QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, ?, ?)");
        // "0000-00" sorts before any real month, so this row is the price for all months ahead of
        // the first dated change.
        insert(db(), price, {p2, QStringLiteral("0000-00"), 0.125});
        insert(db(), price, {p2, QStringLiteral("2027-02"), 0.13});
        insert(db(), price, {p2, QStringLiteral("2027-03"), 0.2});
        // The current price differs from February's on purpose. A view that took it would total 19
        // × 0.333 + 7 × 0.2 = 7.727, or 7.73, instead of 7.24.
        exec(db(), QStringLiteral("UPDATE TProcedure SET UnitPrice = 0.2 WHERE ProcedureID = ?"), {p2});
    }

    void cleanup() { CloseDataFile(QStringLiteral("kiosk")); }

    void viewEqualsTheStatementToTheFen()
    {
        WorkerView view;
        QString message;
        // The lower-case badge shows that letter case does not matter. February has not been paid
        // yet, so the view needs no pay run.
        QCOMPARE(LoadWorkerView(db(), m_badgeAnn.toLower(), YearMonth(2027, 2), view, &message), BadgeRefusal::None);
        QCOMPARE(view.employee, QStringLiteral("安"));
        QCOMPARE(view.workshop, QStringLiteral("针车"));
        QCOMPARE(view.lines.size(), 2);
        QCOMPARE(view.lines.at(0).procedure, QStringLiteral("1 车面"));
        QCOMPARE(view.lines.at(0).quantity, 19.0);  // 7 + 7 scanned, 5 typed
        // Day 5 has both a typed row of 车面 and a coupon of 打边, so it appears in both lines; within
        // a line a day is listed once.
        QCOMPARE(view.lines.at(0).days, (QList<int>{3, 5}));
        QCOMPARE(view.lines.at(1).days, (QList<int>{5}));
        QCOMPARE(view.coupons.size(), 3);
        QCOMPARE(view.coupons.at(0).bundleNo, 1);
        QCOMPARE(view.coupons.at(0).day, 3);
        QCOMPARE(view.coupons.at(2).procedure, QStringLiteral("2 打边"));
        QCOMPARE(view.coupons.at(2).day, 5);

        // The statement of the same month, once it is paid.
        QVERIFY(RunPayRun(db(), QStringLiteral("2027"), QStringLiteral("02")).ok);
        PieceStatements statements;
        QVERIFY2(LoadPieceStatements(db(), QStringLiteral("2027-02"), {m_ann, 0}, statements, &message),
                 qPrintable(message));
        QCOMPARE(statements.statements.size(), 1);
        const PieceStatement& s = statements.statements.first();
        QCOMPARE(QString::number(view.total, 'f', 2), QString::number(s.total, 'f', 2));
        QCOMPARE(view.total, 7.24);  // 19 × 0.333 + 7 × 0.13 (February's price) = 7.237, rounded once
        double lines = 0;
        for (const WorkerLine& l : view.lines)
            lines += l.amount;
        double statementLines = 0;
        for (const StatementLine& l : s.lines)
            statementLines += l.amount;
        // Both sides are sums of doubles, possibly added in a different order, hence a tolerance
        // instead of equality.
        QVERIFY(qAbs(lines - statementLines) < 1e-9);

        // Closed months, the latest first, at the net pay of their sheets (salary + piece-rate wage here).
        QCOMPARE(view.closedMonths.size(), 2);
        QCOMPARE(view.closedMonths.at(0).yearMonth, QStringLiteral("2027-01"));
        // 30 × 0.333 = 9.99 on top of the salary. Reading the sheet by name could pick up the
        // namesake's 500 instead.
        QCOMPARE(view.closedMonths.at(0).netPay, 100 + 9.99);
        QCOMPARE(view.closedMonths.at(1).yearMonth, QStringLiteral("2026-12"));
        QCOMPARE(view.closedMonths.at(1).netPay, 101.0);

        // Another badge shows only its own worker.
        QCOMPARE(LoadWorkerView(db(), m_badgeBob, YearMonth(2027, 2), view, &message), BadgeRefusal::None);
        QCOMPARE(view.employee, QStringLiteral("博"));
        QCOMPARE(view.lines.size(), 1);
        QCOMPARE(view.total, 5.2);  // 40 × 0.13
        QVERIFY(view.coupons.isEmpty());
    }

    void badgesRefused()
    {
        WorkerView view;
        QString message;
        QString typo = m_badgeAnn;
        // Whatever the fourth character was, it changes: A becomes B and anything else becomes A.
        typo[3] = typo[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QCOMPARE(LoadWorkerView(db(), typo, YearMonth(2027, 2), view, &message), BadgeRefusal::Unreadable);
        QVERIFY2(message.contains(QStringLiteral("无法识别的工牌")), qPrintable(message));
        QCOMPARE(LoadWorkerView(db(), QString(), YearMonth(2027, 2), view, &message), BadgeRefusal::Unreadable);
        // A badge made with another factory's key.
        const QString foreign = BadgeCode(QByteArray(32, 'x'), m_ann);
        QCOMPARE(LoadWorkerView(db(), foreign, YearMonth(2027, 2), view, &message), BadgeRefusal::Unreadable);
        // The coupon is made with the factory's own key, so it is refused for being a coupon, and
        // the message says so although the refusal kind is the same as for a mistyped badge.
        const QString coupon = CouponCode(ScanKey(db(), false, nullptr), 1, 1);
        QCOMPARE(LoadWorkerView(db(), coupon, YearMonth(2027, 2), view, &message), BadgeRefusal::Unreadable);
        QVERIFY2(message.contains(QStringLiteral("工票")), qPrintable(message));
        QCOMPARE(LoadWorkerView(db(), m_badgeGone, YearMonth(2027, 2), view, &message), BadgeRefusal::Left);
        QCOMPARE(message, QStringLiteral("旧 已离职，工牌已停用：请找办公室"));
        // Bob's piece work stays in the table; with his employee row gone, a correctly made badge
        // gives Unknown and no lines.
        exec(db(), QStringLiteral("DELETE FROM TEmployee WHERE EmployeeID = ?"), {m_bob});
        QCOMPARE(LoadWorkerView(db(), m_badgeBob, YearMonth(2027, 2), view, &message), BadgeRefusal::Unknown);
        QVERIFY(view.lines.isEmpty());
    }

    // The command line prints the same view, and refuses what the kiosk refuses.
    void commandLine()
    {
        if (pwtest::onServer())
            QSKIP("the command line's view is that of the rules above; run once on a data file");
        // The other process opens the file by itself, so this connection lets go of it first.
        CloseDataFile(QStringLiteral("kiosk"));
        QProcess p;
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli");
        p.start(cli, {QStringLiteral("worker"), m_path, m_badgeAnn, QStringLiteral("--year"), QStringLiteral("2027"),
                      QStringLiteral("--month"), QStringLiteral("2")});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.startsWith(QStringLiteral("001 安 针车 2027-02\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("本月合计\t7.24\n")), qPrintable(out));  // 19 × 0.333 + 7 × 0.13
        QVERIFY2(out.contains(QStringLiteral("已计工票 3 张\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("2027-01 实发工资\t109.99\n")), qPrintable(out));
        // No month is given this time, as the refusal does not depend on one. The process object
        // can be started again because its first run has finished.
        p.start(cli, {QStringLiteral("worker"), m_path, m_badgeGone});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("已离职")));
        // A refusal goes to the error stream with exit code 1, and standard output stays empty.
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

private:
    // Deletes the folder with all the test files when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_n = 0;
    QString m_path;
    qint64 m_ann = 0, m_bob = 0, m_gone = 0;
    QString m_badgeAnn, m_badgeBob, m_badgeGone;
};

// Supplies main() and the application object that applicationDirPath() relies on. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestWorkerView)
#include "TestWorkerView.moc"
