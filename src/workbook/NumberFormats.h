#pragma once
// Which number formats of a workbook show dates and times, and how such a cell reads as text. Shared by
// the .xlsx and the .xls readers.
#include <QString>

namespace pw {

// Date parts a format shows: 1 date, 2 time, 3 both, 0 not a date.
int FormatCodeDateParts(const QString& code);  // a format code ("yyyy\"年\"m\"月\"d\"日\"", "0.00", …)
int BuiltinFormatDateParts(int id);            // a builtin format number (14, 22, the East Asian 27…58, …)

// A date serial as the import sees it: "2026-03-01", "18:00:00" or "2026-03-01 12:00:00" (a date and time
// format on a whole day shows the date alone). A serial outside the calendar stays a number.
QString DateSerialText(double serial, int parts, bool date1904);

// A number cell's value as the import sees it: a whole number up to 2^53 with every digit
// ("6222021234567891"), any other number by NumberText (at most 15 significant digits).
QString CellNumberText(double value);

// The code of a builtin number format that shows numbers plainly (1 "0", 2 "0.00", 3 "#,##0",
// 4 "#,##0.00", 49 "@"); empty for General and the others.
QString BuiltinFormatCode(int id);

// The text a number format shows for a number, for plain formats: digits with zero padding ("000" → "007"),
// decimals ("0.00" → "12.50"), thousands separators ("#,##0"), quoted or escaped literal text around them,
// a section for negative numbers and colours. Empty for General, text and every other format (percent,
// exponent, fraction, conditions, dates): the value's own text applies.
QString NumberShownText(double value, const QString& code);

}  // namespace pw
