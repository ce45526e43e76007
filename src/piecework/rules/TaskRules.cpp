/*
 * Turns typed or copied piece work into rows of TTaskList and holds each procedure's total to the
 * style's plan. An entry has its quantity parsed, is stamped from the page's values, and goes to
 * SaveTaskWithAllocationCheck, which writes the row and its overtime kind and then calls
 * CheckAllocationAfterSave. That check has to follow the write, because its sum is read from the
 * table and must include the new row. CopyEmployeeMonth sends its source rows through the same
 * save inside an outer savepoint. Functions returning QString messages use an empty text for
 * success.
 */
#include "piecework/rules/TaskRules.h"

#include "piecework/rules/TaskKinds.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/FieldText.h"
#include "store/KeptStatement.h"

#include "store/Savepoint.h"
#include "store/Server.h"
#include "store/YearMonth.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace pw {

namespace {

// An empty optional becomes a typed null, so the column receives NULL and not 0.
QVariant toVariant(const std::optional<qint64>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant toVariant(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

// A key of 0 counts as nothing chosen, the same as an empty field.
bool emptyOrZero(const std::optional<qint64>& v)
{
    return !v || *v == 0;
}

// Reads a stored number; false when it is empty or not a number.
bool readNumber(const QVariant& v, double* out)
{
    if (v.isNull())
        return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

SaveTaskResult failure(const QString& message)
{
    SaveTaskResult r;
    r.message = message;
    return r;
}

}  // namespace

QString QuantityText(double value)
{
    // Up to three decimals, without trailing zeros: 20, 7.7, 0.125.
    QString text = QString::number(value, 'f', 3);
    // The text has a decimal point at this stage, so the loop cannot eat zeros of the whole part:
    // "100.000" becomes "100." and then "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.0004 prints as "-0.000" and is trimmed to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

double RoundHalfEven(double value)
{
    // floor goes towards minus infinity, so diff lies between 0 and 1 for negative values too. For
    // -2.5 the floor is -3 and diff 0.5; -3 is odd, so the result is -2.
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return floor;
    if (diff > 0.5)
        return floor + 1;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

bool TaskQuantityInRange(double quantity)
{
    return std::isfinite(quantity) && std::fabs(quantity) <= kMaxTaskQuantity;
}

QString TaskQuantityRangeMessage()
{
    return QStringLiteral("数量必须在 -%1 到 %1 之间!").arg(qint64(kMaxTaskQuantity));
}

QString ParseTaskQuantity(const QString& text, std::optional<double>* quantity)
{
    const NumberReading n = ReadNumber(text, NumberKind::Real);
    // Blank text is read without a problem but has no value. It must be handled before the test
    // for a missing value below, which would report it as not a number.
    if (n.ok() && !n.value) {
        quantity->reset();
        return {};
    }
    // Text too large to read is still a number, so it gets the range message.
    if (n.problem == NumberProblem::TooLarge)
        return TaskQuantityRangeMessage();
    if (!n.value) {
        const QString advice = NumberAdvice(n.problem);
        return advice.isEmpty() ? QStringLiteral("数量必须是数字!")
                                : QStringLiteral("数量必须是数字：") + advice + QLatin1Char('!');
    }
    // Readable is not yet storable: 200000000 is a proper number but exceeds the row's bound of
    // 100000000.
    if (!TaskQuantityInRange(*n.value))
        return TaskQuantityRangeMessage();
    *quantity = *n.value;
    return {};
}

// A new row takes the page's month; a saved row keeps its own, so that an edit of its quantity or day never
// moves it into whatever month the page's boxes show now.
static QString StampMonth(TaskRow& row, const QString& year, const QString& month)
{
    // A saved row whose month is empty does not stop here and takes the page's month like a new
    // one.
    if (row.taskListId && !row.yearMonth.isEmpty())
        return {};
    // Two digits, as the pay run and the earnings look the month up ("2027-03", never "2027-3").
    QString message;
    const std::optional<YearMonth> ym = YearMonth::parse(year, month, &message);
    if (!ym)
        return message;
    row.yearMonth = ym->text();
    return {};
}

QString StampTaskRowByEmployee(TaskRow& row, const ByEmployeePage& page)
{
    // A saved row stays with the worker it was typed for: the list may highlight someone else by now.
    if (!row.taskListId || !row.employeeId)
        row.employeeId = page.currentEmployeeId;
    const QString message = StampMonth(row, page.year, page.month);
    if (!message.isEmpty())
        return message;
    // With no style remembered this puts 0 into the row. That is not refused here;
    // CheckProcedureOfStyle compares it with the procedure's style during the save.
    if (emptyOrZero(row.styleId))
        row.styleId = page.rememberedStyleId;
    if (emptyOrZero(row.procedureId))
        return QStringLiteral("请选择工序!");
    // Set before the quantity is checked, so the row already shows day 1 when the save is
    // abandoned for a missing quantity.
    if (!row.day)
        row.day = 1;
    // Only an empty quantity is refused; a typed 0 passes.
    if (!row.quantity)
        return QStringLiteral("请输入数量!");
    if (!TaskQuantityInRange(*row.quantity))
        return TaskQuantityRangeMessage();
    return {};
}

QString StampTaskRowByProcedure(TaskRow& row, const ByProcedurePage& page)
{
    const QString message = StampMonth(row, page.year, page.month);
    if (!message.isEmpty())
        return message;
    // Here the procedure list's row overrides the style and procedure the row already has, even on
    // a saved row. StampTaskRowByEmployee, by contrast, fills in the style only where it is
    // missing.
    if (!emptyOrZero(page.procedureRowStyleId))
        row.styleId = page.procedureRowStyleId;
    if (!emptyOrZero(page.procedureRowProcedureId))
        row.procedureId = page.procedureRowProcedureId;
    if (!row.employeeId)
        return QStringLiteral("请选择人员");
    if (!row.quantity)
        return QStringLiteral("请输入数量");
    if (!TaskQuantityInRange(*row.quantity))
        return TaskQuantityRangeMessage();
    // Comes after the refusals, so an abandoned row keeps its empty day.
    if (!row.day)
        row.day = 1;
    return {};
}

QString CheckProcedureOfStyle(QSqlDatabase db, std::optional<qint64> styleId, std::optional<qint64> procedureId)
{
    if (emptyOrZero(procedureId))
        return {};
    KeptStatement kept(db, QStringLiteral("SELECT 1 FROM TProcedure WHERE ProcedureID = ? AND StyleID = ?"));
    QSqlQuery& q = kept.query();
    q.addBindValue(*procedureId);
    // An empty style binds as NULL, which equals nothing in SQL, so a row with a procedure but no
    // style is refused.
    q.addBindValue(toVariant(styleId));
    if (!q.exec())
        return pw::DatabaseErrorText(q.lastError());
    return q.next() ? QString() : QString::fromUtf8(kProcedureNotOfStyleMessage);
}

// S already contains this row, so Q - S + T x U is what the other rows leave for it. With a plan
// of 100, 2 units, 190 pieces in other rows and 20 here, T x U is 200 and S is 210, so the row is
// cut to 10. A result with saved false tells the caller to roll back; saved true with checked
// false means the row stays although its plan could not be compared.
SaveTaskResult CheckAllocationAfterSave(QSqlDatabase db, std::optional<qint64> styleId,
                                        std::optional<qint64> procedureId, qint64 taskListId, double quantity)
{
    if (!TaskQuantityInRange(quantity))
        return failure(TaskQuantityRangeMessage());
    // The row as written, whoever wrote it: its procedure must be its style's.
    {
        KeptStatement kept(db,
                           QStringLiteral("SELECT t.StyleID, t.ProcedureID FROM TTaskList t WHERE t.TaskListID = ?"));
        QSqlQuery& q = kept.query();
        q.addBindValue(taskListId);
        if (!q.exec())
            return failure(pw::DatabaseErrorText(q.lastError()));
        if (q.next()) {
            // Keeps an empty column apart from a stored 0: an empty procedure passes the check, an
            // empty style does not.
            const auto key = [](const QVariant& v) {
                return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
            };
            const QString refusal = CheckProcedureOfStyle(db, key(q.value(0)), key(q.value(1)));
            if (!refusal.isEmpty())
                return failure(refusal);
        }
    }
    // The row is already written, so the result starts as saved. A later failure must set saved
    // back to false, or the caller would commit.
    SaveTaskResult result;
    result.saved = true;
    result.taskListId = taskListId;
    result.storedQuantity = quantity;

    // T: the style's planned quantity; no style row gives 0.
    double t = 0;
    {
        KeptStatement kept(db, QStringLiteral("SELECT TotalQuantity FROM TStyle WHERE StyleID = ?"));
        QSqlQuery& q = kept.query();
        q.addBindValue(toVariant(styleId));
        if (!q.exec()) {
            result.saved = false;
            result.message = pw::DatabaseErrorText(q.lastError());
            return result;
        }
        // A style that is not found leaves t at 0, so a positive sum is over the plan. A style
        // that exists with an unreadable total is treated differently: the row is kept and the
        // user is told that nothing was checked.
        if (q.next()) {
            if (!readNumber(q.value(0), &t)) {
                result.message = QStringLiteral("该款号的总数量为空，分配数量没有检查!");
                return result;
            }
            t = RoundHalfEven(t);
        }
    }

    // S and U: what all rows of the procedure (every employee, every month) add up to, and its unit count.
    double s = 0;
    double u = 1;
    {
        KeptStatement kept(
            db, QStringLiteral("SELECT sum(Quantity) AS SumQuantity, UnitNumber FROM VTaskList WHERE"
                               " StyleID = ? AND ProcedureID = ? GROUP BY StyleID, ProcedureID, UnitNumber"));
        QSqlQuery& q = kept.query();
        q.addBindValue(toVariant(styleId));
        q.addBindValue(toVariant(procedureId));
        if (!q.exec()) {
            result.saved = false;
            result.message = pw::DatabaseErrorText(q.lastError());
            return result;
        }
        // If no row matches, there is no group, and s stays 0 with a unit count of 1.
        if (q.next()) {
            if (!q.value(0).isNull()) {
                // Beyond 2^53 a sum of doubles no longer counts single pieces: the check could not hold.
                const double sum = q.value(0).toDouble();
                if (!std::isfinite(sum) || std::fabs(sum) > 9007199254740992.0) {
                    result.saved = false;
                    result.message = QStringLiteral("该工序已分配的数量超出范围，分配数量无法检查，没有保存!");
                    return result;
                }
                s = RoundHalfEven(sum);
            }
            if (!readNumber(q.value(1), &u)) {
                result.message = QStringLiteral("该工序的组成个数为空，分配数量没有检查!");
                return result;
            }
            // The zero test follows the rounding because rounding can produce the zero: 0.5
            // becomes 0 and then counts as 1.
            u = RoundHalfEven(u);
            if (u == 0)
                u = 1;
        }
    }
    // Quantities may be negative, so the sum can be too; it then counts as nothing allocated.
    if (s < 0)
        s = 0;
    result.checked = true;

    const double allowance = t * u;
    // Equality passes: a procedure may fill its plan exactly.
    if (allowance >= s)
        return result;

    // trunc drops a fraction towards zero, so the cut row holds whole pieces. With an allowance of
    // 100, 90 in other rows and 20.5 typed, S rounds from 110.5 to 110, and 20.5 - 110 + 100 =
    // 10.5 is stored as 10.
    double corrected = std::trunc(quantity - s + allowance);
    double overPlan = 0;
    // If the plan is now 80, the other rows hold 90 and this row 10, the result is 10 - 100 + 80 =
    // -10: the row stores 0 and overPlan is 10.
    if (corrected < 0) {
        // The other rows alone are over the plan (it was lowered): a count below 0 would take pay from
        // this worker for the others' excess.
        overPlan = -(quantity - s + allowance);
        corrected = 0;
    }
    // A small negative remainder truncates to -0, which the test for below 0 does not catch. With
    // 100 in other rows, 7.7 typed and an allowance of 100, S rounds to 108 and the remainder is
    // -0.3.
    if (corrected == 0)
        corrected = 0;  // no negative zero in the table
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE TTaskList SET Quantity = ? WHERE TaskListID = ?"));
    q.addBindValue(corrected);
    q.addBindValue(taskListId);
    // If the cut cannot be written, the table still holds the uncut quantity, so saved is
    // withdrawn to make the caller roll back.
    if (!q.exec()) {
        result.saved = false;
        result.checked = false;
        result.message = pw::DatabaseErrorText(q.lastError());
        return result;
    }
    result.corrected = true;
    result.storedQuantity = corrected;
    result.overPlan = overPlan;
    // Say what was left and what was kept: a cut the clerk does not see is pay that silently goes missing.
    const double left = std::max(0.0, allowance - (s - quantity));
    // The unit count is shown only when it changes the product; otherwise the plan alone is the
    // allowance.
    const QString plan = u > 1 ? QStringLiteral("计划 %1 × 组成个数 %2 = %3 件")
                                     .arg(QuantityText(t), QuantityText(u), QuantityText(allowance))
                               : QStringLiteral("计划 %1 件").arg(QuantityText(t));
    // The amount left is not truncated, so the message can name 10.5 pieces left beside 10 saved.
    result.message = QString::fromUtf8(kOverAllocationMessage)
                     + QStringLiteral("\n该工序只剩 %1 件可分配（%2），输入的 %3 件已改为 %4 件保存。")
                           .arg(QuantityText(left), plan, QuantityText(quantity), QuantityText(corrected));
    if (overPlan > 0)
        result.message +=
            QStringLiteral("\n该工序已超出计划 %1，本条记为 0，请修改造成超出的记录。").arg(QuantityText(overPlan));
    return result;
}

// Both months count for a saved row: the one it would be written into and the one stored now.
// Checking only the first would let an edit move a row out of a closed month and change what was
// paid.
QString RefuseTaskRowOfClosedMonth(QSqlDatabase db, std::optional<qint64> taskListId, const QString& yearMonth)
{
    QString refusal;
    if (RefuseIfClosed(db, yearMonth, &refusal))
        return refusal;
    if (!taskListId)
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT YearMonth FROM TTaskList WHERE TaskListID = ?"));
    q.addBindValue(*taskListId);
    if (!q.exec())
        return DatabaseErrorText(q.lastError());
    // The stored month is looked up only when it differs, since the same month has just passed. A
    // key that is no longer in the table is not refused here; the save notices it by its affected
    // row count.
    if (q.next() && q.value(0).toString() != yearMonth && RefuseIfClosed(db, q.value(0).toString(), &refusal))
        return refusal;
    return {};
}

SaveTaskResult SaveTaskWithAllocationCheck(QSqlDatabase db, const TaskRow& row, std::optional<qint64> checkStyleId)
{
    if (const QString refusal = CheckProcedureOfStyle(db, row.styleId, row.procedureId); !refusal.isEmpty())
        return failure(refusal);
    // Each return before the commit gives up the savepoint, so the row, its kind and a cut are
    // kept together or not at all.
    Savepoint tx(db, QStringLiteral("pw_save_task"));
    if (!tx.isActive())
        return failure(tx.error());
    if (const QString refusal = RefuseTaskRowOfClosedMonth(db, row.taskListId, row.yearMonth); !refusal.isEmpty())
        return failure(refusal);

    // An empty quantity is written as NULL but enters the check as 0.
    const double quantity = row.quantity.value_or(0.0);
    qint64 id = 0;
    {
        // Both statements list the same six columns in the same order, so they share the bindings
        // below; only the update adds the key, as its last placeholder. A column added to one must
        // be added to the other at the same position.
        KeptStatement kept(db, row.taskListId
                                   ? QStringLiteral("UPDATE TTaskList SET EmployeeID = ?, StyleID = ?, ProcedureID = ?,"
                                                    " Quantity = ?, YearMonth = ?, Day = ? WHERE TaskListID = ?")
                                   : InsertGivingKey(db,
                                                     QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID,"
                                                                    " ProcedureID, Quantity, YearMonth, Day)"
                                                                    " VALUES (?, ?, ?, ?, ?, ?)"),
                                                     QStringLiteral("TaskListID")));
        QSqlQuery& q = kept.query();
        q.addBindValue(toVariant(row.employeeId));
        q.addBindValue(toVariant(row.styleId));
        q.addBindValue(toVariant(row.procedureId));
        q.addBindValue(toVariant(row.quantity));
        // A null text becomes NULL, while a text that is merely empty is stored as an empty text.
        q.addBindValue(row.yearMonth.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.yearMonth));
        q.addBindValue(toVariant(row.day));
        if (row.taskListId)
            q.addBindValue(*row.taskListId);
        if (!q.exec())
            return failure(pw::DatabaseErrorText(q.lastError()));
        // An update that finds no row is not an SQL error. Without this count, a row deleted in
        // the meantime would be reported as saved.
        if (row.taskListId) {
            if (q.numRowsAffected() != 1)
                return failure(QStringLiteral("这条计件记录已被删除，没有保存!"));
            id = *row.taskListId;
        } else {
            // Read straight after the insert, before storing the kind can insert a record into
            // another table.
            id = LastInsertKey(db, q).toLongLong();
        }
    }

    // Has to follow the write: it needs the new row's key, and PresetTaskKind reads the month and
    // day back from the table.
    if (QString kindError;
        !(row.kind ? StoreTaskKind(db, id, *row.kind, &kindError) : PresetTaskKind(db, id, &kindError)))
        return failure(kindError);
    SaveTaskResult result =
        CheckAllocationAfterSave(db, checkStyleId ? checkStyleId : row.styleId, row.procedureId, id, quantity);
    if (!result.saved)
        return result;  // the savepoint rolls the write back
    if (!tx.commit())
        return failure(tx.error());
    // The savepoint's note is appended, so it does not hide a message about a cut or an unchecked
    // plan.
    if (!tx.note().isEmpty())
        result.message = result.message.isEmpty() ? tx.note() : result.message + QLatin1Char('\n') + tx.note();
    return result;
}

CopyMonthResult CopyEmployeeMonth(QSqlDatabase db, std::optional<qint64> targetEmployeeId,
                                  const QString& sourceEmployeeNo, const QString& year, const QString& month)
{
    CopyMonthResult result;
    if (!targetEmployeeId) {
        result.message = QStringLiteral("请输入一个目标员工!");
        return result;
    }
    if (sourceEmployeeNo.isEmpty()) {
        result.message = QStringLiteral("请输入所要复制的源员工代号!");
        return result;
    }
    // On a bad year or month, parse leaves its reason in result.message, which is returned as it
    // is.
    const std::optional<YearMonth> period = YearMonth::parse(year, month, &result.message);
    if (!period)
        return result;
    const QString ym = period->text();

    Savepoint tx(db, QStringLiteral("pw_copy_month"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    if (RefuseIfClosed(db, *period, &result.message))
        return result;
    {
        QSqlQuery q(db);
        // A separate look for source rows, because the query further down also comes back empty
        // when the target already has each of the procedures. That case is a successful copy of 0
        // rows and not an unknown employee.
        q.prepare(QStringLiteral("SELECT 1 FROM TTaskList WHERE YearMonth = ? AND EmployeeID IN"
                                 " (SELECT EmployeeID FROM TEmployee WHERE EmployeeNo = ?) LIMIT 1"));
        q.addBindValue(ym);
        q.addBindValue(sourceEmployeeNo);
        if (!q.exec()) {
            result.message = pw::DatabaseErrorText(q.lastError());
            return result;
        }
        if (!q.next()) {
            result.message = QStringLiteral("你输入员工代号不存在!或者些人的该月业绩不存在");
            return result;
        }
    }
    // The rows to copy, with the names a message needs. The procedures the target already has are read
    // before the first copied row is written, so two source rows of one procedure are both copied.
    struct Source {
        TaskRow row;
        QString name;  // style and procedure as the clerk knows them
    };
    QList<Source> sources;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // A source row without a procedure passes NOT EXISTS, since NULL matches nothing, and is
        // then refused with a note below. The LEFT JOINs keep rows whose style or procedure record
        // is gone.
        q.prepare(QStringLiteral("SELECT t.StyleID, t.ProcedureID, t.Quantity, t.Day, s.StyleName, p.ProID, p.ProName"
                                 " FROM TTaskList t LEFT JOIN TStyle s ON s.StyleID = t.StyleID"
                                 " LEFT JOIN TProcedure p ON p.ProcedureID = t.ProcedureID"
                                 " WHERE t.YearMonth = ?"
                                 " AND t.EmployeeID IN (SELECT EmployeeID FROM TEmployee WHERE EmployeeNo = ?)"
                                 " AND NOT EXISTS (SELECT 1 FROM TTaskList o WHERE o.EmployeeID = ? AND o.YearMonth = ?"
                                 " AND o.ProcedureID = t.ProcedureID)"
                                 " ORDER BY t.TaskListID"));
        q.addBindValue(ym);
        q.addBindValue(sourceEmployeeNo);
        q.addBindValue(*targetEmployeeId);
        q.addBindValue(ym);
        if (!q.exec()) {
            result.message = pw::DatabaseErrorText(q.lastError());
            return result;
        }
        while (q.next()) {
            Source src;
            // taskListId stays empty, so the save inserts a new row. The kind stays empty too: the
            // copy takes its kind from the calendar, not from the source row.
            src.row.employeeId = *targetEmployeeId;
            src.row.styleId = q.value(0).isNull() ? std::nullopt : std::optional<qint64>(q.value(0).toLongLong());
            src.row.procedureId = q.value(1).isNull() ? std::nullopt : std::optional<qint64>(q.value(1).toLongLong());
            double quantity = 0;
            // An unreadable quantity stays empty, so the row is left out with a note instead of
            // being copied as 0.
            if (readNumber(q.value(2), &quantity))
                src.row.quantity = quantity;
            src.row.yearMonth = ym;
            src.row.day =
                q.value(3).isNull() ? std::optional<qint64>(1) : std::optional<qint64>(q.value(3).toLongLong());
            // simplified removes the extra spaces that missing names would leave.
            src.name = QStringLiteral("%1 %2 %3")
                           .arg(q.value(4).toString(), q.value(5).toString(), q.value(6).toString())
                           .simplified();
            sources << src;
        }
    }

    // Each row as if typed: the same refusals, then the save with its allocation check.
    QStringList notes;
    for (const Source& src : sources) {
        // Only these known refusals skip a single row. If the procedure check fails with a
        // database error, refusal stays empty and the save below repeats the check, so a lasting
        // error stops the whole copy.
        QString refusal;
        if (emptyOrZero(src.row.procedureId))
            refusal = QStringLiteral("请选择工序!");
        else if (!src.row.quantity)
            refusal = QStringLiteral("请输入数量!");
        else if (QString wrong = CheckProcedureOfStyle(db, src.row.styleId, src.row.procedureId);
                 wrong == QString::fromUtf8(kProcedureNotOfStyleMessage))
            refusal = wrong;
        if (!refusal.isEmpty()) {
            ++result.refused;
            notes << QStringLiteral("%1: 没有复制，%2").arg(src.name, refusal);
            continue;
        }
        // Rows copied earlier already count in the sum for later ones. If a procedure has 10
        // pieces left and the source has rows of 8 and 5 for it, the first keeps 8 and the second
        // is cut to 2.
        const SaveTaskResult saved = SaveTaskWithAllocationCheck(db, src.row);
        if (!saved.saved) {
            result.count = 0;
            result.message = saved.message;
            return result;  // the savepoint takes every copied row back
        }
        ++result.count;
        // A cut row is counted in both count and cut, because it was inserted with a smaller
        // quantity.
        if (saved.corrected) {
            ++result.cut;
            QString note = QStringLiteral("%1: %2 改为 %3")
                               .arg(src.name, QuantityText(*src.row.quantity), QuantityText(saved.storedQuantity));
            if (saved.overPlan > 0)
                note += QStringLiteral("（该工序已超出计划 %1）").arg(QuantityText(saved.overPlan));
            notes << note;
        } else if (!saved.message.isEmpty()) {
            notes << QStringLiteral("%1: %2").arg(src.name, saved.message);
        }
    }
    // The saves above only become lasting with this outer commit, so the count is set back to 0 if
    // it fails.
    if (!tx.commit()) {
        result.count = 0;
        result.message = tx.error();
        return result;
    }
    // Also reached when no row was inserted; the message then reports 0, followed by the notes on
    // refused rows.
    result.copied = true;
    result.message = QStringLiteral("复制成功笔数") + QString::number(result.count);
    if (result.cut > 0)
        result.message += QLatin1Char('\n') + QString::fromUtf8(kOverAllocationMessage);
    if (!notes.isEmpty())
        result.message += QLatin1Char('\n') + notes.join(QLatin1Char('\n'));
    return result;
}

}  // namespace pw
