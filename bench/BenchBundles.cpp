// BenchBundles DATAFILE [REPETITIONS]: ticket sheets of 1,000 bundles x 20 procedures to PDF, and one scan
// (decode, the coupon's checks, the piece-work save with its allocation check, the coupon marked) on a data
// file made by pw-makefactory; the ticket sheets of 5,000 bundles with their progress shown (the dialog, the
// terminal's line) against the same without. Adds styles with their bundles to the file: run it on a copy.
// Prints one ROW line per figure (see BenchTable.h).
#include "BenchTable.h"

#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "piecework/bundles/TicketDocuments.h"
#include "store/DataFile.h"
#include "ui/core/FontFallback.h"
#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace pwbench;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pw::InstallFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchBundles DATAFILE [REPETITIONS]\n");
        return 2;
    }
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
        q.addBindValue(0.05 * i);
        if (!q.exec())
            fail(q.lastError().text());
    }
    const pw::MakeBundlesResult made = pw::MakeBundles(db, pw::BundleRun{style, 20, std::nullopt, {}, {}});
    if (!made.ok || made.bundles.size() != 1000)
        fail(made.message);

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("tickets.pdf"));
    int pages = 0;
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

    // The largest style's tickets: 5,000 bundles of 20 pairs, 20 procedures. The progress as the screen shows it
    // (the dialog, redrawn with its events let through every 50 ms) and as the command line's terminal shows it,
    // each against the same sheets without.
    {
        if (!q.exec(QStringLiteral(
                "INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('BENCH-大款', '黑', 100000)")))
            fail(q.lastError().text());
        const qint64 big = q.lastInsertId().toLongLong();
        for (int i = 1; i <= 20; ++i) {
            q.prepare(QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                     " VALUES (?, ?, ?, ?, 1)"));
            q.addBindValue(big);
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("工序%1").arg(i));
            q.addBindValue(0.05 * i);
            if (!q.exec())
                fail(q.lastError().text());
        }
        const pw::MakeBundlesResult many = pw::MakeBundles(db, pw::BundleRun{big, 20, std::nullopt, {}, {}});
        if (!many.ok || many.bundles.size() != 5000)
            fail(many.message);
        pw::TicketSheets sheets;
        if (!pw::ReadTicketSheets(db, big, {}, &sheets, &error))
            fail(error);
        const auto write = [&](pw::Progress* progress) {
            if (!pw::WriteTicketSheetsPdf(pdf, sheets, &error, &pages, progress))
                fail(error);
        };
        pw::GuiPrompter gui;
        const Pair dialog = TimePair(
            reps,
            [&] {
                const auto progress = gui.progress(QStringLiteral("扎票"));
                write(progress.get());
            },
            [&] { write(nullptr); });
        std::printf("tickets of 5,000 bundles: %d pages\n", pages);
        RatioRow(QStringLiteral("ticket sheets of 5,000 bundles to PDF with the progress dialog, against none"),
                 dialog.ours, dialog.limit, 1.02);
        std::FILE* devnull = std::fopen("/dev/null", "w");
        const Pair terminal = TimePair(
            reps,
            [&] {
                pw::TerminalProgress progress(devnull, 1);
                write(&progress);
            },
            [&] { write(nullptr); });
        std::fclose(devnull);
        RatioRow(QStringLiteral("ticket sheets of 5,000 bundles to PDF with the terminal's progress, against none"),
                 terminal.ours, terminal.limit, 1.02);
    }

    // One scan: a badge of a factory worker, then 1,000 coupons of different bundles and procedures.
    const QByteArray key = pw::ScanKey(db, true, &error);
    if (key.isEmpty())
        fail(error);
    q.exec(QStringLiteral("SELECT EmployeeID FROM TEmployee WHERE Availability <> 0 ORDER BY EmployeeID LIMIT 1"));
    q.next();
    const qint64 worker = q.value(0).toLongLong();
    QList<qint64> procedures;
    q.prepare(QStringLiteral("SELECT ProcedureID FROM TProcedure WHERE StyleID = ? ORDER BY ProID"));
    q.addBindValue(style);
    q.exec();
    while (q.next())
        procedures << q.value(0).toLongLong();
    q.finish();
    {
        pw::ScanSession session(db, pw::YearMonth(2026, 12));
        if (session.scan(pw::BadgeCode(key, worker)).kind != pw::ScanOutcome::Kind::Worker)
            fail(QStringLiteral("the badge was refused"));
        std::vector<double> ms;
        for (int i = 0; i < 1000; ++i) {
            const QString code = pw::CouponCode(key, made.bundles.at(i).bundleId, procedures.at(i % 20));
            pw::ScanOutcome r;
            ms.push_back(TimeOnce([&] { r = session.scan(code); }));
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
    q = QSqlQuery();
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
