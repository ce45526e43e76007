// The login at the main window's first showing: pass, wrong password, wrong user, cancel, Escape.
#include "ShellFixture.h"
#include "settings/LoginCredentials.h"
#include "shell/Startup.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "shell/UPass.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using pw::TPassWord;

namespace {

// Fills the dialog as a user would and presses the named button (or a key).
QTimer* answerLogin(const QString& user, const QString& password, const QString& button, bool* seen = nullptr,
                    QString* shownUser = nullptr)
{
    // The lambda runs later, while show() is held up by the modal dialog, so it copies its
    // arguments. seen and shownUser are copied as pointers and must still be valid when the dialog
    // appears. A caller that expects no dialog keeps the returned timer and deletes it.
    return whenModalShown<TPassWord>([=](TPassWord* dlg) {
        if (seen)
            *seen = true;
        // Read before any typing, so this is the name the dialog filled in by itself.
        if (shownUser)
            *shownUser = dlg->eUserName()->text();
        // Null and empty differ here: a null name leaves the box alone, an empty one would clear
        // it and type nothing.
        if (!user.isNull()) {
            dlg->eUserName()->clear();
            QTest::keyClicks(dlg->eUserName(), user);
        }
        QTest::keyClicks(dlg->ePassWord(), password);
        // Escape goes to the dialog and Return to the password box, where a user's focus would be.
        // Any other text is taken as the object name of a button, such as OK or NO.
        if (button == QLatin1String("Escape"))
            QTest::keyClick(dlg, Qt::Key_Escape);
        else if (button == QLatin1String("Return"))
            QTest::keyClick(dlg->ePassWord(), Qt::Key_Return);
        else
            QTest::mouseClick(dlg->findChild<QPushButton*>(button), Qt::LeftButton);
    });
}

}  // namespace

