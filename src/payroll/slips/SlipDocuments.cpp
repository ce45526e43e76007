/*
 * Turns loaded pay strips and piece-work statements into documents, either as cells in a
 * SheetBuilder or as pages painted with QPainter. The painting functions measure all text through
 * a Metrics built for the device in hand, fix column widths and row heights from it, and only then
 * draw, breaking pages where the next block would not fit. They return the number of pages, with 0
 * for a device that cannot be painted on or a cancelled run. The PDF functions choose font and
 * page layout and hand the painting function to WritePagedPdf as a callback. In both forms of a
 * statement, the subtotals are taken from styleTotals one by one as the style of the lines
 * changes, so the two lists must be in the same order.
 */
#include "payroll/slips/SlipDocuments.h"

#include "ui/core/SheetPrint.h"

#include <QFontMetricsF>
#include <QImage>
#include <QObject>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace pw {

namespace {

constexpr double kMarginMm = 10.0;
constexpr double kPadMm = 1.2;
constexpr double kVPadMm = 0.7;
constexpr double kCutGapMm = 7.0;    // between two strips, the cut line in its middle
constexpr double kWrapShare = 0.45;  // a column never takes more of the line; its text wraps
const QString kSheetFont = QStringLiteral("宋体");

QString plainNumber(double v)
{
    // Four decimals at most, without trailing zeros: 12.5 goes from "12.5000" to "12.5", and 3
    // from "3.0000" to "3".
    QString t = QString::number(v, 'f', 4);
    // The loop ends once the point is gone, so the zeros of a whole number such as 100 are kept.
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    // A tiny negative value such as -0.00001 rounds to "-0.0000" and is trimmed to "-0"; the sign
    // is dropped here.
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

QPageLayout a4(QPageLayout::Orientation o)
{
    return QPageLayout(QPageSize(QPageSize::A4), o, QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                       QPageLayout::Millimeter);
}

// Fonts and sizes in the pixels of one paint device.
struct Metrics {
    // Pixels per millimetre, taken from the horizontal resolution and used for heights as well as
    // widths.
    double perMm;
    // Members are initialised in the order they are declared, and the font metrics are built from
    // these fonts, so the fonts must stay ahead of them.
    QFont cell, head, title;
    QFontMetricsF cellFm, headFm, titleFm;

    static QFont bold(QFont f)
    {
        f.setBold(true);
        return f;
    }
    static QFont big(QFont f)
    {
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.25);
        return f;
    }
    // Fonts and metrics are both tied to the device, so that measured widths are in its own pixels
    // and agree with what the painter draws there.
    Metrics(const QFont& font, const QPaintDevice* d)
        : perMm(d->logicalDpiX() / 25.4), cell(QFont(PrintFont(font), d)), head(QFont(bold(PrintFont(font)), d)),
          title(QFont(big(PrintFont(font)), d)), cellFm(cell, d), headFm(head, d), titleFm(title, d)
    {}
    double pad() const { return kPadMm * perMm; }
    double vpad() const { return kVPadMm * perMm; }
    // The padding on both sides plus 0.3 mm to spare, and never under 6 mm: a text 10 mm long gets
    // a column of 10 + 2.4 + 0.3 = 12.7 mm.
    double fit(double advance) const { return std::max(advance + 2 * pad() + 0.3 * perMm, 6 * perMm); }
    // The height of text in a cell of the given width, wrapped when it does not fit on one line.
    double cellHeight(const QFontMetricsF& fm, const QString& text, double width) const
    {
        // This must take off the same padding as drawCell, or the measured height would belong to
        // a different line width.
        const double inner = width - 2 * pad();
        if (fm.horizontalAdvance(text) <= inner)
            return fm.height() + 2 * vpad();
        // The height of 1e9 leaves the text free to grow downwards. The wrap flag is the one
        // drawCell uses, so lines break at the same places when drawn.
        return fm.boundingRect(QRectF(0, 0, inner, 1e9), Qt::TextWrapAnywhere, text).height() + 2 * vpad();
    }
};

void drawCell(QPainter& p, const Metrics& m, const QRectF& r, const QString& text, Qt::Alignment align, bool wraps)
{
    p.drawRect(r);
    const QRectF inner = r.adjusted(m.pad(), m.vpad(), -m.pad(), -m.vpad());
    // An alignment without a horizontal part falls back to left; any vertical part is ignored, as
    // cells are centred vertically.
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    p.drawText(inner, int(h ? h : Qt::AlignLeft) | Qt::AlignVCenter | (wraps ? Qt::TextWrapAnywhere : 0), text);
}

// --- strips ---------------------------------------------------------------------------------------------------

QVector<double> stripWidths(const PayStrips& s, const Metrics& m, double cap)
{
    // One set of widths serves all the strips, so their columns line up down the page. Each column
    // is measured over its title in bold and the texts of every employee; value(c) gives an empty
    // text where a strip has fewer.
    QVector<double> widths(s.columns.size(), 0.0);
    for (int c = 0; c < s.columns.size(); ++c) {
        double w = m.headFm.horizontalAdvance(s.columns.at(c).title);
        for (const PayStrip& strip : s.strips)
            w = std::max(w, m.cellFm.horizontalAdvance(strip.texts.value(c)));
        // A column cut down to the cap gets taller cells instead, since cellHeight wraps whatever
        // no longer fits on one line.
        widths[c] = std::min(cap, m.fit(w));
    }
    return widths;
}

// The columns cut into lines no wider than the page.
QVector<QVector<int>> stripLines(const QVector<double>& widths, double pageWidth)
{
    // Columns keep their order and fill a line until the next one would overflow. With widths 60,
    // 70 and 80 on a page of 190, the first two share a line (130) and the third starts another,
    // as 210 is too much.
    QVector<QVector<int>> lines(1);
    double used = 0;
    for (int c = 0; c < widths.size(); ++c) {
        // The test for an empty line gives a column wider than the page a line of its own, without
        // leaving an empty line before it.
        if (!lines.last().isEmpty() && used + widths.at(c) > pageWidth) {
            lines.append(QVector<int>());
            used = 0;
        }
        lines.last() << c;
        used += widths.at(c);
    }
    return lines;
}

double portraitWidthAt(const Metrics& m)
{
    // A4 is 210 mm wide, so this is 190 mm between the margins that a4() sets.
    return (QPageSize(QPageSize::A4).size(QPageSize::Millimeter).width() - 2 * kMarginMm) * m.perMm;
}

QImage probeDevice()
{
    // The page layout has to be chosen before there is a device to paint on. This image only lends
    // its resolution for measuring; nothing is drawn on it.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(47244);  // 1200 per inch, as a printer measures
    probe.setDotsPerMeterY(47244);
    return probe;
}

}  // namespace

