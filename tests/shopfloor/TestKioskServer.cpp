// The kiosk's login on a server set up with docs/server-grants.sql: it reads no table, not even with psql in hand,
// and gets one worker's month, the same as the owner sees it, only through the server's function that checks the
// badge with the key the server keeps. Runs in the suite's server pass only.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "shell/ScreenRegistry.h"
#include "shopfloor/UKiosk.h"
#include "store/DataFile.h"

#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using namespace pw;
using pwtest::insert;

namespace {

using Run = pwtest::ProgramRun;

// Output trimmed: psql and the command end theirs with a line break.
Run run(const QString& program, const QStringList& args)
{
    Run r = pwtest::runProgram(program, args);
    r.out = r.out.trimmed();
    r.err = r.err.trimmed();
    return r;
}

// Picks the highest installed version. The folder names are sorted as numbers because as text "9"
// would come after "16". With no version installed, value() gives an empty string and the path
// leads to no program.
QString psqlPath()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(versions.value(versions.size() - 1));
}

// ON_ERROR_STOP makes psql end with a non-zero code at the first failing statement; without it a
// script run with -f could fail halfway and still return 0. -X keeps a user's own psqlrc from
// changing the output, and -At leaves bare values without headers or alignment.
Run psql(const QString& url, const QStringList& args)
{
    return run(psqlPath(), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                                       QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")}
                               + args + QStringList{QStringLiteral("-d"), url});
}

// Runs the command-line program that lies in the same folder as this test program.
Run cli(const QStringList& args)
{
    return run(QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli"), args);
}

}  // namespace

