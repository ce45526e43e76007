/*
 * Copies pay rows between TPay and TPayBak, following the same steps in both directions: take the
 * busy guard, parse the month, open a savepoint, clear the target rows, then copy and commit.
 * Archive first makes sure that there is something to copy; restore first decides how much of the
 * sheet to clear. Each refusal returns before the commit with ok still false and the reason in
 * message.
 */
#include "payroll/rules/PayArchive.h"

#include "store/DatabaseError.h"

#include "payroll/rules/PayRun.h"
#include "payroll/rules/PaySheet.h"
#include "payroll/rules/PaySheetBusy.h"
#include "store/Savepoint.h"
#include "store/KeyCounters.h"
#include "store/YearMonth.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

namespace {

// Both sides of the copy name their columns through this list, so values pair up by name and not
// by the tables' physical order. The pay columns are named by number, and a bare 1 in SQL would be
// read as the number, not as a column.
QString quotedColumnList()
{
    QStringList quoted;
    for (const QString& c : PayTableColumns())
        quoted << SqlName(c);
    return quoted.join(QStringLiteral(", "));
}

// " WHERE YearMonth = ?" and the workshop when one is chosen.
QString scope(qint64 groupId)
{
    return groupId > 0 ? QStringLiteral(" WHERE YearMonth = ? AND GroupID = ?")
                       : QStringLiteral(" WHERE YearMonth = ?");
}

// Binds in the order of the placeholders in scope(), month first, under the same groupId > 0 test.
// Change the two together, or placeholders and values no longer match.
void bindScope(QSqlQuery& q, const QString& ym, qint64 groupId)
{
    q.addBindValue(ym);
    if (groupId > 0)
        q.addBindValue(groupId);
}

const QString kDone = QStringLiteral("处理完成");

// Copies the chosen rows of one pay table into the other, in employee order, and commits.
PayArchiveResult copyAndCommit(QSqlDatabase db, Savepoint& tx, const QString& from, const QString& to,
                               const QString& ym, qint64 groupId)
{
    PayArchiveResult result;
    QSqlQuery ins(db);
    // For one workshop's archive this becomes INSERT INTO TPayBak (columns) SELECT columns FROM
    // TPay WHERE YearMonth = ? AND GroupID = ? ORDER BY EmployeeNo.
    ins.prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(to, quotedColumnList(), from)
                + scope(groupId) + QStringLiteral(" ORDER BY EmployeeNo"));
    bindScope(ins, ym, groupId);
    if (!ins.exec()) {
        result.message = pw::DatabaseErrorText(ins.lastError());
        return result;
    }
    // The caller's delete ran under the same savepoint, so the cleared and the copied rows are
    // committed together.
    if (!tx.commit()) {
        result.message = tx.error();
        return result;
    }
    // Copying 0 rows also counts as done. Archive rules that case out with its count beforehand;
    // restore lets it through.
    result.ok = true;
    result.rows = ins.numRowsAffected();
    result.message = kDone;
    return result;
}

}  // namespace

qint64 FirstWorkshopId(QSqlDatabase db)
{
    QSqlQuery q(db);
    // A failed query gives 0 just as an empty TGroup does, and archive and restore take 0 as the
    // whole month.
    if (q.exec(QStringLiteral("SELECT GroupID FROM TGroup ORDER BY GroupID LIMIT 1")) && q.next())
        return q.value(0).toLongLong();
    return 0;
}