QFont DefaultSlipFont()
{
    QFont f(kSheetFont);
    f.setPointSizeF(9);
    return f;
}

// --- workbooks ----------------------------------------------------------------------------------------------

SheetBuilder PayStripsSheet(const PayStrips& strips)
{
    SheetBuilder b;
    const int n = int(strips.columns.size());
    b.setText(1, 1, strips.heading());
    b.setFontSize(1, 1, 14);
    b.setBold(1, 1, 1, 1);
    // Strips follow directly under the heading, three rows apart: the third strip has its titles
    // in row 8, its data in row 9 and a blank row 10.
    int row = 2;
    for (const PayStrip& s : strips.strips) {
        for (int c = 0; c < n; ++c) {
            const PayStripColumn& col = strips.columns.at(c);
            b.setText(row, c + 1, col.title);
            const QVariant& v = s.values.value(c);
            // A cell becomes a number only if the column is numeric, the value is not null and the
            // conversion succeeds. Anything else keeps its display text, so a missing amount does
            // not turn into 0.
            bool isNumber = false;
            const double x = col.numeric && !v.isNull() ? v.toDouble(&isNumber) : 0.0;
            if (isNumber) {
                b.setNumber(row + 1, c + 1, x);
                if (!col.numberFormat.isEmpty())
                    b.setNumberFormat(row + 1, c + 1, col.numberFormat);
            } else {
                b.setText(row + 1, c + 1, s.texts.value(c));
            }
        }
        // Without columns the block would run from column 1 to column 0, so the formatting is left
        // out.
        if (n > 0) {
            b.setBold(row, 1, row, n);
            b.formatBlock(row, 1, row + 1, n, kSheetFont, 10);
        }
        row += 3;  // header, data, blank
    }
    b.setFitToPageWidth(n > 10);
    return b;
}

