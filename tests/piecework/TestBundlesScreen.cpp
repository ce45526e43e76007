// The bundles screen and the scan box of the piece-work screen, driven through their named controls: bundles
// made, listed and deleted; a scanner's keystrokes (badge, coupon, Enter) give log lines and grid rows.
#include "piecework/UBundles.h"
#include "piecework/UTastList.h"

#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/ScanCodes.h"
#include "settings/WorkingPeriod.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

using namespace pw;
using pwtest::count;
using pwtest::insert;

namespace {
// Looked up by name at each call instead of being kept, because the main connection is closed and
// opened anew between tests, and the clerk test opens it again under another role.
QSqlDatabase db()
{
    return QSqlDatabase::database(MainConnectionName);
}
}  // namespace

// Each test starts from a data file of its own holding two workshops, one worker, one style
// planned at 70 and one procedure. The screens are worked by real clicks and keys, while their
// questions, messages and file dialogs go to m_prompter, where answers are queued beforehand and
// calls read back afterwards. Results are checked both on the screen and in the tables.
class TestBundlesScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }
    void init();
    void cleanup();

    void makeListAndDeleteBundles();
    void scanBoxTakesScannerKeystrokes();
    void aClerkIsToldBeforeAnythingIsAsked();

private:
    // One folder for the whole run: it takes the data files of all tests and the PDFs they save.
    QTemporaryDir m_dir;
    // Declared before m_scope, which holds a pointer to it: members are destroyed in reverse
    // order, so the scope goes first.
    ScriptedPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    // Keys of the rows init() inserts, set anew for each test.
    qint64 m_group = 0, m_emp = 0, m_style = 0, m_proc = 0;
};

void TestBundlesScreen::init()
{
    // Qt Test calls init() before each test function on the same object, so the counter gives
    // s1.db, s2.db and so on, and no test meets rows left by another.
    static int n = 0;
    const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("s%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(path, MainConnectionName, &error), qPrintable(error));
    insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断')"));  // listed first
    // The worker belongs to the second workshop, so the scan test can tell a workshop chosen for
    // the worker from one that merely stands first in the list.
    m_group = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
    m_emp = insert(db(),
                   QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                  " VALUES ('021', '孙七', ?, 1)"),
                   {m_group});
    // The checks rest on the plan of 70: cut by 30 it gives bundles of 30, 30 and 10, and after a
    // scanned bundle of 40 it leaves 30.
    m_style =
        insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('M9', '米', 70)"));
    m_proc = insert(db(),
                    QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                   " VALUES (?, 3, '车鞋面', 0.8, 1)"),
                    {m_style});
    // Stored again for each test, since the scan test puts another period in its place and the
    // settings are shared by the whole run.
    StoreWorkingPeriod(QStringLiteral("2026"), QStringLiteral("12"));
    // The prompter is shared by the tests too. Emptied here, so that messages().value(0) is the
    // first message of this test.
    m_prompter.clear();
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestBundlesScreen::cleanup()
{
    // Reset here and not left to init(): make_unique would build the next scope before the
    // assignment destroyed this one, and the two would overlap.
    m_scope.reset();
    CloseDataFile(MainConnectionName);
}

