// The year and month boxes (and a command's year and month) read as one month, for every screen and command:
// blanks around ignored, four-digit years, months 1 to 12, the stored form always "YYYY-MM". A line end after
// the digits once reached the stored month through a pattern whose end matched before it.
#include "store/YearMonth.h"

#include <QtTest>

using namespace pw;

// Feeds typed year and month texts to YearMonth::parse and checks the stored text, the reported
// problem and the message, then the month's dates and the padding of a typed month. Qt Test calls
// each _data function first and runs the test of the same name once per row. A row expects either
// a stored text with Problem::None or an empty text with the box at fault, and parse() holds both
// overloads of YearMonth::parse to that same answer.
class TestYearMonth : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("stored");  // empty: refused
        // The enum travels through the table as an int, so parse() casts its result the same way
        // before comparing.
        QTest::addColumn<int>("problem");
        const int none = int(YearMonth::Problem::None);
        const int year = int(YearMonth::Problem::Year);
        const int month = int(YearMonth::Problem::Month);
        QTest::newRow("one digit") << "2024"
                                   << "3"
                                   << "2024-03" << none;
        QTest::newRow("two digits") << "2024"
                                    << "03"
                                    << "2024-03" << none;
        QTest::newRow("blank before") << "2024"
                                      << " 3"
                                      << "2024-03" << none;
        QTest::newRow("blank after") << "2024"
                                     << "3 "
                                     << "2024-03" << none;
        QTest::newRow("December") << "2024"
                                  << "12"
                                  << "2024-12" << none;
        QTest::newRow("blanks around the year") << " 2024 "
                                                << "7"
                                                << "2024-07" << none;
        // A line end counts as a blank at the edge and is dropped, so the result is the same as
        // for a plain "2024".
        QTest::newRow("year line end") << "2024\n"
                                       << "3"
                                       << "2024-03" << none;
        QTest::newRow("month line end") << "2024"
                                        << "11\n"
                                        << "2024-11" << none;
        // Digits of another script are accepted by value, but the stored text has plain ASCII
        // digits. Months are compared as text elsewhere, so one month must not have two spellings.
        QTest::newRow("full-width digits")
            << QString::fromUtf8("２０２４") << QString::fromUtf8("１２") << "2024-12" << none;
        // The lowest year accepted, kept with its leading zeros so that the stored text has the
        // same length as for other years.
        QTest::newRow("first year") << "0001"
                                    << "1"
                                    << "0001-01" << none;
        QTest::newRow("month 13") << "2024"
                                  << "13"
                                  << "" << month;
        QTest::newRow("month 0") << "2024"
                                 << "0"
                                 << "" << month;
        // Two digits are a valid length, so it is the range 1 to 12 that refuses this one.
        QTest::newRow("month 00") << "2024"
                                  << "00"
                                  << "" << month;
        QTest::newRow("empty month") << "2024"
                                     << ""
                                     << "" << month;
        QTest::newRow("blank month") << "2024"
                                     << "  "
                                     << "" << month;
        // The value would be 3, but the box takes two digits at most; leading zeros do not make a
        // longer text acceptable.
        QTest::newRow("over-long month") << "2024"
                                         << "003"
                                         << "" << month;
        QTest::newRow("signed month") << "2024"
                                      << "+3"
                                      << "" << month;
        QTest::newRow("negative month") << "2024"
                                        << "-3"
                                        << "" << month;
        QTest::newRow("month as text") << "2024"
                                       << "三"
                                       << "" << month;
        // Blanks are dropped at the edges only. Closing the gap would turn this into month 12.
        QTest::newRow("blank inside the month") << "2024"
                                                << "1 2"
                                                << "" << month;
        QTest::newRow("year and month in the month box") << "2027"
                                                         << "2027-3"
                                                         << "" << month;
        QTest::newRow("year and month in the year box") << "2027-3"
                                                        << "3"
                                                        << "" << year;
        // A short year is refused, not completed to 2024.
        QTest::newRow("short year") << "24"
                                    << "3"
                                    << "" << year;
        QTest::newRow("over-long year") << "20245"
                                        << "3"
                                        << "" << year;
        QTest::newRow("year 0000") << "0000"
                                   << "3"
                                   << "" << year;
        QTest::newRow("year as text") << "abcd"
                                      << "3"
                                      << "" << year;
        QTest::newRow("empty year") << ""
                                    << "3"
                                    << "" << year;
        // One problem is reported at a time, and the year takes precedence over the month.
        QTest::newRow("both wrong: the year is named") << "x"
                                                       << "13"
                                                       << "" << year;
    }

    void parse()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, stored);
        QFETCH(int, problem);
        YearMonth::Problem found = YearMonth::Problem::None;
        // This overload reports the kind of problem, the one further down a message text. Running
        // both on the same input shows that they agree.
        const std::optional<YearMonth> ym = YearMonth::parse(year, month, &found);
        QCOMPARE(int(found), problem);
        // A refused input gives a null QString here, which Qt treats as equal to the empty text in
        // the table.
        QCOMPARE(ym ? ym->text() : QString(), stored);
        QString message;
        QCOMPARE(YearMonth::parse(year, month, &message).has_value(), !stored.isEmpty());
        QCOMPARE(message, YearMonth::message(found));
        // Together with the line before, this requires message() to return an empty text for
        // Problem::None and a non-empty one for a refused year or month.
        QCOMPARE(message.isEmpty(), !stored.isEmpty());
    }

    void datesOfTheMonth()
    {
        // Dereferenced without a check, which needs an input that parses; year 2024 with month 12
        // is an accepted row of parse_data.
        const YearMonth december = *YearMonth::parse(QStringLiteral("2024"), QStringLiteral("12"));
        QCOMPARE(december.start(), QDate(2024, 12, 1));
        // The first day of the following month, not the last day of this one, and December has to
        // carry into the next year.
        QCOMPARE(december.nextStart(), QDate(2025, 1, 1));
        // February needs no leap-year case: the following month starts on March 1 whether February
        // has 28 or 29 days.
        QCOMPARE(YearMonth::parse(QStringLiteral("2024"), QStringLiteral("2"))->nextStart(), QDate(2024, 3, 1));
    }

    // The month box's padding when it is left: a lone character gets its "0", anything else stays for the check.
    void padMonthText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("padded");
        QTest::newRow("one digit") << "3"
                                   << "03";
        // Blanks go before the length is looked at, so a single digit typed between blanks still
        // counts as a lone character.
        QTest::newRow("blanks around") << " 3 "
                                       << "03";
        QTest::newRow("two digits") << "11"
                                    << "11";
        // An empty box stays empty instead of becoming "0", and parse then reports the month as
        // the problem.
        QTest::newRow("empty") << ""
                               << "";
        // Left as typed, not cut to "03", so parse still refuses it.
        QTest::newRow("over-long") << "003"
                                   << "003";
    }

    void padMonthText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, padded);
        QCOMPARE(PadMonthText(typed), padded);
        // Padding a padded text changes nothing, so leaving the box repeatedly does not add
        // further zeros.
        QCOMPARE(PadMonthText(padded), padded);
    }
};

QTEST_GUILESS_MAIN(TestYearMonth)
#include "TestYearMonth.moc"
