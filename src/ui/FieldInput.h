#pragma once
// Turning what the user typed into a field's value, and a value into the text shown for editing.
// Shared by the grid's cell editors and the record inspector so both accept and refuse the same input.
#include <QString>
#include <QVariant>

namespace pw {

class Field;

struct ParsedInput {
    bool ok = false;
    QVariant value;  // null for an empty number or date
    QString error;   // the message to show when !ok
};

ParsedInput parseFieldInput(const Field& field, const QString& text);
QString fieldEditText(const Field& field, const QVariant& value);
QString fieldDisplayText(const Field& field, const QVariant& value, const QString& formatOverride);
bool isNumericType(int metaType);

struct DbGridColumn;
// The text of a column's footer: a sum in the column's footer format (else its display format, else the
// field's), a count, or the fixed text. field may be null (then a sum shows plainly).
QString footerDisplayText(const DbGridColumn& column, const Field* field, double sum, int count);

}  // namespace pw
