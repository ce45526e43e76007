/*
 * Keeps the dated prices of a procedure and settles what a change means for months already closed.
 * makePlan reads what a change would do without writing; PreviewPriceChange returns that plan,
 * while ChangeProcedurePrice makes it under a savepoint and then writes the price entries, the
 * procedure's current price and the back pay rows together. Closed months get their difference as
 * rows in TBackPay, which ApplyBackPayToSheet sums into the pay sheet. Months are yyyy-MM texts,
 * so that comparing them as text puts them in order of time.
 */
#include "payroll/rules/PriceHistory.h"

#include "payroll/rules/PaySheet.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Engine.h"
#include "store/Savepoint.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace pw {

namespace {

// Returns false in every case, so that a caller can report a failed query and leave in one
// statement. error may be null.
bool fail(QString* error, const QSqlQuery& q)
{
    if (error)
        *error = DatabaseErrorText(q.lastError());
    return false;
}

// found is kept apart from the result of readProcedure, so that an unknown key and a failed query
// get different messages.
struct Procedure {
    bool found = false;
    qint64 styleId = 0;
    double unitPrice = 0;
    QString caption;
};

bool readProcedure(QSqlDatabase db, qint64 id, Procedure& p, QString* error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT p.StyleID, p.UnitPrice, p.ProID, p.ProName, s.StyleName FROM TProcedure p"
                             " LEFT JOIN TStyle s ON s.StyleID = p.StyleID WHERE p.ProcedureID = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return fail(error, q);
    if (!q.next())
        return true;
    p.found = true;
    p.styleId = q.value(0).toLongLong();
    p.unitPrice = q.value(1).toDouble();
    p.caption = QStringLiteral("款号 %1 工序 %2 %3")
                    .arg(q.value(4).toString(), q.value(2).toString(), q.value(3).toString())
                    .simplified();
    return true;
}

// The price in force in month before the change, as VTaskPay finds it.
double priceInForce(const QVector<DatedPrice>& history, double unitPrice, const QString& month)
{
    // The history is in ascending order, so the last entry not later than month wins. With 0.50
    // from 2024-01 and 0.60 from 2024-06, May gives 0.50 and June 0.60. Without a fitting entry
    // the procedure's own unit price holds.
    double price = unitPrice;
    for (const DatedPrice& d : history)
        if (d.fromMonth <= month)
            price = d.unitPrice;
    return price;
}

// One worker's quantity in one closed month; ChangeProcedurePrice writes one TBackPay row for each
// of these.
struct WorkerMonth {
    QString month;
    qint64 employeeId = 0;
    double quantity = 0;
};

// Everything a change would do, read in the caller's transaction (or none, for the preview).
struct Plan {
    PriceChangeOutcome out;
    // The procedure and its history are kept as they stood before the change; ChangeProcedurePrice
    // decides from them which rows to insert and which to update.
    Procedure procedure;
    QVector<DatedPrice> history;
    QVector<WorkerMonth> closedWork;  // the closed months' paid piece work, per worker
    // One price is enough for the whole range: untilMonth is the first entry after the starting
    // month, so the price in force cannot change in between.
    double oldPrice = 0;
};

// Only reads. False leaves the reason in plan.out.message; setting plan.out.ok is left to the
// callers.
bool makePlan(QSqlDatabase db, const PriceChange& c, Plan& plan)
{
    PriceChangeOutcome& out = plan.out;
    // NaN is not less than 0 by comparison, so it has to be caught by isfinite. A price of 0 is
    // allowed.
    if (!std::isfinite(c.price) || c.price < 0) {
        out.message = QStringLiteral("单价必须是不小于 0 的数字，单价没有改变。");
        return false;
    }
    if (c.from.year() < 1 || c.from.month() < 1 || c.from.month() > 12) {
        out.message = QStringLiteral("请写明新单价从哪一个月起执行，单价没有改变。");
        return false;
    }
    if (!readProcedure(db, c.procedureId, plan.procedure, &out.message))
        return false;
    if (!plan.procedure.found) {
        out.message = QStringLiteral("没有编号为 %1 的工序，单价没有改变。").arg(c.procedureId);
        return false;
    }
    out.procedure = plan.procedure.caption;
    if (!ProcedurePriceHistory(db, c.procedureId, plan.history, &out.message))
        return false;
    const QString from = c.from.text();
    // The first later entry ends the range, and its own month is no longer part of it. An entry
    // dated exactly from does not end the range: its price is the one being replaced.
    for (const DatedPrice& d : plan.history)
        if (d.fromMonth > from) {
            out.untilMonth = d.fromMonth;
            break;
        }
    plan.oldPrice = priceInForce(plan.history, plan.procedure.unitPrice, from);

    QString readError;
    const QStringList closed = ClosedMonths(db, &readError);
    if (!readError.isEmpty()) {
        out.message = readError;
        return false;
    }
    // Closed months keep the price they were paid: the new one is dated from the first open month on, and the
    // closed months before it get their difference as back pay.
    const auto inRange = [&out](const QString& m) { return out.untilMonth.isEmpty() || m < out.untilMonth; };
    // Steps over closed months that follow one another: from 2024-01 with January and February
    // closed, first ends at 2024-03-01.
    QDate first = c.from.start();
    while (closed.contains(first.toString(QStringLiteral("yyyy-MM"))))
        first = first.addMonths(1);
    const QString firstOpen = first.toString(QStringLiteral("yyyy-MM"));
    // Empty when the closed months fill the range. From 2024-01 with a later price from 2024-03
    // and January and February closed, firstOpen is 2024-03, which is outside, so the change
    // consists of back pay alone.
    out.datedFrom = inRange(firstOpen) ? firstOpen : QString();
    for (const QString& m : closed)
        if (m >= from && inRange(m)) {
            out.closedReached << m;
            // A closed month behind an open one cannot be served: with January and March closed, a
            // price dated from February would also hold in March and alter a month already
            // settled.
            if (m > firstOpen) {
                out.message = QStringLiteral("%1已结账，而它之前的%2没有结账：请先把新单价从%3调到%4之前，"
                                             "单价没有改变。")
                                  .arg(MonthCaption(m), MonthCaption(firstOpen), MonthCaption(from), MonthCaption(m));
                return false;
            }
        }

    // The paid piece work of the procedure in the months the new price covers (its own style's rows: the others
    // are paid by no one).
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT YearMonth, EmployeeID, sum(Quantity) FROM TTaskList"
                                 " WHERE ProcedureID = ? AND StyleID = ? AND YearMonth >= ?");
    // The placeholders are bound by position, so this condition and its value further down must be
    // added under the same test.
    if (!out.untilMonth.isEmpty())
        sql += QStringLiteral(" AND YearMonth < ?");
    q.prepare(sql + QStringLiteral(" GROUP BY YearMonth, EmployeeID ORDER BY YearMonth, EmployeeID"));
    q.addBindValue(c.procedureId);
    q.addBindValue(plan.procedure.styleId);
    q.addBindValue(from);
    if (!out.untilMonth.isEmpty())
        q.addBindValue(out.untilMonth);
    if (!q.exec())
        return fail(&out.message, q);
    while (q.next()) {
        const QString month = q.value(0).toString();
        const double quantity = q.value(2).toDouble();
        // The rows come ordered by month, so a month's workers stand together and comparing with
        // the last entry is enough to start a new one.
        if (out.months.isEmpty() || out.months.last().month != month) {
            ReachedMonth m;
            m.month = month;
            m.oldPrice = plan.oldPrice;
            m.newPrice = c.price;
            m.closed = closed.contains(month);
            out.months << m;
        }
        ReachedMonth& m = out.months.last();
        m.quantity += quantity;
        m.oldAmount += quantity * plan.oldPrice;
        m.newAmount += quantity * c.price;
        if (m.closed) {
            // Rounded for each worker, as each is paid separately, while the month's old and new
            // amounts are summed unrounded. Two workers with 11.1 pieces each at 0.03 more get
            // 0.33 each, 0.66 together, although the amounts differ by 0.666.
            const double difference = RoundToFen(quantity * (c.price - plan.oldPrice));
            m.backPay += difference;
            // A difference that rounds to nothing makes no back pay row.
            if (difference != 0)
                plan.closedWork << WorkerMonth{month, q.value(1).toLongLong(), quantity};
        }
    }