PayArchiveResult ArchivePaySheet(QSqlDatabase db, const QString& year, const QString& month, qint64 groupId)
{
    PayArchiveResult result;
    // Held until the function returns. Being declared before tx it is destroyed after it, so the
    // guard outlasts the savepoint.
    const PaySheetBusy busy;
    if (!busy.acquired()) {
        result.message = PaySheetBusy::message();
        return result;
    }
    const std::optional<YearMonth> pm = YearMonth::parse(year, month, &result.message);
    if (!pm)
        return result;
    const QString ym = pm->text();

    Savepoint tx(db, QStringLiteral("pw_pay_archive"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    {
        // The count must come before the delete: with nothing to archive the function returns
        // while the old archive is still untouched. The block also ends the query, so its result
        // is no longer open when the commit comes.
        QSqlQuery count(db);
        count.prepare(QStringLiteral("SELECT count(*) FROM TPay") + scope(groupId));
        bindScope(count, ym, groupId);
        if (!count.exec() || !count.next()) {
            result.message = pw::DatabaseErrorText(count.lastError());
            return result;
        }
        if (count.value(0).toLongLong() == 0) {
            result.message =
                groupId > 0 ? QStringLiteral("工资表中没有 %1 月该车间的数据，没有备份（原有备份保持不变）。").arg(ym)
                            : QStringLiteral("工资表中没有 %1 月的数据，没有备份（原有备份保持不变）。").arg(ym);
            return result;
        }
    }
    {
        QSqlQuery del(db);
        // Clears exactly the scope that is copied next. Archiving workshop 3 for a month leaves
        // workshop 4 and the other months in TPayBak alone.
        del.prepare(QStringLiteral("DELETE FROM TPayBak") + scope(groupId));
        bindScope(del, ym, groupId);
        if (!del.exec()) {
            result.message = pw::DatabaseErrorText(del.lastError());
            return result;
        }
    }
    return copyAndCommit(db, tx, QStringLiteral("TPay"), QStringLiteral("TPayBak"), ym, groupId);
}

PayArchiveResult RestorePaySheet(QSqlDatabase db, const QString& year, const QString& month, qint64 groupId)
{
    PayArchiveResult result;
    const PaySheetBusy busy;
    if (!busy.acquired()) {
        result.message = PaySheetBusy::message();
        return result;
    }
    const std::optional<YearMonth> pm = YearMonth::parse(year, month, &result.message);
    if (!pm)
        return result;
    const QString ym = pm->text();

    Savepoint tx(db, QStringLiteral("pw_pay_restore"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    // One workshop restored into a sheet of the same month replaces only that workshop's rows, so that a
    // month of several workshops can be brought back one workshop at a time; a sheet of another month (or
    // a restore of the whole month) is replaced whole.
    bool onlyTheWorkshop = false;
    if (groupId > 0) {
        QSqlQuery months(db);
        // Compares the rows that carry a month with those of the wanted month: 40 and 40 means
        // only the workshop is replaced, 40 and 38 means the whole sheet is. An empty sheet gives
        // 0 and takes the whole-sheet path. The outer coalesce is needed because sum over no rows
        // is NULL.
        months.prepare(
            QStringLiteral("SELECT count(*), coalesce(sum(CASE WHEN YearMonth = ? THEN 1 ELSE 0 END), 0) FROM TPay"
                           " WHERE coalesce(YearMonth, '') <> ''"));
        months.addBindValue(ym);
        if (!months.exec() || !months.next()) {
            result.message = pw::DatabaseErrorText(months.lastError());
            return result;
        }
        const qint64 dated = months.value(0).toLongLong();
        onlyTheWorkshop = dated > 0 && months.value(1).toLongLong() == dated;
    }
    {
        QSqlQuery del(db);
        // The narrow delete needs no month, since the check found no other month in the sheet;
        // undated rows of that workshop go too.
        del.prepare(onlyTheWorkshop ? QStringLiteral("DELETE FROM TPay WHERE GroupID = ?")
                                    : QStringLiteral("DELETE FROM TPay"));
        if (onlyTheWorkshop)
            del.addBindValue(groupId);
        if (!del.exec()) {
            result.message = pw::DatabaseErrorText(del.lastError());
            return result;
        }
    }
    // Even when the whole sheet was emptied, only the chosen scope comes back: workshop 3 restored
    // over another month leaves a sheet with workshop 3 alone.
    return copyAndCommit(db, tx, QStringLiteral("TPayBak"), QStringLiteral("TPay"), ym, groupId);
}

}  // namespace pw
