// The year and month boxes of the pay screen: a line end after the digits is not a year or a month (the
// pattern's end once matched before a final line end, and "2024\n-03" reached the pay sheet's month).
#include <QtTest>

#include "payroll/rules/PayRun.h"

using namespace pw;

class TestPayMonthText : public QObject {
    Q_OBJECT

private slots:
    void lineEndIsRefused_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "2024" << "3" << true;
        QTest::newRow("year with line end") << "2024\n" << "03" << false;
        QTest::newRow("month with line end") << "2024" << "3\n" << false;
        QTest::newRow("month 12 with line end") << "2024" << "12\n" << false;
    }

    void lineEndIsRefused()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(bool, accepted);
        PayMonth pm;
        QString message;
        QCOMPARE(ParsePayMonth(year, month, &pm, &message), accepted);
        if (accepted)
            QCOMPARE(pm.yearMonth(), year + "-" + month);
        else
            QVERIFY(!message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPayMonthText)
#include "TestPayMonthText.moc"
