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
    int typed = 0;    // rows of the month with typed entries on the previous sheet (when they were to be kept)
    int kept = 0;     // of them, the rows whose entries went over to the new sheet
    QString message;  // why nothing changed: "员工为空!", a bad month, a cancel, a database error
};

// What the sheet holds typed by hand: rows with an amount in a pay column not computed by a rule, a remark or a
// signature.
struct TypedOnSheet {
    int rows = 0;
    QString yearMonth;  // the one month of those rows; empty when none or several
};
// false with *message when the sheet cannot be read.
bool TypedOnPaySheet(QSqlDatabase db, TypedOnSheet& typed, QString* message);

// The month is read from the year and month texts as YearMonth reads them (a month typed as 3 is "2024-03", the
// form the piece work is kept in); texts that name no month are refused with a message for the user, and
// nothing is read or written then.
// Pays every employee in service, and every employee out of service whose leaving date falls within the
// month, whose workshop exists. An employee out of service whose leaving date is not stored as "yyyy-mm-dd"
// (text no date rule reads, left by an older program) refuses the run with a message naming each such worker:
// whether they belong to the month cannot be told, and a sheet silently without them would be paid as it is.
// Rows are numbered 1..n in the text order of the employees' numbers and carry the month's piece-rate wage to
// the fen (0 when none). Emptying TPay and filling it is one transaction: when anything fails, or the progress
// callback cancels, TPay keeps the previous sheet exactly.
// With keepTyped, the typed entries (the pay columns not computed by a rule, 备注, 签名) of the previous sheet's rows
// of the same month go over to the new rows of the same employee: by the employee's key (TPay.EmployeeID), or, for
// a row without it (an older sheet), by name and workshop with one row each on both sheets.
// Then the pay columns given to a rule are computed (PayRuleRun.h); without any, the sheet is what it always was.
PayRunResult RunPayRun(QSqlDatabase db, const QString& year, const QString& month, const PayRunProgress& progress = {},
                       bool keepTyped = false);

}  // namespace pw