bool WritePayStripsWorkbook(const QString& path, const PayStrips& strips, QString* error)
{
    return PayStripsSheet(strips).save(path, QStringLiteral("工资条"), error);
}

namespace {

// The sheet of StatementsSheet; false when progress was cancelled part-way.
bool layOutStatements(const PieceStatements& statements, SheetBuilder& b, Progress& progress)
{
    static const QStringList titles = {QStringLiteral("日"),   QStringLiteral("款号"), QStringLiteral("颜色"),
                                       QStringLiteral("工序"), QStringLiteral("数量"), QStringLiteral("单价"),
                                       QStringLiteral("金额")};
    const int n = int(titles.size());
    QStringList heading;
    if (!statements.factoryName.trimmed().isEmpty())
        heading << statements.factoryName.trimmed();
    heading << MonthHeading(statements.yearMonth) << QStringLiteral("计件明细");
    b.setText(1, 1, heading.join(QLatin1Char(' ')));
    b.setFontSize(1, 1, 14);
    b.setBold(1, 1, 1, 1);
    // Row 2 stays empty between the heading and the first worker.
    int row = 3;
    qint64 done = 0;
    for (const PieceStatement& s : statements.statements) {
        // When progress reports a cancel, the builder holds only the workers laid out so far, and
        // the caller must not save it.
        if (!progress.step(done++))
            return false;
        // The first worker shares the page with the heading; every later one begins a new printed
        // page.
        if (row > 3)
            b.addPageBreakBefore(row);
        b.setText(row, 1,
                  QStringLiteral("%1  工号 %2  %3  %4")
                      .arg(s.employee, s.employeeNo, s.workshop, MonthHeading(statements.yearMonth)));
        b.setBold(row, 1, row, 1);
        // The formatted block starts at the column titles, which leaves the worker's own line
        // above it outside.
        const int first = ++row;
        for (int c = 0; c < n; ++c)
            b.setText(row, c + 1, titles.at(c));
        b.setBold(row, 1, row, n);
        ++row;
        // Writes a bold sum line at the current row and moves row on. It shares row by reference
        // with the loop below, so lines and sums follow each other without gaps.
        auto totalRow = [&](const QString& style, const QString& label, double quantity, double amount) {
            b.setText(row, 2, style);
            b.setText(row, 4, label);
            b.setNumber(row, 5, quantity);
            b.setNumber(row, 7, amount);
            b.setNumberFormat(row, 7, QStringLiteral("0.00"));
            b.setBold(row, 1, row, n);
            ++row;
        };
        int styleIndex = 0;
        for (int i = 0; i < s.lines.size(); ++i) {
            const StatementLine& l = s.lines.at(i);
            // A line without a day leaves the cell empty instead of showing 0.
            if (l.day > 0)
                b.setNumber(row, 1, l.day);
            b.setText(row, 2, l.style);
            b.setText(row, 3, l.colour);
            b.setText(row, 4, l.procedure);
            b.setNumber(row, 5, l.quantity);
            b.setNumber(row, 6, l.unitPrice);
            b.setNumber(row, 7, l.amount);
            b.setNumberFormat(row, 7, QStringLiteral("0.00"));
            ++row;
            // The end of the list is tested first, so at(i + 1) stays in range. Lines with style
            // ids 7, 7, 9 get a subtotal after the second and the third line, using styleTotals 0
            // and 1. Lines of one style must therefore be adjacent, with one total for each run.
            if (i + 1 == s.lines.size() || s.lines.at(i + 1).styleId != l.styleId) {
                const StyleTotal& t = s.styleTotals.at(styleIndex++);
                totalRow(t.style, QStringLiteral("小计"), t.quantity, t.amount);
            }
        }
        // The month's quantity is added up from the subtotals, while its amount is the statement's
        // own total.
        double quantity = 0;
        for (const StyleTotal& t : s.styleTotals)
            quantity += t.quantity;
        totalRow({}, QStringLiteral("本月合计"), quantity, s.total);
        // totalRow has already moved past the last sum, so the block ends at row - 1.
        b.formatBlock(first, 1, row - 1, n, kSheetFont, 10);
        b.setText(row, 1, s.tieText());
        if (s.stale())
            b.setBold(row, 1, row, 1);
        // The row is advanced before writing, so row ends on the last text and the step of 3 below
        // leaves two blank rows before the next worker.
        for (const QString& line : s.backPayTexts())
            b.setText(++row, 1, line);
        row += 3;
    }
    // The result is not looked at: every worker is laid out by now, and a cancel no longer changes
    // anything here.
    progress.step(done);
    b.setFitToPageWidth(false);
    return true;
}

}  // namespace

