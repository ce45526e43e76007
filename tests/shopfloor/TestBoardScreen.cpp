// The board screen: a style's and a workshop's charts read off the GUI thread, money only when the office turns
// it on, the exports, and the full-screen board reading again at each tick of its timer.
#include "TestSql.h"
#include "TestSupport.h"
#include "shell/ScreenRegistry.h"
#include "shopfloor/UBoard.h"
#include "shopfloor/rules/BoardSettings.h"
#include "store/DataFile.h"
#include "ui/PeriodBar.h"
#include "ui/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace pw;
using pwtest::insert;

class TestBoardScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("screen%1.db").arg(++m_n));
        QString error;
        QVERIFY2(OpenDataFile(path, MainConnectionName, &error), qPrintable(error));
        m_group = insert(MainConnection(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        m_ann = insert(MainConnection(),
                       QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability) "
                                      "VALUES ('001', '安', ?, 1)"),
                       {m_group});
        m_style =
            insert(MainConnection(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K9', 50)"));
        m_proc = insert(
            MainConnection(),
            QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice) VALUES (?, 1, '车面', 2)"),
            {m_style});
        addWork(10, 4);
        StoreBoardShowMoney(false);
        m_prompter.clear();
        m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
        m_screen = std::make_unique<TFBoard>();
        m_screen->period()->setPeriod(QStringLiteral("2027"), QStringLiteral("01"));
        m_screen->show();
    }

    void cleanup()
    {
        m_screen.reset();
        m_scope.reset();
        CloseDataFile(MainConnectionName);
    }

    void styleAndWorkshopCharts()
    {
        QSignalSpy refreshed(m_screen.get(), &TFBoard::refreshed);
        QVERIFY(m_screen->choose(0, m_style));
        QVERIFY(refreshed.wait(10000));
        QVERIFY2(m_screen->shown().ok, qPrintable(m_screen->shown().message));
        QCOMPARE(m_screen->panel()->title()->text(), QStringLiteral("款号 K9 2027年01月 生产看板"));
        QCOMPARE(m_screen->panel()->chartCount(), 3);
        QCOMPARE(m_screen->shown().styleBoard.procedures.at(0).done, 10.0);

        // A workshop shows no money until the office turns it on; the setting is kept.
        QVERIFY(m_screen->choose(1, m_group));
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(m_screen->panel()->chartCount(), 2);
        QCOMPARE(m_screen->shown().workshopBoard.workers.at(0).monthAmount, 20.0);
        m_screen->cbMoney()->setChecked(true);
        QCOMPARE(m_screen->panel()->chartCount(), 3);
        QVERIFY(ReadBoardShowMoney());

        // Exports of what is shown: the picture drawn, the workbook with the amounts, a cancelled dialog nothing.
        const QString png = m_dir.filePath(QStringLiteral("board.png"));
        m_prompter.pushFileName(png);
        m_screen->bbPngClick();
        QVERIFY(!QImage(png).isNull());
        QCOMPARE(QImage(png).width(), 1600);
        // One chart alone: the workshop's money per worker.
        QCOMPARE(m_screen->cbChart()->count(), 4);
        QCOMPARE(m_screen->cbChart()->itemText(2), QStringLiteral("每人金额"));
        m_screen->cbChart()->setCurrentIndex(2);
        const QString one = m_dir.filePath(QStringLiteral("one.png"));
        m_prompter.pushFileName(one);
        m_screen->bbPngClick();
        QCOMPARE(QImage(one).size(), QSize(800, 510));  // one chart under the heading
        const QString xlsx = m_dir.filePath(QStringLiteral("board"));
        m_prompter.pushFileName(xlsx);
        m_screen->bbExcelClick();
        QVERIFY(QFileInfo::exists(xlsx + QStringLiteral(".xlsx")));
        m_prompter.pushFileName(QString());
        m_screen->bbPdfClick();
        QVERIFY(m_prompter.messages().isEmpty());
    }

    // A screen closed while its figures are still read: the loader waits for the read and takes the thread with it
    // (the sanitizer build's leak check fails the test on a thread object left behind).
    void loaderClosedWhileLoading()
    {
        auto loader = std::make_unique<BoardLoader>();
        BoardRequest r;
        r.id = m_style;
        r.month = YearMonth(2027, 1);
        loader->load(r);
        QVERIFY(loader->busy());
        loader.reset();
    }

    void refusals()
    {
        m_screen->period()->setPeriod(QStringLiteral("2027"), QStringLiteral("13"));
        m_screen->bbRefreshClick();
        m_screen->bbPngClick();
        QCOMPARE(m_prompter.messages().size(), 2);
        QVERIFY2(m_prompter.messages().at(0).contains(QStringLiteral("月份")), qPrintable(m_prompter.messages().at(0)));
        QVERIFY(m_prompter.messages().at(1).contains(QStringLiteral("没有可导出的看板")));
    }

    // The full-screen board reads the figures again at each tick, at the interval the office set, and shows the
    // money only when turned on.
    void wallRefreshesAtEachTick()
    {
        StoreBoardRefreshSeconds(45);
        QVERIFY(m_screen->choose(1, m_group));
        m_screen->bbFullScreenClick();
        TFBoardWall* wall = m_screen->wall();
        QVERIFY(wall);
        QVERIFY(wall->isFullScreen());
        QCOMPARE(wall->tmRefresh()->interval(), 45000);
        QVERIFY(wall->tmRefresh()->isActive());
        QSignalSpy refreshed(wall, &TFBoardWall::refreshed);
        if (refreshed.isEmpty())
            QVERIFY(refreshed.wait(10000));
        QCOMPARE(wall->shown().workshopBoard.monthPieces(), 10.0);
        QCOMPARE(wall->panel()->chartCount(), 2);  // no money

        addWork(5, 6);
        StoreBoardShowMoney(true);
        refreshed.clear();
        QMetaObject::invokeMethod(wall->tmRefresh(), "timeout");
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(wall->shown().workshopBoard.monthPieces(), 15.0);
        QCOMPARE(wall->panel()->chartCount(), 3);

        QTest::keyClick(wall, Qt::Key_Escape);
        QTRY_VERIFY(!m_screen->wall());
    }

private:
    void addWork(double quantity, int day)
    {
        insert(MainConnection(),
               QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) "
                              "VALUES (?, ?, ?, ?, '2027-01', ?)"),
               {m_ann, m_style, m_proc, quantity, day});
    }

    QTemporaryDir m_dir;
    int m_n = 0;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    std::unique_ptr<TFBoard> m_screen;
    qint64 m_group = 0, m_ann = 0, m_style = 0, m_proc = 0;
};

QTEST_MAIN(TestBoardScreen)
#include "TestBoardScreen.moc"
