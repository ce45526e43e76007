#pragma once
// The tables and columns every data file must have for the program to work on it. The columns the start-up
// upgrade adds to files of earlier versions are not among them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pw {

// The missing ones as "Table" (a whole table) or "Table.Column", in the order of the schema; reads only.
// Empty when nothing is missing; *error holds the database's message when the file could not be read.
QStringList MissingRequiredColumns(QSqlDatabase db, QString* error = nullptr);

// False, with *error naming what is missing, when the data file lacks a table or column the program needs.
bool CheckRequiredColumns(QSqlDatabase db, QString* error);

}  // namespace pw
