/*
 * Lays a table out in device pixels, paints it page by page, and writes paged output to a PDF.
 * Metrics converts millimetres and the sheet's fonts to one device's pixels; the same column
 * widths are worked out from it for choosing the paper orientation and for painting. Column
 * ranges, row heights and row ranges are all fixed before drawing starts, so the first page can
 * already print the page total. The PDF writer takes the painting as a callback, sets the page
 * layout before running it, and commits the file only after checking the page count, the writes
 * and cancellation.
 */
#include "ui/core/SheetPrint.h"

#include "store/FileInUse.h"
#include "store/WholeFile.h"

#include <QFontMetricsF>
#include <QImage>
#include <QObject>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cerrno>

#include <algorithm>
#include <limits>

namespace pw {

namespace {

constexpr double kMarginMm = 10.0;
constexpr double kPadMm = 1.2;       // text to cell border, left and right
constexpr double kVPadMm = 0.7;      // text to cell border, top and bottom
constexpr double kWrapShare = 0.45;  // a column never takes more of the page width; its text wraps
constexpr int kTextFlags = Qt::TextSingleLine;
// Lines may break between any two characters, as Chinese text has few spaces to break at.
constexpr int kWrapFlags = Qt::TextWrapAnywhere;

QFont boldOf(const QFont& f)
{
    QFont b = f;
    b.setBold(true);
    return b;
}

// Sizes in the pixels of one paint device.
struct Metrics {
    // Taken from the horizontal resolution but used for heights as well, so the device needs the
    // same resolution both ways.
    double perMm = 0;
    // The fonts must stay declared before their metrics: members are initialised in declaration
    // order, and each metrics object is built from its font.
    QFont cell, head, title, small;
    QFontMetricsF cellFm, headFm, titleFm, smallFm;

    Metrics(const PrintSheet& sheet, const QPaintDevice* device)
        : perMm(device->logicalDpiX() / 25.4), cell(QFont(PrintFont(sheet.font), device)),
          head(QFont(boldOf(PrintFont(sheet.font)), device)), title(QFont(titleFontOf(sheet), device)),
          small(QFont(PrintFont(sheet.font), device)), cellFm(cell, device), headFm(head, device),
          titleFm(title, device), smallFm(small, device)
    {}

    static QFont titleFontOf(const PrintSheet& sheet)
    {
        if (!sheet.titleFont.family().isEmpty())
            return PrintFont(sheet.titleFont);
        // PrintFont has already raised the size to the minimum, so doubling starts from a real
        // point size: a 9 point cell font gives an 18 point title.
        QFont t = boldOf(PrintFont(sheet.font));
        t.setPointSizeF(t.pointSizeF() * 2);
        return t;
    }

