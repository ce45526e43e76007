/*
 * Splits a style's planned pieces into numbered bundles, lists them with their counted coupons,
 * and deletes them again. All three operations load the style through one shared helper, where a
 * planned quantity of -1 stands for no usable plan. Making and deleting work inside a savepoint
 * and report success after its commit, so an early return leaves the tables as they were. The next
 * number and the pieces still to split are worked out from the stored bundles each time; nothing
 * is kept in memory between calls.
 */
#include "piecework/bundles/Bundles.h"

#include "piecework/rules/TaskRules.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace pw {

namespace {

constexpr int kMaxTextLength = 20;  // TBundle.Color and TBundle.Size

// The style's name, colour and planned quantity; false with *message when it cannot be read.
bool readStyle(QSqlDatabase db, qint64 styleId, StyleBundles* out, QString* message)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT StyleName, Color, TotalQuantity FROM TStyle WHERE StyleID = ?"));
    q.addBindValue(styleId);
    if (!q.exec()) {
        *message = DatabaseErrorText(q.lastError());
        return false;
    }
    if (!q.next()) {
        *message = QStringLiteral("款号不存在: %1").arg(styleId);
        return false;
    }
    out->styleId = styleId;
    out->styleName = q.value(0).toString();
    out->styleColor = q.value(1).toString();
    // A null plan becomes -1 and a negative one is clamped to it, so callers test for a single
    // marker. The upper bound keeps the cast within int: 99.8 gives 100, 5e9 gives 2000000000.
    out->planned = q.value(2).isNull() ? -1 : int(std::clamp(RoundHalfEven(q.value(2).toDouble()), -1.0, 2e9));
    return true;
}

}  // namespace

double CouponPieces(int bundleQuantity, const QVariant& unitNumber)
{
    // ok stays false for a null and is false for text that is no number, so both end at 1. With 20
    // pieces, a unit count of 2 gives 40 and one of 0 gives 20, because of the floor in the last
    // line.
    bool ok = false;
    double u = unitNumber.isNull() ? 1.0 : unitNumber.toDouble(&ok);
    u = ok ? RoundHalfEven(u) : 1.0;
    return double(bundleQuantity) * (u >= 1 ? u : 1.0);
}

StyleBundles ReadStyleBundles(QSqlDatabase db, qint64 styleId)
{
    StyleBundles result;
    // Taken before the style is read, so that the plan and the bundles compared with it come from
    // the same state of the data.
    ReadSnapshot snapshot(db);
    if (!readStyle(db, styleId, &result, &result.message))
        return result;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The inner join leaves out coupon rows whose piece-work row is gone: three coupon rows, one
    // of them orphaned, give 2. The loop below reads the columns by position, so their order
    // matters.
    q.prepare(QStringLiteral("SELECT b.BundleID, b.BundleNo, b.Color, b.Size, b.Quantity,"
                             " (SELECT count(*) FROM TBundleCoupon c INNER JOIN TTaskList t"
                             " ON t.TaskListID = c.TaskListID WHERE c.BundleID = b.BundleID)"
                             " FROM TBundle b WHERE b.StyleID = ? ORDER BY b.BundleNo"));
    q.addBindValue(styleId);
    if (!q.exec()) {
        result.message = DatabaseErrorText(q.lastError());
        return result;
    }
    while (q.next()) {
        Bundle b;
        b.bundleId = q.value(0).toLongLong();
        b.styleId = styleId;
        b.bundleNo = q.value(1).toInt();
        b.color = q.value(2).toString();
        // A bundle made without a colour has NULL in its row. Filling in the style's colour at
        // reading time means such bundles follow a later change to the style.
        if (b.color.isEmpty())
            b.color = result.styleColor;
        b.size = q.value(3).toString();
        b.quantity = q.value(4).toInt();
        b.counted = q.value(5).toInt();
        result.bundled += b.quantity;
        result.bundles << b;
    }
    result.ok = true;
    return result;
}