    QStringList closedReached;
    for (const QString& m : out.closedReached)
        closedReached << MonthCaption(m);
    // Goes by the closed months in the range, not by the work found in them: a pay column and a
    // pay month are asked for even when the procedure has no pieces there.
    if (!closedReached.isEmpty()) {
        const QString refusal =
            closedReached.join(QStringLiteral("、")) + QStringLiteral("已结账：更正请记入本月，或由会计反结账。");
        // 0 stands for no column chosen and gets a message of its own, apart from a number out of
        // range.
        if (c.backPayColumn == 0) {
            out.message = refusal + QStringLiteral("要把差额补进本月，请选定本月工资表的一个栏目补差；单价没有改变。");
            return false;
        }
        if (c.backPayColumn < 1 || c.backPayColumn > kPayColumnCount) {
            out.message = QStringLiteral("补差栏目必须是 1 到 %1 之间的数字，单价没有改变。").arg(kPayColumnCount);
            return false;
        }
        // Comparing the parsed month with the text insists on the yyyy-MM form: 2024-3 is refused,
        // as it would not compare correctly with the other months below.
        const std::optional<YearMonth> pay =
            YearMonth::parse(c.payMonth.section(QLatin1Char('-'), 0, 0), c.payMonth.section(QLatin1Char('-'), 1));
        if (!pay || pay->text() != c.payMonth) {
            out.message = QStringLiteral("请写明补差记入哪一个月的工资表，单价没有改变。");
            return false;
        }
        if (closed.contains(c.payMonth)) {
            out.message =
                MonthCaption(c.payMonth) + QStringLiteral("已结账：补差要记入一个没有结账的月份，单价没有改变。");
            return false;
        }
        // The last of closedReached is the latest, given the ascending list of closed months. With
        // March 2024 reached, the difference can go to April at the earliest.
        if (out.closedReached.last() >= c.payMonth) {
            out.message = QStringLiteral("补差要记入%1以后的月份，%2不行；单价没有改变。")
                              .arg(MonthCaption(out.closedReached.last()), MonthCaption(c.payMonth));
            return false;
        }
    }

