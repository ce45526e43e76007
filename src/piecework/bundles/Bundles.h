#pragma once
// Bundles (扎) of a style: the cutting room splits the style's planned quantity into bundles of N pieces (the
// last one takes the remainder), numbered per style after the bundles it has. Each bundle's ticket sheet carries
// one coupon per procedure; a coupon scanned into piece work is counted while that piece-work row exists.
// No widgets: the bundles screen and the command line call these.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace pw {

// At most this many bundles come out of one run (a typo in the pieces per bundle must not make a million).
inline constexpr int kMaxBundlesPerRun = 10000;

struct BundleRun {
    qint64 styleId = 0;
    int perBundle = 0;            // pieces per bundle, at least 1
    std::optional<int> quantity;  // pieces to split; empty: what of the planned quantity is not in a bundle yet
    QString color;                // optional, for every bundle of the run
    QString size;
};

struct Bundle {
    qint64 bundleId = 0;
    qint64 styleId = 0;
    int bundleNo = 0;
    QString color;  // the run's colour, else the style's
    QString size;
    int quantity = 0;
    int counted = 0;  // coupons of the bundle counted by a scan (their piece-work row exists)
};

struct StyleBundles {
    bool ok = false;
    QString message;  // why nothing was read
    qint64 styleId = 0;
    QString styleName;
    QString styleColor;
    int planned = 0;        // the style's planned quantity, whole pieces
    int bundled = 0;        // pieces in its bundles
    QList<Bundle> bundles;  // by bundle number
};

// The pieces of a procedure one bundle's coupon carries: the bundle's quantity × the procedure's 组成个数
// (UnitNumber: two soles to a pair), which the allocation check also counts in. A unit count that is empty
// or below 1 counts as 1; a fraction is rounded as the check rounds it.
double CouponPieces(int bundleQuantity, const QVariant& unitNumber);

// The style's bundles, and how much of its plan they take. Unknown style: ok false, "款号不存在: ID".
StyleBundles ReadStyleBundles(QSqlDatabase db, qint64 styleId);

struct MakeBundlesResult {
    bool ok = false;
    QString message;        // the refusal; on success a summary ("已分 5 扎，第 1 到 5 扎，共 100 件")
    QList<Bundle> bundles;  // the bundles made
};

// Splits the run's quantity into bundles in one transaction. Refused, with nothing stored: an unknown style,
// pieces per bundle below 1, a style without a planned quantity, a quantity beyond what is not yet bundled
// (or nothing left to bundle), more than kMaxBundlesPerRun bundles, a colour or size too long.
MakeBundlesResult MakeBundles(QSqlDatabase db, const BundleRun& run);

struct DeleteBundlesResult {
    bool ok = false;
    int deleted = 0;
    QString message;
};

// Deletes the style's bundles of these numbers, all or none: refused when a number is not a bundle of the
// style or a coupon of one of them is counted (its piece-work row must be deleted first).
DeleteBundlesResult DeleteBundles(QSqlDatabase db, qint64 styleId, const QList<int>& bundleNos);

}  // namespace pw
