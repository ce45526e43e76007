// The maintenance screen driven through its named controls: deletions confirmed and refused, the month padded
// on leaving its box, the office version, the credential change, compaction from the screen, the close rule.
#include "TestSql.h"
#include "TestSupport.h"
#include "maintenance/MaintenanceScreens.h"
#include "maintenance/UVindicate.h"
#include "settings/LoginCredentials.h"
#include "settings/RegistryStore.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "ui/ScriptedPrompter.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using pw::TFVindicate;

using Button = pw::Prompter::Button;
using pwtest::count;
using pwtest::exec;

// Drives the maintenance window button by button against a new data file, or a server database in
// the server pass, and checks both what the user is told and what is left in the tables. init()
// gives two months one row each in three tables, so a deletion can be seen to hit one month and
// spare the other. Answers are queued in the scripted prompter before a click, since the question
// is asked while the click is handled. Credential changes run on after the click and have to be
// waited for. Tests that rely on a local file or a local login skip or branch on a server.
class TestVindicate : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Kept beside the connection because the compaction tests measure the file itself and open it
    // a second time.
    QString path_;
    // Answers questions from a queue and records every call with its caption and buttons, which
    // the tests read back.
    pw::ScriptedPrompter prompter_;

    // Asks for the connection on each use, so no test keeps a handle across a compaction, which
    // needs the file to itself.
    static QSqlDatabase db() { return pw::MainConnection(); }
    // A missing name ends the run at once with the name in the message, so callers need no null
    // check.
    template <typename T>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void click(QWidget* w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        pw::Prompter::install(&prompter_);
        pw::RegisterMaintenanceScreens();
    }
    // Clears the global pointer while prompter_ still exists.
    void cleanupTestCase() { pw::Prompter::install(nullptr); }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = pwtest::freshDataFile(*dir_);
        QString error;
        QVERIFY2(pw::OpenDataFile(path_, pw::MainConnectionName, &error), qPrintable(error));
        // Must come before a test builds its window, which takes its starting month from here.
        pw::StoreWorkingPeriod(QStringLiteral("2001"), QStringLiteral("10"));
        prompter_.clear();
        // October is the working month and July the other one.
        for (const char* ym : {"2001-10", "2001-07"}) {
            const QString m = QString::fromLatin1(ym);
            // The number is the month's two digits and a 1, so 2001-10 gives 101 and 2001-07 gives
            // 071: no two employees share a number or a name.
            exec(
                db(),
                "insert into TEmployee (EmployeeNo, Employee, Availability, YearMonth, GroupID) values (?, ?, 1, ?, 1)",
                {m.right(2) + "1", "张三" + m, m});
            exec(db(), "insert into TPay (EmployeeNo, Employee, YearMonth, GroupID) values (1, '张三', ?, 1)", {m});
            exec(db(), "insert into TPayBak (EmployeeNo, Employee, YearMonth, GroupID) values (1, '张三', ?, 1)", {m});
        }
        // The one workshop is there for the initialisation test, which must not remove it.
        exec(db(), "insert into TGroup (GroupName) values ('一车间')");
    }
    void cleanup() { pw::CloseDataFile(pw::MainConnectionName); }

    void startingValues()
    {
        {
            // The deletion month starts as the working month.
            pw::StoreWorkingPeriod(QStringLiteral("2026"), QStringLiteral("12"));
            // The window lives in the inner scope, so the second one below starts from the
            // restored period and not from December 2026.
            TFVindicate w;
            QCOMPARE(w.deletionYearMonth(), QStringLiteral("2026-12"));
            pw::StoreWorkingPeriod(QStringLiteral("2001"), QStringLiteral("10"));
        }
        TFVindicate w;
        QCOMPARE(w.windowTitle(), QStringLiteral("系统维护"));
        QCOMPARE(child<QLineEdit>(&w, "meYear")->text(), QStringLiteral("2001"));
        QCOMPARE(child<QComboBox>(&w, "cbMonth")->currentText(), QStringLiteral("10"));
        QCOMPARE(child<QComboBox>(&w, "cbMonth")->count(), 12);
        // All three password boxes hide their text and take at most 8 characters.
        for (const char* p : {"EOldPass", "ENewPass", "EAgainPass"}) {
            QCOMPARE(child<QLineEdit>(&w, p)->echoMode(), QLineEdit::Password);
            QCOMPARE(child<QLineEdit>(&w, p)->maxLength(), 8);
        }
        QCOMPARE(w.deletionYearMonth(), QStringLiteral("2001-10"));
    }

    void deletionRefusedThenConfirmed()
    {
        TFVindicate w;
        w.show();
        // The refusal is tried first, while both months are still there to be counted.
        prompter_.pushAnswer(Button::Cancel);
        click(&w, "BitBtn1");
        QCOMPARE(prompter_.questions(), QStringList{QStringLiteral("数据将要丢失！真的删除吗？")});
        QCOMPARE(prompter_.calls().last().caption, QStringLiteral("警告"));
        // This question offers Ok and Cancel; the initialisation asks with Yes and No, so the
        // queued answers differ between the two.
        QCOMPARE(prompter_.calls().last().buttons, (QList<Button>{Button::Ok, Button::Cancel}));
        QCOMPARE(count(db(), "TPay"), 2);
        QCOMPARE(count(db(), "TPayBak"), 2);

        prompter_.pushAnswer(Button::Ok);
        click(&w, "BitBtn1");
        // Only the chosen month goes, from the pay table and its backup alike; the row left in
        // TPay is July's.
        QCOMPARE(count(db(), "TPay", "YearMonth='2001-10'"), 0);
        QCOMPARE(count(db(), "TPayBak", "YearMonth='2001-10'"), 0);
        QCOMPARE(count(db(), "TPay"), 1);
        QVERIFY(prompter_.messages().isEmpty());  // the pay deletion shows nothing afterwards
    }

    void monthPaddedOnLeavingTheBox()
    {
        TFVindicate w;
        w.show();
        // Waits for the window to become active, as focus events depend on it, but does not fail
        // the test at this point on a platform that never activates it.
        QVERIFY(QTest::qWaitForWindowActive(&w) || true);
        auto* month = child<QComboBox>(&w, "cbMonth");
        // The box must have the focus first, as the padding happens when it loses it.
        month->setFocus();
        month->setCurrentText(QStringLiteral("7"));
        // Moving on to the year box makes the month box lose the focus, which turns 7 into 07.
        child<QLineEdit>(&w, "meYear")->setFocus();
        QCOMPARE(month->currentText(), QStringLiteral("07"));

        prompter_.pushAnswer(Button::Ok);
        click(&w, "BitBtn6");
        // The stored months have two digits, so the deletion finds July only because the box was
        // padded to 07.
        QCOMPARE(count(db(), "TEmployee", "YearMonth='2001-07'"), 0);
        QCOMPARE(count(db(), "TEmployee", "YearMonth='2001-10'"), 1);
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("删除成功")});
    }

    void initialisationAsksYesNoAndKeepsWorkshops()
    {
        TFVindicate w;
        // No comes first, to show that the question alone deletes nothing.
        prompter_.pushAnswer(Button::No);
        click(&w, "BitBtn5");
        QCOMPARE(prompter_.calls().last().caption, QStringLiteral("注意"));
        QCOMPARE(prompter_.calls().last().buttons, (QList<Button>{Button::Yes, Button::No}));
        QCOMPARE(count(db(), "TEmployee"), 2);
        prompter_.pushAnswer(Button::Yes);
        click(&w, "BitBtn5");
        QCOMPARE(count(db(), "TEmployee"), 0);
        QCOMPARE(count(db(), "TPayBak"), 0);
        // The workshops stay while the employees and the pay backup are emptied.
        QCOMPARE(count(db(), "TGroup", "GroupName='一车间'"), 1);
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("ok!")});
    }

    void officeType()
    {
        // Without a stored value the window has to fall back to its default, which is rb2.
        pw::DeleteRegKey(pw::regkeys::Office);
        {
            TFVindicate w;
            w.show();
            QVERIFY(child<QRadioButton>(&w, "rb2")->isChecked());
            child<QRadioButton>(&w, "rb1")->setChecked(true);
            click(&w, "BitBtn2");
            // The stored digits run opposite to the control names: rb1 is stored as 2 and rb2 as
            // 1. Swapping them would turn around the choice already stored on a PC.
            QCOMPARE(pw::ReadRegString("OfficeType", pw::regkeys::Office), QStringLiteral("2"));
        }
        // A second window proves that the choice is read back from the settings, not remembered by
        // the first one.
        TFVindicate again;
        again.show();
        QVERIFY(child<QRadioButton>(&again, "rb1")->isChecked());
        child<QRadioButton>(&again, "rb2")->setChecked(true);
        click(&again, "BitBtn2");
        QCOMPARE(pw::ReadRegString("OfficeType", pw::regkeys::Office), QStringLiteral("1"));
    }

    void credentialChange()
    {
        // Starts with no login stored, which the first change below depends on.
        pw::DeleteRegKey(pw::regkeys::Login);
        TFVindicate w;
        if (pwtest::onServer()) {
            // The login there is the server's: no password of this PC is set.
            child<QLineEdit>(&w, "eUser")->setText(QStringLiteral("boss"));
            child<QLineEdit>(&w, "ENewPass")->setText(QStringLiteral("pw1"));
            child<QLineEdit>(&w, "EAgainPass")->setText(QStringLiteral("pw1"));
            prompter_.clear();
            click(&w, "BitBtn3");
            QCOMPARE(prompter_.messages().size(), 1);
            QVERIFY(prompter_.messages().value(0).startsWith(QStringLiteral("数据在数据库服务器上")));
            // The refused change must not leave a user id behind in the local settings either.
            QVERIFY(pw::ReadLoginUserId().isEmpty());
            return;
        }
        // Clears the messages before the click, so each check below sees only its own attempt, and
        // then keeps the event loop running until the change has ended.
        auto type = [&](const char* user, const char* oldPw, const char* newPw, const char* again) {
            child<QLineEdit>(&w, "eUser")->setText(QString::fromUtf8(user));
            child<QLineEdit>(&w, "EOldPass")->setText(QString::fromUtf8(oldPw));
            child<QLineEdit>(&w, "ENewPass")->setText(QString::fromUtf8(newPw));
            child<QLineEdit>(&w, "EAgainPass")->setText(QString::fromUtf8(again));
            prompter_.clear();
            click(&w, "BitBtn3");
            QTRY_VERIFY_WITH_TIMEOUT(!w.changingCredentials(), 30000);
        };
        // Nothing stored: the typed id is chosen.
        type("boss", "", "pw1", "pw1");
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("用户代号和密码已保存!")});
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
        // Keep the later checks cheap: the stored password is re-written with few iterations.
        pw::WriteRegString("Password", pw::HashLoginPassword("pw1", 1000), pw::regkeys::Login);
        // Read after the rewrite above and compared after the three refusals, which must leave it
        // as it is.
        const QString stored = pw::ReadRegString("Password", pw::regkeys::Login);

        // Each of the three attempts has a single thing wrong: the id here, with the right
        // password, then the old password, then the repeated new one. So each message can have
        // only one cause.
        type("clerk", "pw1", "x", "x");
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("用户代号错误!")});
        type("boss", "bad", "x", "x");
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("密码错误!")});
        type("boss", "pw1", "x", "y");
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("两次密码不一样!")});
        QCOMPARE(pw::ReadRegString("Password", pw::regkeys::Login), stored);
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("boss"));
    }

    // The slow check runs beside the window: busy cursor, a second click ignored, the change confirmed once.
    void credentialChangeIsBusyThenConfirmed()
    {
        if (pwtest::onServer())
            QSKIP("on a server the login is the server's (credentialChange)");
        pw::DeleteRegKey(pw::regkeys::Login);
        // A quick hash could be finished before the busy state is looked at.
        pw::StoreLoginCredentials(QStringLiteral("boss"), QStringLiteral("pw1"));  // the real, slow hash
        TFVindicate w;
        child<QLineEdit>(&w, "eUser")->setText(QStringLiteral("boss"));
        child<QLineEdit>(&w, "EOldPass")->setText(QStringLiteral("pw1"));
        child<QLineEdit>(&w, "ENewPass")->setText(QStringLiteral("pw2"));
        child<QLineEdit>(&w, "EAgainPass")->setText(QStringLiteral("pw2"));
        prompter_.clear();
        auto* save = child<QPushButton>(&w, "BitBtn3");
        // The click returns while the check is still running, so the lines up to the wait see the
        // window in its busy state.
        click(&w, "BitBtn3");
        // Qt returns null when no override cursor is set, so this is checked before its shape is
        // read.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!save->isEnabled());
        click(&w, "BitBtn3");  // the impatient second click
        // close() returns false when the window turns the request down.
        QVERIFY(!w.close());   // and the window stays while the change runs
        QTRY_VERIFY_WITH_TIMEOUT(!w.changingCredentials(), 30000);
        // Delivers whatever is still queued, so a second confirmation would show up in the list
        // compared next.
        QCoreApplication::processEvents();
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("用户代号和密码已保存!")});
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(save->isEnabled());
        // The new password has to work against what was stored, not just be reported as saved.
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral("pw2")));
    }

    void compactionFromTheScreen()
    {
        // Many deleted rows: the file shrinks, the remaining rows stay, the screen works afterwards.
        exec(db(), "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
                   "insert into TEmployee (EmployeeNo, Employee, Availability, YearMonth, GroupID) "
                   "select 10000 + i, 'E' || i, 1, '2002-01', 1 from n");
        QCOMPARE(count(db(), "TEmployee", "YearMonth='2002-01'"), 30000);
        // SQLite keeps the pages of deleted rows in the file for later use, so the file stays
        // large until it is compacted.
        exec(db(), "delete from TEmployee where YearMonth='2002-01'");
        const qint64 before = QFileInfo(path_).size();

        TFVindicate w;
        w.show();
        click(&w, "BitBtn4");
        QCOMPARE(prompter_.messages().size(), 1);
        if (pwtest::onServer()) {
            // The server tidies its tables and says so.
            QVERIFY2(prompter_.messages().first().startsWith(QStringLiteral("处理完毕! 已整理数据库服务器上的")),
                     qPrintable(prompter_.messages().first()));
        } else {
            QCOMPARE(prompter_.messages().first(), QStringLiteral("处理完毕!"));
            // Checked on a data file only; on a server there is no local file whose size could
            // tell anything.
            QVERIFY(QFileInfo(path_).size() < before);
        }
        QVERIFY(child<QPushButton>(&w, "BitBtn4")->isEnabled());
        QVERIFY(db().isOpen());
        // The two employees from init() are what is left once the 30000 added ones are gone.
        QCOMPARE(count(db(), "TEmployee"), 2);
        QCOMPARE(count(db(), "TPay"), 2);

        prompter_.clear();
        // A deletion right after the compaction shows that the window and the connection still
        // work together.
        prompter_.pushAnswer(Button::Ok);
        click(&w, "BitBtn7");
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("删除成功")});
    }

    // Stopped from its progress dialog while the file is rewritten: said so, the file as it was, the screen works.
    void compactionStoppedFromItsDialog()
    {
        if (pwtest::onServer())
            QSKIP("a server tidies its tables itself: nothing to stop");
        exec(db(), "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                   "insert into TEmployee (EmployeeNo, Employee, Availability, YearMonth, GroupID) "
                   "select 10000 + i, 'E' || i, 1, '2002-01', 1 from n");
        // Removes every second of 3000 consecutive keys: 1500 rows go and 1500 stay, spread over
        // the file, so there is both space to win and data to carry over.
        exec(db(), "delete from TEmployee where YearMonth='2002-01' and EmployeeID % 2 = 0");
        exec(db(), "pragma wal_checkpoint(truncate)");  // the file holds it all, as closing leaves it
        const qint64 before = QFileInfo(path_).size();
        TFVindicate w;
        w.show();
        // Arranged before the click, because the compaction runs while the click is handled and
        // leaves no moment to cancel it from here.
        prompter_.cancelProgressAt(2, QStringLiteral("压缩数据库"));
        click(&w, "BitBtn4");
        QCOMPARE(prompter_.messages(), QStringList{QStringLiteral("已取消压缩数据库，数据文件保持原样。")});
        QCOMPARE(QFileInfo(path_).size(), before);
        QVERIFY(child<QPushButton>(&w, "BitBtn4")->isEnabled());
        QVERIFY(db().isOpen());
        // The two employees of init() and the 1500 with odd keys.
        QCOMPARE(count(db(), "TEmployee"), 2 + 1500);
        // SQLite answers with the single word ok when it finds no damage.
        QCOMPARE(pwtest::scalar(db(), "pragma integrity_check").toString(), QStringLiteral("ok"));
    }

    void compactionFailureKeepsTheDataFile()
    {
        if (pwtest::onServer())
            QSKIP("a data file's lock (the server's upkeep keeps nobody off)");
        // Another program in the middle of a save: the busy message, nothing changes, the button comes back.
        pw::SetDataFileBusyTimeout(300);
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other_program");
        other.setDatabaseName(path_);
        QVERIFY(other.open());
        // Takes the write lock at once, without writing anything, and holds it until the rollback
        // below.
        QSqlQuery(other).exec("begin immediate");
        // Read while the other connection holds its lock and before the attempt, to be compared
        // byte for byte afterwards.
        const QByteArray before = pwtest::readAsAnotherProgram(path_);
        {
            TFVindicate w;
            click(&w, "BitBtn4");
            QCOMPARE(prompter_.messages().size(), 1);
            QVERIFY2(
                prompter_.messages().first().startsWith(QStringLiteral("压缩数据库失败：数据文件正被其他程序使用")),
                qPrintable(prompter_.messages().first()));
            QVERIFY(child<QPushButton>(&w, "BitBtn4")->isEnabled());
        }
        // The lock has to be released before the checks below use the data file again.
        QSqlQuery(other).exec("rollback");
        other.close();
        // Drops the last handle on the connection, which must be gone before the connection is
        // removed by name.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other_program");
        // The timeout outlives this test, so the longer wait is set again for whatever runs next.
        pw::SetDataFileBusyTimeout(5000);
        // Without this, two failed reads would both be empty and pass as equal.
        QVERIFY(!before.isEmpty());
        QCOMPARE(pwtest::readAsAnotherProgram(path_), before);
        QVERIFY(db().isOpen());
        QCOMPARE(count(db(), "TEmployee"), 2);
    }
};

QTEST_MAIN(TestVindicate)
#include "TestVindicate.moc"
