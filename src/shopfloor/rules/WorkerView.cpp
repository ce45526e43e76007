/*
 * Turns a badge or an employee key into one worker's month: lines per style and procedure, a
 * total, counted coupons and the net pay of recent closed months. LoadWorkerView checks the badge
 * and then takes one of two paths: a kiosk login gets ready-made rows from the server as JSON,
 * other connections go through LoadWorkerViewById and its queries. Both paths feed the same
 * ViewBuilder, which relies on the order of the rows and on their column positions, so a change to
 * either source must keep both. WorkerViewText prints a filled view.
 */
#include "shopfloor/rules/WorkerView.h"

#include "payroll/rules/PaySheet.h"
#include "piecework/bundles/ScanCodes.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace pw {

namespace {

// Stores the text only when the caller passed a place for it, and hands the reason back so that a
// check can refuse and return in one statement.
BadgeRefusal refuse(QString* message, BadgeRefusal why, const QString& text)
{
    if (message)
        *message = text;
    return why;
}

// Halves go away from zero: 0.125 becomes 12.5, then 13, then 0.13. Used for printing; the figures
// kept in the view go through RoundToFen.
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

// Builds the view from the rows in the order the queries give them (the same on a data file and through the
// server's kiosk function). A piece-work row: style key, style, procedure key, number, name, quantity, price, day.
struct ViewBuilder {
    // A reference to the caller's view, which must outlive the builder.
    WorkerView& view;
    qint64 lastStyle = -1, lastProcedure = -1;
    // Kept unrounded over the whole month. Three amounts of 0.004 make a total of 0.01, where
    // rounding each one first would make 0.00.
    double sum = 0;

    // A row is compared only with the one before it, so rows of one style and procedure must
    // arrive together. If they came apart, the same procedure would get two lines.
    void addRow(const QVariantList& v)
    {
        const qint64 style = v.value(0).toLongLong();
        const qint64 procedure = v.value(2).toLongLong();
        // The test for an empty list opens the first line whatever its keys are, even if they
        // equal the starting -1.
        if (view.lines.isEmpty() || style != lastStyle || procedure != lastProcedure) {
            WorkerLine l;
            l.style = v.value(1).toString();
            l.procedure = QStringLiteral("%1 %2").arg(v.value(3).toString(), v.value(4).toString()).simplified();
            // The line shows the price of its first row, while each amount below is worked out
            // with the price of its own row.
            l.unitPrice = v.value(6).toDouble();
            view.lines << l;
            lastStyle = style;
            lastProcedure = procedure;
        }
        // Taken after the append, since adding to the vector may move its elements and leave an
        // earlier reference dangling.
        WorkerLine& l = view.lines.last();
        // As the pay run: no price or no quantity, nothing paid.
        const double quantity = v.value(5).toDouble();
        const double amount = v.value(5).isNull() || v.value(6).isNull() ? 0.0 : v.value(6).toDouble() * quantity;
        // The pieces count even when the row has no price: the worker then sees the quantity with
        // an amount of 0.
        l.quantity += quantity;
        l.amount += amount;
        sum += amount;
        const int day = v.value(7).toInt();
        // A row without a day adds to the amounts but names no day. Days stay ascending because
        // the rows come by day within a procedure: 3, 3, 5 is kept as 3, 5.
        if (!v.value(7).isNull() && !l.days.contains(day))
            l.days << day;
        view.total = RoundToFen(sum);
    }

    // A coupon: style, bundle number, procedure number and name, day, quantity.
    void addCoupon(const QVariantList& v)
    {
        WorkerCoupon c;
        c.style = v.value(0).toString();
        c.bundleNo = v.value(1).toInt();
        c.procedure = QStringLiteral("%1 %2").arg(v.value(2).toString(), v.value(3).toString()).simplified();
        c.day = v.value(4).toInt();
        c.quantity = v.value(5).toDouble();
        view.coupons << c;
    }

