/*
 * Turns typed text into numbers, dates and field values, and values back into text under a display
 * or edit format. ReadNumber and ReadDate normalise their text with asciiForm and report a value,
 * a refusal, or neither for blank text. parseFieldInput picks the reader by the field's meta type
 * and turns a refusal into the message to show. In the other direction formatWith looks at the
 * characters of the format string to choose between formatNumber and formatDate, and falls back to
 * the value's plain text.
 */
#include "store/FieldText.h"

#include "store/DataSet.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <climits>
#include <cmath>

namespace pw {

namespace {

// Full-width forms (U+FF01..U+FF5E) as their ASCII characters, the ideographic blank as a blank and the minus sign
// as "-", then the blanks around taken off: what a Chinese input method types in full-width mode reads as typed
// in half-width mode.
QString asciiForm(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // These forms lie exactly 0xFEE0 above their ASCII characters: U+FF11 (full-width 1) less
        // 0xFEE0 is 0x31, "1".
        if (u >= 0xFF01 && u <= 0xFF5E)
            s += QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            s += QLatin1Char(' ');
        else if (u == 0x2212)
            s += QLatin1Char('-');
        else
            s += c;
    }
    return s.trimmed();
}

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also take the digits of other scripts, which the casts to char in
    // ReadNumber would garble.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Exact in a double: whole numbers up to 2^53.
constexpr double kLargestInteger = 9007199254740992.0;

}  // namespace

NumberReading ReadNumber(const QString& text, NumberKind kind)
{
    NumberReading r;
    const QString s = asciiForm(text);
    // Blank text has to leave here, since the sign test below reads the first character.
    if (s.isEmpty())
        return r;
    const qsizetype n = s.size();
    qsizetype i = 0;
    QByteArray plain;  // the number without its grouping commas
    if (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))
        plain += char(s.at(i++).unicode());
    // The integer part: digits, grouped in threes by commas when commas are there at all.
    int digits = 0;
    int group = 0;
    bool grouped = false;
    bool misplacedComma = false;
    for (; i < n && (isAsciiDigit(s.at(i)) || s.at(i) == QLatin1Char(',')); ++i) {
        if (s.at(i) == QLatin1Char(',')) {
            // The first group may have one to three digits, each later one exactly three.
            // "1,23,456" fails at its second comma, where group is 2.
            if (grouped ? group != 3 : group < 1 || group > 3)
                misplacedComma = true;
            grouped = true;
            group = 0;
        } else {
            plain += char(s.at(i).unicode());
            ++digits;
            ++group;
        }
    }
    // No comma follows the last group, so it is checked after the loop: "12,5" ends with group at
    // 1.
    if (grouped && group != 3)
        misplacedComma = true;
    if (i < n && s.at(i) == QLatin1Char('.')) {
        plain += '.';
        for (++i; i < n && isAsciiDigit(s.at(i)); ++i) {
            plain += char(s.at(i).unicode());
            ++digits;
        }
    }
    // Digits on both sides of the point count together, so ".5" has enough, while a lone sign or
    // point has none.
    bool wellFormed = digits > 0;
    if (wellFormed && i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            plain += char(s.at(i++).unicode());
        int exponentDigits = 0;
        for (; i < n && isAsciiDigit(s.at(i)); ++i, ++exponentDigits)
            plain += char(s.at(i).unicode());
        // An "e" with no digit after it ("1e", "1e+") is refused.
        wellFormed = exponentDigits > 0;
    }
    // A comma after the point ("1.234,5") is a decimal comma as well.
    bool restIsNumber = true;
    // Further points are let through here so that "1.234.567,8" still reaches its comma and gets
    // the decimal comma advice.
    for (qsizetype j = i; j < n; ++j) {
        const QChar c = s.at(j);
        if (c == QLatin1Char(','))
            misplacedComma = true;
        else if (!isAsciiDigit(c) && c != QLatin1Char('.'))
            restIsNumber = false;
    }
    // Leftover characters without a misplaced comma, like the ".3" of "1.2.3", are refused by i <
    // n.
    if (!restIsNumber || (!misplacedComma && (!wellFormed || i < n))) {
        r.problem = NumberProblem::NotANumber;
        return r;
    }
    if (misplacedComma) {
        r.problem = NumberProblem::DecimalComma;
        return r;
    }
    bool ok = false;
    const double d = plain.toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        r.problem = std::isinf(d) ? NumberProblem::TooLarge : NumberProblem::NotANumber;
        return r;
    }
    if (kind == NumberKind::Integer) {
        // Above 2^53 a double can no longer hold every whole number, so larger input is refused
        // rather than rounded; 2^53 itself passes.
        if (std::fabs(d) > kLargestInteger) {
            r.problem = NumberProblem::TooLarge;
            return r;
        }
        // The value is tested, not its spelling: "2.0" and "1.5e1" both count as whole.
        if (d != std::floor(d)) {
            r.problem = NumberProblem::Fraction;
            return r;
        }
    }
    r.value = d;
    return r;
}

