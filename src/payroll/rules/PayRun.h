#pragma once
// The monthly pay run: rebuilds the pay sheet TPay for one month. No widgets.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace pw {

// Progress of a run: called with 0 before the first row and after every written row. Returning false
// cancels the run: everything is rolled back and the previous sheet stays.
using PayRunProgress = std::function<bool(int done, int total)>;

struct PayRunResult {
    bool ok = false;  // the new sheet is in TPay
    int rows = 0;     // rows written
    QString message;  // why nothing changed: "员工为空!", a bad month, a cancel, a database error
};

// The month is read from the year and month texts as YearMonth reads them (a month typed as 3 is "2024-03", the
// form the piece work is kept in); texts that name no month are refused with a message for the user, and
// nothing is read or written then.
// Pays every employee in service, and every employee out of service whose leaving date falls within the
// month, whose workshop exists. Rows are numbered 1..n in the text order of the employees' numbers and
// carry the month's piece-rate wage to the fen (0 when none). Emptying TPay and filling it is one
// transaction: when anything fails, or the progress callback cancels, TPay keeps the previous sheet exactly.
PayRunResult RunPayRun(QSqlDatabase db, const QString& year, const QString& month, const PayRunProgress& progress = {});

}  // namespace pw
