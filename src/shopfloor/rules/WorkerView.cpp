#include "shopfloor/rules/WorkerView.h"

#include "payroll/rules/PaySheet.h"
#include "piecework/bundles/ScanCodes.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace pw {

namespace {

BadgeRefusal refuse(QString* message, BadgeRefusal why, const QString& text)
{
    if (message)
        *message = text;
    return why;
}

double fen(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QString money(double v)
{
    return QString::number(fen(v), 'f', 2);
}

QString quantityText(double v)
{
    return QString::number(v, 'f', v == std::trunc(v) ? 0 : 1);
}

}  // namespace

BadgeRefusal LoadWorkerView(QSqlDatabase db, const QString& badge, const YearMonth& month, WorkerView& view,
                            QString* message)
{
    view = WorkerView();
    const QString code = NormalizeScanCode(badge);
    if (code.isEmpty())
        return refuse(message, BadgeRefusal::Unreadable, QStringLiteral("没有读到工牌，请再扫一次"));
    QString error;
    // Checked where the key is: on a server set up with the office's roles, by the server.
    const ScanCode decoded = DecodeScanCodeIn(db, code, &error);
    if (!error.isEmpty())
        return refuse(message, BadgeRefusal::Failed, error);
    if (decoded.kind == ScanCode::Kind::Coupon)
        return refuse(message, BadgeRefusal::Unreadable, QStringLiteral("这是工票，不是工牌：请扫描您的工牌"));
    if (decoded.kind != ScanCode::Kind::Badge)
        return refuse(message, BadgeRefusal::Unreadable,
                      QStringLiteral("无法识别的工牌 %1（扫错、输错，或不是本厂的工牌）").arg(code));
    return LoadWorkerViewById(db, decoded.employeeId, month, view, message);
}

BadgeRefusal LoadWorkerViewById(QSqlDatabase db, qint64 employeeId, const YearMonth& month, WorkerView& view,
                                QString* message)
{
    view = WorkerView();
    view.employeeId = employeeId;
    view.yearMonth = month.text();
    const ReadSnapshot snapshot(db);
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT e.EmployeeNo, e.Employee, g.GroupName, COALESCE(e.Availability, 0) <> 0"
                                 " FROM TEmployee e LEFT JOIN TGroup g ON g.GroupID = e.GroupID"
                                 " WHERE e.EmployeeID = ?"));
        q.addBindValue(employeeId);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        if (!q.next())
            return refuse(message, BadgeRefusal::Unknown, QStringLiteral("工牌上的员工已不在员工名单中，请找办公室"));
        view.employeeNo = q.value(0).toString();
        view.employee = q.value(1).toString();
        view.workshop = q.value(2).toString();
        if (!q.value(3).toBool())
            return refuse(message, BadgeRefusal::Left,
                          QStringLiteral("%1 已离职，工牌已停用：请找办公室").arg(view.employee));
    }
    {
        // The rows the pay run counts: the procedure of the row's own style, price × quantity, nothing for a
        // row without a price or quantity.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "SELECT t.StyleID, s.StyleName, p.ProcedureID, p.ProID, p.ProName, t.Quantity, p.UnitPrice, t.Day"
            " FROM TTaskList t INNER JOIN TProcedure p ON p.ProcedureID = t.ProcedureID AND p.StyleID = t.StyleID"
            " LEFT JOIN TStyle s ON s.StyleID = t.StyleID WHERE t.EmployeeID = ? AND t.YearMonth = ?"
            " ORDER BY s.StyleName, t.StyleID, p.ProID, p.ProcedureID, t.Day, t.TaskListID"));
        q.addBindValue(employeeId);
        q.addBindValue(view.yearMonth);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        qint64 lastStyle = -1, lastProcedure = -1;
        double sum = 0;
        while (q.next()) {
            const qint64 style = q.value(0).toLongLong();
            const qint64 procedure = q.value(2).toLongLong();
            if (view.lines.isEmpty() || style != lastStyle || procedure != lastProcedure) {
                WorkerLine l;
                l.style = q.value(1).toString();
                l.procedure = QStringLiteral("%1 %2").arg(q.value(3).toString(), q.value(4).toString()).simplified();
                l.unitPrice = q.value(6).toDouble();
                view.lines << l;
                lastStyle = style;
                lastProcedure = procedure;
            }
            WorkerLine& l = view.lines.last();
            const double quantity = q.value(5).toDouble();
            const double amount = q.value(5).isNull() || q.value(6).isNull() ? 0.0 : q.value(6).toDouble() * quantity;
            l.quantity += quantity;
            l.amount += amount;
            sum += amount;
            const int day = q.value(7).toInt();
            if (!q.value(7).isNull() && !l.days.contains(day))
                l.days << day;
        }
        view.total = RoundToFen(sum);
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT s.StyleName, b.BundleNo, p.ProID, p.ProName, t.Day, t.Quantity FROM TBundleCoupon c"
                           " INNER JOIN TTaskList t ON t.TaskListID = c.TaskListID"
                           " INNER JOIN TBundle b ON b.BundleID = c.BundleID"
                           " LEFT JOIN TStyle s ON s.StyleID = b.StyleID"
                           " LEFT JOIN TProcedure p ON p.ProcedureID = c.ProcedureID"
                           " WHERE t.EmployeeID = ? AND t.YearMonth = ? ORDER BY t.Day, c.ScannedAt, c.CouponID"));
        q.addBindValue(employeeId);
        q.addBindValue(view.yearMonth);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            WorkerCoupon c;
            c.style = q.value(0).toString();
            c.bundleNo = q.value(1).toInt();
            c.procedure = QStringLiteral("%1 %2").arg(q.value(2).toString(), q.value(3).toString()).simplified();
            c.day = q.value(4).toInt();
            c.quantity = q.value(5).toDouble();
            view.coupons << c;
        }
    }
    {
        // The closed months' archived sheets, by the worker's key: the pay of a month that is settled.
        QString error;
        const QStringList closed = ClosedMonths(db, &error);
        if (!error.isEmpty())
            return refuse(message, BadgeRefusal::Failed, error);
        PayColumnSetup setup = PayColumnSetup::initial();
        ApplyColumnSetup(db, setup);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT * FROM TPayBak WHERE EmployeeID = ? AND YearMonth <= ?"
                                 " ORDER BY YearMonth DESC"));
        q.addBindValue(employeeId);
        q.addBindValue(view.yearMonth);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            const QSqlRecord r = q.record();
            const QString ym = r.value(QStringLiteral("YearMonth")).toString();
            if (!closed.contains(ym))
                continue;
            PayAmounts amounts;
            for (int k = 0; k < kPayColumnCount; ++k)
                amounts[size_t(k)] = r.value(QString::number(k + 1));
            const double net =
                TruePay(r.value(QStringLiteral("Salary")), r.value(QStringLiteral("Pay")), amounts, setup.columnSign);
            if (!view.closedMonths.isEmpty() && view.closedMonths.last().yearMonth == ym) {
                view.closedMonths.last().netPay = RoundToFen(view.closedMonths.last().netPay + net);
                continue;
            }
            if (view.closedMonths.size() == kWorkerViewClosedMonths)
                break;
            view.closedMonths << ClosedMonthPay{ym, net};
        }
    }
    return BadgeRefusal::None;
}

