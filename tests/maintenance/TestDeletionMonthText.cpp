// The month the deletions work on: a line end after it is not the stored form (the pattern's end once
// matched before a final line end).
#include <QtTest>

#include "maintenance/rules/DataDeletion.h"

using namespace pw;

class TestDeletionMonthText : public QObject {
    Q_OBJECT

private slots:
    void lineEndIsRefused()
    {
        QVERIFY(IsDeletionYearMonth(QStringLiteral("2024-01")));
        QVERIFY(!IsDeletionYearMonth(QStringLiteral("2024-01\n")));
        // The box itself is trimmed on leaving, so its line end never reaches the month.
        QCOMPARE(DeletionYearMonth(QStringLiteral("2024"), QStringLiteral("3\n")), QStringLiteral("2024-03"));
    }
};

QTEST_GUILESS_MAIN(TestDeletionMonthText)
#include "TestDeletionMonthText.moc"
