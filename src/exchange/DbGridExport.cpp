#include "exchange/DbGridExport.h"

#include "exchange/ExcelExport.h"
#include "exchange/WordExport.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

GridContent contentOf(const DbGrid* grid)
{
    if (!grid || !grid->dataSet() || !grid->dataSet()->isActive())
        return GridContent();
    DataSet& ds = *grid->dataSet();
    const QVector<DbGridColumn> columns = grid->columns().isEmpty() ? DbGrid::columnsFromFields(ds) : grid->columns();
    return GridContentFromDataSet(ds, columns);
}

}  // namespace

QString ExportGridToExcel(const DbGrid* grid, const QString& title)
{
    return ExportGridToExcel(contentOf(grid), title);
}

QString ExportGridToExcel(const DbGrid* grid, const QString& title, const DbGrid* second, const QString& secondTitle)
{
    return ExportGridToExcel(contentOf(grid), title, contentOf(second), secondTitle);
}

bool ExportGridToWord(const DbGrid* grid, const QString& title, bool withTotals)
{
    return ExportGridToWord(contentOf(grid), title, withTotals);
}

QString ExportPaySheet(const DbGrid* grid, const QString& title)
{
    return ExportPaySheet(contentOf(grid), title);
}

}  // namespace pw
