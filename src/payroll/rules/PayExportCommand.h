#pragma once
// The pay sheet's data set and grid columns, shared by the pay screen and the command-line export, and the
// command `piecework-cli export-pay DATAFILE --title TITLE [--workshop ID] --out FILE.xlsx`.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariantList>
#include <QVector>

#include "payroll/rules/PaySheet.h"
#include "ui/core/DbGridColumn.h"

namespace pw {

class DataSet;

// Sets ds up on TPay (written by rowid, ordered by EmployeeNo, optionally narrowed by a fixed where clause
// with bound parameters): labels and display formats of the pay grid's columns, and the calculated net
// pay "TruePay" from setup's signs. setup must outlive ds; after the signs change call ds.recalculate().
void PreparePayDataSet(DataSet& ds, const PayColumnSetup* setup, const QString& whereClause = {},
                       const QVariantList& params = {});

// Labels and formats of the stored fields (they exist once ds has been opened); call after the first open.
void LabelPayFields(DataSet& ds);

// The 46 grid columns in order, the numbered ones titled and shown as setup says. Widths given in
// characters become charWidth pixels each (plus a little room). The footer reads "合计" under the name and
// sums the base wage, the piece-rate wage, the thirty pay columns and the net pay.
QVector<DbGridColumn> PayGridColumns(const PayColumnSetup& setup, int charWidth = 8);

// export-pay: writes the pay sheet's visible columns (per TTitle, with the net pay) into FILE.xlsx in the
// pay-sheet layout. Without --workshop every row of the sheet is written. Returns 0 done, 1 failed
// (message on err), 2 wrong usage.
int RunExportPayCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