    // An archived row of a closed month, the latest months first; false once enough months are there.
    bool addClosed(const QString& ym, double net)
    {
        // Several archived rows of one month are added into one entry. This comes before the limit
        // below, so a second row of the last month shown is still counted.
        if (!view.closedMonths.isEmpty() && view.closedMonths.last().yearMonth == ym) {
            view.closedMonths.last().netPay = RoundToFen(view.closedMonths.last().netPay + net);
            return true;
        }
        // With the limit at 3, rows for 06, 05, 05, 04 and 03 give three entries, and the row for
        // 03 returns false, which tells the caller to stop reading.
        if (view.closedMonths.size() == kWorkerViewClosedMonths)
            return false;
        view.closedMonths << ClosedMonthPay{ym, net};
        return true;
    }
};

// Gives a query row the same positional form as a JSON array from the server. The column count
// must match the SELECT and the positions that addRow or addCoupon read.
QVariantList rowValues(const QSqlQuery& q, int columns)
{
    QVariantList v;
    for (int i = 0; i < columns; ++i)
        v << q.value(i);
    return v;
}

QString leftMessage(const QString& name)
{
    return QStringLiteral("%1 已离职，工牌已停用：请找办公室").arg(name);
}

// This text and the ones beside it are shared by both paths, so a worker reads the same words
// whichever way the badge was checked.
const QString kUnknownMessage = QStringLiteral("工牌上的员工已不在员工名单中，请找办公室");

QString unreadableMessage(const QString& code)
{
    return QStringLiteral("无法识别的工牌 %1（扫错、输错，或不是本厂的工牌）").arg(code);
}

const QString kCouponMessage = QStringLiteral("这是工票，不是工牌：请扫描您的工牌");

// A kiosk's login on a server reads no table: the server checks the badge and hands over that worker's rows.
BadgeRefusal loadThroughServer(QSqlDatabase db, const QString& code, const YearMonth& month, WorkerView& view,
                               QString* message)
{
    // The caller has already emptied the view. The employee's key stays 0 on this path: only the
    // number, name and workshop are taken from the reply.
    view.yearMonth = month.text();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT pw_kiosk_view(?, ?)"));
    q.addBindValue(code);
    q.addBindValue(view.yearMonth);
    if (!q.exec() || !q.next())
        return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
    // A reply that is not a JSON object becomes an empty one. It then has no employee and ends as
    // an unreadable badge below.
    const QJsonObject o = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    const QString refusal = o.value(QStringLiteral("refusal")).toString();
    const QJsonObject who = o.value(QStringLiteral("employee")).toObject();
    if (refusal == QLatin1String("coupon"))
        return refuse(message, BadgeRefusal::Unreadable, kCouponMessage);
    if (refusal == QLatin1String("unknown"))
        return refuse(message, BadgeRefusal::Unknown, kUnknownMessage);
    if (refusal == QLatin1String("left"))
        return refuse(message, BadgeRefusal::Left, leftMessage(who.value(QStringLiteral("name")).toString()));
    // Catches a refusal word not handled above as well as a reply without an employee, so no empty
    // month is shown as if it were a worker's.
    if (!refusal.isEmpty() || who.isEmpty())
        return refuse(message, BadgeRefusal::Unreadable, unreadableMessage(code));
    // Through a variant, so that a number sent as a JSON number is read as well as one sent as
    // text.
    view.employeeNo = who.value(QStringLiteral("no")).toVariant().toString();
    view.employee = who.value(QStringLiteral("name")).toString();
    view.workshop = who.value(QStringLiteral("workshop")).toString();
    ViewBuilder build{view};
    // A JSON null stays a null variant, which addRow needs to tell a missing price, quantity or
    // day from 0.
    for (const QJsonValue& row : o.value(QStringLiteral("lines")).toArray())
        build.addRow(row.toArray().toVariantList());
    for (const QJsonValue& row : o.value(QStringLiteral("coupons")).toArray())
        build.addCoupon(row.toArray().toVariantList());
    // The signs of the pay columns from the title row, as ApplyColumnSetup reads them (anything else counts 0).
    const QJsonObject title = o.value(QStringLiteral("title")).toObject();
    ColumnSign signs{};
    // Sign key k + 31 belongs to amount key k + 1 below: the amount under "1" takes its sign from
    // "31". A sign of -1 is kept, a 2 becomes 0.
    for (int k = 0; k < kPayColumnCount; ++k) {
        const double sign = title.value(QString::number(k + 31)).toVariant().toDouble();
        signs[size_t(k)] = sign == 1 || sign == -1 ? int(sign) : 0;
    }
    for (const QJsonValue& value : o.value(QStringLiteral("closed")).toArray()) {
        const QJsonObject r = value.toObject();
        PayAmounts amounts;
        for (int k = 0; k < kPayColumnCount; ++k)
            amounts[size_t(k)] = r.value(QString::number(k + 1)).toVariant();
        const double net = TruePay(r.value(QStringLiteral("salary")).toVariant(),
                                   r.value(QStringLiteral("pay")).toVariant(), amounts, signs);
        // Rows past the last month shown are left unread.
        if (!build.addClosed(r.value(QStringLiteral("yearmonth")).toString(), net))
            break;
    }
    return BadgeRefusal::None;
}

}  // namespace

