#pragma once
// Tables beside the given ones that an older data file or server database lacks, made at opening from the
// schema script's own statements (the table and the indexes on it), so that the two never differ.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pw {

// Makes each named table of the schema script that the database lacks, with its indexes; all of them in one
// transaction, probed again under the write lock, so that two programs opening the same old file at once make
// them once. false and *error (the database's message) when a statement fails: nothing is made then.
bool AddMissingTables(QSqlDatabase db, const QStringList& tables, QString* error);

// The statements of the schema script that make the table and its indexes, in script order.
QStringList TableStatements(const QString& table);

}  // namespace pw
