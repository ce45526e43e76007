/*
 * Loads one month of a style or a workshop from the database into plain structs, and writes those
 * structs out as a one-sheet workbook. Each loader resets the caller's board, sizes its day list
 * to the month, then runs its queries in order under one snapshot, later ones filling the days by
 * index. A failed query returns at once and leaves the board partly filled, so its figures count
 * only after true. The titles and workbook writers read the structs alone and need no database.
 * Amounts stay unrounded in the structs and are rounded to two decimals on their way into a sheet.
 */
#include "shopfloor/rules/Board.h"

#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "workbook/SheetBuilder.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace pw {

namespace {

// Turns "2027-03" into "2027年03月" by moving the two parts over as text, so the month keeps its
// leading zero. Text that does not split into exactly two parts comes back unchanged.
QString monthHeading(const QString& yearMonth)
{
    const QStringList parts = yearMonth.split(QLatin1Char('-'));
    if (parts.size() == 2)
        return QStringLiteral("%1年%2月").arg(parts.at(0), parts.at(1));
    return yearMonth;
}

// Returns false whatever the text, so a loader can set the message and leave in one statement. A
// null message pointer is allowed.
bool fail(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

// One zeroed entry per calendar day, so the entry of a day sits at index day - 1: February 2028
// gives 29 entries. Days without work stay in the list at 0 instead of going missing.
QVector<BoardDay> monthDays(const YearMonth& month)
{
    QVector<BoardDay> days(month.start().daysInMonth());
    for (int i = 0; i < days.size(); ++i)
        days[i].day = i + 1;
    return days;
}

// A procedure's 组成个数 as the allocation check counts it: empty or below 1 is 1.
double unitCount(const QVariant& v)
{
    if (v.isNull())
        return 1;
    // Halves go to the even number in the default rounding mode: 2.5 counts as 2, and 0.5 becomes
    // 0 and so counts as 1. Text that is no number converts to 0 and also ends as 1.
    const double u = std::nearbyint(v.toDouble());
    return u >= 1 ? u : 1;
}

}  // namespace

// Adds up the workers, not the days. A row whose day lies outside the month is in this total but
// on no entry of days, so the two sums can differ.
double WorkshopBoard::monthPieces() const
{
    double sum = 0;
    for (const BoardWorker& w : workers)
        sum += w.monthPieces;
    return sum;
}

// Sums the unrounded amounts, so it can differ from adding up the workbook's figures: two workers
// at 0.004 each are written as 0.00, while their sum of 0.008 rounds to 0.01.
double WorkshopBoard::monthAmount() const
{
    double sum = 0;
    for (const BoardWorker& w : workers)
        sum += w.monthAmount;
    return sum;
}

bool LoadStyleBoard(QSqlDatabase db, qint64 styleId, const YearMonth& month, StyleBoard& board, QString* message)
{
    // Without the reset, a board used for a second load would get its procedures appended to the
    // old ones and its bundle counts continued.
    board = StyleBoard();
    board.styleId = styleId;
    board.yearMonth = month.text();
    board.days = monthDays(month);
    // Every figure from one state of the data: a scan saved between two reads cannot make them disagree.
    const ReadSnapshot snapshot(db);
    {
        // Each query lives in its own block, so it is finished before the next one starts and
        // before the snapshot, declared ahead of them all, is released.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT StyleName, Color, TotalQuantity FROM TStyle WHERE StyleID = ?"));
        q.addBindValue(styleId);
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        if (!q.next())
            return fail(message, QStringLiteral("款号不存在: %1").arg(styleId));
        board.styleName = q.value(0).toString();
        board.color = q.value(1).toString();
        board.planned = q.value(2).toDouble();
    }
    {
        // As the verification screen lists them: every procedure, its rows joined on procedure and style.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The outer join keeps procedures nobody has worked on yet, and COALESCE turns their empty
        // sum into 0. There is no month condition here, unlike in the daily query below.
        q.prepare(QStringLiteral("SELECT p.ProcedureID, p.ProID, p.ProName, p.UnitNumber, COALESCE(SUM(t.Quantity), 0)"
                                 " FROM TProcedure AS p LEFT OUTER JOIN TTaskList AS t"
                                 " ON t.ProcedureID = p.ProcedureID AND t.StyleID = p.StyleID"
                                 " WHERE p.StyleID = ?"
                                 " GROUP BY p.ProcedureID, p.ProID, p.ProName, p.UnitNumber"
                                 " ORDER BY p.ProID, p.ProcedureID"));
        q.addBindValue(styleId);
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            BoardProcedure p;
            p.procedureId = q.value(0).toLongLong();
            p.proId = q.value(1).toInt();
            p.name = q.value(2).toString();
            // The planned quantity is rounded before it is multiplied: 100.4 planned with a unit
            // count of 3 gives 300, where rounding afterwards would give 301.
            p.plan = std::nearbyint(board.planned) * unitCount(q.value(3));
            p.done = q.value(4).toDouble();
            board.procedures << p;
        }
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Each row at the price in force in its month, of the procedures of the style (the paid piece work).
        q.prepare(QStringLiteral("SELECT t.Day, SUM(t.Quantity), SUM(t.Amount) FROM VPaidWork AS t"
                                 " WHERE t.StyleID = ? AND t.YearMonth = ?"
                                 " GROUP BY t.Day"));
        q.addBindValue(styleId);
        q.addBindValue(board.yearMonth);
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            const int day = q.value(0).toInt();
            // An empty day reads as 0 and is skipped too. The check also keeps day - 1 inside the
            // list.
            if (day < 1 || day > board.days.size())
                continue;  // a row without a day of this month is on no day's point
            // The query groups by day alone, so each day comes once and can be assigned. The
            // workshop loader gets a row per worker and day and has to add.
            board.days[day - 1].pieces = q.value(1).toDouble();
            board.days[day - 1].amount = q.value(2).toDouble();
        }
    }
    {
        // A coupon counts while its piece-work row exists, and only for a procedure the style still has.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Gives one row per bundle, with 0 for a bundle that has no counted coupon. DISTINCT makes
        // two coupons of the same procedure count once, so the number can be compared with the
        // number of procedures.
        q.prepare(QStringLiteral("SELECT (SELECT count(DISTINCT c.ProcedureID) FROM TBundleCoupon c"
                                 " INNER JOIN TTaskList t ON t.TaskListID = c.TaskListID"
                                 " INNER JOIN TProcedure p ON p.ProcedureID = c.ProcedureID AND p.StyleID = b.StyleID"
                                 " WHERE c.BundleID = b.BundleID) FROM TBundle b WHERE b.StyleID = ?"));
        q.addBindValue(styleId);
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        const int procedures = int(board.procedures.size());
        while (q.next()) {
            const int counted = q.value(0).toInt();
            ++board.bundlesMade;
            if (counted > 0)
                ++board.bundlesStarted;
            // With 5 procedures, a bundle counted at 3 is started only, and one at 5 is both
            // started and done. Without the test for procedures > 0, a style that has none would
            // show every bundle as done, since 0 >= 0.
            if (procedures > 0 && counted >= procedures)
                ++board.bundlesDone;
        }
    }
    return true;
}

