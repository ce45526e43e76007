#pragma once
// The screens' exports: each writes a new workbook (or document) into the temporary folder and shows it
// (ShowExportedFile). A grid whose data set is not open writes and shows nothing; a writing error is shown
// through the Prompter and nothing is opened. The workbooks return the path written (empty when nothing was
// written). The exports called with a grid widget read the grid's columns (or, before columns are set, the
// fields it shows) and its data set.
#include <QString>
#include <QVector>
#include <functional>

#include "exchange/ExcelExport.h"

namespace pw {

class DataSet;
class DbGrid;

// Writes a new workbook named after title into the temporary folder through write and shows it; a failure
// is shown through the Prompter and the file removed. Returns the path written, empty when none.
QString ExportWorkbook(const QString& title, const std::function<bool(const QString& path, QString* error)>& write);

QString ExportGridToExcel(const GridContent& grid, const QString& title);
QString ExportGridToExcel(const GridContent& grid, const QString& title, const GridContent& second,
                          const QString& secondTitle);
QString ExportGridToExcel(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title);
QString ExportGridToExcel(const DbGrid* grid, const QString& title);
QString ExportGridToExcel(const DbGrid* grid, const QString& title, const DbGrid* second, const QString& secondTitle);

QString ExportPaySheet(const GridContent& grid, const QString& title);
QString ExportPaySheet(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title);
QString ExportPaySheet(const DbGrid* grid, const QString& title);

QString ExportProcedureSheet(const ProcedureSheetInput& input);

bool ExportGridToWord(const DbGrid* grid, const QString& title, bool withTotals);

}  // namespace pw