void TestBundlesScreen::makeListAndDeleteBundles()
{
    TFBundles screen;
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(screen.chooseStyle(m_style));
    // 70 pieces at 30 a bundle: two full bundles, and the remaining 10 make the third.
    screen.sePer()->setValue(30);
    screen.eColor()->setText(QStringLiteral("蓝"));
    QTest::mouseClick(screen.btnMakeBundles(), Qt::LeftButton);
    QCOMPARE(m_prompter.messages().value(0), QStringLiteral("已分 3 扎，第 1 到 3 扎，共 70 件"));
    QCOMPARE(screen.adoqBundles()->recordCount(), 3);
    // Rows count from 0, so row 2 is bundle 3, the one with the remainder.
    QCOMPARE(screen.adoqBundles()->valueAt(2, QStringLiteral("Quantity")).toInt(), 10);
    QCOMPARE(screen.adoqBundles()->valueAt(2, QStringLiteral("Color")).toString(), QStringLiteral("蓝"));
    QVERIFY2(screen.lbPlan()->text().contains(QStringLiteral("未分扎 0 件")), qPrintable(screen.lbPlan()->text()));

    // Nothing left: refused with the reason, nothing added.
    QTest::mouseClick(screen.btnMakeBundles(), Qt::LeftButton);
    QVERIFY(m_prompter.messages().last().contains(QStringLiteral("已全部分扎")));
    // Counted in the table and not in the grid, so that a bundle stored without being shown would
    // be noticed as well.
    QCOMPARE(count(db(), QStringLiteral("TBundle")), 3);

    // Rows 1 and 3 chosen in the grid, deleted after the question.
    DbGrid* grid = screen.DBGridBundles();
    // Select without Clear adds to the selection. With ClearAndSelect the second call would drop
    // the first row, and only bundle 3 would be deleted.
    grid->selectionModel()->select(grid->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(screen.selectedBundleNos(), (QList<int>{1, 3}));
    // Answers are queued before the click, because the click runs the whole handler, its questions
    // included, before it returns.
    m_prompter.pushAnswer(Prompter::Button::Yes);
    QTest::mouseClick(screen.btnDeleteBundles(), Qt::LeftButton);
    // The bundle left keeps its number 2; deleting its neighbours does not renumber it.
    QCOMPARE(pwtest::column(db(), QStringLiteral("SELECT BundleNo FROM TBundle")), (QVariantList{2}));
    QCOMPARE(screen.adoqBundles()->recordCount(), 1);

    // The tickets of the style (nothing chosen) saved as a PDF: the bundle left, one coupon.
    const QString pdf = m_dir.filePath(QStringLiteral("screen-tickets.pdf"));
    grid->clearSelection();
    m_prompter.pushFileName(pdf);
    QTest::mouseClick(screen.btnSaveTickets(), Qt::LeftButton);
    const pwtest::PdfContent text = pwtest::readPdf(pdf);
    // The screen's messages are added to the reader's error, so that a save that failed shows the
    // reason the user was given.
    QVERIFY2(text.ok, qPrintable(text.error + m_prompter.messages().join(QLatin1Char('|'))));
    QString printed = text.pageTexts.join(QString());
    // Text read back from a PDF can have spaces between pieces that were drawn apart, so they are
    // removed before a phrase running over label and number is looked for.
    printed.remove(QLatin1Char(' '));
    QVERIFY2(printed.contains(QStringLiteral("第2扎数量30")), qPrintable(printed));
    QVERIFY(text.pageTexts.join(QString()).contains(QStringLiteral("车鞋面")));
    // Stopped from its progress dialog: the file saved before stays as it was, and nothing more is said.
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = bytes(pdf);
    // Taken before the second save, so that the calls it makes can be counted apart: the file
    // dialog makes one, and a message after the stop would make two.
    const int said = int(m_prompter.calls().size());
    m_prompter.pushFileName(pdf);
    m_prompter.cancelProgressAt(0);
    QTest::mouseClick(screen.btnSaveTickets(), Qt::LeftButton);
    // Makes sure the stop really took place; without it, unchanged bytes could also come from a
    // second save that ran to its end.
    QVERIFY(!m_prompter.progressStages().isEmpty() && m_prompter.progressStages().last().cancelled);
    QCOMPARE(bytes(pdf), saved);
    QCOMPARE(m_prompter.calls().size(), said + 1);  // the file dialog alone

    // The badges are saved as a PDF the same way, without the print preview.
    const QString badges = m_dir.filePath(QStringLiteral("screen-badges.pdf"));
    m_prompter.pushFileName(badges);
    QTest::mouseClick(screen.btnSaveBadges(), Qt::LeftButton);
    const pwtest::PdfContent badgeText = pwtest::readPdf(badges);
    QVERIFY2(badgeText.ok, qPrintable(badgeText.error + m_prompter.messages().join(QLatin1Char('|'))));
    QVERIFY2(badgeText.pageTexts.join(QString()).contains(QStringLiteral("孙七")),
             qPrintable(badgeText.pageTexts.join(QString())));
    // Cancelled: nothing written.
    QFile::remove(badges);
    QTest::mouseClick(screen.btnSaveBadges(), Qt::LeftButton);
    QVERIFY(!QFile::exists(badges));
}

void TestBundlesScreen::scanBoxTakesScannerKeystrokes()
{
    QString error;
    // Taken from the data file the screen works on, so that the codes made with it below are ones
    // the screen accepts.
    const QByteArray key = ScanKey(db(), true, &error);
    QVERIFY2(!key.isEmpty(), qPrintable(error));
    // Two bundles of 40 against a plan of 70: either fits alone, but together they make 80, so the
    // one scanned second has to be refused.
    const qint64 bundle =
        insert(db(), QStringLiteral("INSERT INTO TBundle (StyleID, BundleNo, Quantity) VALUES (?, 1, 40)"), {m_style});
    const qint64 bigBundle =
        insert(db(), QStringLiteral("INSERT INTO TBundle (StyleID, BundleNo, Quantity) VALUES (?, 2, 40)"), {m_style});
    // Scanned for last month: the day is not today's, the clerk types it.
    const QDate lastMonth = QDate::currentDate().addMonths(-1);
    // Both year and month come from the shifted date, as in January last month lies in the year
    // before.
    StoreWorkingPeriod(QString::number(lastMonth.year()), lastMonth.toString(QStringLiteral("MM")));

    TFTaskList screen;
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    screen.activateWindow();
    // QApplication::focusWidget(), checked further down, gives a widget only while a window of the
    // program is active.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QLineEdit* box = screen.eScan();
    box->setFocus();
    // A scanner acts as a keyboard: it types the code and ends it with Enter, which makes the box
    // take it.
    const auto scan = [box](const QString& code) {
        QTest::keyClicks(box, code);
        QTest::keyClick(box, Qt::Key_Return);
    };
    QVERIFY(screen.eScanDay()->text().isEmpty());
    scan(BadgeCode(key, m_emp));
    scan(CouponCode(key, bundle, m_proc));
    QListWidget* log = screen.lbScanLog();
    QCOMPARE(log->count(), 2);
    QVERIFY2(log->item(0)->text().contains(QStringLiteral("孙七")), qPrintable(log->item(0)->text()));
    QVERIFY2(log->item(1)->text().contains(QStringLiteral("请填写日期")), qPrintable(log->item(1)->text()));
    // A refused scan leaves a log line but no row.
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 0);
    QTest::keyClicks(screen.eScanDay(), QStringLiteral("15"));
    box->setFocus();
    // The badge is not scanned again: the worker it named still holds for the coupons that follow,
    // even after a refusal.
    scan(CouponCode(key, bundle, m_proc));
    delete log->takeItem(1);  // the refusal, to keep the numbering below
    QCOMPARE(log->count(), 2);
    // The amount is the bundle's quantity times the unit price: 40 x 0.8 = 32.000.
    QVERIFY2(log->item(1)->text().contains(QStringLiteral("车鞋面"))
                 && log->item(1)->text().contains(QStringLiteral("32.000")),
             qPrintable(log->item(1)->text()));
    // The employee list is on the worker (their workshop chosen), so a row typed next is theirs too.
    QCOMPARE(screen.DBLookupComboBox1()->currentText(), QStringLiteral("针车"));
    QCOMPARE(screen.adoqEmployee()->value(QStringLiteral("EmployeeID")).toLongLong(), m_emp);
    // The grid shows the worker's month with the scanned row.
    DataSet* rows = screen.adoqTaskList();
    QVERIFY(rows->isActive());
    QCOMPARE(rows->recordCount(), 1);
    // Nobody typed a quantity; the 40 is that of the bundle on the coupon.
    QCOMPARE(rows->valueAt(0, QStringLiteral("Quantity")).toDouble(), 40.0);
    QCOMPARE(rows->valueAt(0, QStringLiteral("YearMonth")).toString(), lastMonth.toString(QStringLiteral("yyyy-MM")));
    QCOMPARE(rows->valueAt(0, QStringLiteral("Day")).toInt(), 15);

    // The same coupon again, and one over the plan (70): refused in colour with the reason; the box keeps focus.
    scan(CouponCode(key, bundle, m_proc));
    // 40 of the 70 are already booked, so 30 are left and this bundle of 40 is refused whole, not
    // cut down to fit.
    scan(CouponCode(key, bigBundle, m_proc));
    QCOMPARE(log->count(), 4);
    QVERIFY2(log->item(2)->text().contains(QStringLiteral("此工票已于")), qPrintable(log->item(2)->text()));
    QVERIFY2(log->item(3)->text().contains(QStringLiteral("只剩 30 件")), qPrintable(log->item(3)->text()));
    QCOMPARE(log->item(3)->foreground().color(), QColor(200, 0, 0));
    // An accepted line has no foreground set, which reads back as an empty brush; only a refusal
    // gets the red.
    QCOMPARE(log->item(1)->foreground().style(), Qt::NoBrush);
    QCOMPARE(rows->recordCount(), 1);
    QCOMPARE(count(db(), QStringLiteral("TTaskList")), 1);
    QVERIFY(box->text().isEmpty());
    // Checked apart because the test sends its keys straight to the box and would not notice a
    // lost focus, whereas a scanner types wherever the focus is.
    QCOMPARE(QApplication::focusWidget(), box);

    // The current month: the day box offers today; a day the month does not have is refused.
    const QDate today = QDate::currentDate();
    screen.meYear()->setText(QString::number(today.year()));
    screen.cbMonth()->setEditText(today.toString(QStringLiteral("MM")));
    // Called once both year and month are set, since the two together decide whether the period is
    // the current one.
    screen.cbMonthClick(screen.cbMonth());
    QCOMPARE(screen.eScanDay()->text(), QString::number(today.day()));
    // A quantity of 1 fits into the 30 left and is found in no other row, so the query at the end
    // can pick the row by it.
    const qint64 third =
        insert(db(), QStringLiteral("INSERT INTO TBundle (StyleID, BundleNo, Quantity) VALUES (?, 3, 1)"), {m_style});
    // No month has 32 days, so the refusal does not depend on the date of the run.
    screen.eScanDay()->setText(QStringLiteral("32"));
    scan(CouponCode(key, third, m_proc));
    QVERIFY2(log->item(log->count() - 1)->text().contains(QStringLiteral("日期必须在 1 到")),
             qPrintable(log->item(log->count() - 1)->text()));
    screen.eScanDay()->setText(QString::number(today.day()));
    // The refusal did not use the coupon up: once the day is right, the same code is accepted.
    scan(CouponCode(key, third, m_proc));
    QCOMPARE(pwtest::row(db(), QStringLiteral("SELECT YearMonth, Day FROM TTaskList WHERE Quantity = 1")),
             (QVariantList{today.toString(QStringLiteral("yyyy-MM")), today.day()}));
}

