// The working period.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "settings/RegistryStore.h"
#include "settings/WorkingPeriod.h"

#include <QDate>
#include <QDir>
#include <QtTest>

using namespace storetest;

// Checks how the year and month of the working period are stored and read back, and what a read
// gives when the store holds nothing usable. The Pay key is removed before each test function, so
// the tests do not depend on their order. Values go in through StoreWorkingPeriod and come out
// through ReadWorkingPeriod, with ReadRegString used where the stored text itself matters.
// Expected fallbacks come from the clock.
class TestWorkingPeriod : public QObject {
    Q_OBJECT

    static QString thisYear() { return QDate::currentDate().toString(QStringLiteral("yyyy")); }
    static QString thisMonth() { return QDate::currentDate().toString(QStringLiteral("MM")); }

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }
    void init() { pw::DeleteRegKey(pw::regkeys::Pay); }

    void nothingStoredGivesToday()
    {
        // The key must be absent first, or its presence after the read would prove nothing.
        QVERIFY(!pw::RegKeyExists(pw::regkeys::Pay));
        const pw::WorkingPeriod p = pw::ReadWorkingPeriod();
        QCOMPARE(p.year, thisYear());
        QCOMPARE(p.month, thisMonth());
        QCOMPARE(p.month.size(), 2);
        QVERIFY(pw::RegKeyExists(pw::regkeys::Pay));                             // reading creates the key
        QVERIFY(!pw::RegValueExists(QStringLiteral("Year"), pw::regkeys::Pay));  // but writes no value
    }

    void oneDigitMonthIsPadded()
    {
        // The padding happens on storing: "7" is already "07" in the raw value, before
        // ReadWorkingPeriod sees it.
        pw::StoreWorkingPeriod(QStringLiteral("2023"), QStringLiteral("7"));
        QCOMPARE(pw::ReadRegString(QStringLiteral("Month"), pw::regkeys::Pay), QStringLiteral("07"));
        const pw::WorkingPeriod p = pw::ReadWorkingPeriod();
        QCOMPARE(p.year, QStringLiteral("2023"));
        QCOMPARE(p.month, QStringLiteral("07"));
    }

    // Each field falls back separately: 2022 is kept while the month comes from today.
    void emptyMonthReadsAsTheCurrentMonth()
    {
        pw::StoreWorkingPeriod(QStringLiteral("2022"), QString());
        const pw::WorkingPeriod p = pw::ReadWorkingPeriod();
        QCOMPARE(p.year, QStringLiteral("2022"));
        QCOMPARE(p.month, thisMonth());
    }

    void blankYearReadsAsTheCurrentYear()
    {
        // Four blanks are as long as a real year, so a check of the length alone would let them
        // through.
        pw::StoreWorkingPeriod(QStringLiteral("    "), QStringLiteral("11"));
        const pw::WorkingPeriod p = pw::ReadWorkingPeriod();
        QCOMPARE(p.year, thisYear());
        QCOMPARE(p.month, QStringLiteral("11"));
    }

    // Not validated: a month typed as 13 comes back as 13; stored texts come back as stored.
    void storedAsTyped()
    {
        pw::StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("13"));
        QCOMPARE(pw::ReadWorkingPeriod().month, QStringLiteral("13"));
        pw::StoreWorkingPeriod(QStringLiteral(" 2024"), QStringLiteral("12 "));
        const pw::WorkingPeriod p = pw::ReadWorkingPeriod();
        QCOMPARE(p.year, QStringLiteral(" 2024"));
        QCOMPARE(p.month, QStringLiteral("12 "));
        // Padding goes by length, not by digits: the single character "x" becomes "0x".
        pw::StoreWorkingPeriod(QStringLiteral("abcd"), QStringLiteral("x"));
        QCOMPARE(pw::ReadWorkingPeriod().month, QStringLiteral("0x"));
    }

    void storedUnderTheProgramsKey()
    {
        pw::StoreWorkingPeriod(QStringLiteral("2025"), QStringLiteral("03"));
        // The path is spelled out instead of using the constant, so changing the constant fails
        // here.
        QCOMPARE(pw::ReadRegString(QStringLiteral("Year"), QStringLiteral("\\Software\\Tarlen\\Pay")),
                 QStringLiteral("2025"));
        QCOMPARE(pw::ReadRegString(QStringLiteral("Month"), QStringLiteral("\\Software\\Tarlen\\Pay")),
                 QStringLiteral("03"));
    }

    // The key cannot be opened: reading gives today, storing does nothing, no message.
    void keyThatCannotBeOpened()
    {
        const QByteArray saved = qgetenv("PW_SETTINGS_DIR");
        // A plain file stands where the settings folder should be, so nothing can be opened
        // beneath it.
        const QString blocker = QDir(QString::fromLocal8Bit(saved)).filePath(QStringLiteral("blocker"));
        writeBytes(blocker, "not a folder");
        qputenv("PW_SETTINGS_DIR", blocker.toLocal8Bit());
        pw::StoreWorkingPeriod(QStringLiteral("1999"), QStringLiteral("01"));
        const pw::WorkingPeriod p = pw::ReadWorkingPeriod();
        QCOMPARE(p.year, thisYear());
        QCOMPARE(p.month, thisMonth());
        qputenv("PW_SETTINGS_DIR", saved);
        QFile::remove(blocker);
    }
};

QTEST_GUILESS_MAIN(TestWorkingPeriod)
#include "TestWorkingPeriod.moc"
