#pragma once
// The pay strips and piece-work statements as documents (no widgets): a workbook in the layout offices cut
// strips from (title row, then per employee the header row, the data row and a blank row), and printed
// pages painted onto any paged device, so the print preview, the printer and the PDF get the same.
#include <QFont>
#include <QPageLayout>
#include <QString>

#include "payroll/slips/PaySlips.h"
#include "store/Progress.h"
#include "workbook/SheetBuilder.h"

class QPagedPaintDevice;

namespace pw {

// 宋体 9 pt; printing never goes below 8 pt whatever font is given.
QFont DefaultSlipFont();

// --- workbooks ----------------------------------------------------------------------------------------------
// Row 1 the heading; per strip: the column titles (bold), the employee's row, a blank row. Each strip is
// bordered; amounts are numbers (shown as the sheet shows them); printed one page wide.
SheetBuilder PayStripsSheet(const PayStrips& strips);
bool WritePayStripsWorkbook(const QString& path, const PayStrips& strips, QString* error);

// Row 1 the heading; per worker, from a new printed page: the worker's line, the column titles, the rows
// with a subtotal after each style, the month's total, and the line tying it to the pay sheet.
SheetBuilder StatementsSheet(const PieceStatements& statements);
// progress hears of every worker while the sheet is laid out (cancellable there: no file is written), then of the
// writing of the file, which is not.
bool WriteStatementsWorkbook(const QString& path, const PieceStatements& statements, QString* error,
                             Progress* progress = nullptr);

// --- printed pages ------------------------------------------------------------------------------------------
// A4 with 10 mm margins; portrait when a strip's columns fit across it, else landscape (columns that still
// do not fit wrap onto further lines of the strip rather than shrink).
QPageLayout PayStripsPageLayout(const PayStrips& strips, const QFont& font);
// As many strips on a page as fit, each headed by the factory, the month and "工资条", dashed cut lines
// between them. Returns the number of pages; 0 when nothing could be painted. progress hears of every strip (of
// every worker below); cancellable: the painting may stop there, with 0 pages, as for a file then not written.
int PaintPayStrips(QPagedPaintDevice* device, const PayStrips& strips, const QFont& font, Progress* progress = nullptr,
                   bool cancellable = false);

QPageLayout StatementsPageLayout();
// One worker per page (a long month runs on over further pages, the titles repeated).
int PaintStatements(QPagedPaintDevice* device, const PieceStatements& statements, const QFont& font,
                    Progress* progress = nullptr, bool cancellable = false);

// A PDF at path, replaced only once it has been written whole. Refuses a file in use (the data file). Cancelled
// through progress: false, no file written.
bool WritePayStripsPdf(const QString& path, const PayStrips& strips, QString* error, int* pages = nullptr,
                       Progress* progress = nullptr);
bool WriteStatementsPdf(const QString& path, const PieceStatements& statements, QString* error, int* pages = nullptr,
                        Progress* progress = nullptr);

}  // namespace pw