bool LoadWorkshopBoard(QSqlDatabase db, qint64 groupId, const YearMonth& month, const QDate& today,
                       WorkshopBoard& board, QString* message)
{
    board = WorkshopBoard();
    board.groupId = groupId;
    board.yearMonth = month.text();
    board.days = monthDays(month);
    // The day number alone is compared further down, so without this check the 15th of another
    // month would pass for today. When it fails, board.today stays invalid and the today figures
    // stay 0.
    const bool todayInMonth = today.isValid() && today.year() == month.year() && today.month() == month.month();
    if (todayInMonth)
        board.today = today;
    const ReadSnapshot snapshot(db);
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT GroupName FROM TGroup WHERE GroupID = ?"));
        q.addBindValue(groupId);
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        if (!q.next())
            return fail(message, QStringLiteral("车间不存在: %1").arg(groupId));
        board.groupName = q.value(0).toString();
    }
    // The month's rows of the workshop's people priced as the earnings screen prices them: the procedure by its
    // key alone, at the price in force in the month (VTaskPay), no price or no quantity adding nothing.
    QHash<qint64, int> index;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The month is filtered inside the subquery, so people in service without work still get a
        // row, and people no longer in service appear if they worked that month. The subquery's
        // placeholder comes first in the text, so the month must be bound before the workshop.
        // Work whose style no longer exists is left out.
        q.prepare(
            QStringLiteral("SELECT e.EmployeeID, e.EmployeeNo, e.Employee, w.Day, w.Pieces, w.Amount"
                           " FROM TEmployee AS e LEFT OUTER JOIN ("
                           "  SELECT t.EmployeeID AS EmployeeID, t.Day AS Day, SUM(t.Quantity) AS Pieces,"
                           "  SUM(t.Amount) AS Amount"
                           "  FROM VTaskPay AS t INNER JOIN TStyle AS s ON s.StyleID = t.StyleID"
                           "  WHERE t.YearMonth = ? GROUP BY t.EmployeeID, t.Day) AS w ON w.EmployeeID = e.EmployeeID"
                           " WHERE e.GroupID = ? AND (w.EmployeeID IS NOT NULL OR COALESCE(e.Availability, 0) <> 0)"
                           " ORDER BY e.EmployeeNo, e.EmployeeID"));
        q.addBindValue(board.yearMonth);
        q.addBindValue(groupId);
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            auto it = index.constFind(id);
            if (it == index.cend()) {
                BoardWorker w;
                w.employeeId = id;
                w.employeeNo = q.value(1).toString();
                w.employee = q.value(2).toString();
                // The size before the append is the position the new worker will have. Positions
                // are kept rather than pointers because a growing vector may move its elements.
                it = index.insert(id, int(board.workers.size()));
                board.workers << w;
            }
            // No pieces means the outer join found no work, or the day's quantities are all empty.
            // The worker is already in the list and stays there with zeros.
            if (q.value(4).isNull())
                continue;
            BoardWorker& w = board.workers[*it];
            const double pieces = q.value(4).toDouble();
            const double amount = q.value(5).toDouble();
            w.monthPieces += pieces;
            w.monthAmount += amount;
            // The month's totals are added before the day is looked at, so a row with day 0 counts
            // for the worker's month but neither for today nor for a day of the chart.
            const int day = q.value(3).toInt();
            if (todayInMonth && day == today.day()) {
                w.todayPieces += pieces;
                w.todayAmount += amount;
            }
            if (day >= 1 && day <= board.days.size()) {
                board.days[day - 1].pieces += pieces;
                board.days[day - 1].amount += amount;
            }
        }
    }
    return true;
}

