/*
 * Reads a style's bundles and procedures, or the employees in service, gives each coupon or badge
 * its scannable code, and paints the result as A4 pages. Reading and painting are separate:
 * ReadTicketSheets and ReadBadges fill plain lists from the database, and the Paint functions need
 * only those lists and a paged device. The lists in TicketSheets run in parallel, codes by bundle
 * and then by procedure, so a change to the order of one must be made in the others. Sizes are
 * kept in millimetres and turned into device units when painting. The Write functions hand the
 * same painting to WritePagedPdf.
 */
#include "piecework/bundles/TicketDocuments.h"

#include "piecework/bundles/ScanCodes.h"
#include "piecework/rules/TaskRules.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "ui/core/SheetPrint.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace pw {

namespace {

// TicketPageLayout puts this margin on all four sides of A4, 210 × 297 mm, which leaves 190 × 277
// mm to paint on.
constexpr double kMarginMm = 10.0;
// Coupons: three across A4, each wide enough for a 16-character Code 128 with modules of about 0.25 mm.
constexpr int kCouponColumns = 3;
// With the 11 mm header, a page of 277 mm holds ten rows: 11 + 10 × 25 = 261 mm, and an eleventh
// would end at 286 mm.
constexpr double kCouponHeightMm = 25.0;
constexpr double kHeaderHeightMm = 11.0;
// Added after a bundle's last row and left out of the test whether a bundle fits, so it may run
// past the foot of the page.
constexpr double kBundleGapMm = 4.0;
// Badges: card size, two across and five down.
constexpr double kBadgeWidthMm = 88.0;
// Two badges take 176 of the 190 mm across and five take 270 of the 277 mm down. PaintBadges works
// both counts out from the device, so they follow a change of size.
constexpr double kBadgeHeightMm = 54.0;
const QString kFontFamily = QStringLiteral("宋体");

// The device is bound to the font so that point sizes are resolved at its resolution; metrics
// taken against the same device then agree with what is painted.
QFont font(double points, bool bold, const QPaintDevice* device)
{
    QFont f(kFontFamily);
    f.setPointSizeF(points);
    f.setBold(bold);
    return QFont(PrintFont(f), device);
}

// Keeps three decimals: 0.5 prints as 0.500, and a price of 0.125 is shown in full.
QString money(double v)
{
    return QString::number(v, 'f', 3);
}

// Sets the pen for the border that is cut along. The brush must be off, since drawRect would
// otherwise fill the box over the text and bars already painted.
void cutLines(QPainter& p, double perMm)
{
    QPen pen(Qt::black);
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(0.2 * perMm);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Replaces the dashed pen that cutLines left after the previous coupon before the next header is
// drawn.
void solid(QPainter& p, double perMm)
{
    QPen pen(Qt::black);
    pen.setWidthF(0.25 * perMm);
    p.setPen(pen);
}

// Owns one libzint symbol and frees it on each way out of DrawBarcode. It is used as a single
// local; a copy would hold the same pointer and free it a second time.
struct ZintSymbol {
    zint_symbol* s = ZBarcode_Create();
    ~ZintSymbol() { ZBarcode_Delete(s); }
};

// Fills one coupon from the top: the title, then a line with style, bundle, pieces and price, both
// cut with an ellipsis when too wide. The code text takes its height at the foot and the bars get
// what lies between, so a larger font makes the bars shorter. The caller draws the cut lines
// afterwards.
void drawCoupon(QPainter& p, double perMm, const QRectF& box, const TicketSheets& sheets, const Bundle& bundle,
                const TicketProcedure& procedure, const QString& code, const QFont& bold, const QFont& normal,
                const QFont& small)
{
    const double pad = 2.0 * perMm;
    // Of the 63.3 mm column, 59.3 mm are left for the bars. Sixteen Code 128 characters with start
    // and check take 18 × 11 modules, the stop 13 and the quiet zones 20: 231 when no digits are
    // paired, or about 0.26 mm a module. Wider padding would thin the bars.
    QRectF inner = box.adjusted(pad, 1.5 * perMm, -pad, -1.0 * perMm);
    p.setPen(Qt::black);
    p.setFont(bold);
    const QFontMetricsF boldFm(bold, p.device());
    // simplified() drops the leading blank when the number is empty and turns line breaks in a
    // stored name into blanks, which keeps the title on one line.
    const QString title = QStringLiteral("%1 %2").arg(procedure.number, procedure.name).simplified();
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), boldFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               boldFm.elidedText(title, Qt::ElideRight, inner.width()));
    double y = inner.top() + boldFm.height();
    p.setFont(normal);
    const QFontMetricsF fm(normal, p.device());
    // The pieces the scan will pay: a procedure made twice on every pair says so (100件(50×2)).
    const double pieces = CouponPieces(bundle.quantity, procedure.unitNumber);
    QString count = QStringLiteral("%1件").arg(QuantityText(pieces));
    // A quantity of 0 skips the bracket, which would divide by it. Where the pieces equal the
    // quantity there is nothing to explain, and 50 prints as a plain 50件.
    if (bundle.quantity > 0 && pieces != bundle.quantity)
        count += QStringLiteral("(%1×%2)").arg(bundle.quantity).arg(QuantityText(pieces / bundle.quantity));
    const QString line = QStringLiteral("%1 第%2扎 %3 单价%4")
                             .arg(sheets.styleName)
                             .arg(bundle.bundleNo)
                             .arg(count)
                             .arg(money(procedure.unitPrice));
    p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(line, Qt::ElideRight, inner.width()));
    y += fm.height() + 0.5 * perMm;
    const QFontMetricsF smallFm(small, p.device());
    const double codeHeight = smallFm.height();
    const QRectF bars(inner.left(), y, inner.width(), inner.bottom() - y - codeHeight);
    DrawBarcode(p, bars, code);
    p.setFont(small);
    p.setPen(Qt::black);
    p.drawText(QRectF(inner.left(), bars.bottom(), inner.width(), codeHeight), Qt::AlignCenter, code);
}

}  // namespace

