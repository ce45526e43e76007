/*
 * Keeps the rows of TStyle and tProcedure consistent around a save, a delete and a copy, working
 * on plain values and a database handle. Most statements go through two local helpers: run()
 * executes one and hands back the database's message, count() returns one number or -1. A
 * procedure's save has two halves: PrepareProcedureForSave fills in its values beforehand, and
 * ResolveDuplicateProcedure, called once the row is stored, counts its name and takes the save
 * back if need be. Copying by style name only looks up the key and leaves the work to the copy by
 * key. No state is kept between calls.
 */
#include "masterdata/rules/StyleRules.h"

#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/KeyCounters.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace pw {

namespace {

// Tells whether a variant can serve as a row key: it must be non-null and convert to a whole
// number, so 12 and "12" pass while an empty text or "abc" does not. The value's range is not
// checked, so 0 passes too.
bool hasKey(const QVariant& key)
{
    if (!key.isValid() || key.isNull())
        return false;
    bool ok = false;
    key.toLongLong(&ok);
    return ok;
}

// Broader than IsEmptyValue: 0, "0" and 0.0 count as well as null and blanks. Text that is no
// number, such as "abc", gives false, so callers keep it instead of replacing it with a default.
bool isZeroOrEmpty(const QVariant& value)
{
    if (IsEmptyValue(value))
        return true;
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok && d == 0;
}

// Runs one statement with bound values; false with the database's message.
bool run(QSqlDatabase db, const QString& sql, const QVariantList& values, QString* error, int* affected = nullptr)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        *error = DatabaseErrorText(q.lastError());
        return false;
    }
    // Values are bound by position, so their order must match the question marks in sql. error
    // must not be null, as both failure paths write through it.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = DatabaseErrorText(q.lastError());
        return false;
    }
    if (affected)
        *affected = q.numRowsAffected();
    return true;
}

// Expects a statement whose first row holds one whole number. Since real counts start at 0, -1 is
// free to mean that preparing, executing or fetching failed.
int count(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return -1;
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The columns of TProcedure a changed row can get back (the key never).
const QStringList& restorableProcedureColumns()
{
    // The names listed here are the only ones that reach the text of the restoring update, so a
    // key or an unknown column among the previous values is dropped.
    static const QStringList columns{
        QStringLiteral("StyleID"),     QStringLiteral("ProID"),      QStringLiteral("ProName"),
        QStringLiteral("Unitlayer"),   QStringLiteral("Color"),      QStringLiteral("UnitPrice"),
        QStringLiteral("ReturnPrice"), QStringLiteral("wb"),         QStringLiteral("py"),
        QStringLiteral("wbj"),         QStringLiteral("pyj"),        QStringLiteral("sec"),
        QStringLiteral("TestPrice"),   QStringLiteral("UnitNumber"), QStringLiteral("ProCode")};
    return columns;
}

}  // namespace

// A zero is not empty here: "0" has text left after trimming. Callers that want 0 replaced as well
// use isZeroOrEmpty.
bool IsEmptyValue(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.toString().trimmed().isEmpty();
}

// --- styles ---------------------------------------------------------------------------------------------------

void ApplyStyleDefaults(StyleSaveValues& values)
{
    if (IsEmptyValue(values.totalQuantity))
        values.totalQuantity = 0.0;
    // Only an empty Seq is filled in; a Seq of 0 that was typed stays 0.
    if (IsEmptyValue(values.seq))
        values.seq = 1;
}

int CountStylesNamed(QSqlDatabase db, const QString& styleName)
{
    return count(db, QStringLiteral("select count(*) from TStyle where StyleName=?"), {styleName});
}

QString DuplicateStyleWarning(QSqlDatabase db, const QString& styleName)
{
    // The saved style is itself among the rows counted, so 1 is the normal result and 2 the first
    // duplicate. A failed count, -1, gives no warning either.
    return CountStylesNamed(db, styleName) > 1 ? QStringLiteral("致命错误!录入的款号出现重复!请删除或者修改!!!")
                                               : QString();
}

