// Bundles of a style, the codes of coupons and badges, and scan entry: rules on a real data file.
#include "maintenance/rules/DataDeletion.h"
#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QtTest>

using namespace pw;
using pwtest::count;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {
// Connection name shared by init(), db() and cleanup().
const QString kConn = QStringLiteral("bundles_fixture");
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}
}  // namespace

// Calls the bundle, code and scan functions directly instead of through the commands. Each test
// and data row starts with one employee, one style and two procedures in a new data file.
class TestBundles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }
    void init();
    void cleanup() { CloseDataFile(kConn); }

    void splitsThePlanIntoNumberedBundles();
    void refusedRunsStoreNothing_data();
    void refusedRunsStoreNothing();
    void codesAreShortAndDecodeOnlyWithTheirKey();
    void scanSavesThroughTheTypedRowsPath();
    void scanRefusals();
    void deletedPieceWorkFreesItsCoupon();
    void overAllocatedCouponIsRefusedWhole();
    void bundlesWithCountedCouponsAreKept();
    void couponPieces_data();
    void couponPieces();
    void couponCarriesThePiecesOfItsProcedure();

private:
    // Reads the data file's key, with which a test makes the codes that a session on the same file
    // will accept.
    QByteArray key();
    QTemporaryDir m_dir;
    // Keys of the rows that init() inserts; the tests address employee, style and procedures
    // through them.
    qint64 m_emp = 0, m_style = 0, m_proc1 = 0, m_proc2 = 0;
};

void TestBundles::init()
{
    // Static, so that each run of init() gets a new file name: b1.db, b2.db and so on.
    static int n = 0;
    const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("b%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(path, kConn, &error), qPrintable(error));
    m_emp = insert(db(), QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                        " VALUES ('007', '李四', 1, 1)"));
    // Many expected figures rest on this plan of 105, such as the 60 left after 45 are bundled or
    // the 45 left after 60 are typed.
    m_style =
        insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('K1', '黑', 105)"));
    // The unit number is fixed at 1, so coupons of these two procedures pay exactly the pairs of
    // the bundle.
    const QString proc = QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                        " VALUES (?, ?, ?, ?, 1)");
    m_proc1 = insert(db(), proc, {m_style, 1, QStringLiteral("裁片"), 0.5});
    m_proc2 = insert(db(), proc, {m_style, 2, QStringLiteral("车面"), 1.25});
}

QByteArray TestBundles::key()
{
    QString error;
    const QByteArray k = ScanKey(db(), true, &error);
    // QVERIFY2 returns without a value when it fails, which a function returning QByteArray does
    // not allow, hence the lambda. A failure is recorded, but key() still returns and the test
    // goes on with an empty key.
    [&] { QVERIFY2(!k.isEmpty(), qPrintable(error)); }();
    return k;
}

