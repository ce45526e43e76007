#pragma once
// How a text shown in a grid becomes a cell value "as if typed", and how a cell number is shown "as typed".
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace pw {

struct TypedValue {
    enum class Kind { Empty, Text, Number, Date, DateTime, Time };
    Kind kind = Kind::Empty;
    QString text;        // Text
    double number = 0;   // Number
    QDateTime dateTime;  // Date, DateTime (date part only for Date), Time (time part on 1899-12-31)
};

// Reads a text the way a spreadsheet reads what is typed into a cell: "12.500" → 12.5, "-3", "1,234.5",
// "1.5E3", "2026-03-01", "2026/3/1", "2026-03-01 08:30:00", "08:30" become numbers, dates and times.
// A text that a number would not hold exactly stays text: leading zeros ("001"), more than 15 significant
// digits (card and account numbers), and anything else that is not plainly a number or a date.
TypedValue ParseTyped(const QString& text);

// The shortest plain form of a number as one would type it: at most 15 significant digits, no exponent,
// no trailing zeros ("12.5", "0.3" for 0.1 + 0.2, "100000000000000000000", "0.0000001").
QString NumberText(double value);

// The plain edit text of a value: numbers by NumberText, dates as yyyy-MM-dd (with hh:mm:ss when a time
// is set), booleans as True/False, null as empty, everything else as its text.
QString PlainText(const QVariant& value);

// Spreadsheet date serial (days since 1899-12-30, fractional time) and back.
double DateTimeToSerial(const QDateTime& dateTime);
QDateTime SerialToDateTime(double serial, bool date1904 = false);

}  // namespace pw
