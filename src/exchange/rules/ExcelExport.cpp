#include "exchange/rules/ExcelExport.h"

#include "store/Progress.h"

#include <functional>

namespace pw {

namespace {

const QString kSheetName = QStringLiteral("Sheet1");
const QString kBlockFont = QStringLiteral("宋体");
constexpr double kBlockFontSize = 9;
constexpr double kTitleFontSize = 18;

QString sumFormula(int column, int firstRow, int lastRow)
{
    const QString letters = ColumnLetters(column);
    return QStringLiteral("=SUM(%1%2:%1%3)").arg(letters).arg(firstRow).arg(lastRow);
}

// Writes the captions of the given columns (0-based indexes into the grid) in headerRow and their display
// texts below it; returns the totals row. sums receives, per written column, the total of the numbers the
// column's cells became (the formula's cached result). progress counts the rows from *done on; cancelled: -1.
int writeRows(SheetBuilder& sheet, const GridContent& grid, const QVector<int>& columns, int headerRow,
              QVector<double>& sums, Progress& progress, qint64* done)
{
    const int n = int(columns.size());
    sums = QVector<double>(n, 0.0);
    for (int i = 0; i < n; ++i)
        sheet.setText(headerRow, i + 1, grid.columns.at(columns.at(i)).title);
    int r = headerRow + 1;
    for (const QStringList& texts : grid.displayTexts) {
        if (!progress.step((*done)++))
            return -1;
        for (int i = 0; i < n; ++i) {
            const int from = columns.at(i);
            const TypedValue typed = from < texts.size() ? ParseTyped(texts.at(from)) : TypedValue();
            sheet.setValue(r, i + 1, typed);
            if (typed.kind == TypedValue::Kind::Number)
                sums[i] += typed.number;
        }
        ++r;
    }
    return r;
}

QVector<int> allColumns(const GridContent& grid)
{
    QVector<int> columns(grid.columns.size());
    for (int i = 0; i < columns.size(); ++i)
        columns[i] = i;
    return columns;
}

// One block of the grid export; returns its totals row, -1 when cancelled.
int writeGridBlock(SheetBuilder& sheet, const GridContent& grid, const QString& title, int titleRow, int headerRow,
                   Progress& progress, qint64* done)
{
    sheet.setText(titleRow, 2, title);
    sheet.setFontSize(titleRow, 2, kTitleFontSize);
    QVector<double> sums;
    const int totals = writeRows(sheet, grid, allColumns(grid), headerRow, sums, progress, done);
    if (totals < 0)
        return -1;
    const int n = int(grid.columns.size());
    // A grid that names the columns it totals (amounts, quantities) gets totals under those alone: a sum
    // over names, card numbers or yes/no flags means nothing.
    bool namesTotals = false;
    for (const DbGridColumn& c : grid.columns)
        namesTotals = namesTotals || c.footer == DbGridColumn::Footer::Sum;
    sheet.setText(totals, 1, QStringLiteral("合计"));
    for (int i = 2; i <= n; ++i) {
        if (namesTotals && grid.columns.at(i - 1).footer != DbGridColumn::Footer::Sum)
            continue;
        // Without records the range would run from the first data row back over the header to the
        // totals cell itself: a circular reference. The total of nothing is 0.
        if (totals > headerRow + 1)
            sheet.setFormula(totals, i, sumFormula(i, headerRow + 1, totals - 1), sums.at(i - 1));
        else
            sheet.setNumber(totals, i, 0);
    }
    const int last = qMax(1, n);
    sheet.setBold(headerRow, 1, headerRow, last);
    sheet.formatBlock(headerRow, 1, totals, last, kBlockFont, kBlockFontSize);
    return totals;
}

// The grid sheet; false when progress was cancelled part-way.
bool layOutGrid(SheetBuilder& sheet, const GridContent& grid, const QString& title, const GridContent* second,
                const QString& secondTitle, Progress& progress)
{
    if (!grid.open)
        return true;
    qint64 done = 0;
    const int r1 = writeGridBlock(sheet, grid, title, 1, 2, progress, &done);
    if (r1 < 0)
        return false;
    if (second && second->open && writeGridBlock(sheet, *second, secondTitle, r1 + 2, r1 + 4, progress, &done) < 0)
        return false;
    return progress.step(done);
}

// The pay sheet; false when progress was cancelled part-way.
bool layOutPaySheet(SheetBuilder& sheet, const GridContent& all, const QString& title, Progress& progress);

// Lays out through layOut with a stage counting rows, cancellable; then writes the file, which is not.
bool writeWorkbook(const QString& path, qint64 rows, Progress* progress, QString* error,
                   const std::function<bool(SheetBuilder&, Progress&)>& layOut)
{
    Progress& shown = ProgressOf(progress);
    shown.begin(QStringLiteral("正在整理 %1 行").arg(rows), rows, true);
    SheetBuilder sheet;
    if (!layOut(sheet, shown)) {
        if (error)
            *error = CancelledFileText(path);
        return false;
    }
    shown.begin(QStringLiteral("正在写入 %1").arg(path), 0, false);
    return sheet.save(path, kSheetName, error);
}

}  // namespace

QString ColumnLetters(int n)
{
    QString letters;
    while (n > 0) {
        const int rem = (n - 1) % 26;
        letters.prepend(QChar(u'A' + rem));
        n = (n - 1) / 26;
    }
    return letters;
}

// --- grid export -------------------------------------------------------------------------------------------

SheetBuilder GridSheet(const GridContent& grid, const QString& title, const GridContent* second,
                       const QString& secondTitle)
{
    SheetBuilder sheet;
    layOutGrid(sheet, grid, title, second, secondTitle, Progress::none());
    return sheet;
}

bool WriteGridWorkbook(const QString& path, const GridContent& grid, const QString& title, QString* error,
                       const GridContent* second, const QString& secondTitle, Progress* progress)
{
    const qint64 rows = (grid.open ? grid.rowCount() : 0) + (second && second->open ? second->rowCount() : 0);
    return writeWorkbook(path, rows, progress, error, [&](SheetBuilder& sheet, Progress& shown) {
        return layOutGrid(sheet, grid, title, second, secondTitle, shown);
    });
}

// --- pay sheet ---------------------------------------------------------------------------------------------

SheetBuilder PaySheet(const GridContent& all, const QString& title)
{
    SheetBuilder sheet;
    layOutPaySheet(sheet, all, title, Progress::none());
    return sheet;
}

namespace {

bool layOutPaySheet(SheetBuilder& sheet, const GridContent& all, const QString& title, Progress& progress)
{
    if (!all.open)
        return true;
    QVector<int> visible;
    for (int i = 0; i < all.columns.size(); ++i)
        if (all.columns.at(i).visible)
            visible.append(i);
    const int n = int(visible.size());
    sheet.setText(1, 2, title);
    sheet.setFontSize(1, 2, kTitleFontSize);
    QVector<double> sums;
    qint64 done = 0;
    const int totals = writeRows(sheet, all, visible, 2, sums, progress, &done);
    if (totals < 0)
        return false;
    // The amounts hold their exact values and show as the sheet does; only they are totalled (a sum over
    // a workshop's name or a card number means nothing).
    for (int i = 0; i < n; ++i) {
        const DbGridColumn& column = all.columns.at(visible.at(i));
        if (column.footer != DbGridColumn::Footer::Sum)
            continue;
        double sum = 0;
        for (int r = 0; r < all.rowCount(); ++r) {
            const QVariant& v = all.values.at(r).at(visible.at(i));
            bool isNumber = false;
            const double x = v.isNull() ? 0.0 : v.toDouble(&isNumber);
            if (isNumber)
                sheet.setNumber(3 + r, i + 1, x);
            sum += isNumber ? x : 0.0;
            if (!column.displayFormat.isEmpty())
                sheet.setNumberFormat(3 + r, i + 1, column.displayFormat);
        }
        sums[i] = sum;
    }
    // A grid that names no totals of its own gets them from the third to the last-but-one column.
    bool namesTotals = false;
    for (int i : visible)
        namesTotals = namesTotals || all.columns.at(i).footer == DbGridColumn::Footer::Sum;
    sheet.setText(totals, 2, QStringLiteral("合计"));
    for (int c = 3; c <= n; ++c) {
        const DbGridColumn& column = all.columns.at(visible.at(c - 1));
        if (namesTotals ? column.footer != DbGridColumn::Footer::Sum : c == n)
            continue;
        if (totals > 3)
            sheet.setFormula(totals, c, sumFormula(c, 3, totals - 1), sums.at(c - 1));
        else
            sheet.setNumber(totals, c, 0);
        if (!column.displayFormat.isEmpty())
            sheet.setNumberFormat(totals, c, column.displayFormat);
    }
    const int last = qMax(1, n);
    sheet.setBold(2, 1, 2, last);
    sheet.formatBlock(2, 1, totals, last, kBlockFont, kBlockFontSize);
    return progress.step(done);
}

}  // namespace

bool WritePaySheetWorkbook(const QString& path, const GridContent& grid, const QString& title, QString* error,
                           Progress* progress)
{
    return writeWorkbook(
        path, grid.open ? grid.rowCount() : 0, progress, error,
        [&](SheetBuilder& sheet, Progress& shown) { return layOutPaySheet(sheet, grid, title, shown); });
}

// --- procedure sheet ---------------------------------------------------------------------------------------

SheetBuilder ProcedureSheet(const ProcedureSheetInput& input)
{
    SheetBuilder sheet;
    sheet.setText(1, 1, QStringLiteral("款号"));
    sheet.setTyped(1, 2, input.styleName);
    sheet.setText(2, 1, QStringLiteral("组别"));
    sheet.setTyped(2, 2, input.groupName);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c)
            sheet.setFontSize(r, c, 12);

    sheet.setText(3, 1, QStringLiteral("序号"));
    sheet.setText(4, 1, QStringLiteral("工序"));
    sheet.setText(5, 1, QStringLiteral("工价"));
    const int n = int(input.procedures.size());
    for (int i = 0; i < n; ++i) {
        const ProcedureSheetProcedure& p = input.procedures.at(i);
        sheet.setTyped(3, i + 2, p.proId);
        sheet.setTyped(4, i + 2, p.proName);
        sheet.setTyped(5, i + 2, p.unitPrice);
    }
    const int m = int(input.employees.size());
    for (int j = 0; j < m; ++j)
        sheet.setTyped(6 + j, 1, input.employees.at(j));

    sheet.setBold(3, 1, 3, n + 1);
    sheet.formatBlock(3, 1, 5 + m, n + 1, kBlockFont, kBlockFontSize);
    return sheet;
}

bool WriteProcedureSheetWorkbook(const QString& path, const ProcedureSheetInput& input, QString* error)
{
    return ProcedureSheet(input).save(path, kSheetName, error);
}

}  // namespace pw
