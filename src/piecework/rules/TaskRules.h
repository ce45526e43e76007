#pragma once
// Rules of a piece-work row (TTaskList): the stamps and checks before a row is saved on either entry page,
// the save with its allocation check, and the copy of another employee's month.
// No widgets: the entry screen and the command-line tool gather the values and show the messages.
#include "payroll/rules/PayRules.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace pw {

// One row of TTaskList as an entry page holds it while it is edited. An empty optional is an empty field.
struct TaskRow {
    std::optional<qint64> taskListId;  // empty: a new row, inserted by the save
    std::optional<qint64> employeeId;
    std::optional<qint64> styleId;
    std::optional<qint64> procedureId;
    std::optional<double> quantity;
    QString yearMonth;
    std::optional<qint64> day;
    std::optional<OvertimeKind> kind;  // empty: as the calendar gives the row's day (TaskKinds.h)
};

// The largest quantity, up or down, one piece-work row may hold: far beyond any factory's month, and small
// enough that a procedure's allocated sum stays exact, so the allocation check holds to the piece (a row of
// 1e17 once swallowed the rows beside it in the sum and passed the check).
inline constexpr double kMaxTaskQuantity = 100000000.0;
// Whether a quantity is finite and within ±kMaxTaskQuantity; the message for one that is not.
bool TaskQuantityInRange(double quantity);
QString TaskQuantityRangeMessage();

// A quantity typed as text (a grid cell, a command-line argument), read by the one number rule (FieldText.h).
// Blank text gives an empty quantity (the stamp then asks for one); text that is not a number gives the message
// "数量必须是数字!" (with the rule's advice where it has one: "12,5" asks for "."), a number beyond
// the bound TaskQuantityRangeMessage(), and either leaves *quantity unchanged. Returns the message, empty
// when the text was read.
QString ParseTaskQuantity(const QString& text, std::optional<double>* quantity);

// What the page "计件录入" knows at the moment a row is saved.
struct ByEmployeePage {
    std::optional<qint64> currentEmployeeId;  // the employee whose rows the page shows (a new row's employee)
    QString year;                             // meYear text
    QString month;                            // cbMonth text
    qint64 rememberedStyleId = 0;             // RememberedStyleID, 0 = none
};

// What the page "计件录入2" knows at the moment a row is saved.
struct ByProcedurePage {
    QString year;                                   // meYear1 text
    QString month;                                  // cbMonth1 text
    std::optional<qint64> procedureRowStyleId;      // StyleID of the procedure list's current row
    std::optional<qint64> procedureRowProcedureId;  // ProcedureID of that row
};

// Fill and check a row before it is saved on "计件录入": the employee and the month on a new row (a saved
// row keeps its own employee and month, whatever employee the list highlights now), the remembered style for a row without one, day 1 when empty. Returns
// the message that abandons the save ("请选择工序!", "请输入数量!", a quantity out of range, or a bad month), or
// an empty text when the row may be saved.
// The row keeps what was stamped even when the save is abandoned.
QString StampTaskRowByEmployee(TaskRow& row, const ByEmployeePage& page);

// The same for "计件录入2": month stamped on a new row, style and procedure from the procedure row when not 0,
// "请选择人员", "请输入数量" and a quantity out of range in that order, day 1 last.
QString StampTaskRowByProcedure(TaskRow& row, const ByProcedurePage& page);

// The message for a procedure that is not one of the row's style's: such a row would be counted by no
// allocation check and paid by no pay run.
inline constexpr const char* kProcedureNotOfStyleMessage = "该款号没有这个工序";

// Whether procedureId is a procedure of styleId: empty when it is (or when no procedure is given, which the
// stamps refuse themselves), else kProcedureNotOfStyleMessage or the database's error.
QString CheckProcedureOfStyle(QSqlDatabase db, std::optional<qint64> styleId, std::optional<qint64> procedureId);

// Whether a piece-work row may be written: empty when it may, else the message naming the closed month it
// would be written into, or (for a saved row, given by its key) the closed month it belongs to now (or the
// database's error). For every save and deletion of a row: a closed month's piece work is what was paid.
QString RefuseTaskRowOfClosedMonth(QSqlDatabase db, std::optional<qint64> taskListId, const QString& yearMonth);

