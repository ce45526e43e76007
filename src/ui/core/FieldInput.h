#pragma once
// A grid column's footer text. How a field's typed text is read and its value shown is store/FieldText.h,
// shared by the grid's cell editors, the record inspector and the record engine.
#include "store/FieldText.h"

#include <QString>

namespace pw {

class Field;

struct DbGridColumn;
// The text of a column's footer: a sum in the column's footer format (else its display format, else the
// field's), a count, or the fixed text. field may be null (then a sum shows plainly).
QString footerDisplayText(const DbGridColumn& column, const Field* field, double sum, int count);

}  // namespace pw
