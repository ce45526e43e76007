// BenchRules DATAFILE [MONTH_INDEX] [REPETITIONS]: the hot paths of the rules on a data file made by
// pw-makefactory, each beside its limit (the same work without our layer) measured in the same run.
// Prints one ROW line per figure (see BenchTable.h) and details on other lines.
// The data file is changed (saves, pay runs, imports): run it on a copy.
#include "BareWork.h"
#include "BenchTable.h"
#include "BenchWork.h"
#include "Factory.h"

#include "exchange/rules/ExcelExport.h"
#include "exchange/rules/GridContent.h"
#include "exchange/rules/ImportCommands.h"
#include "masterdata/inputcode/InputCode.h"
#include "payroll/rules/PayRun.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Trail.h"
#include "workbook/WorkbookReader.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <sqlite3.h>

using namespace pwbench;

namespace {

// Called after a timed section to tell how long the bare connection stood waiting for locks, since
// such waits inflate the limit and flatter our ratio. Zero prints nothing, and the figure goes on
// an indented detail line instead of a ROW line.
void reportWaits(BareDb& bare, const char* what)
{
    if (const int ms = bare.takeBusyWaits())
        std::printf("    the limit of %s waited %d ms for the program's locks\n", what, ms);
}

// Reads the CREATE VIEW texts from the connection's own temp schema, so db must be the connection
// that OpenDataFile set up, and it must still be open. main hands the list to BareDb::copyViews so
// that both sides select from the same views.
QStringList temporaryViews(QSqlDatabase db)
{
    QStringList sql;
    QSqlQuery q(db);
    // Rowid order returns the views in the order in which they were entered. A failed query yields
    // no rows and so ends in the same fatal message as an empty list.
    q.exec(QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE type = 'view' ORDER BY rowid"));
    while (q.next())
        sql << q.value(0).toString();
    if (sql.isEmpty())
        qFatal("the program's views are missing");
    return sql;
}

// Returns the first column of the first row as text and stops the program when the query fails or
// has no row. An aggregate such as max() over an empty table still gives one row holding NULL,
// which comes back as empty text and turns into 0 in toLongLong().
QString scalar(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qFatal("%s failed", qPrintable(sql));
    return q.value(0).toString();
}

}  // namespace

// The sections run in a fixed order and lean on each other: the opening section works with the
// connection closed, the pay-sheet export reads the TPay that the pay runs left behind, and the
// reader section reads the grid workbook written by the first export.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchRules DATAFILE [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString yearMonth = FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    // At least three repetitions, whatever is asked for: 1, 0 or a word that is no number (toInt()
    // gives 0) all become 3, and a missing argument means 7.
    const int reps = std::max(3, args.value(3, QStringLiteral("7")).toInt());
    // Splits a month of the form yyyy-MM: "2024-03" gives year "2024" and month "03", with mid(5)
    // stepping over the dash.
    const QString year = yearMonth.left(4), month = yearMonth.mid(5);
    QString error;

    // --- opening --------------------------------------------------------------------------------------------
    if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    // Temporary views vanish with their connection, so their texts are fetched before the close
    // below. The QSqlDatabase handle is a temporary that is gone at the end of this statement, so
    // no copy of it is left when the connection is closed.
    QStringList views = temporaryViews(QSqlDatabase::database(pw::MainConnectionName));
    // Closed again because the timed lambda opens the file under the same connection name.
    pw::CloseDataFile(pw::MainConnectionName);
    {
        // Opening is short, so it gets three times the repetitions: 21 by default, never under 9.
        // Closing is inside the timed part.
        const Pair open = TimePair(
            reps * 3,
            [&] {
                if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
                    qFatal("%s", qPrintable(error));
                pw::CloseDataFile(pw::MainConnectionName);
            },
            [&] {
                // Constructed inside the lambda, so the limit too pays for a new connection in
                // each round.
                BareDb bare(path);
                bare.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
                // Three one-row selects stand for the upgrade probes, so the limit carries their
                // cost as well as that of the views.
                bare.select(QStringLiteral("SELECT Seq FROM TStyle LIMIT 1"), {});
                bare.select(QStringLiteral("SELECT ProCode FROM TProLib LIMIT 1"), {});
                bare.select(QStringLiteral("SELECT ProCode FROM TProcedure LIMIT 1"), {});
                bare.copyViews(views);
            });
        // Judged against a fixed bound of 50 ms, not as a ratio; the bare median is only shown
        // beside it.
        BoundRow(QStringLiteral("open the data file: upgrade probes, views (n=%1)").arg(open.ours.count),
                 open.ours.median, Ms(open.ours.median), 50, QStringLiteral("< 50 ms"), open.limit.median,
                 Ms(open.limit.median));
    }

