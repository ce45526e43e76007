// Numbering of new employees: text maximum of the workshop's numbers plus one, at least three digits, nothing
// when the largest number is not a number.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "FreshDataFile.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "masterdata/rules/EmployeeNumbering.h"
#include "store/DataFile.h"

namespace {
// Every lookup goes through this connection name: init opens the data file under it, db() fetches
// it, and the failure test closes it.
const QString Conn = QStringLiteral("numbering_rules");
// Stands for an empty optional in QCOMPARE, so a mismatch prints as text. No real number can equal
// it.
const QString None = QStringLiteral("<none>");
}  // namespace

class TestEmployeeNumberingRules : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<pwtest::FreshDataFile> m_data;

    // The false keeps Qt from opening a closed connection by itself.
    QSqlDatabase db() const { return QSqlDatabase::database(Conn, false); }

    void addEmployee(int group, const QString& no, bool available = true)
    {
        pwtest::exec(db(), "insert into TEmployee (EmployeeNo, Employee, Availability, GroupID) values (?, 'x', ?, ?)",
                     {no, available ? 1 : 0, group});
    }

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        m_data = std::make_unique<pwtest::FreshDataFile>(Conn);
        QVERIFY2(m_data->isOpen(), qPrintable(m_data->error()));
    }

    void cleanup() { m_data.reset(); }

    void numberAfter_data()
    {
        QTest::addColumn<QString>("largest");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty workshop") << ""
                                        << "001";
        QTest::newRow("001") << "001"
                             << "002";
        QTest::newRow("009") << "009"
                             << "010";
        QTest::newRow("099") << "099"
                             << "100";
        // Three digits are a minimum width, not a limit: 999 + 1 grows to four.
        QTest::newRow("999") << "999"
                             << "1000";
        QTest::newRow("1234") << "1234"
                              << "1235";
        QTest::newRow("short number padded") << "5"
                                             << "006";
        // From here on the text is not made of digits alone or does not fit an integer, so no
        // number is expected, not even for 12.5 or -3, which a lenient parser would take.
        QTest::newRow("letters") << "A12" << None;
        QTest::newRow("trailing letter") << "12A" << None;
        QTest::newRow("fraction") << "12.5" << None;
        QTest::newRow("sign") << "-3" << None;
        QTest::newRow("too large") << "99999999999999999999999" << None;
    }
    void numberAfter()
    {
        QFETCH(QString, largest);
        QFETCH(QString, next);
        const auto n = pw::EmployeeNoAfter(largest);
        QCOMPARE(n.value_or(None), next);
    }

    void workshopNumbers_data()
    {
        QTest::addColumn<QStringList>("stored");  // numbers of workshop 1
        QTest::addColumn<QString>("next");
        QTest::newRow("no employee") << QStringList{} << "001";
        // The maximum is taken by text: '9' sorts after '1', so 99 is the largest and 99 + 1 gives
        // 100.
        QTest::newRow("text order: 99 beats 100") << QStringList{"99", "100"} << "100";
        QTest::newRow("009 then 010") << QStringList{"001", "009"} << "010";
        // Letters sort after digits, so A12 is the maximum and blocks the numbering although 005
        // is a valid number.
        QTest::newRow("A12 largest") << QStringList{"005", "A12"} << None;
        QTest::newRow("empty numbers only") << QStringList{""} << "001";
    }
    void workshopNumbers()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        for (const QString& no : stored)
            addEmployee(1, no);
        // If the query ignored the workshop, 900 would win in the rows with smaller numbers and
        // give 901.
        addEmployee(2, "900");  // another workshop does not count
        QCOMPARE(pw::NextEmployeeNo(db(), 1).value_or(None), next);
    }

    void employeesWhoLeftCount()
    {
        addEmployee(1, "004");
        // Stored with Availability 0. A query limited to available employees would see 004 and
        // answer 005 instead of 013.
        addEmployee(1, "012", false);
        QCOMPARE(pw::NextEmployeeNo(db(), 1).value_or(None), QStringLiteral("013"));
    }

    // Every new employee is numbered from the workshop's largest number, read from the workshop's index alone.
    void largestNumberFromTheWorkshopIndex()
    {
        if (pwtest::onServer())
            QSKIP("the file engine's query plans");
        addEmployee(1, "004");
        pwtest::StatementLog log(db());
        QCOMPARE(pw::NextEmployeeNo(db(), 1).value_or(None), QStringLiteral("005"));
        // A covering index search answers from the index without reading table rows, and the
        // equality on GroupID shows that it is confined to one workshop.
        QVERIFY2(log.planned(QStringLiteral(R"(SEARCH \w+ USING COVERING INDEX TEmployee_Group \(GroupID=\?\))")),
                 qPrintable(log.plans().join(QLatin1Char('\n'))));
    }

    void databaseFailureGivesNothing()
    {
        // The fixture object still exists here; cleanup resets it afterwards on the already closed
        // connection.
        pw::CloseDataFile(Conn);
        QVERIFY(!pw::NextEmployeeNo(QSqlDatabase::database(Conn, false), 1).has_value());
    }
};

QTEST_GUILESS_MAIN(TestEmployeeNumberingRules)
#include "TestEmployeeNumberingRules.moc"
