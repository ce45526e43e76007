// The pay screen as a child window of the real main window: opened by side-bar code 50, "屏幕" toggling the
// side bar and tool bar, the close rule under the child-window policy, the long-lived titles dialog.
#include "TestSupport.h"
#include "payroll/PayrollScreens.h"
#include "payroll/UMonthPay.h"
#include "payroll/UTitle.h"
#include "settings/RegistryStore.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "store/Engine.h"
#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"
#include "ui/SideBar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using pw::TFMonthPay;
using pw::TFTitle;

class TestMonthPayInMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir programDir_;
    pw::ScriptedPrompter prompter_;

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        qputenv("PW_PROGRAM_DIR", programDir_.path().toUtf8());
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), programDir_.filePath(QStringLiteral("inidata.db"))));
        for (const QString& key : {pw::regkeys::Mostrel, pw::regkeys::Pay, pw::regkeys::Login})
            pw::DeleteRegKey(key);
        if (pwtest::onServer())  // the main window opens the server database the setting names
            pw::WriteRegString(QStringLiteral("DataFileName"), pwtest::freshDataFile(programDir_),
                               pw::regkeys::Mostrel);
        pw::Prompter::install(&prompter_);
        pw::RegisterPayrollScreens();
    }

    void cleanupTestCase()
    {
        pw::Prompter::install(nullptr);
        qunsetenv("PW_PROGRAM_DIR");
    }

    void screenInTheMainWindow()
    {
        TFMainForm w;
        w.show();
        QCOMPARE(pw::IsServerConnection(pw::MainConnection()), pwtest::onServer());
        pw::CreateLongLivedDialogs(&w);
        QVERIFY(qobject_cast<TFTitle*>(pw::LongLivedDialog(QStringLiteral("TFTitle"))));
        w.dxSideBar1ItemClick(QStringLiteral("50"));
        TFMonthPay* screen = TFMonthPay::instance();
        QVERIFY(screen);
        auto* sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget());
        QVERIFY(sub);

        // "屏幕" hides the side bar and the tool bar, and shows them again.
        auto* toggle = screen->findChild<QPushButton*>(QStringLiteral("Button1"));
        QVERIFY(!w.dxSideBar1()->isHidden());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(w.dxSideBar1()->isHidden());
        QVERIFY(w.ToolBar1()->isHidden());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!w.dxSideBar1()->isHidden());
        QVERIFY(!w.ToolBar1()->isHidden());

        // "修改标题" uses the dialog made at start.
        QWidget* shown = nullptr;
        QTimer::singleShot(50, [&] {
            shown = QApplication::activeModalWidget();
            if (shown)
                shown->close();
        });
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        QCOMPARE(shown, pw::LongLivedDialog(QStringLiteral("TFTitle")));

        // Policy off: the screen refuses to close; on: it closes and is freed.
        w.N1()->setChecked(false);
        QVERIFY(!pw::ChildWindowsClosable());
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(TFMonthPay::instance(), screen);
        QVERIFY(screen->isVisible());
        w.N1()->setChecked(true);
        QVERIFY(sub->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TFMonthPay::instance());
        pw::DestroyLongLivedDialogs();
    }
};

QTEST_MAIN(TestMonthPayInMainWindow)
#include "TestMonthPayInMainWindow.moc"