QString WorkerViewText(const WorkerView& view)
{
    QString text;
    text +=
        QStringLiteral("%1 %2 %3 %4\n").arg(view.employeeNo, view.employee, view.workshop, view.yearMonth).simplified();
    text += QLatin1Char('\n');
    text += QStringLiteral("款号\t工序\t数量\t单价\t金额\t日\n");
    for (const WorkerLine& l : view.lines) {
        QStringList days;
        for (int d : l.days)
            days << QString::number(d);
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                    .arg(l.style, l.procedure, quantityText(l.quantity), QString::number(l.unitPrice), money(l.amount),
                         days.join(QLatin1Char(',')));
    }
    text += QStringLiteral("本月合计\t%1\n").arg(money(view.total));
    text += QLatin1Char('\n');
    text += QStringLiteral("已计工票 %1 张\n").arg(view.coupons.size());
    for (const WorkerCoupon& c : view.coupons)
        text += QStringLiteral("%1 日\t%2\t第 %3 扎\t%4\t%5\n")
                    .arg(QString::number(c.day), c.style, QString::number(c.bundleNo), c.procedure,
                         quantityText(c.quantity));
    text += QLatin1Char('\n');
    for (const ClosedMonthPay& m : view.closedMonths)
        text += QStringLiteral("%1 实发工资\t%2\n").arg(m.yearMonth, money(m.netPay));
    return text;
}

}  // namespace pw