BadgeRefusal LoadWorkerView(QSqlDatabase db, const QString& badge, const YearMonth& month, WorkerView& view,
                            QString* message)
{
    // Emptied before any check, so that a refused scan does not leave the previous worker's month
    // in the view.
    view = WorkerView();
    const QString code = NormalizeScanCode(badge);
    if (code.isEmpty())
        return refuse(message, BadgeRefusal::Unreadable, QStringLiteral("没有读到工牌，请再扫一次"));
    // Must come before the decoding and the queries below, which a kiosk login has no rights for.
    if (ServerKioskOnly(db))
        return loadThroughServer(db, code, month, view, message);
    QString error;
    // Checked where the key is: on a server set up with the office's roles, by the server.
    const ScanCode decoded = DecodeScanCodeIn(db, code, &error);
    // Looked at before the kind of code, so that a check that could not be made is reported as a
    // failure and not as a bad badge.
    if (!error.isEmpty())
        return refuse(message, BadgeRefusal::Failed, error);
    if (decoded.kind == ScanCode::Kind::Coupon)
        return refuse(message, BadgeRefusal::Unreadable, kCouponMessage);
    if (decoded.kind != ScanCode::Kind::Badge)
        return refuse(message, BadgeRefusal::Unreadable, unreadableMessage(code));
    return LoadWorkerViewById(db, decoded.employeeId, month, view, message);
}

