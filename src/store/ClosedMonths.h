#pragma once
// Closed months (结账): a month whose pay is settled. Its piece work, its archived pay sheets and everything that
// would change what it paid are refused, by every path of the program (through RefuseIfClosed, before anything is
// written) and, as a last guard for other programs, by triggers of the database itself (schema.sql, and on a
// server the guard function made by ClosedMonthGuardStatements). The history of closing and reopening is the
// table TMonthClose: one row each time, never changed; a month is closed while its latest row says so.
#include "store/YearMonth.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pw {

// "2026年12月已结账：更正请记入本月，或由会计反结账"
QString ClosedMonthMessage(const YearMonth& ym);

// Whether the month is closed. A database that cannot be read (or an older file without the closing table)
// counts as open here: RefuseIfClosed is the check for writers.
bool MonthIsClosed(QSqlDatabase db, const YearMonth& ym);

// For every path that writes into a month: true when the write must not go on, with *error the message for the
// user (ClosedMonthMessage, or the database's error when the closing table cannot be read). False: go on.
// Call it inside the write's transaction, so that a month closed meanwhile by another program is seen.
bool RefuseIfClosed(QSqlDatabase db, const YearMonth& ym, QString* error);
// The same for a month as stored ("2026-12"); text that is no month is never closed.
bool RefuseIfClosed(QSqlDatabase db, const QString& storedYearMonth, QString* error);

// The closed months ("2026-11", "2026-12"), oldest first; empty on a read error (then *error says why).
QStringList ClosedMonths(QSqlDatabase db, QString* error = nullptr);

// Refused when any month is closed: for the deletions that empty whole tables. True when refused.
bool RefuseIfAnyClosed(QSqlDatabase db, QString* error);

// The statements that make a server's guard: a function refusing writes of closed months (naming the month in
// the same words as ClosedMonthMessage) and its triggers on TTaskList and TPayBak, and the guard keeping
// TMonthClose's rows as they were written. For a new server database and the upgrade of an older one.
QStringList ClosedMonthGuardStatements();

// The statements that make a server's guard of prices reaching closed months (as the file's triggers on
// TProcedurePrice and TProcedure.UnitPrice do), after the price tables exist.
QStringList PriceGuardStatements();

}  // namespace pw