// Each login test writes the stored user and password first, then builds the window with
// StartProgram(), arms answerLogin() and calls show(). That order matters: the login runs inside
// show(), which does not return until the dialog is answered, so an answer armed afterwards would
// come too late. Outcomes are read from the fixture, which collects the messages and counts the
// terminations.
class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        pw::RegisterShellDialogs();
    }

    void noUserStoredOpensWithoutDialog()
    {
        ShellFixture fx;
        auto w = pw::StartProgram();
        bool seen = false;
        // Armed only to notice a dialog that should not come. The wait below gives a late one 50
        // ms to appear, and deleting the helper keeps it from answering a dialog of a later test.
        QTimer* helper = answerLogin({}, {}, QStringLiteral("OK"), &seen);
        w->show();
        QTest::qWait(50);
        delete helper;
        QVERIFY(!seen);
        QVERIFY(w->loginDone());
        QCOMPARE(fx.terminations, 0);
    }

    void loginCases_data()
    {
        QTest::addColumn<QString>("typedUser");  // null: leave the shown name
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QStringList>("messages");

        const QStringList wrong{QStringLiteral("密码错误")};
        QTest::newRow("right") << QString() << "pa55"
                               << "OK" << true << QStringList();
        QTest::newRow("right with Return") << QString() << "pa55"
                                           << "Return" << true << QStringList();
        // The stored id is "boss", so this row passes only if the blanks around the typed name are
        // ignored.
        QTest::newRow("name with blanks") << "  boss "
                                          << "pa55"
                                          << "OK" << true << QStringList();
        QTest::newRow("wrong password") << QString() << "pa56"
                                        << "OK" << false << wrong;
        QTest::newRow("empty password") << QString() << ""
                                        << "OK" << false << wrong;
        // Differs from the stored "boss" in case alone. The message is the same as for a wrong
        // password, so it does not tell which of the two was wrong.
        QTest::newRow("other user, right password") << "Boss"
                                                    << "pa55"
                                                    << "OK" << false << wrong;
        // The right password is typed and then abandoned: no message appears, but the program
        // still ends.
        QTest::newRow("cancel") << QString() << "pa55"
                                << "NO" << false << QStringList();
        QTest::newRow("escape") << QString() << "pa55"
                                << "Escape" << false << QStringList();
    }

    void loginCases()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, password);
        QFETCH(QString, button);
        QFETCH(bool, passes);
        QFETCH(QStringList, messages);

        ShellFixture fx;
        // The stored form with few iterations: the check reads the count from the value, and stays quick.
        pw::WriteRegString(QStringLiteral("UserID"), QStringLiteral("boss"), pw::regkeys::Login);
        pw::WriteRegString(QStringLiteral("Password"), pw::HashLoginPassword(QStringLiteral("pa55"), 1000),
                           pw::regkeys::Login);
        auto w = pw::StartProgram();
        bool seen = false;
        QString shownUser;
        answerLogin(typedUser, password, button, &seen, &shownUser);
        w->show();
        QVERIFY(seen);
        QCOMPARE(shownUser, QStringLiteral("boss"));
        QCOMPARE(fx.prompter.messages(), messages);
        // A refused login asks for termination exactly once. The fixture only counts the request,
        // so the test can go on and look at the window.
        QCOMPARE(fx.terminations, passes ? 0 : 1);
        // True after a refusal as well: it says that the login has been dealt with, not that it
        // passed.
        QVERIFY(w->loginDone());

        // Later showings never ask again.
        w->hide();
        seen = false;
        // The right password is offered even in the rows that failed, so a second dialog would be
        // answered and noticed. The termination count must stay at its earlier 0 or 1.
        QTimer* helper = answerLogin({}, QStringLiteral("pa55"), QStringLiteral("OK"), &seen);
        w->show();
        QTest::qWait(50);
        delete helper;
        QVERIFY(!seen);
        QCOMPARE(fx.terminations, passes ? 0 : 1);
        // The dialog is not left showing.
        QVERIFY(!pw::LongLivedDialog(QStringLiteral("TPassWord"))->isVisible());
    }

    void dialogLimitsAndLooks()
    {
        ShellFixture fx;
        TPassWord dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("密码设置"));
        QCOMPARE(dlg.eUserName()->maxLength(), 20);
        QCOMPARE(dlg.ePassWord()->maxLength(), 8);
        QCOMPARE(dlg.ePassWord()->echoMode(), QLineEdit::Password);
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(dlg.findChild<QPushButton*>(QStringLiteral("OK"))->isDefault());
        QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("NO"))->text(), QStringLiteral("取消"));
    }

    // An id longer than the box, stored by an earlier version, is shown whole and still matches.
    void overLongStoredUserIdStillMatches()
    {
        ShellFixture fx;
        const QString longId = QStringLiteral("workshop-office-manager-1");
        // The id has 25 characters. This guard fails if the limit is ever raised to 25 or more,
        // because the test would then no longer cover an over-long id.
        QVERIFY(longId.size() > pw::LoginUserIdMaxLength);
        pw::WriteRegString(QStringLiteral("UserID"), longId, pw::regkeys::Login);
        pw::WriteRegString(QStringLiteral("Password"), pw::HashLoginPassword(QStringLiteral("pa55"), 1000),
                           pw::regkeys::Login);
        auto w = pw::StartProgram();
        QString shownUser;
        // The null user leaves the shown id untouched. Typing it would bring in the length limit
        // of the box, which is not the point here.
        answerLogin({}, QStringLiteral("pa55"), QStringLiteral("OK"), nullptr, &shownUser);
        w->show();
        QCOMPARE(shownUser, longId);
        QCOMPARE(fx.prompter.messages(), QStringList());
        QCOMPARE(fx.terminations, 0);
    }

    void clearTextPasswordOfEarlierVersionPassesAndIsHashed()
    {
        ShellFixture fx;
        pw::WriteRegString(QStringLiteral("UserID"), QStringLiteral("boss"), pw::regkeys::Login);
        pw::WriteRegString(QStringLiteral("Password"), QStringLiteral("old1"), pw::regkeys::Login);
        auto w = pw::StartProgram();
        // The blanks around the typed password are ignored too: " old1 " matches the stored "old1"
        // and, with 6 characters, fits the box of 8.
        answerLogin({}, QStringLiteral(" old1 "), QStringLiteral("OK"));
        w->show();
        QCOMPARE(fx.terminations, 0);
        // A successful login has replaced the clear text in the settings with its hash, so the
        // next login takes the hashed path.
        QVERIFY(pw::IsLoginPasswordHash(pw::ReadRegString(QStringLiteral("Password"), pw::regkeys::Login)));
    }
};

QTEST_MAIN(TestLogin)
#include "TestLogin.moc"
