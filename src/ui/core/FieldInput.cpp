/*
 * Turns a column's footer setting and the sum or count its caller has worked out into the text
 * shown.
 */
#include "ui/core/FieldInput.h"

#include "store/DataSet.h"
#include "ui/core/DbGridColumn.h"

namespace pw {

QString footerDisplayText(const DbGridColumn& column, const Field* field, double sum, int count)
{
    switch (column.footer) {
    case DbGridColumn::Footer::None:
        return {};
    case DbGridColumn::Footer::Text:
        return column.footerText;
    case DbGridColumn::Footer::Count:
        return QString::number(count);
    case DbGridColumn::Footer::Sum:
        break;
    }
    QString fmt = !column.footerFormat.isEmpty() ? column.footerFormat : column.displayFormat;
    if (fmt.isEmpty() && field)
        fmt = field->displayFormat;
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    if (fmt.isEmpty())
        return QString::number(sum, 'g', 15);
    // Works on a copy typed Double, so a sum is formatted as a fraction even for a whole-number
    // field.
    Field plain = field ? *field : Field();
    plain.type = QMetaType::Double;
    return fieldDisplayText(plain, sum, fmt);
}

}  // namespace pw
