// BenchSlips DATAFILE [MONTH_INDEX] [REPETITIONS]: pay strips of the whole month to PDF and .xlsx, piece-work
// statements of one workshop, and the peak memory of the process, on a data file made by pw-makefactory.
// Prints one ROW line per figure (see BenchTable.h). Runs the month's pay first: run it on a copy.
#include "BenchTable.h"
#include "Factory.h"

#include "payroll/rules/PayRun.h"
#include "payroll/slips/PaySlips.h"
#include "payroll/slips/SlipDocuments.h"
#include "store/DataFile.h"
#include "ui/core/FontFallback.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sys/resource.h>

using namespace pwbench;

namespace {

// The high-water mark of resident memory since the process began. It never falls, so freeing
// documents beforehand does not lower it; a ru_maxrss of 204800 gives 200.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    pw::InstallFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchSlips DATAFILE [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    const QString yearMonth = FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    // At least three repetitions, five by default; text that is no number converts to 0 and so
    // also gives three.
    const int reps = std::max(3, args.value(3, QStringLiteral("5")).toInt());
    QString error;
    if (!pw::OpenDataFile(args.at(1), pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);
    // Must come before the measurements: the workshop query below reads TPay, which the pay run
    // fills. The month has a one-character separator after its four-digit year, hence left(4) and
    // mid(5).
    const pw::PayRunResult run = pw::RunPayRun(db, yearMonth.left(4), yearMonth.mid(5));
    if (!run.ok)
        qFatal("%s", qPrintable(run.message));
    // Deleted with its contents when main returns; repetitions write to the same names in it.
    QTemporaryDir out;

    // qFatal ends the process, so a failed repetition never contributes to a printed figure.
    auto fail = [](const QString& message) { qFatal("%s", qPrintable(message)); };
    int strips = 0;
    // Loading is timed along with writing, and each repetition starts from an empty PayStrips. The
    // || stops at the first failure, so error still holds that step's message.
    const Timing pdf = Time(reps, [&] {
        pw::PayStrips s;
        if (!pw::LoadPayStrips(db, yearMonth, 0, s, &error)
            || !pw::WritePayStripsPdf(out.filePath(QStringLiteral("strips.pdf")), s, &error))
            fail(error);
        strips = int(s.strips.size());
    });
    std::printf("strips PDF: %lld bytes\n", QFileInfo(out.filePath(QStringLiteral("strips.pdf"))).size());
    BoundRow(QStringLiteral("pay strips of the whole month to PDF, %1 employees (n=%2)").arg(strips).arg(pdf.count),
             pdf.median, Ms(pdf.median), 5000, QStringLiteral("< 5 s"));
    const Timing xlsx = Time(reps, [&] {
        pw::PayStrips s;
        if (!pw::LoadPayStrips(db, yearMonth, 0, s, &error)
            || !pw::WritePayStripsWorkbook(out.filePath(QStringLiteral("strips.xlsx")), s, &error))
            fail(error);
    });
    // The employee count comes from the PDF repetitions above, which have to run first; this
    // lambda does not set it.
    BoundRow(QStringLiteral("pay strips of the whole month to .xlsx, %1 employees (n=%2)").arg(strips).arg(xlsx.count),
             xlsx.median, Ms(xlsx.median), 1000, QStringLiteral("< 1 s"));

    // The workshop with the most workers on the sheet.
    QSqlQuery q(db);
    // Counts TPay rows per workshop: with 40 in one and 65 in another, the second is taken.
    q.exec(QStringLiteral("SELECT GroupID, count(*) AS n FROM TPay GROUP BY GroupID ORDER BY n DESC LIMIT 1"));
    q.next();
    const qint64 workshop = q.value(0).toLongLong();
    int workers = 0, lines = 0;
    // One load feeds both writers, so the figure covers the PDF and the workbook together.
    const Timing statements = Time(reps, [&] {
        pw::PieceStatements s;
        if (!pw::LoadPieceStatements(db, yearMonth, {0, workshop, 0}, s, &error)
            || !pw::WriteStatementsPdf(out.filePath(QStringLiteral("statements.pdf")), s, &error)
            || !pw::WriteStatementsWorkbook(out.filePath(QStringLiteral("statements.xlsx")), s, &error))
            fail(error);
        workers = int(s.statements.size());
        // Reset because the lambda runs repeatedly: without it, five runs over 200 lines would
        // report 1000.
        lines = 0;
        for (const pw::PieceStatement& p : s.statements)
            lines += int(p.lines.size());
    });
    BoundRow(QStringLiteral("piece-work statements of a workshop to PDF and .xlsx, %1 workers, %2 rows (n=%3)")
                 .arg(workers)
                 .arg(lines)
                 .arg(statements.count),
             statements.median, Ms(statements.median), 2000, QStringLiteral("< 2 s"));
    // Qt wants no query or database handle left on a connection when it is removed, so both are
    // dropped before closing.
    q = QSqlQuery();
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    const double peak = peakMegabytes();
    BoundRow(QStringLiteral("peak memory of the strips and statements above"), peak,
             QStringLiteral("%1 MB").arg(peak, 0, 'f', 0), 300, QStringLiteral("< 300 MB"));
    return 0;
}