// Both values go in with a single arg call, which replaces them in one pass, so a style name that
// itself contains "%2" is not filled in again.
QString BoardTitle(const StyleBoard& board)
{
    return QStringLiteral("款号 %1 %2 生产看板").arg(board.styleName, monthHeading(board.yearMonth));
}

QString BoardTitle(const WorkshopBoard& board)
{
    return QStringLiteral("%1 %2 生产看板").arg(board.groupName, monthHeading(board.yearMonth));
}

namespace {

// One block: its heading, a header row and the rows, then a blank row; returns the next free row.
int writeBlock(SheetBuilder& sheet, int row, const QString& heading, const QStringList& header,
               const QVector<QVariantList>& rows, const QList<int>& moneyColumns = {})
{
    sheet.setText(row, 1, heading);
    sheet.setBold(row, 1, row, 1);
    ++row;
    for (int c = 0; c < header.size(); ++c)
        sheet.setText(row, c + 1, header.at(c));
    sheet.setBold(row, 1, row, int(header.size()));
    // Points at the header row, so the formatting at the end takes in the header as well as the
    // data.
    const int first = row;
    ++row;
    for (const QVariantList& values : rows) {
        for (int c = 0; c < values.size(); ++c) {
            const QVariant& v = values.at(c);
            // The variant's type decides the cell: an employee number "007" is a string and keeps
            // its zeros, while anything else is written as a number.
            if (v.typeId() == QMetaType::QString)
                sheet.setText(row, c + 1, v.toString());
            else {
                sheet.setNumber(row, c + 1, v.toDouble());
                // moneyColumns counts from 0 like the value list, while the sheet's columns count
                // from 1.
                if (moneyColumns.contains(c))
                    sheet.setNumberFormat(row, c + 1, QStringLiteral("0.00"));
            }
        }
        ++row;
    }
    // Here row is one past the last data row. A block started at row 3 with two rows has its
    // heading in 3, header in 4 and data in 5 and 6, formats 4 to 6 and returns 8, leaving 7
    // blank. Without data only the header is formatted.
    sheet.formatBlock(first, 1, row - 1, int(header.size()), QString(), 0);
    return row + 1;
}

// Rounds to two decimals, halves away from zero: 12.346 becomes 12.35.
double fen(double v)
{
    return std::round(v * 100.0) / 100.0;
}

}  // namespace