// Encodes the text with libzint and paints the resulting rectangles as one filled path, scaled to
// rect. When it returns false nothing has been painted.
bool DrawBarcode(QPainter& painter, const QRectF& rect, const QString& text)
{
    ZintSymbol symbol;
    if (!symbol.s)
        return false;
    symbol.s->symbology = BARCODE_CODE128;
    // libzint's own text line is off because the callers print the code below the bars in their
    // own font.
    symbol.s->show_hrt = 0;
    symbol.s->whitespace_width = 10;  // the quiet zones scanners need on either side
    // Sets only the proportions of the vector: the separate vertical scale below stretches it to
    // the height of rect.
    symbol.s->height = 40;
    const QByteArray data = text.toLatin1();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.s, reinterpret_cast<const unsigned char*>(data.constData()),
                                                     int(data.size()), 0);
    // Results below ZINT_ERROR are warnings, with which the symbol is still made. The size tests
    // keep the two divisions below from dividing by zero.
    if (rc >= ZINT_ERROR || !symbol.s->vector || symbol.s->vector->width <= 0 || symbol.s->vector->height <= 0)
        return false;
    const zint_vector* v = symbol.s->vector;
    // Width and height are scaled independently, which a linear code allows, as only the widths of
    // bars and gaps carry data. The vector's width includes the quiet zones, so they grow and
    // shrink with the bars.
    const double sx = rect.width() / v->width;
    const double sy = rect.height() / v->height;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath path;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        path.addRect(QRectF(rect.left() + r->x * sx, rect.top() + r->y * sy, r->width * sx, r->height * sy));
    painter.fillPath(path, Qt::black);
    painter.restore();
    return true;
}

