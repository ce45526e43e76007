#pragma once
#include "shell/settings/WorkingPeriod.h"
// The monthly pay run: rebuilds the pay sheet TPay for one month. No widgets.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace pw {

// The pay month as the boxes give it. A year that is not four digits or a month that is not a number from
// 1 to 12 is refused with a message for the user; nothing is read or written then.
struct PayMonth {
    QString year;          // as typed, four digits
    QString month;         // as typed ("03", or "3" when the box was not left)
    int yearNumber = 0;
    int monthNumber = 0;

    QString yearMonth() const { return year + QLatin1Char('-') + month; }   // "2003-12"
    QDate start() const { return QDate(yearNumber, monthNumber, 1); }
    // The first day of the next month; for December the first of January of the next year.
    QDate nextStart() const { return start().addMonths(1); }
};

// Parses the year and month boxes; false and *message when they do not name a month.
bool ParsePayMonth(const QString& year, const QString& month, PayMonth* out, QString* message);

// PadMonthText, the month box's padding, is in shell/settings/WorkingPeriod.h.

// Progress of a run: called with 0 before the first row and after every written row. Returning false
// cancels the run: everything is rolled back and the previous sheet stays.
using PayRunProgress = std::function<bool(int done, int total)>;

struct PayRunResult {
    bool ok = false;       // the new sheet is in TPay
    int rows = 0;          // rows written
    QString message;       // why nothing changed: "员工为空!", a bad month, a cancel, a database error
};

// Pays every employee in service, and every employee out of service whose leaving date falls within the
// month, whose workshop exists. Rows are numbered 1..n in the text order of the employees' numbers and
// carry the month's piece-rate wage (0 when none). Emptying TPay and filling it is one transaction: when
// anything fails, or the progress callback cancels, TPay keeps the previous sheet exactly.
PayRunResult RunPayRun(QSqlDatabase db, const QString& year, const QString& month,
                       const PayRunProgress& progress = {});

}  // namespace pw
