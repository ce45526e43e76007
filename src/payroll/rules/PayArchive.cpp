/*
 * Copies pay rows between the sheet TPay and the archive TPayBak, in either direction. Both
 * operations get their month and savepoint from a PaySheetChange, clear the rows to be replaced in
 * the target, and leave the rest to copyAndCommit: insert, count for the message, trail entry,
 * commit. Clearing and copying share one savepoint, so the target is not committed half replaced.
 * A groupId above 0 narrows the work to one workshop, and 0 takes the whole month.
 */
#include "payroll/rules/PayArchive.h"

#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"

#include "payroll/rules/PayRun.h"
#include "payroll/rules/PaySheet.h"
#include "payroll/rules/PaySheetBusy.h"
#include "store/Savepoint.h"
#include "store/Trail.h"
#include "store/KeyCounters.h"
#include "store/YearMonth.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace pw {

namespace {

// The same list names the target columns and the selected ones in copyAndCommit, so values are
// matched by name even if the two tables order their columns differently.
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

// Must follow scope() exactly, month first and workshop second: groupId 0 makes one placeholder
// and one value, groupId 7 makes two of each.
void bindScope(QSqlQuery& q, const QString& ym, qint64 groupId)
{
    q.addBindValue(ym);
    if (groupId > 0)
        q.addBindValue(groupId);
}

const QString kDone = QStringLiteral("处理完成");

// "处理完成：备份了 2024-03 月 3 行（一车间 2 行，二车间 1 行）。", counted in the table written.
bool doneMessage(QSqlDatabase db, const QString& table, const QString& verb, const QString& ym, qint64 groupId,
                 QString* message)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The workshop as it is called now; the name the row carries when the workshop is gone.
    q.prepare(QStringLiteral("SELECT p.GroupID, COALESCE(g.GroupName, p.GroupName), count(*) FROM %1 p"
                             " LEFT JOIN TGroup g ON g.GroupID = p.GroupID WHERE p.YearMonth = ?%2"
                             " GROUP BY p.GroupID, COALESCE(g.GroupName, p.GroupName)"
                             " ORDER BY p.GroupID, COALESCE(g.GroupName, p.GroupName)")
                  .arg(table, groupId > 0 ? QStringLiteral(" AND p.GroupID = ?") : QString()));
    // The alias p changes nothing in the order of the placeholders, so the binding made for
    // scope() fits this query too.
    bindScope(q, ym, groupId);
    if (!q.exec()) {
        *message = pw::DatabaseErrorText(q.lastError());
        return false;
    }
    qint64 total = 0;
    QStringList parts;
    while (q.next()) {
        // A workshop with neither a current nor a stored name is shown by its number, such as "车间
        // 7 2 行".
        const qint64 n = q.value(2).toLongLong();
        const QString name = q.value(1).toString().trimmed();
        parts << QStringLiteral("%1 %2 行")
                     .arg(name.isEmpty() ? QStringLiteral("车间 %1").arg(q.value(0).toLongLong()) : name)
                     .arg(n);
        total += n;
    }
    *message = QStringLiteral("%1：%2了 %3 月 %4 行").arg(kDone, verb, ym).arg(total);
    // Without parts, nothing was found in the table written. That can happen after a restore,
    // because ArchivePaySheet refuses an empty selection before it gets this far; hence the extra
    // words for "恢复" alone.
    if (!parts.isEmpty())
        *message += QStringLiteral("（%1）").arg(parts.join(QStringLiteral("，")));
    else if (verb == QStringLiteral("恢复"))
        *message += groupId > 0 ? QStringLiteral("（这个车间这个月没有备份）") : QStringLiteral("（这个月没有备份）");
    *message += QStringLiteral("。");
    return true;
}

// Copies the chosen rows of one pay table into the other, in employee order, and commits.
PayArchiveResult copyAndCommit(QSqlDatabase db, Savepoint& tx, const QString& from, const QString& to,
                               const QString& verb, const QString& ym, qint64 groupId)
{
    PayArchiveResult result;
    QSqlQuery ins(db);
    // scope() is appended after the arg() calls and brings its own placeholders, which bindScope
    // fills next.
    ins.prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(to, quotedColumnList(), from)
                + scope(groupId) + QStringLiteral(" ORDER BY EmployeeNo"));
    bindScope(ins, ym, groupId);
    if (!ins.exec()) {
        result.message = pw::DatabaseErrorText(ins.lastError());
        return result;
    }
    const int rows = ins.numRowsAffected();
    QString done;
    // Counted inside the savepoint, after the insert, so the message describes the rows as they
    // are about to be committed.
    if (!doneMessage(db, to, verb, ym, groupId, &done)) {
        result.message = done;
        return result;
    }
    // The trail entry is written before the commit and in the same savepoint: if it cannot be
    // recorded, the function returns without committing the copy.
    if (!RecordTrailEvent(
            db, {to, groupId > 0 ? QString::number(groupId) : QStringLiteral("全部车间"), verb, ym, {}, {}, {}, done},
            &result.message))
        return result;
    if (!tx.commit()) {
        result.message = tx.error();
        return result;
    }
    result.ok = true;
    result.rows = rows;
    result.message = done;
    return result;
}

}  // namespace

