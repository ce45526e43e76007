// Printing of a DbGrid: title, column titles, rows and footer, paged, scaled to the page width.
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbGridModel.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace pw {

namespace {

// Point sizes would be scaled twice on a printer (its resolution, then our transform): use pixels.
QFont pixelFont(QFont f)
{
    if (f.pixelSize() <= 0)
        f.setPixelSize(qMax(1, qRound(f.pointSizeF() * 96.0 / 72.0)));
    return f;
}

}  // namespace

int DbGrid::print(QPagedPaintDevice* device, const DbGridPrintOptions& options) const
{
    if (!device)
        return 0;
    QVector<int> cols;
    double totalWidth = 0;
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].visible) {
            cols << i;
            totalWidth += columns_[i].width > 0 ? columns_[i].width : 64;
        }
    if (cols.isEmpty())
        return 0;

    const QFont cellFont = pixelFont(options.font.family().isEmpty() ? font() : options.font);
    QFont titleFont = options.titleFont;
    if (titleFont.family().isEmpty()) {
        titleFont = cellFont;
        titleFont.setBold(true);
        titleFont.setPixelSize(qRound(cellFont.pixelSize() * 1.5));
    }
    titleFont = pixelFont(titleFont);
    QFont headFont = cellFont;
    headFont.setBold(true);

    QPainter p;
    if (!p.begin(device))
        return 0;
    const double pageW = device->width();
    const double pageH = device->height();
    const double scale = options.fitToPageWidth ? pageW / totalWidth : device->logicalDpiX() / 96.0;
    p.scale(scale, scale);
    const double w = pageW / scale;
    const double h = pageH / scale;

    const double rowH = QFontMetricsF(cellFont).height() + 6;
    const double titleH = options.title.isEmpty() ? 0 : QFontMetricsF(titleFont).height() + 10;
    const double pageFootH = options.pageNumbers ? QFontMetricsF(cellFont).height() + 6 : 0;
    const int rows = model_->rowCount();
    const bool withFooter = options.footer && isFooterVisible();

    // Rows per page: everything below title and column titles, above the page number.
    const int perPage = qMax(1, int((h - titleH - rowH - pageFootH) / rowH));
    const int bodyLines = rows + (withFooter ? 1 : 0);
    const int pages = qMax(1, (bodyLines + perPage - 1) / perPage);

    auto drawRow = [&](double y, const QFont& f, const std::function<QString(int)>& text, const QColor& fill) {
        double x = 0;
        p.setFont(f);
        for (int c : cols) {
            const double cw = (columns_[c].width > 0 ? columns_[c].width : 64);
            QRectF r(x, y, cw, rowH);
            if (fill.isValid())
                p.fillRect(r, fill);
            p.setPen(Qt::black);
            p.drawRect(r);
            const QString s = text(c);
            QRectF tr = r.adjusted(3, 0, -3, 0);
            p.drawText(tr, int(columns_[c].alignment),
                       QFontMetricsF(f).elidedText(s, Qt::ElideRight, tr.width()));
            x += cw;
        }
    };

    int line = 0;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device->newPage();
        double y = 0;
        if (titleH > 0) {
            p.setFont(titleFont);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, 0, w, titleH), Qt::AlignCenter, options.title);
            y += titleH;
        }
        drawRow(y, headFont, [&](int c) { return model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); },
                QColor(230, 230, 230));
        y += rowH;
        for (int n = 0; n < perPage && line < bodyLines; ++n, ++line) {
            if (line < rows) {
                drawRow(y, cellFont, [&](int c) { return model_->data(model_->index(line, c), Qt::DisplayRole).toString(); },
                        QColor());
            } else {
                drawRow(y, headFont, [&](int c) { return footerText(c); }, QColor(230, 230, 230));
            }
            y += rowH;
        }
        if (options.pageNumbers) {
            p.setFont(cellFont);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, h - pageFootH, w, pageFootH), Qt::AlignCenter,
                       QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(pages));
        }
    }
    p.end();
    return pages;
}

}  // namespace pw
