/*
 * Turns the number of a cell into text according to its number format. The two date-part functions
 * reduce a builtin id or a format code to a mask, 1 for date and 2 for time, which
 * DateSerialText() uses to write a serial. For plain numeric codes NumberShownText() splits the
 * code into sections, has parseSection() break the one that fits the value's sign into a
 * PlainSection, and builds the digits from it. An empty result there means the format is not
 * handled and the value's own text applies.
 */
#include "workbook/NumberFormats.h"

#include <QDateTime>
#include <cmath>

#include "workbook/TypedValue.h"

namespace pw {

int BuiltinFormatDateParts(int id)
{
    // The builtin date and time formats, the East Asian ones included; of them 22 shows both parts.
    const bool date =
        (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    if (!date)
        return 0;
    // 32 and 33 lie inside the 27 to 36 date range, so they are picked out here: 33 gives 2, while
    // its neighbour 31 gives 1.
    const bool timeOnly = (id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33;
    return timeOnly ? 2 : (id == 22 ? 3 : 1);
}

// Scans the code for date letters outside literals and sets a bit for each kind found. "yyyy-mm-dd
// hh:mm" collects 1, 4 and 2 and ends as 3; "0.00" collects nothing and gives 0.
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
            // The character after any of these is a literal, a width or a fill character, so it is
            // skipped: the d in "\d" is no day.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // A bracketed h, m or s is elapsed time, as in "[h]:mm". Other brackets are stepped
            // over whole, or the d of "[Red]" would make a number format look like a date.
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
    // An m beside hours or seconds adds nothing, since the time or date letters already tell the
    // parts: "mm:ss" gives 2. Without them it is a month, so "mmm" gives 1.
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
    // The whole days of the serial are dropped here: 1.75 shows as "18:00:00".
    if (parts == 2)
        return dt.time().toString(QStringLiteral("hh:mm:ss"));
    if (parts == 1 || dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString CellNumberText(double value)
{
    constexpr double kExact = 9007199254740992.0;  // 2^53: every whole number up to it is held exactly
    // The 2^53 bound also keeps the cast to qint64 in range. Zero, fractions and non-finite values
    // go to NumberText().
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= kExact && value != 0)
        return QString::number(qint64(value));
    return NumberText(value);
}

QString BuiltinFormatCode(int id)
{
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 49:
        return QStringLiteral("@");
    default:
        return QString();
    }
}

namespace {

// One section of a plain number format: literal text, a digit pattern, literal text.
struct PlainSection {
    // The code "No. "#,##0.0# gives the prefix No. with its space, one integer zero, one decimal
    // zero, one decimal hash and grouping.
    QString prefix, suffix;
    int integerZeros = 0;   // '0' before the point: the least number of integer digits
    int decimalZeros = 0;   // '0' after the point: decimals always shown
    int decimalHashes = 0;  // '#' after the point: decimals shown when not zero
    bool grouping = false;  // a ',' between digit places
};

// Reads one section from left to right as prefix, one digit pattern, suffix. False means the
// section holds something with no plain reading, and out may then be partly filled.
bool parseSection(const QString& code, PlainSection& out)
{
    bool inDigits = false, afterDigits = false, afterPoint = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        QString literal;
        if (c == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                return false;
            literal = code.mid(i + 1, close - i - 1);
            i = close;
        } else if (c == QLatin1Char('\\')) {
            if (++i >= code.size())
                return false;
            literal = code.at(i);
        } else if (c == QLatin1Char('[')) {
            // A colour is only how it looks; a condition or a locale changes what it shows.
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            const QString inner = code.mid(i + 1, close - i - 1);
            // Letters alone pass, so "[Red]" is ignored while "[>100]" and "[$-804]" refuse the
            // section.
            for (const QChar k : inner)
                if (!k.isLetter())
                    return false;
            i = close;
            // Skips the literal handling below, so a colour does not end the digit pattern.
            continue;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !afterDigits) {
            inDigits = true;
            if (afterPoint)
                (c == QLatin1Char('0') ? out.decimalZeros : out.decimalHashes)++;
            else if (c == QLatin1Char('0'))
                ++out.integerZeros;
            else if (out.integerZeros > 0)
                return false;  // "0#": no plain reading
            if (afterPoint && c == QLatin1Char('0') && out.decimalHashes > 0)
                return false;  // "0.#0"
            continue;
        } else if (c == QLatin1Char('.') && inDigits && !afterPoint && !afterDigits) {
            afterPoint = true;
            continue;
        } else if (c == QLatin1Char(',') && inDigits && !afterPoint && !afterDigits) {
            out.grouping = true;
            continue;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(' ')
                   || c == QLatin1Char('+') || c == QLatin1Char(':') || c == QLatin1Char('$') || c.unicode() >= 0x80) {
            literal = c;
        } else {
            return false;  // %, E, ?, /, @, *, _, dates and the like
        }
        // The first literal after a digit closes the pattern for good. A later digit place then
        // matches no branch above and is refused, as in "000-0000".
        if (inDigits) {
            afterDigits = true;
            inDigits = false;
        }
        (afterDigits ? out.suffix : out.prefix) += literal;
    }
    // A section without a digit place, such as an empty one or one of quoted text alone, is
    // refused.
    return inDigits || afterDigits;
}

}  // namespace

QString NumberShownText(double value, const QString& code)
{
    if (!std::isfinite(value) || code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return QString();
    // Sections: positive;negative;zero;text. Quoted semicolons are text.
    QStringList sections;
    QString current;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // The pair is copied whole, so an escaped semicolon does not split and an escaped quote
        // does not toggle quoted. The backslash stays because parseSection() resolves it.
        if (c == QLatin1Char('\\') && i + 1 < code.size()) {
            current += c;
            current += code.at(++i);
            continue;
        }
        if (c == QLatin1Char(';') && !quoted) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    int which = 0;
    if (value < 0 && sections.size() >= 2)
        which = 1;
    else if (value == 0 && sections.size() >= 3)
        which = 2;
    PlainSection s;
    if (!parseSection(sections.at(which), s))
        return QString();
    // A separate negative section brings its own marks: -5 gives "(5)" with "0;(0)" but "-5" with
    // "0".
    const bool minus = value < 0 && which == 0;

    // Rounded half away from zero at the decimals shown, as the number is shown; whole numbers past 2^53
    // are not held exactly and keep their own text.
    const int decimals = s.decimalZeros + s.decimalHashes;
    if (decimals > 15)
        return QString();
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
    // Written as a negated comparison so that an infinite product is refused too, before the cast
    // below.
    if (!(scaled <= 9007199254740992.0))
        return QString();
    QString digits = QString::number(qint64(scaled));
    // Pads so that at least one integer digit is left of the decimals: 0.05 with "0.00" scales to
    // 5, becomes "005" and splits into "0" and "05".
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals - digits.size() + 1, QLatin1Char('0')));
    QString integer = digits.left(digits.size() - decimals);
    QString fraction = digits.right(decimals);
    while (fraction.size() > s.decimalZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // A lone zero is dropped and returns only if the code asks for it: 0.5 shows ".5" with "#.0"
    // and "0.5" with "0.0".
    if (integer == QLatin1String("0"))
        integer.clear();
    if (integer.size() < s.integerZeros)
        integer.prepend(QString(s.integerZeros - integer.size(), QLatin1Char('0')));
    // Counts from the right, after the padding: "1234567" becomes "1234,567" and then "1,234,567";
    // 7 with "0,000" becomes "0,007".
    if (s.grouping)
        for (int i = int(integer.size()) - 3; i > 0; i -= 3)
            integer.insert(i, QLatin1Char(','));
    QString text = s.prefix + integer;
    if (!fraction.isEmpty() || s.decimalZeros > 0)
        text += QLatin1Char('.') + fraction;
    text += s.suffix;
    // A negative value that rounds to zero loses its sign: -0.001 with "0.00" gives "0.00".
    return minus && scaled != 0 ? QLatin1Char('-') + text : text;
}

}  // namespace pw