bool DeleteStyleWithProcedures(QSqlDatabase db, const QVariant& styleId, QString* error)
{
    if (!hasKey(styleId)) {
        *error = QStringLiteral("没有选择款号");
        return false;
    }
    Savepoint tx(db, QStringLiteral("pw_delete_style"));
    if (!tx.isActive()) {
        *error = tx.error();
        return false;
    }
    // The second delete runs only if the first succeeded. Either failure returns before commit(),
    // with the message that run() has already put into error.
    if (!run(db, QStringLiteral("delete from tProcedure where StyleID=?"), {styleId}, error)
        || !run(db, QStringLiteral("delete from TStyle where StyleID=?"), {styleId}, error))
        return false;
    if (!tx.commit()) {
        *error = tx.error();
        return false;
    }
    return true;
}

bool ClearStyleProcedures(QSqlDatabase db, const QVariant& styleId, QString* error)
{
    if (!hasKey(styleId)) {
        *error = QStringLiteral("没有选择款号");
        return false;
    }
    // A single statement, so no savepoint is needed to keep it whole.
    return run(db, QStringLiteral("delete from tProcedure where StyleID=?"), {styleId}, error);
}

// --- procedures -----------------------------------------------------------------------------------------------

bool PrepareProcedureForSave(QSqlDatabase db, const QVariant& styleId, bool isNew, int recNo,
                             ProcedureSaveValues& values, QString* error)
{
    if (IsEmptyValue(values.unitPrice))
        values.unitPrice = 0.0;
    // For a row that already exists this is the final number; for a new row the block below
    // overwrites it.
    if (isZeroOrEmpty(values.proId))
        values.proId = recNo;
    if (isNew) {
        // Numbered at the end of the list, whatever the row held: after the largest number in use, so that a
        // number left free by a deleted procedure is not given to a second row beside the one that has it.
        const int largest =
            count(db, QStringLiteral("select coalesce(max(ProID), 0) from tProcedure where StyleID=? and ProID>0"),
                  {styleId});
        // An empty style gives 0 through coalesce, so only a failed query is negative. With ProIDs
        // 1, 2 and 5 stored, largest is 5 and the new row gets 6, not the free 3. On failure,
        // values may already hold the defaults set above.
        if (largest < 0) {
            *error = DatabaseErrorText(db.lastError());
            return false;
        }
        values.proId = largest + 1;
    }
    if (isZeroOrEmpty(values.unitNumber))
        values.unitNumber = 1;
    return true;
}

int CountProceduresNamed(QSqlDatabase db, const QVariant& styleId, const QString& proName)
{
    return count(db, QStringLiteral("select count(*) from tProcedure where StyleID=? and ProName=?"),
                 {styleId, proName});
}

DuplicateProcedureOutcome ResolveDuplicateProcedure(QSqlDatabase db, const QVariant& procedureId,
                                                    const QVariant& styleId, const QString& proName, bool wasNew,
                                                    const QVariantMap& previousValues)
{
    DuplicateProcedureOutcome out;
    // The row just saved is counted too, so one match is the row itself. A failed count (-1) also
    // leaves here, reported as no duplicate.
    if (CountProceduresNamed(db, styleId, proName) <= 1)
        return out;
    out.duplicate = true;
    out.message = proName + QStringLiteral("已经存在!");

    QString error;
    if (wasNew) {
        out.undone = run(db, QStringLiteral("delete from tProcedure where ProcedureID=?"), {procedureId}, &error);
    } else {
        // Undo only a change of the name: a row that already shared its name before the edit keeps the edit.
        QString previousName;
        for (auto it = previousValues.cbegin(); it != previousValues.cend(); ++it) {
            if (it.key().compare(QLatin1String("ProName"), Qt::CaseInsensitive) == 0)
                previousName = it.value().toString();
        }
        // Case is ignored, so changing "Sew" to "SEW" is no change of name: the duplicate is
        // reported, but undone stays false and the edit remains. If previousValues has no ProName,
        // previousName is empty and the restore goes ahead.
        if (previousName.compare(proName, Qt::CaseInsensitive) == 0)
            return out;
        QStringList assignments;
        QVariantList values;
        // assignments and values grow together, one question mark per value, which keeps the
        // positions aligned for run(). Column names are matched without regard to case, and the
        // break takes one value per column, since a column assigned twice would make the update
        // invalid.
        for (const QString& column : restorableProcedureColumns()) {
            for (auto it = previousValues.cbegin(); it != previousValues.cend(); ++it) {
                if (it.key().compare(column, Qt::CaseInsensitive) == 0) {
                    assignments << SqlName(column) + QStringLiteral("=?");
                    values << it.value();
                    break;
                }
            }
        }
        if (assignments.isEmpty())
            return out;
        // Bound last because its question mark stands in the where clause, after all the
        // assignments.
        values << procedureId;
        out.undone = run(db,
                         QStringLiteral("update tProcedure set ") + assignments.join(QLatin1Char(','))
                             + QStringLiteral(" where ProcedureID=?"),
                         values, &error);
    }
    if (!out.undone)
        out.message += QLatin1Char('\n') + error;
    return out;
}

