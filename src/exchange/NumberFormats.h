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

}  // namespace pw
