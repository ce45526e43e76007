// Closing a paid month: offered once the whole month is archived; then every path of the program that would change
// it is refused with the month named (piece-work saves, edits, moves and deletions, the copy of a month, scans, the
// maintenance deletions, the pay run, a new archive), while its archived sheet is still restored to be read. A
// reopening needs a reason and is recorded; the commands of the command-line companion do the same.
#include "TestSql.h"
#include "TestSupport.h"
#include "maintenance/rules/DataDeletion.h"
#include "payroll/rules/MonthClosing.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayCommands.h"
#include "payroll/rules/PayRun.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "piecework/rules/TaskRules.h"
#include "store/ClosedMonths.h"
#include "store/DataFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

const QString kConn = QStringLiteral("month_closing");
const QString kClosed = QStringLiteral("2026年12月已结账：更正请记入本月，或由会计反结账");

QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// What a closed month must keep: its piece work and its archive, row by row.
QList<QVariantList> monthContents()
{
    QList<QVariantList> all =
        pwtest::rows(db(), QStringLiteral("SELECT TaskListID, EmployeeID, Quantity, Day FROM TTaskList"
                                          " WHERE YearMonth = '2026-12' ORDER BY TaskListID"));
    all += pwtest::rows(db(), QStringLiteral("SELECT EmployeeNo, Employee, Pay, \"1\", EmployeeID FROM TPayBak"
                                             " WHERE YearMonth = '2026-12' ORDER BY EmployeeNo"));
    return all;
}

struct CliRun {
    int rc = -1;
    QString out, err;
};

CliRun cli(const QString& name, const QStringList& args)
{
    CliRun r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = RunPayCommand(name, args, out, err);
    return r;
}

}  // namespace