// --- copying ---------------------------------------------------------------------------------------------------

QString CopyTargetProblem(const QVariant& targetStyleId)
{
    return hasKey(targetStyleId) ? QString() : QStringLiteral("请输入一个目标款式!");
}

CopyProceduresOutcome CopyStyleProcedures(QSqlDatabase db, const QVariant& targetStyleId,
                                          const QString& sourceStyleName)
{
    CopyProceduresOutcome out;
    out.message = CopyTargetProblem(targetStyleId);
    if (!out.message.isEmpty())
        return out;
    // Only a truly empty name is refused here; blanks are looked up as typed.
    if (sourceStyleName.isEmpty()) {
        out.message = QStringLiteral("请输入款号!");
        return out;
    }

    QVariant sourceId;
    {
        // Several styles may share a name; the ordering makes the one with the smallest StyleID
        // the source.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select StyleID from TStyle where StyleName=? order by StyleID"));
        q.addBindValue(sourceStyleName);
        if (!q.exec()) {
            out.message = DatabaseErrorText(q.lastError());
            return out;
        }
        if (!q.next()) {
            out.message = QStringLiteral("请输入款号不存在!");
            return out;
        }
        sourceId = q.value(0);
    }
    return CopyStyleProceduresFrom(db, targetStyleId, sourceId);
}

CopyProceduresOutcome CopyStyleProceduresFrom(QSqlDatabase db, const QVariant& targetStyleId,
                                              const QVariant& sourceStyleId)
{
    CopyProceduresOutcome out;
    out.message = CopyTargetProblem(targetStyleId);
    if (!out.message.isEmpty())
        return out;
    const QVariant sourceId = sourceStyleId;
    {
        // Chosen from a list: another program may have deleted it since.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select count(*) from TStyle where StyleID=?"));
        q.addBindValue(sourceId.toLongLong());
        if (!q.exec()) {
            out.message = DatabaseErrorText(q.lastError());
            return out;
        }
        if (!q.next() || q.value(0).toLongLong() == 0) {
            out.message = QStringLiteral("所选的源款号已不存在，请重新选择");
            return out;
        }
    }

    // Both keys enter the statement as converted whole numbers, so no text from the variants gets
    // into the SQL. The ProID decides what is copied: if the source has 1, 2 and 3 and the target
    // has 2, rows 1 and 3 are inserted. Names are not compared. For the unit count, nullif turns 0
    // into null and coalesce turns null into 1, while 3 stays 3.
    const qlonglong target = targetStyleId.toLongLong();
    const qlonglong source = sourceId.toLongLong();
    // The unit count goes along: without it the allocation check of the copied style's piece work is off.
    // An empty one becomes 1, as a procedure saved on the screen gets.
    const QString sql = QStringLiteral("insert into  tProcedure(ProID,ProName,Color,UnitPrice,ReturnPrice,StyleID,"
                                       "wb,py,wbj,pyj,UnitNumber) select ProID,ProName,Color,UnitPrice,ReturnPrice,")
                        + QString::number(target)
                        + QStringLiteral(",wb,py,wbj,pyj,coalesce(nullif(UnitNumber,0),1) from tProcedure ")
                        + QStringLiteral(" where StyleID=") + QString::number(source)
                        + QStringLiteral(" and proId not in(select ProID from tProcedure where StyleID=")
                        + QString::number(target) + QStringLiteral(")");
    QString error;
    int inserted = 0;
    if (!run(db, sql, {}, &error, &inserted)) {
        out.message = error;
        return out;
    }
    // Inserting no rows is still a success, reported with the count 0.
    out.ok = true;
    out.copied = inserted;
    out.message = QStringLiteral("复制成功笔数") + QString::number(inserted);
    return out;
}

}  // namespace pw
