/*
 * Reads a cell's number format to learn whether its number means a date, a time or both, then
 * writes such a serial as text. The two lookups, one for builtin numbers and one for format codes,
 * return the same bit mask: 1 for a date, 2 for a time, 3 for both and 0 for a plain number.
 * DateSerialText takes that mask as its parts argument and leaves the calendar arithmetic to
 * SerialToDateTime.
 */
#include "exchange/NumberFormats.h"

#include <QDateTime>

#include "exchange/TypedValue.h"

namespace pw {

int BuiltinFormatDateParts(int id)
{
    // The builtin date and time formats, the East Asian ones included; of them 22 shows both parts.
    const bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    if (!date)
        return 0;
    const bool timeOnly = (id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33;
    return timeOnly ? 2 : (id == 22 ? 3 : 1);
}

int FormatCodeDateParts(const QString& code)
{
    int parts = 0;
    bool inQuote = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (inQuote) {
            if (c == QLatin1Char('"'))
                inQuote = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The next character is a literal, a padding width or a fill character. Without the
            // skip, the d of "\d" would count as a day.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                break;
            // "[h]" or "[mm]" means elapsed time. Other brackets are passed over whole, or the d
            // in "[Red]" would make a number format a date.
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m")
                || inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                parts |= 2;
            i = close;
        } else if (c == QLatin1Char(';')) {
            break;  // the first section decides
        } else {
            const QChar l = c.toLower();
            if (l == QLatin1Char('y') || l == QLatin1Char('d'))
                parts |= 1;
            else if (l == QLatin1Char('h') || l == QLatin1Char('s'))
                parts |= 2;
            else if (l == QLatin1Char('m'))
                parts |= 4;  // month or minute, decided below
        }
    }
    // "h:mm" gives 2|4 and ends as 2; "yyyy-mm" gives 1|4 and ends as 1; a lone "m" becomes a
    // date.
    if (parts & 4) {
        parts &= ~4;
        if (!(parts & 2))
            parts |= 1;
    }
    return parts;
}

QString DateSerialText(double serial, int parts, bool date1904)
{
    const QDateTime dt = SerialToDateTime(serial, date1904);
    if (!dt.isValid())
        return NumberText(serial);
    // Tested before the midnight case, so a time format shows 0.0 as "00:00:00".
    if (parts == 2)
        return dt.time().toString(QStringLiteral("hh:mm:ss"));
    if (parts == 1 || dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace pw