    // Sheets in TPay of months whose piece-rate wage changes: they were made at the old price.
    QSqlQuery s(db);
    s.setForwardOnly(true);
    if (!s.exec(QStringLiteral("SELECT DISTINCT YearMonth FROM TPay")))
        return fail(&out.message, s);
    QStringList sheetMonths;
    while (s.next())
        sheetMonths << s.value(0).toString();
    // Both amounts are summed from the same quantities, so they are equal when the price stays the
    // same, and such a month needs no new calculation. Closed months are left out because their
    // sheets keep the old price.
    for (const ReachedMonth& m : out.months)
        if (!m.closed && sheetMonths.contains(m.month) && m.newAmount != m.oldAmount)
            out.sheetsToRedo << m.month;
    return true;
}

}  // namespace

// The ascending order is a condition for priceInForce and for the search for untilMonth. A
// procedure without dated prices gives an empty list and true; prices is emptied even when the
// query then fails.
bool ProcedurePriceHistory(QSqlDatabase db, qint64 procedureId, QVector<DatedPrice>& prices, QString* error)
{
    prices.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT FromMonth, UnitPrice FROM TProcedurePrice WHERE ProcedureID = ? ORDER BY FromMonth"));
    q.addBindValue(procedureId);
    if (!q.exec())
        return fail(error, q);
    while (q.next())
        prices << DatedPrice{q.value(0).toString(), q.value(1).toDouble()};
    return true;
}

// 2024-03 becomes 2024年03月. Only the length and the dash are looked at; a text of another form
// comes back unchanged.
QString MonthCaption(const QString& yearMonth)
{
    if (yearMonth.size() == 7 && yearMonth.at(4) == QLatin1Char('-'))
        return yearMonth.left(4) + QStringLiteral("年") + yearMonth.mid(5) + QStringLiteral("月");
    return yearMonth;
}

// Takes a separator with one or two digits, as in 2024-3, 2024/03 or 2024年3月, or exactly two
// digits without one, as in 202403. 20243 does not match, since it leaves open how the month is
// meant. Whether the month exists is left to YearMonth::parse.
std::optional<YearMonth> ReadMonthText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})\\s*(?:[-/.年]\\s*(\\d{1,2})\\s*月?|(\\d{2}))\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return YearMonth::parse(m.captured(1), m.captured(2).isEmpty() ? m.captured(3) : m.captured(2));
}

// The entry that keeps the price from before the first dated change has no month to show, so it
// gets a wording of its own.
QString PriceFromCaption(const QString& fromMonth)
{
    if (fromMonth == QLatin1String(kPriceSinceStart))
        return QStringLiteral("最早起");
    return MonthCaption(fromMonth) + QStringLiteral("起");
}

