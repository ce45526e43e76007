// Ticket sheets and badges printed, rasterised and decoded by a kept decoder (zbarimg), the decoded codes fed
// to the scan command; the commands' refusals; two programs scanning the same coupon.
#include "piecework/bundles/BundleCommands.h"
#include "piecework/bundles/ScanCodes.h"
#include "store/DataFile.h"
#include "ui/core/FontFallback.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

using namespace pw;
using pwtest::count;
using pwtest::insert;
using pwtest::scalar;

namespace {
// Name under which each test's data file is opened in init() and closed in cleanup(). A test that
// hands the file to other programs closes it earlier itself.
const QString kConn = QStringLiteral("tickets_fixture");
// Looks the connection up by name at each use, so the fixture holds no QSqlDatabase copy that
// would outlive the closing of the connection.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// What the data holds: a data file's bytes, or on a server the rows the bundle commands write.
QByteArray digest(const QString& path)
{
    // A server address has no file to hash, so the contents of three tables stand in for it, read
    // over a second connection that is closed again before returning.
    if (IsServerUrl(path)) {
        QByteArray text;
        {
            QString error;
            if (!OpenDataFile(path, QStringLiteral("digest"), &error))
                return error.toUtf8();
            // This handle lives only in the inner block: it must be gone before CloseDataFile()
            // closes the connection it refers to.
            const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("digest"));
            // ORDER BY 1 gives the rows a fixed order, so equal contents yield equal text. The '|'
            // after each value keeps neighbours apart: "1","23" and "12","3" would otherwise hash
            // alike.
            for (const char* table : {"TBundle", "TBundleCoupon", "TTaskList"})
                for (const QVariantList& row :
                     pwtest::rows(db, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))))
                    for (const QVariant& v : row)
                        text += v.toString().toUtf8() + '|';
        }
        CloseDataFile(QStringLiteral("digest"));
        return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    }
    // For a local file the whole byte content counts, so even a write that leaves the rows as they
    // were shows up as a change. A file that cannot be opened yields an empty array.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Result of one command called in this process: its return code and the text it wrote to each
// stream.
struct Run {
    int rc = -1;
    QString out, err;
};
}  // namespace

// init() runs before each test function and each data row and gives it a data file of its own, so
// the tests may change rows freely and do not depend on each other's order.
class TestBundleTickets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { CloseDataFile(kConn); }

    void printedCodesDecodeAndScan();
    void badCommandInputChangesNothing_data();
    void badCommandInputChangesNothing();
    void twoProgramsCountACouponOnce();

private:
    // The four commands share this signature, which lets one helper run any of them and lets the
    // data-driven test pick one by name.
    Run run(int (*command)(const QStringList&, QTextStream&, QTextStream&), const QStringList& args);
    QStringList decode(const QString& pdf);

    QTemporaryDir m_dir;
    QString m_path;
    // Keys of the rows that init() inserts, set anew for each test.
    qint64 m_emp = 0, m_style = 0;
};

void TestBundleTickets::initTestCase()
{
    pwtest::isolateSettings();
    InstallFontSubstitutions();
}

void TestBundleTickets::init()
{
    // Static, so the number goes on rising across tests and data rows: t1.db, t2.db and so on, all
    // in the one temporary directory.
    static int n = 0;
    m_path = pwtest::freshDataFile(m_dir, QStringLiteral("t%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(m_path, kConn, &error), qPrintable(error));
    m_emp = insert(db(), QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                        " VALUES ('012', '赵六', 1, 1)"));
    // The plan of 50 fixes the figures below: bundles of 12 give 12, 12, 12, 12 and 2, bundles of
    // 10 give five.
    m_style =
        insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('B-77', '棕', 50)"));
    const QString proc = QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                        " VALUES (?, ?, ?, ?, ?)");
    // Five procedures priced from 0.1 to 0.5. The one at index 2 has unit number 2, so its coupons
    // pay twice the pairs of the bundle.
    const char* names[] = {"裁片", "削皮", "车面", "上胶", "打钉"};
    for (int i = 0; i < 5; ++i)  // 车面 is done twice on every pair (组成个数 2)
        insert(db(), proc, {m_style, i + 1, QString::fromUtf8(names[i]), 0.1 * (i + 1), i == 2 ? 2 : 1});
}

