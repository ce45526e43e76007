#pragma once
// Spreadsheet exports: a grid (every column, with a totals row), the pay sheet (visible columns, totals
// from the third to the last-but-one column) and the empty procedure tally sheet. Each is a layout over
// plain inputs (a SheetBuilder) and a writer to a given path, without widgets; the screens' exports, which
// write into the temporary folder and show the workbook, are in DbGridExport.h.
#include <QString>
#include <QStringList>
#include <QVector>

#include "exchange/rules/GridContent.h"
#include "workbook/SheetBuilder.h"

namespace pw {

class Progress;

// The A1-style name of the 1-based column n: 1 → A, 26 → Z, 27 → AA, 52 → AZ, 53 → BA. Empty for n < 1.
QString ColumnLetters(int n);

// --- grid export -----------------------------------------------------------------------------------------
// Title in B1 (size 18), captions in row 2, display texts from row 3, then the totals row R: "合计" in
// column 1 and =SUM(<col>3:<col>R-1) in every other column (0 when there are no records); when the grid
// names footer sums, only under those columns. Header row
// bold; header to totals in 宋体 9, bordered, centred, columns fitted. An optional second block follows
// two rows below the first totals row.
SheetBuilder GridSheet(const GridContent& grid, const QString& title, const GridContent* second = nullptr,
                       const QString& secondTitle = {});
// progress hears of every row laid out (cancellable there: no file is written), then of the writing, which is not.
bool WriteGridWorkbook(const QString& path, const GridContent& grid, const QString& title, QString* error,
                       const GridContent* second = nullptr, const QString& secondTitle = {},
                       Progress* progress = nullptr);

// --- pay sheet ---------------------------------------------------------------------------------------------
// Visible columns only; "合计" in column 2 of the totals row; totals from column 3 on under the columns
// the grid totals in its footer (the amounts), which hold their exact values in the columns' number format;
// a grid without footer totals gets them in columns 3 … n − 1.
SheetBuilder PaySheet(const GridContent& grid, const QString& title);
bool WritePaySheetWorkbook(const QString& path, const GridContent& grid, const QString& title, QString* error,
                           Progress* progress = nullptr);

// --- procedure sheet ---------------------------------------------------------------------------------------
struct ProcedureSheetProcedure {
    QString proId;  // plain edit texts, no display format: "1.25", not "1.250"
    QString proName;
    QString unitPrice;
};
struct ProcedureSheetInput {
    QString styleName;
    QString groupName;
    QVector<ProcedureSheetProcedure> procedures;  // in list order
    QStringList employees;                        // names, in list order
};
// A1 "款号", B1 style, A2 "组别", B2 workshop (size 12); rows 3-5 "序号", "工序", "工价" with the
// procedures from column B; employee names down column A from row 6; row 3 bold; A3 to the last
// procedure column and the last employee row in 宋体 9, bordered, centred, columns fitted.
SheetBuilder ProcedureSheet(const ProcedureSheetInput& input);
bool WriteProcedureSheetWorkbook(const QString& path, const ProcedureSheetInput& input, QString* error);

}  // namespace pw