BadgeRefusal LoadWorkerViewById(QSqlDatabase db, qint64 employeeId, const YearMonth& month, WorkerView& view,
                                QString* message)
{
    // Emptied here too, since this function can be called directly with a known key.
    view = WorkerView();
    view.employeeId = employeeId;
    view.yearMonth = month.text();
    ViewBuilder build{view};
    // Opened before the first query and held until the return, so it spans the reads of the
    // employee, the work, the coupons and the archived pay.
    const ReadSnapshot snapshot(db);
    {
        QSqlQuery q(db);
        // A null Availability counts as having left. The left join still finds a worker without a
        // group, whose workshop is then blank.
        q.prepare(QStringLiteral("SELECT e.EmployeeNo, e.Employee, g.GroupName, COALESCE(e.Availability, 0) <> 0"
                                 " FROM TEmployee e LEFT JOIN TGroup g ON g.GroupID = e.GroupID"
                                 " WHERE e.EmployeeID = ?"));
        q.addBindValue(employeeId);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        if (!q.next())
            return refuse(message, BadgeRefusal::Unknown, kUnknownMessage);
        view.employeeNo = q.value(0).toString();
        view.employee = q.value(1).toString();
        view.workshop = q.value(2).toString();
        // Refused before any pay is read. The name is already set because the message needs it.
        if (!q.value(3).toBool())
            return refuse(message, BadgeRefusal::Left, leftMessage(view.employee));
    }
    {
        // The rows the pay run counts: the procedure of the row's own style at the price in force in the month,
        // price × quantity, nothing for a row without a price or quantity.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The order is what addRow depends on: StyleID after the name keeps two styles of the same
        // name apart, ProcedureID does so for equal numbers, and Day makes the list of days
        // ascending.
        q.prepare(QStringLiteral(
            "SELECT t.StyleID, s.StyleName, t.ProcedureID, t.ProID, t.ProName, t.Quantity, t.UnitPrice, t.Day"
            " FROM VPaidWork t LEFT JOIN TStyle s ON s.StyleID = t.StyleID"
            " WHERE t.EmployeeID = ? AND t.YearMonth = ?"
            " ORDER BY s.StyleName, t.StyleID, t.ProID, t.ProcedureID, t.Day, t.TaskListID"));
        q.addBindValue(employeeId);
        q.addBindValue(view.yearMonth);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        while (q.next())
            build.addRow(rowValues(q, 8));
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The inner join to the work row lists only coupons that have been booked, in the month
        // and on the day of that row. A style or procedure that is gone leaves its text blank but
        // keeps the coupon.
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
        while (q.next())
            build.addCoupon(rowValues(q, 6));
    }
    {
        // The closed months' archived sheets, by the worker's key: the pay of a month that is settled.
        QString error;
        // An empty list is a normal answer when no month is closed, so failure is told by the
        // error text alone.
        const QStringList closed = ClosedMonths(db, &error);
        if (!error.isEmpty())
            return refuse(message, BadgeRefusal::Failed, error);
        PayColumnSetup setup = PayColumnSetup::initial();
        ApplyColumnSetup(db, setup);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The months compare as text, which is right for the YYYY-MM form. The latest come first,
        // as addClosed needs, and the asked month itself is included.
        q.prepare(QStringLiteral("SELECT * FROM TPayBak WHERE EmployeeID = ? AND YearMonth <= ?"
                                 " ORDER BY YearMonth DESC"));
        q.addBindValue(employeeId);
        q.addBindValue(view.yearMonth);
        if (!q.exec())
            return refuse(message, BadgeRefusal::Failed, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            const QSqlRecord r = q.record();
            const QString ym = r.value(QStringLiteral("YearMonth")).toString();
            // An archived row of a month that is open again is passed over and takes none of the
            // places: with 05 reopened, 04 is the first shown.
            if (!closed.contains(ym))
                continue;
            PayAmounts amounts;
            // The amount columns are named by number from 1, so index 0 is column "1".
            for (int k = 0; k < kPayColumnCount; ++k)
                amounts[size_t(k)] = r.value(QString::number(k + 1));
            const double net =
                TruePay(r.value(QStringLiteral("Salary")), r.value(QStringLiteral("Pay")), amounts, setup.columnSign);
            if (!build.addClosed(ym, net))
                break;
        }
    }
    return BadgeRefusal::None;
}

QString WorkerViewText(const WorkerView& view)
{
    QString text;
    // simplified() closes the gap that a missing workshop would leave. It also strips the line's
    // own end, which the next statement puts back.
    text +=
        QStringLiteral("%1 %2 %3 %4\n").arg(view.employeeNo, view.employee, view.workshop, view.yearMonth).simplified();
    text += QLatin1Char('\n');
    text += QStringLiteral("款号\t工序\t数量\t单价\t金额\t日\n");
    for (const WorkerLine& l : view.lines) {
        QStringList days;
        for (int d : l.days)
            days << QString::number(d);
        // All values go into one arg() call, so a percent sign in a style name is not taken for a
        // place marker. The price is not cut to the fen but the amount is: 3 pieces at 0.125 make
        // 0.375, printed as 0.38.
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