Run TestBundleTickets::run(int (*command)(const QStringList&, QTextStream&, QTextStream&), const QStringList& args)
{
    Run r;
    // The streams write into the strings of r, which is declared first and so outlives them.
    QTextStream out(&r.out), err(&r.err);
    r.rc = command(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// Every barcode of every page, as a scanner reads the printed sheet: 300 dpi.
QStringList TestBundleTickets::decode(const QString& pdf)
{
    // The page images land beside the PDF under its own name plus "-page", so the pages of two
    // PDFs in the directory do not mix.
    const QString prefix = pdf + QStringLiteral("-page");
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                              QStringLiteral("-png"), pdf, prefix});
    // A failed rasteriser returns its error text as the only element, so the reason travels in the
    // list where the codes would be.
    if (!raster.waitForFinished(120000) || raster.exitCode() != 0)
        return {QStringLiteral("pdftoppm failed: ") + QString::fromLocal8Bit(raster.readAllStandardError())};
    QStringList pages;
    const QFileInfo info(prefix);
    for (const QFileInfo& f :
         info.dir().entryInfoList({info.fileName() + QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        pages << f.filePath();
    // --raw prints the bare data without a symbology prefix. -Sdisable switches every symbology
    // off and the option after it switches Code 128 back on, so the order of the two matters.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("-q"), QStringLiteral("--raw"),
                                                      QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable")}
                                              + pages);
    if (!zbar.waitForFinished(120000))
        return {QStringLiteral("zbarimg hung")};
    // The images must go, because the same PDF path is decoded again after a reprint: a second
    // page left over from the full sheet would add its old codes to the result of a shorter one.
    for (const QString& p : pages)
        QFile::remove(p);
    // One code per line. Skipping empty parts drops the empty string after the last newline, and a
    // run that found no barcode gives an empty list.
    return QString::fromLatin1(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Follows one style through the whole chain: split into bundles, print tickets and badges, read
// the printed codes back, scan them, then try bad codes and a reprint. Each stage uses the output
// of the one before.
void TestBundleTickets::printedCodesDecodeAndScan()
{
    const QString style = QString::number(m_style);
    Run r = run(RunBundlesCommand, {m_path, QStringLiteral("--style"), style, QStringLiteral("--per"),
                                    QStringLiteral("12"), QStringLiteral("--color"), QStringLiteral("红")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 5 + 1);  // 12, 12, 12, 12, 2 and the summary
    // The program itself prints the sheets (a GUI application once took "--style" for its own option).
    const QString tickets = m_dir.filePath(QStringLiteral("tickets.pdf"));
    QProcess cli;
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli"),
              {QStringLiteral("tickets"), m_path, QStringLiteral("--style"), style, QStringLiteral("--out"), tickets});
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QStringLiteral("5 扎\t2 页\n"));
    const QString badges = m_dir.filePath(QStringLiteral("badges.pdf"));
    r = run(RunBadgesCommand, {m_path, QStringLiteral("--out"), badges});
    QVERIFY2(r.rc == 0, qPrintable(r.err));

    // One code, since 赵六 is the only employee when the badges are printed; the two others are
    // inserted further down.
    const QStringList badgeCodes = decode(badges);
    QCOMPARE(badgeCodes.size(), 1);
    // One workshop's badges only: a worker of another workshop, and one who left, get none.
    insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));  // 赵六's, GroupID 1
    const qint64 shop = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('成型')"));
    const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                       " VALUES (?, ?, ?, ?)");
    insert(db(), emp, {QStringLiteral("031"), QStringLiteral("周八"), shop, 1});
    insert(db(), emp, {QStringLiteral("032"), QStringLiteral("吴九"), shop, 0});
    r = run(RunBadgesCommand, {m_path, QStringLiteral("--workshop"), QString::number(shop), QStringLiteral("--out"),
                               m_dir.filePath(QStringLiteral("shop.pdf"))});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith(QStringLiteral("1 张工牌")), qPrintable(r.out));
    QVERIFY(pwtest::readPdf(m_dir.filePath(QStringLiteral("shop.pdf")))
                .pageTexts.join(QString())
                .contains(QStringLiteral("周八")));
    QStringList coupons = decode(tickets);
    QCOMPARE(coupons.size(), 5 * 5);  // every coupon of every bundle read
    // 5 bundles × 5 procedures give 25 codes, and the set shows that no two are equal.
    QCOMPARE(QSet<QString>(coupons.begin(), coupons.end()).size(), 25);
    // The human-readable code printed under each barcode is the same code.
    const pwtest::PdfContent text = pwtest::readPdf(tickets);
    QVERIFY2(text.ok, qPrintable(text.error));
    for (const QString& code : coupons)
        QVERIFY2(text.pageTexts.join(QLatin1Char('\n')).contains(code), qPrintable(code));
    // Spaces are removed and the pages joined, so the checks below do not depend on how the text
    // extraction spaces the fields of a ticket.
    QString printed = text.pageTexts.join(QString());
    printed.remove(QLatin1Char(' '));
    // The fifth bundle holds the remainder, 50 - 4 × 12 = 2, and the colour is the 红 given to the
    // command, not the 棕 of the style.
    QVERIFY2(printed.contains(QStringLiteral("颜色红第5扎数量2")), qPrintable(printed));
    // A coupon says the pieces it pays: the bundle's 12 pairs, and 24 of the procedure made twice a pair.
    QVERIFY2(printed.contains(QStringLiteral("第1扎12件单价")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("第1扎24件(12×2)单价")), qPrintable(printed));

    // The badge, then every coupon, as a scanner sends them, on the day given.
    r = run(RunScanCommand,
            QStringList{m_path, QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
                        QStringLiteral("12"), QStringLiteral("--day"), QStringLiteral("15")}
                + badgeCodes + coupons);
    QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the badge and one for each of the 25 coupons.
    QCOMPARE(lines.size(), 26);
    QVERIFY2(lines.first().startsWith(QStringLiteral("工牌\t")) && lines.first().contains(QStringLiteral("赵六")),
             qPrintable(lines.first()));
    QCOMPARE(count(db(), QStringLiteral("TTaskList"), QStringLiteral("EmployeeID = %1").arg(m_emp)), 25);
    // Each procedure got the whole planned quantity, bundle by bundle: 50 pairs, 100 pieces of 车面.
    QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList GROUP BY ProcedureID"
                                                 " ORDER BY ProcedureID")),
             (QVariantList{50.0, 50.0, 100.0, 50.0, 50.0}));
    // 12 and 2 are the bundle sizes; 24 and 4 are the same bundles for the procedure with unit
    // number 2.
    QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT DISTINCT Quantity FROM TTaskList ORDER BY 1")),
             (QVariantList{2.0, 4.0, 12.0, 24.0}));
    QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT DISTINCT Day FROM TTaskList")), QVariantList{15});

    // Refused: the same coupon again, one character changed, a code made up for an existing bundle.
    const QByteArray guessedKey(32, '\x5a');
    // Both keys belong to rows that exist, so the made-up code is wrong only in the key it was
    // computed with.
    const qint64 bundle = scalar(db(), QStringLiteral("SELECT min(BundleID) FROM TBundle")).toLongLong();
    const qint64 procedure = scalar(db(), QStringLiteral("SELECT min(ProcedureID) FROM TProcedure")).toLongLong();
    QString changed = coupons.first();
    // Picks Q, or R where the character already is Q, so the changed code differs from the real
    // one whatever stands there.
    changed[8] = changed[8] == QLatin1Char('Q') ? QLatin1Char('R') : QLatin1Char('Q');
    for (const QString& bad : {coupons.first(), changed, CouponCode(guessedKey, bundle, procedure)}) {
        // The badge goes first in each run, so that the refusal concerns the coupon and not a
        // missing worker. One refused code is enough for return code 1.
        r = run(RunScanCommand, {m_path, QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
                                 QStringLiteral("12"), badgeCodes.first(), bad});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(QStringLiteral("拒绝\t") + bad), qPrintable(r.out));
    }
    // r still holds the last run of the loop, the one with the guessed key: such a code is
    // reported as unrecognised, although its bundle and procedure exist.
    QVERIFY(r.out.contains(QStringLiteral("无法识别的条码")));
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 25);

    // One bundle reprinted: its five coupons alone, the same codes as before.
    r = run(RunTicketsCommand, {m_path, QStringLiteral("--style"), style, QStringLiteral("--bundle"),
                                QStringLiteral("3"), QStringLiteral("--out"), tickets});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // The sheet was written over the earlier tickets.pdf. Its codes match the first print because
    // a code is computed from key, bundle and procedure, none of which changed.
    const QStringList reprinted = decode(tickets);
    QCOMPARE(reprinted.size(), 5);
    for (const QString& code : reprinted)
        QVERIFY(coupons.contains(code));
}

