// The styles-and-procedures screen driven offscreen through its named controls: loading the procedures of
// the current style, procedure numbering and the duplicate rules, the library picker fill, copying from
// another style, clearing, the style save and the refused / confirmed style delete.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "TestSql.h"
#include "../support/TestSupport.h"
#include "exchange/DocumentOpener.h"
#include "masterdata/MasterDataScreens.h"
#include "masterdata/UFindProOnly.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/UStyle.h"
#include "masterdata/rules/StyleRules.h"
#include "payroll/rules/PriceHistory.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Engine.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/ScriptedPrompter.h"
#include "workbook/WorkbookReader.h"

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// Drives the styles-and-procedures screen through its controls and its two data sets, then checks
// the database. One data file, opened in initTestCase() and looked up here, serves all tests.
// init() empties and refills the style, procedure and library tables and builds a new screen;
// other tables keep their rows, so a test that writes to them has to allow for that. Moving in
// styles_ loads the procedures of that style into procs_. A ScriptedPrompter takes the place of
// the message and input boxes: answers are pushed before the action that asks, and its record is
// read afterwards.
QSqlDatabase db()
{
    return QSqlDatabase::database(MainConnectionName, false);
}

// Types text into a widget key by key (QTest::keyClicks takes ASCII only).
void type(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // The character travels as the event's text with no real key code, which is how Chinese
        // characters get through.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent delivers at once, so the whole text has reached the widget when type()
        // returns.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Runs f inside the nested event loop of the picker's next use, once it shows (cancelled after 5 s so that a
// fault fails the test instead of hanging it).
void duringPick(LookupPicker* picker, std::function<void()> f)
{
    // The zero timer fires as soon as an event loop runs, which is the picker's own loop. So
    // duringPick has to be called before the click that opens the picker, because that click does
    // not return until the picker closes.
    QTimer::singleShot(0, picker, [picker, f] {
        // Focus and key input need an active window. If the picker does not become active within
        // half a second, it is made active by hand.
        if (!QTest::qWaitFor([picker] { return picker->isActiveWindow(); }, 500))
            QApplication::setActiveWindow(picker);
        f();
    });
    // With the picker as context object the timer is dropped if the picker is destroyed first. If
    // the pick is long over, the picker is hidden and nothing happens.
    QTimer::singleShot(5000, picker, [picker] {
        if (picker->isVisible())
            picker->SpeedButton2Click();
    });
}

}  // namespace

