#pragma once
// The pay strips and piece-work statements without a window:
//
//   piecework-cli payslips DATAFILE YEAR MONTH [--workshop ID] --out FILE.pdf|FILE.xlsx
//   piecework-cli statement DATAFILE YEAR MONTH [--employee ID | --workshop ID] --out FILE.pdf|FILE.xlsx
//
// The format follows the output's extension. Nothing is written when the month has no pay sheet, and the
// data file itself is never a target.
#include <QStringList>
#include <QTextStream>

namespace pw {

// Return 0 done (prints the number of strips or statements), 1 refused or failed (message on err), 2 wrong usage.
int RunPayslipsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int RunStatementCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