void TestBundles::splitsThePlanIntoNumberedBundles()
{
    BundleRun run;
    run.styleId = m_style;
    run.perBundle = 20;
    run.quantity = 45;
    run.color = QStringLiteral("红");
    run.size = QStringLiteral("38");
    MakeBundlesResult r = MakeBundles(db(), run);
    QVERIFY2(r.ok, qPrintable(r.message));
    // 20, 20 and the remainder 5.
    QCOMPARE(r.bundles.size(), 3);
    QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT Quantity FROM TBundle ORDER BY BundleNo")),
             (QVariantList{20, 20, 5}));
    // The remainder bundle carries the colour and size of the run like the full ones.
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Color || Size FROM TBundle WHERE BundleNo = 3")).toString(),
             QStringLiteral("红38"));

    // Without a quantity the rest of the plan (105 - 45 = 60), numbered on; no colour: the style's.
    run = BundleRun{};
    // The run was reset above, which clears the quantity, colour and size of the first call. 60 in
    // bundles of 25 gives 25, 25 and 10.
    run.styleId = m_style;
    run.perBundle = 25;
    r = MakeBundles(db(), run);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT BundleNo || ':' || Quantity FROM TBundle ORDER BY BundleNo")),
             (QVariantList{"1:20", "2:20", "3:5", "4:25", "5:25", "6:10"}));
    const StyleBundles listed = ReadStyleBundles(db(), m_style);
    QVERIFY(listed.ok);
    // Both runs together: 45 + 60 = 105, the whole plan.
    QCOMPARE(listed.bundled, 105);
    // Index 4 is bundle number 5, from the run without a colour, so it shows the style's 黑.
    QCOMPARE(listed.bundles.at(4).color, QStringLiteral("黑"));

    // Numbers go on after the highest one left, and per style.
    QVERIFY(DeleteBundles(db(), m_style, {6}).ok);
    // Bundle 6 is gone and the plan is raised, so there is room for another run. The highest
    // number left is 5, and the new bundle therefore gets 6 again.
    exec(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = 200 WHERE StyleID = ?"), {m_style});
    run.quantity = 1;
    r = MakeBundles(db(), run);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.bundles.first().bundleNo, 6);
    // A second style with a plan of 9 and no bundles: its numbers start at 1 although the first
    // style has used up to 6.
    const qint64 other = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K2', 9)"));
    run.styleId = other;
    // Without a quantity the run takes the whole plan. 9 is less than the 25 per bundle, so a
    // single bundle of 9 results.
    run.quantity.reset();
    r = MakeBundles(db(), run);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.bundles.first().bundleNo, 1);
    QCOMPARE(r.bundles.first().quantity, 9);
}

void TestBundles::refusedRunsStoreNothing_data()
{
    QTest::addColumn<qint64>("style");  // 0: the fixture's
    QTest::addColumn<int>("per");
    QTest::addColumn<int>("quantity");  // 0: none given
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown style") << qint64(999) << 10 << 0 << QString() << "款号不存在";
    QTest::newRow("per 0") << qint64(0) << 0 << 0 << QString() << "每扎数量";
    // One more than the plan of 105, the smallest quantity that must be refused.
    QTest::newRow("beyond the plan") << qint64(0) << 10 << 106 << QString() << "超过款号 K1 未分扎的数量 105";
    QTest::newRow("too many bundles") << qint64(0) << 1 << 0 << QString() << "一次最多分";
    // 21 characters, one beyond the limit named in the message.
    QTest::newRow("colour too long") << qint64(0) << 10 << 0 << QString(21, QLatin1Char('x')) << "最多 20 个字符";
}