QString NumberAdvice(NumberProblem problem)
{
    switch (problem) {
    case NumberProblem::DecimalComma:
        return QStringLiteral("小数点请用“.”，逗号只用作千位分隔（如 12,500）");
    case NumberProblem::Fraction:
        return QStringLiteral("这里只能输入整数");
    case NumberProblem::TooLarge:
        return QStringLiteral("数值太大");
    // Listed instead of a default, so that a compiler's switch warning can point here when a
    // problem is added.
    case NumberProblem::None:
    case NumberProblem::NotANumber:
        break;
    }
    return {};
}

QString NumberMessage(const NumberReading& reading, const QString& text, const QString& caption, NumberKind kind)
{
    // Blank text was read without a problem, so it gives no message either.
    if (reading.ok())
        return {};
    QString message = kind == NumberKind::Integer ? QStringLiteral("“%1”不是有效的整数").arg(text)
                                                  : QStringLiteral("“%1”不是有效的数值").arg(text);
    // The caption is filled into its own piece, so a "%1" in the typed text is not taken for a
    // place marker.
    if (!caption.isEmpty())
        message += QStringLiteral("（%1）").arg(caption);
    const QString advice = NumberAdvice(reading.problem);
    if (!advice.isEmpty())
        message += QStringLiteral("：") + advice;
    return message;
}

