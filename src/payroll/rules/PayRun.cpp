#include "payroll/rules/PayRun.h"

#include "payroll/rules/PayRuleRun.h"
#include "payroll/rules/PaySheet.h"
#include "payroll/rules/PaySheetBusy.h"
#include "payroll/rules/PriceHistory.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Server.h"
#include "store/Trail.h"
#include "store/YearMonth.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace pw {

namespace {

// The columns typed on the sheet (a pay column computed by a rule is not), and the condition that a row holds any
// of them.
QStringList typedColumns(const PayColumnRules& rules)
{
    QStringList c;
    for (int k = 1; k <= kPayColumnCount; ++k)
        if (rules[size_t(k - 1)].rule == PayRule::Typed)
            c << QStringLiteral("\"%1\"").arg(k);
    return c << QStringLiteral("Memo") << QStringLiteral("Signature");
}

QString typedCondition(const PayColumnRules& rules)
{
    QStringList any;
    for (int k = 1; k <= kPayColumnCount; ++k)
        if (rules[size_t(k - 1)].rule == PayRule::Typed)
            any << QStringLiteral("COALESCE(\"%1\", 0) <> 0").arg(k);
    any << QStringLiteral("COALESCE(Memo, '') <> ''") << QStringLiteral("COALESCE(Signature, '') <> ''");
    return QStringLiteral("(") + any.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

struct TypedRow {
    QString employee;
    QVariant group;
    QVariantList values;  // in typedColumns() order
    QVariant employeeId;  // the worker's key; null on a row of an older sheet
};

}  // namespace

bool TypedOnPaySheet(QSqlDatabase db, TypedOnSheet& typed, QString* message)
{
    typed = TypedOnSheet();
    PayColumnRules rules;
    if (!ReadPayColumnRules(db, rules, message))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT YearMonth, count(*) FROM TPay WHERE ") + typedCondition(rules)
                + QStringLiteral(" GROUP BY YearMonth"))) {
        if (message)
            *message = DatabaseErrorText(q.lastError());
        return false;
    }
    int months = 0;
    while (q.next()) {
        typed.rows += q.value(1).toInt();
        typed.yearMonth = q.value(0).toString().trimmed();
        ++months;
    }
    if (months != 1)
        typed.yearMonth.clear();
    return true;
}

