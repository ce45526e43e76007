#pragma once
// Closing a paid month (结账) and reopening it (反结账). No widgets: the pay screen and the command-line companion
// gather the month, the login and the reason. The check every writer asks is store/ClosedMonths.h.
#include "store/YearMonth.h"

#include <QSqlDatabase>
#include <QString>

namespace pw {

struct MonthCloseResult {
    bool ok = false;  // the month is now closed (or reopened)
    QString message;  // what was done, or why nothing was
};

// Whether the whole month is archived: the archive holds the month, and the sheet, when it holds rows of the
// month, holds exactly the archived rows (every workshop archived, nothing typed since). False with *why (for
// the user) otherwise, or the database's error.
bool PayMonthArchived(QSqlDatabase db, const YearMonth& ym, QString* why);

// Closes the month (year and month texts as the boxes hold them): refused when it is closed already or not
// wholly archived. One row of TMonthClose with who and when, written under the write lock, so that two programs
// closing at once close it once.
MonthCloseResult CloseMonth(QSqlDatabase db, const QString& year, const QString& month, const QString& who);

// Reopens a closed month, with the reason (required, at most 255 characters) kept in TMonthClose.
MonthCloseResult ReopenMonth(QSqlDatabase db, const QString& year, const QString& month, const QString& who,
                             const QString& reason);

}  // namespace pw
