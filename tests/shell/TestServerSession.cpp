// The main window on a server: the server's login is the only one, a role is told what it may not do before
// anything is asked, and a connection lost since the last screen is said when the next one opens, with the offer
// to reconnect. Runs in the suite's server pass only.
#include "ShellFixture.h"
#include "settings/LoginCredentials.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UMain.h"
#include "shell/UPass.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Engine.h"
#include "ui/DbNavigator.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

namespace {

// psql as the server's administrator runs it.
bool psql(const QString& url, const QString& fileOrSql, bool file, QString* said)
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QProcess p;
    p.start(QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(versions.value(versions.size() - 1)),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
             file ? QStringLiteral("-f") : QStringLiteral("-c"), fileOrSql, QStringLiteral("-d"), url});
    p.waitForFinished(60000);
    *said = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A screen with a list of employees on the shared connection, attached to the main window's navigator.
class EmployeeList : public QWidget {
public:
    explicit EmployeeList(QWidget* parent) : QWidget(parent)
    {
        ds = new pw::DataSet(pw::MainConnection(), this);
        ds->setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"));
        ds->open();
        if (TFMainForm::instance())
            TFMainForm::instance()->AttachToMainWindow(ds);
    }
    pw::DataSet* ds;
};

}  // namespace

class TestServerSession : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static QString databaseOf(const QString& url)
    {
        return url.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
    }

    static EmployeeList* employees(TFMainForm& w)
    {
        const auto subs = w.mdiArea()->subWindowList();
        return subs.isEmpty() ? nullptr : dynamic_cast<EmployeeList*>(subs.last()->widget());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!pwtest::onServer())
            QSKIP("a server's session");
        pwtest::isolateSettings();
        pw::RegisterShellDialogs();
        for (int code : {pw::screen::Employees, pw::screen::Pay, pw::screen::Maintenance})
            pw::RegisterScreen(code, [](QWidget* p) -> QWidget* { return new EmployeeList(p); });
    }

    // A clerk may read the employees but neither add nor delete one, nor open the pay or the maintenance: each is
    // said at once, without a question first, and nothing changes.
    void aClerkIsToldBeforeAnythingIsAsked()
    {
        ShellFixture fx;
        const QString owner = pwtest::freshDataFile(dir);
        const QString db = databaseOf(owner);
        const QString admin = pwtest::testServer().url(db, QStringLiteral("pw_admin"));
        QString said;
        QVERIFY2(psql(owner,
                      QStringLiteral("insert into tgroup (groupname) values ('针车');"
                                     "insert into temployee (employeeno, employee, groupid) values ('001', '张三', 1)"),
                      false, &said),
                 qPrintable(said));
        QVERIFY2(psql(admin, QStringLiteral(PW_SOURCE_DIR "/docs/server-grants.sql"), true, &said), qPrintable(said));
        QVERIFY2(psql(admin, QStringLiteral("CREATE ROLE %1_wang LOGIN IN ROLE %1_clerk").arg(db), false, &said),
                 qPrintable(said));
        pw::WriteRegString(QStringLiteral("DataFileName"), pwtest::testServer().url(db, db + QStringLiteral("_wang")),
                           pw::regkeys::Mostrel);

        TFMainForm w;
        w.show();
        QVERIFY(w.dataFileOpen());
        for (const char* code : {"50", "60"}) {
            fx.prompter.clear();
            w.dxSideBar1ItemClick(QString::fromLatin1(code));
            QCOMPARE(w.mdiArea()->subWindowList().size(), 0);
            QCOMPARE(fx.prompter.messages().size(), 1);
            QVERIFY2(fx.prompter.messages().value(0).startsWith(QStringLiteral("没有权限打开")),
                     qPrintable(fx.prompter.messages().value(0)));
        }
        fx.prompter.clear();
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        EmployeeList* list = employees(w);
        QVERIFY(list);
        QCOMPARE(list->ds->recordCount(), 1);
        w.dbnMain()->trigger(pw::DbNavigator::Delete);
        w.dbnMain()->trigger(pw::DbNavigator::Insert);
        QCOMPARE(fx.prompter.questions(), QStringList());
        QCOMPARE(fx.prompter.messages().size(), 2);
        QVERIFY2(fx.prompter.messages().value(0).startsWith(QStringLiteral("没有权限删除记录")),
                 qPrintable(fx.prompter.messages().value(0)));
        QVERIFY2(fx.prompter.messages().value(1).startsWith(QStringLiteral("没有权限新增记录")),
                 qPrintable(fx.prompter.messages().value(1)));
        QCOMPARE(list->ds->recordCount(), 1);
    }

    // The connection breaks (here the server ends the session); the next screen says so and offers to reconnect:
    // declined, nothing opens; accepted, the screen opens on a working connection.
    void aLostConnectionIsSaidWhereTheNextScreenOpens()
    {
        ShellFixture fx;
        pw::WriteRegString(QStringLiteral("DataFileName"), pwtest::freshDataFile(dir), pw::regkeys::Mostrel);
        TFMainForm w;
        w.show();
        QVERIFY(w.dataFileOpen());
        QSqlQuery(pw::MainConnection()).exec(QStringLiteral("select pg_terminate_backend(pg_backend_pid())"));

        fx.prompter.pushAnswer(pw::Prompter::Button::No);
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        QCOMPARE(fx.prompter.questions(), QStringList{pw::ConnectionLostQuestion()});
        QCOMPARE(w.mdiArea()->subWindowList().size(), 0);

        fx.prompter.clear();
        fx.prompter.pushAnswer(pw::Prompter::Button::Yes);
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        QCOMPARE(fx.prompter.questions(), QStringList{pw::ConnectionLostQuestion()});
        QCOMPARE(fx.prompter.messages(), QStringList());
        EmployeeList* list = employees(w);
        QVERIFY(list);
        QVERIFY(list->ds->isActive());
        QVERIFY(!pw::ServerConnectionLost(pw::MainConnection()));
    }

    // A user name and password stored on this PC are not asked for on a server: its login is the server's.
    void theServersLoginIsTheOnlyOne()
    {
        ShellFixture fx;
        pw::WriteRegString(QStringLiteral("UserID"), QStringLiteral("boss"), pw::regkeys::Login);
        pw::WriteRegString(QStringLiteral("Password"), pw::HashLoginPassword(QStringLiteral("pa55"), 1000),
                           pw::regkeys::Login);
        pw::WriteRegString(QStringLiteral("DataFileName"), pwtest::freshDataFile(dir), pw::regkeys::Mostrel);
        bool asked = false;
        QTimer* helper = whenModalShown<pw::TPassWord>([&](pw::TPassWord* dlg) {
            asked = true;
            dlg->reject();
        });
        auto w = pw::StartProgram();
        w->show();
        QTest::qWait(50);
        delete helper;
        QVERIFY(!asked);
        QVERIFY(w->loginDone());
        QVERIFY(w->dataFileOpen());
        QCOMPARE(fx.terminations, 0);
    }
};

QTEST_MAIN(TestServerSession)
#include "TestServerSession.moc"