    if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    // This handle and the bare connection below stay open on the same file through the remaining
    // sections. They compete for its locks, which is why the sections report the bare side's
    // waits.
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);
    BareDb bare(path);
    bare.copyViews(views);

    // The highest ids, not row counts, are passed to BenchTaskRow as the ranges for its rows. The
    // line printed below shows these same numbers as employees and styles.
    const qint64 employees = scalar(db, QStringLiteral("SELECT max(EmployeeID) FROM TEmployee")).toLongLong();
    const qint64 styles = scalar(db, QStringLiteral("SELECT max(StyleID) FROM TStyle")).toLongLong();
    // The procedure count of style 1 is used for all styles and is raised to 1 if that style has
    // none. The explicit qint64 is needed because the literal 1 is an int and std::max could not
    // deduce one common type.
    const qint64 perStyle = std::max<qint64>(
        1, scalar(db, QStringLiteral("SELECT count(*) FROM TProcedure WHERE StyleID = 1")).toLongLong());
    std::printf("data file %s: %s piece-work rows, %lld employees, %lld styles; month %s\n", qPrintable(path),
                qPrintable(scalar(db, QStringLiteral("SELECT count(*) FROM TTaskList"))), employees, styles,
                qPrintable(yearMonth));

    // --- one save with its allocation check --------------------------------------------------------------------
    {
        // Shared by both sides: each builds its row from n, but only the bare lambda raises it.
        // When the two take turns, they therefore save the same values before the next row comes
        // up.
        int n = 0;
        const auto next = [&] { return BenchTaskRow(n, employees, styles, perStyle, yearMonth); };
        // A fixed 1000 rounds instead of reps, because a 99th percentile needs many samples: with
        // 1000 it leaves out about the ten slowest. The saved rows are not removed afterwards, so
        // they remain in TTaskList for the later sections.
        const Pair save = TimePair(
            1000,
            [&] {
                if (!pw::SaveTaskWithAllocationCheck(db, next()).saved)
                    qFatal("save failed");
            },
            [&] {
                const pw::TaskRow row = next();
                ++n;
                // With no transaction open, SQLite treats the outermost savepoint as the start of
                // one. The insert, the checks and the trail entry thus share a single commit;
                // without it both inserts would commit on their own and the limit would come out
                // too slow.
                bare.exec(QStringLiteral("SAVEPOINT bench_save"));
                // The stars unwrap optional fields, so BenchTaskRow has to fill every one of them;
                // yearMonth is a plain value.
                bare.select(QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, "
                                           "YearMonth, \"Day\") VALUES (?, ?, ?, ?, ?, ?)"),
                            {*row.employeeId, *row.styleId, *row.procedureId, *row.quantity, row.yearMonth, *row.day});
                // The two reads of the allocation check: the style's total, then the quantity
                // already booked for this procedure per UnitNumber. No row callback is given, so
                // the limit pays for the queries but compares nothing.
                bare.select(QStringLiteral("SELECT TotalQuantity FROM TStyle WHERE StyleID = ?"), {*row.styleId});
                bare.select(QStringLiteral("SELECT sum(Quantity) AS SumQuantity, UnitNumber FROM VTaskList"
                                           " WHERE StyleID = ? AND ProcedureID = ?"
                                           " GROUP BY StyleID, ProcedureID, UnitNumber"),
                            {*row.styleId, *row.procedureId});
                // Its trail entry, sealed after the last one, as the program's trigger writes it.
                const qint64 key = bare.lastInsertId();
                // Stays null when TAudit has no row yet, so the first seal is made without a
                // predecessor. The row's key is taken before this point because the insert into
                // TAudit gives the connection a new last rowid.
                QVariant previous;
                bare.select(QStringLiteral("SELECT Seal FROM TAudit ORDER BY AuditID DESC LIMIT 1"), {},
                            [&](sqlite3_stmt* s) {
                                // SQLite's text pointer is only good until the statement moves on;
                                // fromUtf8 makes the copy that outlives the callback.
                                previous = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
                            });
                const QString at = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                // Each arg() call replaces the lowest place marker still left, so the calls must
                // stay in the order %1 to %6. Employee 3, style 2, procedure 7, quantity 10, month
                // 2024-03 and day 5 give
                // {"EmployeeID":3,"StyleID":2,"ProcedureID":7,"Quantity":10,"YearMonth":"2024-03","Day":5}.
                const QString after = QStringLiteral("{\"EmployeeID\":%1,\"StyleID\":%2,\"ProcedureID\":%3,"
                                                     "\"Quantity\":%4,\"YearMonth\":\"%5\",\"Day\":%6}")
                                          .arg(*row.employeeId)
                                          .arg(*row.styleId)
                                          .arg(*row.procedureId)
                                          .arg(*row.quantity)
                                          .arg(row.yearMonth)
                                          .arg(*row.day);
                // Twelve values in the column order of the insert below. The same list goes into
                // the seal, so a change of order or content here changes the seal too. The null
                // QVariant is OldText: a new row has no earlier state.
                const QVariantList fields{at,
                                          QString(),
                                          QStringLiteral("bench"),
                                          QStringLiteral("host"),
                                          QStringLiteral("TTaskList"),
                                          QString::number(key),
                                          QStringLiteral("新增"),
                                          row.yearMonth,
                                          *row.employeeId,
                                          *row.styleId,
                                          QVariant(),
                                          after};
                // The thirteenth value, the seal, is computed from the previous entry's seal and
                // these fields, which links each entry to the one before it.
                bare.select(QStringLiteral("INSERT INTO TAudit (ChangedAt, Login, Person, Computer, TableName, RowKey, "
                                           "Action, YearMonth, EmployeeID, StyleID, OldText, NewText, Seal) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            fields + QVariantList{pw::TrailSeal(previous, fields)});
                // Releasing the outermost savepoint is the commit, so the time of writing to the
                // file is part of the measured save.
                bare.exec(QStringLiteral("RELEASE bench_save"));
            });
        reportWaits(bare, "the saves");
        // The tail and the median come from the same 1000 saves and are both held to 2 ms, each
        // shown beside the matching figure of the bare side.
        BoundRow(QStringLiteral("one piece-work save with its allocation check, p99 (n=1000)"), save.ours.p99,
                 Ms(save.ours.p99), 2, QStringLiteral("p99 < 2 ms"), save.limit.p99, Ms(save.limit.p99));
        BoundRow(QStringLiteral("one piece-work save with its allocation check, median (n=1000)"), save.ours.median,
                 Ms(save.ours.median), 2, QStringLiteral("< 2 ms"), save.limit.median, Ms(save.limit.median));
    }

    // --- the pay run -------------------------------------------------------------------------------------------
    {
        const QDate start(year.toInt(), month.toInt(), 1);
        // The first day of the month and the first day of the next, then the month itself, in the
        // order of the statement's question marks. addMonths carries the year over: for 2024-12
        // the dates are 2024-12-01 and 2025-01-01.
        const QVariantList binds{start.toString(Qt::ISODate), start.addMonths(1).toString(Qt::ISODate), yearMonth};
        const QString payRun = PayRunStatement(QLatin1Char('?'));
        // One full bare pay run: TPay is emptied and the month's statement run in a single
        // transaction, so other connections never see the table in between. IMMEDIATE takes the
        // write lock at the start, so waiting for it happens at BEGIN and not halfway through.
        const auto runBare = [&] {
            bare.exec(QStringLiteral("BEGIN IMMEDIATE; DELETE FROM TPay"));
            bare.select(payRun, binds);
            bare.exec(QStringLiteral("COMMIT"));
        };
        const PayRunTiming pay = TimePayRunBesideLimit(db, year, month, reps, runBare);
        reportWaits(bare, "pay run");
        RatioRow(QStringLiteral("pay run for one month, %1 employees").arg(pay.rows), pay.pay.ours, pay.pay.limit);
    }

    // --- the lists ----------------------------------------------------------------------------------------------
    {
        // Both counts are overwritten in each round, so the comparison after the timing looks at
        // the last one.
        int listed = 0, limitRows = 0;
        const Pair earnings = TimePair(
            reps,
            [&] {
                // A new data set for each round, so that the query runs again and no rows are kept
                // from the round before.
                pw::DataSet ds(db);
                ds.setQuery(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth});
                if (!ds.open())
                    qFatal("%s", qPrintable(ds.lastError()));
                listed = ds.recordCount();
            },
            [&] { limitRows = bare.select(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth}); });
        // A ratio means something only if both sides delivered the same list, so a differing row
        // count stops the benchmark.
        if (listed != limitRows)
            qFatal("earnings: %d rows listed, %d selected", listed, limitRows);
        reportWaits(bare, "earnings");
        RatioRow(QStringLiteral("earnings list of one month (VEmpPro), %1 rows").arg(listed), earnings.ours,
                 earnings.limit);

        // The style with the most rows, its busiest procedure.
        QSqlQuery q(db);
        // The inner query picks the style with the most piece-work rows among ids up to 50; the
        // outer one groups that style's rows by ProID and keeps the most frequent. This gives the
        // verification lists a heavy case.
        q.exec(QStringLiteral("SELECT t.StyleID, p.ProID FROM TTaskList t JOIN TProcedure p ON p.ProcedureID ="
                              " t.ProcedureID WHERE t.StyleID = (SELECT StyleID FROM TTaskList WHERE StyleID <= 50"
                              " GROUP BY StyleID ORDER BY count(*) DESC LIMIT 1)"
                              " GROUP BY t.StyleID, p.ProID ORDER BY count(*) DESC LIMIT 1"));
        q.next();
        const QVariant style = q.value(0), proId = q.value(1);
        // The two values are already copied out. Finishing the query ends its read, so it holds no
        // lock on the file while the timed work runs.
        q.finish();
        int checkRows = 0, whoRows = 0;
        const Pair check = TimePair(
            reps * 3,
            [&] {
                // One round opens both lists, the check of the whole style and the people behind
                // one of its procedures; the bare side runs the same two selects with the same
                // values.
                pw::DataSet c(db);
                c.setQuery(QStringLiteral("SELECT * FROM Vcheck WHERE StyleID = ?"), {style});
                pw::DataSet who(db);
                who.setQuery(QStringLiteral("SELECT * FROM VEmpProStyle WHERE StyleID = ? AND ProID = ?"),
                             {style, proId});
                if (!c.open() || !who.open())
                    qFatal("verification lists failed");
                checkRows = c.recordCount();
                whoRows = who.recordCount();
            },
            [&] {
                bare.select(QStringLiteral("SELECT * FROM Vcheck WHERE StyleID = ?"), {style});
                bare.select(QStringLiteral("SELECT * FROM VEmpProStyle WHERE StyleID = ? AND ProID = ?"),
                            {style, proId});
            });
        reportWaits(bare, "verification");
        RatioRow(QStringLiteral("verification of one style (Vcheck %1 rows, VEmpProStyle %2 rows)")
                     .arg(checkRows)
                     .arg(whoRows),
                 check.ours, check.limit);
    }

    // --- exports ------------------------------------------------------------------------------------------------
    QTemporaryDir out;
    // Kept outside the export blocks because the reader section opens this workbook later. The
    // temporary directory is removed with its contents when main returns.
    const QString gridFile = out.filePath(QStringLiteral("grid.xlsx"));
    {
        // The program's grid and the bare sheet are filled side by side from the same values
        // before the clock starts, so only the writing is timed.
        pw::GridContent grid;
        BareSheet sheet;
        sheet.title = QStringLiteral("导出");
        // Set by hand, as this grid is built in memory and does not come from an opened data set.
        grid.open = true;
        for (int c = 0; c < 15; ++c) {
            pw::DbGridColumn col;
            col.fieldName = QStringLiteral("F%1").arg(c);
            col.title = QStringLiteral("列%1").arg(c);
            // Odd columns are numbers shown with three decimals and even columns are text, which
            // makes 7 number and 8 text columns out of 15.
            col.displayFormat = c % 2 ? QStringLiteral("0.000") : QString();
            grid.columns << col;
            grid.types << (c % 2 ? QMetaType::Double : QMetaType::QString);
            sheet.captions << col.title;
        }
        for (int r = 0; r < 10000; ++r) {
            QStringList texts;
            QVector<QVariant> values;
            std::vector<BareCell> cells;
            for (int c = 0; c < 15; ++c) {
                BareCell cell;
                if (c % 2) {
                    // Row 9, column 3 gives 9 × 0.125 + 3 = 4.125, shown as "4.125". Multiples of
                    // 0.125 are exact in binary and need no more than three decimals, so the
                    // display text and the value never differ by rounding.
                    texts << QString::number(r * 0.125 + c, 'f', 3);
                    values << r * 0.125 + c;
                    cell.isNumber = true;
                    cell.number = r * 0.125 + c;
                } else {
                    texts << QStringLiteral("文本%1").arg(r);
                    values << texts.last();
                    // The bare cell gets its UTF-8 bytes here, outside the timing, so the bare
                    // writer is spared that conversion.
                    cell.text = texts.last().toUtf8();
                }
                cells.push_back(cell);
            }
            grid.displayTexts << texts;
            grid.values << values;
            sheet.rows.push_back(std::move(cells));
        }
        const QString bareFile = out.filePath(QStringLiteral("grid-bare.xlsx"));
        const Pair gridExport = TimePair(
            reps,
            [&] {
                if (!pw::WriteGridWorkbook(gridFile, grid, sheet.title, &error))
                    qFatal("%s", qPrintable(error));
            },
            [&] { WriteBareWorkbook(bareFile, sheet); });
        RatioRow(QStringLiteral("grid export 10,000 × 15 cells to .xlsx"), gridExport.ours, gridExport.limit);
    }
    {
        const QString bareFile = out.filePath(QStringLiteral("pay-bare.xlsx"));
        int payRows = 0;
        const Pair payExport = TimePair(
            reps,
            [&] {
                // Reading TPay, turning it into grid content and writing the workbook are timed
                // together, and the bare side likewise selects and writes in each round.
                pw::DataSet pay(db);
                pay.setTable(QStringLiteral("TPay"), QStringLiteral("rowid"));
                if (!pay.open())
                    qFatal("%s", qPrintable(pay.lastError()));
                payRows = pay.recordCount();
                const pw::GridContent grid = pw::GridContentFromDataSet(pay, {});
                if (!pw::WritePaySheetWorkbook(out.filePath(QStringLiteral("pay.xlsx")), grid, QStringLiteral("工资"),
                                               &error))
                    qFatal("%s", qPrintable(error));
            },
            [&] {
                BareSheet sheet;
                sheet.title = QStringLiteral("工资");
                // Column numbers count from 0: the totals' label stands in column 2 and the sums
                // run from column 3 to the last one. With 10 columns that is 3 to 9.
                sheet.totalsLabelColumn = 2;
                sheet.firstTotalColumn = 3;
                bare.select(QStringLiteral("SELECT * FROM TPay ORDER BY rowid"), {}, [&](sqlite3_stmt* s) {
                    const int n = sqlite3_column_count(s);
                    // The captions and the last column are taken from the statement when its first
                    // row arrives. With an empty TPay the callback does not run and the sheet has
                    // no captions.
                    if (sheet.captions.isEmpty()) {
                        for (int c = 0; c < n; ++c)
                            sheet.captions << QString::fromUtf8(sqlite3_column_name(s, c));
                        sheet.lastTotalColumn = n - 1;
                    }
                    std::vector<BareCell> cells(static_cast<size_t>(n));
                    for (int c = 0; c < n; ++c) {
                        // SQLite types belong to the single value, not to the column, so each cell
                        // is asked. Whole numbers and fractions both go in as doubles, and a NULL
                        // leaves the cell as it was constructed, with neither number nor text set.
                        const int type = sqlite3_column_type(s, c);
                        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                            cells[size_t(c)].isNumber = true;
                            cells[size_t(c)].number = sqlite3_column_double(s, c);
                        } else if (type != SQLITE_NULL) {
                            cells[size_t(c)].text = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                                               sqlite3_column_bytes(s, c));
                        }
                    }
                    sheet.rows.push_back(std::move(cells));
                });
                WriteBareWorkbook(bareFile, sheet);
            });
        reportWaits(bare, "pay-sheet export");
        RatioRow(QStringLiteral("pay-sheet export of the whole month, %1 rows").arg(payRows), payExport.ours,
                 payExport.limit);
    }

    // --- reading a workbook ---------------------------------------------------------------------------------------
    {
        int cells = 0, bareCells = 0;
        const Pair read = TimePair(
            reps,
            [&] {
                pw::WorkbookReader reader;
                pw::WorksheetTable table;
                // value(0) yields an empty name if the workbook lists no sheets, where at(0) would
                // be out of range.
                if (!reader.open(gridFile) || !reader.readSheet(reader.sheetNames().value(0), table))
                    qFatal("%s", qPrintable(reader.errorString()));
                // Reset in each round because the loop below adds up; otherwise the count would
                // grow with the repetitions and not match the bare pass, whose result is simply
                // assigned.
                cells = 0;
                for (const QStringList& row : std::as_const(table.rows))
                    for (const QString& text : row)
                        cells += text.isEmpty() ? 0 : 1;
            },
            [&] { bareCells = ReadBareWorkbook(gridFile); });
        std::printf("reader: %d cells with a value; bare pass %d\n", cells, bareCells);
        // Both must find the same number of filled cells, or one of them has skipped work and the
        // ratio would be worthless.
        if (cells != bareCells)
            qFatal("the reader and the bare pass disagree on the cells");
        RatioRow(QStringLiteral("reading that .xlsx (10,000 × 15) as an import sees it"), read.ours, read.limit);
    }

    // --- importing 1,000 employees -------------------------------------------------------------------------------
    {
        const int count = 1000;
        const QString file = out.filePath(QStringLiteral("employees.xlsx"));
        WriteEmployeeWorkbook(file, count);
        // The highest id before any import. Imported employees get larger ids, so deleting
        // everything above this mark takes out just them.
        const qint64 before = scalar(db, QStringLiteral("SELECT max(EmployeeID) FROM TEmployee")).toLongLong();
        const QString removeImported = QStringLiteral("DELETE FROM TEmployee WHERE EmployeeID > %1").arg(before);
        // The arguments as they would be typed on the command line. The --map entries tie employee
        // fields to the sheet's columns F1 to F4, and workshop 1 is the same one that the bare
        // import is given below.
        const QStringList command{path,
                                  QStringLiteral("--workshop"),
                                  QStringLiteral("1"),
                                  QStringLiteral("--year"),
                                  year,
                                  QStringLiteral("--month"),
                                  month,
                                  QStringLiteral("--file"),
                                  file,
                                  QStringLiteral("--sheet"),
                                  QStringLiteral("员工"),
                                  QStringLiteral("--map"),
                                  QStringLiteral("Employee=F1"),
                                  QStringLiteral("Salary=F2"),
                                  QStringLiteral("Bank=F3"),
                                  QStringLiteral("AccountNo=F4")};
        QString added;
        const Pair import = TimePair(
            reps,
            [&] {
                QString outText, errText;
                QTextStream o(&outText), e(&errText);
                if (pw::RunImportCommand(QStringLiteral("import-employees"), command, o, e) != 0)
                    qFatal("import: %s", qPrintable(errText));
                // The whole output is kept and compared with "1000" after the timing, so the
                // command must print the bare count and nothing else on this stream.
                added = outText.trimmed();
                // Takes the new employees out again so that each round starts from the same table.
                // The delete is timed, but the bare side runs the identical one, so it weighs on
                // both.
                bare.exec(removeImported);
            },
            [&] {
                if (BareImportEmployees(bare, file, 1, yearMonth) != count)
                    qFatal("bare import fell short");
                bare.exec(removeImported);
            });
        if (added != QString::number(count))
            qFatal("import added %s of %d employees", qPrintable(added), count);
        reportWaits(bare, "import");
        RatioRow(QStringLiteral("reading and importing 1,000 employees from .xlsx"), import.ours, import.limit);
    }

    // --- input codes --------------------------------------------------------------------------------------------
    {
        QStringList names;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT Employee FROM TEmployee"));
        while (q.next())
            names << q.value(0).toString();
        q.finish();
        // Repeats the list until it holds 100,000 names; it needs at least one name to start from.
        // The list doubles until the last step, which takes only what is lacking: from 64,000
        // names it adds the first 36,000.
        while (names.size() < 100000)
            names += names.mid(0, std::min<qsizetype>(names.size(), 100000 - names.size()));
        pw::AllInputCodes(names.first());  // the table loads once
        // There is no bare counterpart to this work, so it is timed alone and its row shows dashes
        // in place of a limit and a ratio.
        const Timing codes = Time(reps, [&] {
            for (const QString& name : std::as_const(names))
                pw::AllInputCodes(name, pw::NameKind::Person);  // employees' names, as they are stored
        });
        PrintRow(QStringLiteral("input codes (4 kinds) for 100,000 names (n=%1)").arg(codes.count), Ms(codes.median),
                 QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"));
    }

    // Qt wants no QSqlDatabase copy in use when a connection is removed, so the handle is emptied
    // before the file is closed.
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
