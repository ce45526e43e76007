// The master-data screens and the import windows inside the real main window: several windows of one screen,
// the menu's export following the navigator, the screens' tab pages.
#include "TestSql.h"
#include "TestSupport.h"
#include "exchange/ImportScreens.h"
#include "exchange/UImport.h"
#include "exchange/UImportEmp.h"
#include "masterdata/MasterDataScreens.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UStyle.h"
#include "piecework/PieceworkScreens.h"
#include "piecework/UTastList.h"
#include "settings/RegistryStore.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/RecordInspector.h"
#include "ui/ScriptedPrompter.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using pw::TFEmployee;
using pwtest::column;
using pwtest::exec;

namespace {

// QFINDTESTDATA resolves the relative path against this source file's directory, among other
// places, and gives an empty string when nothing is found.
QString fixture(const char* name)
{
    return QFINDTESTDATA(QStringLiteral("../fixtures/import/") + QString::fromUtf8(name));
}

// The screen a side-bar choice opened: the newest child window.
QWidget* open(TFMainForm& w, const char* code)
{
    // The opened screen is found by creation order, not returned by the click. If a code opened no
    // new window, an older one would come back, so tests that need two windows also compare the
    // pointers.
    w.dxSideBar1ItemClick(QString::fromLatin1(code));
    const auto subs = w.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    return subs.isEmpty() ? nullptr : subs.last()->widget();
}

// Drives an import window as a user would: load the workbook, pick a sheet, map fields to columns,
// press import. A QVERIFY that fails in here leaves this helper but not the calling test, so
// callers check lastAdded() afterwards.
void mapAndImport(pw::ImportWindow* import, const char* file, const QList<QPair<const char*, const char*>>& mapping)
{
    QVERIFY(import->openWorkbook(fixture(file), false));
    auto* sheets = import->findChild<QComboBox*>(QStringLiteral("suiComTable"));
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is emitted by hand to make the window react to the sheet.
    sheets->setCurrentIndex(1);
    Q_EMIT sheets->activated(1);
    for (const auto& [list, col] : mapping) {
        auto* cb = import->findChild<QComboBox*>(QString::fromLatin1(list));
        QVERIFY(cb);
        // findText gives -1 for a column that is not in the list, which leaves the box with
        // nothing selected.
        cb->setCurrentIndex(cb->findText(QString::fromLatin1(col)));
    }
    import->suiButton1Click();
}

}  // namespace

// The tests share one program directory and one prompter, while each builds its own main window on
// the stack. init() renews the data before every test function and every data row, so rows
// inserted by one case are not seen by the next.
class TestScreensInMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir programDir_;
    // Stands in for the user: tests queue file names with pushFileName() and read back what the
    // program said through messages(). It must stay installed as long as windows may prompt.
    pw::ScriptedPrompter prompter_;

