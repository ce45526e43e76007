#include "workbook/TypedValue.h"

#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <string>

namespace pw {

namespace {

const QDate kBase1900(1899, 12, 30);
const QDate kBase1904(1904, 1, 1);

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Length of the run of ASCII digits starting at i.
qsizetype digitRun(QStringView s, qsizetype i)
{
    qsizetype n = 0;
    while (i + n < s.size() && isAsciiDigit(s.at(i + n)))
        ++n;
    return n;
}

// A plain number as typed: optional sign, digits (or groups of three after a comma: "1,234,567"), an
// optional fraction and an optional exponent of up to three digits. Scanned by hand: this runs for
// every cell of an export.
bool parseNumber(QStringView s, double& out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        negative = s.at(i++) == QLatin1Char('-');

    // Integer part: digits, or groups of three after a comma; kept without the commas.
    std::string digits;
    bool grouped = false;
    {
        const qsizetype first = digitRun(s, i);
        qsizetype j = i + first;
        if (j < s.size() && s.at(j) == QLatin1Char(',')) {
            if (first < 1 || first > 3)
                return false;
            grouped = true;
            while (j < s.size() && s.at(j) == QLatin1Char(',')) {
                if (digitRun(s, j + 1) != 3)
                    return false;
                j += 4;
            }
        }
        for (qsizetype k = i; k < j; ++k)
            if (s.at(k) != QLatin1Char(','))
                digits += char(s.at(k).unicode());
        i = j;
    }
    const qsizetype intDigits = qsizetype(digits.size());
    qsizetype fractionStart = -1, fractionDigits = 0;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        fractionStart = i + 1;
        fractionDigits = digitRun(s, fractionStart);
        i = fractionStart + fractionDigits;
    }
    qsizetype exponentStart = -1, exponentLength = 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        exponentStart = i + 1;
        qsizetype j = exponentStart;
        if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            ++j;
        const qsizetype n = digitRun(s, j);
        if (n < 1 || n > 3)
            return false;
        exponentLength = j + n - exponentStart;
        i = j + n;
    }
    if (i != s.size())
        return false;
    if (intDigits == 0 && fractionDigits == 0)
        return false;
    // "001" is a code, not the number 1.
    if (!grouped && intDigits > 1 && digits[0] == '0')
        return false;

    // Significant digits: leading zeros (of the integer and fraction together) and zeros closing the
    // fraction carry no information.
    qsizetype leading = 0;
    while (leading < intDigits && digits[leading] == '0')
        ++leading;
    if (leading == intDigits)
        while (leading - intDigits < fractionDigits && s.at(fractionStart + leading - intDigits) == QLatin1Char('0'))
            ++leading;
    qsizetype fractionZeros = 0;
    while (fractionZeros < fractionDigits
           && s.at(fractionStart + fractionDigits - 1 - fractionZeros) == QLatin1Char('0'))
        ++fractionZeros;
    if (intDigits + fractionDigits - fractionZeros - leading > 15)
        return false;

    // The plain form for the conversion: [-]int[.fraction][e[-]exp].
    std::string plain;
    if (negative)
        plain += '-';
    if (intDigits == 0)
        plain += '0';
    else
        plain += digits;
    if (fractionDigits > 0) {
        plain += '.';
        for (qsizetype k = 0; k < fractionDigits; ++k)
            plain += char(s.at(fractionStart + k).unicode());
    }
    if (exponentLength > 0) {
        plain += 'e';
        for (qsizetype k = 0; k < exponentLength; ++k) {
            const char c = char(s.at(exponentStart + k).unicode());
            if (c != '+')
                plain += c;
        }
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v))
        return false;
    out = v == 0 ? 0.0 : v;  // no negative zero
    return true;
}

// Reads a run of min to max ASCII digits at i as a number and moves i past it.
bool readDigits(QStringView s, qsizetype& i, int min, int max, int& value)
{
    const qsizetype n = digitRun(s, i);
    if (n < min || n > max)
        return false;
    value = 0;
    for (qsizetype k = 0; k < n; ++k)
        value = value * 10 + (s.at(i + k).unicode() - '0');
    i += n;
    return true;
}

// "8:30", "08:30:15".
bool parseTime(QStringView s, QTime& time)
{
    qsizetype i = 0;
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(s, i, 1, 2, hour) || i >= s.size() || s.at(i) != QLatin1Char(':'))
        return false;
    ++i;
    if (!readDigits(s, i, 2, 2, minute))
        return false;
    if (i < s.size()) {
        if (s.at(i) != QLatin1Char(':'))
            return false;
        ++i;
        if (!readDigits(s, i, 2, 2, second))
            return false;
    }
    if (i != s.size())
        return false;
    time = QTime(hour, minute, second);
    return true;
}

