#pragma once
// The exports called with a grid widget: they read the grid's columns (or, before columns are set, the
// fields it shows) and its data set.
#include <QString>

namespace pw {

class DbGrid;

QString ExportGridToExcel(const DbGrid* grid, const QString& title);
QString ExportGridToExcel(const DbGrid* grid, const QString& title, const DbGrid* second, const QString& secondTitle);
bool ExportGridToWord(const DbGrid* grid, const QString& title, bool withTotals);
QString ExportPaySheet(const DbGrid* grid, const QString& title);

}  // namespace pw
