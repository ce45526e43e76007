#pragma once
// The pay columns computed by rules on a month's pay sheet (TPay): every worker's inputs read once (the sheet's
// row, attendance, dated fields, overtime rows, the year to date of the closed months' archived sheets by the
// worker's key), computed by ComputePayMonth and written to the rule columns only. No widgets.
#include "payroll/rules/PayRuleStore.h"
#include "payroll/rules/PayRules.h"
#include "store/YearMonth.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace pw {

struct RuleSheetRow {
    qint64 employeeId = 0;
    qint64 sheetRow = 0;  // the row's key in TPay (rowid)
    int rowNo = 0;        // 序号 on the sheet
    QString employee;
    QString groupName;
    PayMonthInput in;
    PayMonthResult out;
};

struct RuleSheet {
    PayColumnRules rules;
    PayRuleSettings settings;
    QVector<RuleSheetRow> rows;  // in sheet order; rows without a worker's key are left out
    QStringList unmatched;       // names of the sheet's rows without a worker's key
};

// Whether any pay column is given to a rule (false: the pay run is what it was before the rules).
bool AnyRuleColumn(const PayColumnRules& rules);

// The month's rows of TPay with every rule computed (nothing written). false and *message when unreadable.
bool ComputeRuleSheet(QSqlDatabase db, const YearMonth& month, RuleSheet& sheet, QString* message);

// Writes the rule columns of the month's rows of TPay (only pay column onlyColumn when it is 1..30 and a rule
// column; 0: every rule column); typed columns, 备注 and 签名 stay as they are. In the caller's transaction or one
// of its own; a sheet without rule columns is left as it is. *rows: the rows written.
bool WriteRuleColumns(QSqlDatabase db, const YearMonth& month, int onlyColumn, QString* message, int* rows = nullptr);

// "重新计算本列": WriteRuleColumns on the sheet as it stands, refused for a closed month (its sheet is shown as it was
// paid).
bool RecomputeRuleColumns(QSqlDatabase db, const YearMonth& month, int onlyColumn, QString* message,
                          int* rows = nullptr);

// The amount a rule column holds for a computed row (positive: its sign in TTitle adds or subtracts it).
Fen RuleColumnAmount(PayRule rule, const PayMonthResult& r);

}  // namespace pw