// The first line of an over-allocation's message; the next says how much was left and what was saved.
inline constexpr const char* kOverAllocationMessage = "分配数量太大了！";

struct SaveTaskResult {
    bool saved = false;         // the row is in TTaskList (possibly corrected)
    qint64 taskListId = 0;      // its key (new rows: the key just given)
    double storedQuantity = 0;  // the quantity the table now holds for it
    QString message;            // for the user: "分配数量太大了！", an unchecked plan, or why nothing was saved
    bool corrected = false;     // the quantity was cut to fit the allocation
    bool checked = false;       // the allocation check ran (false when the plan or unit count is empty)
    double overPlan = 0;        // cut to 0: by how much the procedure's other rows already exceed the plan
};

// Writes a stamped row (insert when it has no key, else update by key) and runs the allocation check on
// it, all in one transaction, so the table never holds an over-allocated procedure. A row of a closed month (as
// it was or as it would be) is refused before anything is written (RefuseTaskRowOfClosedMonth). A procedure that is not
// the row's style's is refused before anything is written (saved false, kProcedureNotOfStyleMessage). checkStyleId is the
// style the check compares against (the page "计件录入2" uses its procedure row's style); empty: the row's
// own StyleID. A database error rolls everything back: saved is false and message holds the error.
// The row's overtime kind is stored with it when given; otherwise a row without one gets its day's from the calendar.
// Call the stamp first: this function writes the row as it is given.
SaveTaskResult SaveTaskWithAllocationCheck(QSqlDatabase db, const TaskRow& row,
                                           std::optional<qint64> checkStyleId = std::nullopt);

// The allocation check alone, for a caller that has just written the row itself: call it inside the
// same transaction as that write. quantity is the row's quantity as saved.
// The planned quantity T of the style and the allocated sum S of the procedure over every employee and
// every month are rounded to whole numbers (halves to even); U is the procedure's unit count (1 when 0).
// When S exceeds T x U the row is rewritten to trunc(Q - S + T x U). A count is never negative: when the
// other rows alone already exceed T x U (the plan was lowered), the row is cut to 0 and the message says by
// how much the procedure is over its plan, so that the rows that caused it can be corrected.
// A quantity out of range, a sum too large to be exact (rows written by an earlier version), or a row whose
// stored procedure is not its stored style's, is refused: saved is false and the caller takes the write back.
SaveTaskResult CheckAllocationAfterSave(QSqlDatabase db, std::optional<qint64> styleId,
                                        std::optional<qint64> procedureId, qint64 taskListId, double quantity);

// A quantity for a message: up to three decimals, without trailing zeros ("20", "7.7").
QString QuantityText(double value);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);

struct CopyMonthResult {
    bool copied = false;  // rows were looked up and the insert ran (possibly 0 rows)
    int count = 0;        // rows inserted
    int cut = 0;          // of these, rows the allocation check cut
    int refused = 0;      // source rows not copied because a typed row like them would be refused
    QString message;      // "复制成功笔数N" (then what was cut or refused, a line each), or what stopped the copy
};

// Copies the month's piece-work rows of every employee whose EmployeeNo is sourceEmployeeNo to the
// target employee, except the rows of procedures the target already has in that month. The month is
// the page's year and month (YearMonth). One transaction. sourceEmployeeNo empty (also a cancelled
// input box): "请输入所要复制的源员工代号!". No target: "请输入一个目标员工!". No source rows:
// "你输入员工代号不存在!或者些人的该月业绩不存在". Every copied row is saved as a typed one: a row
// without procedure or quantity is not copied, the others pass the allocation check one by one in the
// order they were entered, and the message names every row that was cut or left out.
CopyMonthResult CopyEmployeeMonth(QSqlDatabase db, std::optional<qint64> targetEmployeeId,
                                  const QString& sourceEmployeeNo, const QString& year, const QString& month);

}  // namespace pw
