#pragma once
// Commands of the command-line companion for the pay rules:
//
//   payrules DATAFILE [--month YEAR MONTH]             the columns' rules and marks, every dated setting, and
//                                                      the settings in force in the month (the latest when none)
//   payrules DATAFILE set NAME VALUE --from YEAR MONTH  a setting in force from the month on
//   payrules DATAFILE column N RULE                    pay column N computed by RULE (typed: by hand again)
//   payrules DATAFILE mark N MARK 0|1                  marks typed column N (income, earnings, damages,
//                                                      tax-deduction)
//   payrules DATAFILE recompute YEAR MONTH [N]         the rule columns (or column N) of the month's sheet
//                                                      computed again, typed columns untouched; prints the rows
//   employee-pay DATAFILE --employee ID [--si-base X] [--special-deduction X] [--deduct-60000 0|1]
//                --from YEAR MONTH
//   attendance DATAFILE YEAR MONTH --employee ID --days D --of N
//   attendance DATAFILE YEAR MONTH --file F --sheet S [--from-row R] --map EmployeeNo=COL --map Days=COL
//              (--map Due=COL | --of N)
//   tax-sheet DATAFILE YEAR MONTH --out FILE.xlsx      the month's income tax by cumulative withholding per
//                                                      worker (income, shares, deductions, cumulative figures,
//                                                      tax), with the contribution base and shares
//
// Exit status: 0 done, 1 refused or failed (message on err, nothing stored), 2 wrong usage.
#include "store/YearMonth.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace pw {

QStringList PayRuleCommandNames();  // "payrules", "employee-pay", "attendance", "tax-sheet"
int RunPayRuleCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err);

// Writes the month's tax sheet (as tax-sheet does) to the workbook at `path`: *rows the workers listed,
// *unmatched the pay rows without a worker. false and *message when the month has no pay or the file fails.
bool WriteTaxSheet(QSqlDatabase db, const YearMonth& month, const QString& path, int* rows, QStringList* unmatched,
                   QString* message);

}  // namespace pw
