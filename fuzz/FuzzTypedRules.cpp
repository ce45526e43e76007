// The month, year and number parsing behind the screens' boxes and the imports: a text typed into a cell,
// the year and month boxes of the piece-work, pay and maintenance screens, a quantity, and a date serial.
// Input: UTF-8 text; up to a NUL it is the year, after it the month; the whole text and each of its lines
// are also read as typed cell values.
#include "FuzzSupport.h"
#include "maintenance/rules/DataDeletion.h"
#include "payroll/rules/PayRun.h"
#include "piecework/rules/TaskRules.h"
#include "store/YearMonth.h"
#include "workbook/TypedValue.h"

#include <cmath>
#include <cstring>

namespace {

void typed(const QString& text)
{
    const pw::TypedValue v = pw::ParseTyped(text);
    if (v.kind == pw::TypedValue::Kind::Number) {
        pwfuzz::check(std::isfinite(v.number));
        // A number read from text is shown again as text that reads back as the same number (while its
        // plain form stays within the digits a number may have).
        const QString shown = pw::NumberText(v.number);
        pwfuzz::check(!shown.isEmpty());
        if (std::fabs(v.number) < 1e15) {
            const pw::TypedValue again = pw::ParseTyped(shown);
            pwfuzz::check(again.kind == pw::TypedValue::Kind::Number && again.number == v.number);
        }
    } else if (v.kind == pw::TypedValue::Kind::Date || v.kind == pw::TypedValue::Kind::DateTime
               || v.kind == pw::TypedValue::Kind::Time) {
        pwfuzz::check(v.dateTime.isValid());
        const double serial = pw::DateTimeToSerial(v.dateTime);
        pwfuzz::check(std::isfinite(serial));
        (void)pw::SerialToDateTime(serial);
    }
    std::optional<double> quantity;
    if (pw::ParseTaskQuantity(text, &quantity).isEmpty() && quantity)
        pwfuzz::check(std::isfinite(*quantity));
}

// Only ASCII digits, at least min and at most max of them.
bool digits(const QString& s, int min, int max)
{
    if (s.size() < min || s.size() > max)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

void month(const QString& year, const QString& monthText)
{
    QString message;
    const std::optional<pw::YearMonth> pm = pw::YearMonth::parse(year, monthText, &message);
    if (pm) {
        pwfuzz::check(pm->month() >= 1 && pm->month() <= 12 && pm->year() >= 1 && pm->year() <= 9999);
        pwfuzz::check(pm->start().isValid() && pm->nextStart().isValid());
        pwfuzz::check(message.isEmpty() && pw::IsDeletionYearMonth(pm->text()));
        pwfuzz::check(digits(pm->text().left(4), 4, 4) && pm->text().size() == 7 && digits(pm->text().mid(5), 2, 2));
    } else {
        pwfuzz::check(!message.isEmpty());
    }
    const QString padded = pw::PadMonthText(monthText);
    pwfuzz::check(pw::PadMonthText(padded) == padded);
    const QString ym = pw::DeletionYearMonth(year, monthText);
    pwfuzz::check(ym == (pm ? pm->text() : QString()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwfuzz::quietQt();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    typed(text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        typed(line);
    const qsizetype nul = text.indexOf(QChar(0));
    month(text.left(nul), nul < 0 ? QString() : text.mid(nul + 1));
    if (size >= 8) {
        double serial;
        std::memcpy(&serial, data, sizeof serial);
        (void)pw::SerialToDateTime(serial, data[0] & 1);
        (void)pw::NumberText(serial);
    }
    return 0;
}