// QtTest runs the private slots in the order they are declared. The helpers stand in the plain
// private section at the end, so they are not taken for tests.
class TestStyleScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        // The data file is made inside this directory, so the directory has to exist first.
        QVERIFY(dir_.isValid());
        QString err;
        // Opened under the main connection name, the same one that db() asks for.
        QVERIFY2(OpenDataFile(pwtest::freshDataFile(dir_), MainConnectionName, &err), qPrintable(err));
    }
    // Closes the file while its directory still exists; dir_ removes the directory later, when the
    // test object goes.
    void cleanupTestCase() { CloseDataFile(MainConnectionName); }

    // Styles by Seq: S5 (5 procedures, Seq 1), S2 (none, Seq 2), S3 (ProID 1..3, Seq 3), S10 (ProID 1..10, Seq 4).
    void init()
    {
        // Deleted with plain SQL before the screen exists, so none of the screen's own rules or
        // questions come into play.
        exec(db(), QStringLiteral("delete from TStyle"));
        exec(db(), QStringLiteral("delete from TProcedure"));
        exec(db(), QStringLiteral("delete from TProLib"));
        // Added in the reverse of their Seq order, so that a list sorted by key cannot pass for
        // one sorted by Seq.
        s10_ = addStyle(QStringLiteral("S10"), 4);
        s3_ = addStyle(QStringLiteral("S3"), 3);
        s2_ = addStyle(QStringLiteral("S2"), 2);
        s5_ = addStyle(QStringLiteral("S5"), 1);
        const QStringList names{"前片", "后片", "袖子", "领子", "口袋"};
        // The prices run from 0.5 to 2.5 in steps of 0.5, and only the first procedure has two
        // units.
        for (int i = 0; i < 5; ++i)
            addProcedure(s5_, i + 1, names[i], 0.5 * (i + 1), i == 0 ? 2 : 1);
        for (int i = 1; i <= 3; ++i)
            addProcedure(s3_, i, QStringLiteral("T%1").arg(i), 1.0, 1);
        for (int i = 1; i <= 10; ++i)
            addProcedure(s10_, i, QStringLiteral("P%1").arg(i), 0.25, 1);
        // The key is kept because the picker test expects it in ProID.
        libraryId_ = insert(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py) "
                                                 "values('打钉','白',0.125,3,'DADING')"));
        exec(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py) "
                                  "values('车线','蓝',0.75,1,'CHEXIAN')"));

        // The prompter is in place before the screen is built, so that a question asked as early
        // as the screen's construction would also land in the script.
        prompter_ = std::make_unique<ScriptedPrompter>();
        scoped_ = std::make_unique<ScopedPrompter>(prompter_.get());
        screen_ = std::make_unique<TFStyle>();
        screen_->resize(1100, 600);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
        // Both pointers belong to the screen and are fetched again for each test, as each test has
        // a new screen.
        styles_ = screen_->styleDataSet();
        procs_ = screen_->procedureDataSet();
    }

    void cleanup()
    {
        // The reverse of the order in init(): the screen goes while its prompter is still there,
        // and the scope goes before the prompter it was given a plain pointer to.
        screen_.reset();
        scoped_.reset();
        prompter_.reset();
    }

    void registration()
    {
        RegisterMasterDataScreens();
        QVERIFY(HasScreen(screen::Styles));
        QWidget main;
        CreateLongLivedDialogs(&main);
        for (const char* name : {"TFindStyle", "TFFindPro", "TFFindProOnly", "TFFindEmp"})
            QVERIFY2(LongLivedDialog(QString::fromLatin1(name)), name);
        QVERIFY(!LongLivedDialog(QStringLiteral("TFFindProOnly"))->isVisible());
        // The screen's edit button uses the long-lived library picker.
        QCOMPARE(static_cast<QWidget*>(screen_->libraryPicker()), LongLivedDialog(QStringLiteral("TFFindProOnly")));
        // A second screen takes over instance(). When it is destroyed, instance() has to lead back
        // to the screen that is still open, not to nothing.
        std::unique_ptr<QWidget> created(CreateScreen(screen::Styles, nullptr));
        QVERIFY(qobject_cast<TFStyle*>(created.get()));
        QCOMPARE(TFStyle::instance(), created.get());
        created.reset();
        QCOMPARE(TFStyle::instance(), screen_.get());
        // Called while main, the parent handed to the dialogs, still exists. The tests that follow
        // start without the long-lived dialogs.
        DestroyLongLivedDialogs();
    }

    // --- loading ---------------------------------------------------------------------------------------

    void opensOnTheFirstStyleBySeqWithItsProcedures()
    {
        QCOMPARE(screen_->windowTitle(), QStringLiteral("工序录入"));
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S5"));
        QVERIFY(procs_->isActive());
        QCOMPARE(procs_->recordCount(), 5);
        // The footer: the fixed text and the plain sum of the unit prices (not weighted by UnitNumber).
        auto* grid = screen_->findChild<DbGrid*>(QStringLiteral("DBGridEh1"));
        QVERIFY(grid);
        QCOMPARE(grid->footerText(QStringLiteral("ProName")), QStringLiteral("总价格"));
        // 0.5 + 1 + 1.5 + 2 + 2.5 is 7.5. Weighted by units, the second unit of 前片 would make it
        // 8.
        QCOMPARE(grid->footerText(QStringLiteral("UnitPrice")), QStringLiteral("7.500"));
        QCOMPARE(grid->columns().size(), 8);
        QCOMPARE(grid->columns().at(3).title, QStringLiteral("生产时间（秒）"));
        QCOMPARE(grid->columns().at(6).width, 170);

        // The last style too (its list must not stay the one of the style before).
        styles_->last();
        // No click is needed: moving the style data set is enough to load the ten procedures of
        // S10.
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S10"));
        QCOMPARE(procs_->recordCount(), 10);
        QCOMPARE(screen_->currentStyleId().toInt(), s10_);

        // A click into the style grid loads the clicked style's procedures; a procedure being typed is saved
        // under its own style first.
        procs_->append();
        procs_->setValue("ProName", QStringLiteral("新工序"));
        clickStyle(QStringLiteral("S3"));
        // Three, so the procedure that was still being typed did not end up in the style that was
        // clicked.
        QCOMPARE(procs_->recordCount(), 3);
        // The row must carry the style it was begun in, although the current style had to change
        // for the list to reload.
        QCOMPARE(scalar(db(), QStringLiteral("select StyleID from TProcedure where ProName='新工序'")).toInt(), s10_);
    }

    // --- procedure numbering -----------------------------------------------------------------------------

    void newProcedureIsNumberedAtTheEnd()
    {
        auto* nav = screen_->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
        QVERIFY(nav);
        nav->trigger(DbNavigator::Insert);
        QCOMPARE(procs_->state(), DataSet::State::Insert);
        procs_->setValue("ProName", QStringLiteral("鞋带"));
        // The 99 is there to be ignored, since a new row is always numbered by the rule, and the 0
        // units below have to become 1.
        procs_->setValue("ProID", 99);
        procs_->setValue("UnitNumber", 0);
        nav->trigger(DbNavigator::Post);
        QCOMPARE(procs_->state(), DataSet::State::Browse);
        QSqlQuery q(db());
        q.prepare(QStringLiteral("select ProID, UnitPrice, UnitNumber, StyleID, py, pyj from TProcedure "
                                 "where ProName='鞋带'"));
        QVERIFY(q.exec() && q.next());
        // The style has numbers 1 to 5, so the next one is 6.
        QCOMPARE(q.value(0).toInt(), 6);
        // The price was never entered and is stored as 0.
        QCOMPARE(q.value(1).toDouble(), 0.0);
        QCOMPARE(q.value(2).toInt(), 1);
        QCOMPARE(q.value(3).toInt(), s5_);
        // The save also fills the codes: py holds the full pinyin and pyj the initials.
        QCOMPARE(q.value(4).toString(), QStringLiteral("XIEDAI"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("XD"));
        QVERIFY(prompter_->calls().isEmpty());

        // A deleted procedure's number is not handed out again: the next is after the largest in use.
        exec(db(), QStringLiteral("delete from TProcedure where StyleID=? and ProID=3"), {s5_});
        // The row was deleted behind the data set's back, so the list has to be read again before
        // the next entry.
        nav->trigger(DbNavigator::Refresh);
        nav->trigger(DbNavigator::Insert);
        procs_->setValue("ProName", QStringLiteral("鞋垫"));
        nav->trigger(DbNavigator::Post);
        // 1, 2, 4, 5 and 6 are in use. Counting the five rows would give 6 again; the largest
        // number plus one gives 7.
        QCOMPARE(scalar(db(), QStringLiteral("select ProID from TProcedure where ProName='鞋垫'")).toInt(), 7);
        // Gives the size of the largest group of rows sharing a number, so 1 means that no number
        // occurs twice.
        QCOMPARE(scalar(db(),
                        QStringLiteral("select count(*) from TProcedure where StyleID=? group by ProID "
                                       "order by count(*) desc limit 1"),
                        {s5_})
                     .toInt(),
                 1);
    }

    // The procedures' "+" puts the focus on the new row's name cell: what is typed next goes into the new
    // procedure, never into the style list (whose 款号 it overwrote).
    void plusPutsTheFocusOnTheNewProcedureRow()
    {
        auto* styleGrid = screen_->findChild<DbGrid*>(QStringLiteral("DBGridEh2"));
        auto* grid = screen_->findChild<DbGrid*>(QStringLiteral("DBGridEh1"));
        auto* nav = screen_->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
        // focusWidget() reports a widget only while a window of the application is active.
        QApplication::setActiveWindow(screen_.get());
        clickStyle(QStringLiteral("S5"));
        // The test starts with the focus in the style list, the place where the typed text would
        // go wrong.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(styleGrid));
        QTest::mouseClick(nav->button(DbNavigator::Insert), Qt::LeftButton);
        QCOMPARE(procs_->state(), DataSet::State::Insert);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        QCOMPARE(grid->currentFieldName(), QStringLiteral("ProName"));
        // recNo() counts from 1 and the grid's rows from 0.
        QCOMPARE(grid->currentIndex().row(), procs_->recNo() - 1);
        // Sent to whichever widget has the focus, not to the grid by name; otherwise wrongly
        // placed focus would go unnoticed. The next line asks again, as typing may have opened a
        // cell editor that took the focus.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(styles_->state(), DataSet::State::Browse);
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S5"));
        QTRY_COMPARE(procs_->value("ProName").toString(), QStringLiteral("1"));  // the editor commits queued
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S5"));
        // Drops the row, which was never saved.
        procs_->cancel();
    }

    // A changed 序号 re-sorts the style list, the saved style staying current.
    void styleListFollowsItsSeq()
    {
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S5"));
        QVERIFY(styles_->edit());
        // 9 is more than the 4 of S10, so S5 moves from the first place to the last.
        QVERIFY(styles_->setValue("Seq", 9));
        QVERIFY(styles_->post());
        // valueAt reads by row, so the names are collected without moving the current style.
        const auto names = [this] {
            QStringList out;
            for (int i = 0; i < styles_->recordCount(); ++i)
                out << styles_->valueAt(i, "StyleName").toString();
            return out;
        };
        // Waits for the order and does not expect it at once, as the list may be sorted again only
        // after post() has returned.
        QTRY_COMPARE(names(), (QStringList{"S2", "S3", "S10", "S5"}));
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S5"));
        // The procedures shown must still be those of S5 after the list has changed around it.
        QCOMPARE(procs_->recordCount(), 5);
        QCOMPARE(screen_->currentStyleId().toInt(), s5_);
    }

    void procedureExportNamesItsStyle()
    {
        QStringList opened;
        // The replacement only notes the path, so no outside program is started for the exported
        // workbook.
        SetDocumentOpener([&](const QString& path) {
            opened << path;
            return true;
        });
        // Answers the file name question that the export button is going to ask.
        prompter_->pushFileName(dir_.filePath(QStringLiteral("procedures.xlsx")));
        QTest::mouseClick(screen_->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        // The opener refers to the local list opened, so it is taken out before the function can
        // end.
        SetDocumentOpener({});
        QCOMPARE(opened.size(), 1);
        WorkbookReader reader;
        QVERIFY2(reader.open(opened.first()), qPrintable(reader.errorString()));
        WorksheetCells cells;
        QVERIFY(reader.readCells(reader.sheetNames().value(0), cells));
        // Checks that the cell exists before the next line reads through the pointer.
        QVERIFY(cells.at(1, 2));
        QVERIFY2(cells.at(1, 2)->text.contains(QStringLiteral("S5")), qPrintable(cells.at(1, 2)->text));
        QFile::remove(opened.first());
    }

    void existingProcedureWithProIdZeroTakesItsPosition()
    {
        // The fourth row is 领子. Its number is set to 0 and the save puts in 4, its position in the
        // list.
        procs_->setRecNo(4);
        procs_->setValue("ProID", 0);
        QVERIFY(procs_->post());
        QCOMPARE(scalar(db(), QStringLiteral("select ProID from TProcedure where ProName='领子'")).toInt(), 4);
        // Not new: a typed number is kept.
        procs_->setRecNo(2);
        procs_->setValue("ProID", 42);
        QVERIFY(procs_->post());
        QCOMPARE(scalar(db(), QStringLiteral("select ProID from TProcedure where ProName='后片'")).toInt(), 42);
    }

    void emptyNameDropsTheChangesSilently()
    {
        procs_->append();
        procs_->setValue("ProID", 7);
        // A missing name ends the entry here: the state goes back to browsing, with no message. A
        // style without its number behaves otherwise and stays open, as styleSave shows.
        QVERIFY(!procs_->post());
        QCOMPARE(procs_->state(), DataSet::State::Browse);
        QCOMPARE(procs_->recordCount(), 5);

        // The same on a stored row: the new price is dropped together with the emptied name, and
        // the old values show again.
        procs_->setRecNo(1);
        procs_->setValue("ProName", QString());
        procs_->setValue("UnitPrice", 9.0);
        QVERIFY(!procs_->post());
        QCOMPARE(procs_->state(), DataSet::State::Browse);
        QCOMPARE(procs_->value("ProName").toString(), QStringLiteral("前片"));
        QCOMPARE(procs_->value("UnitPrice").toDouble(), 0.5);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 5);
        QVERIFY(prompter_->calls().isEmpty());
    }

    void longNames()
    {
        // A name the column refuses: the database's message, the row stays in editing, nothing stored changes.
        procs_->append();
        procs_->setValue("ProName", QString(51, QLatin1Char('x')));
        QVERIFY(!procs_->post());
        // The message must name the column, so that the user can tell which value was too long.
        QVERIFY(procs_->lastError().contains(QStringLiteral("ProName")));
        QCOMPARE(procs_->state(), DataSet::State::Insert);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 5);
        procs_->cancel();

        // A long Chinese name whose full pinyin is longer than the code column: saved, the code cut at 50.
        const QString name = QStringLiteral("双层加厚防水防滑耐磨真皮鞋面左右前后中帮里皮");
        procs_->append();
        procs_->setValue("ProName", name);
        QVERIFY2(procs_->post(), qPrintable(procs_->lastError()));
        const QString py = scalar(db(), QStringLiteral("select py from TProcedure where ProName=?"), {name}).toString();
        // Exactly 50, so the code was cut and not left out, and it did not stop the save.
        QCOMPARE(py.size(), 50);
        QVERIFY(py.startsWith(QStringLiteral("SHUANGCENG")));
    }

    // --- duplicates ---------------------------------------------------------------------------------------

    void duplicateNewProcedureIsRemovedAgain()
    {
        procs_->append();
        procs_->setValue("ProName", QStringLiteral("后片"));
        // The row is stored first and then removed by the check that follows, so the test goes by
        // the message and the rows left, not by the return value.
        procs_->post();
        QCOMPARE(prompter_->messages(), QStringList{QStringLiteral("后片已经存在!")});
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 5);
        // The list on the screen has to lose the row too, not just the table.
        QCOMPARE(procs_->recordCount(), 5);

        // The same name in another style is allowed.
        prompter_->clear();
        // The record was emptied above, so a message found below can only come from this second
        // save.
        clickStyle(QStringLiteral("S3"));
        procs_->append();
        procs_->setValue("ProName", QStringLiteral("后片"));
        QVERIFY(procs_->post());
        QVERIFY(prompter_->messages().isEmpty());
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s3_}).toInt(), 4);
    }

    void changedProcedureRenamedToADuplicateGetsItsValuesBack()
    {
        procs_->setRecNo(3);  // 袖子
        // The key is kept to find the row again, whatever position it has after the save.
        const int id = procs_->value("ProcedureID").toInt();
        procs_->setValue("ProName", QStringLiteral("前片"));
        procs_->setValue("UnitPrice", 3.0);
        procs_->post();
        QCOMPARE(prompter_->messages(), QStringList{QStringLiteral("前片已经存在!")});
        QSqlQuery q(db());
        q.exec(QStringLiteral("select ProName, UnitPrice, ProID from TProcedure where ProcedureID=")
               + QString::number(id));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("袖子"));
        // Back at 1.5, although only the name clashed: the whole edit is undone.
        QCOMPARE(q.value(1).toDouble(), 1.5);
        QCOMPARE(q.value(2).toInt(), 3);
        // The data set must show the restored values as well, not the ones that were typed.
        QVERIFY(procs_->locate("ProcedureID", id));
        QCOMPARE(procs_->value("ProName").toString(), QStringLiteral("袖子"));
    }

    // --- dated prices -----------------------------------------------------------------------------------------

    // A new 单价 of a saved procedure is dated from the month asked for (the working month to start with): the
    // months before keep the old price, the history under the grid shows both. Cancelling the question or a
    // month that is no month saves nothing and keeps the row in editing.
    void changedPriceIsDatedFromTheMonthAsked()
    {
        // Makes 2027-02 the working month, which the price question then offers as its starting
        // text.
        StoreWorkingPeriod(QStringLiteral("2027"), QStringLiteral("2"));
        procs_->setRecNo(3);  // 袖子 at 1.5
        const qint64 id = procs_->value("ProcedureID").toLongLong();
        // Ten pieces in each of two months, so every month's pay is simply ten times the price
        // valid in it.
        const QString task =
            QStringLiteral("insert into TTaskList(EmployeeID, StyleID, ProcedureID, Quantity, YearMonth,"
                           " Day) values(1, ?, ?, 10, ?, 1)");
        exec(db(), task, {s5_, id, QStringLiteral("2027-01")});
        exec(db(), task, {s5_, id, QStringLiteral("2027-02")});
        // Adds up the pay of the whole month, so it sees every piece-work row stored for that
        // month.
        auto pay = [&](const char* month) {
            return scalar(db(), QStringLiteral("select sum(pay) from VGetpay where YearMonth = ?"),
                          {QString::fromLatin1(month)})
                .toDouble();
        };
        auto* history = screen_->findChild<QLabel*>(QStringLiteral("lbPriceHistory"));
        QVERIFY(history);
        QVERIFY2(history->text().contains(QStringLiteral("没有改过单价")), qPrintable(history->text()));

        // No answer stands for cancelling the question. says is a part of the message expected, or
        // null where no message is looked for.
        struct Try {
            std::optional<QString> answer;
            const char* says;
        };
        // Two ways to end up without a month: cancelling, and 明年, which cannot be read as one.
        for (const Try& t : {Try{std::nullopt, nullptr}, Try{QStringLiteral("明年"), "不是月份"}}) {
            prompter_->clear();
            t.answer ? prompter_->pushInput(*t.answer) : prompter_->pushInputCancel();
            // Set again in each round. The row is still in editing after the refused save, so the
            // second round goes on from there.
            procs_->setValue("UnitPrice", 2.0);
            QVERIFY(!procs_->post());
            QCOMPARE(procs_->state(), DataSet::State::Edit);
            if (t.says)
                QVERIFY2(prompter_->messages().join(QString()).contains(QString::fromUtf8(t.says)),
                         qPrintable(prompter_->messages().join(QString())));
            // Neither a dated price nor the procedure's own price may change while the month is
            // unsettled.
            QCOMPARE(pwtest::count(db(), QStringLiteral("TProcedurePrice"), QStringLiteral("ProcedureID = %1").arg(id)),
                     0);
            QCOMPARE(
                scalar(db(), QStringLiteral("select UnitPrice from TProcedure where ProcedureID=?"), {id}).toDouble(),
                1.5);
        }
        prompter_->clear();
        // The month may be written as 2027年2月. It is taken as 2027-02, as the history text below
        // shows.
        prompter_->pushInput(QStringLiteral("2027年2月"));
        QVERIFY2(procs_->post(), qPrintable(prompter_->messages().join(QString())));
        QCOMPARE(prompter_->calls().first().startText, QStringLiteral("2027-02"));
        // January keeps the old price, 10 × 1.5 = 15, and February gets the new one, 10 × 2.0 =
        // 20.
        QCOMPARE(pay("2027-01"), 15.0);
        QCOMPARE(pay("2027-02"), 20.0);
        QCOMPARE(scalar(db(), QStringLiteral("select UnitPrice from TProcedure where ProcedureID=?"), {id}).toDouble(),
                 2.0);
        // The first price is listed as valid from the very beginning, so the months before the
        // change keep a price of their own.
        QCOMPARE(history->text(), QStringLiteral("单价历史：最早起 1.500；2027年02月起 2.000"));
        // Another field changed alone asks nothing.
        prompter_->clear();
        procs_->setValue("Color", QStringLiteral("红"));
        QVERIFY(procs_->post());
        QVERIFY(prompter_->calls().isEmpty());
    }

    // A month asked for that is closed: the pay column of the working month for the difference is asked too
    // (cancelled: nothing stored); with it the closed month keeps its price and the difference is back pay.
    void priceIntoAClosedMonthAsksForTheBackPayColumn()
    {
        // The working month is February; the back pay for the closed January is to land in it.
        StoreWorkingPeriod(QStringLiteral("2027"), QStringLiteral("2"));
        procs_->setRecNo(3);  // 袖子 at 1.5
        const qint64 id = procs_->value("ProcedureID").toLongLong();
        // Ten pieces by employee 7 in January, the work whose price is about to change afterwards.
        exec(db(),
             QStringLiteral("insert into TTaskList(EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                            " values(7, ?, ?, 10, '2027-01', 1)"),
             {s5_, id});
        exec(db(), QStringLiteral("insert into TMonthClose(YearMonth, Closed, DoneAt, DoneBy)"
                                  " values('2027-01', 1, '2027-02-01T09:00:00', 'test')"));
        // The data file is shared by the tests: the month is reopened however this one ends.
        struct Reopen {
            ~Reopen()
            {
                // The month is opened again by adding a later row with Closed 0; the row that
                // closed it stays. A destructor does this because a failing check leaves the test
                // function early.
                exec(db(), QStringLiteral("insert into TMonthClose(YearMonth, Closed, DoneAt, DoneBy, Reason)"
                                          " values('2027-01', 0, '2027-02-01T10:00:00', 'test', 'test over')"));
            }
        } reopen;
        // Two answers for one save: first the month, then the pay column, which is cancelled here.
        prompter_->pushInput(QStringLiteral("2027-01"));
        prompter_->pushInputCancel();
        procs_->setValue("UnitPrice", 2.0);
        QVERIFY(!procs_->post());
        // Both questions were asked, so it was cancelling the second one that stopped the save,
        // after the month had been accepted.
        QCOMPARE(prompter_->calls().size(), 2);
        QVERIFY2(prompter_->calls().at(1).text.contains(QStringLiteral("2027年01月已结账")),
                 qPrintable(prompter_->calls().at(1).text));
        const QString ofThis = QStringLiteral("ProcedureID = %1").arg(id);
        QCOMPARE(pwtest::count(db(), QStringLiteral("TProcedurePrice"), ofThis), 0);
        QCOMPARE(pwtest::count(db(), QStringLiteral("TBackPay"), ofThis), 0);

        prompter_->clear();
        // The cancelled save kept nothing of its answers, so the month has to be given again
        // before the column.
        prompter_->pushInput(QStringLiteral("2027-01"));
        prompter_->pushInput(QStringLiteral("5"));
        QVERIFY2(procs_->post(), qPrintable(prompter_->messages().join(QString())));
        // January still pays 10 × 1.5 = 15; the closed month is not calculated again.
        QCOMPARE(
            scalar(db(), QStringLiteral("select sum(Amount) from VTaskPay where YearMonth = '2027-01' and ") + ofThis)
                .toDouble(),
            15.0);
        const QVariantList due = pwtest::row(
            db(),
            QStringLiteral("select EmployeeID, PayMonth, ColumnNo, WorkMonth, Amount from TBackPay where ") + ofThis);
        // The difference is 10 × (2.0 − 1.5) = 5. It is entered for employee 7 in column 5 of
        // February's pay, with January noted as the month of the work.
        QCOMPARE(due, (QVariantList{7, QStringLiteral("2027-02"), 5, QStringLiteral("2027-01"), 10 * (2.0 - 1.5)}));
        QVERIFY2(
            prompter_->messages().join(QString()).contains(QStringLiteral("补差 5.00 元记入2027年02月工资表第 5 栏")),
            qPrintable(prompter_->messages().join(QString())));
        auto* history = screen_->findChild<QLabel*>(QStringLiteral("lbPriceHistory"));
        // January was the answer, but the new price counts from February, because the closed month
        // keeps its old one.
        QCOMPARE(history->text(), QStringLiteral("单价历史：最早起 1.500；2027年02月起 2.000"));
    }

    // The row's own save failing after its price was dated (here a trigger of the fixture refusing the row's
    // other edit) takes the dated price, the current price and the back pay back with it; the row stays in
    // editing, and saving it again once it can be saved asks again and keeps both.
    void failedRowSaveLeavesNoDatedPrice()
    {
        StoreWorkingPeriod(QStringLiteral("2027"), QStringLiteral("2"));
        procs_->setRecNo(3);  // 袖子 at 1.5
        const qint64 id = procs_->value("ProcedureID").toLongLong();
        // Piece-work in a closed month is needed here, so that the save writes back pay as well as
        // a dated price and there is something to take back.
        exec(db(),
             QStringLiteral("insert into TTaskList(EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                            " values(7, ?, ?, 10, '2027-01', 1)"),
             {s5_, id});
        exec(db(), QStringLiteral("insert into TMonthClose(YearMonth, Closed, DoneAt, DoneBy)"
                                  " values('2027-01', 1, '2027-02-01T09:00:00', 'test')"));
        // Triggers are written differently on the two kinds of database: the server needs a
        // function for the trigger to call, the file takes the statement directly.
        const bool server = IsServerConnection(db());
        if (server) {
            exec(db(), QStringLiteral("create function pw_test_refuse() returns trigger language plpgsql as $$"
                                      " begin if new.color = '坏' then raise exception 'disk full'; end if;"
                                      " return new; end $$"));
            exec(db(), QStringLiteral("create trigger pw_test_refuse before update on tprocedure"
                                      " for each row execute function pw_test_refuse()"));
        } else {
            // Refuses only a row whose new colour is 坏, so an update that carries the price alone
            // would pass and the failure comes from the row's own save.
            exec(db(), QStringLiteral("create trigger pw_test_refuse before update on TProcedure"
                                      " when new.Color = '坏' begin select raise(abort, 'disk full'); end"));
        }
        // Cleans up after a check that failed early too. The trigger may be gone by then, hence
        // the "if exists".
        struct Undo {
            bool server;
            ~Undo()
            {
                exec(db(), server ? QStringLiteral("drop function if exists pw_test_refuse() cascade")
                                  : QStringLiteral("drop trigger if exists pw_test_refuse"));
                exec(db(), QStringLiteral("insert into TMonthClose(YearMonth, Closed, DoneAt, DoneBy, Reason)"
                                          " values('2027-01', 0, '2027-02-01T10:00:00', 'test', 'test over')"));
            }
        } undo{server};
        const QString ofThis = QStringLiteral("ProcedureID = %1").arg(id);
        // The four things that have to change together: the number of dated prices, the number of
        // back pay rows, the current price and the colour.
        const auto stored = [&] {
            return QVariantList{
                pwtest::count(db(), QStringLiteral("TProcedurePrice"), ofThis),
                pwtest::count(db(), QStringLiteral("TBackPay"), ofThis),
                scalar(db(), QStringLiteral("select UnitPrice from TProcedure where ProcedureID=?"), {id}).toDouble(),
                scalar(db(), QStringLiteral("select Color from TProcedure where ProcedureID=?"), {id}).toString()};
        };
        const QVariantList before = stored();
        // Compares the first three values only: no dated price, no back pay, and the old price of
        // 1.5.
        QCOMPARE(before.mid(0, 3), (QVariantList{0, 0, 1.5}));

        prompter_->pushInput(QStringLiteral("2027-01"));
        prompter_->pushInput(QStringLiteral("5"));
        procs_->setValue("UnitPrice", 2.0);
        procs_->setValue("Color", QStringLiteral("坏"));
        QVERIFY(!procs_->post());
        // Both questions were answered, so the save got past the pricing step before it failed.
        QCOMPARE(prompter_->calls().size(), 2);
        QCOMPARE(procs_->state(), DataSet::State::Edit);
        // Everything stored is as it was, including the dated price and the back pay written
        // before the failure.
        QCOMPARE(stored(), before);
        // The typed price is still in the open row, so the user can save again without entering it
        // once more.
        QCOMPARE(procs_->value("UnitPrice").toDouble(), 2.0);

        // Takes away the obstacle, so that the same open row can now be saved.
        exec(db(), server ? QStringLiteral("drop function pw_test_refuse() cascade")
                          : QStringLiteral("drop trigger pw_test_refuse"));
        prompter_->clear();
        prompter_->pushInput(QStringLiteral("2027-01"));
        prompter_->pushInput(QStringLiteral("5"));
        QVERIFY2(procs_->post(), qPrintable(prompter_->messages().join(QString())));
        QCOMPARE(prompter_->calls().size() >= 2, true);
        // Two dated prices, the old one from the beginning and the new one, then one back pay row,
        // the new price and the colour that was refused before.
        QCOMPARE(stored(), (QVariantList{2, 1, 2.0, QStringLiteral("坏")}));
    }

    // --- the library picker ---------------------------------------------------------------------------------

    void libraryPickerFillsTheRow()
    {
        auto* grid = screen_->findChild<DbGrid*>(QStringLiteral("DBGridEh1"));
        auto* nav = screen_->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
        nav->trigger(DbNavigator::Insert);
        // The picker belongs to the edit button of the name column, so that column has to be
        // current before the button is clicked.
        QVERIFY(grid->setCurrentField(QStringLiteral("ProName")));
        TFFindProOnly* picker = screen_->libraryPicker();
        // Has to be set up before clickEditButton(), which returns only after the picker has
        // closed.
        QTimer::singleShot(0, picker, [picker] {
            if (!QTest::qWaitFor([picker] { return picker->isActiveWindow(); }, 500))
                QApplication::setActiveWindow(picker);
            // The box starts empty, so both library entries are listed.
            QCOMPARE(picker->searchBox()->text(), QString());
            QCOMPARE(picker->list()->recordCount(), 2);
            picker->SpeedButton1Click();  // the first entry, 打钉
        });
        grid->clickEditButton();
        QVERIFY(!picker->isVisible());
        QCOMPARE(procs_->state(), DataSet::State::Insert);  // the row stays in editing
        QCOMPARE(procs_->value("ProName").toString(), QStringLiteral("打钉"));
        QCOMPARE(procs_->value("Color").toString(), QStringLiteral("白"));
        // The picker puts the key of the library entry into ProID. It does not last: the save
        // below numbers the new row 6.
        QCOMPARE(procs_->value("ProID").toInt(), libraryId_);
        QCOMPARE(procs_->value("UnitPrice").toDouble(), 0.125);
        QCOMPARE(procs_->value("UnitNumber").toInt(), 3);
        nav->trigger(DbNavigator::Post);
        QCOMPARE(procs_->state(), DataSet::State::Browse);
        // Saved as a new row: numbered at the end whatever the picker set.
        QCOMPARE(scalar(db(), QStringLiteral("select ProID from TProcedure where ProName='打钉'")).toInt(), 6);

        // Cancelled: nothing changes, the row stays in editing.
        QVERIFY(procs_->locate("ProName", QStringLiteral("前片")));
        grid->setCurrentField(QStringLiteral("ProName"));
        // The picker is closed again from inside its own event loop, without choosing anything.
        QTimer::singleShot(0, picker, [picker] { picker->SpeedButton2Click(); });
        grid->clickEditButton();
        // Opening the picker has put the row into editing, and cancelling the picker does not end
        // that.
        QCOMPARE(procs_->state(), DataSet::State::Edit);
        QCOMPARE(procs_->value("ProName").toString(), QStringLiteral("前片"));
        procs_->cancel();
    }

    // --- copying and clearing ---------------------------------------------------------------------------------

    void copyFromAnotherStyle()
    {
        auto* copy = screen_->findChild<QPushButton*>(QStringLiteral("Button1"));
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("复制另一款的工序"));
        // S3, with numbers 1 to 3, is the target of the copy.
        clickStyle(QStringLiteral("S3"));

        // The source is chosen in the style picker. Cancelled: nothing copied, nothing said.
        TFindStyle* picker = screen_->stylePicker();
        // Prepared before the click, because the click waits until the picker is closed.
        duringPick(picker, [picker] { picker->SpeedButton2Click(); });
        QTest::mouseClick(copy, Qt::LeftButton);
        QVERIFY(prompter_->calls().isEmpty());
        QCOMPARE(procs_->recordCount(), 3);

        // Part of the number finds the style; Enter takes it.
        duringPick(picker, [picker] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker->searchBox()));
            // Lower-case s1 has to find S10 and nothing else, as no other style number contains
            // it.
            QTest::keyClicks(picker->searchBox(), QStringLiteral("s1"));
            QCOMPARE(picker->list()->recordCount(), 1);
            QTest::keyClick(picker->searchBox(), Qt::Key_Return);
        });
        QTest::mouseClick(copy, Qt::LeftButton);
        QVERIFY(!picker->isVisible());
        // S10 has numbers 1 to 10 and S3 already has three of them, so seven are added and the
        // list grows to ten.
        QCOMPARE(prompter_->messages(), QStringList{QStringLiteral("复制成功笔数7")});
        QCOMPARE(procs_->recordCount(), 10);
        // The unit counts come along, so that the allocation check of the copied style stays on.
        QCOMPARE(scalar(db(),
                        QStringLiteral(
                            "select count(*) from TProcedure t join TProcedure s on s.StyleID=? and s.ProID=t.ProID"
                            " where t.StyleID=? and t.ProID>3 and t.UnitNumber=s.UnitNumber"),
                        {s10_, s3_})
                     .toInt(),
                 7);

        // No target while a new style is being entered.
        prompter_->clear();
        // A style still being entered is not stored yet, so there is nothing to copy into.
        styles_->append();
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(prompter_->messages(), QStringList{QStringLiteral("请输入一个目标款式!")});
        // The target is checked first, so the user is not asked to pick a source in vain.
        QVERIFY(!picker->isVisible());
        styles_->cancel();

        // A source another program deleted meanwhile is refused in words.
        prompter_->clear();
        // Called by key, with a number that none of the styles has, as if the source had vanished
        // between picking and copying.
        QCOMPARE(CopyStyleProceduresFrom(db(), s3_, 987654).message,
                 QStringLiteral("所选的源款号已不存在，请重新选择"));
    }

    void clearProcedures()
    {
        auto* clear = screen_->findChild<QPushButton*>(QStringLiteral("Button4"));
        // Answering No must leave all five procedures in place.
        prompter_->pushAnswer(Prompter::Button::No);
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 5);
        prompter_->pushAnswer(Prompter::Button::Yes);
        QTest::mouseClick(clear, Qt::LeftButton);
        // The question comes on each click; the first answer is not remembered.
        QCOMPARE(prompter_->questions(), (QStringList{"是否真的删除", "是否真的删除"}));
        QCOMPARE(prompter_->calls().at(0).caption, QStringLiteral("警告"));
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 0);
        QCOMPARE(procs_->recordCount(), 0);
        // init() stored 5 + 3 + 10 = 18 procedures. Without the five of S5, the other styles still
        // have their 13.
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure")).toInt(), 13);
    }

    // --- styles -------------------------------------------------------------------------------------------------

    void styleSave()
    {
        auto* name = screen_->findChild<QLineEdit*>(QStringLiteral("DBEdit1"));
        auto* quantity = screen_->findChild<QLineEdit*>(QStringLiteral("DBEdit3"));
        QVERIFY(name && quantity);
        styles_->append();
        QVERIFY(!procs_->isActive());  // closed while a new style is entered

        // A style number is required.
        QVERIFY(!styles_->post());
        QCOMPARE(prompter_->messages(), QStringList{QStringLiteral("请输入款号")});
        // Unlike a procedure without a name, the new style stays open and a message says what is
        // missing.
        QCOMPARE(styles_->state(), DataSet::State::Insert);

        // A non-number in the quantity: a message when the box is left, the style stays in editing.
        prompter_->clear();
        // The text is checked when the box loses the focus, so the box must have the focus first
        // and then give it up.
        quantity->setFocus();
        QTest::keyClicks(quantity, QStringLiteral("abc"));
        name->setFocus();
        QCOMPARE(prompter_->messages().size(), 1);
        QCOMPARE(styles_->state(), DataSet::State::Insert);
        // The text never reached the field, which is still empty.
        QVERIFY(styles_->value("TotalQuantity").isNull());

        prompter_->clear();
        // Uses type() because the name contains Chinese characters.
        type(name, QStringLiteral("车间A"));
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("车间A"));
        QVERIFY(styles_->post());
        QVERIFY(prompter_->messages().isEmpty());
        // Its (empty) procedure list is ready at once: the navigator works without clicking the style first.
        QVERIFY(procs_->isActive());
        QCOMPARE(procs_->recordCount(), 0);
        QVERIFY(screen_->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"))->isEnabled());
        QCOMPARE(screen_->currentStyleId(), styles_->value("StyleID"));
        QSqlQuery q(db());
        q.exec(QStringLiteral("select Seq, TotalQuantity, py, pyj, wbj from TStyle where StyleName='车间A'"));
        QVERIFY(q.next());
        // Neither Seq nor quantity was given, so the save stored 1 and 0.
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toDouble(), 0.0);
        // The Latin letter at the end of the name goes into the code unchanged, after the pinyin.
        QCOMPARE(q.value(2).toString(), QStringLiteral("CHEJIANA"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("CJA"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("LUA"));

        // A duplicate number is saved with a warning.
        styles_->append();
        type(name, QStringLiteral("S2"));
        QVERIFY(styles_->post());
        QCOMPARE(prompter_->messages(), QStringList{QStringLiteral("致命错误!录入的款号出现重复!请删除或者修改!!!")});
        // Both rows named S2 are stored: a repeated style number brings a warning only, while a
        // repeated procedure name is undone.
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TStyle where StyleName='S2'")).toInt(), 2);
    }

    void refusedStyleDelete()
    {
        // remove() asks before it does anything, so the answer has to be waiting.
        prompter_->pushAnswer(Prompter::Button::No);
        QVERIFY(!styles_->remove());
        QCOMPARE(prompter_->questions(), QStringList{QStringLiteral("是否真的删除这个款式S5")});
        QCOMPARE(prompter_->calls().at(0).caption, QStringLiteral("警告"));
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TStyle where StyleID=?"), {s5_}).toInt(), 1);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 5);
        QVERIFY(!procs_->isActive());  // empty until the user moves to a style
        // Clicking the same style brings its five procedures back into the list.
        clickStyle(QStringLiteral("S5"));
        QCOMPARE(procs_->recordCount(), 5);
    }

    void confirmedStyleDeleteTakesItsProcedures()
    {
        // A piece-work row of the style that is about to go. It must still be there afterwards.
        exec(db(), QStringLiteral("insert into TTaskList(StyleID, ProcedureID, Quantity) values(?, 1, 5)"), {s5_});
        prompter_->pushAnswer(Prompter::Button::Yes);
        styles_->remove();
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TStyle where StyleID=?"), {s5_}).toInt(), 0);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TProcedure where StyleID=?"), {s5_}).toInt(), 0);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from TTaskList where StyleID=?"), {s5_}).toInt(), 1);
        // Three of the four styles are left. S5 was first by Seq, so S2 with Seq 2 becomes
        // current.
        QCOMPARE(styles_->recordCount(), 3);
        // The next style is current with its procedures.
        QCOMPARE(styles_->value("StyleName").toString(), QStringLiteral("S2"));
        QVERIFY(procs_->isActive());
        QCOMPARE(screen_->currentStyleId().toInt(), s2_);
        QCOMPARE(procs_->recordCount(), 0);
        // init() does not empty this table, so the row would otherwise stay for the tests that
        // follow.
        exec(db(), QStringLiteral("delete from TTaskList"));
    }