// "2026-03-01", "2026/3/1", optionally followed by " 08:30" or "T08:30:15".
bool parseDate(QStringView s, QDate& date, QTime& time, bool& hasTime)
{
    qsizetype i = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(s, i, 4, 4, year) || i >= s.size())
        return false;
    const QChar separator = s.at(i);
    if (separator != QLatin1Char('-') && separator != QLatin1Char('/'))
        return false;
    ++i;
    if (!readDigits(s, i, 1, 2, month) || i >= s.size() || s.at(i) != separator)
        return false;
    ++i;
    if (!readDigits(s, i, 1, 2, day))
        return false;
    QTime clock(0, 0);
    const bool timed = i < s.size();
    if (timed) {
        if (s.at(i) != QLatin1Char(' ') && s.at(i) != QLatin1Char('T'))
            return false;
        if (!parseTime(s.mid(i + 1), clock))
            return false;
    }
    date = QDate(year, month, day);
    time = clock;
    hasTime = timed;
    return true;
}

}  // namespace

TypedValue ParseTyped(const QString& text)
{
    TypedValue result;
    const QStringView s = QStringView(text).trimmed();
    if (s.isEmpty())
        return result;

    // Most texts are plainly not numbers, dates or times: they start with neither a digit nor a sign.
    const QChar head = s.at(0);
    if (!head.isDigit() && head != QLatin1Char('-') && head != QLatin1Char('+') && head != QLatin1Char('.')) {
        result.kind = TypedValue::Kind::Text;
        result.text = text;
        return result;
    }

    double number = 0;
    if (parseNumber(s, number)) {
        result.kind = TypedValue::Kind::Number;
        result.number = number;
        return result;
    }

    QDate date;
    QTime time;
    bool hasTime = false;
    if (parseDate(s, date, time, hasTime) && date.isValid() && date.year() >= 1900) {
        if (!hasTime) {
            result.kind = TypedValue::Kind::Date;
            result.dateTime = QDateTime(date, QTime(0, 0), Qt::UTC);
            return result;
        }
        if (time.isValid()) {
            result.kind = TypedValue::Kind::DateTime;
            result.dateTime = QDateTime(date, time, Qt::UTC);
            return result;
        }
    }

    if (parseTime(s, time) && time.isValid()) {
        result.kind = TypedValue::Kind::Time;
        result.dateTime = QDateTime(QDate(1899, 12, 30), time, Qt::UTC);
        return result;
    }

    result.kind = TypedValue::Kind::Text;
    result.text = text;
    return result;
}

QString NumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    // d.dddddddddddddde±xx: 15 significant digits, whatever the C locale's decimal point. The shortest
    // form that reads back as the value is much quicker to make; when it has no more than 15 digits it
    // is the value rounded to 15 digits, trailing zeros aside (not so for subnormal values, which hold
    // fewer than 15 digits' worth of precision).
    char scientific[40];
    auto converted = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    int mantissaDigits = 0;
    for (const char* q = scientific; q < converted.ptr && *q != 'e'; ++q)
        if (*q >= '0' && *q <= '9')
            ++mantissaDigits;
    if (mantissaDigits > 15 || !std::isnormal(value))
        converted = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific, 14);
    const char* p = scientific;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[20];
    int count = 0;
    for (; p < converted.ptr && *p != 'e'; ++p)
        if (*p != '.' && count < int(sizeof digits))
            digits[count++] = *p;
    int exponent = 0;
    bool exponentNegative = false;
    if (p < converted.ptr)
        ++p;  // 'e'
    if (p < converted.ptr && (*p == '+' || *p == '-'))
        exponentNegative = *p++ == '-';
    for (; p < converted.ptr; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (exponentNegative)
        exponent = -exponent;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    // The decimal point goes after digit (exponent + 1). At most 309 integer digits or 324 zeros after
    // the point for a finite double.
    char out[400];
    int n = 0;
    if (negative)
        out[n++] = '-';
    const int pointAt = exponent + 1;
    if (pointAt <= 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = 0; i < -pointAt; ++i)
            out[n++] = '0';
        for (int i = 0; i < count; ++i)
            out[n++] = digits[i];
    } else if (pointAt >= count) {
        for (int i = 0; i < count; ++i)
            out[n++] = digits[i];
        for (int i = count; i < pointAt; ++i)
            out[n++] = '0';
    } else {
        for (int i = 0; i < pointAt; ++i)
            out[n++] = digits[i];
        out[n++] = '.';
        for (int i = pointAt; i < count; ++i)
            out[n++] = digits[i];
    }
    return QString::fromLatin1(out, n);
}

QString PlainText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    default:
        return value.toString();
    }
}

double DateTimeToSerial(const QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    // Serials before March 1900 count from one day later (the 1900 leap-day quirk of spreadsheets).
    const QDate base = date < QDate(1900, 3, 1) ? kBase1900.addDays(1) : kBase1900;
    const double days = static_cast<double>(base.daysTo(date));
    return days + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime SerialToDateTime(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.99999)  // up to 9999-12-31
        return QDateTime();
    double whole = std::floor(serial);
    qint64 seconds = std::llround((serial - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    QDate date;
    if (date1904)
        date = kBase1904.addDays(static_cast<qint64>(whole));
    else if (whole < 61)
        date = kBase1900.addDays(static_cast<qint64>(whole) + 1);
    else
        date = kBase1900.addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime(0, 0).addSecs(static_cast<int>(seconds)), Qt::UTC);
}

}  // namespace pw