// Collects everything in a local TicketSheets and copies it to *out only on success, so a failed
// read leaves the caller's sheets as they were.
bool ReadTicketSheets(QSqlDatabase db, qint64 styleId, const QList<int>& bundleNos, TicketSheets* out, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const StyleBundles style = ReadStyleBundles(db, styleId);
    if (!style.ok)
        return fail(style.message);
    TicketSheets sheets;
    sheets.styleName = style.styleName;
    sheets.styleColor = style.styleColor;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT OfContract FROM TStyle WHERE StyleID = ?"));
        q.addBindValue(styleId);
        // A failed query is passed over here: the contract stays empty and the tickets are still
        // made.
        if (q.exec() && q.next())
            sheets.contract = q.value(0).toString();
    }
    {
        // The enclosing block ends this select before ScanKey runs, which may open a transaction
        // on the same connection.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT ProcedureID, ProID, ProName, UnitPrice, UnitNumber FROM TProcedure"
                                 " WHERE StyleID = ? ORDER BY ProID, ProcedureID"));
        q.addBindValue(styleId);
        if (!q.exec())
            return fail(DatabaseErrorText(q.lastError()));
        while (q.next())
            sheets.procedures << TicketProcedure{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                                 q.value(3).toDouble(), q.value(4)};
    }
    if (sheets.procedures.isEmpty())
        return fail(QStringLiteral("款号 %1 没有工序，没有工票可打印").arg(style.styleName));
    // An empty list asks for every bundle of the style, not for none.
    if (bundleNos.isEmpty()) {
        sheets.bundles = style.bundles;
    } else {
        // The set merges repeated numbers, and the loop walks the style's bundles, so the sheets
        // follow the style's order and not the request's. Asked for 7, 3, 7 where only 3 exists,
        // the whole request fails and names 7 once.
        const QSet<int> wanted(bundleNos.begin(), bundleNos.end());
        QSet<int> found;
        for (const Bundle& b : style.bundles)
            if (wanted.contains(b.bundleNo)) {
                sheets.bundles << b;
                found.insert(b.bundleNo);
            }
        QList<int> missing;
        for (int no : wanted)
            if (!found.contains(no))
                missing << no;
        if (!missing.isEmpty()) {
            // A QSet has no fixed order, so the numbers are sorted for the message.
            std::sort(missing.begin(), missing.end());
            QStringList texts;
            for (int no : missing)
                texts << QString::number(no);
            return fail(QStringLiteral("款号 %1 没有第 %2 扎").arg(style.styleName, texts.join(QLatin1String(", "))));
        }
    }
    if (sheets.bundles.isEmpty())
        return fail(QStringLiteral("款号 %1 还没有分扎").arg(style.styleName));
    // The key is made only for tickets that will be printed: a refused request leaves the file as it was.
    QString message;
    const QByteArray key = ScanKey(db, true, &message);
    if (key.isEmpty())
        return fail(message);
    // Builds codes in step with the other lists: codes.at(b).at(i) belongs to bundle b and
    // procedure i, which is how PaintTicketSheets looks it up.
    for (const Bundle& b : sheets.bundles) {
        QStringList codes;
        for (const TicketProcedure& proc : sheets.procedures) {
            const QString code = CouponCode(key, b.bundleId, proc.procedureId);
            // The key is known not to be empty here, so an empty code means an id above
            // kMaxCodedKey, 33554431. One such id refuses the whole request.
            if (code.isEmpty())
                return fail(QStringLiteral("第 %1 扎的编号超出工票条码的范围").arg(b.bundleNo));
            codes << code;
        }
        sheets.codes << codes;
    }
    *out = sheets;
    return true;
}

// Fills *out only at the end, as ReadTicketSheets does. A given workshop is looked up first, so a
// wrong id and a workshop with nobody in service get different messages.
bool ReadBadges(QSqlDatabase db, std::optional<qint64> workshopId, QList<EmployeeBadge>* out, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (workshopId) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM TGroup WHERE GroupID = ?"));
        q.addBindValue(*workshopId);
        if (!q.exec())
            return fail(DatabaseErrorText(q.lastError()));
        if (!q.next())
            return fail(QStringLiteral("车间不存在: %1").arg(*workshopId));
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The LEFT JOIN keeps employees without a workshop, whose badge then has an empty workshop
    // line. COALESCE counts a NULL Availability as 0, so such an employee gets no badge.
    q.prepare(QStringLiteral("SELECT e.EmployeeID, e.EmployeeNo, e.Employee, g.GroupName FROM TEmployee e"
                             " LEFT JOIN TGroup g ON g.GroupID = e.GroupID WHERE COALESCE(e.Availability, 0) <> 0")
              + (workshopId ? QStringLiteral(" AND e.GroupID = ?") : QString())
              + QStringLiteral(" ORDER BY e.GroupID, e.EmployeeNo, e.EmployeeID"));
    // Bound only when the condition above put a placeholder into the statement.
    if (workshopId)
        q.addBindValue(*workshopId);
    if (!q.exec())
        return fail(DatabaseErrorText(q.lastError()));
    QList<EmployeeBadge> badges;
    while (q.next()) {
        EmployeeBadge b;
        b.employeeId = q.value(0).toLongLong();
        b.employeeNo = q.value(1).toString();
        b.name = q.value(2).toString();
        b.workshop = q.value(3).toString();
        badges << b;
    }
    // Ends the select before ScanKey, which may open a transaction on the same connection.
    q.finish();
    if (badges.isEmpty())
        return fail(QStringLiteral("没有在职的员工，没有工牌可打印"));
    QString message;
    const QByteArray key = ScanKey(db, true, &message);
    if (key.isEmpty())
        return fail(message);
    for (EmployeeBadge& b : badges) {
        b.code = BadgeCode(key, b.employeeId);
        if (b.code.isEmpty())
            return fail(QStringLiteral("员工 %1 的编号超出工牌条码的范围").arg(b.name));
    }
    *out = badges;
    return true;
}

