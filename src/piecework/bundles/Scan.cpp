/*
 * Turns scanned codes into piece-work rows, one call per code. The text is cleaned and decoded; a
 * badge then sets the worker kept for the coupons after it, and a coupon becomes a saved row plus
 * a mark on the coupon, both in one savepoint. A badge must therefore come before the first
 * coupon. Refusals come back as outcomes with a reason and leave the chosen worker, month and day
 * as they were.
 */
#include "piecework/bundles/Scan.h"

#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/ScanCodes.h"
#include "piecework/rules/TaskRules.h"
#include "store/DatabaseError.h"
#include "store/Schema.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

namespace {

// Builds a fresh outcome, so a refusal late in coupon() carries none of the style, price or
// procedure already gathered there.
ScanOutcome refused(const QString& reason)
{
    ScanOutcome r;
    r.kind = ScanOutcome::Kind::Refused;
    r.line = reason;
    return r;
}

}  // namespace

ScanSession::ScanSession(QSqlDatabase db, YearMonth month, QDate today) : db_(db), month_(month), today_(today) {}

ScanOutcome ScanSession::scan(const QString& text)
{
    // The cleaned code, not the raw text, goes on to coupon(), which may hand it to the server for
    // a second check.
    const QString code = NormalizeScanCode(text);
    if (code.isEmpty())
        return refused(QStringLiteral("空的条码"));
    QString error;
    // A failed lookup fills error and is reported with its own text. A code that merely does not
    // decode comes back as Invalid and gets the general refusal at the end.
    const ScanCode decoded = DecodeScanCodeIn(db_, code, &error);
    if (!error.isEmpty())
        return refused(error);
    switch (decoded.kind) {
    case ScanCode::Kind::Badge:
        return badge(decoded.employeeId);
    case ScanCode::Kind::Coupon:
        return coupon(decoded.bundleId, decoded.procedureId, code);
    case ScanCode::Kind::Invalid:
        break;
    }
    return refused(QStringLiteral("无法识别的条码 %1（扫错、输错，或不是本数据文件的工票）").arg(code));
}

// The worker's key, number and name change together, and after the lookup has succeeded, so a
// refused badge leaves the previous worker chosen.
ScanOutcome ScanSession::badge(qint64 employeeId)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT EmployeeNo, Employee FROM TEmployee WHERE EmployeeID = ?"));
    q.addBindValue(employeeId);
    if (!q.exec())
        return refused(DatabaseErrorText(q.lastError()));
    if (!q.next())
        return refused(QStringLiteral("工牌上的员工已不存在"));
    worker_ = employeeId;
    workerNo_ = q.value(0).toString();
    workerName_ = q.value(1).toString();
    ScanOutcome r;
    r.kind = ScanOutcome::Kind::Worker;
    r.employeeId = employeeId;
    r.employeeNo = workerNo_;
    r.employee = workerName_;
    // simplified() removes the stray space left when the number or the name is empty.
    r.line = QStringLiteral("员工 %1 %2").arg(workerNo_, workerName_).simplified();
    return r;
}

