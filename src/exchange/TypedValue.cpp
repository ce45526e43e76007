/*
 * Converts between the text a user types or reads, typed values and spreadsheet date serials.
 * ParseTyped tries number, then date, then time, and keeps the rest as text, so a value that can't
 * be represented faithfully stays as written. NumberText and PlainText go the other way, to text
 * that doesn't depend on the user's regional date and number settings for numbers and dates. The
 * two serial functions share the base dates below and must treat the days before March 1900 alike,
 * or a date would shift on its way through a workbook.
 */
#include "exchange/TypedValue.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <cstdio>

namespace pw {

namespace {

// With this base, 1900-03-01 is serial 61, as spreadsheets count it.
const QDate kBase1900(1899, 12, 30);
const QDate kBase1904(1904, 1, 1);

// Counts the digits a double would have to hold. "0.0250" gives "00250", loses two leading zeros
// and one closing zero, and counts 2. Closing zeros of an integer do count, so "1200" has 4. For
// "0.00" both ends overlap and the result is held at 0.
int significantDigits(const QString& integerPart, const QString& fractionPart)
{
    QString digits = integerPart + fractionPart;
    int start = 0;
    while (start < digits.size() && digits.at(start) == QLatin1Char('0'))
        ++start;
    int end = digits.size();
    // Zeros closing the fraction carry no information.
    int fractionZeros = 0;
    for (int i = fractionPart.size() - 1; i >= 0 && fractionPart.at(i) == QLatin1Char('0'); --i)
        ++fractionZeros;
    end -= fractionZeros;
    return qMax(0, end - start);
}

bool parseNumber(const QString& s, double& out)
{
    // Commas are accepted only as complete thousands groups: "1,234.5" matches, "12,34" doesn't.
    // Since both digit parts may be empty, a lone "." or "-" matches as well and is turned away
    // below.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?)(\\d{1,3}(?:,\\d{3})+|\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?$"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return false;
    QString integerPart = m.captured(2);
    const QString fractionPart = m.captured(3);
    if (integerPart.isEmpty() && fractionPart.isEmpty())
        return false;
    const bool grouped = integerPart.contains(QLatin1Char(','));
    integerPart.remove(QLatin1Char(','));
    // "001" is a code, not the number 1.
    if (!grouped && integerPart.size() > 1 && integerPart.at(0) == QLatin1Char('0'))
        return false;
    // A double keeps 15 decimal digits reliably; an 18-digit code would come back with its last
    // digits changed, so it stays text.
    if (significantDigits(integerPart, fractionPart) > 15)
        return false;
    QString plain = m.captured(1) + (integerPart.isEmpty() ? QStringLiteral("0") : integerPart);
    if (!fractionPart.isEmpty())
        plain += QLatin1Char('.') + fractionPart;
    if (!m.captured(4).isEmpty())
        plain += QLatin1Char('e') + m.captured(4);
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v == 0 ? 0.0 : v;  // no negative zero
    return true;
}

}  // namespace

TypedValue ParseTyped(const QString& text)
{
    TypedValue result;
    const QString s = text.trimmed();
    if (s.isEmpty())
        return result;

    // Most texts are plainly not numbers, dates or times: they start with neither a digit nor a sign.
    const QChar head = s.at(0);
    // A quick way out before the regular expressions. The text is kept with its outer blanks,
    // which were trimmed only for the test.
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

    // The \2 demands the same separator twice, so "2026-03/01" is text. So is "2026-02-30", and a
    // good date with a bad time, such as "2026-03-01 25:00", isn't cut down to its date.
    static const QRegularExpression dateRe(QStringLiteral(
        "^(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    if (const auto m = dateRe.match(s); m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (date.isValid() && date.year() >= 1900) {
            if (m.captured(5).isEmpty()) {
                result.kind = TypedValue::Kind::Date;
                // UTC has no daylight-saving gaps, so the clock time is kept exactly as written.
                result.dateTime = QDateTime(date, QTime(0, 0), Qt::UTC);
                return result;
            }
            const QTime time(m.captured(5).toInt(), m.captured(6).toInt(),
                             m.captured(7).isEmpty() ? 0 : m.captured(7).toInt());
            if (time.isValid()) {
                result.kind = TypedValue::Kind::DateTime;
                result.dateTime = QDateTime(date, time, Qt::UTC);
                return result;
            }
        }
    }

    static const QRegularExpression timeRe(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    if (const auto m = timeRe.match(s); m.hasMatch()) {
        const QTime time(m.captured(1).toInt(), m.captured(2).toInt(),
                         m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
        if (time.isValid()) {
            result.kind = TypedValue::Kind::Time;
            result.dateTime = QDateTime(QDate(1899, 12, 30), time, Qt::UTC);
            return result;
        }
    }

    result.kind = TypedValue::Kind::Text;
    result.text = text;
    return result;
}

// Writes at most 15 significant digits and no exponent, so 0.1 + 0.2 reads "0.3". For 1234.5 the
// digits are "12345" with exponent 3, so the point goes after digit 4; for 0.05 pointAt is -1,
// which puts one zero between "0." and "5". NaN and infinity give an empty text.
QString NumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);  // d.dddddddddddddde±xx: 15 significant digits
    const QString s = QString::fromLatin1(buffer);
    const int e = s.indexOf(QLatin1Char('e'));
    const bool negative = s.startsWith(QLatin1Char('-'));
    QString digits = s.left(e);
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    int exponent = s.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // The decimal point goes after digit (exponent + 1).
    QString out;
    const int pointAt = exponent + 1;
    if (pointAt <= 0)
        out = QStringLiteral("0.") + QString(-pointAt, QLatin1Char('0')) + digits;
    else if (pointAt >= digits.size())
        out = digits + QString(pointAt - digits.size(), QLatin1Char('0'));
    else
        out = digits.left(pointAt) + QLatin1Char('.') + digits.mid(pointAt);
    return negative ? QLatin1Char('-') + out : out;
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
        // Midnight can't be told from a missing time, so such a value reads as the date alone.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// Uses the 1900 date system: 1900-02-28 is 59 and 1900-03-01 is 61. Serial 60, the spreadsheets'
// 29 February 1900, doesn't come out for a whole day.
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
    // The fraction .99999 rounds to 86399 seconds, so in the 1900 system the carry below can't
    // pass the last day. An invalid result tells DateSerialText to show the number instead.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.99999)  // up to 9999-12-31
        return QDateTime();
    double whole = std::floor(serial);
    qint64 seconds = std::llround((serial - whole) * 86400.0);
    // A fraction just below 1 rounds to 86400 seconds. addSecs would wrap that to midnight of the
    // same day, so the day is carried here.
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