// On a server set up with the office's roles a clerk may neither make nor delete bundles: said at once, no
// question first, nothing changed.
void TestBundlesScreen::aClerkIsToldBeforeAnythingIsAsked()
{
    if (!pwtest::onServer())
        QSKIP("the office's roles are a server's");
    // Made while the main connection still has the rights to do so, before it is opened again as
    // the clerk: 70 at 35 a bundle gives two.
    BundleRun run;
    run.styleId = m_style;
    run.perBundle = 35;
    QVERIFY(MakeBundles(db(), run).ok);
    const QString url = DataFileOf(db());
    const QString database = url.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, so that the highest comes last and is taken below; as text, 9 would
    // come after 16.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // Gives an empty string on success. On failure the "!" is added, so that a psql that failed
    // without a word is not taken for a success. ON_ERROR_STOP makes psql end with an error code
    // at the first failing statement of a script.
    auto admin = [&](const QStringList& args) {
        QProcess p;
        p.start(
            QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(versions.value(versions.size() - 1)),
            QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1")}
                + args
                + QStringList{QStringLiteral("-d"), pwtest::testServer().url(database, QStringLiteral("pw_admin"))});
        p.waitForFinished(60000);
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError()) + QStringLiteral("!");
    };
    QCOMPARE(admin({QStringLiteral("-f"), QStringLiteral(PW_SOURCE_DIR "/docs/server-grants.sql")}), QString());
    // Run after the grants, because IN ROLE needs the clerk role to exist. Roles belong to the
    // whole server and not to one database, so their names carry the database's name.
    QCOMPARE(admin({QStringLiteral("-c"), QStringLiteral("CREATE ROLE %1_ma LOGIN IN ROLE %1_clerk").arg(database)}),
             QString());
    QString error;
    QVERIFY2(
        OpenDataFile(pwtest::testServer().url(database, database + QStringLiteral("_ma")), MainConnectionName, &error),
        qPrintable(error));

    TFBundles screen;
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(screen.chooseStyle(m_style));
    QCOMPARE(screen.adoqBundles()->recordCount(), 2);
    DbGrid* grid = screen.DBGridBundles();
    // A row is chosen, so that the refusal to delete cannot be put down to an empty selection.
    grid->selectionModel()->select(grid->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_prompter.clear();
    QTest::mouseClick(screen.btnDeleteBundles(), Qt::LeftButton);
    QTest::mouseClick(screen.btnMakeBundles(), Qt::LeftButton);
    // No answer was queued either: the refusal has to come before the question.
    QCOMPARE(m_prompter.questions(), QStringList());
    QCOMPARE(m_prompter.messages().size(), 2);
    QVERIFY2(m_prompter.messages().value(0).startsWith(QStringLiteral("没有权限删除扎")),
             qPrintable(m_prompter.messages().value(0)));
    QVERIFY2(m_prompter.messages().value(1).startsWith(QStringLiteral("没有权限分扎")),
             qPrintable(m_prompter.messages().value(1)));
    QCOMPARE(count(db(), QStringLiteral("TBundle")), 2);
}

QTEST_MAIN(TestBundlesScreen)
#include "TestBundlesScreen.moc"
