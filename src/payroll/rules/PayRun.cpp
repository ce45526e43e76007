#include "payroll/rules/PayRun.h"

#include "payroll/rules/PaySavepoint.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

bool ParsePayMonth(const QString& year, const QString& month, PayMonth* out, QString* message)
{
    static const QRegularExpression yearPattern(QStringLiteral("^[0-9]{4}\\z"));
    static const QRegularExpression monthPattern(QStringLiteral("^[0-9]{1,2}\\z"));
    if (!yearPattern.match(year).hasMatch()) {
        if (message)
            *message = QStringLiteral("年份必须是四位数字!");
        return false;
    }
    if (year.toInt() < 1) {
        if (message)
            *message = QStringLiteral("年份必须是四位数字!");
        return false;
    }
    const int m = month.toInt();
    if (!monthPattern.match(month).hasMatch() || m < 1 || m > 12) {
        if (message)
            *message = QStringLiteral("月份必须是 1 到 12 的数字!");
        return false;
    }
    if (out) {
        out->year = year;
        out->month = month;
        out->yearNumber = year.toInt();
        out->monthNumber = m;
    }
    return true;
}

PayRunResult RunPayRun(QSqlDatabase db, const QString& year, const QString& month,
                       const PayRunProgress& progress)
{
    PayRunResult result;
    const PaySheetBusy busy;
    if (!busy.acquired()) {
        result.message = PaySheetBusy::message();
        return result;
    }
    PayMonth pm;
    if (!ParsePayMonth(year, month, &pm, &result.message))
        return result;
    const QString ym = pm.yearMonth();

    // Everything is read before TPay is touched: no employee leaves the previous sheet in place.
    QSqlQuery employees(db);
    employees.setForwardOnly(true);
    employees.prepare(QStringLiteral(
        "SELECT e.EmployeeID, e.GroupID, g.GroupName, e.Employee, e.Jobs, e.EmpType, e.Bank, e.AccountNo,"
        " e.Account, e.dimissionType, e.DateOfHire, e.DateOfOver, e.Salary"
        " FROM TEmployee e INNER JOIN TGroup g ON g.GroupID = e.GroupID"
        " WHERE COALESCE(e.Availability, 0) <> 0"
        " OR (COALESCE(e.Availability, 0) = 0 AND e.DateOfOver >= ? AND e.DateOfOver < ?)"
        " ORDER BY e.EmployeeNo, e.EmployeeID"));
    employees.addBindValue(pm.start().toString(Qt::ISODate));
    employees.addBindValue(pm.nextStart().toString(Qt::ISODate));
    if (!employees.exec()) {
        result.message = employees.lastError().text();
        return result;
    }
    QList<QList<QVariant>> rows;
    while (employees.next()) {
        QList<QVariant> r;
        r.reserve(13);
        for (int i = 0; i < 13; ++i)
            r.append(employees.value(i));
        rows.append(std::move(r));
    }
    employees.finish();
    if (rows.isEmpty()) {
        result.message = QStringLiteral("员工为空!");
        return result;
    }

    // The month's piece-rate totals, all in one query: the rows of VAllPay for the month. They are summed
    // from VGetpay here because a filter on VAllPay from outside makes the engine total every month of
    // the table first; grouped by employee within the one month the sums are the same.
    QHash<qint64, double> allPay;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT EmployeeID, sum(pay) AS AllPay FROM VGetpay WHERE YearMonth = ?"
                                 " GROUP BY EmployeeID"));
        q.addBindValue(ym);
        if (!q.exec()) {
            result.message = q.lastError().text();
            return result;
        }
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            if (!allPay.contains(id))   // the first row of an employee counts
                allPay.insert(id, q.value(1).toDouble());
        }
    }

    const int total = int(rows.size());
    if (progress && !progress(0, total)) {
        result.message = QStringLiteral("工资计算已取消，工资表没有改变。");
        return result;
    }

    PaySavepoint tx(db, QStringLiteral("pw_pay_run"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    {
        QSqlQuery del(db);
        if (!del.exec(QStringLiteral("DELETE FROM TPay"))) {
            result.message = del.lastError().text();
            return result;
        }
    }
    {
        QSqlQuery ins(db);
        if (!ins.prepare(QStringLiteral(
                "INSERT INTO TPay (EmployeeNo, GroupID, GroupName, Employee, Jobs, EmpType, Bank, AccountNo,"
                " Account, dimissionType, DateOfHire, DateOfOver, Salary, Pay, YearMonth)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
            result.message = ins.lastError().text();
            return result;
        }
        int n = 0;
        for (const QList<QVariant>& r : std::as_const(rows)) {
            ++n;
            ins.bindValue(0, n);
            for (int i = 1; i < 13; ++i)
                ins.bindValue(i, r.at(i));
            ins.bindValue(13, allPay.value(r.at(0).toLongLong(), 0.0));
            ins.bindValue(14, ym);
            if (!ins.exec()) {
                result.message = ins.lastError().text();
                return result;
            }
            if (progress && !progress(n, total)) {
                result.message = QStringLiteral("工资计算已取消，工资表没有改变。");
                return result;
            }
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