SheetBuilder StatementsSheet(const PieceStatements& statements)
{
    SheetBuilder b;
    layOutStatements(statements, b, Progress::none());
    return b;
}

bool WriteStatementsWorkbook(const QString& path, const PieceStatements& statements, QString* error, Progress* progress)
{
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在整理计件明细：%1 人").arg(statements.statements.size()),
                statements.statements.size(), true);
    SheetBuilder b;
    if (!layOutStatements(statements, b, shown)) {
        // The builder is dropped unsaved, so a cancel at this stage creates no file.
        if (error)
            *error = CancelledFileText(path);
        return false;
    }
    shown.begin(QStringLiteral("正在写入 %1").arg(path), 0, false);
    return b.save(path, QStringLiteral("计件明细"), error);
}

// --- printed strips -----------------------------------------------------------------------------------------

QPageLayout PayStripsPageLayout(const PayStrips& strips, const QFont& font)
{
    // The painter measures again on the real device; this first measurement decides nothing but
    // the orientation.
    const QImage probe = probeDevice();
    const Metrics m(font, &probe);
    const double portrait = portraitWidthAt(m);
    double total = 0;
    for (double w : stripWidths(strips, m, portrait * kWrapShare))
        total += w;
    // Portrait is kept up to 98 % of its 190 mm, which is 186.2 mm. PaintPayStrips breaks lines at
    // 99.5 %, and the difference absorbs small deviations between the probe and the real device,
    // so a strip judged to fit stays on one line.
    return a4(total <= portrait * 0.98 ? QPageLayout::Portrait : QPageLayout::Landscape);
}