void TestBundles::refusedRunsStoreNothing()
{
    QFETCH(qint64, style);
    QFETCH(int, per);
    QFETCH(int, quantity);
    QFETCH(QString, color);
    QFETCH(QString, message);
    // The plan is large so that each row fails for its own reason: one per bundle would make 20000
    // bundles, too many for one run. Only "beyond the plan" needs the small plan of 105.
    exec(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = 20000 WHERE StyleID = ?"), {m_style});
    if (QByteArray(QTest::currentDataTag()) == "beyond the plan")
        exec(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = 105 WHERE StyleID = ?"), {m_style});
    BundleRun run;
    run.styleId = style ? style : m_style;
    run.perBundle = per;
    if (quantity)
        run.quantity = quantity;
    run.color = color;
    const MakeBundlesResult r = MakeBundles(db(), run);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(message), qPrintable(r.message));
    // The refusal must come before anything is stored, or leave nothing behind.
    QCOMPARE(count(db(), QStringLiteral("TBundle")), 0);

    // A style without a planned quantity cannot be split; nor one whose plan is all in bundles.
    exec(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = NULL WHERE StyleID = ?"), {m_style});
    // No quantity is given, so the run asks for what is left of the plan, which cannot be worked
    // out while the plan is NULL.
    run = BundleRun{m_style, 10, std::nullopt, {}, {}};
    QVERIFY(MakeBundles(db(), run).message.contains(QStringLiteral("没有总数量")));
    exec(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = 10 WHERE StyleID = ?"), {m_style});
    // The plan of 10 goes into one bundle. The same run again finds nothing left and is refused,
    // so the count below stays at 1.
    QVERIFY(MakeBundles(db(), run).ok);
    QVERIFY(MakeBundles(db(), run).message.contains(QStringLiteral("已全部分扎")));
    QCOMPARE(count(db(), QStringLiteral("TBundle")), 1);
}

void TestBundles::codesAreShortAndDecodeOnlyWithTheirKey()
{
    const QByteArray k = key();
    QCOMPARE(ScanKey(db(), true, nullptr), k);  // made once, kept in the file
    QCOMPARE(count(db(), QStringLiteral("TScanKey")), 1);

    // The procedure is the largest key a code can carry, so the round trip below covers the upper
    // end of the range.
    const QString coupon = CouponCode(k, 123456, kMaxCodedKey);
    const QString badge = BadgeCode(k, 42);
    QCOMPARE(coupon.size(), kCouponCodeLength);
    QVERIFY(coupon.size() <= 16);
    QCOMPARE(badge.size(), kBadgeCodeLength);
    static const QRegularExpression alphabet(QStringLiteral("^[2-9A-HJ-NP-Z]+$"));
    QVERIFY(alphabet.match(coupon).hasMatch());
    QVERIFY(alphabet.match(badge).hasMatch());

    ScanCode c = DecodeScanCode(k, coupon);
    QCOMPARE(c.kind, ScanCode::Kind::Coupon);
    QCOMPARE(c.bundleId, 123456);
    QCOMPARE(c.procedureId, kMaxCodedKey);
    // Decoding has to ignore what a scanner or a person typing may add: a leading space, lower
    // case, a hyphen and the line end.
    c = DecodeScanCode(k, QStringLiteral(" ") + badge.left(4).toLower() + QStringLiteral("-") + badge.mid(4) + "\r\n");
    QCOMPARE(c.kind, ScanCode::Kind::Badge);
    QCOMPARE(c.employeeId, 42);
    // A key one beyond the range gives an empty code, not one cut to fit that would name another
    // bundle.
    QVERIFY(CouponCode(k, kMaxCodedKey + 1, 1).isEmpty());

    // Every single changed character, anywhere, fails.
    const QString symbols = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
    // Tries the 31 other symbols at each position of both codes, so no single misread character
    // may turn a code into another valid one.
    for (const QString& code : {coupon, badge})
        for (int i = 0; i < code.size(); ++i)
            for (QChar s : symbols) {
                // The symbol already there would give back the valid code.
                if (s == code.at(i))
                    continue;
                QString changed = code;
                changed[i] = s;
                QVERIFY2(DecodeScanCode(k, changed).kind == ScanCode::Kind::Invalid, qPrintable(changed));
            }
    // A code made with another key (a guess for an existing bundle) fails, as do wrong lengths and look-alikes.
    const QByteArray otherKey(32, 'x');
    QCOMPARE(DecodeScanCode(k, CouponCode(otherKey, 123456, kMaxCodedKey)).kind, ScanCode::Kind::Invalid);
    // Too short by a cut, then too long by one character that is itself a valid symbol: the length
    // has to match exactly.
    QCOMPARE(DecodeScanCode(k, coupon.left(15)).kind, ScanCode::Kind::Invalid);
    QCOMPARE(DecodeScanCode(k, coupon + QStringLiteral("2")).kind, ScanCode::Kind::Invalid);
    // O is not in the alphabet, and it makes the code invalid instead of being read as a similar
    // symbol.
    QCOMPARE(DecodeScanCode(k, QStringLiteral("O") + coupon.mid(1)).kind, ScanCode::Kind::Invalid);
    // Without a key nothing decodes, not even a coupon that is valid under the file's key.
    QCOMPARE(DecodeScanCode(QByteArray(), coupon).kind, ScanCode::Kind::Invalid);
}

void TestBundles::scanSavesThroughTheTypedRowsPath()
{
    // 45 in bundles of 20 gives 20, 20 and 5; the test scans a coupon of the last one.
    BundleRun run{m_style, 20, 45, {}, {}};
    const MakeBundlesResult made = MakeBundles(db(), run);
    QVERIFY(made.ok);
    const QByteArray k = key();
    // 车面 repriced from March on (as a dated price is stored): February's scan is counted at February's price.
    for (const char* sql :
         {"INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, '0000-00', 1.25)",
          "INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, '2026-03', 9)",
          "UPDATE TProcedure SET UnitPrice = 9 WHERE ProcedureID = ?"})
        pwtest::exec(db(), QString::fromLatin1(sql), {m_proc2});
    // Pieces are entered for February while the day passed in is 30 December. The day of the month
    // is taken from that date and limited to the length of February, so 30 becomes 28.
    ScanSession session(db(), YearMonth(2026, 2), QDate(2026, 12, 30));
    ScanOutcome r = session.scan(BadgeCode(k, m_emp));
    QCOMPARE(r.kind, ScanOutcome::Kind::Worker);
    QVERIFY2(r.line.contains(QStringLiteral("李四")), qPrintable(r.line));
    r = session.scan(CouponCode(k, made.bundles.at(2).bundleId, m_proc2));
    QVERIFY2(r.kind == ScanOutcome::Kind::Counted, qPrintable(r.line));
    QCOMPARE(r.quantity, 5.0);
    // 5 pieces at February's 1.25 make 6.25. The price of 9 that now stands in TProcedure would
    // make 45.
    QCOMPARE(r.amount, 6.25);
    QVERIFY2(r.line.contains(QStringLiteral("车面")) && r.line.contains(QStringLiteral("6.250")), qPrintable(r.line));
    // The row as a typed one would be: the worker, style, procedure, the bundle's pieces, the month in two digits,
    // today's day cut to the month's last (February).
    QCOMPARE(pwtest::row(db(),
                         QStringLiteral("SELECT EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day"
                                        " FROM TTaskList WHERE TaskListID = ?"),
                         {r.taskListId}),
             (QVariantList{m_emp, m_style, m_proc2, 5.0, QStringLiteral("2026-02"), 28}));
    // Besides the piece-work row a coupon row is stored that points to it. It ties the coupon to
    // its entry, so a second scan can say when and for whom it was counted.
    QCOMPARE(scalar(db(), QStringLiteral("SELECT TaskListID FROM TBundleCoupon WHERE BundleID = ? AND ProcedureID = ?"),
                    {made.bundles.at(2).bundleId, m_proc2})
                 .toLongLong(),
             r.taskListId);

    // The same coupon again, also by another worker: refused with when and to whom.
    const qint64 other = insert(db(), QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, Availability)"
                                                     " VALUES ('008', '王五', 1)"));
    // A badge scanned in the middle of a session changes the worker for the coupons that follow.
    QCOMPARE(session.scan(BadgeCode(k, other)).kind, ScanOutcome::Kind::Worker);
    r = session.scan(CouponCode(k, made.bundles.at(2).bundleId, m_proc2).toLower());
    QCOMPARE(r.kind, ScanOutcome::Kind::Refused);
    // The date is that of the real clock, not the day passed to the session, and the worker named
    // is the first one, not the one scanned just now.
    QVERIFY2(r.line.startsWith(QStringLiteral("此工票已于") + QDate::currentDate().toString(Qt::ISODate))
                 && r.line.contains(QStringLiteral("登记给007 李四")),
             qPrintable(r.line));
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 1);
}