// One long test plays three logins in turn: the owner fills the database, the admin applies the
// grants script and creates a kiosk login, and that login is then tried through the command line,
// the kiosk window and plain psql. The steps build on each other, so their order matters.
class TestKioskServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void kioskReadsOneWorkerThroughTheServer()
    {
        if (!pwtest::onServer())
            QSKIP("the kiosk's login is a server's");
        const QString owner = pwtest::freshDataFile(m_dir);
        const QString db = owner.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
        QString badge, left, coupon;
        {
            // The block ends the life of the connection handle c before the owner's connection is
            // closed below.
            QString error;
            QVERIFY2(OpenDataFile(owner, QStringLiteral("owner"), &error), qPrintable(error));
            QSqlDatabase c = QSqlDatabase::database(QStringLiteral("owner"));
            const qint64 group = insert(c, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
            const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, "
                                               "Salary) VALUES (?, ?, ?, ?, 1500)");
            const qint64 ann = insert(c, emp, {QStringLiteral("001"), QStringLiteral("安"), group, 1});
            // Availability 0 marks a worker who has left; the badge made for this one is genuine
            // and must still be refused.
            const qint64 gone = insert(c, emp, {QStringLiteral("002"), QStringLiteral("旧"), group, 0});
            const qint64 style =
                insert(c, QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K7', 1000)"));
            const qint64 p1 = insert(c,
                                     QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, "
                                                    "UnitNumber) VALUES (?, 1, '车面', 0.337, 1)"),
                                     {style});
            const QString task = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, "
                                                "YearMonth, Day) VALUES (?, ?, ?, ?, ?, ?)");
            // November: 30 × 0.337 = 10.11 in piecework, and with the salary of 1500 the net pay
            // of 1510.11 looked for below.
            insert(c, task, {ann, style, p1, 30, QStringLiteral("2026-11"), 9});
            // November is calculated, archived and closed before the price changes further down,
            // so its pay stands at the old price.
            QVERIFY(RunPayRun(c, QStringLiteral("2026"), QStringLiteral("11")).ok);
            QVERIFY(ArchivePaySheet(c, QStringLiteral("2026"), QStringLiteral("11"), 0).ok);
            insert(c, QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneBy) VALUES ('2026-11', 1, 't')"));
            BundleRun bundles;
            bundles.styleId = style;
            bundles.perBundle = 7;
            bundles.quantity = 7;
            QVERIFY(MakeBundles(c, bundles).ok);
            const QByteArray key = ScanKey(c, true, &error);
            QVERIFY2(!key.isEmpty(), qPrintable(error));
            badge = BadgeCode(key, ann);
            left = BadgeCode(key, gone);
            coupon = CouponCode(key, ReadStyleBundles(c, style).bundles.at(0).bundleId, p1);
            ScanSession scans(c, YearMonth(2026, 12));
            scans.setDay(4);
            QCOMPARE(scans.scan(badge).kind, ScanOutcome::Kind::Worker);
            QCOMPARE(scans.scan(coupon).kind, ScanOutcome::Kind::Counted);
            // Five more pieces entered without a coupon. December then has 7 + 5 = 12 pieces but
            // only one counted coupon, so the two figures checked later cannot be mixed up.
            insert(c, task, {ann, style, p1, 5, QStringLiteral("2026-12"), 6});
            // Repriced: 0.4 from December, 0.5 from January (the current price); November keeps 0.337.
            const QString price =
                QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, ?, ?)");
            // Months are compared as text, and "0000-00" sorts before every real month, so this
            // price holds from the start until December's takes over.
            insert(c, price, {p1, QStringLiteral("0000-00"), 0.337});
            insert(c, price, {p1, QStringLiteral("2026-12"), 0.4});
            insert(c, price, {p1, QStringLiteral("2027-01"), 0.5});
            // With the current price at 0.5, a view that took it for December would show 12 × 0.5
            // = 6.00 instead of 4.80.
            pwtest::exec(c, QStringLiteral("UPDATE TProcedure SET UnitPrice = 0.5 WHERE ProcedureID = ?"), {p1});
        }
        CloseDataFile(QStringLiteral("owner"));

        const QString admin = pwtest::testServer().url(db, QStringLiteral("pw_admin"));
        Run r = psql(admin, {QStringLiteral("-f"), QStringLiteral(PW_SOURCE_DIR "/docs/server-grants.sql")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // Roles belong to the whole PostgreSQL server, not to one database, so the database name
        // in front keeps this one apart from those of other test databases.
        const QString role = db + QStringLiteral("_kiosk_pc");
        // The login gets its rights only through membership in the kiosk role named after the
        // database. That role has to exist by now, or the statement fails, so the grants script
        // runs first.
        r = psql(admin, {QStringLiteral("-c"), QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2_kiosk").arg(role, db)});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QString kiosk = pwtest::testServer().url(db, role);

        // The same view as the owner's, read through the server's function.
        const QStringList month{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
                                QStringLiteral("12")};
        // The owner's output is the yardstick: the kiosk login must give the same text for the
        // same badge and month.
        const Run mine = cli(QStringList{QStringLiteral("worker"), owner, badge} + month);
        QVERIFY2(mine.rc == 0, qPrintable(mine.err));
        const Run shown = cli(QStringList{QStringLiteral("worker"), kiosk, badge} + month);
        QVERIFY2(shown.rc == 0, qPrintable(shown.err));
        QCOMPARE(shown.out, mine.out);
        QVERIFY2(shown.out.contains(QStringLiteral("本月合计\t4.80")), qPrintable(shown.out));  // 12 × 0.4
        QVERIFY2(shown.out.contains(QStringLiteral("已计工票 1 张")), qPrintable(shown.out));
        QVERIFY2(shown.out.contains(QStringLiteral("2026-11 实发工资\t1510.11")), qPrintable(shown.out));

        // Refusals in the kiosk's words.
        const struct {
            // Three ways to be refused: a badge signed with a different key, the genuine badge of
            // a worker who has left, and a genuine coupon shown where a badge is expected.
            QString code, said;
        } refused[] = {{BadgeCode(QByteArray(32, 'k'), 1), QStringLiteral("无法识别的工牌")},
                       {left, QStringLiteral("旧 已离职")},
                       {coupon, QStringLiteral("这是工票")}};
        for (const auto& c : refused) {
            const Run no = cli(QStringList{QStringLiteral("worker"), kiosk, c.code} + month);
            // A refusal ends with code 1 and speaks on the error stream only; the empty standard
            // output proves that no figures came along with it.
            QCOMPARE(no.rc, 1);
            QVERIFY2(no.err.contains(c.said), qPrintable(no.err));
            QVERIFY(no.out.isEmpty());
        }

        // The kiosk window itself on that login, as a scanner types the badge.
        {
            // The window lives in this block so that it is destroyed before its connection is
            // closed.
            QString error;
            QVERIFY2(OpenDataFile(kiosk, MainConnectionName, &error), qPrintable(error));
            TFKiosk screen;
            screen.setMonth(YearMonth(2026, 12));
            screen.show();
            QTest::keyClicks(&screen, badge);
            QTest::keyClick(&screen, Qt::Key_Return);
            QCOMPARE(screen.pages()->currentIndex(), 1);
            QCOMPARE(screen.lbTotal()->text(), QStringLiteral("本月计件合计：4.80 元"));
            QCOMPARE(screen.gridCoupons()->rowCount(), 1);
        }
        CloseDataFile(MainConnectionName);

        // Nothing else: no table, not the key, not the badge check on its own.
        for (const char* sql :
             {"select count(*) from ttasklist", "select count(*) from temployee", "select keytext from tscankey",
              "select count(*) from tpaybak", "select * from pw_scan_decode('E2222222222')"}) {
            // The exit code alone would not do, since a misspelt table or a failed connection also
            // gives a non-zero one. The text shows that it was the rights that stopped the query.
            const Run no = psql(kiosk, {QStringLiteral("-c"), QString::fromLatin1(sql)});
            QVERIFY2(no.rc != 0 && no.err.contains(QStringLiteral("permission denied")), sql);
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestKioskServer)
#include "TestKioskServer.moc"
