#pragma once
// A table printed from plain texts: a page header (title and a line under it), the column titles, the rows,
// a totals row after the last one, and page numbers. No widgets: the print preview and the command-line PDF
// paint through the same function, so the file is what the printer gets.
//
// Text is never shrunk below a readable size and never cut: each column is as wide as its widest text, a
// column wider than about half the page wraps its text, and columns that do not fit across one page are
// split over several pages, the columns marked `repeated` (number and name) leading each of them.
#include "store/Progress.h"

#include <QFont>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPagedPaintDevice;

namespace pw {

inline constexpr double kMinPrintPointSize = 8.0;

struct PrintColumn {
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool repeated = false;  // printed on every page of a row range, before the other columns
};

struct PrintSheet {
    QString title;        // centred at the top of every page
    QString headerLeft;   // a smaller line under the title, left ...
    QString headerRight;  // ... and right
    QVector<PrintColumn> columns;
    QVector<QStringList> rows;  // per row, one text per column
    QStringList totals;         // the totals row after the last row; empty: none
    QFont font;                 // cells; titles and totals in bold
    QFont titleFont;            // no family: the cell font, bold, twice the size
    bool pageNumbers = true;    // "第 n 页 共 m 页" at the foot of every page
};

// The font as printed: in points (a pixel size counts at 96 per inch), at least kMinPrintPointSize.
QFont PrintFont(const QFont& font);

// A4 with 10 mm margins: portrait when every column fits across it at the print font, else landscape.
QPageLayout SheetPageLayout(const PrintSheet& sheet);

// Paints the sheet onto the device's pages as they are laid out (call setPageLayout first). Rows run down
// the pages; for each range of rows come the pages of its column ranges. Returns the number of pages; 0
// when nothing could be painted.
// progress hears of every page; cancellable: the painting may stop there (0 then, as for a file not written).
int PaintSheet(QPagedPaintDevice* device, const PrintSheet& sheet, Progress* progress = nullptr,
               bool cancellable = false);

// A PDF written whole or not at all: the target is checked (never the data file or its log), the pages painted
// into a temporary file by paint (which returns the number of pages, 0 for a failure), and the file replaced
// only then. False with *error when the target is refused or nothing could be written, or when progress was
// cancelled while paint ran (no file then; an earlier one stays).
bool WritePagedPdf(const QString& path, const QString& title, const QPageLayout& layout,
                   const std::function<int(QPagedPaintDevice*)>& paint, QString* error, int* pages = nullptr,
                   Progress* progress = nullptr);

}  // namespace pw