void TestBundles::scanRefusals()
{
    // Two bundles of 50: the first stays intact, the second is deleted below to make its coupon
    // stale.
    const MakeBundlesResult made = MakeBundles(db(), BundleRun{m_style, 50, 100, {}, {}});
    QVERIFY(made.ok);
    const QByteArray k = key();
    const QString coupon = CouponCode(k, made.bundles.first().bundleId, m_proc1);
    ScanSession session(db(), YearMonth(2026, 12));
    struct Case {
        QString code;
        QString reason;
    };
    // Before any badge; then with a worker: typos, guesses, a procedure the style no longer has, gone rows.
    QCOMPARE(session.scan(coupon).line, QStringLiteral("请先扫描员工工牌"));
    QCOMPARE(session.scan(BadgeCode(k, 9999)).line, QStringLiteral("工牌上的员工已不存在"));
    // A genuine badge of an employee who does not exist must not set a worker, or later coupons
    // would be entered for nobody.
    QVERIFY(!session.workerId());
    QCOMPARE(session.scan(BadgeCode(k, m_emp)).kind, ScanOutcome::Kind::Worker);
    QString typo = coupon;
    typo[3] = typo[3] == QLatin1Char('Z') ? QLatin1Char('Y') : QLatin1Char('Z');
    // Deleted only after the codes' keys are known: such coupons still decode, but the rows they
    // name are gone.
    exec(db(), QStringLiteral("DELETE FROM TProcedure WHERE ProcedureID = ?"), {m_proc2});
    exec(db(), QStringLiteral("DELETE FROM TBundle WHERE BundleNo = 2"));
    // The first three codes fail to decode and share one message. The last two are genuine and
    // fail at the lookup, so each names what is missing.
    const QList<Case> cases = {
        {typo, QStringLiteral("无法识别的条码")},
        {CouponCode(QByteArray(32, '\1'), made.bundles.first().bundleId, m_proc1), QStringLiteral("无法识别的条码")},
        {QStringLiteral("hello"), QStringLiteral("无法识别的条码")},
        {CouponCode(k, made.bundles.first().bundleId, m_proc2), QStringLiteral("已没有这张工票的工序")},
        {CouponCode(k, made.bundles.last().bundleId, m_proc1), QStringLiteral("扎已被删除")},
    };
    for (const Case& c : cases) {
        const ScanOutcome r = session.scan(c.code);
        QCOMPARE(r.kind, ScanOutcome::Kind::Refused);
        QVERIFY2(r.line.contains(c.reason), qPrintable(c.code + QLatin1Char(' ') + r.line));
    }
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 0);
    QCOMPARE(count(db(), QStringLiteral("TBundleCoupon")), 0);
    // None of the refusals ended the session or dropped its worker: the good coupon, turned away
    // before the badge, now counts.
    QCOMPARE(session.scan(coupon).kind, ScanOutcome::Kind::Counted);
}