DateReading ReadDate(const QString& text)
{
    DateReading r;
    const QString s = asciiForm(text);
    if (s.isEmpty())
        return r;
    // The \2 repeats whichever separator came first, so "2025-1/20" does not match. That extra
    // group puts month and day in captures 3 and 4, where the other two patterns have them in 2
    // and 3.
    static const QRegularExpression separated(QStringLiteral("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression written(
        QStringLiteral("^([0-9]{4})\\s*年\\s*([0-9]{1,2})\\s*月\\s*([0-9]{1,2})\\s*日?$"));
    // Without separators the widths must be fixed: "2025120" has seven digits and is refused.
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$"));
    QDate d;
    QRegularExpressionMatch m = separated.match(s);
    if (m.hasMatch()) {
        d = QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    } else if ((m = written.match(s)).hasMatch() || (m = compact.match(s)).hasMatch()) {
        d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    // Catches both a text that matched no pattern, since d is then still null, and a day the month
    // lacks, such as 2025-02-30.
    if (!d.isValid() || d.year() < 1) {
        r.ok = false;
        return r;
    }
    r.value = d;
    return r;
}

QString StoredDateText(const QDate& date)
{
    // An invalid date gives an empty string.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateMessage(const QString& text, const QString& caption)
{
    QString message = QStringLiteral("“%1”不是有效的日期").arg(text);
    if (!caption.isEmpty())
        message += QStringLiteral("（%1）").arg(caption);
    return message + QStringLiteral("，请输入如 2025-01-20 的日期");
}

// --- kinds of values ------------------------------------------------------------------------------------------

bool isIntegerType(int t)
{
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong
           || t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::Long || t == QMetaType::ULong
           || t == QMetaType::Char || t == QMetaType::SChar || t == QMetaType::UChar;
}

bool isFloatType(int t)
{
    return t == QMetaType::Double || t == QMetaType::Float;
}

bool isNumberType(int t)
{
    // Booleans count as numbers here, so a numeric format shows them as 1 or 0.
    return isIntegerType(t) || isFloatType(t) || t == QMetaType::Bool;
}

// --- formatting ----------------------------------------------------------------------------------------------

namespace {

// A single other character makes the format non-numeric: under "0.00%" formatWith shows the
// value's plain text.
bool isNumericFormat(const QString& f)
{
    if (f.isEmpty()) {
        return false;
    }
    for (QChar c : f) {
        if (c != QLatin1Char('0') && c != QLatin1Char('#') && c != QLatin1Char(',') && c != QLatin1Char('.')) {
            return false;
        }
    }
    return true;
}

QString formatNumber(double d, const QString& fmt)
{
    const int dot = fmt.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? fmt : fmt.left(dot);
    const QString fracPart = dot < 0 ? QString() : fmt.mid(dot + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int maxDec = int(fracPart.size());
    const int minDec = int(fracPart.count(QLatin1Char('0')));

    QString s = QString::number(d, 'f', maxDec);
    bool negative = s.startsWith(QLatin1Char('-'));
    // The sign is put back at the end, so that the zero test and the grouping see digits only.
    if (negative) {
        s.remove(0, 1);
    }
    int sdot = s.indexOf(QLatin1Char('.'));
    QString ip = sdot < 0 ? s : s.left(sdot);
    QString fp = sdot < 0 ? QString() : s.mid(sdot + 1);
    while (fp.size() > minDec && fp.endsWith(QLatin1Char('0'))) {
        fp.chop(1);
    }
    // Negative zero after rounding shows without its sign.
    bool allZero = true;
    // For example, -0.004 under "0.00" is first "-0.00" and ends as "0.00".
    for (QChar c : ip + fp) {
        if (c != QLatin1Char('0')) {
            allZero = false;
            break;
        }
    }
    if (allZero) {
        negative = false;
    }
    // Without a 0 before the point a zero integer part vanishes: 0.5 under "#.##" is ".5", and 0
    // gives empty text.
    if (!intPart.contains(QLatin1Char('0')) && ip == QLatin1String("0")) {
        ip.clear();
    }
    if (grouping && ip.size() > 3) {
        QString g;
        int n = 0;
        for (int i = int(ip.size()) - 1; i >= 0; --i) {
            g.prepend(ip.at(i));
            // The i > 0 keeps a comma off the front when the digits divide evenly, as in 123456.
            if (++n % 3 == 0 && i > 0) {
                g.prepend(QLatin1Char(','));
            }
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty()) {
        out += QLatin1Char('.') + fp;
    }
    if (negative) {
        out.prepend(QLatin1Char('-'));
    }
    return out;
}

bool looksLikeDatePattern(const QString& f)
{
    for (QChar c : f) {
        if (c == QLatin1Char('y') || c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('h')
            || c == QLatin1Char('H') || c == QLatin1Char('s')) {
            return true;
        }
    }
    return false;
}

QString formatDate(const QVariant& v, QString fmt)
{
    // Qt reads "MM" as the month and "mm" as minutes. With neither an "M" nor an hour in the
    // format, "m" is taken as the month, so "yyyy-mm-dd" works and "hh:mm" keeps its minutes.
    if (!fmt.contains(QLatin1Char('M')) && !fmt.contains(QLatin1Char('h')) && !fmt.contains(QLatin1Char('H'))) {
        fmt.replace(QLatin1Char('m'), QLatin1Char('M'));
    }
    QDateTime dt;
    const int t = v.metaType().id();
    if (t == QMetaType::QDateTime) {
        dt = v.toDateTime();
    } else if (t == QMetaType::QDate) {
        dt = QDateTime(v.toDate(), QTime(0, 0));
    } else {
        // Stored text is tried as an ISO date and time, then with a blank between the two, then as
        // a date alone; text that fits none is shown unchanged.
        const QString s = v.toString().trimmed();
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid()) {
                dt = QDateTime(d, QTime(0, 0));
            }
        }
        if (!dt.isValid()) {
            return v.toString();
        }
    }
    return dt.toString(fmt);
}

QString formatWith(const QVariant& value, const QString& fmt)
{
    // Must come before the conversions: a null number would turn into 0 and show as "0.00".
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    const int t = value.metaType().id();
    if (fmt.isEmpty()) {
        if (isFloatType(t)) {
            // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
            return QString::number(value.toDouble(), 'g', 15);
        }
        return value.toString();
    }
    if (isNumericFormat(fmt)) {
        double d = 0;
        if (isNumberType(t)) {
            d = value.toDouble();
        } else {
            // Text that reads as a number is formatted like one ("12,500" under "0.00" gives
            // "12500.00"); other text, blank included, is shown as it is.
            const NumberReading n = ReadNumber(value.toString(), NumberKind::Real);
            if (!n.value)
                return value.toString();
            d = *n.value;
        }
        return formatNumber(d, fmt);
    }
    if (looksLikeDatePattern(fmt)) {
        return formatDate(value, fmt);
    }
    return value.toString();
}

}  // namespace

QString FormatFieldValue(const QVariant& value, const QString& format)
{
    return formatWith(value, format);
}

QString Field::format(const QVariant& value) const
{
    return formatWith(value, displayFormat);
}

QString Field::editText(const QVariant& value) const
{
    // Without an edit format the display format serves, minus its grouping commas if it is
    // numeric: a cell showing 1,234.50 opens for editing as 1234.50.
    QString f = editFormat;
    if (f.isEmpty() && isNumericFormat(displayFormat)) {
        f = displayFormat;
        f.remove(QLatin1Char(','));
    } else if (f.isEmpty()) {
        f = displayFormat;
    }
    return formatWith(value, f);
}

// --- a field's typed text ------------------------------------------------------------------------------------

bool isNumericType(int t)
{
    // Narrower than isNumberType; Bool is left out because parseFieldInput reads it by its own
    // words.
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

static QString caption(const Field& f)
{
    return f.label.isEmpty() ? f.name : f.label;
}

// Each kind of field returns from its own branch, and whatever reaches the end is treated as text.
// A blank number, yes/no or date is accepted with a null value, so a caller that needs one must
// check for null as well as ok.
ParsedInput parseFieldInput(const Field& field, const QString& text)
{
    ParsedInput r;
    const QString t = text.trimmed();
    const int type = field.type;
    if (isNumericType(type)) {
        const bool integer = type != QMetaType::Double && type != QMetaType::Float;
        const NumberKind kind = integer ? NumberKind::Integer : NumberKind::Real;
        NumberReading n = ReadNumber(text, kind);
        const bool wide = type == QMetaType::LongLong || type == QMetaType::ULongLong;
        // ReadNumber allows whole numbers up to 2^53, so types other than the two 64-bit ones are
        // held to the int range here, before the cast to int below. 3000000000 is refused as
        // TooLarge; the problem is set along with the value because ok() looks only at the
        // problem.
        if (n.value && integer && !wide && (*n.value > INT_MAX || *n.value < INT_MIN)) {
            n.value.reset();
            n.problem = NumberProblem::TooLarge;
        }
        if (!n.ok()) {
            r.error = NumberMessage(n, text, caption(field), kind);
            return r;
        }
        r.ok = true;
        if (n.value) {
            if (!integer)
                r.value = *n.value;
            else if (wide)
                r.value = qlonglong(*n.value);
            else
                r.value = int(*n.value);
        }
        return r;
    }
    if (type == QMetaType::Bool) {
        const QString l = t.toLower();
        if (l.isEmpty()) {
            r.ok = true;
        } else if (l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("y")
                   || l == QLatin1String("yes") || t == QStringLiteral("是")) {
            r.ok = true;
            r.value = true;
        } else if (l == QLatin1String("0") || l == QLatin1String("false") || l == QLatin1String("n")
                   || l == QLatin1String("no") || t == QStringLiteral("否")) {
            r.ok = true;
            r.value = false;
        } else {
            // This form of arg fills both places in one pass, so a "%2" inside the typed text
            // stays as typed.
            r.error = QStringLiteral("“%1”不是有效的是/否值（%2）").arg(text, caption(field));
        }
        return r;
    }
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        if (type == QMetaType::QDateTime) {
            // Seconds may be left out, and the last two forms take single digits. Text that fits
            // none goes on to ReadDate, so a date alone is enough for a date-time field.
            for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-M-d H:m:s", "yyyy-M-d H:m"}) {
                QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
                if (dt.isValid()) {
                    r.ok = true;
                    r.value = dt;
                    return r;
                }
            }
        }
        const DateReading d = ReadDate(text);
        if (!d.ok) {
            r.error = DateMessage(text, caption(field));
            return r;
        }
        r.ok = true;
        // startOfDay gives the first moment the day really has, since some time zones skip
        // midnight when the clocks change.
        if (d.value)
            r.value = type == QMetaType::QDate ? QVariant(*d.value) : QVariant(d.value->startOfDay());
        return r;
    }
    // Text.
    if (field.maxLength > 0 && text.size() > field.maxLength) {
        // The length counts UTF-16 units with outer blanks included, and a maxLength of 0 or less
        // sets no limit. The typed text is filled in last, so a "%2" in it is not replaced.
        r.error = QStringLiteral("%1最多%2个字符，输入的“%3”太长").arg(caption(field)).arg(field.maxLength).arg(text);
        return r;
    }
    r.ok = true;
    // Stored untrimmed, unlike the other kinds: outer blanks stay, and empty input gives an empty
    // string, not null.
    r.value = text;
    return r;
}

QString fieldEditText(const Field& field, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (field.editFormat.isEmpty() && field.displayFormat.isEmpty()) {
        // ReadDate accepts this form, so a date opened for editing and left alone reads back as
        // the same date.
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return field.editText(value);
}

QString fieldDisplayText(const Field& field, const QVariant& value, const QString& formatOverride)
{
    if (formatOverride.isEmpty())
        return field.format(value);
    // The override goes into a copy, which leaves the caller's field with its own format.
    Field f = field;
    f.displayFormat = formatOverride;
    return f.format(value);
}

}  // namespace pw