void TestBundleTickets::badCommandInputChangesNothing_data()
{
    // Return code 2 goes with missing or unreadable arguments, 1 with values that were read but
    // refused. Mind the dates: month 13 gives 1, day 32 gives 2.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");  // after DATAFILE; "@out" is a PDF beside it, "@data" the data file
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    const QString style = QStringLiteral("@style");
    QTest::newRow("unknown style") << "bundles" << QStringList{"--style", "999", "--per", "10"} << 1 << "款号不存在";
    QTest::newRow("per 0") << "bundles" << QStringList{"--style", style, "--per", "0"} << 2 << "--per";
    QTest::newRow("per text") << "bundles" << QStringList{"--style", style, "--per", "ten"} << 2 << "--per";
    QTest::newRow("per with a decimal comma")
        << "bundles" << QStringList{"--style", style, "--per", "12,5"} << 2 << "小数点请用“.”";
    QTest::newRow("no per") << "bundles" << QStringList{"--style", style} << 2 << "用法";
    QTest::newRow("tickets unknown style")
        << "tickets" << QStringList{"--style", "999", "--out", "@out"} << 1 << "款号不存在";
    // Bundle 1 exists and 9 does not. The request is refused as a whole, so no PDF with bundle 1
    // alone may appear.
    QTest::newRow("no such bundle") << "tickets" << QStringList{"--style", style, "--bundle", "1", "9", "--out", "@out"}
                                    << 1 << "没有第 9 扎";
    // Here the output path is the data file itself; printing to it would overwrite the data, so
    // the command has to refuse before it opens the output.
    QTest::newRow("tickets onto the data file")
        << "tickets" << QStringList{"--style", style, "--out", "@data"} << 1 << "数据文件";
    QTest::newRow("badges onto the data file") << "badges" << QStringList{"--out", "@data"} << 1 << "数据文件";
    QTest::newRow("unknown workshop") << "badges" << QStringList{"--workshop", "77", "--out", "@out"} << 1
                                      << "车间不存在";
    // "ABC" is no valid code either, but the expected message is about the month, which therefore
    // has to be checked first.
    QTest::newRow("scan bad month") << "scan" << QStringList{"--year", "2026", "--month", "13", "ABC"} << 1 << "月份";
    QTest::newRow("scan no code") << "scan" << QStringList{"--year", "2026", "--month", "1"} << 2 << "用法";
    QTest::newRow("scan bad day") << "scan" << QStringList{"--year", "2026", "--month", "1", "--day", "32", "ABC"} << 2
                                  << "--day";
}