// A coupon counts as used only while its piece-work row exists, whichever way that row is deleted.
void TestBundles::deletedPieceWorkFreesItsCoupon()
{
    const MakeBundlesResult made = MakeBundles(db(), BundleRun{m_style, 50, 100, {}, {}});
    const QByteArray k = key();
    const QString coupon = CouponCode(k, made.bundles.first().bundleId, m_proc1);
    ScanSession session(db(), YearMonth(2026, 12));
    session.scan(BadgeCode(k, m_emp));
    const qint64 first = session.scan(coupon).taskListId;
    QVERIFY(first > 0);
    // The entry screen's delete (a row by key), then the maintenance deletion of the month: either frees it.
    exec(db(), QStringLiteral("DELETE FROM TTaskList WHERE TaskListID = ?"), {first});
    ScanOutcome again = session.scan(coupon);
    QVERIFY2(again.kind == ScanOutcome::Kind::Counted, qPrintable(again.line));
    // The new row has a higher key than the deleted one, so the old key was not given out again.
    QVERIFY(again.taskListId > first);
    QCOMPARE(session.scan(coupon).kind, ScanOutcome::Kind::Refused);
    // The month is the one the session enters into, so this deletion takes away the row of the
    // second scan.
    QVERIFY(RunDeletion(db(), DeletionScope::PieceWorkOfMonth, QStringLiteral("2026-12")).ok);
    again = session.scan(coupon);
    QVERIFY2(again.kind == ScanOutcome::Kind::Counted, qPrintable(again.line));
    // Three successful scans leave a single coupon row, so the records of the deleted entries do
    // not pile up.
    QCOMPARE(count(db(), QStringLiteral("TBundleCoupon")), 1);
}