QPageLayout TicketPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

// Places bundles one below another and splits only a bundle taller than a page. With 8 procedures
// a bundle has 3 rows and is 11 + 75 = 86 mm high; with the 4 mm gaps, three bundles end at 266 mm
// and the fourth starts a new page. The result is 0 for empty sheets, for a device that cannot be
// painted on and for a stopped run.
int PaintTicketSheets(QPagedPaintDevice* device, const TicketSheets& sheets, Progress* progress, bool cancellable)
{
    if (sheets.bundles.isEmpty() || sheets.procedures.isEmpty())
        return 0;
    QPainter p;
    if (!p.begin(device))
        return 0;
    // Turns the optional pointer into a reference, so the loop reports without testing for null.
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在生成扎票：款号 %1，%2 扎").arg(sheets.styleName).arg(sheets.bundles.size()),
                sheets.bundles.size(), cancellable);
    // Device units per millimetre, 23.6 at 600 dpi. The factor is used for heights too, so the
    // device must have the same resolution both ways.
    const double perMm = device->logicalDpiX() / 25.4;
    const double pageWidth = device->width();
    const double pageHeight = device->height();
    const QFont headFont = font(12, true, device);
    const QFont bold = font(9, true, device);
    const QFont normal = font(8, false, device);
    const QFont small = font(7, false, device);
    const double couponWidth = pageWidth / kCouponColumns;
    const double couponHeight = kCouponHeightMm * perMm;
    const double headerHeight = kHeaderHeightMm * perMm;
    // Rounds up: 7 procedures give (7 + 2) / 3 = 3 rows, the last with one coupon.
    const int rows = int((sheets.procedures.size() + kCouponColumns - 1) / kCouponColumns);

    int pages = 1;
    double y = 0;
    for (int b = 0; b < sheets.bundles.size(); ++b) {
        if (!shown.step(b)) {
            p.end();
            return 0;
        }
        const Bundle& bundle = sheets.bundles.at(b);
        const double blockHeight = headerHeight + rows * couponHeight;
        // A bundle starts on a new page unless it fits whole below the one before.
        if (y > 0 && y + blockHeight > pageHeight) {
            device->newPage();
            ++pages;
            y = 0;
        }
        int row = 0;
        bool continued = false;
        // Each pass paints a header and the rows that fit. row is kept between passes: 31
        // procedures make 11 rows, so the first page takes ten and the next repeats the header,
        // marked 续, above the eleventh. A page must hold a header and one row, 36 mm, for row to
        // advance.
        while (row < rows) {
            solid(p, perMm);
            p.setFont(headFont);
            QStringList parts{QStringLiteral("款号 %1").arg(sheets.styleName)};
            if (!bundle.color.isEmpty())
                parts << QStringLiteral("颜色 %1").arg(bundle.color);
            if (!bundle.size.isEmpty())
                parts << QStringLiteral("尺码 %1").arg(bundle.size);
            parts << QStringLiteral("第 %1 扎").arg(bundle.bundleNo) << QStringLiteral("数量 %1").arg(bundle.quantity);
            if (continued)
                parts << QStringLiteral("（续）");
            const QRectF header(0, y, pageWidth, headerHeight);
            p.fillRect(header.adjusted(0, 0.5 * perMm, 0, -0.5 * perMm), QColor(230, 230, 230));
            p.drawText(header.adjusted(2 * perMm, 0, -2 * perMm, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       parts.join(QLatin1String("   ")));
            y += headerHeight;
            for (; row < rows; ++row) {
                // The 0.01 unit absorbs rounding in the sums, so a row that ends exactly at the
                // foot stays on the page.
                if (y + couponHeight > pageHeight + 0.01) {
                    device->newPage();
                    ++pages;
                    y = 0;
                    continued = true;
                    break;
                }
                for (int c = 0; c < kCouponColumns; ++c) {
                    const int i = row * kCouponColumns + c;
                    if (i >= sheets.procedures.size())
                        break;
                    const QRectF box(c * couponWidth, y, couponWidth, couponHeight);
                    drawCoupon(p, perMm, box, sheets, bundle, sheets.procedures.at(i), sheets.codes.at(b).at(i), bold,
                               normal, small);
                    // Neighbouring boxes share an edge, so one cut parts two coupons.
                    cutLines(p, perMm);
                    p.drawRect(box);
                }
                y += couponHeight;
            }
        }
        y += kBundleGapMm * perMm;
    }
    // The answer is not looked at: every page is painted by now, so there is nothing left to stop.
    shown.step(sheets.bundles.size());
    p.end();
    return pages;
}

