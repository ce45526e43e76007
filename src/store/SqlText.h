#pragma once
// Typed SQL text cut into statements the way the database reads it: quoted strings and names, comments and
// trigger bodies keep their semicolons.
#include <QStringList>

namespace pw {

// The statements of the text, each without its closing ";". Pieces that hold only blanks, comments and
// semicolons are no statements (a comment after the last ";" adds none). A last statement without its ";"
// is taken as it stands.
QStringList SqlStatements(const QString& text);

// A column's name for a statement, read alike on a file and on a server: names of digits ("1" .. "90") quoted,
// others unquoted (a server keeps the schema's names in lower case, and folds unquoted names to it).
QString SqlColumnName(const QString& column);

}  // namespace pw
