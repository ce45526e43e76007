/*
 * Checks typed year and month texts and writes a month back as zero-padded text. The parse that
 * gives a message calls the parse that gives a Problem and looks up the words for its result, so
 * both apply one check. A month made by parse has fixed widths in its text, so comparing two such
 * texts as strings orders them by time.
 */
#include "store/YearMonth.h"

namespace pw {

namespace {

// The value of a text of decimal digits (full-width ones too) of the given lengths; -1 otherwise.
int digitsValue(const QString& text, qsizetype minLength, qsizetype maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        const int d = c.digitValue();
        // digitValue() takes full-width digits as well: "７" gives 7. A sign, an inner blank or a
        // letter gives -1.
        if (!c.isDigit() || d < 0 || d > 9)
            return -1;
        value = value * 10 + d;
    }
    return value;
}

}  // namespace

std::optional<YearMonth> YearMonth::parse(const QString& year, const QString& month, Problem* problem)
{
    const int y = digitsValue(year.trimmed(), 4, 4);
    const int m = digitsValue(month.trimmed(), 1, 2);
    Problem found = Problem::None;
    // Both -1 from digitsValue and a typed "0000" fail here. The year is tested first, so two
    // wrong texts report the year alone.
    if (y < 1)
        found = Problem::Year;
    else if (m < 1 || m > 12)
        found = Problem::Month;
    if (problem)
        *problem = found;
    if (found != Problem::None)
        return std::nullopt;
    return YearMonth(y, m);
}

std::optional<YearMonth> YearMonth::parse(const QString& year, const QString& month, QString* message)
{
    Problem problem = Problem::None;
    const std::optional<YearMonth> ym = parse(year, month, &problem);
    if (message)
        *message = YearMonth::message(problem);
    return ym;
}

QString YearMonth::message(Problem problem)
{
    switch (problem) {
    case Problem::Year:
        return QStringLiteral("年份必须是四位数字!");
    case Problem::Month:
        return QStringLiteral("月份必须是 1 到 12 的数字!");
    case Problem::None:
        break;
    }
    return {};
}

QString YearMonth::yearText() const
{
    return QStringLiteral("%1").arg(year_, 4, 10, QLatin1Char('0'));
}

QString YearMonth::monthText() const
{
    return QStringLiteral("%1").arg(month_, 2, 10, QLatin1Char('0'));
}

QString YearMonth::text() const
{
    return yearText() + QLatin1Char('-') + monthText();
}

QString PadMonthText(const QString& month)
{
    const QString m = month.trimmed();
    return m.size() == 1 ? QStringLiteral("0") + m : m;
}

}  // namespace pw