// Takes no savepoint, so the figures may be out of date by the time the change is made;
// ChangeProcedurePrice plans afresh. The total is summed here because makePlan fills only the back
// pay of the single months.
PriceChangeOutcome PreviewPriceChange(QSqlDatabase db, const PriceChange& change)
{
    Plan plan;
    plan.out.ok = makePlan(db, change, plan);
    if (plan.out.ok)
        for (const ReachedMonth& m : plan.out.months)
            plan.out.backPay += m.backPay;
    return plan.out;
}

// ok is set only after the commit; every earlier return hands back the outcome with the savepoint
// uncommitted. Some figures in it may then already be filled, so a caller must look at ok first.
PriceChangeOutcome ChangeProcedurePrice(QSqlDatabase db, const PriceChange& change)
{
    Plan plan;
    // Planned under the write lock: the months, their closing and their piece work are those the change meets.
    Savepoint tx(db, QStringLiteral("pw_change_price"));
    if (!tx.isActive()) {
        plan.out.message = tx.error();
        return plan.out;
    }
    if (!makePlan(db, change, plan))
        return plan.out;
    PriceChangeOutcome& out = plan.out;
    const qint64 id = change.procedureId;
    auto exec = [&out](QSqlQuery& q) {
        if (q.exec())
            return true;
        out.message = DatabaseErrorText(q.lastError());
        return false;
    };
    // The first dated change keeps what was paid so far: the old price stays in force before it.
    const QString from = out.datedFrom;
    // A procedure at 0.50 that gets 0.60 from 2024-04 as its first change ends up with two
    // entries: 0.50 since the start and 0.60 from 2024-04.
    if (plan.history.isEmpty() && !from.isEmpty()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(QString::fromLatin1(kPriceSinceStart));
        q.addBindValue(plan.procedure.unitPrice);
        if (!exec(q))
            return out;
    }
    bool dated = false;
    for (const DatedPrice& d : plan.history)
        dated = dated || d.fromMonth == from;
    if (!from.isEmpty()) {
        QSqlQuery q(db);
        // Both statements take price, procedure and month in the same order, so one set of
        // bindings serves either. A second change for the same month overwrites the entry instead
        // of adding another.
        q.prepare(
            dated ? QStringLiteral("UPDATE TProcedurePrice SET UnitPrice = ? WHERE ProcedureID = ? AND FromMonth = ?")
                  : QStringLiteral("INSERT INTO TProcedurePrice (UnitPrice, ProcedureID, FromMonth) VALUES (?, ?, ?)"));
        q.addBindValue(change.price);
        q.addBindValue(id);
        q.addBindValue(from);
        if (!exec(q))
            return out;
    }
    if (!from.isEmpty()) {
        // The current price: the latest entry's.
        QSqlQuery q(db);
        // This need not be the price just entered: with 0.70 already dated from 2024-06, entering
        // 0.60 from 2024-03 leaves the current price at 0.70.
        q.prepare(QStringLiteral("UPDATE TProcedure SET UnitPrice = (SELECT h.UnitPrice FROM TProcedurePrice h"
                                 " WHERE h.ProcedureID = ? ORDER BY h.FromMonth DESC LIMIT 1) WHERE ProcedureID = ?"));
        q.addBindValue(id);
        q.addBindValue(id);
        if (!exec(q))
            return out;
    }
    const QString madeAt = QDateTime::currentDateTime().toString(Qt::ISODate);
    for (const WorkerMonth& w : plan.closedWork) {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO TBackPay (EmployeeID, PayMonth, ColumnNo, WorkMonth, ProcedureID,"
                           " Quantity, OldPrice, NewPrice, Amount, MadeAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The same formula as in makePlan, so that the rows written add up to the back pay planned
        // for the months.
        const double amount = RoundToFen(w.quantity * (change.price - plan.oldPrice));
        // The values follow the order of the column list in the INSERT, as they are bound by
        // position.
        for (const QVariant& v : {QVariant(w.employeeId), QVariant(change.payMonth), QVariant(change.backPayColumn),
                                  QVariant(w.month), QVariant(id), QVariant(w.quantity), QVariant(plan.oldPrice),
                                  QVariant(change.price), QVariant(amount), QVariant(madeAt)})
            q.addBindValue(v);
        if (!exec(q))
            return out;
        out.backPay += amount;
        ++out.backPayRows;
    }
    if (out.backPayRows > 0) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT count(*) FROM TPay WHERE YearMonth = ?"));
        q.addBindValue(change.payMonth);
        if (!exec(q))
            return out;
        out.paySheetTouched = q.next() && q.value(0).toInt() > 0;
        // The sheet is filled from TBackPay, so this has to come after the rows are inserted. If
        // it fails, the price and the rows are not committed either.
        if (out.paySheetTouched && !ApplyBackPayToSheet(db, change.payMonth, &out.message))
            return out;
    }
    if (!tx.commit()) {
        out.message = tx.error();
        return out;
    }
    out.ok = true;
    return out;
}

