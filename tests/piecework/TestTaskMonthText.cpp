// The month of a piece-work row: a line end after the year's or the month's digits is refused, never stored
// as part of the month (the pattern's end once matched before a final line end).
#include <QtTest>

#include "piecework/rules/TaskRules.h"

using namespace pw;

class TestTaskMonthText : public QObject {
    Q_OBJECT

private slots:
    void lineEndIsRefused_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("yearMonth");  // empty: refused
        QTest::newRow("one digit, stored with two") << "2024" << "3" << "2024-03";
        QTest::newRow("two digits") << "2024" << "11" << "2024-11";
        QTest::newRow("leading zero") << "2024" << "09" << "2024-09";
        QTest::newRow("year with line end") << "2024\n" << "3" << "";
        QTest::newRow("month with line end") << "2024" << "11\n" << "";
    }

    void lineEndIsRefused()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, yearMonth);
        QString message;
        QCOMPARE(TaskYearMonth(year, month, &message), yearMonth);
        QCOMPARE(message.isEmpty(), !yearMonth.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTaskMonthText)
#include "TestTaskMonthText.moc"
