#include "payroll/rules/PayRun.h"

#include "payroll/rules/PaySheetBusy.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/YearMonth.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

PayRunResult RunPayRun(QSqlDatabase db, const QString& year, const QString& month, const PayRunProgress& progress)
{
    PayRunResult result;
    const PaySheetBusy busy;
    if (!busy.acquired()) {
        result.message = PaySheetBusy::message();
        return result;
    }
    const std::optional<YearMonth> pm = YearMonth::parse(year, month, &result.message);
    if (!pm)
        return result;
    const QString ym = pm->text();

    // The employees paid, with their workshop: the same condition counts them and fills the sheet.
    static const QString paidFrom = QStringLiteral(" FROM TEmployee e INNER JOIN TGroup g ON g.GroupID = e.GroupID");
    static const QString paidWhere =
        QStringLiteral(" WHERE COALESCE(e.Availability, 0) <> 0"
                       " OR (COALESCE(e.Availability, 0) = 0 AND e.DateOfOver >= ? AND e.DateOfOver < ?)");
    const QString start = pm->start().toString(Qt::ISODate);
    const QString next = pm->nextStart().toString(Qt::ISODate);

    // Counted inside the transaction, so that the count and the rows written are of one state of the file.
    Savepoint tx(db, QStringLiteral("pw_pay_run"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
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
                " Account, dimissionType, DateOfHire, DateOfOver, Salary, Pay, YearMonth)"
                " SELECT row_number() OVER (ORDER BY e.EmployeeNo, e.EmployeeID), e.GroupID, g.GroupName,"
                " e.Employee, e.Jobs, e.EmpType, e.Bank, e.AccountNo, e.Account, e.dimissionType, e.DateOfHire,"
                " e.DateOfOver, e.Salary, COALESCE(round(CAST(a.AllPay AS NUMERIC), 2), 0), ?")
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
    for (int n = 1; progress && n <= total; ++n) {
        if (!progress(n, total)) {
            result.message = QStringLiteral("工资计算已取消，工资表没有改变。");
            return result;
        }
    }
    if (!tx.commit()) {
        result.message = tx.error();
        return result;
    }
    result.ok = true;
    result.rows = total;
    return result;
}

}  // namespace pw