bool WriteBoardWorkbook(const QString& path, const StyleBoard& board, QString* error)
{
    SheetBuilder sheet;
    sheet.setText(1, 1, BoardTitle(board));
    sheet.setBold(1, 1, 1, 1);
    int row = 3;
    QVector<QVariantList> rows;
    // The plan is already a whole number, so llround only changes its type. The done quantity
    // keeps any fraction.
    for (const BoardProcedure& p : board.procedures)
        rows << QVariantList{qlonglong(p.proId), p.name, qlonglong(std::llround(p.plan)), p.done};
    row = writeBlock(
        sheet, row, QStringLiteral("工序计划与完成"),
        {QStringLiteral("代号"), QStringLiteral("工序名称"), QStringLiteral("计划数量"), QStringLiteral("已分配数量")},
        rows);
    // The list is reused for the next block; uncleared, the procedures would appear again under
    // the days.
    rows.clear();
    for (const BoardDay& d : board.days)
        rows << QVariantList{qlonglong(d.day), d.pieces};
    row = writeBlock(sheet, row, QStringLiteral("每日件数"), {QStringLiteral("日"), QStringLiteral("件数")}, rows);
    writeBlock(
        sheet, row, QStringLiteral("扎数"),
        {QStringLiteral("已分扎"), QStringLiteral("已开工"), QStringLiteral("已完成")},
        {QVariantList{qlonglong(board.bundlesMade), qlonglong(board.bundlesStarted), qlonglong(board.bundlesDone)}});
    return sheet.save(path, QStringLiteral("生产看板"), error);
}

bool WriteBoardWorkbook(const QString& path, const WorkshopBoard& board, bool showMoney, QString* error)
{
    SheetBuilder sheet;
    sheet.setText(1, 1, BoardTitle(board));
    sheet.setBold(1, 1, 1, 1);
    // Header, rows and the money column numbers passed to writeBlock must change together, since
    // they are matched by position alone.
    QStringList header{QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("今日件数")};
    if (showMoney)
        header << QStringLiteral("今日金额");
    header << QStringLiteral("本月件数");
    if (showMoney)
        header << QStringLiteral("本月金额");
    QVector<QVariantList> rows;
    for (const BoardWorker& w : board.workers) {
        QVariantList r{w.employeeNo, w.employee, w.todayPieces};
        if (showMoney)
            r << fen(w.todayAmount);
        r << w.monthPieces;
        if (showMoney)
            r << fen(w.monthAmount);
        rows << r;
    }
    // With money the columns from 0 are number, name, today's pieces, today's amount, month's
    // pieces and month's amount, which puts the amounts at 3 and 5.
    int row =
        writeBlock(sheet, 3, QStringLiteral("每人件数"), header, rows, showMoney ? QList<int>{3, 5} : QList<int>{});
    rows.clear();
    for (const BoardDay& d : board.days) {
        QVariantList r{qlonglong(d.day), d.pieces};
        if (showMoney)
            r << fen(d.amount);
        rows << r;
    }
    QStringList dayHeader{QStringLiteral("日"), QStringLiteral("件数")};
    if (showMoney)
        dayHeader << QStringLiteral("金额");
    writeBlock(sheet, row, QStringLiteral("每日件数"), dayHeader, rows, showMoney ? QList<int>{2} : QList<int>{});
    return sheet.save(path, QStringLiteral("生产看板"), error);
}

}  // namespace pw