void TestBundleTickets::badCommandInputChangesNothing()
{
    QFETCH(QString, command);
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, message);
    // On a server m_path is an address and not a file that a PDF could overwrite, so these rows do
    // not apply.
    if (pwtest::onServer() && args.contains(QStringLiteral("@data")))
        QSKIP("a data file's own path");
    // One bundle exists already, so that "no such bundle" names a style with bundles.
    QCOMPARE(run(RunBundlesCommand, {m_path, "--style", QString::number(m_style), "--per", "50"}).rc, 0);
    // Closed before the first digest, so that this process's own connection cannot alter the file
    // between the two digests. The command opens the data by its path.
    CloseDataFile(kConn);
    const QString out = m_dir.filePath(QStringLiteral("refused.pdf"));
    // The rows are built before init() has made this row's data file, so they carry placeholders,
    // which are replaced here by the real path and key.
    for (QString& a : args)
        a = a == QLatin1String("@out")     ? out
            : a == QLatin1String("@data")  ? m_path
            : a == QLatin1String("@style") ? QString::number(m_style)
                                           : a;
    const QByteArray before = digest(m_path);
    // Maps the name in a data row to its function. value() gives a null pointer for an unknown
    // name, so a new command must be entered here before a row uses it.
    const QHash<QString, int (*)(const QStringList&, QTextStream&, QTextStream&)> commands{
        {"bundles", RunBundlesCommand},
        {"tickets", RunTicketsCommand},
        {"badges", RunBadgesCommand},
        {"scan", RunScanCommand}};
    const Run r = run(commands.value(command), QStringList{m_path} + args);
    QCOMPARE(r.rc, rc);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(digest(m_path), before);
    // All rows share this output name, so a PDF left by one refused command would also fail the
    // rows after it.
    QVERIFY(!QFileInfo::exists(out));
}