PayRunResult RunPayRun(QSqlDatabase db, const QString& year, const QString& month, const PayRunProgress& progress,
                       bool keepTyped)
{
    PayRunResult result;
    PaySheetChange change(db, year, month, QStringLiteral("pw_pay_run"));
    if (!change.ready()) {
        result.message = change.message();
        return result;
    }
    const YearMonth* pm = &change.month();
    const QString ym = pm->text();
    // Counted inside the transaction, so that the count and the rows written are of one state of the file.
    Savepoint& tx = change.tx();

    // The employees paid, with their workshop: the same condition counts them and fills the sheet.
    static const QString paidFrom = QStringLiteral(" FROM TEmployee e INNER JOIN TGroup g ON g.GroupID = e.GroupID");
    static const QString paidWhere =
        QStringLiteral(" WHERE COALESCE(e.Availability, 0) <> 0"
                       " OR (COALESCE(e.Availability, 0) = 0 AND e.DateOfOver >= ? AND e.DateOfOver < ?)");
    const QString start = pm->start().toString(Qt::ISODate);
    const QString next = pm->nextStart().toString(Qt::ISODate);

    // A closed month's pay is settled: its sheet is restored from the archive, never computed again.
    if (RefuseIfClosed(db, *pm, &result.message))
        return result;
    // The sheet is made anew: one entry for the run, not one per cell it writes.
    const TrailQuiet quiet(db, TrailQuiet::PaySheet);
    // A leaving date the month's comparison cannot read would drop its worker from the sheet without a word: the
    // run is refused and names them, so that a sheet that is paid never silently lacks anyone.
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const QString stored = IsServerConnection(db)
                                   ? QStringLiteral("e.DateOfOver ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}'")
                                   : QStringLiteral("e.DateOfOver GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
        if (!q.exec(QStringLiteral("SELECT e.Employee, e.EmployeeNo, e.DateOfOver") + paidFrom
                    + QStringLiteral(" WHERE COALESCE(e.Availability, 0) = 0 AND e.DateOfOver IS NOT NULL"
                                     " AND trim(e.DateOfOver) <> '' AND NOT (")
                    + stored + QStringLiteral(") ORDER BY e.EmployeeNo, e.EmployeeID"))) {
            result.message = DatabaseErrorText(q.lastError());
            return result;
        }
        QStringList unreadable;
        while (q.next())
            unreadable << QStringLiteral("%1（%2，离职时间“%3”）")
                              .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        if (!unreadable.isEmpty()) {
            result.message =
                QStringLiteral("下列员工的离职时间无法识别，不知道是否应计入本月工资：%1。"
                               "请在员工录入中把离职时间改成如 2025-01-20 的日期后再计算，工资表没有改变。")
                    .arg(unreadable.join(QStringLiteral("、")));
            return result;
        }
    }
    int total = 0;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT count(*)") + paidFrom + paidWhere);
        q.addBindValue(start);
        q.addBindValue(next);
        if (!q.exec() || !q.next()) {
            result.message = DatabaseErrorText(q.lastError());
            return result;
        }
        total = q.value(0).toInt();
    }
    if (total == 0) {
        result.message = QStringLiteral("员工为空!");
        return result;
    }
    if (progress && !progress(0, total)) {
        result.message = QStringLiteral("工资计算已取消，工资表没有改变。");
        return result;
    }
    PayColumnRules rules;
    if (!ReadPayColumnRules(db, rules, &result.message))
        return result;
    const QStringList typedNames = typedColumns(rules);
    // The entries typed on the month's sheet, read before it is emptied.
    QVector<TypedRow> typed;
    if (keepTyped) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT Employee, GroupID, EmployeeID, %1 FROM TPay WHERE YearMonth = ? AND ")
                      .arg(typedNames.join(QStringLiteral(", ")))
                  + typedCondition(rules));
        q.addBindValue(ym);
        if (!q.exec()) {
            result.message = DatabaseErrorText(q.lastError());
            return result;
        }
        while (q.next()) {
            TypedRow r{q.value(0).toString(), q.value(1), {}, q.value(2)};
            for (int i = 0; i < typedNames.size(); ++i)
                r.values << q.value(3 + i);
            typed << r;
        }
    }
    {
        QSqlQuery del(db);
        if (!del.exec(QStringLiteral("DELETE FROM TPay"))) {
            result.message = DatabaseErrorText(del.lastError());
            return result;
        }
    }
    {
        // One statement: the rows numbered in the text order of EmployeeNo, each with the month's piece-rate
        // total to the fen, as it is paid (the month's rows of VAllPay, summed from VGetpay for the one month only: a filter on VAllPay
        // from outside would make the engine total every month first). Written in numbering order.
        QSqlQuery ins(db);
        ins.prepare(
            QStringLiteral(
                "INSERT INTO TPay (EmployeeNo, GroupID, GroupName, Employee, Jobs, EmpType, Bank, AccountNo,"
                " Account, dimissionType, DateOfHire, DateOfOver, Salary, Pay, YearMonth, EmployeeID)"
                " SELECT row_number() OVER (ORDER BY e.EmployeeNo, e.EmployeeID), e.GroupID, g.GroupName,"
                " e.Employee, e.Jobs, e.EmpType, e.Bank, e.AccountNo, e.Account, e.dimissionType, e.DateOfHire,"
                " e.DateOfOver, e.Salary, COALESCE(round(CAST(a.AllPay AS NUMERIC), 2), 0), ?, e.EmployeeID")
            + paidFrom
            + QStringLiteral(" LEFT JOIN (SELECT EmployeeID, sum(pay) AS AllPay FROM VGetpay WHERE YearMonth = ?"
                             " GROUP BY EmployeeID) a ON a.EmployeeID = e.EmployeeID")
            + paidWhere + QStringLiteral(" ORDER BY e.EmployeeNo, e.EmployeeID"));
        ins.addBindValue(ym);
        ins.addBindValue(ym);
        ins.addBindValue(start);
        ins.addBindValue(next);
        if (!ins.exec()) {
            result.message = DatabaseErrorText(ins.lastError());
            return result;
        }
        if (ins.numRowsAffected() != total) {
            result.message = QStringLiteral("工资表写入的行数不对，工资表没有改变。");
            return result;
        }
    }
    // Each typed row goes to the new row of the same worker: by the worker's key, so namesakes keep their own
    // entries; a row of an older sheet without the key goes to the one new row of that name and workshop (two of
    // a name in one workshop cannot be told apart then, and their entries are not carried over).
    int kept = 0;
    for (const TypedRow& r : typed) {
        const bool byKey = !r.employeeId.isNull();
        const QString where =
            byKey ? QStringLiteral(" WHERE EmployeeID = ?") : QStringLiteral(" WHERE Employee = ? AND GroupID = ?");
        int same = 0;
        for (const TypedRow& o : typed)
            same += byKey ? o.employeeId == r.employeeId
                          : o.employeeId.isNull() && o.employee.compare(r.employee, Qt::CaseInsensitive) == 0
                                && o.group == r.group;
        const auto bindWho = [&](QSqlQuery& q) {
            if (byKey) {
                q.addBindValue(r.employeeId);
            } else {
                q.addBindValue(r.employee);
                q.addBindValue(r.group);
            }
        };
        QSqlQuery c(db);
        c.prepare(QStringLiteral("SELECT count(*) FROM TPay") + where);
        bindWho(c);
        if (!c.exec() || !c.next()) {
            result.message = DatabaseErrorText(c.lastError());
            return result;
        }
        if (same != 1 || c.value(0).toInt() != 1)
            continue;
        QStringList sets;
        for (const QString& column : typedNames)
            sets << column + QStringLiteral(" = ?");
        QSqlQuery up(db);
        up.prepare(QStringLiteral("UPDATE TPay SET %1").arg(sets.join(QStringLiteral(", "))) + where);
        for (const QVariant& v : r.values)
            up.addBindValue(v);
        bindWho(up);
        if (!up.exec()) {
            result.message = DatabaseErrorText(up.lastError());
            return result;
        }
        ++kept;
    }
    // Back pay of dated prices for this month goes to its column, after the typed entries (it is no typing).
    if (!ApplyBackPayToSheet(db, ym, &result.message))
        return result;
    // The pay columns computed by rules, after the piece-rate total, the typed entries and the back pay they read.
    if (!WriteRuleColumns(db, *pm, 0, &result.message))
        return result;
    for (int n = 1; progress && n <= total; ++n) {
        if (!progress(n, total)) {
            result.message = QStringLiteral("工资计算已取消，工资表没有改变。");
            return result;
        }
    }
    if (!RecordTrailEvent(db,
                          {QStringLiteral("TPay"),
                           ym,
                           QStringLiteral("计算"),
                           ym,
                           {},
                           {},
                           {},
                           QStringLiteral("%1 行，保留录入 %2 行").arg(total).arg(kept)},
                          &result.message))
        return result;
    if (!tx.commit()) {
        result.message = tx.error();
        return result;
    }
    result.ok = true;
    result.rows = total;
    result.typed = int(typed.size());
    result.kept = kept;
    return result;
}

}  // namespace pw
