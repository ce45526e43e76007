// The maintenance rules without the screen: each deletion's scope and its all-or-nothing transaction, the
// month padding, the office version setting and the credential change.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSql.h"
#include "TestSupport.h"
#include "maintenance/rules/DataDeletion.h"
#include "maintenance/rules/MaintenanceSettings.h"
#include "settings/LoginCredentials.h"
#include "settings/RegistryStore.h"
#include "store/DataFile.h"

using pw::DeletionScope;
using pwtest::count;
using pwtest::exec;

// Exercises the deletion scopes, the month text, the office setting and the login change directly
// through their functions. init() gives each test a fresh data file with the same two months of
// rows and removes the Office and Login keys, and cleanup() takes the file down again, so no test
// depends on what another left. The deletion tests run a scope and count the rows that remain. The
// credential tests store a starting state, try a change, and read back both the answer and what is
// stored.
Q_DECLARE_METATYPE(pw::DeletionScope)

namespace {
// Shared by init(), db() and cleanup(); the connection under this name exists only between init()
// and cleanup().
const QString Conn = QStringLiteral("maintenance_rules");
}

class TestMaintenanceRules : public QObject {
    Q_OBJECT

private:
    // Made anew for each test, so the rows and key counters of one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Fetched by name on each use instead of being kept in a member, so no handle is still alive
    // when cleanup() closes the connection. The false keeps Qt from opening a closed connection by
    // itself.
    QSqlDatabase db() const { return QSqlDatabase::database(Conn, false); }

    // Two months of everything: October 2001 (the screen's starting date) and July 2001.
    void fillTwoMonths()
    {
        exec(db(), "insert into TGroup (GroupName) values ('一车间')");
        for (const char* ym : {"2001-10", "2001-07"}) {
            const QString m = QString::fromLatin1(ym);
            // The number is the month's two digits and a 1, so October's employee is 101 and
            // July's is 071. October is inserted first and therefore gets EmployeeID 1.
            exec(
                db(),
                "insert into TEmployee (EmployeeNo, Employee, Availability, YearMonth, GroupID) values (?, ?, 1, ?, 1)",
                {m.right(2) + "1", "张三" + m, m});
            // Both months' work belongs to EmployeeID 1, the employee entered in October, so the
            // month of the work and the month of the employee's entry can be told apart.
            exec(db(),
                 "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) values (1, 1, 1, "
                 "5, ?, 1)",
                 {m});
            // Each month gets one row in TPay and two in TPayBak; the different numbers show which
            // table a count came from.
            exec(db(), "insert into TPay (EmployeeNo, Employee, YearMonth, GroupID) values (1, '张三', ?, 1)", {m});
            exec(db(), "insert into TPayBak (EmployeeNo, Employee, YearMonth, GroupID) values (1, '张三', ?, 1)", {m});
            exec(db(), "insert into TPayBak (EmployeeNo, Employee, YearMonth, GroupID) values (2, '李四', ?, 1)", {m});
        }
        // Styles, procedures and the process library are filled without a month, so a deletion by
        // month has no business with them.
        exec(db(), "insert into TStyle (StyleName, Seq) values ('S1', 1)");
        exec(db(), "insert into TProcedure (StyleID, ProID, ProName) values (1, 1, '裁断')");
        exec(db(), "insert into TProLib (ProName) values ('车缝')");
    }

    // Two bundles of style 1, one coupon of them counted.
    void fillBundles()
    {
        exec(db(), "insert into TBundle (StyleID, BundleNo, Quantity) values (1, 1, 20), (1, 2, 20)");
        // The coupon points at bundle 1 and at task row 1, the October piece work.
        exec(db(), "insert into TBundleCoupon (BundleID, ProcedureID, TaskListID) values (1, 1, 1)");
    }