// Uses two separate processes, because the rule under test must hold in the data file itself and
// not just within one program's memory.
void TestBundleTickets::twoProgramsCountACouponOnce()
{
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli");
    QVERIFY2(QFileInfo(cli).isExecutable(), "piecework-cli is not built");
    // 50 planned in bundles of 10 gives five bundles, one for each round below, so every round
    // starts with coupons not yet counted.
    QCOMPARE(run(RunBundlesCommand, {m_path, "--style", QString::number(m_style), "--per", "10"}).rc, 0);
    QString error;
    // The codes are made here with the data file's own key, since the two programs will decode
    // them with that key.
    const QByteArray key = ScanKey(db(), true, &error);
    QVERIFY2(!key.isEmpty(), qPrintable(error));
    const QList<QVariant> bundles = pwtest::column(db(), QStringLiteral("SELECT BundleID FROM TBundle"));
    const QList<QVariant> procedures = pwtest::column(db(), QStringLiteral("SELECT ProcedureID FROM TProcedure"));
    // All that is needed from the file has been read into lists, so the fixture lets go of it and
    // only the two programs compete for it.
    CloseDataFile(kConn);

    // Each round two programs scan the same coupons at once; each coupon is counted by exactly one of them.
    const QString badge = BadgeCode(key, m_emp);
    for (int round = 0; round < 5; ++round) {
        QStringList args{
            QStringLiteral("scan"), m_path, QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
            QStringLiteral("12"),   badge};
        for (const QVariant& p : procedures)
            args << CouponCode(key, bundles.at(round).toLongLong(), p.toLongLong());
        QProcess a, b;
        // Both are started before either is waited for, so that their scans can overlap.
        a.start(cli, args);
        b.start(cli, args);
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        // The two outputs are counted together, since either program may win any coupon. The five
        // coupons of a round are scanned twice: five scans are entered and five report the coupon
        // as already used.
        const QString both = QString::fromUtf8(a.readAllStandardOutput() + b.readAllStandardOutput());
        QCOMPARE(both.count(QStringLiteral("登记\t")), procedures.size());
        QCOMPARE(both.count(QStringLiteral("此工票已于")), procedures.size());
    }
    // Opened again to count what was stored: 5 rounds × 5 procedures make 25 rows in each table,
    // so no scan was lost or entered twice.
    QVERIFY(OpenDataFile(m_path, kConn, &error));
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 5 * int(procedures.size()));
    QCOMPARE(count(db(), QStringLiteral("TBundleCoupon")), 5 * int(procedures.size()));
}

// The class is declared in a .cpp file, so the moc output is included below for its Q_OBJECT code.
QTEST_MAIN(TestBundleTickets)
#include "TestBundleTickets.moc"