    double pad() const { return kPadMm * perMm; }
    double vpad() const { return kVPadMm * perMm; }
};

// Each column as wide as its widest text (title and totals in bold), at most cap.
QVector<double> naturalWidths(const PrintSheet& sheet, const Metrics& m, double cap)
{
    // With 10 pixels per mm, a text of 200 pixels gives 200 + 24 padding + 3 spare = 227. A text
    // of 20 pixels would give 47 and is raised to the 6 mm minimum, 60. The cap is applied last
    // and wins over both.
    QVector<double> widths(sheet.columns.size(), 0.0);
    for (int c = 0; c < sheet.columns.size(); ++c) {
        double w = m.headFm.horizontalAdvance(sheet.columns.at(c).title);
        for (const QStringList& row : sheet.rows)
            w = std::max(w, m.cellFm.horizontalAdvance(row.value(c)));
        w = std::max(w, m.headFm.horizontalAdvance(sheet.totals.value(c)));
        // A little room beyond the measured advance: no glyph may touch the border.
        widths[c] = std::min(cap, std::max(w + 2 * m.pad() + m.perMm * 0.3, 6 * m.perMm));
    }
    return widths;
}

double textHeight(const QFontMetricsF& fm, const QString& text, double width, bool wraps)
{
    // The width here is the room inside the padding, not the cell's full width.
    if (!wraps || fm.horizontalAdvance(text) <= width)
        return fm.height();
    // The height of 1e9 is in effect unlimited, so the box returned is as tall as the wrapped text
    // needs.
    return fm.boundingRect(QRectF(0, 0, width, 1e9), kWrapFlags, text).height();
}

}  // namespace

QFont PrintFont(const QFont& font)
{
    QFont f = font;
    if (f.family().isEmpty())
        f.setFamily(QStringLiteral("宋体"));
    // Qt returns -1 here for a font sized in pixels. Then 12 pixels become 9 points, while 10
    // pixels become 7.5 and are raised to 8.
    double pt = f.pointSizeF();
    if (pt <= 0)
        pt = f.pixelSize() > 0 ? f.pixelSize() * 72.0 / 96.0 : kMinPrintPointSize;
    f.setPointSizeF(std::max(pt, kMinPrintPointSize));
    return f;
}

QPageLayout SheetPageLayout(const PrintSheet& sheet)
{
    // Measured at a printer's resolution.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(47244);  // 1200 per inch
    probe.setDotsPerMeterY(47244);
    const Metrics m(sheet, &probe);
    const QPageSize a4(QPageSize::A4);
    // A4 is 210 mm wide, so 190 mm remain between the margins. A column is capped at 85.5 mm, and
    // the sheet stays portrait up to a total of 186.2 mm.
    const double portraitWidth = (a4.size(QPageSize::Millimeter).width() - 2 * kMarginMm) * m.perMm;
    double total = 0;
    for (double w : naturalWidths(sheet, m, portraitWidth * kWrapShare))
        total += w;
    // Some room for the printer's own rounding of text widths.
    const auto orientation = total <= portraitWidth * 0.98 ? QPageLayout::Portrait : QPageLayout::Landscape;
    return QPageLayout(a4, orientation, QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int PaintSheet(QPagedPaintDevice* device, const PrintSheet& sheet, Progress* progress, bool cancellable)
{
    if (!device || sheet.columns.isEmpty())
        return 0;
    const Metrics m(sheet, device);
    const double pageW = device->width();
    const double pageH = device->height();
    const double cap = pageW * kWrapShare;
    const QVector<double> widths = naturalWidths(sheet, m, cap);
    // Measured widths include both paddings and some spare room, so this is true only for a column
    // held back by the cap. Row heights and drawing both ask it, which keeps the reserved height
    // in step with the way the text is drawn.
    auto wraps = [&](int c, const QFontMetricsF& fm, const QString& text) {
        return fm.horizontalAdvance(text) + 2 * m.pad() > widths.at(c);
    };

    // Column ranges across the page, the repeated columns leading each one.
    QVector<int> repeated, others;
    double repeatedWidth = 0;
    for (int c = 0; c < sheet.columns.size(); ++c) {
        if (sheet.columns.at(c).repeated) {
            repeated << c;
            repeatedWidth += widths.at(c);
        } else {
            others << c;
        }
    }
    if (repeatedWidth > pageW / 2) {  // nothing would be left for the rest: repeat nothing
        others.clear();
        repeated.clear();
        repeatedWidth = 0;
        for (int c = 0; c < sheet.columns.size(); ++c)
            others << c;
    }
    QVector<QVector<int>> bands;
    {
        QVector<int> band;
        double x = repeatedWidth;
        for (int c : others) {
            // Repeated columns take at most half the page and any other column at most 45 percent,
            // so one more column always fits beside them and no range is wider than the page.
            if (!band.isEmpty() && x + widths.at(c) > pageW) {
                bands << band;
                band.clear();
                x = repeatedWidth;
            }
            band << c;
            x += widths.at(c);
        }
        // When all columns are repeated there are no others to split; the one empty range added
        // here still gets them printed.
        if (!band.isEmpty() || bands.isEmpty())
            bands << band;
        for (QVector<int>& b : bands) {
            // Sorting the indices puts repeated and other columns back into the order of the
            // sheet.
            QVector<int> all = repeated + b;
            std::sort(all.begin(), all.end());
            b = all;
        }
    }

    // Row heights over all columns, so that every column range of a row range holds the same rows.
    auto lineHeight = [&](const QStringList& texts, const QFontMetricsF& fm) {
        // Starts from one line of text, so a row of empty cells keeps a normal height.
        double h = fm.height();
        for (int c = 0; c < sheet.columns.size(); ++c) {
            // value() gives an empty string past the end, so a row with fewer texts than columns
            // is allowed.
            const QString t = texts.value(c);
            if (wraps(c, fm, t))
                h = std::max(h, textHeight(fm, t, widths.at(c) - 2 * m.pad(), true));
        }
        return h + 2 * m.vpad();
    };
    QStringList titles;
    for (const PrintColumn& c : sheet.columns)
        titles << c.title;
    const double headH = lineHeight(titles, m.headFm);
    QVector<double> rowH;
    rowH.reserve(sheet.rows.size() + 1);
    for (const QStringList& row : sheet.rows)
        rowH << lineHeight(row, m.cellFm);
    // The totals row is the last entry of rowH, so it is paged like any other line and may land on
    // a page without data rows.
    const bool withTotals = !sheet.totals.isEmpty();
    if (withTotals)
        rowH << lineHeight(sheet.totals, m.headFm);

    const bool subLine = !sheet.headerLeft.isEmpty() || !sheet.headerRight.isEmpty();
    const double titleH = sheet.title.isEmpty() ? 0 : m.titleFm.height() + 1.5 * m.perMm;
    const double subH = subLine ? m.smallFm.height() + 1.5 * m.perMm : 0;
    const double footH = sheet.pageNumbers ? m.smallFm.height() + 2 * m.perMm : 0;
    const double bodyH = pageH - titleH - subH - headH - footH;

    // Row ranges down the pages: as many lines as fit, at least one.
    QVector<QPair<int, int>> chunks;  // first line, line count
    // A sheet with no lines still gets one range of zero lines, and so a page with its titles; the
    // break below then ends the loop.
    for (int line = 0; line < rowH.size() || chunks.isEmpty();) {
        int n = 0;
        double used = 0;
        // With room for 100, rows of 40, 40 and 40 give the ranges (0, 2) and (2, 1). The n == 0
        // case accepts a row taller than the room, as otherwise the range would be empty and the
        // loop would stop before the remaining rows.
        while (line + n < rowH.size() && (n == 0 || used + rowH.at(line + n) <= bodyH)) {
            used += rowH.at(line + n);
            ++n;
        }
        chunks.append({line, n});
        line += n;
        if (n == 0)
            break;
    }

    QPainter p;
    if (!p.begin(device))
        return 0;
    // Each row range is printed once per column range: 3 row ranges and 2 column ranges make 6
    // pages.
    const int pages = int(chunks.size() * bands.size());
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在排印 %1 页").arg(pages), pages, cancellable);
    QPen border(Qt::black, std::max(1.0, 0.2 * m.perMm));
    border.setJoinStyle(Qt::MiterJoin);

    auto drawRow = [&](double y, double h, const QVector<int>& band, const QStringList& texts, const QFont& font,
                       const QFontMetricsF& fm, const QColor& fill, bool titleRow) {
        double x = 0;
        p.setFont(font);
        for (int c : band) {
            const QRectF r(x, y, widths.at(c), h);
            // The fill goes down before the border, which it would otherwise partly cover.
            if (fill.isValid())
                p.fillRect(r, fill);
            // Set again for every cell, because drawing the text below switches to a plain black
            // pen.
            p.setPen(border);
            p.drawRect(r);
            const QString t = texts.value(c);
            const int align = titleRow ? int(Qt::AlignCenter) : int(sheet.columns.at(c).alignment);
            const QRectF tr = r.adjusted(m.pad(), m.vpad(), -m.pad(), -m.vpad());
            p.setPen(Qt::black);
            p.drawText(tr, align | (wraps(c, fm, t) ? kWrapFlags : kTextFlags), t);
            x += widths.at(c);
        }
    };

    int page = 0;
    for (const auto& [first, count] : chunks) {
        for (const QVector<int>& band : bands) {
            // Reports the pages finished so far, 0 before the first. A refusal ends the painter
            // and returns 0, which WritePagedPdf treats as nothing to keep.
            if (!shown.step(page)) {
                p.end();
                return 0;
            }
            // The device already has its first page once painting begins, so a new one is
            // requested only from the second on.
            if (page > 0 && !device->newPage())
                break;
            ++page;
            double y = 0;
            if (titleH > 0) {
                p.setFont(m.title);
                p.setPen(Qt::black);
                p.drawText(QRectF(0, 0, pageW, titleH), Qt::AlignHCenter | Qt::AlignTop, sheet.title);
                y += titleH;
            }
            if (subLine) {
                p.setFont(m.small);
                p.setPen(Qt::black);
                const QRectF r(0, y, pageW, subH);
                p.drawText(r, Qt::AlignLeft | Qt::AlignTop, sheet.headerLeft);
                p.drawText(r, Qt::AlignRight | Qt::AlignTop, sheet.headerRight);
                y += subH;
            }
            drawRow(y, headH, band, titles, m.head, m.headFm, QColor(230, 230, 230), true);
            y += headH;
            for (int line = first; line < first + count; ++line) {
                const bool totals = withTotals && line == rowH.size() - 1;
                if (totals)
                    drawRow(y, rowH.at(line), band, sheet.totals, m.head, m.headFm, QColor(240, 240, 240), false);
                else
                    drawRow(y, rowH.at(line), band, sheet.rows.at(line), m.cell, m.cellFm, QColor(), false);
                y += rowH.at(line);
            }
            if (sheet.pageNumbers) {
                p.setFont(m.small);
                p.setPen(Qt::black);
                p.drawText(QRectF(0, pageH - footH, pageW, footH), Qt::AlignHCenter | Qt::AlignBottom,
                           QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pages));
            }
        }
    }
    // The loop reports before each page, so the last finished page is reported here.
    shown.step(page);
    p.end();
    return page;
}

bool WritePagedPdf(const QString& path, const QString& title, const QPageLayout& layout,
                   const std::function<int(QPagedPaintDevice*)>& paint, QString* error, int* pages, Progress* progress)
{
    if (QString inUse; !CheckExportTarget(path, &inUse)) {
        if (error)
            *error = inUse;
        return false;
    }
    // Writes go to a temporary file, and the target keeps its old content until the commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QObject::tr("无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    int n = 0;
    CheckedWrites checked(&file);
    {
        // The block destroys the writer before the result is judged, so nothing more can reach the
        // file once it is cancelled or committed.
        QPdfWriter writer(&checked);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("piecework"));
        writer.setPageLayout(layout);
        n = paint(&writer);
    }
    // The page count alone is not enough: a write may fail, or a cancel arrive, after paint has
    // counted its pages.
    if (n == 0 || checked.failed() || (progress && progress->cancelled())) {
        // Read before cancelWriting, which sets an error of its own and would hide the real cause.
        const QFileDevice::FileError failed = file.error();
        // After cancelWriting, commit discards the temporary file instead of replacing the target.
        file.cancelWriting();
        file.commit();
        // Cancellation is tested first, because a cancelled paint also returns 0 and would
        // otherwise be reported as a write failure.
        if (error && progress && progress->cancelled())
            *error = CancelledFileText(path);
        else if (error)
            *error = failed == QFileDevice::NoError
                         ? QObject::tr("无法写入 %1").arg(path)
                         : WriteFailureText(path, failed == QFileDevice::ResourceError ? ENOSPC : EIO);
        return false;
    }
    if (!CommitWholeFile(&file, error))
        return false;
    // Set only on success; after a failure the caller's value is unchanged.
    if (pages)
        *pages = n;
    return true;
}

}  // namespace pw
