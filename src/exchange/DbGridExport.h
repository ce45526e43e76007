#pragma once
// The screens' exports: each asks where to save (AskExportPath: a name made from its title, in the documents
// folder), writes a new workbook (or document) there and shows it (ShowExportedFile). A cancelled dialog writes
// nothing. A grid whose data set is not open writes and shows nothing; a writing error is shown
// through the Prompter and nothing is opened. The workbooks return the path written (empty when nothing was
// written). The exports called with a grid widget read the grid's columns (or, before columns are set, the
// fields it shows) and its data set.
#include <QString>
#include <QVector>
#include <functional>

#include "exchange/rules/ExcelExport.h"

namespace pw {

class DataSet;
class DbGrid;
class Progress;

// Asks where to save a new workbook named after title, writes it through write and shows it; a failure
// is shown through the Prompter and the file removed. Returns the path written, empty when none.
QString ExportWorkbook(const QString& title, const std::function<bool(const QString& path, QString* error)>& write);
// The same, write given the export's progress (a dialog, with a cancel button while stopping leaves no file).
// Cancelled: no message, no file, an earlier file of the name as it was.
QString ExportWorkbook(const QString& title,
                       const std::function<bool(const QString& path, QString* error, Progress* progress)>& write);

// The title of an export of the grid's data: what the screen that owns the data set says it holds (its
// Q_INVOKABLE QString exportTitle()), else that screen's caption.
QString ExportTitleOf(const DbGrid* grid);

// The tooltip of an export button, whatever its caption says ("导入excel" names an export): a workbook or,
// with document, a document.
QString ExportToolTip(bool document = false);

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