int PaintPayStrips(QPagedPaintDevice* device, const PayStrips& strips, const QFont& font, Progress* progress,
                   bool cancellable)
{
    QPainter p;
    if (!p.begin(device))
        return 0;
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在生成工资条：%1 人").arg(strips.strips.size()), strips.strips.size(), cancellable);
    const Metrics m(font, device);
    const double pageW = device->width();
    const double pageH = device->height();
    const QVector<double> widths = stripWidths(strips, m, pageW * kWrapShare);
    const QVector<QVector<int>> lines = stripLines(widths, pageW * 0.995);
    // The titles are the same in every strip, so the height of each title line is worked out once.
    // The value lines depend on the employee's texts and are measured per strip.
    QVector<double> headHeights;
    for (const QVector<int>& line : lines) {
        double h = 0;
        for (int c : line)
            h = std::max(h, m.cellHeight(m.headFm, strips.columns.at(c).title, widths.at(c)));
        headHeights << h;
    }
    const QString caption = strips.heading();
    const double captionH = m.headFm.height() + m.vpad();
    const double gap = kCutGapMm * m.perMm;
    QPen cut(Qt::gray, 0.25 * m.perMm, Qt::DashLine);
    const QPen border(Qt::black, 0.15 * m.perMm);

    // The device starts with its first page open, so counting begins at 1 and newPage() is called
    // just for the following ones.
    int pages = 1;
    double y = 0;
    for (int i = 0; i < strips.strips.size(); ++i) {
        // Returning 0 pages is how the caller learns that the painting was cancelled.
        if (!shown.step(i)) {
            p.end();
            return 0;
        }
        const PayStrip& s = strips.strips.at(i);
        // The whole strip is measured before any of it is drawn, so that it can move to the next
        // page in one piece.
        QVector<double> valueHeights;
        double height = captionH;
        for (int l = 0; l < lines.size(); ++l) {
            double h = 0;
            for (int c : lines.at(l))
                h = std::max(h, m.cellHeight(m.cellFm, s.texts.value(c), widths.at(c)));
            valueHeights << h;
            height += headHeights.at(l) + h;
        }
        // With y at 0 the page is still empty, and a new one would offer no more room; a strip
        // taller than a page is therefore painted where it is. The gap is not part of height, so a
        // strip may end right at the lower edge.
        if (y > 0 && y + height > pageH) {
            if (!device->newPage())
                break;
            ++pages;
            y = 0;
        }
        p.setPen(Qt::black);
        p.setFont(m.head);
        p.drawText(QRectF(0, y, pageW, captionH), Qt::AlignLeft | Qt::AlignVCenter, caption);
        y += captionH;
        p.setPen(border);
        // Each line of columns is painted as a pair, its titles and then its values, before the
        // next line of the same strip.
        for (int l = 0; l < lines.size(); ++l) {
            double x = 0;
            p.setFont(m.head);
            for (int c : lines.at(l)) {
                drawCell(p, m, QRectF(x, y, widths.at(c), headHeights.at(l)), strips.columns.at(c).title,
                         Qt::AlignHCenter, true);
                x += widths.at(c);
            }
            y += headHeights.at(l);
            x = 0;
            p.setFont(m.cell);
            for (int c : lines.at(l)) {
                drawCell(p, m, QRectF(x, y, widths.at(c), valueHeights.at(l)), s.texts.value(c),
                         strips.columns.at(c).alignment, true);
                x += widths.at(c);
            }
            y += valueHeights.at(l);
        }
        // The cut line lies in the middle of the 7 mm gap, 3.5 mm under the strip, and is left out
        // after the last one.
        if (i + 1 < strips.strips.size()) {
            p.setPen(cut);
            p.drawLine(QPointF(0, y + gap / 2), QPointF(pageW, y + gap / 2));
        }
        y += gap;
    }
    shown.step(strips.strips.size());
    p.end();
    return pages;
}

// --- printed statements -------------------------------------------------------------------------------------

QPageLayout StatementsPageLayout()
{
    return a4(QPageLayout::Portrait);
}

