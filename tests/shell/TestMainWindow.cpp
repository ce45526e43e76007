// The real main window, offscreen: start-up with and without a data file, side-bar choices under both
// child-window policies, the attached data set and "导入excel", font, calculator, home page.
#include "ShellFixture.h"
#include "settings/RegistryStore.h"
#include "settings/ReportSettings.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "store/Schema.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/SideBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolBar>
#include <QtTest>

namespace {

// A working screen: counts its instances; "followsPolicy" screens (pay, maintenance) refuse to close while
// the policy is off.
class DummyScreen : public QWidget {
public:
    // Counts the screens in existence, whether visible or not. It tells a screen that was deleted
    // from one that was merely closed or hidden, which openScreens() cannot do.
    static inline int alive = 0;
    DummyScreen(int code, bool followsPolicy, QWidget* parent) : QWidget(parent), m_followsPolicy(followsPolicy)
    {
        // openScreens() reports this name, so code 50 appears in the expected lists as "screen50".
        setObjectName(QStringLiteral("screen%1").arg(code));
        setWindowTitle(objectName());
        ++alive;
    }
    ~DummyScreen() override { --alive; }

protected:
    // An ignored close event makes close() fail and keeps the screen. That happens in one case out
    // of four: the screen follows the policy and the policy is off.
    void closeEvent(QCloseEvent* e) override
    {
        if (m_followsPolicy && !pw::ChildWindowsClosable())
            e->ignore();
        else
            e->accept();
    }

private:
    bool m_followsPolicy;
};

// A screen that reads through the shared connection, as every real screen's data sets do.
class ReadingScreen : public QWidget {
public:
    explicit ReadingScreen(QWidget* parent) : QWidget(parent), m_db(pw::MainConnection()) {}

private:
    // This copy of the handle keeps the connection in use as long as the screen exists. Qt prints
    // a "still in use" warning if the connection is removed before it.
    QSqlDatabase m_db;
};

// A screen with a row being typed: a new workshop named in its data set, not saved yet.
class TypingScreen : public QWidget {
public:
    // The data set is a child of the screen, so an unsaved row lives exactly as long as the screen
    // does.
    explicit TypingScreen(QWidget* parent) : QWidget(parent), m_rows(new pw::DataSet(pw::MainConnection(), this))
    {
        setObjectName(QStringLiteral("screen3"));
        setWindowTitle(QStringLiteral("车间录入"));
        // The table must be named before opening, and the value is set on the row just appended.
        // Nothing is posted, so the row stays pending and closing the screen has something to ask
        // about.
        m_rows->setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
        if (m_rows->open() && m_rows->append())
            m_rows->setValue(QStringLiteral("GroupName"), QStringLiteral("新车间"));
    }

private:
    pw::DataSet* m_rows;
};

// Counts just the rows named by TypingScreen, so workshops of the initial database do not matter.
// A failed query gives -1, which cannot be mistaken for "nothing saved".
int groupCount()
{
    QSqlQuery q(pw::MainConnection());
    return q.exec(QStringLiteral("SELECT count(*) FROM TGroup WHERE GroupName = '新车间'")) && q.next()
               ? q.value(0).toInt()
               : -1;
}

// Lists the screens in the order they were opened, which keeps comparisons stable. Hidden
// subwindows are passed over, since a closed one may wait a while for its deletion.
QStringList openScreens(TFMainForm& w)
{
    QStringList names;
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget() && sub->isVisible())
            names << sub->widget()->objectName();
    return names;
}

