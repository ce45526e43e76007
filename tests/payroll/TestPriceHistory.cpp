// Piece rates dated by month: a later price leaves the earlier months' earnings, pay run and statements as they
// were paid and prices the months it covers; the stored queries keep one row per procedure where they sum over
// all months; refusals change nothing; the command line prints the months it reaches.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "payroll/rules/PriceHistory.h"
#include "payroll/slips/PaySlips.h"
#include "store/DataFile.h"
#include "store/Engine.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

const QString kConn = QStringLiteral("price_history_test");

struct Cli {
    int rc = -1;
    QString out, err;
};

Cli cli(const QStringList& args)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli"), args);
    Cli r;
    if (!p.waitForFinished(120000))
        return r;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

PriceChange change(qint64 procedure, double price, int year, int month)
{
    PriceChange c;
    c.procedureId = procedure;
    c.price = price;
    c.from = YearMonth(year, month);
    return c;
}

}  // namespace

class TestPriceHistory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString file_;
    qint64 group_ = 0, zhang_ = 0, li_ = 0, style_ = 0, other_ = 0, sew_ = 0, glue_ = 0;

    QSqlDatabase db() { return QSqlDatabase::database(kConn); }

    void task(qint64 employee, qint64 style, qint64 procedure, double quantity, const char* month)
    {
        exec(db(),
             QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                            " VALUES (?, ?, ?, ?, ?, 1)"),
             {employee, style, procedure, quantity, QString::fromLatin1(month)});
    }

    double allPay(qint64 employee, const char* month)
    {
        return scalar(db(),
                      QStringLiteral(
                          "SELECT COALESCE(sum(AllPay), 0) FROM VAllPay WHERE EmployeeID = ? AND YearMonth = ?"),
                      {employee, QString::fromLatin1(month)})
            .toDouble();
    }

    double earnings(const char* month)
    {
        return scalar(db(), QStringLiteral("SELECT COALESCE(sum(QuantityPrice), 0) FROM VEmpPro WHERE YearMonth = ?"),
                      {QString::fromLatin1(month)})
            .toDouble();
    }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // Two workers of one workshop; 车缝 at 0.5 and 上胶 at 1.25, worked in December, January and March; a row
    // of 车缝 booked under another style (listed in the earnings, paid by no one).
    void init()
    {
        file_ = pwtest::freshDataFile(dir_, QStringLiteral("d%1.db").arg(QDateTime::currentMSecsSinceEpoch()));
        QString error;
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        group_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        const QString emp = QStringLiteral(
            "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary) VALUES (?, ?, ?, 1, 0)");
        zhang_ = insert(db(), emp, {QStringLiteral("1"), QStringLiteral("张三"), group_});
        li_ = insert(db(), emp, {QStringLiteral("2"), QStringLiteral("李四"), group_});
        style_ = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 1e6)"));
        other_ = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K2', 1e6)"));
        const QString pro = QStringLiteral(
            "INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber) VALUES (?, ?, ?, ?, 1)");
        sew_ = insert(db(), pro, {style_, 1, QStringLiteral("车缝"), 0.5});
        glue_ = insert(db(), pro, {style_, 2, QStringLiteral("上胶"), 1.25});
        task(zhang_, style_, sew_, 100, "2026-12");
        task(li_, style_, sew_, 40, "2026-12");
        task(zhang_, style_, glue_, 10, "2026-12");
        task(zhang_, style_, sew_, 30, "2027-01");
        task(zhang_, style_, sew_, 7, "2027-03");
        task(li_, other_, sew_, 9, "2027-01");
    }

    void cleanup() { CloseDataFile(kConn); }

    // A price from January on: December reads as it was paid (queries, pay run, statement tie), January and
    // later at the new price; the procedure's current price follows; Vcheck keeps one row per procedure.
    void laterPriceKeepsEarlierMonths()
    {
        QVERIFY(RunPayRun(db(), QStringLiteral("2026"), QStringLiteral("12")).ok);
        const double decEarnings = earnings("2026-12");
        QCOMPARE(decEarnings, 100 * 0.5 + 40 * 0.5 + 10 * 1.25);

        const PriceChangeOutcome r = ChangeProcedurePrice(db(), change(sew_, 0.8, 2027, 1));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.months.size(), 2);  // January and March: the other style's row is paid by no one
        QCOMPARE(r.months.at(0).month, QStringLiteral("2027-01"));
        QCOMPARE(r.months.at(0).quantity, 30.0);
        QCOMPARE(r.months.at(0).oldAmount, 30 * 0.5);
        QCOMPARE(r.months.at(0).newAmount, 30 * 0.8);
        QCOMPARE(r.months.at(1).month, QStringLiteral("2027-03"));
        QVERIFY(r.untilMonth.isEmpty());
        QVERIFY(r.sheetsToRedo.isEmpty());  // the sheet in TPay is December's

        QCOMPARE(earnings("2026-12"), decEarnings);
        QCOMPARE(allPay(zhang_, "2026-12"), 100 * 0.5 + 10 * 1.25);
        QCOMPARE(allPay(zhang_, "2027-01"), 30 * 0.8);
        QCOMPARE(allPay(zhang_, "2027-03"), 7 * 0.8);
        // The row under another style is listed, at the price of its month, and paid by no one.
        QCOMPARE(earnings("2027-01"), 30 * 0.8 + 9 * 0.8);
        QCOMPARE(allPay(li_, "2027-01"), 0.0);
        QCOMPARE(
            scalar(db(),
                   QStringLiteral("SELECT UnitPrice FROM VTaskList WHERE YearMonth = '2026-12' AND ProcedureID = ? "
                                  "AND EmployeeID = ?"),
                   {sew_, li_})
                .toDouble(),
            0.5);
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT UnitPrice FROM TProcedure WHERE ProcedureID = ?"), {sew_}).toDouble(),
            0.8);
        QCOMPARE(pwtest::count(db(), QStringLiteral("Vcheck"), QStringLiteral("ProcedureID = %1").arg(sew_)), 1);
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT AllQuantity FROM Vcheck WHERE ProcedureID = ?"), {sew_}).toDouble(),
            177.0);

        // December's sheet and statement still agree; its pay run again gives the same wage.
        PieceStatements st;
        QString message;
        QVERIFY2(LoadPieceStatements(db(), QStringLiteral("2026-12"), {zhang_, 0, 0}, st, &message),
                 qPrintable(message));
        QCOMPARE(st.statements.size(), 1);
        QVERIFY2(!st.statements.first().stale(), qPrintable(st.statements.first().tieText()));
        QVERIFY(RunPayRun(db(), QStringLiteral("2026"), QStringLiteral("12")).ok);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Pay FROM TPay WHERE Employee = '张三'")).toDouble(), 62.5);
        // January's pay run pays the new price, and its statement lines show it.
        QVERIFY(RunPayRun(db(), QStringLiteral("2027"), QStringLiteral("1")).ok);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Pay FROM TPay WHERE Employee = '张三'")).toDouble(), 24.0);
        QVERIFY(LoadPieceStatements(db(), QStringLiteral("2027-01"), {zhang_, 0, 0}, st, &message));
        QCOMPARE(st.statements.first().lines.first().unitPrice, 0.8);
        QVERIFY(!st.statements.first().stale());
    }

    // Dated prices between others: each holds until the next; dating a month again replaces its price; the
    // current price is the latest entry's; the history lists the price before the first change as the earliest.
    void pricesBetweenOthers()
    {
        QVERIFY(ChangeProcedurePrice(db(), change(sew_, 0.9, 2027, 3)).ok);
        const PriceChangeOutcome between = ChangeProcedurePrice(db(), change(sew_, 0.6, 2027, 1));
        QVERIFY2(between.ok, qPrintable(between.message));
        QCOMPARE(between.untilMonth, QStringLiteral("2027-03"));
        QCOMPARE(between.months.size(), 1);  // January only: March has its own price
        QCOMPARE(allPay(zhang_, "2026-12"), 62.5);
        QCOMPARE(allPay(zhang_, "2027-01"), 30 * 0.6);
        QCOMPARE(allPay(zhang_, "2027-03"), 7 * 0.9);
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT UnitPrice FROM TProcedure WHERE ProcedureID = ?"), {sew_}).toDouble(),
            0.9);
        QVERIFY(ChangeProcedurePrice(db(), change(sew_, 0.7, 2027, 3)).ok);
        QCOMPARE(allPay(zhang_, "2027-03"), 7 * 0.7);
        QVector<DatedPrice> history;
        QString error;
        QVERIFY(ProcedurePriceHistory(db(), sew_, history, &error));
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.at(0).fromMonth, QString::fromLatin1(kPriceSinceStart));
        QCOMPARE(history.at(0).unitPrice, 0.5);
        QCOMPARE(PriceFromCaption(history.at(0).fromMonth), QStringLiteral("最早起"));
        QCOMPARE(PriceFromCaption(history.at(2).fromMonth), QStringLiteral("2027年03月起"));
        QCOMPARE(history.at(2).unitPrice, 0.7);
        // A month before every entry (piece work added later to an old month) is paid the earliest price.
        task(zhang_, style_, sew_, 2, "2020-05");
        QCOMPARE(allPay(zhang_, "2020-05"), 1.0);
        // The other procedure was never repriced: no entry, its own price everywhere.
        QVERIFY(ProcedurePriceHistory(db(), glue_, history, &error));
        QVERIFY(history.isEmpty());
    }

    // December paid, archived and closed; January's sheet in TPay. A price dated into December: refused without a
    // back-pay column; with one, December reads as it was paid and each worker's difference of December goes to
    // January's column 5, on the sheet now and at every pay run after, with its statement line.
    void backPayForClosedMonths()
    {
        QVERIFY(RunPayRun(db(), QStringLiteral("2026"), QStringLiteral("12")).ok);
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2026"), QStringLiteral("12"), 0).ok);
        exec(db(), QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy)"
                                  " VALUES ('2026-12', 1, '2027-01-05T10:00:00', 'test')"));
        QVERIFY(RunPayRun(db(), QStringLiteral("2027"), QStringLiteral("1")).ok);
        const QString archive =
            QStringLiteral("SELECT Employee, Pay FROM TPayBak WHERE YearMonth = '2026-12' ORDER BY EmployeeNo");
        const QList<QVariantList> paid = pwtest::rows(db(), archive);
        const double decEarnings = earnings("2026-12");

        PriceChange c = change(sew_, 0.8, 2026, 12);
        PriceChangeOutcome r = ChangeProcedurePrice(db(), c);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("2026年12月已结账")), qPrintable(r.message));
        c.backPayColumn = 5;
        for (const QString& bad : {QStringLiteral("2026-12"), QStringLiteral("2026-11"), QString()}) {
            c.payMonth = bad;
            r = ChangeProcedurePrice(db(), c);
            QVERIFY2(!r.ok, qPrintable(bad));
        }
        QCOMPARE(pwtest::count(db(), QStringLiteral("TProcedurePrice")), 0);
        QCOMPARE(pwtest::count(db(), QStringLiteral("TBackPay")), 0);

        c.payMonth = QStringLiteral("2027-01");
        r = ChangeProcedurePrice(db(), c);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.datedFrom, QStringLiteral("2027-01"));
        const double zhangDue = 100 * (0.8 - 0.5), liDue = 40 * (0.8 - 0.5);  // December's 车缝 at the new price
        QCOMPARE(r.backPayRows, 2);
        QCOMPARE(r.backPay, zhangDue + liDue);
        QVERIFY(r.paySheetTouched);
        // December as it was paid.
        QCOMPARE(earnings("2026-12"), decEarnings);
        QCOMPARE(allPay(zhang_, "2026-12"), 62.5);
        QCOMPARE(pwtest::rows(db(), archive), paid);
        // January at the new price, with the back pay in its column.
        QCOMPARE(allPay(zhang_, "2027-01"), 30 * 0.8);
        const QString column5 = QStringLiteral("SELECT \"5\" FROM TPay WHERE EmployeeID = ?");
        QCOMPARE(scalar(db(), column5, {zhang_}).toDouble(), zhangDue);
        QCOMPARE(scalar(db(), column5, {li_}).toDouble(), liDue);
        QVERIFY(RunPayRun(db(), QStringLiteral("2027"), QStringLiteral("1")).ok);
        QCOMPARE(scalar(db(), column5, {zhang_}).toDouble(), zhangDue);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Pay FROM TPay WHERE EmployeeID = ?"), {zhang_}).toDouble(), 24.0);

        PieceStatements st;
        QString message;
        QVERIFY2(LoadPieceStatements(db(), QStringLiteral("2027-01"), {li_, 0, 0}, st, &message), qPrintable(message));
        QCOMPARE(st.statements.size(), 1);
        const QStringList lines = st.statements.first().backPayTexts();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("补差 2026年12月 K1 车缝：40.0 × (0.800 − 0.500) = 12.00")),
                 qPrintable(lines.first()));

        // The command line: a closed month refused without the column (exit 1), then back pay into January.
        CloseDataFile(kConn);
        const QStringList rate{QStringLiteral("rate"),        file_,
                               QStringLiteral("--procedure"), QString::number(glue_),
                               QStringLiteral("--price"),     QStringLiteral("1.5"),
                               QStringLiteral("--from"),      QStringLiteral("2026"),
                               QStringLiteral("12")};
        Cli cr = cli(rate);
        QCOMPARE(cr.rc, 1);
        QVERIFY2(cr.err.contains(QStringLiteral("2026年12月已结账")), qPrintable(cr.err));
        cr = cli(rate + QStringList{QStringLiteral("--backpay-column"), QStringLiteral("6")});
        QVERIFY2(cr.rc == 0, qPrintable(cr.err));
        QVERIFY2(cr.out.contains(QStringLiteral("2026-12\t已结账\t数量 10.0\t原 12.50\t新 15.00\t补差 2.50")),
                 qPrintable(cr.out));
        QVERIFY2(cr.out.contains(QStringLiteral("记入 2027年01月 工资表第 6 栏")), qPrintable(cr.out));
        QString error;
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"6\" FROM TPay WHERE EmployeeID = ?"), {zhang_}).toDouble(),
                 10 * (1.5 - 1.25));
        QCOMPARE(allPay(zhang_, "2026-12"), 62.5);
    }

    // Another program writing prices straight into the database is held by the database itself: any write that
    // would change the price a closed month's piece work was paid at is refused; writes that reach only open months
    // pass, and so do the program's own change with back pay. Without the guard the same write reprices December.
    void directPriceWritesHeldByDatabase()
    {
        exec(db(), QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy)"
                                  " VALUES ('2026-12', 1, '2027-01-05T10:00:00', 'test')"));
        const double decEarnings = earnings("2026-12");
        const auto write = [this](const QString& sql, QString* error = nullptr) {
            QSqlQuery q(db());
            const bool ok = q.exec(sql);
            if (error)
                *error = q.lastError().text();
            return ok;
        };
        const QString sewPrice =
            QStringLiteral("UPDATE TProcedure SET UnitPrice = 0.9 WHERE ProcedureID = %1").arg(sew_);
        struct Case {
            const char* name;
            QString sql;
        };
        const QList<Case> refusedBeforeDating{
            {"current price of a procedure never dated", sewPrice},
            {"dated before the closed month", QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth,"
                                                             " UnitPrice) VALUES (%1, '2026-11', 0.9)")
                                                  .arg(sew_)},
            {"dated from the start at another price",
             QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID,"
                            " FromMonth, UnitPrice) VALUES (%1, '0000-00', 0.9)")
                 .arg(sew_)},
        };
        for (const Case& c : refusedBeforeDating) {
            QString error;
            QVERIFY2(!write(c.sql, &error), c.name);
            QVERIFY2(error.contains(QStringLiteral("已结账：更正请记入本月")), qPrintable(error));
        }
        QCOMPARE(pwtest::count(db(), QStringLiteral("TProcedurePrice")), 0);
        QVERIFY(write(QStringLiteral("UPDATE TProcedure SET ProName = '车缝2' WHERE ProcedureID = %1").arg(sew_)));
        QVERIFY(write(QStringLiteral("UPDATE TProcedure SET UnitPrice = UnitPrice WHERE ProcedureID = %1").arg(sew_)));

        // The program's change from December: dated from January, December made up by back pay.
        PriceChange c = change(sew_, 0.8, 2026, 12);
        c.backPayColumn = 5;
        c.payMonth = QStringLiteral("2027-01");
        const PriceChangeOutcome r = ChangeProcedurePrice(db(), c);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.backPayRows, 2);
        QCOMPARE(pwtest::count(db(), QStringLiteral("TProcedurePrice")), 2);

        const QString pid = QString::number(sew_);
        const QList<Case> refusedAfterDating{
            {"the earliest price changed", QStringLiteral("UPDATE TProcedurePrice SET UnitPrice = 0.6"
                                                          " WHERE ProcedureID = %1 AND FromMonth = '0000-00'")
                                               .arg(pid)},
            {"the earliest price deleted", QStringLiteral("DELETE FROM TProcedurePrice WHERE ProcedureID = %1"
                                                          " AND FromMonth = '0000-00'")
                                               .arg(pid)},
            {"the new price moved back", QStringLiteral("UPDATE TProcedurePrice SET FromMonth = '2026-12'"
                                                        " WHERE ProcedureID = %1 AND FromMonth = '2027-01'")
                                             .arg(pid)},
            {"a price dated into December", QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth,"
                                                           " UnitPrice) VALUES (%1, '2026-12', 0.8)")
                                                .arg(pid)},
            {"the other procedure's price", QStringLiteral("UPDATE TProcedure SET UnitPrice = 2"
                                                           " WHERE ProcedureID = %1")
                                                .arg(glue_)},
        };
        for (const Case& rc : refusedAfterDating) {
            QString error;
            QVERIFY2(!write(rc.sql, &error), rc.name);
            QVERIFY2(error.contains(QStringLiteral("已结账：更正请记入本月")), qPrintable(error));
        }
        QCOMPARE(earnings("2026-12"), decEarnings);

        // Open months are the office's to change; the current price no longer prices December.
        QVERIFY(write(QStringLiteral("UPDATE TProcedurePrice SET UnitPrice = 0.85 WHERE ProcedureID = %1"
                                     " AND FromMonth = '2027-01'")
                          .arg(pid)));
        QVERIFY(write(QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice)"
                                     " VALUES (%1, '2027-03', 1.0)")
                          .arg(pid)));
        QVERIFY(write(
            QStringLiteral("DELETE FROM TProcedurePrice WHERE ProcedureID = %1 AND FromMonth = '2027-03'").arg(pid)));
        QVERIFY(write(sewPrice));
        QCOMPARE(allPay(zhang_, "2027-01"), 30 * 0.85);
        QCOMPARE(earnings("2026-12"), decEarnings);

        // Without the guard the same write goes through and December no longer reads as it was paid.
        const QStringList drop =
            IsServerConnection(db())
                ? QStringList{QStringLiteral("DROP TRIGGER pw_price_tprocedureprice ON tprocedureprice")}
                : QStringList{QStringLiteral("DROP TRIGGER pw_price_TProcedurePrice_update")};
        for (const QString& d : drop)
            exec(db(), d);
        QVERIFY(write(refusedAfterDating.first().sql));
        QVERIFY(earnings("2026-12") != decEarnings);
    }

    // Refusals name the fault and write nothing.
    void refusals_data()
    {
        QTest::addColumn<qint64>("procedure");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("says");
        QTest::newRow("negative") << qint64(0) << -1.0 << QStringLiteral("不小于 0");
        QTest::newRow("not a number") << qint64(0) << qQNaN() << QStringLiteral("不小于 0");
        QTest::newRow("unknown procedure") << qint64(99999) << 1.0 << QStringLiteral("没有编号为 99999 的工序");
    }
    void refusals()
    {
        QFETCH(qint64, procedure);
        QFETCH(double, price);
        QFETCH(QString, says);
        const PriceChangeOutcome r = ChangeProcedurePrice(db(), change(procedure ? procedure : sew_, price, 2027, 1));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(says), qPrintable(r.message));
        QCOMPARE(pwtest::count(db(), QStringLiteral("TProcedurePrice")), 0);
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT UnitPrice FROM TProcedure WHERE ProcedureID = ?"), {sew_}).toDouble(),
            0.5);
    }

    // The command line prints the procedure, its price and the months reached; wrong usage exits 2.
    void command()
    {
        CloseDataFile(kConn);
        const Cli r = cli({QStringLiteral("rate"), file_, QStringLiteral("--procedure"), QString::number(sew_),
                           QStringLiteral("--price"), QStringLiteral("0.75"), QStringLiteral("--from"),
                           QStringLiteral("2027"), QStringLiteral("1")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).contains(QStringLiteral("车缝")) && lines.at(0).contains(QStringLiteral("0.750"))
                     && lines.at(0).contains(QStringLiteral("2027年01月起")),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("2027-01\t未结账\t数量 30.0\t原 15.00\t新 22.50"));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("2027-03\t")));
        for (const QStringList& bad :
             {QStringList{QStringLiteral("rate"), file_, QStringLiteral("--procedure"), QString::number(sew_)},
              QStringList{QStringLiteral("rate"), file_, QStringLiteral("--procedure"), QString::number(sew_),
                          QStringLiteral("--price"), QStringLiteral("x"), QStringLiteral("--from"),
                          QStringLiteral("2027"), QStringLiteral("1")},
              QStringList{QStringLiteral("rate"), file_, QStringLiteral("--procedure"), QString::number(sew_),
                          QStringLiteral("--price"), QStringLiteral("1"), QStringLiteral("--from"),
                          QStringLiteral("2027"), QStringLiteral("13")}}) {
            const Cli u = cli(bad);
            QCOMPARE(u.rc, 2);
        }
        QString error;
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        QCOMPARE(allPay(zhang_, "2027-01"), 22.5);
        QCOMPARE(allPay(zhang_, "2026-12"), 62.5);
    }
};

QTEST_GUILESS_MAIN(TestPriceHistory)
#include "TestPriceHistory.moc"