private:
    // Stores the style with plain SQL, past the screen's save rules, and returns the new key.
    int addStyle(const QString& name, int seq)
    {
        return insert(db(), QStringLiteral("insert into TStyle(StyleName, Seq, TotalQuantity) values(?,?,100)"),
                      {name, seq});
    }
    // Leaves out the code columns and applies no numbering or duplicate check, so the caller
    // decides exactly what is stored.
    void addProcedure(int style, int proId, const QString& name, double price, int unitNumber)
    {
        exec(db(),
             QStringLiteral("insert into TProcedure(StyleID, ProID, ProName, UnitPrice, UnitNumber) values(?,?,?,?,?)"),
             {style, proId, name, price, unitNumber});
    }
    // Selects a style the way a user does, with a mouse click in the style grid. A failed check in
    // here ends only this helper: the test is marked as failed but goes on.
    void clickStyle(const QString& name)
    {
        auto* grid = screen_->findChild<DbGrid*>(QStringLiteral("DBGridEh2"));
        int row = -1;
        // Runs through to the end, so if a name occurs twice the last one is clicked.
        for (int i = 0; i < styles_->recordCount(); ++i)
            if (styles_->valueAt(i, "StyleName").toString() == name)
                row = i;
        QVERIFY(row >= 0);
        // A row outside the visible part cannot be hit by a click, so it is scrolled into view
        // before its rectangle is read.
        grid->scrollTo(grid->model()->index(row, 1));
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        // A grid receives its mouse events through the viewport, and the rectangle is in the
        // viewport's coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(styles_->value("StyleName").toString(), name);
    }

    QTemporaryDir dir_;
    // The keys of the rows stored by init(), set anew for each test.
    int s5_ = 0, s2_ = 0, s3_ = 0, s10_ = 0, libraryId_ = 0;
    // Members are destroyed in reverse order, so even without cleanup() the screen would go first
    // and the prompter last.
    std::unique_ptr<ScriptedPrompter> prompter_;
    std::unique_ptr<ScopedPrompter> scoped_;
    std::unique_ptr<TFStyle> screen_;
    // Borrowed from screen_ and not to be used once it has been reset.
    DataSet* styles_ = nullptr;
    DataSet* procs_ = nullptr;
};

// Creates the QApplication that the screen and its dialogs need.
QTEST_MAIN(TestStyleScreen)
#include "TestStyleScreen.moc"