// Carries out pending deletions and then handles what is left in the queue. The explicit
// DeferredDelete call is needed because processEvents() alone does not deliver those events when
// no event loop is running, and the counts of living screens would then be too high.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        // Codes 0 and 1 close freely, and 50 refuses while the policy is off. Code 2 holds the
        // connection and 3 has an unsaved row. Code 3 has no item in the side bar and is reached
        // through dxSideBar1ItemClick(). Code 41 is left unregistered on purpose, as
        // policyOnClosesOpenScreensFirst() needs a valid code without a screen.
        pw::RegisterScreen(0, [](QWidget* p) { return new DummyScreen(0, false, p); });
        pw::RegisterScreen(1, [](QWidget* p) { return new DummyScreen(1, false, p); });
        pw::RegisterScreen(50, [](QWidget* p) { return new DummyScreen(50, true, p); });
        pw::RegisterScreen(2, [](QWidget* p) { return new ReadingScreen(p); });
        pw::RegisterScreen(3, [](QWidget* p) { return new TypingScreen(p); });
    }

    void firstRunCopiesInitialDatabaseAndOpensIt()
    {
        ShellFixture fx;
        fx.writeInfoIni(QStringLiteral("[RightInfo]\n标题=测试鞋厂\n"));
        {
            // The block ends the program run, so that the state of the connection after shutdown
            // can be checked behind it.
            TFMainForm w;
            QCOMPARE(w.windowTitle(), QStringLiteral("测试鞋厂"));
            QCOMPARE(w.dataFilePath(), fx.path(QStringLiteral("data.db")));
            QVERIFY(QFile::exists(fx.path(QStringLiteral("data.db"))));
            QVERIFY(w.dataFileOpen());
            QVERIFY(pw::MainConnection().isOpen());
            // Declared after the window, the query is destroyed before it and does not hold the
            // connection during shutdown.
            QSqlQuery q(pw::MainConnection());
            QVERIFY2(q.exec(QStringLiteral("SELECT COUNT(*) FROM TGroup")), qPrintable(q.lastError().text()));
            QVERIFY(fx.prompter.messages().isEmpty());
            QCOMPARE(pw::ReadRegString(QStringLiteral("ExeFileName"), pw::regkeys::Mostrel),
                     QCoreApplication::applicationFilePath());
        }
        // Shutdown closed the shared connection.
        QVERIFY(!QSqlDatabase::contains(pw::MainConnectionName) || !pw::MainConnection().isOpen());
    }

    void windowKeepsItsSizeAndMaximisedState()
    {
        ShellFixture fx;
        {
            TFMainForm w;
            w.show();
            w.resize(700, 500);
            // The size travels to the next window through the settings, so the window is closed
            // properly before its block ends.
            QVERIFY(w.close());
        }
        {
            TFMainForm w;
            // Compared before show(), which means that the constructor has already restored the
            // size.
            QCOMPARE(w.size(), QSize(700, 500));
            QVERIFY(!(w.windowState() & Qt::WindowMaximized));
            w.showMaximized();
            QVERIFY(w.close());
        }
        {
            TFMainForm w;
            QVERIFY(w.windowState() & Qt::WindowMaximized);
            // A plain show(), as at a normal start, must not undo the restored maximised state.
            w.show();
            QVERIFY(w.isMaximized());
            // Going back to normal before closing stores the window as not maximised. The last
            // window then shows that the 700 by 500 size survived a run that ended maximised.
            w.showNormal();
            QVERIFY(w.close());
        }
        TFMainForm w;
        QVERIFY(!(w.windowState() & Qt::WindowMaximized));
        QCOMPARE(w.size(), QSize(700, 500));  // the normal size, not the maximised one
    }

    void missingDataFileShowsMessageAndWindowStillOpens()
    {
        ShellFixture fx;
        const QString target = fx.path(QStringLiteral("no/such/folder/data.db"));
        // Written after the fixture, which deletes the key, and before the window, which reads it
        // while being constructed.
        pw::WriteRegString(QStringLiteral("DataFileName"), target, pw::regkeys::Mostrel);
        TFMainForm w;
        QCOMPARE(fx.prompter.messages(), QStringList{target + QStringLiteral(" 不存在！")});
        QVERIFY(!w.dataFileOpen());
        w.show();
        QVERIFY(w.isVisible());
        // Every screen says why it cannot be used, rather than opening empty or with a driver's message.
        for (const char* code : {"0", "1", "2", "50"}) {
            // Cleared on each pass, so the comparison sees exactly the one message of this code.
            // The four codes all have registered screens, so the refusal comes from the data file
            // and not from an unknown code.
            fx.prompter.clear();
            w.dxSideBar1ItemClick(QString::fromLatin1(code));
            QCOMPARE(fx.prompter.messages(),
                     QStringList{TFMainForm::DataFileNotOpenMessage(target + QStringLiteral(" 不存在！"))});
        }
        QCOMPARE(openScreens(w), QStringList());
        QVERIFY(w.isVisible());
    }

    // Another program saving while an old data file is upgraded: said once, and the program works on.
    void blockedUpgradeIsReportedAndTheProgramWorks()
    {
        ShellFixture fx;
        const QString path = fx.path(QStringLiteral("data.db"));
        // Placing data.db beforehand keeps the window from making its own fresh copy, so it meets
        // the file prepared here.
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), path));
        // QFile::copy() carries over the permissions of the source. If that is read-only, the copy
        // could not be altered below without this.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // The window has to wait out the lock before it gives up, so the wait is cut down for this
        // test. The value lies outside the fixture and is set to 5000 again at the end.
        pw::SetDataFileBusyTimeout(200);
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QString error;
            // Taking out the columns that the upgrade adds turns the copy into an older file,
            // which gives the window something to upgrade.
            QVERIFY2(pw::RemoveUpgradeColumns(raw, &error), qPrintable(error));
            QSqlQuery q(raw);
            // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. The
            // upgrade cannot write, but reading is still allowed, which is why the SELECT on the
            // main connection below succeeds.
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            {
                TFMainForm w;
                QCOMPARE(fx.prompter.messages().size(), 1);
                QVERIFY2(fx.prompter.messages().first().contains(QStringLiteral("database is locked")),
                         qPrintable(fx.prompter.messages().first()));
                QVERIFY(w.dataFileOpen());
                QVERIFY(pw::MainConnection().isOpen());
                QSqlQuery read(pw::MainConnection());
                QVERIFY2(read.exec(QStringLiteral("SELECT COUNT(*) FROM TGroup")), qPrintable(read.lastError().text()));
                // With the list emptied, a second report of the failed upgrade on opening a screen
                // would be noticed.
                fx.prompter.clear();
                w.show();
                w.dxSideBar1ItemClick(QStringLiteral("0"));
                QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen0")});
                QVERIFY(fx.prompter.messages().isEmpty());
            }
            // The lock is released after the window has gone, so the upgrade stayed blocked for
            // the whole run. The query is finished and the block left before removeDatabase(),
            // since both objects hold the connection.
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        pw::SetDataFileBusyTimeout(5000);
    }

    // The pay rows of an older file that no worker can be matched to are named once, at the opening that
    // upgrades it; the next opening says nothing.
    void unmatchedPayRowsAreNamedOnce()
    {
        ShellFixture fx;
        const QString path = fx.path(QStringLiteral("data.db"));
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QString error;
            QVERIFY2(pw::RemoveUpgradeColumns(raw, &error), qPrintable(error));
            QSqlQuery q(raw);
            // The row goes in after the columns were removed, so it has the form of an old file
            // and nothing yet ties it to a worker.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO TPayBak (EmployeeNo, Employee, GroupID, GroupName, YearMonth)"
                                          " VALUES (1, '已删除的人', 1, '针车', '2026-11')")));
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        {
            TFMainForm w;
            QVERIFY(w.dataFileOpen());
            QCOMPARE(fx.prompter.messages().size(), 1);
            // The message names the table, then the month, workshop and worker of the row. The
            // values inserted above thus become "TPayBak 2026-11 针车 已删除的人".
            QVERIFY2(fx.prompter.messages().first().contains(QStringLiteral("TPayBak 2026-11 针车 已删除的人")),
                     qPrintable(fx.prompter.messages().first()));
        }
        fx.prompter.clear();
        {
            // This run finds the columns in place, so there is no upgrade and no report, although
            // the unmatched row is still in the table.
            TFMainForm w;
            QVERIFY(w.dataFileOpen());
            QVERIFY(fx.prompter.messages().isEmpty());
        }
    }

    void unreadableDataFileShowsErrorAndChangesNothing()
    {
        ShellFixture fx;
        const QString bad = fx.path(QStringLiteral("bad.db"));
        QByteArray junk("this is not a database at all, only text that happens to be here\n");
        // Fifty copies of the 65-byte line make 3250 bytes, well past SQLite's 100-byte file
        // header. The file is thus refused for its content and not for being too short.
        junk = junk.repeated(50);
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(junk);
        }
        pw::WriteRegString(QStringLiteral("DataFileName"), bad, pw::regkeys::Mostrel);
        TFMainForm w;
        QCOMPARE(fx.prompter.messages().size(), 1);
        QVERIFY2(fx.prompter.messages().first().contains(QStringLiteral(" ii:")),
                 qPrintable(fx.prompter.messages().first()));
        QVERIFY(!w.dataFileOpen());
        w.show();
        QVERIFY(w.isVisible());
        // Reading the file back while the window is open, and comparing it whole, shows that the
        // failed opening neither repaired nor replaced it.
        QFile f(bad);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), junk);
    }

    void sideBarCaptionsAreWhole()
    {
        ShellFixture fx;
        TFMainForm w;
        w.show();
        // Item rectangles are meaningful once the window has been laid out, so the test waits for
        // it to appear.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        pw::SideBar* bar = w.dxSideBar1();
        for (int g = 0; g < bar->groupCount(); ++g) {
            // The list of a group gets its final geometry when the group is open. Each one is
            // opened and the events handled before measuring.
            bar->setCurrentGroup(g);
            QCoreApplication::processEvents();
            QListWidget* list = bar->groupList(g);
            for (int i = 0; i < list->count(); ++i) {
                const QString text = list->item(i)->text();
                // An item narrower than its text would be cut off or elided on screen. The failing
                // caption is printed.
                QVERIFY2(list->visualItemRect(list->item(i)).width() >= list->fontMetrics().horizontalAdvance(text),
                         qPrintable(text));
            }
        }
    }

    void sideBarHoldsTheGroupsAndCodesInOrder()
    {
        const auto items = TFMainForm::SideBarLayout();
        QStringList groups, codes;
        for (const auto& i : items) {
            // The layout is one flat list in which the group name is repeated for its items.
            // Taking each name at its first appearance gives the order of the groups.
            if (!groups.contains(i.group))
                groups << i.group;
            codes << i.code;
        }
        QCOMPARE(groups,
                 (QStringList{QStringLiteral("基本数据"), QStringLiteral("工序录入"), QStringLiteral("计件录入"),
                              QStringLiteral("统计"), QStringLiteral("工资录入"), QStringLiteral("系统管理")}));
        // The empty string at index 4 is a real item without a function. It has to stay, as it
        // holds a position in the first group.
        QCOMPARE(codes, (QStringList{"0", "1", "5", "2", "", "20", "30", "31", "41", "42", "43", "50", "60", "61"}));
        QCOMPARE(items.at(4).group, QStringLiteral("基本数据"));
        QVERIFY(items.at(4).caption.isEmpty());

        // The real side bar carries them, the first group open; its empty item opens nothing and says so.
        ShellFixture fx;
        TFMainForm w;
        w.show();
        pw::SideBar* bar = w.dxSideBar1();
        QCOMPARE(bar->groupCount(), 6);
        QCOMPARE(bar->currentGroup(), 0);
        QStringList shown;
        for (int g = 0; g < bar->groupCount(); ++g)
            for (int i = 0; i < bar->itemCount(g); ++i)
                shown << bar->itemCodeText(g, i);
        QCOMPARE(shown, codes);
        // Arguments are group and item, both from 0. Since the codes were just found to match in
        // order, (0, 0) is code "0" and (0, 4) is the item with the empty code.
        bar->triggerItem(0, 0);
        settle();
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen0")});
        bar->triggerItem(0, 4);
        QCOMPARE(fx.prompter.messages(),
                 QStringList{QStringLiteral("这一项还没有对应的功能，没有打开任何窗口。请选择侧边栏的其他项目。")});
    }

    void policyOnClosesOpenScreensFirst()
    {
        ShellFixture fx;
        TFMainForm w;
        w.show();
        QVERIFY(w.windowsClosable());
        QVERIFY(w.N1()->isChecked());
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        // The same choice again does not bring the old screen to the front: the first screen is
        // closed and a new one made. After settle() one living instance shows that the first was
        // deleted and not just hidden.
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        settle();
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen0")});
        QCOMPARE(DummyScreen::alive, 1);
        QVERIFY(w.mdiArea()->subWindowList().first()->isMaximized());

        // Trace: 50 closes screen 0 and opens the pay screen, then 1 closes the pay screen, which
        // agrees because the policy is on, and opens screen 1.
        w.dxSideBar1ItemClick(QStringLiteral("50"));
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        settle();
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen1")});  // the pay screen closes under the policy
        QCOMPARE(DummyScreen::alive, 1);

        // A code without a screen yet: the open screens close all the same, nothing opens.
        w.dxSideBar1ItemClick(QStringLiteral("41"));
        settle();
        QVERIFY(openScreens(w).isEmpty());
        QCOMPARE(DummyScreen::alive, 0);
        // A known code without a screen is passed over silently, unlike the item with the empty
        // code, which explains itself in a message.
        QVERIFY(fx.prompter.messages().isEmpty());
    }

    // Rows typed and not saved are never dropped by a close: the policy's, the policy switch's or the program's.
    void unsavedRowsAreSavedDiscardedOrKept()
    {
        ShellFixture fx;
        TFMainForm w;
        w.show();
        QVERIFY(w.windowsClosable());
        // Opening the screen leaves a new row pending straight away, so from here on each attempt
        // to close it must ask.
        w.dxSideBar1ItemClick(QStringLiteral("3"));
        settle();
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen3")});

        // Cancelled: the screen stays with its row, and nothing else opens.
        fx.prompter.pushAnswer(pw::Prompter::Button::Cancel);
        // The answer is queued before the click, because the question is put and answered while
        // the click is being handled.
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        settle();
        QCOMPARE(fx.prompter.questions(), QStringList{QStringLiteral("有输入的记录还没有保存，是否保存？")});
        // Three buttons are needed, as the user may save, discard or stay. With two, one of these
        // outcomes could not be chosen.
        QCOMPARE(fx.prompter.calls().first().buttons,
                 (QList<pw::Prompter::Button>{pw::Prompter::Button::Yes, pw::Prompter::Button::No,
                                              pw::Prompter::Button::Cancel}));
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen3")});
        // The program does not close either.
        fx.prompter.pushAnswer(pw::Prompter::Button::Cancel);
        // Cancel has to reach the main window's own close event. close() returning false means
        // that the event was ignored and the program runs on.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());

        // Discarded: the screen closes, the other opens, nothing was written.
        fx.prompter.pushAnswer(pw::Prompter::Button::No);
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        settle();
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen0")});
        // The discarded row must not have reached the table, and the count covers just rows with
        // its name.
        QCOMPARE(groupCount(), 0);

        // Saved, when the policy is switched and when the program closes.
        w.dxSideBar1ItemClick(QStringLiteral("3"));
        fx.prompter.pushAnswer(pw::Prompter::Button::Yes);
        // Switching the policy closes the open screens too, so it takes the same path through the
        // question, and Yes writes the first row.
        w.N1()->trigger();
        settle();
        QVERIFY(openScreens(w).isEmpty());
        QCOMPARE(groupCount(), 1);
        // The policy is now off, but the question does not depend on it: closing the program asks
        // about this second row as well.
        w.dxSideBar1ItemClick(QStringLiteral("3"));
        fx.prompter.pushAnswer(pw::Prompter::Button::Yes);
        QVERIFY(w.close());
        // The count still works after close(), because the connection lasts until the window
        // object is destroyed. The two rows come from the two answers of Yes.
        QCOMPARE(groupCount(), 2);
        // The five are two cancelled (a choice and a close), one discarded, and two saved (the
        // policy switch and the final close). The check after it shows that none went without a
        // prepared answer.
        QCOMPARE(fx.prompter.questions().size(), 5);
        QVERIFY(!fx.prompter.anyDefaulted());
        QVERIFY(fx.prompter.messages().isEmpty());
    }

    void policyOffKeepsScreensAndPayScreenRefusesToClose()
    {
        ShellFixture fx;
        TFMainForm w;
        w.show();
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        w.N1()->trigger();  // switch off: closes every screen under the old state (on)
        settle();
        QVERIFY(!w.N1()->isChecked());
        QVERIFY(!pw::ChildWindowsClosable());
        // The fallback is true, the opposite of what is expected, so a value that was not stored
        // cannot pass for a stored false. The check after switching on uses false for the same
        // reason.
        QCOMPARE(pw::ReadRegBool(QStringLiteral("WindowsType"), pw::regkeys::Pay, true), false);
        QVERIFY(openScreens(w).isEmpty());

        // With the policy off nothing is closed first, so choosing code 0 twice gives two separate
        // screens and the pay screen comes third.
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        w.dxSideBar1ItemClick(QStringLiteral("50"));
        settle();
        QCOMPARE(openScreens(w), (QStringList{"screen0", "screen0", "screen50"}));

        // The pay screen cannot be closed while the policy is off.
        w.mdiArea()->subWindowList(QMdiArea::CreationOrder).last()->close();
        // The last window in creation order is screen50, opened third. Its ignored close event
        // leaves the number at 3.
        settle();
        QCOMPARE(openScreens(w).size(), 3);

        // Switching on asks under the old state: the pay screen refuses and stays, the others close.
        w.N1()->trigger();
        // The order inside the switch matters: the screens are asked before the new state takes
        // effect. If the policy were turned on first, the pay screen would agree to close and the
        // list below would be empty.
        settle();
        QVERIFY(w.N1()->isChecked());
        QCOMPARE(pw::ReadRegBool(QStringLiteral("WindowsType"), pw::regkeys::Pay, false), true);
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen50")});

        // Now it follows the policy and closes at the next choice.
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        settle();
        QCOMPARE(openScreens(w), QStringList{QStringLiteral("screen1")});
    }

    // Closing the program takes every screen away before the shared connection, also one that was closed and
    // waits for its deferred deletion (the area no longer lists it); otherwise the connection is torn from under
    // its data sets.
    void screensGoBeforeTheConnection()
    {
        ShellFixture fx;
        {
            TFMainForm w;
            w.show();
            QVERIFY(QSqlDatabase::contains(pw::MainConnectionName));
            // Code 2 opens the screen that holds a handle of the shared connection, without which
            // a wrong order at shutdown would go unnoticed.
            w.dxSideBar1ItemClick(QStringLiteral("2"));
            settle();
            QCOMPARE(w.mdiArea()->findChildren<QMdiSubWindow*>().size(), 1);
            // settle() is left out here on purpose. The closed subwindow is gone from
            // subWindowList() but is still a child of the area, waiting for its deletion, and the
            // shutdown has to deal with it in that state.
            w.mdiArea()->findChildren<QMdiSubWindow*>().first()->close();
            QVERIFY(w.mdiArea()->subWindowList().isEmpty());
            // Qt reports a connection removed while handles exist with a warning and nothing more,
            // so the warning is turned into a failure. It is set just before the block ends, where
            // the window is destroyed.
            QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
        }
        // The connection has to be removed from Qt's list, not just closed.
        QVERIFY(!QSqlDatabase::contains(pw::MainConnectionName));
    }

    void emptyItemShowsConversionErrorAfterClosing()
    {
        ShellFixture fx;
        TFMainForm w;
        w.show();
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        // The empty code does not stop the policy from acting: the open screen is closed and the
        // message follows.
        w.dxSideBar1ItemClick(QString());
        settle();
        QVERIFY(openScreens(w).isEmpty());
        QCOMPARE(fx.prompter.messages(),
                 QStringList{QStringLiteral("这一项还没有对应的功能，没有打开任何窗口。请选择侧边栏的其他项目。")});
    }

    void attachedDataSetDrivesNavigatorAndExport()
    {
        ShellFixture fx;
        TFMainForm w;
        w.show();
        QVERIFY(!w.excel1()->isEnabled());

        pw::DbGrid* exported = nullptr;
        // The replacement exporter just notes which grid it was given. It refers to a local
        // variable and is therefore taken out again at the end of the test.
        pw::SetGridExporter([&](pw::DbGrid* g) { exported = g; });

        // Created without a parent, so the test owns the data set and can delete it below, as
        // happens when a screen goes.
        auto* ds = new pw::DataSet(pw::MainConnection());
        ds->setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
        QVERIFY2(ds->open(), qPrintable(ds->lastError()));
        pw::AttachToMainWindow(ds);
        // Both checks are needed: the two being equal would also hold if both were disabled.
        QCOMPARE(w.excel1()->isEnabled(), w.dbnMain()->isEnabled());
        QVERIFY(w.excel1()->isEnabled());
        QCOMPARE(w.DBGridEh1()->dataSet(), ds);
        QVERIFY(!w.DBGridEh1()->isVisible());

        w.excel1()->trigger();
        QCOMPARE(exported, w.DBGridEh1());

        // The export follows the navigator at all times, not only when a screen attaches: a data set attached
        // before it opens (as screens do on creation), closed and opened again, and a side-bar choice that
        // leaves it attached.
        ds->close();
        // Closing the data set does not detach it. The navigator and the export go off because
        // there are no open rows, and come back at open() without another attach.
        QVERIFY(!w.dbnMain()->isEnabled());
        QVERIFY(!w.excel1()->isEnabled());
        QVERIFY(ds->open());
        QVERIFY(w.excel1()->isEnabled());
        w.dxSideBar1ItemClick(QStringLiteral("0"));
        // Screen 0 attaches no data set of its own, so the earlier one stays in place after the
        // choice.
        QCOMPARE(w.DBGridEh1()->dataSet(), ds);
        QCOMPARE(w.excel1()->isEnabled(), w.dbnMain()->isEnabled());
        pw::AttachToMainWindow(ds);
        QVERIFY(w.excel1()->isEnabled());

        // The same screen attaching again (a click, every row of an import) keeps its export grid, which
        // follows the screen grid's columns as they are then.
        pw::DbGrid screenGrid;
        screenGrid.setDataSet(ds);
        screenGrid.setColumns(pw::DbGrid::columnsFromFields(*ds));
        pw::AttachToMainWindow(ds, &screenGrid);
        pw::DbGrid* exportGrid = w.DBGridEh1();
        QCOMPARE(exportGrid->columns(), screenGrid.columns());
        QVector<pw::DbGridColumn> changed = screenGrid.columns();
        // Hiding the first column makes the new list differ from the old one, so a grid that kept
        // its earlier columns would be caught.
        changed.first().visible = false;
        screenGrid.setColumns(changed);
        pw::AttachToMainWindow(ds, &screenGrid);
        // The same pointer shows that the grid was reused, and the next line that its columns were
        // brought up to date all the same.
        QCOMPARE(w.DBGridEh1(), exportGrid);
        QCOMPARE(w.DBGridEh1()->columns(), changed);
        QVERIFY(w.excel1()->isEnabled());

        // The data set freed with its screen: nothing attached, the export is disabled and does nothing.
        delete ds;
        // The grid must have let go of the deleted data set by itself, as the test does not detach
        // it.
        QVERIFY(w.DBGridEh1()->dataSet() == nullptr);
        QVERIFY(!w.excel1()->isEnabled());
        // Reset because the earlier export left a pointer here. If it is still null after the
        // trigger, no export took place.
        exported = nullptr;
        w.excel1()->trigger();
        QVERIFY(exported == nullptr);
        pw::SetGridExporter({});
    }

    void fontDialogReplacesDisplayFont()
    {
        ShellFixture fx;
        TFMainForm w;
        QCOMPARE(pw::DisplayFont().family(), QStringLiteral("楷体_GB2312"));
        QCOMPARE(pw::DisplayFont().pixelSize(), 14);
        // Answers are used in the order they are queued, so the first dialog is cancelled and the
        // font must stay at 14 pixels.
        fx.prompter.pushFontCancel();
        w.findChild<QAction*>(QStringLiteral("N5"))->trigger();
        QCOMPARE(pw::DisplayFont().pixelSize(), 14);
        QFont chosen(QStringLiteral("WenQuanYi Micro Hei"));
        chosen.setPixelSize(20);
        fx.prompter.pushFont(chosen);
        w.findChild<QAction*>(QStringLiteral("N5"))->trigger();
        QCOMPARE(pw::DisplayFont().pixelSize(), 20);
        // The cancelled dialog counts as well, which shows that both triggers really asked.
        QCOMPARE(fx.prompter.count(pw::ScriptedPrompter::Kind::Font), 2);
    }

    // "系统设置 → 工厂名称...": the name that heads the printed and exported pay sheets, stored in the
    // settings; the box starts on the stored name, cancelling keeps it, an empty answer clears it.
    void factoryNameIsSetFromTheSettingsMenu()
    {
        ShellFixture fx;
        TFMainForm w;
        QAction* item = w.findChild<QAction*>(QStringLiteral("FactoryName1"));
        QVERIFY(item);
        // The spaces around the name are deliberate: "  华丰鞋厂 " has to be stored as "华丰鞋厂".
        fx.prompter.pushInput(QStringLiteral("  华丰鞋厂 "));
        item->trigger();
        QCOMPARE(pw::ReadReportFactoryName(), QStringLiteral("华丰鞋厂"));
        fx.prompter.pushInputCancel();
        item->trigger();
        QCOMPARE(pw::ReadReportFactoryName(), QStringLiteral("华丰鞋厂"));
        // An empty answer is an answer, unlike the cancel before it, so the stored name is
        // replaced by an empty one.
        fx.prompter.pushInput(QString());
        item->trigger();
        QCOMPARE(pw::ReadReportFactoryName(), QString());
        QCOMPARE(fx.prompter.count(pw::ScriptedPrompter::Kind::Input), 3);
    }

    void calculatorIsTheFirstFoundOnPath()
    {
        ShellFixture fx;
        // PATH belongs to the whole process and not to the fixture, so the old value is kept and
        // put back at the end.
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir bin;
        // xcalc is created first, so finding kcalc cannot be a matter of creation order.
        for (const QString& name : {QStringLiteral("xcalc"), QStringLiteral("kcalc")}) {
            QFile f(bin.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            // Without the execute permission a search of PATH would pass the files over. The
            // scripts are not run, since the start hook just records the path.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QString started;
        pw::SetProgramStartHook([&](const QString& p) {
            started = p;
            return true;
        });
        qputenv("PATH", bin.path().toUtf8());
        TFMainForm w;
        w.findChild<QAction*>(QStringLiteral("N6"))->trigger();
        QCOMPARE(started, bin.filePath(QStringLiteral("kcalc")));  // kcalc comes before xcalc

        started.clear();
        // With an empty directory as the whole PATH there is no calculator to find. The program
        // then starts nothing and shows nothing.
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        w.findChild<QAction*>(QStringLiteral("N6"))->trigger();
        QVERIFY(started.isEmpty());
        QVERIFY(fx.prompter.calls().isEmpty());
        qputenv("PATH", oldPath);
    }

    void homePageOpensIntroAddress()
    {
        ShellFixture fx;
        fx.writeInfoIni(QStringLiteral("[RightInfo]\n软件介绍网址=www.intro.example/a\n"));
        QUrl opened;
        pw::SetUrlOpenHook([&](const QUrl& u) {
            opened = u;
            return true;
        });
        TFMainForm w;
        w.findChild<QAction*>(QStringLiteral("HomePage1"))->trigger();
        QCOMPARE(opened, QUrl(QStringLiteral("http://www.intro.example/a")));
    }

    void onlyWebAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain host") << "www.a.example"
                                    << "http://www.a.example";
        QTest::newRow("https") << "https://a.example/x?y=1"
                               << "https://a.example/x?y=1";
        QTest::newRow("mailto") << "mailto:office@a.example"
                                << "mailto:office@a.example";
        // A local file is a valid URL but not a web or mail address. It must be refused, as
        // opening it could start a program.
        QTest::newRow("file") << "file:///bin/sh"
                              << "";
        QTest::newRow("absolute path") << "/usr/bin/xterm"
                                       << "";
        // Two spaces and not an empty string, so blank text has to be recognised too.
        QTest::newRow("empty") << "  "
                               << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
    }

    void onlyWebAddressesAreOpened()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const QUrl url = pw::ExternalUrl(address);
        // A refused address comes back as an invalid URL. It is turned into an empty string, so
        // one column of text can describe both outcomes.
        QCOMPARE(url.isValid() ? url.toString() : QString(), expected);
    }

    void toolBarAndStatusBar()
    {
        ShellFixture fx;
        fx.writeInfoIni(QStringLiteral("[RightInfo]\n状态栏=右侧文字\n"));
        TFMainForm w;
        w.show();
        QCOMPARE(w.ToolBar1()->maximumHeight(), 24);
        auto* close = w.ToolBar1()->findChild<QWidget*>(QStringLiteral("tbClose"));
        // Checked before use, because the tool tip and the click below go through this pointer.
        QVERIFY(close);
        QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
        QVERIFY(w.statusBar()->objectName() == QStringLiteral("sbMain"));
        QCOMPARE(w.statusBar()->height(), 25);
        // Without a hint the panel shows today's date. A hint takes its place until it is emptied
        // again.
        QCOMPARE(w.statusPanelText(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        w.setHint(QStringLiteral("第一个记录"));
        QCOMPARE(w.statusPanelText(), QStringLiteral("第一个记录"));
        w.setHint(QString());
        QCOMPARE(w.displaySettings().statusText, QStringLiteral("右侧文字"));

        // The "关闭" button ends the program: the main window closes.
        QTest::mouseClick(close, Qt::LeftButton);
        // The window closes without a question, because no screen with unsaved rows is open.
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
