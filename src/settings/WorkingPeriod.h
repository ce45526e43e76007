#pragma once
// The working period: the year and month the month-based screens start from, kept per user under
// "\Software\Tarlen\Pay" as the string values "Year" and "Month".
#include <QString>

namespace pw {

struct WorkingPeriod {
    QString year;   // four digits as typed, e.g. "2024"
    QString month;  // two digits "01".."12" (a stored value is returned as stored, e.g. "13")
};

// Opens the key (creating it when missing) and reads "Year" and "Month". A year or month that is blank gives
// today's year or month (yyyy-mm-dd characters 1-4 and 6-7). Stored texts are returned as stored.
WorkingPeriod ReadWorkingPeriod();

// A month of one character (surrounding blanks removed) gets a leading "0"; otherwise both texts are stored
// unchanged and unvalidated. Nothing happens when the key cannot be opened.
void StoreWorkingPeriod(const QString& year, const QString& month);

}  // namespace pw
