// The kiosk driven as a scanner types: a badge shows that worker's month only, at the statement's figures to the
// fen; the next badge replaces it; a mistyped one is refused; the timer brings "请扫描工牌" back; only the
// office's password closes the window.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayRun.h"
#include "payroll/slips/PaySlips.h"
#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "settings/LoginCredentials.h"
#include "settings/RegistryStore.h"
#include "shell/ScreenRegistry.h"
#include "shopfloor/UKiosk.h"
#include "store/DataFile.h"
#include "ui/ScriptedPrompter.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace pw;
using pwtest::insert;

namespace {

// Gives one entry for each cell, row by row, with an empty string where a cell has no item. The
// list is therefore empty only when the table has no rows or no columns, which is how a cleared
// table is told from one with blank cells.
QStringList cells(QTableWidget* t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

}  // namespace

// Each test gets a fresh database with two workers whose work went in through real coupon scans,
// and a kiosk window opened on March 2027. Expected totals are read from the pay statements rather
// than written as constants, so the kiosk is held to the payroll's own rounding.
class TestKiosk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        WriteRegString(QStringLiteral("UserID"), QStringLiteral("office"), regkeys::Login);
        // Only the hash of the password is stored; the unlocking test types the plain text and
        // relies on the two matching.
        WriteRegString(QStringLiteral("Password"), HashLoginPassword(QStringLiteral("ab12"), 1000), regkeys::Login);
    }

    void init()
    {
        const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("kiosk%1.db").arg(++m_n));
        QString error;
        QVERIFY2(OpenDataFile(path, MainConnectionName, &error), qPrintable(error));
        QSqlDatabase db = MainConnection();
        const qint64 group = insert(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
        const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                           " VALUES (?, ?, ?, 1)");
        m_ann = insert(db, emp, {QStringLiteral("001"), QStringLiteral("安"), group});
        m_bob = insert(db, emp, {QStringLiteral("002"), QStringLiteral("博"), group});
        const qint64 style =
            insert(db, QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K7', 500)"));
        const QString proc = QStringLiteral(
            "INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber) VALUES (?, ?, ?, ?, 1)");
        const qint64 p1 = insert(db, proc, {style, 1, QStringLiteral("车面"), 0.337});
        const qint64 p2 = insert(db, proc, {style, 2, QStringLiteral("打边"), 0.215});
        BundleRun run;
        run.styleId = style;
        run.perBundle = 9;
        run.quantity = 18;
        // 18 pieces at 9 to a bundle make two bundles. They must exist before the coupons below,
        // which are built from the bundle ids read back from the database.
        QVERIFY(MakeBundles(db, run).ok);
        const QByteArray key = ScanKey(db, true, &error);
        m_badgeAnn = BadgeCode(key, m_ann);
        m_badgeBob = BadgeCode(key, m_bob);
        const StyleBundles bundles = ReadStyleBundles(db, style);
        ScanSession scans(db, YearMonth(2027, 3));
        scans.setDay(8);
        // A badge opens the turn of its worker, and the coupons after it count for that worker
        // until the next badge. Ann gets bundle 1 on the first procedure and bundle 2 on the
        // second, 9 × 0.337 = 3.033 and 9 × 0.215 = 1.935 before rounding; Bob gets bundle 2 on
        // the first procedure, 3.033.
        QCOMPARE(scans.scan(m_badgeAnn).kind, ScanOutcome::Kind::Worker);
        QCOMPARE(scans.scan(CouponCode(key, bundles.bundles.at(0).bundleId, p1)).kind, ScanOutcome::Kind::Counted);
        QCOMPARE(scans.scan(CouponCode(key, bundles.bundles.at(1).bundleId, p2)).kind, ScanOutcome::Kind::Counted);
        QCOMPARE(scans.scan(m_badgeBob).kind, ScanOutcome::Kind::Worker);
        QCOMPARE(scans.scan(CouponCode(key, bundles.bundles.at(1).bundleId, p1)).kind, ScanOutcome::Kind::Counted);
        QVERIFY(RunPayRun(db, QStringLiteral("2027"), QStringLiteral("03")).ok);

        m_prompter.clear();
        m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
        // Held by a QPointer, not a unique_ptr, because the window destroys itself once the right
        // password is given. The pointer then turns null.
        m_kiosk = new TFKiosk;
        m_kiosk->setMonth(YearMonth(2027, 3));
        m_kiosk->showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(m_kiosk));
    }

    void cleanup()
    {
        // Deleting null does nothing, so this also holds after a test in which the window has
        // already gone. The window goes first, then the prompter and the connection it works with.
        delete m_kiosk.data();
        m_scope.reset();
        CloseDataFile(MainConnectionName);
    }

    void badgesAsAScannerTypesThem()
    {
        QCOMPARE(m_kiosk->pages()->currentIndex(), 0);
        QCOMPARE(m_kiosk->lbPrompt()->text(), QStringLiteral("请扫描工牌"));
        QVERIFY(m_kiosk->isFullScreen());

        type(m_badgeAnn);
        QCOMPARE(m_kiosk->pages()->currentIndex(), 1);
        QVERIFY(m_kiosk->tmBack()->isActive());
        QCOMPARE(m_kiosk->tmBack()->interval(), 30000);
        QVERIFY2(m_kiosk->lbWorker()->text().contains(QStringLiteral("安")), qPrintable(m_kiosk->lbWorker()->text()));
        QCOMPARE(m_kiosk->lbTotal()->text(), QStringLiteral("本月计件合计：%1 元").arg(statementTotal(m_ann)));
        QCOMPARE(m_kiosk->gridCoupons()->rowCount(), 2);
        // Column 0 holds the day of the scan, the 8th as set on the scan session.
        QCOMPARE(m_kiosk->gridCoupons()->item(0, 0)->text(), QStringLiteral("8"));
        QCOMPARE(m_kiosk->gridCoupons()->item(0, 2)->text(), QStringLiteral("1"));  // bundle 1

        // The next badge: that worker only, nothing of the one before.
        type(m_badgeBob);
        QCOMPARE(m_kiosk->pages()->currentIndex(), 1);
        QVERIFY(m_kiosk->lbWorker()->text().contains(QStringLiteral("博")));
        QVERIFY(!m_kiosk->lbWorker()->text().contains(QStringLiteral("安")));
        QCOMPARE(m_kiosk->lbTotal()->text(), QStringLiteral("本月计件合计：%1 元").arg(statementTotal(m_bob)));
        QCOMPARE(m_kiosk->gridLines()->rowCount(), 1);
        QCOMPARE(m_kiosk->gridCoupons()->rowCount(), 1);

        // A mistyped badge: refused clearly, and the last worker's figures are gone.
        QString typo = m_badgeAnn;
        // Replaces the third character with Z, or with Y if it is already Z, so the code is sure
        // to differ from the real badge.
        typo[2] = typo[2] == QLatin1Char('Z') ? QLatin1Char('Y') : QLatin1Char('Z');
        type(typo);
        QCOMPARE(m_kiosk->pages()->currentIndex(), 0);
        QVERIFY2(m_kiosk->lbRefusal()->text().contains(QStringLiteral("无法识别的工牌")),
                 qPrintable(m_kiosk->lbRefusal()->text()));
        QVERIFY(cells(m_kiosk->gridLines()).isEmpty() && m_kiosk->lbTotal()->text().isEmpty());

        // 30 s without a scan: back to the prompt.
        type(m_badgeAnn);
        QCOMPARE(m_kiosk->pages()->currentIndex(), 1);
        // Fires the timer's signal directly instead of waiting out the 30 seconds.
        QMetaObject::invokeMethod(m_kiosk->tmBack(), "timeout");
        QCOMPARE(m_kiosk->pages()->currentIndex(), 0);
        QVERIFY(m_kiosk->lbWorker()->text().isEmpty() && m_kiosk->lbRefusal()->text().isEmpty());
    }

    void onlyTheOfficePasswordLeaves()
    {
        QPointer<TFKiosk> kiosk = m_kiosk;
        // A plain close request must be turned down: the window stays alive and visible, with no
        // password asked for in this step.
        kiosk->close();  // what Alt+F4 asks
        QVERIFY(kiosk && kiosk->isVisible());
        m_prompter.pushInput(QStringLiteral("wrong"));
        QTest::keyClick(kiosk, Qt::Key_Escape);
        QVERIFY(kiosk && kiosk->isVisible());
        QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("密码不对，工人查询继续。")});
        // Cancelling the password dialog counts as no answer, and the window stays.
        m_prompter.pushInputCancel();
        QTest::keyClick(kiosk, Qt::Key_Escape);
        QVERIFY(kiosk && kiosk->isVisible());

        QSignalSpy unlocked(kiosk.data(), &TFKiosk::unlocked);
        // The blanks around the password are deliberate: the kiosk has to accept it with them.
        m_prompter.pushInput(QStringLiteral(" ab12 "));
        QTest::keyClick(kiosk, Qt::Key_Escape);
        QCOMPARE(unlocked.size(), 1);
        // The signal arrives during the key press, but the window may be destroyed only when the
        // event loop runs, so this polls until the pointer is null.
        QTRY_VERIFY(!kiosk);
    }

private:
    // Return ends the code, as it does after a scanned one; the characters before it are only
    // collected.
    void type(const QString& code)
    {
        QTest::keyClicks(m_kiosk, code);
        QTest::keyClick(m_kiosk, Qt::Key_Return);
    }

    // The worker's total for March 2027 from the pay statements, with two decimals. If loading
    // fails or there is not exactly one statement, the message is returned in its place, so the
    // caller's comparison fails and shows it.
    QString statementTotal(qint64 employee)
    {
        PieceStatements s;
        QString message;
        if (!LoadPieceStatements(MainConnection(), QStringLiteral("2027-03"), {employee, 0}, s, &message)
            || s.statements.size() != 1)
            return message;
        return QString::number(s.statements.first().total, 'f', 2);
    }

    QTemporaryDir m_dir;
    int m_n = 0;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    QPointer<TFKiosk> m_kiosk;
    qint64 m_ann = 0, m_bob = 0;
    QString m_badgeAnn, m_badgeBob;
};

QTEST_MAIN(TestKiosk)
#include "TestKiosk.moc"
