#pragma once
// Key counters: the last key an AutoNumber key handed out, per table. A deleted key is never handed out again,
// so moving a factory to another database moves the counters with the rows. A data file keeps them in
// sqlite_sequence; a server in the sequences of its identity columns.
#include <QMap>
#include <QSqlDatabase>
#include <QString>

namespace pw {

// Table name (as the engine names it) → the last key handed out (0 when none yet). False with *error when the
// engine could not be read.
bool ReadKeyCounters(QSqlDatabase db, QMap<QString, qint64>* counters, QString* error);

// Sets the counter of each named table (names matched without regard to letter case) to the given value; a
// table without a counter on this engine is an error. Runs inside the caller's transaction.
bool WriteKeyCounters(QSqlDatabase db, const QMap<QString, qint64>& counters, QString* error);

// A table or column name as a statement may carry it on either engine: plain names as they stand (the engines
// compare them without regard to case), others ("1".."90") quoted.
QString SqlName(const QString& name);

}  // namespace pw