private slots:
    void initTestCase()
    {
        // Isolation comes before the registry keys are deleted below, and the program directory is
        // set before any main window exists to look for its data file.
        pwtest::isolateSettings();
        qputenv("PW_PROGRAM_DIR", programDir_.path().toUtf8());
        // QFile::copy does not overwrite and returns false if the target exists, which holds here
        // because the temporary directory is new.
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), programDir_.filePath(QStringLiteral("inidata.db"))));
        for (const QString& key : {pw::regkeys::Mostrel, pw::regkeys::Pay, pw::regkeys::Login})
            pw::DeleteRegKey(key);
        pw::Prompter::install(&prompter_);
        pw::RegisterMasterDataScreens();
        pw::RegisterImportDialogs();
    }

    void cleanupTestCase()
    {
        // The prompter is a member of this object, so the global pointer to it is dropped before
        // the object is destroyed.
        pw::Prompter::install(nullptr);
        qunsetenv("PW_PROGRAM_DIR");
    }

    void init()
    {
        // A fresh data file beside the program, or in the server pass a fresh server database the setting names.
        for (const char* name : {"data.db", "data.db-wal", "data.db-shm"})
            QFile::remove(programDir_.filePath(QString::fromLatin1(name)));
        if (pwtest::onServer())
            pw::WriteRegString(QStringLiteral("DataFileName"), pwtest::freshDataFile(programDir_),
                               pw::regkeys::Mostrel);
        prompter_.clear();
    }

    // With the policy off, two employee windows on two workshops and two styles windows on two styles: each
    // window's "从excel导入" imports into that window, whichever was opened last.
    // 文件 → 新建数据文件... makes a fresh copy of the initial database and switches to it (the screens closed,
    // the setting kept); an existing file is never replaced; 打开数据文件... goes back; a file that is no data
    // file is refused and the one open stays.
    void dataFileMadeAndOpenedFromTheMenu()
    {
        TFMainForm w;
        w.show();
        QVERIFY(w.dataFileOpen());
        const QString first = w.dataFilePath();
        // This row marks the first data file, so a query for it tells which file the connection is
        // using.
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('原来的车间')"));
        // An open screen is needed so that the empty window list checked after the switch means
        // something.
        QVERIFY(open(w, "1"));
        // The connection is fetched inside the lambda on every call, so the same query follows the
        // program from one data file to another.
        const auto workshops = [] {
            return column(pw::MainConnection(),
                          QStringLiteral("select GroupName from TGroup where GroupName = '原来的车间'"));
        };

        QTemporaryDir other;
        // The name is given without an ending to show that ".db" is added: "二厂" becomes "二厂.db".
        const QString made = other.filePath(QStringLiteral("二厂"));
        prompter_.pushFileName(made);
        w.NewDataFileClick();
        QCOMPARE(w.dataFilePath(), made + QStringLiteral(".db"));
        QVERIFY(w.dataFileOpen());
        QVERIFY(w.mdiArea()->subWindowList().isEmpty());
        QVERIFY(workshops().isEmpty());
        QCOMPARE(pw::ReadRegString(QStringLiteral("DataFileName"), pw::regkeys::Mostrel), made + QStringLiteral(".db"));
        QVERIFY2(prompter_.messages().last().contains(QStringLiteral("现在使用的数据文件")),
                 qPrintable(prompter_.messages().join(QLatin1Char('|'))));
        // A marker for the second file. Had the next attempt replaced the file with a fresh copy,
        // the count of this row would drop from 1 to 0.
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('二厂车间')"));

        prompter_.clear();
        prompter_.pushFileName(made + QStringLiteral(".db"));
        w.NewDataFileClick();
        // value(0) yields an empty string when no message was recorded, so a missing message fails
        // the check instead of reading past the end of the list.
        QVERIFY(prompter_.messages().value(0).contains(QStringLiteral("已经存在")));
        QCOMPARE(
            column(pw::MainConnection(), QStringLiteral("select count(*) from TGroup where GroupName = '二厂车间'")),
            QVariantList{1});

        const QString junk = other.filePath(QStringLiteral("notes.db"));
        {
            // The inner block closes the file, so its bytes are written out before the program
            // tries to open it.
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a data file");
        }
        prompter_.clear();
        prompter_.pushFileName(junk);
        w.OpenDataFileClick();
        QVERIFY(prompter_.messages().value(0).startsWith(QStringLiteral("不能使用这个数据文件")));
        QCOMPARE(w.dataFilePath(), made + QStringLiteral(".db"));
        QCOMPARE(
            column(pw::MainConnection(), QStringLiteral("select count(*) from TGroup where GroupName = '二厂车间'")),
            QVariantList{1});

        prompter_.pushFileName(first);
        w.OpenDataFileClick();
        QCOMPARE(w.dataFilePath(), first);
        QCOMPARE(workshops(), QVariantList{QStringLiteral("原来的车间")});
        // Switching files stores DataFileName under this key. Deleting it keeps the next test from
        // starting on a path chosen here.
        pw::DeleteRegKey(pw::regkeys::Mostrel);
    }

    // The window used for the import is each time the one opened first. If the import followed the
    // newest window instead, the rows would land under key 1 rather than 2.
    void importGoesToTheWindowWhoseButtonOpenedIt()
    {
        TFMainForm w;
        w.show();
        pw::CreateLongLivedDialogs(&w);
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间'), ('二车间')"));
        exec(pw::MainConnection(), QStringLiteral("insert into TStyle(StyleName, Seq) values('K100', 1), ('K200', 2)"));
        // N1 toggles the policy, and triggering it a second time at the end of the test puts it
        // back.
        w.N1()->trigger();
        QVERIFY(!pw::ChildWindowsClosable());

        auto* first = qobject_cast<TFEmployee*>(open(w, "1"));
        auto* second = qobject_cast<TFEmployee*>(open(w, "1"));
        QVERIFY(first && second && first != second);
        // Index 1 is the second workshop, with GroupID 2. The other window keeps GroupID 1, which
        // shows that the two screens hold separate selections.
        first->DBLookupComboBox2()->setCurrentIndex(1);
        Q_EMIT first->DBLookupComboBox2()->activated(1);
        QCOMPARE(first->currentGroupId().toInt(), 2);
        QCOMPARE(second->currentGroupId().toInt(), 1);

        auto* importEmp = qobject_cast<pw::TFImportEmp*>(pw::LongLivedDialog(QStringLiteral("TFImportEmp")));
        QVERIFY(importEmp);
        // Both buttons are pressed in turn, so the one shared dialog has to change its target from
        // the second window to the first.
        QTest::mouseClick(second->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        QCOMPARE(importEmp->targetScreen(), second);
        QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        QCOMPARE(importEmp->targetScreen(), first);
        QVERIFY(importEmp->isVisible());
        QVERIFY(importEmp->findChild<QLabel*>(QStringLiteral("lbTarget"))->text().contains(QStringLiteral("二车间")));
        mapAndImport(importEmp, "employees.xls", {{"suiEmployee", "F2"}, {"suiSalary", "F3"}});
        QVERIFY(importEmp->lastAdded() > 0);
        // A distinct query returning just 2 proves that no imported employee went to workshop 1.
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select distinct GroupID from TEmployee")),
                 QVariantList{2});

        auto* styleA = qobject_cast<pw::TFStyle*>(open(w, "20"));
        auto* styleB = qobject_cast<pw::TFStyle*>(open(w, "20"));
        QVERIFY(styleA && styleB && styleA != styleB);
        // Moving this window's cursor goes from K100 to K200. The other window has a cursor of its
        // own and stays on K100.
        styleA->styleDataSet()->next();
        QCOMPARE(styleA->currentStyleName(), QStringLiteral("K200"));
        QCOMPARE(styleB->currentStyleName(), QStringLiteral("K100"));
        auto* importProc = qobject_cast<pw::TFImport*>(pw::LongLivedDialog(QStringLiteral("TFImport")));
        QVERIFY(importProc);
        QTest::mouseClick(styleB->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
        QCOMPARE(importProc->targetScreen(), styleB);
        QTest::mouseClick(styleA->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
        QCOMPARE(importProc->targetScreen(), styleA);
        mapAndImport(importProc, "procedures.xls", {{"suiProName", "F2"}});
        QVERIFY(importProc->lastAdded() > 0);
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select distinct StyleID from TProcedure")),
                 QVariantList{2});

        // The window that opened the import is closed: its rows go to no other window.
        importProc->hide();
        // The screen sits inside an MDI subwindow, so its parent is what gets closed. styleA must
        // not be used after the deferred delete has run.
        QVERIFY(styleA->parentWidget()->close());
        // Deferred deletes normally wait for the event loop, which does not turn here by itself.
        // They are delivered explicitly so that the screen is gone before the target is tested for
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!importProc->targetScreen());
        // With no target left, pressing import reports a message. The distinct StyleID staying 2
        // shows that nothing fell through to the K100 window that is still open.
        importProc->suiButton1Click();
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select distinct StyleID from TProcedure")),
                 QVariantList{2});
        QCOMPARE(prompter_.messages().last(), QStringLiteral("请先打开“工序录入”窗口"));
        importEmp->hide();
        w.N1()->trigger();
    }

    // "导入excel" is usable exactly when the navigator is, from the moment each screen opens, without a click
    // into its grid; and each master-data screen shows one tab page captioned as its window.
    void screensOpenWithExportAndTheirTab_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tab");
        QTest::newRow("workshops") << "0"
                                   << "车间录入";
        QTest::newRow("employees") << "1"
                                   << "员工录入";
        QTest::newRow("dictionary") << "5"
                                    << "数字字典";
        QTest::newRow("library") << "2"
                                 << "工序名称录入";
        QTest::newRow("styles") << "20"
                                << "工序录入";
    }
    void screensOpenWithExportAndTheirTab()
    {
        QFETCH(QString, code);
        QFETCH(QString, tab);
        TFMainForm w;
        w.show();
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间')"));
        QWidget* screen = open(w, code.toLatin1().constData());
        QVERIFY(screen);
        // Lets pending events run, so the enabled states are compared after the screen has
        // settled.
        QCoreApplication::processEvents();
        QCOMPARE(w.excel1()->isEnabled(), w.dbnMain()->isEnabled());
        // The comparison above would also pass with both disabled, so the enabled state is checked
        // on its own.
        QVERIFY(w.excel1()->isEnabled());
        auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), tab);
    }

    // "导入excel" of the piece work by procedure shows what the allocation grid shows: the employee's number and
    // name, not the internal key.
    void pieceWorkExportShowsTheGridsColumns()
    {
        pw::RegisterPieceworkScreens();
        TFMainForm w;
        w.show();
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间')"));
        exec(pw::MainConnection(), QStringLiteral("insert into TStyle(StyleName, TotalQuantity) values('K100', 10)"));
        exec(pw::MainConnection(),
             QStringLiteral(
                 "insert into TProcedure(StyleID, ProID, ProName, UnitPrice, UnitNumber) values(1, 1, '车面', 1, 1)"));
        QVector<pw::DbGridColumn> exported;
        // The replacement exporter records the columns of the grid it is handed and writes no
        // file. It holds a reference to a local variable, so it must be removed before this test
        // returns.
        pw::SetGridExporter([&](pw::DbGrid* g) { exported = g->columns(); });
        auto* screen = qobject_cast<pw::TFTaskList*>(open(w, "30"));
        QVERIFY(screen);
        screen->PageControl1()->setCurrentIndex(1);
        screen->DBLookupComboBox3()->setCurrentIndex(0);
        // Changing the index alone is not relied on to load the style, so the click handler is
        // called directly.
        screen->DBLookupComboBox3Click(0);
        // Focus in the allocation grid is what brings the navigator to that grid's data set, and
        // the export then follows the navigator.
        screen->DBGridEh3()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(w.dbnMain()->dataSet(), screen->adoqTaskList1());
        w.excel1()->trigger();
        pw::SetGridExporter({});
        QStringList fields;
        for (const pw::DbGridColumn& c : exported)
            if (c.visible)
                fields << c.fieldName;
        // The expected list is built from the grid on the screen, so the test survives a change of
        // columns. The two checks after it pin down the name column and the internal key.
        QCOMPARE(fields, [&] {
            QStringList shown;
            for (const pw::DbGridColumn& c : screen->DBGridEh3()->columns())
                if (c.visible)
                    shown << c.fieldName;
            return shown;
        }());
        QVERIFY(fields.contains(QStringLiteral("EmpName")));
        QVERIFY(!fields.contains(QStringLiteral("EmployeeID")));
    }

    // On a screen just opened, without a click into it, the tool bar's "+" adds a row to that screen's list, at
    // its end; Enter from field to field saves on the last one.
    void plusActsOnTheScreenJustOpened_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("table");  // where the row is saved, and the column holding the typed name
        QTest::addColumn<QString>("column");
        QTest::newRow("workshops") << "0"
                                   << "TGroup"
                                   << "GroupName";
        QTest::newRow("dictionary") << "5"
                                    << "tDicDtl"
                                    << "DictName";
        QTest::newRow("library") << "2"
                                 << "TProLib"
                                 << "ProName";
    }
    void plusActsOnTheScreenJustOpened()
    {
        QFETCH(QString, code);
        QFETCH(QString, table);
        QFETCH(QString, column);
        TFMainForm w;
        w.show();
        // Workshops and library names get two rows each here. The dictionary gets none, so its two
        // or more rows must come from the initial database.
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间'), ('二车间')"));
        exec(pw::MainConnection(), QStringLiteral("insert into TProLib(ProName) values('车帮'), ('打钉')"));
        // Another screen first: the navigator must leave it for the one opened next.
        QVERIFY(open(w, "20"));
        QWidget* screen = open(w, code.toLatin1().constData());
        QVERIFY(screen);
        QCoreApplication::processEvents();
        pw::DataSet* ds = w.dbnMain()->dataSet();
        QVERIFY(ds);
        // The data set may belong to the screen itself or to a widget inside it. Either proves
        // that the navigator has left the styles screen opened before.
        QVERIFY(screen->isAncestorOf(qobject_cast<QWidget*>(ds->parent())) || ds->parent() == screen);
        const int before = ds->recordCount();
        QVERIFY(before >= 2);
        // The cursor is put on the first row so that the two outcomes differ: with 2 rows,
        // inserting above the current row would give record number 1, while adding at the end
        // gives 3.
        ds->first();
        w.dbnMain()->trigger(pw::DbNavigator::Insert);
        QCOMPARE(ds->state(), pw::DataSet::State::Insert);
        QCOMPARE(ds->recNo(), before + 1);  // at the end, not above the current row

        auto* inspector = screen->findChild<pw::RecordInspector*>();
        QVERIFY(inspector);
        QWidget* first = inspector->editor(inspector->shownFields().first());
        first->setFocus();
        QTest::keyClicks(first, QStringLiteral("New1"));
        // Enter goes to whichever widget has focus at that moment, as focus moves from field to
        // field. The loop stops on saving and is bounded by the number of fields, so a save that
        // never comes fails the next check instead of hanging.
        for (int i = 0; i < inspector->shownFields().size() && ds->state() != pw::DataSet::State::Browse; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(ds->state(), pw::DataSet::State::Browse);
        QCOMPARE(prompter_.messages(), QStringList{});
        QCOMPARE(ds->recordCount(), before + 1);
        // Rows are counted from zero here but recNo() from one: with 2 rows before, the new one is
        // row 2 and record 3.
        QCOMPARE(ds->valueAt(before, column).toString(), QStringLiteral("New1"));
        // The table is queried directly as well, since the data set could show a row that never
        // reached the database.
        QCOMPARE(pwtest::scalar(pw::MainConnection(),
                                QStringLiteral("select count(*) from %1 where %2 = 'New1'").arg(table, column))
                     .toInt(),
                 1);
    }
};

// QTEST_MAIN supplies the application object that widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestScreensInMainWindow)
#include "TestScreensInMainWindow.moc"