void TestBundles::overAllocatedCouponIsRefusedWhole()
{
    // 105 planned, 60 already typed for procedure 1: a bundle of 50 does not fit and is not counted at all.
    const MakeBundlesResult made = MakeBundles(db(), BundleRun{m_style, 50, 100, {}, {}});
    TaskRow typed;
    typed.employeeId = m_emp;
    typed.styleId = m_style;
    typed.procedureId = m_proc1;
    typed.quantity = 60;
    // Typed for November while the session enters into December: the allocation adds up all months
    // of a procedure.
    typed.yearMonth = QStringLiteral("2026-11");
    typed.day = 3;
    QVERIFY(SaveTaskWithAllocationCheck(db(), typed).saved);
    const QByteArray k = key();
    ScanSession session(db(), YearMonth(2026, 12));
    session.scan(BadgeCode(k, m_emp));
    // 60 + 50 = 110 exceeds the plan of 105. The coupon is refused and not cut to the remaining
    // 45, which the message names.
    const ScanOutcome r = session.scan(CouponCode(k, made.bundles.first().bundleId, m_proc1));
    QCOMPARE(r.kind, ScanOutcome::Kind::Refused);
    QVERIFY2(r.line.contains(QString::fromUtf8(kOverAllocationMessage))
                 && r.line.contains(QStringLiteral("只剩 45 件")),
             qPrintable(r.line));
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 1);
    // No coupon row either: the refused coupon is not marked as used.
    QCOMPARE(count(db(), QStringLiteral("TBundleCoupon")), 0);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble(), 60.0);
}

void TestBundles::bundlesWithCountedCouponsAreKept()
{
    const MakeBundlesResult made = MakeBundles(db(), BundleRun{m_style, 30, 90, {}, {}});
    const QByteArray k = key();
    ScanSession session(db(), YearMonth(2026, 12));
    session.scan(BadgeCode(k, m_emp));
    // Index 1 is bundle number 2, the one that the deletions below must not touch.
    const qint64 row = session.scan(CouponCode(k, made.bundles.at(1).bundleId, m_proc2)).taskListId;
    QVERIFY(row > 0);
    QCOMPARE(ReadStyleBundles(db(), m_style).bundles.at(1).counted, 1);

    // Bundle 1 could go by itself, but the call deletes all the listed bundles or none.
    DeleteBundlesResult r = DeleteBundles(db(), m_style, {1, 2});
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(QStringLiteral("第 2 扎已有工票登记")), qPrintable(r.message));
    r = DeleteBundles(db(), m_style, {1, 7});
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(QStringLiteral("没有第 7 扎")), qPrintable(r.message));
    // After both refusals all three bundles are still there, number 1 included.
    QCOMPARE(count(db(), QStringLiteral("TBundle")), 3);

    // With its piece-work row gone the coupon no longer counts, so the same deletion now succeeds
    // and clears the coupon record of bundle 2 as well.
    exec(db(), QStringLiteral("DELETE FROM TTaskList WHERE TaskListID = ?"), {row});
    r = DeleteBundles(db(), m_style, {1, 2});
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.deleted, 2);
    QCOMPARE(count(db(), QStringLiteral("TBundle")), 1);
    QCOMPARE(count(db(), QStringLiteral("TBundleCoupon")), 0);
}

