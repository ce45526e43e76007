// The about box (texts, logo, link) and its hidden entry into the query console; the console itself.
#include "ShellFixture.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UAboutBox.h"
#include "shell/UMain.h"
#include "shell/UQuery.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using pw::TAboutBox;

namespace {

// Reads the display text of one column for the rows the model has loaded at that moment. With a
// model that fetches as it scrolls, rows not fetched yet are left out, and an empty model gives an
// empty list.
QStringList column(const QAbstractItemModel* m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

// Counts the workshops over the shared connection. A table without rows gives 0, while a query
// that fails or yields no row gives -1, because next() is false after a failed exec().
int groupCount()
{
    QSqlQuery q(pw::MainConnection());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM TGroup"));
    return q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

// The tests declare their ShellFixture before the main window or about box, so the window is
// destroyed first, while the program directory, the scripted prompter and the hooks it may still
// use exist. Dialogs are fetched by name from the program just started, and the prompter records
// what would have been shown to the user.
class TestAboutQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // This has to come before the first ShellFixture, whose constructor deletes the shell's
        // keys from whatever settings store is in force.
        pwtest::isolateSettings();
        pw::RegisterShellDialogs();
    }

    // The main window's caption is the "标题" text alone: the platform appends the application's display name
    // to every caption when one is set, so none is.
    void captionIsTheTitleAlone()
    {
        ShellFixture fx;
        // The text must be on disk before StartProgram(), since the caption compared below comes
        // from it.
        fx.writeInfoIni(QStringLiteral("[RightInfo]\n标题=红星鞋厂\n"));
        auto w = pw::StartProgram();
        QCOMPARE(w->windowTitle(), QStringLiteral("红星鞋厂"));
        const QString name = QCoreApplication::applicationName();
        // Qt returns the application name as the display name as long as no display name was set.
        // Renaming the application and seeing "probe" come back therefore shows that none was set,
        // whereas a display name of its own would have stayed as it was.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString displayName = QGuiApplication::applicationDisplayName();
        // The name is put back before the comparison, because a failing QCOMPARE leaves the
        // function and later tests would run under "probe".
        QCoreApplication::setApplicationName(name);
        QCOMPARE(displayName, QStringLiteral("probe"));  // follows the name: none of its own
    }

    // The start shows the window without building the long-lived dialogs: each is made at its first use, once,
    // for the main window, and goes with it before the shared connection closes; none is made after that.
    void longLivedDialogsMadeAtFirstUse()
    {
        ShellFixture fx;
        // The factory captures both variables by reference. They are declared before the window so
        // that they outlive it, as the probe's destroyed signal arrives while the window is being
        // torn down.
        int made = 0;
        bool connectionOpenAtDestruction = false;
        pw::RegisterLongLivedDialog(QStringLiteral("TFTitle"), [&](QWidget* parent) {
            ++made;
            auto* probe = new QDialog(parent);
            // QObject emits destroyed from its destructor, so the flag records the state of the
            // connection at the very moment the dialog goes, not afterwards.
            connect(probe, &QObject::destroyed, [&] { connectionOpenAtDestruction = pw::MainConnection().isOpen(); });
            return probe;
        });
        auto w = pw::StartProgram();
        w->show();
        QCOMPARE(made, 0);
        QWidget* first = pw::LongLivedDialog(QStringLiteral("TFTitle"));
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), w.get());
        QVERIFY(!first->isVisible());
        // The same pointer and a count still at 1 show that the second request reused the dialog
        // and did not run the factory again.
        QCOMPARE(pw::LongLivedDialog(QStringLiteral("TFTitle")), first);
        QCOMPARE(made, 1);
        QVERIFY(!pw::LongLivedDialog(QStringLiteral("NotLongLived")));
        // The probe is a child of the window and goes with it. The factory is still registered
        // afterwards, so the null result and the unchanged count below show that a request without
        // a main window does not reach it.
        w.reset();
        QVERIFY(connectionOpenAtDestruction);
        QVERIFY(!pw::LongLivedDialog(QStringLiteral("TFTitle")));
        QCOMPARE(made, 1);
        // An empty factory replaces the one that refers to this test's local variables, which are
        // about to go out of scope.
        pw::RegisterLongLivedDialog(QStringLiteral("TFTitle"), {});
    }

    // Triggering the action blocks until the box closes, so the texts are collected from inside
    // its event loop and compared afterwards. A QCOMPARE inside the callback would return from the
    // callback alone and let the test run on.
    void aboutBoxShowsInfoTexts()
    {
        ShellFixture fx;
        fx.writeInfoIni(QStringLiteral("[RightInfo]\n软件名称=红星计件\n作者=张三\n公司主页=www.hx.example\n"));
        auto w = pw::StartProgram();
        auto* box = qobject_cast<TAboutBox*>(pw::LongLivedDialog(QStringLiteral("TAboutBox")));
        QVERIFY(box);
        QVERIFY(!box->isVisible());

        QString caption, version, url, author;
        // The wait is armed before the trigger, as nothing after the trigger runs while the box is
        // up. The click on Button1 ends the box and lets the test continue.
        whenModalShown<TAboutBox>([&](TAboutBox* b) {
            caption = b->findChild<QLabel*>(QStringLiteral("softCaption"))->text();
            version = b->findChild<QLabel*>(QStringLiteral("Version"))->text();
            url = b->findChild<QLabel*>(QStringLiteral("LUrl"))->text();
            author = b->findChild<QLabel*>(QStringLiteral("LWrite"))->text();
            QTest::mouseClick(b->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        });
        w->findChild<QAction*>(QStringLiteral("About1"))->trigger();
        QCOMPARE(caption, QStringLiteral("红星计件"));
        QCOMPARE(version, QStringLiteral("版本：3.3"));
        QCOMPARE(url, QStringLiteral("www.hx.example"));
        QCOMPARE(author, QStringLiteral("张三"));
        QVERIFY(!box->isVisible());
        QCOMPARE(box->size(), QSize(400, 309));

        // The link opens the home page.
        QUrl opened;
        pw::SetUrlOpenHook([&](const QUrl& u) {
            opened = u;
            return true;
        });
        // Shown without exec(), the box does not block, so the test can click the link directly.
        box->show();
        QTest::mouseClick(box->findChild<QLabel*>(QStringLiteral("LUrl")), Qt::LeftButton);
        QCOMPARE(opened, QUrl(QStringLiteral("http://www.hx.example")));
        box->hide();
    }

    void logoFileOrBuiltInPicture_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("missing") << QByteArray() << false;
        // The bytes begin with a GIF signature but hold no image. Judging the file by its first
        // bytes would accept it, so the box has to fall back when decoding fails.
        QTest::newRow("not a picture") << QByteArray("GIF89a but really just text, no picture at all") << false;
        // The picture is made in memory, and its size of 30 by 20 serves as its mark: the test
        // tells the file's picture from the built-in one by that size.
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        QTest::newRow("png") << png << true;
    }

    void logoFileOrBuiltInPicture()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, fromFile);
        ShellFixture fx;
        fx.writeInfoIni(QStringLiteral("[RightInfo]\n公司图标=mylogo.png\n"));
        // With empty content no file is made, so Info.ini names a logo that does not exist. The
        // block also closes the file, which flushes the bytes before the box reads them.
        if (!content.isEmpty()) {
            QFile f(fx.path(QStringLiteral("mylogo.png")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The box is built straight from the settings of the fixture's directory, so this test
        // needs neither a main window nor a data file.
        TAboutBox box(pw::DisplaySettings::read(fx.programDir.path()));
        box.show();
        QCOMPARE(box.showsLogoFile(), fromFile);
        const QPixmap pm = box.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap();
        QVERIFY(!pm.isNull());
        // The two truth values must agree, which checks both directions: a good file gives exactly
        // 30 by 20, and the fallback picture must have another size.
        QCOMPARE(pm.size() == QSize(30, 20), fromFile);
    }

    void label6OpensConsoleModallyAndConsoleRuns()
    {
        ShellFixture fx;
        auto w = pw::StartProgram();
        auto* console = qobject_cast<TFQuery*>(pw::LongLivedDialog(QStringLiteral("TFQuery")));
        QVERIFY(console);
        QCOMPARE(console->windowTitle(), QStringLiteral("FQuery"));
        QCOMPARE(console->Memo1()->toPlainText(), QStringLiteral("Memo1"));
        {
            // The block ends the insert statement before the console uses the same connection.
            QSqlQuery ins(pw::MainConnection());
            QVERIFY(ins.exec(QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间'), ('二车间')")));
        }

        bool consoleShown = false, boxStillOpen = false;
        // Two modal loops nest here. The action opens the about box, the outer callback clicks
        // Label6, that click blocks while the console is up, and the inner callback runs the query
        // and rejects the console. Control then returns to the outer callback, which accepts the
        // box and so lets trigger() return.
        whenModalShown<TAboutBox>([&](TAboutBox* box) {
            whenModalShown<TFQuery>([&, box](TFQuery* q) {
                consoleShown = true;
                boxStillOpen = box->isVisible();
                // The statement spans three lines, and its first line alone is not valid SQL. A
                // console that ran just one line of the memo would report an error.
                q->Memo1()->setPlainText(QStringLiteral("SELECT GroupName,\n  GroupID FROM TGroup\n ORDER BY GroupID"));
                QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
                q->reject();
            });
            QTest::mouseClick(box->findChild<QLabel*>(QStringLiteral("Label6")), Qt::LeftButton);
            box->accept();
        });
        w->findChild<QAction*>(QStringLiteral("About1"))->trigger();
        QVERIFY(consoleShown);
        QVERIFY(boxStillOpen);
        QVERIFY(fx.prompter.messages().isEmpty());

        // The result is that of the whole text, and both stay for the next opening.
        QSqlQuery q(pw::MainConnection());
        // The expected names are read from the table, so the test does not depend on which
        // workshops the initial database already holds.
        QVERIFY(q.exec(QStringLiteral("SELECT GroupName FROM TGroup ORDER BY GroupID")));
        QStringList expected;
        while (q.next())
            expected << q.value(0).toString();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(console->result()->columnCount(), 2);
        QCOMPARE(console->result()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("GroupName"));
        QCOMPARE(column(console->result(), 0), expected);
        console->show();
        QVERIFY(console->Memo1()->toPlainText().startsWith(QStringLiteral("SELECT GroupName,\n")));
        QCOMPARE(console->DBGrid1()->model()->rowCount(), expected.size());
        console->hide();
    }

    void consoleStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("groupDelta");        // change in the number of workshops
        QTest::addColumn<QString>("messageStart");  // empty: no message
        QTest::addColumn<int>("rows");

        QTest::newRow("insert runs, no result set")
            << "INSERT INTO TGroup (GroupName) VALUES ('新车间')" << 1 << TFQuery::NoResultSetMessage() << 0;
        QTest::newRow("syntax error") << "SELEC * FROM TGroup" << 0 << "near" << 0;
        QTest::newRow("unknown table") << "SELECT * FROM NoSuchTable" << 0 << "no such table" << 0;
        // The first INSERT is valid by itself, yet the count must not change: the statements are
        // counted before one is run.
        QTest::newRow("two statements run neither")
            << "INSERT INTO TGroup (GroupName) VALUES ('甲'); INSERT INTO TGroup (GroupName) VALUES ('乙')" << 0
            << TFQuery::OneStatementMessage(2) << 0;
        QTest::newRow("three, the last without its semicolon")
            << "SELECT 1; SELECT 2;\nSELECT 3" << 0 << TFQuery::OneStatementMessage(3) << 0;
        // The text after the semicolon is a comment and does not count as a second statement, so
        // the SELECT runs and gives its one row.
        QTest::newRow("comment after the semicolon") << "SELECT 1 AS a; -- the first\n" << 0 << "" << 1;
        QTest::newRow("block comment and blank statements")
            << "/* count */ SELECT COUNT(*) FROM TGroup;;\n/* done */ ;" << 0 << "" << 1;
        // Of the five semicolons just the last ends a statement. The others sit in a string, in a
        // quoted name, in a string whose doubled quote does not close it, and in a comment that
        // runs to the end of its line.
        QTest::newRow("semicolons inside strings, names and comments")
            << "SELECT ';' AS \"a;b\", 'x'';y' -- ; not here\n AS c;" << 0 << "" << 1;
        // The semicolons after SELECT 1 and SELECT 2 belong to the trigger's body, and the one
        // after END closes the whole. Splitting at each semicolon would count three statements and
        // refuse the text.
        QTest::newRow("a trigger's body is one statement")
            << "CREATE TRIGGER tg AFTER INSERT ON TGroup BEGIN SELECT 1; SELECT 2; END;" << 0
            << TFQuery::NoResultSetMessage() << 0;
        QTest::newRow("only a comment") << "-- nothing; here" << 0 << "没有要执行的语句。" << 0;
        // A query that finds nothing still has a result set, so it gives no message, unlike the
        // INSERT at the top of the table.
        QTest::newRow("select without rows") << "SELECT * FROM TGroup WHERE 1 = 0" << 0 << "" << 0;
        QTest::newRow("stored query") << "SELECT COUNT(*) FROM VTaskList" << 0 << "" << 1;
    }

    void consoleStatements()
    {
        QFETCH(QString, sql);
        QFETCH(int, groupDelta);
        QFETCH(QString, messageStart);
        QFETCH(int, rows);

        ShellFixture fx;
        auto w = pw::StartProgram();
        auto* console = qobject_cast<TFQuery*>(pw::LongLivedDialog(QStringLiteral("TFQuery")));
        // A previous result is cleared first.
        console->Memo1()->setPlainText(QStringLiteral("SELECT 1 AS a"));
        console->Button1Click();
        // The earlier result must really hold a row. Otherwise the zero rows expected after a
        // refused statement would also be seen if the console cleared nothing.
        QCOMPARE(console->result()->rowCount(), 1);

        const int before = groupCount();
        console->Memo1()->setPlainText(sql);
        console->Button1Click();
        QCOMPARE(groupCount(), before + groupDelta);
        QCOMPARE(console->result()->rowCount(), rows);
        if (messageStart.isEmpty()) {
            QVERIFY2(fx.prompter.messages().isEmpty(), qPrintable(fx.prompter.messages().join('|')));
        } else {
            // The expected text may be just a part of the message, as with "near" from SQLite's
            // syntax error, so it is searched for and not compared whole.
            QCOMPARE(fx.prompter.messages().size(), 1);
            QVERIFY2(fx.prompter.messages().first().contains(messageStart), qPrintable(fx.prompter.messages().first()));
        }
    }

    // A large result is read as the grid scrolls, and let go when the console closes: a statement left
    // reading on the shared connection would keep every later write on it from being committed.
    void consoleReadsAsScrolledAndLetsGo()
    {
        ShellFixture fx;
        auto w = pw::StartProgram();
        auto* console = qobject_cast<TFQuery*>(pw::LongLivedDialog(QStringLiteral("TFQuery")));
        console->show();
        // The recursive query produces a million rows without filling a table, far more than the
        // console should read at once.
        console->Memo1()->setPlainText(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                      "WHERE i < 1000000) SELECT i, 'x' || i AS t FROM n"));
        console->Button1Click();
        QVERIFY(fx.prompter.messages().isEmpty());
        QAbstractItemModel* m = console->result();
        const int first = m->rowCount();
        // The bounds demand some rows but fewer than 1000, without tying the test to a particular
        // batch size.
        QVERIFY2(first > 0 && first < 1000, qPrintable(QString::number(first)));
        QVERIFY(console->resultHasMore());
        console->DBGrid1()->scrollToBottom();
        // Fetching may need the event loop to turn after the scroll, so the condition is polled.
        QTRY_VERIFY(m->rowCount() > first);
        QVERIFY(m->rowCount() < 10000);
        // Row indexes start at 0 and i at 1. If 255 rows came first, index 255 must hold 256 and
        // "x256", which shows that the second batch continues without a gap or a repeat.
        QCOMPARE(m->index(first, 0).data().toString(), QString::number(first + 1));
        QCOMPARE(m->index(first, 1).data().toString(), QStringLiteral("x%1").arg(first + 1));

        console->hide();
        QVERIFY(!console->resultHasMore());
        const int shown = m->rowCount();
        QVERIFY(shown > first);
        // A write on the shared connection is committed at once: another connection sees it.
        QSqlQuery ins(pw::MainConnection());
        QVERIFY(ins.exec(QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('看得见')")));
        {
            // SQLite shows a second connection just what has been committed, so the row is looked
            // for there. The block also destroys the query and the handle before removeDatabase(),
            // which warns about a connection still in use.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(pw::MainConnection().databaseName());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM TGroup WHERE GroupName = '看得见'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // Opened again: the rows read stay shown.
        console->show();
        QCOMPARE(m->rowCount(), shown);
        console->hide();
    }

    void consoleWithoutDataFileReportsError()
    {
        ShellFixture fx;
        // The path is written after the fixture has removed the keys and before the start reads
        // it. It lies in a folder that does not exist.
        pw::WriteRegString(QStringLiteral("DataFileName"), fx.path(QStringLiteral("none/x.db")), pw::regkeys::Mostrel);
        auto w = pw::StartProgram();
        // Messages from the start are dropped, so the single message counted below is the
        // console's own.
        fx.prompter.clear();
        auto* console = qobject_cast<TFQuery*>(pw::LongLivedDialog(QStringLiteral("TFQuery")));
        console->Memo1()->setPlainText(QStringLiteral("SELECT * FROM TGroup"));
        console->Button1Click();
        QCOMPARE(fx.prompter.messages().size(), 1);
        QCOMPARE(console->result()->rowCount(), 0);
    }
};

QTEST_MAIN(TestAboutQuery)
#include "TestAboutQuery.moc"