MakeBundlesResult MakeBundles(QSqlDatabase db, const BundleRun& run)
{
    MakeBundlesResult result;
    // These checks need no data, so they come before the lock is taken. perBundle is also the
    // divisor further down and must not be 0.
    if (run.perBundle < 1) {
        result.message = QStringLiteral("每扎数量必须是大于 0 的整数!");
        return result;
    }
    if (run.quantity && *run.quantity < 1) {
        result.message = QStringLiteral("分扎数量必须是大于 0 的整数!");
        return result;
    }
    if (run.color.size() > kMaxTextLength || run.size.size() > kMaxTextLength) {
        result.message = QStringLiteral("颜色和尺码最多 %1 个字符!").arg(kMaxTextLength);
        return result;
    }

    // The plan, the bundles so far and the next number are read under the write lock, so that two programs
    // splitting the same style at once neither reuse a number nor bundle more than the plan.
    Savepoint tx(db, QStringLiteral("pw_make_bundles"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    StyleBundles style;
    if (!readStyle(db, run.styleId, &style, &result.message))
        return result;
    // A null or negative plan stops here. A plan of 0 passes and is refused below, where nothing
    // is left to split.
    if (style.planned < 0) {
        result.message = QStringLiteral("款号 %1 没有总数量，不能分扎!").arg(style.styleName);
        return result;
    }
    int bundled = 0;
    int lastNo = 0;
    {
        QSqlQuery q(db);
        // Without bundles both aggregates are NULL and read as 0, so numbering starts at 1. The
        // next number follows the highest one still stored: after deleting 5 out of 1 to 5 it is 5
        // again, while deleting 3 leaves a gap.
        q.prepare(QStringLiteral("SELECT sum(Quantity), max(BundleNo) FROM TBundle WHERE StyleID = ?"));
        q.addBindValue(run.styleId);
        if (!q.exec() || !q.next()) {
            result.message = DatabaseErrorText(q.lastError());
            return result;
        }
        bundled = q.value(0).toInt();
        lastNo = q.value(1).toInt();
    }
    // A plan lowered after splitting can be below what is bundled: 80 planned with 100 bundled
    // gives 0, not -20.
    const int left = std::max(0, style.planned - bundled);
    if (left == 0) {
        result.message = QStringLiteral("款号 %1 的总数量 %2 已全部分扎!").arg(style.styleName).arg(style.planned);
        return result;
    }
    const int quantity = run.quantity.value_or(left);
    if (quantity > left) {
        result.message =
            QStringLiteral("分扎数量 %1 超过款号 %2 未分扎的数量 %3!").arg(quantity).arg(style.styleName).arg(left);
        return result;
    }
    // Division rounded up, so a remainder gets a bundle of its own: 105 pieces by 20 give 124 / 20
    // = 6. The limit is tested before the first insert.
    const int count = (quantity + run.perBundle - 1) / run.perBundle;
    if (count > kMaxBundlesPerRun) {
        result.message =
            QStringLiteral("一次最多分 %1 扎（这次会分 %2 扎），请加大每扎数量!").arg(kMaxBundlesPerRun).arg(count);
        return result;
    }

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO TBundle (StyleID, BundleNo, Color, Size, Quantity, MadeOn)"
                                  " VALUES (?, ?, ?, ?, ?, ?)"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    int rest = quantity;
    for (int i = 0; i < count; ++i) {
        Bundle b;
        b.styleId = run.styleId;
        b.bundleNo = lastNo + 1 + i;
        b.color = run.color.trimmed();
        b.size = run.size.trimmed();
        // rest holds the pieces still to hand out, so just the last bundle can be short: 45 pieces
        // by 20 give 20, 20 and 5.
        b.quantity = std::min(run.perBundle, rest);
        rest -= b.quantity;
        // The prepared statement is reused, so each pass must bind its values in the column order
        // of the INSERT.
        insert.addBindValue(b.styleId);
        insert.addBindValue(b.bundleNo);
        // A blank colour is stored as a typed null, which marks the bundle as having none of its
        // own.
        insert.addBindValue(b.color.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(b.color));
        insert.addBindValue(b.size.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(b.size));
        insert.addBindValue(b.quantity);
        insert.addBindValue(today);
        if (!insert.exec()) {
            result.message = DatabaseErrorText(insert.lastError());
            return result;
        }
        // The key belongs to the insert just run, so it is read before the next pass runs another
        // one.
        b.bundleId = LastInsertKey(db, insert).toLongLong();
        // The caller gets the colour ReadStyleBundles would show, though the stored row holds
        // NULL.
        if (b.color.isEmpty())
            b.color = style.styleColor;
        result.bundles << b;
    }
    if (!tx.commit()) {
        result.bundles.clear();
        result.message = tx.error();
        return result;
    }
    result.ok = true;
    result.message = QStringLiteral("已分 %1 扎，第 %2 到 %3 扎，共 %4 件")
                         .arg(count)
                         .arg(lastNo + 1)
                         .arg(lastNo + count)
                         .arg(quantity);
    return result;
}

// Works in two passes: the first sorts the numbers into missing, counted and deletable, the second
// deletes and is reached when nothing is missing or counted. Both run in one savepoint, so the
// counts checked still hold when the rows go.
DeleteBundlesResult DeleteBundles(QSqlDatabase db, qint64 styleId, const QList<int>& bundleNos)
{
    DeleteBundlesResult result;
    if (bundleNos.isEmpty()) {
        result.message = QStringLiteral("请选择要删除的扎!");
        return result;
    }
    Savepoint tx(db, QStringLiteral("pw_delete_bundles"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    StyleBundles style;
    if (!readStyle(db, styleId, &style, &result.message))
        return result;
    QStringList missing, counted;
    QList<qint64> ids;
    // A number given twice counts once: 3, 3, 5 deletes two bundles. The set has no fixed order,
    // hence the sorting of the lists before they are shown.
    const QSet<int> wanted(bundleNos.begin(), bundleNos.end());
    for (int no : wanted) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT b.BundleID, (SELECT count(*) FROM TBundleCoupon c INNER JOIN TTaskList t"
                                 " ON t.TaskListID = c.TaskListID WHERE c.BundleID = b.BundleID)"
                                 " FROM TBundle b WHERE b.StyleID = ? AND b.BundleNo = ?"));
        q.addBindValue(styleId);
        q.addBindValue(no);
        if (!q.exec()) {
            result.message = DatabaseErrorText(q.lastError());
            return result;
        }
        if (!q.next())
            missing << QString::number(no);
        else if (q.value(1).toInt() > 0)
            counted << QString::number(no);
        else
            ids << q.value(0).toLongLong();
    }
    if (!missing.isEmpty()) {
        // Compared as numbers, since as text 10 would come before 9.
        std::sort(missing.begin(), missing.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        result.message = QStringLiteral("款号 %1 没有第 %2 扎，没有删除任何扎!")
                             .arg(style.styleName, missing.join(QLatin1String(", ")));
        return result;
    }
    if (!counted.isEmpty()) {
        std::sort(counted.begin(), counted.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        result.message = QStringLiteral("第 %1 扎已有工票登记了计件，不能删除（先删除那些计件记录），没有删除任何扎!")
                             .arg(counted.join(QLatin1String(", ")));
        return result;
    }
    // The coupons go before their bundle, so no coupon row is left pointing at a bundle that is
    // gone. A failure half way returns without commit, which gives up the earlier deletions too.
    for (qint64 id : ids) {
        // The coupon rows left are of deleted piece work: they go with the bundle.
        for (const QString& sql : {QStringLiteral("DELETE FROM TBundleCoupon WHERE BundleID = ?"),
                                   QStringLiteral("DELETE FROM TBundle WHERE BundleID = ?")}) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(id);
            if (!q.exec()) {
                result.message = DatabaseErrorText(q.lastError());
                return result;
            }
        }
    }
    if (!tx.commit()) {
        result.message = tx.error();
        return result;
    }
    result.ok = true;
    result.deleted = int(ids.size());
    result.message = QStringLiteral("已删除 %1 扎").arg(result.deleted);
    return result;
}

}  // namespace pw
