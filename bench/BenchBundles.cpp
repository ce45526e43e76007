// BenchBundles DATAFILE [REPETITIONS]: ticket sheets of 1,000 bundles x 20 procedures to PDF, and one scan
// (decode, the coupon's checks, the piece-work save with its allocation check, the coupon marked) on a data
// file made by pw-makefactory. Adds a style with its bundles to the file: run it on a copy.
// Prints one ROW line per figure (see BenchTable.h).
#include "BenchTable.h"

#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "piecework/bundles/TicketDocuments.h"
#include "store/DataFile.h"
#include "ui/FontFallback.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace pwbench;

// The steps build on each other: the new style gives the bundles, these give the ticket sheets,
// and the coupons scanned later name the same bundles and procedures.
int main(int argc, char** argv)
{
    // Qt needs the application object before it can use fonts for the PDF; it also removes Qt's
    // own options from the arguments.
    QGuiApplication app(argc, argv);
    pw::InstallFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchBundles DATAFILE [REPETITIONS]\n");
        return 2;
    }
    // Fewer than 3 repetitions are raised to 3, as is text that is no number, since toInt() then
    // gives 0.
    const int reps = std::max(3, args.value(2, QStringLiteral("3")).toInt());
    const auto fail = [](const QString& message) { qFatal("%s", qPrintable(message)); };
    QString error;
    if (!pw::OpenDataFile(args.at(1), pw::MainConnectionName, &error))
        fail(error);
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);

    // A style of 20,000 pieces with 20 procedures, in 1,000 bundles of 20.
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('BENCH-扎票', '黑', 20000)")))
        fail(q.lastError().text());
    const qint64 style = q.lastInsertId().toLongLong();
    for (int i = 1; i <= 20; ++i) {
        q.prepare(QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                 " VALUES (?, ?, ?, ?, 1)"));
        q.addBindValue(style);
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("工序%1").arg(i));
        // Prices run from 0.05 for the first procedure to 1.00 for the twentieth.
        q.addBindValue(0.05 * i);
        if (!q.exec())
            fail(q.lastError().text());
    }
    const pw::MakeBundlesResult made = pw::MakeBundles(db, pw::BundleRun{style, 20, std::nullopt, {}, {}});
    // 20,000 pieces in bundles of 20 make 1,000. The scan loop below indexes up to 999, so another
    // count must stop here.
    if (!made.ok || made.bundles.size() != 1000)
        fail(made.message);

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("tickets.pdf"));
    int pages = 0;
    // Each repetition reads the sheets from the database again and rewrites the same PDF, so the
    // figure covers both query and drawing.
    const Timing tickets = Time(reps, [&] {
        pw::TicketSheets sheets;
        if (!pw::ReadTicketSheets(db, style, {}, &sheets, &error)
            || !pw::WriteTicketSheetsPdf(pdf, sheets, &error, &pages))
            fail(error);
    });
    std::printf("tickets PDF: %d pages, %lld bytes\n", pages, QFileInfo(pdf).size());
    BoundRow(QStringLiteral("ticket sheets of 1,000 bundles × 20 procedures to PDF, %1 pages (n=%2)")
                 .arg(pages)
                 .arg(tickets.count),
             tickets.median, Ms(tickets.median), 10000, QStringLiteral("< 10 s"));

    // One scan: a badge of a factory worker, then 1,000 coupons of different bundles and procedures.
    const QByteArray key = pw::ScanKey(db, true, &error);
    if (key.isEmpty())
        fail(error);
    q.exec(QStringLiteral("SELECT EmployeeID FROM TEmployee WHERE Availability <> 0 ORDER BY EmployeeID LIMIT 1"));
    q.next();
    const qint64 worker = q.value(0).toLongLong();
    QList<qint64> procedures;
    // Ordered by ProID, so index 0 holds procedure 1 and index 19 procedure 20.
    q.prepare(QStringLiteral("SELECT ProcedureID FROM TProcedure WHERE StyleID = ? ORDER BY ProID"));
    q.addBindValue(style);
    q.exec();
    while (q.next())
        procedures << q.value(0).toLongLong();
    q.finish();
    {
        // The block destroys the session before the connection it works on is closed below.
        pw::ScanSession session(db, pw::YearMonth(2026, 12));
        // The badge comes first, so that the session knows whose work the coupons are.
        if (session.scan(pw::BadgeCode(key, worker)).kind != pw::ScanOutcome::Kind::Worker)
            fail(QStringLiteral("the badge was refused"));
        std::vector<double> ms;
        // Each bundle is used once, so no coupon repeats: i = 21 takes the 22nd bundle with the
        // second procedure. The code is built outside the timed call, which covers just the scan.
        for (int i = 0; i < 1000; ++i) {
            const QString code = pw::CouponCode(key, made.bundles.at(i).bundleId, procedures.at(i % 20));
            pw::ScanOutcome r;
            ms.push_back(TimeOnce([&] { r = session.scan(code); }));
            // A refused coupon would skip part of the work and flatter the figure, so it ends the
            // run.
            if (r.kind != pw::ScanOutcome::Kind::Counted)
                fail(r.line);
        }
        const Timing scan = Summarise(ms);
        BoundRow(
            QStringLiteral("one scan: code, coupon checks, save with its allocation check, coupon marked, p99 (n=%1)")
                .arg(scan.count),
            scan.p99, Ms(scan.p99), 5, QStringLiteral("p99 < 5 ms"));
        BoundRow(QStringLiteral("one scan, median (n=%1)").arg(scan.count), scan.median, Ms(scan.median), 5,
                 QStringLiteral("< 5 ms"));
    }
    // Qt expects no query or database handle to refer to a connection being removed, so both are
    // replaced by empty ones first.
    q = QSqlQuery();
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