// Writes the sum of the month's back pay per worker and pay column, not just the latest change.
// The sum replaces what the cell held, so running it twice gives the same sheet: 12.50 from an
// earlier change and 3.20 from a new one give 15.70 each time.
bool ApplyBackPayToSheet(QSqlDatabase db, const QString& payMonth, QString* error)
{
    struct Due {
        qint64 employeeId;
        int column;
        double amount;
    };
    QVector<Due> due;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT EmployeeID, ColumnNo, sum(Amount) FROM TBackPay WHERE PayMonth = ?"
                                 " GROUP BY EmployeeID, ColumnNo ORDER BY EmployeeID, ColumnNo"));
        q.addBindValue(payMonth);
        if (!q.exec())
            return fail(error, q);
        while (q.next())
            due << Due{q.value(0).toLongLong(), q.value(1).toInt(), RoundToFen(q.value(2).toDouble())};
    }
    for (const Due& d : due) {
        // The column number becomes part of the SQL text, so only numbers of real pay columns may
        // get that far; rows with another number are passed over.
        if (d.column < 1 || d.column > kPayColumnCount)
            continue;
        // The worker's row on the sheet, by the worker's key.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE TPay SET \"%1\" = ? WHERE YearMonth = ? AND EmployeeID = ?").arg(d.column));
        q.addBindValue(d.amount);
        q.addBindValue(payMonth);
        q.addBindValue(d.employeeId);
        // A worker without a row on the sheet is no error: the UPDATE then changes nothing, and
        // the back pay stays in TBackPay.
        if (!q.exec())
            return fail(error, q);
    }
    return true;
}

// 120 pieces going from 0.50 to 0.60 end in 120.0 × (0.600 − 0.500) = 12.00. The amount is the
// stored one, not worked out again, and simplified() closes the gap of a missing name.
QString BackPayLine::text() const
{
    return QStringLiteral("补差 %1 %2 %3：%4 × (%5 − %6) = %7")
        .arg(MonthCaption(workMonth), style, procedure, QString::number(quantity, 'f', 1),
             QString::number(newPrice, 'f', 3), QString::number(oldPrice, 'f', 3), QString::number(amount, 'f', 2))
        .simplified();
}

// The LEFT JOINs keep a line whose procedure or style is no longer there; its names are then
// empty. The style is reached through the procedure, so without the procedure both are missing.
// Lines of one work month follow in the order of their keys.
bool BackPayLines(QSqlDatabase db, const QString& payMonth, qint64 employeeId, QVector<BackPayLine>& lines,
                  QString* error)
{
    lines.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT b.WorkMonth, s.StyleName, p.ProName, b.ColumnNo, b.Quantity, b.OldPrice,"
                             " b.NewPrice, b.Amount FROM TBackPay b"
                             " LEFT JOIN TProcedure p ON p.ProcedureID = b.ProcedureID"
                             " LEFT JOIN TStyle s ON s.StyleID = p.StyleID"
                             " WHERE b.PayMonth = ? AND b.EmployeeID = ? ORDER BY b.WorkMonth, b.BackPayID"));
    q.addBindValue(payMonth);
    q.addBindValue(employeeId);
    if (!q.exec())
        return fail(error, q);
    while (q.next()) {
        BackPayLine l;
        l.workMonth = q.value(0).toString();
        l.style = q.value(1).toString();
        l.procedure = q.value(2).toString();
        l.column = q.value(3).toInt();
        l.quantity = q.value(4).toDouble();
        l.oldPrice = q.value(5).toDouble();
        l.newPrice = q.value(6).toDouble();
        l.amount = q.value(7).toDouble();
        lines << l;
    }
    return true;
}

}  // namespace pw