class TestMonthClosing : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    qint64 g1_ = 0, g2_ = 0, zhang_ = 0, li_ = 0, style_ = 0, pro_ = 0, decRow_ = 0, janRow_ = 0;

    TaskRow row(std::optional<qint64> id, const QString& ym, double quantity) const
    {
        TaskRow r;
        r.taskListId = id;
        r.employeeId = zhang_;
        r.styleId = style_;
        r.procedureId = pro_;
        r.quantity = quantity;
        r.yearMonth = ym;
        r.day = 5;
        return r;
    }

    void payAndArchiveDecember()
    {
        const PayRunResult run = RunPayRun(db(), QStringLiteral("2026"), QStringLiteral("12"));
        QVERIFY2(run.ok, qPrintable(run.message));
        const PayArchiveResult archive = ArchivePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), 0);
        QVERIFY2(archive.ok, qPrintable(archive.message));
    }

    void closeDecember()
    {
        payAndArchiveDecember();
        const MonthCloseResult r = CloseMonth(db(), QStringLiteral("2026"), QStringLiteral("12"), QStringLiteral("kj"));
        QVERIFY2(r.ok, qPrintable(r.message));
    }

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        path_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(OpenDataFile(path_, kConn, &error), qPrintable(error));
        g1_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
        g2_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁床')"));
        const QString emp =
            QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary, YearMonth)"
                           " VALUES (?, ?, ?, 1, 1000, '2026-12')");
        zhang_ = insert(db(), emp, {QStringLiteral("1"), QStringLiteral("张三"), g1_});
        li_ = insert(db(), emp, {QStringLiteral("2"), QStringLiteral("李四"), g2_});
        style_ = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 10000)"));
        pro_ =
            insert(db(), QStringLiteral("INSERT INTO TProcedure (StyleID, UnitPrice, UnitNumber) VALUES (?, 0.5, 1)"),
                   {style_});
        const QString task = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity,"
                                            " YearMonth, Day) VALUES (?, ?, ?, ?, ?, 3)");
        decRow_ = insert(db(), task, {zhang_, style_, pro_, 100, QStringLiteral("2026-12")});
        insert(db(), task, {li_, style_, pro_, 40, QStringLiteral("2026-12")});
        janRow_ = insert(db(), task, {zhang_, style_, pro_, 10, QStringLiteral("2027-01")});
    }

    void cleanup() { CloseDataFile(kConn); }

    // 结账 waits until the whole month is archived and the sheet still reads as its archive.
    void closingWaitsForTheWholeArchive()
    {
        const auto close = [] { return CloseMonth(db(), QStringLiteral("2026"), QStringLiteral("12"), QString()); };
        MonthCloseResult r = close();
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("2026年12月的工资表还没有备份")), qPrintable(r.message));

        const PayRunResult run = RunPayRun(db(), QStringLiteral("2026"), QStringLiteral("12"));
        QVERIFY2(run.ok, qPrintable(run.message));
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), g1_).ok);  // one workshop only
        r = close();
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("工资表上有 1 行不在备份中")), qPrintable(r.message));
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), 0).ok);
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 50 WHERE Employee = '李四'"));  // typed after the archive
        r = close();
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("不一致")), qPrintable(r.message));
        QCOMPARE(pwtest::count(db(), QStringLiteral("TMonthClose")), 0);

        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), 0).ok);
        r = close();
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(MonthIsClosed(db(), YearMonth(2026, 12)));
        r = close();
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("2026年12月已经结账了。"));
        QCOMPARE(pwtest::count(db(), QStringLiteral("TMonthClose")), 1);
        // A sheet of another month on the screen does not matter: the archive is the month's record.
        QVERIFY(RunPayRun(db(), QStringLiteral("2027"), QStringLiteral("01")).ok);
        QString why;
        QVERIFY2(PayMonthArchived(db(), YearMonth(2026, 12), &why), qPrintable(why));
    }

    // Every writer of the program is refused for the closed month, with the month named, and nothing of the
    // month changes; the month after it is as writable as ever; its archive is still restored to be read.
    void closedMonthRefusesEveryWriter()
    {
        closeDecember();
        const QList<QVariantList> before = monthContents();

        const auto refusedSave = [&](const TaskRow& r, const char* what) {
            const SaveTaskResult s = SaveTaskWithAllocationCheck(db(), r);
            QVERIFY2(!s.saved, what);
            QCOMPARE(s.message, kClosed);
        };
        refusedSave(row(std::nullopt, QStringLiteral("2026-12"), 5), "a new row");
        refusedSave(row(decRow_, QStringLiteral("2026-12"), 5), "a changed row");
        refusedSave(row(decRow_, QStringLiteral("2027-01"), 100), "a row moved out");
        refusedSave(row(janRow_, QStringLiteral("2026-12"), 10), "a row moved in");
        QCOMPARE(RefuseTaskRowOfClosedMonth(db(), decRow_, QStringLiteral("2026-12")), kClosed);  // a deletion

        const CopyMonthResult copy =
            CopyEmployeeMonth(db(), li_, QStringLiteral("1"), QStringLiteral("2026"), QStringLiteral("12"));
        QVERIFY(!copy.copied);
        QCOMPARE(copy.message, kClosed);

        for (DeletionScope scope :
             {DeletionScope::PieceWorkOfMonth, DeletionScope::PayOfMonth, DeletionScope::EmployeesOfMonth}) {
            const MaintenanceOutcome d = RunDeletion(db(), scope, QStringLiteral("2026-12"));
            QVERIFY(!d.ok);
            QCOMPARE(d.message, kClosed);
        }
        const MaintenanceOutcome all = RunDeletion(db(), DeletionScope::AllWorkingData, QString());
        QVERIFY(!all.ok);
        QCOMPARE(all.message, kClosed);

        const PayRunResult run = RunPayRun(db(), QStringLiteral("2026"), QStringLiteral("12"));
        QVERIFY(!run.ok);
        QCOMPARE(run.message, kClosed);
        const PayArchiveResult archive = ArchivePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), 0);
        QVERIFY(!archive.ok);
        QCOMPARE(archive.message, kClosed);

        // A coupon scanned into the closed month is refused, and stays free.
        {
            QString error;
            const QByteArray key = ScanKey(db(), true, &error);
            QVERIFY2(!key.isEmpty(), qPrintable(error));
            const qint64 bundle = insert(
                db(), QStringLiteral("INSERT INTO TBundle (StyleID, BundleNo, Quantity) VALUES (?, 1, 20)"), {style_});
            ScanSession scan(db(), YearMonth(2026, 12), QDate(2026, 12, 20));
            scan.setDay(20);
            QCOMPARE(scan.scan(BadgeCode(key, zhang_)).kind, ScanOutcome::Kind::Worker);
            const ScanOutcome coupon = scan.scan(CouponCode(key, bundle, pro_));
            QCOMPARE(coupon.kind, ScanOutcome::Kind::Refused);
            QVERIFY2(coupon.line.contains(kClosed), qPrintable(coupon.line));
            QCOMPARE(pwtest::count(db(), QStringLiteral("TBundleCoupon")), 0);
        }
        QCOMPARE(monthContents(), before);

        // The next month goes on.
        QVERIFY(SaveTaskWithAllocationCheck(db(), row(janRow_, QStringLiteral("2027-01"), 12)).saved);
        QVERIFY(SaveTaskWithAllocationCheck(db(), row(std::nullopt, QStringLiteral("2027-01"), 3)).saved);
        QVERIFY(RunPayRun(db(), QStringLiteral("2027"), QStringLiteral("01")).ok);
        // Restored to be looked at and printed, the closed month's sheet reads as it was paid.
        const PayArchiveResult restored = RestorePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), 0);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(restored.rows, 2);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Pay) FROM TPay WHERE YearMonth = '2026-12'")).toDouble(),
                 70.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT EmployeeID FROM TPay WHERE Employee = '李四'")).toLongLong(), li_);
    }

    // 反结账 says why, is recorded with who and when, and lets the month take corrections again; it can be
    // closed again afterwards, and the history keeps all three rows.
    void reopeningSaysWhyAndIsRecorded()
    {
        closeDecember();
        for (const QString& reason : {QString(), QStringLiteral("   ")}) {
            const MonthCloseResult r =
                ReopenMonth(db(), QStringLiteral("2026"), QStringLiteral("12"), QStringLiteral("kj"), reason);
            QVERIFY(!r.ok);
            QCOMPARE(r.message, QStringLiteral("反结账必须写明原因，没有反结账。"));
        }
        QVERIFY(
            !ReopenMonth(db(), QStringLiteral("2026"), QStringLiteral("12"), {}, QString(256, QLatin1Char('x'))).ok);
        QVERIFY(!ReopenMonth(db(), QStringLiteral("2027"), QStringLiteral("01"), {}, QStringLiteral("x")).ok);
        QVERIFY(MonthIsClosed(db(), YearMonth(2026, 12)));

        MonthCloseResult r = ReopenMonth(db(), QStringLiteral("2026"), QStringLiteral("12"), QStringLiteral("会计王"),
                                         QStringLiteral(" 漏记李四的返工 "));
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("漏记李四的返工")), qPrintable(r.message));
        QVERIFY(!MonthIsClosed(db(), YearMonth(2026, 12)));
        const QVariantList last = pwtest::row(
            db(),
            QStringLiteral("SELECT Closed, DoneBy, Reason, DoneAt FROM TMonthClose ORDER BY CloseID DESC LIMIT 1"));
        QCOMPARE(last.at(0).toInt(), 0);
        QCOMPARE(last.at(1).toString(), QStringLiteral("会计王"));
        QCOMPARE(last.at(2).toString(), QStringLiteral("漏记李四的返工"));
        QVERIFY(QDateTime::fromString(last.at(3).toString(), Qt::ISODate).isValid());

        QVERIFY(SaveTaskWithAllocationCheck(db(), row(decRow_, QStringLiteral("2026-12"), 110)).saved);
        // Changed after its archive, the month is archived again before it closes again.
        payAndArchiveDecember();
        r = CloseMonth(db(), QStringLiteral("2026"), QStringLiteral("12"), QStringLiteral("kj"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT Closed FROM TMonthClose ORDER BY CloseID")),
                 (QVariantList{1, 0, 1}));
    }

    // The commands: close and reopen by month, the reason required; exit 1 with the message when refused.
    void commands()
    {
        payAndArchiveDecember();
        CloseDataFile(kConn);
        const QStringList month{path_, QStringLiteral("2026"), QStringLiteral("12")};
        CliRun r = cli(QStringLiteral("close"), month);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("2026年12月已结账")), qPrintable(r.out));
        r = cli(QStringLiteral("close"), month);
        QCOMPARE(r.rc, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("2026年12月已经结账了。"));
        r = cli(QStringLiteral("payrun"), month);
        QCOMPARE(r.rc, 1);
        QCOMPARE(r.err.trimmed(), kClosed);

        r = cli(QStringLiteral("reopen"), month);  // no reason
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--reason TEXT")), qPrintable(r.err));
        r = cli(QStringLiteral("reopen"), month + QStringList{QStringLiteral("--reason"), QString()});
        QCOMPARE(r.rc, 1);
        r = cli(QStringLiteral("reopen"), month + QStringList{QStringLiteral("--reason"), QStringLiteral("补发奖金")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QString error;
        QVERIFY2(OpenDataFile(path_, kConn, &error), qPrintable(error));
        QVERIFY(!MonthIsClosed(db(), YearMonth(2026, 12)));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Reason FROM TMonthClose WHERE Closed = 0")).toString(),
                 QStringLiteral("补发奖金"));
    }
};

QTEST_GUILESS_MAIN(TestMonthClosing)
#include "TestMonthClosing.moc"