// RunPayCommand passes the result on as groupId, so with no workshop in TGroup its archive and
// restore act on the whole month.
qint64 FirstWorkshopId(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT GroupID FROM TGroup ORDER BY GroupID LIMIT 1")) && q.next())
        return q.value(0).toLongLong();
    return 0;
}

PayArchiveResult ArchivePaySheet(QSqlDatabase db, const QString& year, const QString& month, qint64 groupId)
{
    PayArchiveResult result;
    // Has to live until the function returns: pm and tx below refer to the month and the savepoint
    // inside it.
    PaySheetChange change(db, year, month, QStringLiteral("pw_pay_archive"));
    if (!change.ready()) {
        result.message = change.message();
        return result;
    }
    const YearMonth* pm = &change.month();
    const QString ym = pm->text();
    Savepoint& tx = change.tx();

    // The archive of a closed month is what was paid: it is not replaced.
    if (RefuseIfClosed(db, *pm, &result.message))
        return result;
    {
        // Looks for rows to copy before anything is deleted. Without this step, archiving a month
        // that is not on the sheet would empty its archive and put nothing in its place.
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
        // Uses the same scope as the insert that follows. With a workshop chosen, the other
        // workshops' archived rows of the month stay; a wider delete would lose them.
        QSqlQuery del(db);
        del.prepare(QStringLiteral("DELETE FROM TPayBak") + scope(groupId));
        bindScope(del, ym, groupId);
        if (!del.exec()) {
            result.message = pw::DatabaseErrorText(del.lastError());
            return result;
        }
    }
    return copyAndCommit(db, tx, QStringLiteral("TPay"), QStringLiteral("TPayBak"), QStringLiteral("备份"), ym,
                         groupId);
}

// Unlike ArchivePaySheet it does not ask RefuseIfClosed itself: the archived sheet of a closed
// month may still be brought back to view and print, as the closing message says.
PayArchiveResult RestorePaySheet(QSqlDatabase db, const QString& year, const QString& month, qint64 groupId)
{
    PayArchiveResult result;
    PaySheetChange change(db, year, month, QStringLiteral("pw_pay_restore"));
    if (!change.ready()) {
        result.message = change.message();
        return result;
    }
    const YearMonth* pm = &change.month();
    const QString ym = pm->text();
    Savepoint& tx = change.tx();

    // One workshop restored into a sheet of the same month replaces only that workshop's rows, so that a
    // month of several workshops can be brought back one workshop at a time; a sheet of another month (or
    // a restore of the whole month) is replaced whole.
    bool onlyTheWorkshop = false;
    if (groupId > 0) {
        // One query counts the dated rows and, among them, those of the wanted month; rows with a
        // NULL or empty YearMonth are left out. The outer coalesce turns the NULL that sum() gives
        // over no rows into 0.
        QSqlQuery months(db);
        months.prepare(
            QStringLiteral("SELECT count(*), coalesce(sum(CASE WHEN YearMonth = ? THEN 1 ELSE 0 END), 0) FROM TPay"
                           " WHERE coalesce(YearMonth, '') <> ''"));
        months.addBindValue(ym);
        if (!months.exec() || !months.next()) {
            result.message = pw::DatabaseErrorText(months.lastError());
            return result;
        }
        const qint64 dated = months.value(0).toLongLong();
        // With 40 dated rows, all 40 of the month, only the workshop is replaced. With 38 of 40,
        // or with no dated row at all, the whole sheet is cleared.
        onlyTheWorkshop = dated > 0 && months.value(1).toLongLong() == dated;
    }
    {
        // GroupID alone is enough here, since onlyTheWorkshop has shown that no row carries
        // another month. Undated rows of that workshop go as well.
        QSqlQuery del(db);
        del.prepare(onlyTheWorkshop ? QStringLiteral("DELETE FROM TPay WHERE GroupID = ?")
                                    : QStringLiteral("DELETE FROM TPay"));
        if (onlyTheWorkshop)
            del.addBindValue(groupId);
        if (!del.exec()) {
            result.message = pw::DatabaseErrorText(del.lastError());
            return result;
        }
    }
    return copyAndCommit(db, tx, QStringLiteral("TPayBak"), QStringLiteral("TPay"), QStringLiteral("恢复"), ym,
                         groupId);
}

}  // namespace pw
