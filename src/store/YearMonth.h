#pragma once
// The month a row belongs to, as the year and month boxes (or a command's arguments) name it. Rows carry it as
// the text "YYYY-MM" in their YearMonth column and are compared as text, so every screen and command reads the
// boxes through this one type: the same blanks ignored, the same limits, always the two-digit month.
#include <QDate>
#include <QString>

#include <optional>

namespace pw {

class YearMonth {
public:
    // What was wrong with the texts; None when they name a month.
    enum class Problem { None, Year, Month };

    YearMonth(int year, int month) : year_(year), month_(month) {}

    // The year and month texts: blanks around either are ignored (a box's line end included); the year is four
    // digits from 0001 (the pay run needs a real date), the month one or two digits from 1 to 12. Digits may be
    // typed full-width. Empty, with *problem set, otherwise.
    static std::optional<YearMonth> parse(const QString& year, const QString& month, Problem* problem = nullptr);
    // As parse, with the message for the user in *message ("年份必须是四位数字!", "月份必须是 1 到 12 的数字!").
    static std::optional<YearMonth> parse(const QString& year, const QString& month, QString* message);

    static QString message(Problem problem);

    int year() const { return year_; }
    int month() const { return month_; }
    QString yearText() const;   // "2024"
    QString monthText() const;  // "03"
    QString text() const;       // "2024-03", the stored form
    QDate start() const { return QDate(year_, month_, 1); }
    QDate nextStart() const { return start().addMonths(1); }  // for December the first of January

    bool operator==(const YearMonth&) const = default;

private:
    int year_;
    int month_;
};

// A month box on leaving it: trimmed, and a month of one character gets a leading "0" ("7" -> "07"); anything
// else stays as typed, for the check to refuse.
QString PadMonthText(const QString& month);

}  // namespace pw
