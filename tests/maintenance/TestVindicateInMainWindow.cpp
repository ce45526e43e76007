// The maintenance screen as a child window of the real main window: opened by code 60, the close rule under
// the child-window policy, and compaction of a data file closing the other screens first (or refusing while one
// stays), but only once it knows that it can run; a server's upkeep closes none.
#include "TestSupport.h"
#include "maintenance/MaintenanceScreens.h"
#include "maintenance/UVindicate.h"
#include "settings/RegistryStore.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/ScriptedPrompter.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using pw::TFVindicate;

namespace {
// A working screen holding a data set on the shared connection; refuses to close while stubborn.
class HoldingScreen : public QWidget {
public:
    explicit HoldingScreen(QWidget* parent) : QWidget(parent)
    {
        setWindowTitle(QStringLiteral("占用"));
        auto* ds = new pw::DataSet(pw::MainConnection(), this);
        ds->setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
        ds->open();
    }
    static inline bool stubborn = false;

protected:
    void closeEvent(QCloseEvent* e) override { stubborn ? e->ignore() : e->accept(); }
};
}  // namespace

class TestVindicateInMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir programDir_;
    pw::ScriptedPrompter prompter_;

    static TFVindicate* maintenance(TFMainForm& w)
    {
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* s = qobject_cast<TFVindicate*>(sub->widget()))
                return s;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        qputenv("PW_PROGRAM_DIR", programDir_.path().toUtf8());
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), programDir_.filePath(QStringLiteral("inidata.db"))));
        for (const QString& key : {pw::regkeys::Mostrel, pw::regkeys::Pay, pw::regkeys::Login})
            pw::DeleteRegKey(key);
        pw::Prompter::install(&prompter_);
        pw::RegisterMaintenanceScreens();
        pw::RegisterScreen(1, [](QWidget* p) -> QWidget* { return new HoldingScreen(p); });
    }

    // In the server pass the main window works on a fresh server database the setting names.
    void init()
    {
        if (pwtest::onServer())
            pw::WriteRegString(QStringLiteral("DataFileName"), pwtest::freshDataFile(programDir_),
                               pw::regkeys::Mostrel);
    }

    void cleanupTestCase()
    {
        pw::Prompter::install(nullptr);
        qunsetenv("PW_PROGRAM_DIR");
    }

    void closeRuleAndCompaction()
    {
        TFMainForm w;
        w.show();
        QVERIFY(w.dataFileOpen());
        w.N1()->setChecked(false);  // policy off: side-bar choices leave the open screens
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        w.dxSideBar1ItemClick(QStringLiteral("60"));
        TFVindicate* screen = maintenance(w);
        QVERIFY(screen);
        QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget());
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);

        // Policy off: the maintenance screen refuses to close.
        QVERIFY(!sub->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sub);

        // A screen that will not close: compaction refuses with a message, nothing is closed. The server's upkeep
        // closes no connection: it runs beside the screen, which stays open with what was typed in it.
        HoldingScreen::stubborn = true;
        prompter_.clear();
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("BitBtn4")), Qt::LeftButton);
        QCOMPARE(prompter_.messages().size(), 1);
        if (pwtest::onServer())
            QVERIFY2(prompter_.messages().first().startsWith(QStringLiteral("处理完毕!")),
                     qPrintable(prompter_.messages().first()));
        else
            QVERIFY(prompter_.messages().first().contains(QStringLiteral("占用")));
        QVERIFY(pw::MainConnection().isOpen());
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);

        // It closes now: on a file the other screen goes, the file is compacted, this screen stays and works.
        HoldingScreen::stubborn = false;
        prompter_.clear();
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("BitBtn4")), Qt::LeftButton);
        QCOMPARE(prompter_.messages().size(), 1);
        QVERIFY2(prompter_.messages().first().startsWith(QStringLiteral("处理完毕!")),  // a server says what it did
                 qPrintable(prompter_.messages().first()));
        QCOMPARE(w.mdiArea()->subWindowList().size(), pwtest::onServer() ? 2 : 1);
        QVERIFY(pw::MainConnection().isOpen());
        prompter_.pushAnswer(pw::Prompter::Button::Ok);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("BitBtn9")), Qt::LeftButton);
        QVERIFY(prompter_.queuesEmpty());

        // Policy on: it closes and is freed.
        w.N1()->setChecked(true);
        QVERIFY(sub->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!sub);
    }

    // Another program has the data file open: the compaction cannot run, and says so before it closes anything,
    // so the other screens keep what was typed in them.
    void compactionThatCannotRunClosesNothing()
    {
        if (pwtest::onServer())
            QSKIP("a data file held by the database shell (the server's upkeep keeps nobody off)");
        TFMainForm w;
        w.show();
        QVERIFY(w.dataFileOpen());
        w.N1()->setChecked(false);
        w.dxSideBar1ItemClick(QStringLiteral("1"));
        w.dxSideBar1ItemClick(QStringLiteral("60"));
        TFVindicate* screen = maintenance(w);
        QVERIFY(screen);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);

        QProcess other;  // the database shell, having read the file and waiting for more
        other.start(QStringLiteral("sqlite3"), {w.dataFilePath()});
        QVERIFY(other.waitForStarted());
        other.write("select 'open', count(*) from TGroup;\n");
        QVERIFY(other.waitForReadyRead(10000));
        QVERIFY(other.readAllStandardOutput().contains("open"));

        pw::SetDataFileBusyTimeout(300);
        prompter_.clear();
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("BitBtn4")), Qt::LeftButton);
        pw::SetDataFileBusyTimeout(5000);
        other.closeWriteChannel();
        other.waitForFinished(10000);

        QCOMPARE(prompter_.messages().size(), 1);
        QVERIFY2(prompter_.messages().first().contains(QStringLiteral("数据文件正被其他程序使用")),
                 qPrintable(prompter_.messages().first()));
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);
        QVERIFY(pw::MainConnection().isOpen());
        QVERIFY(screen->findChild<QPushButton*>(QStringLiteral("BitBtn4"))->isEnabled());
        w.N1()->setChecked(true);
    }
};

QTEST_MAIN(TestVindicateInMainWindow)
#include "TestVindicateInMainWindow.moc"