// Lays the badges edge to edge in a grid from the top left, filling each row before the next.
// Return values and stopping work as in PaintTicketSheets.
int PaintBadges(QPagedPaintDevice* device, const QList<EmployeeBadge>& badges, Progress* progress, bool cancellable)
{
    if (badges.isEmpty())
        return 0;
    QPainter p;
    if (!p.begin(device))
        return 0;
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在生成工牌：%1 张").arg(badges.size()), badges.size(), cancellable);
    const double perMm = device->logicalDpiX() / 25.4;
    const double width = kBadgeWidthMm * perMm;
    const double height = kBadgeHeightMm * perMm;
    // At least one each way, so across * down is never 0 in the remainder below, even on a device
    // smaller than a badge.
    const int across = std::max(1, int(device->width() / width));
    const int down = std::max(1, int(device->height() / height));
    const QFont nameFont = font(16, true, device);
    const QFont normal = font(9, false, device);
    const QFont small = font(8, false, device);
    const QFontMetricsF nameFm(nameFont, device);
    const QFontMetricsF fm(normal, device);
    const QFontMetricsF smallFm(small, device);
    int pages = 1;
    for (int i = 0; i < badges.size(); ++i) {
        if (!shown.step(i)) {
            p.end();
            return 0;
        }
        // On A4 a page has 10 places. Index 13 gets place 3, which is column 3 % 2 = 1 and row 3 /
        // 2 = 1, so its corner lies 88 mm from the left and 54 mm from the top of the second page.
        const int onPage = i % (across * down);
        // Index 0 also has place 0, but the device starts with its first page open.
        if (i > 0 && onPage == 0) {
            device->newPage();
            ++pages;
        }
        const EmployeeBadge& badge = badges.at(i);
        const QRectF card((onPage % across) * width, (onPage / across) * height, width, height);
        const QRectF inner = card.adjusted(4 * perMm, 3 * perMm, -4 * perMm, -3 * perMm);
        // The previous card ended with the dashed pen of cutLines, so the pen is set anew.
        p.setPen(Qt::black);
        p.setFont(normal);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   badge.workshop);
        double y = inner.top() + fm.height();
        p.setFont(nameFont);
        p.drawText(QRectF(inner.left(), y, inner.width(), nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   badge.name);
        y += nameFm.height();
        p.setFont(normal);
        p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("工号 %1").arg(badge.employeeNo));
        y += fm.height() + 1 * perMm;
        // The bars take what is left of the 48 mm inside the padding after three lines of text
        // above and the code below.
        const QRectF bars(inner.left(), y, inner.width(), inner.bottom() - y - smallFm.height());
        DrawBarcode(p, bars, badge.code);
        p.setFont(small);
        p.drawText(QRectF(inner.left(), bars.bottom(), inner.width(), smallFm.height()), Qt::AlignCenter, badge.code);
        cutLines(p, perMm);
        p.drawRect(card);
    }
    shown.step(badges.size());
    p.end();
    return pages;
}

// The lambda passes cancellable as true, since a stopped painting only costs a file not yet
// delivered. The same progress goes to the painter and to WritePagedPdf.
bool WriteTicketSheetsPdf(const QString& path, const TicketSheets& sheets, QString* error, int* pages,
                          Progress* progress)
{
    return WritePagedPdf(
        path, QStringLiteral("扎票 %1").arg(sheets.styleName), TicketPageLayout(),
        [&](QPagedPaintDevice* d) { return PaintTicketSheets(d, sheets, progress, true); }, error, pages, progress);
}

// Takes the same course and page layout as WriteTicketSheetsPdf, under a fixed title.
bool WriteBadgesPdf(const QString& path, const QList<EmployeeBadge>& badges, QString* error, int* pages,
                    Progress* progress)
{
    return WritePagedPdf(
        path, QStringLiteral("员工工牌"), TicketPageLayout(),
        [&](QPagedPaintDevice* d) { return PaintBadges(d, badges, progress, true); }, error, pages, progress);
}

}  // namespace pw