// A coupon pays the bundle's quantity × the procedure's unit count, read as the allocation check reads it.
void TestBundles::couponPieces_data()
{
    QTest::addColumn<int>("bundle");
    QTest::addColumn<QVariant>("units");
    QTest::addColumn<double>("pieces");
    QTest::newRow("one a pair") << 50 << QVariant(1) << 50.0;
    QTest::newRow("two a pair") << 50 << QVariant(2) << 100.0;
    // From here on come unusual unit counts: empty, zero, negative and text all count as 1, so the
    // coupon still pays the 50 pairs and never nothing or less.
    QTest::newRow("empty") << 50 << QVariant() << 50.0;
    QTest::newRow("zero") << 50 << QVariant(0) << 50.0;
    QTest::newRow("negative") << 50 << QVariant(-3) << 50.0;
    // 2.5 is rounded to 2 and gives 50 × 2 = 100; rounding halves up would give 3 and 150.
    QTest::newRow("half rounds to even") << 50 << QVariant(2.5) << 100.0;
    QTest::newRow("text") << 50 << QVariant(QStringLiteral("x")) << 50.0;
}

void TestBundles::couponPieces()
{
    QFETCH(int, bundle);
    QFETCH(QVariant, units);
    QFETCH(double, pieces);
    // Needs no rows of the data file, as quantity and unit count are passed in directly.
    QCOMPARE(CouponPieces(bundle, units), pieces);
}

// 105 pairs, a procedure made twice on every pair: its cap is 210 pieces, and scanning every bundle reaches it
// (each coupon saves 2 × the bundle's pairs); a typed row beyond it is then cut to 0.
void TestBundles::couponCarriesThePiecesOfItsProcedure()
{
    const qint64 twice = insert(db(),
                                QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice,"
                                               " UnitNumber) VALUES (?, 3, '上底', 0.4, 2)"),
                                {m_style});
    // The empty quantity stands for the whole plan of 105.
    const MakeBundlesResult made = MakeBundles(db(), BundleRun{m_style, 50, {}, {}, {}});
    QVERIFY2(made.ok, qPrintable(made.message));
    QCOMPARE(made.bundles.size(), 3);  // 50, 50, 5
    const QByteArray k = key();
    ScanSession session(db(), YearMonth(2026, 12), QDate(2026, 12, 3));
    session.scan(BadgeCode(k, m_emp));
    QList<double> saved;
    for (const Bundle& b : made.bundles) {
        const ScanOutcome r = session.scan(CouponCode(k, b.bundleId, twice));
        QVERIFY2(r.kind == ScanOutcome::Kind::Counted, qPrintable(r.line));
        saved << r.quantity;
        QVERIFY2(r.line.contains(QStringLiteral("%1 件").arg(r.quantity)), qPrintable(r.line));
    }
    // Each bundle's pairs times 2. The sum, 100 + 100 + 10 = 210, equals the cap 105 × 2, so the
    // last coupon still fits exactly.
    QCOMPARE(saved, (QList<double>{100.0, 100.0, 10.0}));
    QCOMPARE(
        scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList WHERE ProcedureID = ?"), {twice}).toDouble(),
        210.0);
    // A procedure made once a pair still pays the pairs.
    const ScanOutcome once = session.scan(CouponCode(k, made.bundles.first().bundleId, m_proc1));
    QVERIFY2(once.kind == ScanOutcome::Kind::Counted, qPrintable(once.line));
    QCOMPARE(once.quantity, 50.0);

    TaskRow typed;
    typed.employeeId = m_emp;
    typed.styleId = m_style;
    typed.procedureId = twice;
    // One piece more than the cap of 210 allows. A typed row is cut to what is left, here 0, and
    // reported as corrected, whereas a coupon that does not fit is refused.
    typed.quantity = 1;
    typed.yearMonth = QStringLiteral("2026-12");
    typed.day = 4;
    const SaveTaskResult over = SaveTaskWithAllocationCheck(db(), typed);
    QVERIFY(over.corrected);
    QCOMPARE(over.storedQuantity, 0.0);
}

// The test class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestBundles)
#include "TestBundles.moc"