int PaintStatements(QPagedPaintDevice* device, const PieceStatements& statements, const QFont& font, Progress* progress,
                    bool cancellable)
{
    QPainter p;
    if (!p.begin(device))
        return 0;
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在生成计件明细：%1 人").arg(statements.statements.size()),
                statements.statements.size(), cancellable);
    qint64 done = 0;
    const Metrics m(font, device);
    const double pageW = device->width();
    const double pageH = device->height();
    static const QStringList titles = {QStringLiteral("日"),   QStringLiteral("款号"), QStringLiteral("颜色"),
                                       QStringLiteral("工序"), QStringLiteral("数量"), QStringLiteral("单价"),
                                       QStringLiteral("金额")};
    const Qt::Alignment right = Qt::AlignRight;
    const QVector<Qt::Alignment> aligns = {
        Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, right, right, right};
    const QPen border(Qt::black, 0.15 * m.perMm);
    QStringList headingParts;
    if (!statements.factoryName.trimmed().isEmpty())
        headingParts << statements.factoryName.trimmed();
    headingParts << MonthHeading(statements.yearMonth) << QStringLiteral("计件明细");
    const QString heading = headingParts.join(QLatin1Char(' '));

    // Counting starts at 0 because startPage adds every page, including the one the device already
    // has open.
    int pages = 0;
    for (const PieceStatement& s : statements.statements) {
        if (!shown.step(done++)) {
            p.end();
            return 0;
        }
        // Lines, subtotals and the month's total all become rows of the same kind, so one pass can
        // measure them and another draw them. The bold flag must select the same font in both.
        struct Row {
            QStringList texts;
            bool bold = false;
        };
        QVector<Row> rows;
        int styleIndex = 0;
        double quantity = 0;
        for (int i = 0; i < s.lines.size(); ++i) {
            const StatementLine& l = s.lines.at(i);
            rows << Row{{l.day > 0 ? QString::number(l.day) : QString(), l.style, l.colour, l.procedure,
                         plainNumber(l.quantity), plainNumber(l.unitPrice), money(l.amount)},
                        false};
            // The totals are used up in step with the style runs, as in layOutStatements, and the
            // same order is required.
            if (i + 1 == s.lines.size() || s.lines.at(i + 1).styleId != l.styleId) {
                const StyleTotal& t = s.styleTotals.at(styleIndex++);
                rows << Row{{QString(), t.style, QString(), QStringLiteral("小计"), plainNumber(t.quantity), QString(),
                             money(t.amount)},
                            true};
                quantity += t.quantity;
            }
        }
        rows << Row{{QString(), QString(), QString(), QStringLiteral("本月合计"), plainNumber(quantity), QString(),
                     money(s.total)},
                    true};
        // Columns as wide as their texts.
        QVector<double> widths(titles.size(), 0.0);
        for (int c = 0; c < titles.size(); ++c) {
            double w = m.headFm.horizontalAdvance(titles.at(c));
            for (const Row& r : rows)
                w = std::max(w, (r.bold ? m.headFm : m.cellFm).horizontalAdvance(r.texts.at(c)));
            // No column starts out with more than 30 % of the page, 57 mm of 190; longer texts
            // wrap.
            widths[c] = std::min(m.fit(w), pageW * 0.3);
        }
        double sum = 0;
        for (double w : widths)
            sum += w;
        // Spare width is shared equally: with 130 mm of 190 used, the three text columns gain 20
        // mm each. When the columns are too wide, the procedure column alone gives up the excess,
        // down to 15 mm, and its texts wrap.
        if (sum < pageW) {
            // What is left of the line goes to the texts: style, colour, procedure.
            for (int c = 1; c <= 3; ++c)
                widths[c] += (pageW - sum) / 3;
        } else
            widths[3] = std::max(widths[3] - (sum - pageW), 15 * m.perMm);

        const QString who =
            QStringLiteral("姓名：%1    工号：%2    车间：%3").arg(s.employee, s.employeeNo, s.workshop);
        double y = 0;
        // Opens a page for this worker, paints heading, worker's line and column titles, and
        // leaves y just below them. It changes the painter's font and pen, so whoever calls it
        // must set the font again before drawing. It returns false when the device gives no
        // further page.
        auto startPage = [&](bool continued) {
            // The very first page is already open, and asking for another would leave it blank.
            if (pages > 0 && !device->newPage())
                return false;
            ++pages;
            y = 0;
            p.setPen(Qt::black);
            p.setFont(m.title);
            const double th = m.titleFm.height() + m.vpad();
            p.drawText(QRectF(0, y, pageW, th), Qt::AlignHCenter | Qt::AlignVCenter, heading);
            y += th;
            p.setFont(m.cell);
            const double wh = m.cellFm.height() + 2 * m.vpad();
            p.drawText(QRectF(0, y, pageW, wh), Qt::AlignLeft | Qt::AlignVCenter,
                       continued ? who + QStringLiteral("（续）") : who);
            y += wh;
            p.setFont(m.head);
            p.setPen(border);
            double h = 0;
            for (int c = 0; c < titles.size(); ++c)
                h = std::max(h, m.cellHeight(m.headFm, titles.at(c), widths.at(c)));
            double x = 0;
            for (int c = 0; c < titles.size(); ++c) {
                drawCell(p, m, QRectF(x, y, widths.at(c), h), titles.at(c), Qt::AlignHCenter, true);
                x += widths.at(c);
            }
            y += h;
            return true;
        };
        if (!startPage(false))
            break;
        // Carries a failed page change out of the inner loop, so that the remaining workers are
        // not painted over the same page.
        bool broken = false;
        for (const Row& r : rows) {
            const QFontMetricsF& fm = r.bold ? m.headFm : m.cellFm;
            double h = 0;
            for (int c = 0; c < titles.size(); ++c)
                h = std::max(h, m.cellHeight(fm, r.texts.at(c), widths.at(c)));
            // The row is measured before the test, so it moves to the next page whole, under
            // repeated titles.
            if (y + h > pageH && !startPage(true)) {
                broken = true;
                break;
            }
            // Set after the possible page change, which leaves the title font in the painter.
            p.setFont(r.bold ? m.head : m.cell);
            double x = 0;
            for (int c = 0; c < titles.size(); ++c) {
                drawCell(p, m, QRectF(x, y, widths.at(c), h), r.texts.at(c), aligns.at(c), true);
                x += widths.at(c);
            }
            y += h;
        }
        if (broken)
            break;
        // The tie to the pay sheet under the table.
        p.setPen(Qt::black);
        p.setFont(s.stale() ? m.head : m.cell);
        const QString tie = (QStringList{s.tieText()} + s.backPayTexts()).join(QLatin1Char('\n'));
        // Measured in the font it will be drawn in, bold if the statement is stale, with the
        // page's full width to wrap in.
        const double th =
            (s.stale() ? m.headFm : m.cellFm).boundingRect(QRectF(0, 0, pageW, 1e9), Qt::TextWordWrap, tie).height()
            + 2 * m.vpad();
        if (y + th > pageH && !startPage(true))
            break;
        // startPage may just have switched the font and pen, so both are set once more.
        p.setFont(s.stale() ? m.head : m.cell);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y + m.vpad(), pageW, th), Qt::TextWordWrap, tie);
    }
    shown.step(done);
    p.end();
    return pages;
}

bool WritePayStripsPdf(const QString& path, const PayStrips& strips, QString* error, int* pages, Progress* progress)
{
    // Layout and painting must use the same font, or the orientation could be chosen for other
    // column widths than those painted.
    const QFont font = DefaultSlipFont();
    return WritePagedPdf(
        path, strips.heading(), PayStripsPageLayout(strips, font),
        [&](QPagedPaintDevice* d) { return PaintPayStrips(d, strips, font, progress, true); }, error, pages, progress);
}

bool WriteStatementsPdf(const QString& path, const PieceStatements& statements, QString* error, int* pages,
                        Progress* progress)
{
    const QFont font = DefaultSlipFont();
    return WritePagedPdf(
        path, MonthHeading(statements.yearMonth) + QStringLiteral("计件明细"), StatementsPageLayout(),
        [&](QPagedPaintDevice* d) { return PaintStatements(d, statements, font, progress, true); }, error, pages,
        progress);
}

}  // namespace pw