    // Row counts of the tables fillTwoMonths() fills, TGroup aside, taken before and after a
    // deletion that must change nothing.
    struct Counts {
        int emp, task, pay, payBak, style, proc, lib;
    };
    Counts counts()
    {
        // The values are assigned by position, so their order must follow the members of Counts.
        // All are int, so a swapped pair would still compile and only mislabel the numbers. After
        // fillTwoMonths() they are 2, 2, 2, 4, 1, 1, 1.
        return {count(db(), "TEmployee"), count(db(), "TTaskList"),  count(db(), "TPay"),   count(db(), "TPayBak"),
                count(db(), "TStyle"),    count(db(), "TProcedure"), count(db(), "TProLib")};
    }

private Q_SLOTS:
    // Qt Test calls this once before the first init(), which already deletes settings keys, so the
    // isolation has to be in place by then.
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QString error;
        // On failure the macro returns from init(), so nothing tries to fill a database that did
        // not open.
        QVERIFY2(pw::OpenDataFile(pwtest::freshDataFile(*m_dir), Conn, &error), qPrintable(error));
        fillTwoMonths();
        // The settings outlive the data file, so they are cleared separately. Tests such as
        // storeOfficeType() rely on the key being absent.
        pw::DeleteRegKey(pw::regkeys::Office);
        pw::DeleteRegKey(pw::regkeys::Login);
    }

    void cleanup()
    {
        // Close first, then drop the directory: resetting the pointer deletes the files, and
        // Windows does not delete a file that is still open.
        pw::CloseDataFile(Conn);
        m_dir.reset();
    }

    void monthText_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("yearMonth");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one digit padded") << "2001"
                                          << "7"
                                          << "2001-07" << true;
        QTest::newRow("blanks around") << " 2001 "
                                       << " 7 "
                                       << "2001-07" << true;
        QTest::newRow("two digits kept") << "2001"
                                         << "10"
                                         << "2001-10" << true;
        // Months 13 and 0 lie just outside the range at either end. A refused input gives an empty
        // text, not a corrected month.
        QTest::newRow("month 13") << "2001"
                                  << "13"
                                  << "" << false;
        QTest::newRow("month 0") << "2001"
                                 << "0"
                                 << "" << false;
        // Only the month is padded; a year of three digits is refused, not filled up.
        QTest::newRow("short year") << "201"
                                    << "07"
                                    << "" << false;
        QTest::newRow("letters") << "2001"
                                 << "ab"
                                 << "" << false;
        QTest::newRow("empty month") << "2001"
                                     << ""
                                     << "" << false;
    }
    void monthText()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, yearMonth);
        QFETCH(bool, valid);
        QCOMPARE(pw::DeletionYearMonth(year, month), yearMonth);
        // Asks about the expected text, so the rows that yield an empty text also check that an
        // empty text is no valid month.
        QCOMPARE(pw::IsDeletionYearMonth(yearMonth), valid);
    }

    void monthBoundScopes()
    {
        // July typed as "7": padded, so the July rows go and October's stay.
        const QString july = pw::DeletionYearMonth("2001", "7");

        // The three scopes run one after another on the same data, and each is checked on its own
        // tables only.
        auto r = pw::RunDeletion(db(), DeletionScope::EmployeesOfMonth, july);
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("删除成功"));
        QCOMPARE(count(db(), "TEmployee", "YearMonth='2001-07'"), 0);
        QCOMPARE(count(db(), "TEmployee", "YearMonth='2001-10'"), 1);

        r = pw::RunDeletion(db(), DeletionScope::PieceWorkOfMonth, july);
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("删除成功"));
        QCOMPARE(count(db(), "TTaskList", "YearMonth='2001-07'"), 0);
        QCOMPARE(count(db(), "TTaskList", "YearMonth='2001-10'"), 1);

        r = pw::RunDeletion(db(), DeletionScope::PayOfMonth, july);
        QVERIFY(r.ok);
        // The pay scope succeeds without a message, so success has to be read from ok and not from
        // the text.
        QCOMPARE(r.message, QString());
        QCOMPARE(count(db(), "TPay", "YearMonth='2001-07'"), 0);
        // The scope covers both pay tables; July's one TPay row and two TPayBak rows go, and
        // October keeps its one and two.
        QCOMPARE(count(db(), "TPayBak", "YearMonth='2001-07'"), 0);
        QCOMPARE(count(db(), "TPay", "YearMonth='2001-10'"), 1);
        QCOMPARE(count(db(), "TPayBak", "YearMonth='2001-10'"), 2);

        // Nothing else was touched by the three.
        QCOMPARE(count(db(), "TStyle"), 1);
        QCOMPARE(count(db(), "TProcedure"), 1);
        QCOMPARE(count(db(), "TProLib"), 1);
    }

    void employeeMonthIsTheMonthOfEntry()
    {
        // An employee entered in July who worked in October: deleting October's employees keeps them.
        exec(db(), "update TEmployee set YearMonth='2001-07'");
        // No employee carries October any more, so nothing matches; a deletion that finds no rows
        // still counts as done.
        QVERIFY(pw::RunDeletion(db(), DeletionScope::EmployeesOfMonth, "2001-10").ok);
        QCOMPARE(count(db(), "TEmployee"), 2);
        // The October work also stays, since the employee scope does not reach into TTaskList.
        QCOMPARE(count(db(), "TTaskList"), 2);
    }

    void wholeTableScopesIgnoreTheMonth()
    {
        fillBundles();
        // The month passed is irrelevant, even a malformed one.
        auto r = pw::RunDeletion(db(), DeletionScope::AllStyles, "garbage");
        QVERIFY(r.ok);
        QCOMPARE(r.message, QString());
        // Deleting the styles takes what hangs on them along: procedures, bundles and coupons. The
        // process library is a scope of its own and stays.
        QCOMPARE(count(db(), "TStyle"), 0);
        QCOMPARE(count(db(), "TProcedure"), 0);
        QCOMPARE(count(db(), "TBundle"), 0);
        QCOMPARE(count(db(), "TBundleCoupon"), 0);
        QCOMPARE(count(db(), "TProLib"), 1);

        r = pw::RunDeletion(db(), DeletionScope::ProcessLibrary);
        QVERIFY(r.ok);
        QCOMPARE(r.message, QString());
        QCOMPARE(count(db(), "TProLib"), 0);
        QCOMPARE(count(db(), "TEmployee"), 2);
        // The piece work still names style 1, which no longer exists; neither scope removes task
        // rows.
        QCOMPARE(count(db(), "TTaskList"), 2);
    }

    void initialisationKeepsWorkshopsDictionaryAndTitles()
    {
        const int groups = count(db(), "TGroup");
        const int dict = count(db(), "tDicDtl");
        // With an empty dictionary the comparison after the deletion would hold as 0 = 0 and prove
        // nothing.
        QVERIFY(dict > 0);
        QCOMPARE(count(db(), "TTitle"), 1);
        // Changes the title text, so the last check can tell a title that was kept from one that
        // was deleted and put back with its default.
        exec(db(), "update TTitle set \"1\"='自定义'");

        fillBundles();
        const auto r = pw::RunDeletion(db(), DeletionScope::AllWorkingData);
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("ok!"));
        // The two bundle tables are added by name, so they are checked whatever the list of
        // working tables holds.
        for (const QString& table : pw::WorkingTables() + QStringList{"TBundle", "TBundleCoupon"})
            QCOMPARE(count(db(), table), 0);
        QCOMPARE(count(db(), "TGroup"), groups);
        QCOMPARE(count(db(), "tDicDtl"), dict);
        QCOMPARE(count(db(), "TTitle", "\"1\"='自定义'"), 1);
    }

    void malformedMonthDeletesNothing()
    {
        const Counts before = counts();
        // An unpadded month, an empty one, and one whose quote would end the text early if it were
        // pasted into the statement: YearMonth='2001-07' or '1'='1' is true for every row.
        for (const QString& ym : {QStringLiteral("2001-7"), QStringLiteral(""), QStringLiteral("2001-07' or '1'='1")}) {
            const auto r = pw::RunDeletion(db(), DeletionScope::EmployeesOfMonth, ym);
            QVERIFY(!r.ok);
            QVERIFY(!r.message.isEmpty());
        }
        // The pay scope applies the same check, although it deletes from other tables.
        QVERIFY(!pw::RunDeletion(db(), DeletionScope::PayOfMonth, "2001-7").ok);
        const Counts after = counts();
        QCOMPARE(after.emp, before.emp);
        QCOMPARE(after.pay, before.pay);
        QCOMPARE(after.payBak, before.payBak);
    }

    // A failure of any statement of a scope leaves every table as it was: the last table of each scope refuses
    // deletes, and the earlier ones must keep their rows.
    void failureLeavesEverything_data()
    {
        // A column of this type needs the enum declared to Qt's meta type system, which is done at
        // the top of the file.
        QTest::addColumn<DeletionScope>("scope");
        QTest::addColumn<QString>("refusingTable");
        QTest::newRow("pay") << DeletionScope::PayOfMonth << "TPayBak";
        QTest::newRow("styles") << DeletionScope::AllStyles << "TStyle";
        QTest::newRow("initialise") << DeletionScope::AllWorkingData << "TTaskList";
    }
    void failureLeavesEverything()
    {
        QFETCH(DeletionScope, scope);
        QFETCH(QString, refusingTable);
        pwtest::refuse(db(), "DELETE", refusingTable, "拒绝删除");
        const Counts before = counts();

        // One month serves all three scopes; only the pay scope depends on it.
        const auto r = pw::RunDeletion(db(), scope, "2001-07");
        QVERIFY(!r.ok);
        // The database's own text must reach the message, so the user learns why the deletion
        // failed.
        QVERIFY2(r.message.contains("拒绝删除"), qPrintable(r.message));

        const Counts after = counts();
        QCOMPARE(after.emp, before.emp);
        QCOMPARE(after.task, before.task);
        QCOMPARE(after.pay, before.pay);
        QCOMPARE(after.payBak, before.payBak);
        QCOMPARE(after.style, before.style);
        QCOMPARE(after.proc, before.proc);
        QCOMPARE(after.lib, before.lib);

        // The connection is usable afterwards (no transaction left open).
        pwtest::allowAgain(db(), refusingTable);
        // The same call now succeeds, which also shows that the refusal alone made it fail before.
        QVERIFY(pw::RunDeletion(db(), scope, "2001-07").ok);
    }

    void officeType_data()
    {
        QTest::addColumn<QString>("stored");  // "<none>": no value
        QTest::addColumn<bool>("office2000");
        QTest::newRow("none") << "<none>" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("other text") << "2000" << false;
        // Stands for the number 2, the same value as the text that means Office 2000, so only the
        // type of the stored value differs.
        QTest::newRow("number, not text") << "<dword>" << false;
    }
    void officeType()
    {
        QFETCH(QString, stored);
        QFETCH(bool, office2000);
        if (stored == "<dword>")
            pw::WriteRegInt("OfficeType", 2, pw::regkeys::Office);
        else if (stored != "<none>")
            pw::WriteRegString("OfficeType", stored, pw::regkeys::Office);
        // Compared as a yes or no: anything but the text 2, a missing value included, must not
        // read as Office 2000.
        QCOMPARE(pw::ReadOfficeType() == pw::OfficeVersion::Office2000, office2000);
    }

    void storeOfficeType()
    {
        // init() removed the key, so the first store has to create it; the second one overwrites
        // an existing value.
        QVERIFY(!pw::RegKeyExists(pw::regkeys::Office));
        QVERIFY(pw::StoreOfficeType(pw::OfficeVersion::Office2000));
        QCOMPARE(pw::ReadRegString("OfficeType", pw::regkeys::Office), QStringLiteral("2"));
        QCOMPARE(pw::ReadOfficeType(), pw::OfficeVersion::Office2000);
        QVERIFY(pw::StoreOfficeType(pw::OfficeVersion::Office97));
        QCOMPARE(pw::ReadRegString("OfficeType", pw::regkeys::Office), QStringLiteral("1"));
        QCOMPARE(pw::ReadOfficeType(), pw::OfficeVersion::Office97);
    }

    // The stored credentials are prepared with a cheap hash, so that only the changes themselves pay for the
    // full cost of the stored form.
    static void storeCheaply(const QString& userId, const QString& password)
    {
        // Writes the settings directly, past the checks of ChangeLoginCredentials, so a test can
        // start from a state of its choosing.
        pw::WriteRegString("UserID", userId, pw::regkeys::Login);
        pw::WriteRegString("Password", pw::HashLoginPassword(password, 1000), pw::regkeys::Login);
    }
    // The raw stored text, so a refusal that rewrote the password in another form would be noticed
    // as well.
    static QString storedPassword() { return pw::ReadRegString("Password", pw::regkeys::Login); }

    void credentialsChosenWhileNoneStored()
    {
        // Nothing stored: any user id with an empty old password; blanks around every box are ignored.
        const auto r = pw::ChangeLoginCredentials(" boss ", " ", " secret ", "secret");
        QVERIFY(r.stored);
        QCOMPARE(r.message, QString());
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
        QVERIFY(pw::VerifyLoginPassword("secret"));
    }

    void userIdFixedOnceStored()
    {
        storeCheaply("boss", "secret");
        const QString before = storedPassword();

        // Another id is refused, letter case counting, and nothing changes.
        for (const QString& other : {QStringLiteral("other"), QStringLiteral("BOSS")}) {
            // The old password is right and the new ones agree, so the user id is the only
            // possible reason for the refusal.
            const auto r = pw::ChangeLoginCredentials(other, "secret", "new", "new");
            QVERIFY(!r.stored);
            QCOMPARE(r.message, QStringLiteral("用户代号错误!"));
            QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
            QCOMPARE(storedPassword(), before);
        }

        // The same id changes the password.
        QVERIFY(pw::ChangeLoginCredentials(" boss", "secret", "new", "new").stored);
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
        QVERIFY(pw::VerifyLoginPassword("new"));
    }

    void emptyNewPasswordClears()
    {
        storeCheaply("boss", "secret");
        // A blank repetition equals the empty new password after trimming. The user id stays
        // stored; only the password becomes empty.
        QVERIFY(pw::ChangeLoginCredentials("boss", "secret", "", " ").stored);
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
        QVERIFY(pw::VerifyLoginPassword(""));
    }

    void credentialRefusalsStoreNothing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong user") << "clerk"
                                    << "pw1"
                                    << "x"
                                    << "x"
                                    << "用户代号错误!";
        QTest::newRow("wrong old password") << "boss"
                                            << "pw2"
                                            << "x"
                                            << "x"
                                            << "密码错误!";
        // An empty old password is accepted only while no password is stored.
        QTest::newRow("empty old password") << "boss"
                                            << ""
                                            << "x"
                                            << "x"
                                            << "密码错误!";
        // User id and old password are right here, so the repetition is the first check that can
        // fail.
        QTest::newRow("repetition differs") << "boss"
                                            << "pw1"
                                            << "x"
                                            << "y"
                                            << "两次密码不一样!";
        // The user id is checked before the password.
        QTest::newRow("both wrong") << "clerk"
                                    << "pw2"
                                    << "x"
                                    << "y"
                                    << "用户代号错误!";
    }
    void credentialRefusalsStoreNothing()
    {
        QFETCH(QString, user);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(QString, message);
        storeCheaply("boss", "pw1");
        const QString before = storedPassword();

        const auto r = pw::ChangeLoginCredentials(user, oldPassword, newPassword, again);
        QVERIFY(!r.stored);
        QCOMPARE(r.message, message);
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
        QCOMPARE(storedPassword(), before);
    }

    // The login box holds 20 characters: a longer id would lock everyone out, so it is refused; blanks around it
    // do not count.
    void userIdTheLoginBoxCannotHoldRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("stored");
        // The limit is inclusive: 20 characters pass and 21 do not.
        QTest::newRow("20 letters") << QString(20, 'a') << true;
        QTest::newRow("21 letters") << QString(21, 'a') << false;
        // 23 characters as typed but 20 after trimming, so the length must be taken after the
        // blanks are cut off.
        QTest::newRow("20 letters with blanks") << "  " + QString(20, 'a') + " " << true;
        // Refused by the same character limit as the 21 letters above.
        QTest::newRow("21 han characters") << QString(21, QChar(0x5F20)) << false;
    }
    void userIdTheLoginBoxCannotHoldRefused()
    {
        QFETCH(QString, user);
        QFETCH(bool, stored);
        // Nothing is stored at this point, so any id may be chosen with an empty old password, and
        // only its length can decide.
        const auto r = pw::ChangeLoginCredentials(user, "", "n", "n");
        QCOMPARE(r.stored, stored);
        if (stored) {
            QCOMPARE(pw::ReadLoginUserId(), user.trimmed());
        } else {
            QCOMPARE(r.message, QStringLiteral("用户代号最多20个字符!"));
            QVERIFY(pw::ReadLoginUserId().isEmpty());
            // A refused id must not leave the new password behind: a password without an id would
            // then be demanded as the old one at the next attempt.
            QVERIFY(!pw::RegValueExists("Password", pw::regkeys::Login));
        }
    }

    void oldPasswordRequiredWhenOnlyAPasswordIsStored()
    {
        // A password without a user id: the id may still be chosen, but only with the right old password.
        pw::WriteRegString("Password", "old", pw::regkeys::Login);  // clear text, as earlier versions stored it
        QCOMPARE(pw::ChangeLoginCredentials("anyone", "", "n", "n").message, QStringLiteral("密码错误!"));
        // Read between the two attempts: the failed one must not have stored the id it was given.
        QVERIFY(pw::ReadLoginUserId().isEmpty());
        QVERIFY(pw::ChangeLoginCredentials("anyone", "old", "n", "n").stored);
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("anyone"));
        // The change accepts the clear text as the old password but stores the new one as a hash,
        // so the old form ends with the first change.
        QVERIFY(pw::IsLoginPasswordHash(pw::ReadRegString("Password", pw::regkeys::Login)));
        QVERIFY(pw::VerifyLoginPassword("n"));
    }
};

QTEST_GUILESS_MAIN(TestMaintenanceRules)
#include "TestMaintenanceRules.moc"
