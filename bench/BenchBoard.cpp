// BenchBoard DATAFILE [MONTH_INDEX] [REPETITIONS]: the production board on a data file made by pw-makefactory. The board of
// the style and of the workshop with the most piece work, beside the same statements through bare SQLite; and the
// board screen's refresh, whose reading runs off the window's thread: the longest the window's event loop went
// without turning meanwhile, beside the same reading done on the window's thread.
// Prints one ROW line per figure (see BenchTable.h).
#include "BareWork.h"
#include "BenchTable.h"
#include "Factory.h"

#include "shell/ScreenRegistry.h"
#include "shopfloor/UBoard.h"
#include "shopfloor/rules/Board.h"
#include "store/DataFile.h"
#include "ui/core/FontFallback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTimer>

#include <sqlite3.h>

using namespace pwbench;

namespace {

// Takes a statement with one placeholder for the month and returns the first column of its first
// row as a key. The ordering and LIMIT in the statement do the choosing. A month without piece
// work gives no row, and the benchmark stops there instead of timing an empty board.
qint64 busiest(QSqlDatabase db, const QString& sql, const QString& month)
{
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(month);
    if (!q.exec() || !q.next())
        qFatal("cannot find the busiest: %s", qPrintable(sql));
    return q.value(0).toLongLong();
}

// The longest gap between turns of the event loop while work runs until done() says so.
double longestGap(const std::function<void()>& start, const std::function<bool()>& done)
{
    // The clock starts just before the first tick is due, so last = 0 stands for the start of the
    // work and the first gap counts from there.
    QElapsedTimer clock;
    double longest = 0, last = 0;
    QTimer tick;
    // The tick sets the resolution: an idle loop already shows gaps of about 2 ms, so figures near
    // that mean the window was not held up.
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    // Runs inside the measured time, so whatever start() does before returning lengthens the first
    // gap.
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The stretch after the last tick counts too. With ticks at 2 and 4 ms and work that then
    // holds the thread until done at 104 ms, no tick has seen the wait, and this line supplies the
    // 100 ms.
    const double now = double(clock.nsecsElapsed()) / 1e6;
    return std::max(longest, now - last);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pw::InstallFontSubstitutions();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchBoard DATAFILE [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    const QString month = FactoryMonth(args.value(2, QStringLiteral("5")).toInt());
    // The month is text with a four-digit year, a separator and the month number: "2024-06" splits
    // into 2024 and 6.
    const pw::YearMonth ym(month.left(4).toInt(), month.mid(5).toInt());
    // At least three runs, so that the median means something; a word that is not a number reads
    // as 0 and also becomes 3.
    const int reps = std::max(3, args.value(3, QStringLiteral("5")).toInt());
    QString error;
    if (!pw::OpenDataFile(args.at(1), pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = pw::MainConnection();
    // Busiest by the number of piece-work rows, not by pieces: the rows are what the board has to
    // read.
    const qint64 style = busiest(db,
                                 QStringLiteral("SELECT StyleID FROM TTaskList WHERE YearMonth = ? GROUP BY StyleID"
                                                " ORDER BY count(*) DESC LIMIT 1"),
                                 month);
    // Piece-work rows carry no workshop here, so each counts for the workshop its employee is
    // listed in.
    const qint64 workshop = busiest(db,
                                    QStringLiteral("SELECT e.GroupID FROM TTaskList t JOIN TEmployee e"
                                                   " ON e.EmployeeID = t.EmployeeID WHERE t.YearMonth = ?"
                                                   " GROUP BY e.GroupID ORDER BY count(*) DESC LIMIT 1"),
                                    month);
    BareDb bare(args.at(1));

    // The style's board: the style, its procedures with all their rows, the month's days, the bundles.
    pw::StyleBoard styleBoard;
    const Pair styleTimes = TimePair(
        reps,
        [&] {
            if (!pw::LoadStyleBoard(db, style, ym, styleBoard, &error))
                qFatal("%s", qPrintable(error));
        },
        [&] {
            bare.select(QStringLiteral("SELECT StyleName, Color, TotalQuantity FROM TStyle WHERE StyleID = ?"),
                        {style});
            // Without a month condition, so the quantities run over all months, unlike the days
            // below. The LEFT JOIN keeps procedures nobody has worked on, with a NULL sum.
            bare.select(QStringLiteral("SELECT p.ProcedureID, p.ProID, p.ProName, p.UnitNumber, SUM(t.Quantity)"
                                       " FROM TProcedure p LEFT JOIN TTaskList t ON t.ProcedureID = p.ProcedureID"
                                       " AND t.StyleID = p.StyleID WHERE p.StyleID = ?"
                                       " GROUP BY p.ProcedureID, p.ProID, p.ProName, p.UnitNumber"),
                        {style});
            // Each row is priced by the latest price that starts no later than its own month, else
            // by the procedure's UnitPrice. With 0.50 from 2024-01 and 0.60 from 2024-04, 10
            // pieces in 2024-03 come to 5.00; a row of 2023-12 falls back to UnitPrice.
            bare.select(QStringLiteral("SELECT t.Day, SUM(t.Quantity), SUM(COALESCE((SELECT h.UnitPrice FROM "
                                       "TProcedurePrice h WHERE h.ProcedureID = p.ProcedureID"
                                       " AND h.FromMonth <= t.YearMonth ORDER BY h.FromMonth DESC LIMIT 1), "
                                       "p.UnitPrice) * t.Quantity) FROM TTaskList t"
                                       " JOIN TProcedure p ON t.ProcedureID = p.ProcedureID AND t.StyleID = p.StyleID"
                                       " WHERE t.StyleID = ? AND t.YearMonth = ? GROUP BY t.Day"),
                        {style, month});
            // One row per bundle: how many different procedures have a coupon tied to an existing
            // piece-work row, 0 when none has.
            bare.select(QStringLiteral("SELECT (SELECT count(DISTINCT c.ProcedureID) FROM TBundleCoupon c"
                                       " JOIN TTaskList t ON t.TaskListID = c.TaskListID JOIN TProcedure p"
                                       " ON p.ProcedureID = c.ProcedureID AND p.StyleID = b.StyleID"
                                       " WHERE c.BundleID = b.BundleID) FROM TBundle b WHERE b.StyleID = ?"),
                        {style});
        });
    RatioRow(QStringLiteral("board of the busiest style (%1 procedures)").arg(styleBoard.procedures.size()),
             styleTimes.ours, styleTimes.limit);

    pw::WorkshopBoard workshopBoard;
    // A fixed day within the month measured, so the result does not depend on the date of the run.
    const QDate today(ym.year(), ym.month(), 15);
    const Pair workshopTimes = TimePair(
        reps,
        [&] {
            if (!pw::LoadWorkshopBoard(db, workshop, ym, today, workshopBoard, &error))
                qFatal("%s", qPrintable(error));
        },
        [&] {
            bare.select(QStringLiteral("SELECT GroupName FROM TGroup WHERE GroupID = ?"), {workshop});
            // The inner query sums pieces and pay per worker and day first; a worker with three
            // days gives three rows. The LEFT JOIN with the WHERE keeps available workers without
            // work and unavailable ones who did work that month. The month is bound first because
            // its placeholder comes first in the text.
            bare.select(QStringLiteral(
                            "SELECT e.EmployeeID, e.EmployeeNo, e.Employee, w.Day, w.Pieces, w.Amount"
                            " FROM TEmployee e LEFT JOIN (SELECT t.EmployeeID AS EmployeeID, t.Day AS Day,"
                            " SUM(t.Quantity) AS Pieces, SUM(COALESCE((SELECT h.UnitPrice FROM TProcedurePrice h WHERE "
                            "h.ProcedureID = p.ProcedureID"
                            " AND h.FromMonth <= t.YearMonth ORDER BY h.FromMonth DESC LIMIT 1), p.UnitPrice) * "
                            "t.Quantity) AS Amount FROM TTaskList t"
                            " JOIN TProcedure p ON t.ProcedureID = p.ProcedureID JOIN TStyle s ON s.StyleID = t.StyleID"
                            " WHERE t.YearMonth = ? GROUP BY t.EmployeeID, t.Day) w ON w.EmployeeID = e.EmployeeID"
                            " WHERE e.GroupID = ? AND (w.EmployeeID IS NOT NULL OR COALESCE(e.Availability, 0) <> 0)"
                            " ORDER BY e.EmployeeNo, e.EmployeeID"),
                        {month, workshop});
        });
    RatioRow(QStringLiteral("board of the busiest workshop (%1 workers)").arg(workshopBoard.workers.size()),
             workshopTimes.ours, workshopTimes.limit);

    // The screen: the refresh reads on its own connection in another thread; the window keeps turning.
    {
        // The block destroys the screen before the data file is closed below.
        pw::TFBoard screen;
        screen.show();
        std::vector<double> gaps, inline_;
        // Both ways are measured in turn within each repetition, so a change in the machine's load
        // touches both.
        for (int i = 0; i < reps; ++i) {
            bool done = false;
            const auto c = QObject::connect(&screen, &pw::TFBoard::refreshed, [&] { done = true; });
            gaps.push_back(longestGap([&] { screen.choose(1, workshop); }, [&] { return done; }));
            // The slot writes to this pass's done, so it must be gone before that variable is.
            QObject::disconnect(c);
            bool ran = false;
            inline_.push_back(longestGap(
                [&] {
                    // Posted to the event loop, so the reading runs as an event handler would and
                    // no tick can fire until it returns.
                    QTimer::singleShot(0, [&] {
                        pw::WorkshopBoard b;
                        pw::LoadWorkshopBoard(db, workshop, ym, today, b, &error);
                        ran = true;
                    });
                },
                [&] { return ran; }));
        }
        const Timing gap = Summarise(gaps);
        const Timing blocked = Summarise(inline_);
        BoundRow(QStringLiteral("board screen's refresh: longest the window waits (n=%1), beside the reading done on "
                                "the window's thread")
                     .arg(gap.count),
                 gap.median, Ms(gap.median), 100, QStringLiteral("< 100 ms"), blocked.median, Ms(blocked.median));
    }
    // Qt expects no QSqlDatabase copy to be in use when its connection is removed, so this handle
    // is emptied first.
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
