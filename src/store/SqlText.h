#pragma once
// Typed SQL text cut into statements the way the database reads it: quoted strings and names, comments and
// trigger bodies keep their semicolons.
#include <QStringList>

namespace pw {

// The statements of the text, each without its closing ";". Pieces that hold only blanks, comments and
// semicolons are no statements (a comment after the last ";" adds none). A last statement without its ";"
// is taken as it stands.
QStringList SqlStatements(const QString& text);

}  // namespace pw
