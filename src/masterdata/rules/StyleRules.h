#pragma once
// The rules of styles and their procedures, on the data alone: defaults and numbering before a save, the
// duplicate checks after it, copying another style's procedures, clearing and deleting. The screen gathers the
// values from its data sets, calls these and shows the messages they return.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace pw {

// A value the user left empty: null, or text of blanks only.
bool IsEmptyValue(const QVariant& value);

// --- styles ------------------------------------------------------------------------------------------------------

// The values a style gets before it is saved: TotalQuantity 0 and Seq 1 when left empty (a style saved without
// Seq sorts with the styles of Seq 1). Other values are kept.
struct StyleSaveValues {
    QVariant totalQuantity;
    QVariant seq;
};
void ApplyStyleDefaults(StyleSaveValues& values);

// Rows of TStyle whose StyleName is styleName (bound), -1 when the database fails.
int CountStylesNamed(QSqlDatabase db, const QString& styleName);

// After a style was saved: "致命错误!录入的款号出现重复!请删除或者修改!!!" when more than one style has its
// number, else empty. The style stays saved.
QString DuplicateStyleWarning(QSqlDatabase db, const QString& styleName);

// Deletes the style and all its procedures in one transaction (piece-work rows are kept). False with the
// database's message when nothing was deleted.
bool DeleteStyleWithProcedures(QSqlDatabase db, const QVariant& styleId, QString* error);

// "清空工序": deletes all procedures of the style. False with the database's message on failure.
bool ClearStyleProcedures(QSqlDatabase db, const QVariant& styleId, QString* error);

// --- procedures --------------------------------------------------------------------------------------------------

// The values a procedure row gets before it is saved (the name is checked, and the input codes are set, by the
// caller): UnitPrice 0 when empty; ProID, when 0 or empty, the row's 1-based position recNo in the list; a new
// row's ProID the largest ProID the style already has, plus 1 (1 for the first), whatever it held; UnitNumber 1
// when empty or 0.
struct ProcedureSaveValues {
    QVariant proId;
    QVariant unitPrice;
    QVariant unitNumber;
};
// False with the database's message when the procedures of a new row's style could not be counted.
bool PrepareProcedureForSave(QSqlDatabase db, const QVariant& styleId, bool isNew, int recNo,
                             ProcedureSaveValues& values, QString* error);

// Rows of TProcedure of the style whose ProName is proName (bound), -1 when the database fails.
int CountProceduresNamed(QSqlDatabase db, const QVariant& styleId, const QString& proName);

struct DuplicateProcedureOutcome {
    bool duplicate = false;  // another procedure of the style has the name
    QString message;         // the name followed by "已经存在!"; or the database's message when undoing failed
    bool undone = false;     // the new row was deleted again, or the changed row got its previous values back
};

// After a procedure row was saved under procedureId with styleId and proName: when the style has more than one
// procedure of that name, a row that was new is deleted again; a changed row whose name was changed gets back
// the values it had before the edit (previousValues: column -> stored value, e.g. as read before editing; the
// key and unknown columns are ignored), so that the stored procedure, which piece-work rows may point at, is
// not lost.
DuplicateProcedureOutcome ResolveDuplicateProcedure(QSqlDatabase db, const QVariant& procedureId,
                                                    const QVariant& styleId, const QString& proName, bool wasNew,
                                                    const QVariantMap& previousValues = {});

// --- copying another style's procedures ("复制另一款的工序") -------------------------------------------------

// "请输入一个目标款式!" when there is no target style (no current style, or it has no key yet), else empty.
// The screen checks this before it asks for the source style number.
QString CopyTargetProblem(const QVariant& targetStyleId);

struct CopyProceduresOutcome {
    bool ok = false;
    int copied = 0;
    QString message;  // "复制成功笔数" followed by the count; or the refusal, or the database's message
};

// Adds to the target style every procedure of the source style (the first style whose StyleName is
// sourceStyleName, as typed) whose ProID the target does not have yet, with its ProID, name, colour, unit price,
// return price, input codes and unit count (1 when the source's is empty or 0). Refusals: "请输入一个目标款式!", "请输入款号!" (empty name), "请输入款号不存在!".
// A source equal to the target copies nothing and reports 0.
CopyProceduresOutcome CopyStyleProcedures(QSqlDatabase db, const QVariant& targetStyleId,
                                          const QString& sourceStyleName);
// The same from the source style with key sourceStyleId (as chosen in the style picker):
// "所选的源款号已不存在，请重新选择" when no style has that key any more.
CopyProceduresOutcome CopyStyleProceduresFrom(QSqlDatabase db, const QVariant& targetStyleId,
                                              const QVariant& sourceStyleId);

}  // namespace pw
