#pragma once
// The printed pay sheet, made from the sheet's data set and the grid's columns (no widgets): the pay
// screen's print preview and `piecework-cli print-pay` both paint it, so the PDF is what the printer gets.
//
//   piecework-cli print-pay DATAFILE YEAR MONTH [--workshop ID] --out FILE.pdf
#include <QDate>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include "ui/core/DbGridColumn.h"
#include "ui/core/SheetPrint.h"

namespace pw {

class DataSet;

// The font the sheet is printed with until the user picks another: 宋体, bold, 11 pixels (8.25 pt).
QFont DefaultPayPrintFont();

// The heading of the printed sheet and of the exports: the factory name (nothing when empty), the year with
// "年" (nothing when empty), the month text and "月份工资报表", e.g. "华丰鞋厂2026年12月份工资报表".
QString PaySheetTitle(const QString& factoryName, const QString& year, const QString& month);

// The one YearMonth of the data set's rows ("2024-03"); empty when there are none or several.
QString SheetYearMonth(DataSet& ds);

struct PayPrintHeading {
    QString factoryName;
    QString yearMonth;  // "2024-03"; its month heads the sheet
    QString workshop;   // the workshop the rows are narrowed to; empty: all
    QDate printed = QDate::currentDate();
};

// The sheet to print: the visible columns (number and name repeated on every page when the columns are
// split), the rows as the grid shows them, the totals row of the grid's footer, and the page header.
PrintSheet PaySheetPrint(DataSet& ds, const QVector<DbGridColumn>& columns, const PayPrintHeading& heading,
                         const QFont& font);

// print-pay: the pay sheet of the month (and workshop) as a PDF, laid out and painted as the preview does.
// Returns 0 done (prints the number of pages), 1 refused or failed (message on err), 2 wrong usage.
int RunPrintPayCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