// Reads the bundle, then the price, then the coupon's state, saves the row and marks the coupon
// last. A return before the commit gives up the whole savepoint, including a row that was already
// saved.
ScanOutcome ScanSession::coupon(qint64 bundleId, qint64 procedureId, const QString& code)
{
    // Needs no data, so it comes before the lock. The code after the commit dereferences worker_
    // on the strength of this check.
    if (!worker_)
        return refused(QStringLiteral("请先扫描员工工牌"));

    // Everything from the first read to the coupon's mark under one write lock: a second program scanning the
    // same coupon waits here and then finds it counted.
    Savepoint tx(db_, QStringLiteral("pw_scan_coupon"));
    if (!tx.isActive())
        return refused(tx.error());

    ScanOutcome r;
    qint64 styleId = 0;
    double quantity = 0;
    {
        QSqlQuery q(db_);
        // The left join tells two refusals apart: no result row means the bundle is gone, a row
        // with a null style name is taken as a deleted style.
        q.prepare(QStringLiteral("SELECT b.StyleID, b.BundleNo, b.Quantity, s.StyleName FROM TBundle b"
                                 " LEFT JOIN TStyle s ON s.StyleID = b.StyleID WHERE b.BundleID = ?"));
        q.addBindValue(bundleId);
        if (!q.exec())
            return refused(DatabaseErrorText(q.lastError()));
        if (!q.next())
            return refused(QStringLiteral("这张工票的扎已被删除"));
        if (q.value(3).isNull())
            return refused(QStringLiteral("这张工票的款号已被删除"));
        styleId = q.value(0).toLongLong();
        r.bundleNo = q.value(1).toInt();
        quantity = q.value(2).toDouble();
        r.styleName = q.value(3).toString();
    }
    {
        QSqlQuery q(db_);
        // The price in force in the month the scan counts into (a price may be dated from a month on).
        q.prepare(QStringLiteral("SELECT p.ProID, p.ProName, ")
                  + PriceInForceExpression(QStringLiteral("p"), QStringLiteral("?"))
                  + QStringLiteral(", p.UnitNumber FROM TProcedure p WHERE p.ProcedureID = ? AND p.StyleID = ?"));
        // The placeholder inside the price expression comes first in the statement, so the month
        // is bound before the two keys.
        q.addBindValue(month_.text());
        q.addBindValue(procedureId);
        q.addBindValue(styleId);
        if (!q.exec())
            return refused(DatabaseErrorText(q.lastError()));
        // There is also no row when the procedure still exists but belongs to a style other than
        // the bundle's.
        if (!q.next())
            return refused(QStringLiteral("%1（款号 %2 已没有这张工票的工序）")
                               .arg(QString::fromUtf8(kProcedureNotOfStyleMessage), r.styleName));
        r.procedure = QStringLiteral("%1 %2").arg(q.value(0).toString(), q.value(1).toString()).simplified();
        r.unitPrice = q.value(2).toDouble();
        // The coupon counts the bundle's pieces of this procedure: a procedure done twice on every pair pays
        // twice the pairs, as the plan allows it.
        quantity = CouponPieces(int(quantity), q.value(3));
    }
    // The coupon can be in three states: no row yet, a row whose piece work exists (counted), or a
    // row whose piece work is gone (free again). couponId is set in the last case alone and later
    // chooses UPDATE over INSERT.
    std::optional<qint64> couponId;
    qint64 oldTaskListId = 0;
    {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT c.CouponID, c.TaskListID, c.ScannedAt, t.TaskListID, e.EmployeeNo, e.Employee"
                                 " FROM TBundleCoupon c LEFT JOIN TTaskList t ON t.TaskListID = c.TaskListID"
                                 " LEFT JOIN TEmployee e ON e.EmployeeID = t.EmployeeID"
                                 " WHERE c.BundleID = ? AND c.ProcedureID = ?"));
        q.addBindValue(bundleId);
        q.addBindValue(procedureId);
        if (!q.exec())
            return refused(DatabaseErrorText(q.lastError()));
        if (q.next()) {
            // Column 3 comes from the joined piece-work table and is null once that row is
            // deleted, whereas column 1 is the coupon's own stored reference and keeps the old
            // key.
            if (!q.value(3).isNull()) {
                const QString who =
                    QStringLiteral("%1 %2").arg(q.value(4).toString(), q.value(5).toString()).simplified();
                return refused(
                    QStringLiteral("此工票已于%1登记给%2（款号 %3 第 %4 扎 工序 %5）")
                        .arg(q.value(2).toString(), who.isEmpty() ? QStringLiteral("已删除的员工") : who, r.styleName)
                        .arg(r.bundleNo)
                        .arg(r.procedure));
            }
            // Its piece-work row was deleted: the coupon is free and takes the new row.
            couponId = q.value(0).toLongLong();
            oldTaskListId = q.value(1).toLongLong();
        }
    }

    // The row as the page "计件录入" saves a typed one.
    TaskRow row;
    row.styleId = styleId;
    row.procedureId = procedureId;
    row.quantity = quantity;
    const int daysInMonth = month_.start().daysInMonth();
    if (!dayChosen_) {
        // With today the 31st and a month of 30 days, this gives 30.
        row.day = std::min(today_.day(), daysInMonth);
    } else if (day_) {
        // Checked for each coupon and not in setDay, because setMonth may change the month
        // afterwards: 31 is accepted for March and refused for April.
        if (*day_ < 1 || *day_ > daysInMonth)
            return refused(QStringLiteral("日期必须在 1 到 %1 之间").arg(daysInMonth));
        row.day = *day_;
    } else if (month_.start() == QDate(today_.year(), today_.month(), 1)) {
        row.day = today_.day();
    } else {
        return refused(QStringLiteral("请填写日期（几号）：%1 不是本月").arg(month_.text()));
    }
    // The stamping function takes its values from a page, so one is filled here from the session.
    // It must run before the save, and a non-empty text from it is a refusal.
    ByEmployeePage page;
    page.currentEmployeeId = worker_;
    page.year = month_.yearText();
    page.month = month_.monthText();
    page.rememberedStyleId = styleId;
    const QString stamp = StampTaskRowByEmployee(row, page);
    if (!stamp.isEmpty())
        return refused(stamp);
    const SaveTaskResult saved = SaveTaskWithAllocationCheck(db_, row);
    if (!saved.saved)
        return refused(saved.message);
    // corrected means the save cut the quantity to what was left. With 25 pieces left for a coupon
    // of 40, the scan is refused and the shortened row is given up with the savepoint.
    if (saved.corrected) {
        // A coupon is the whole bundle: cutting it would leave pieces no coupon can count any more.
        const double left = std::max(0.0, saved.storedQuantity);
        return refused(QStringLiteral("%1 款号 %2 工序 %3 只剩 %4 件可分配，这一扎有 %5 件，没有登记")
                           .arg(QString::fromUtf8(kOverAllocationMessage), r.styleName, r.procedure, QuantityText(left),
                                QuantityText(quantity)));
    }

    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    {
        QSqlQuery q(db_);
        if (ServerChecksScanCodes(db_)) {
            // The server checks the code again and marks the coupon: the office's roles may not write coupons.
            q.prepare(QStringLiteral("SELECT pw_scan_mark(?, ?, ?)"));
            q.addBindValue(code);
            q.addBindValue(saved.taskListId);
            q.addBindValue(now);
        } else if (couponId) {
            // The old reference in the condition ties the update to the state read above: if the
            // coupon points at another row by now, nothing matches and the count below is 0.
            q.prepare(QStringLiteral("UPDATE TBundleCoupon SET TaskListID = ?, ScannedAt = ?"
                                     " WHERE CouponID = ? AND TaskListID = ?"));
            q.addBindValue(saved.taskListId);
            q.addBindValue(now);
            q.addBindValue(*couponId);
            q.addBindValue(oldTaskListId);
        } else {
            q.prepare(QStringLiteral("INSERT INTO TBundleCoupon (BundleID, ProcedureID, TaskListID, ScannedAt)"
                                     " VALUES (?, ?, ?, ?)"));
            q.addBindValue(bundleId);
            q.addBindValue(procedureId);
            q.addBindValue(saved.taskListId);
            q.addBindValue(now);
        }
        if (!q.exec())
            return refused(DatabaseErrorText(q.lastError()));
        // The server function answers with a result row, the plain statements with a number of
        // affected rows. Anything but 1 refuses the scan, and the row just saved goes too;
        // otherwise there would be piece work without a marked coupon.
        const int marked = q.isSelect() ? (q.next() ? q.value(0).toInt() : 0) : q.numRowsAffected();
        if (marked != 1)
            return refused(QStringLiteral("此工票刚被另一个程序登记"));
    }
    if (!tx.commit())
        return refused(tx.error());

    // Set after the commit, so Counted is not reported for a row that could still be lost.
    r.kind = ScanOutcome::Kind::Counted;
    r.employeeId = *worker_;
    r.employeeNo = workerNo_;
    r.employee = workerName_;
    r.taskListId = saved.taskListId;
    // The amount follows the quantity as stored: 40 pieces at 0.125 give 5.000.
    r.quantity = saved.storedQuantity;
    r.amount = r.quantity * r.unitPrice;
    r.line = QStringLiteral("%1 %2 | 款号 %3 第 %4 扎 | 工序 %5 | %6 件 × %7 = %8")
                 .arg(workerNo_, workerName_, r.styleName)
                 .arg(r.bundleNo)
                 .arg(r.procedure, QuantityText(r.quantity), QString::number(r.unitPrice, 'f', 3),
                      QString::number(r.amount, 'f', 3));
    // A save can succeed and still return a message, which is added to the log line in brackets.
    if (!saved.message.isEmpty())
        r.line += QStringLiteral("（%1）").arg(saved.message);
    return r;
}

}  // namespace pw
