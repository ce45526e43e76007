// The piece-work entry screen driven through its named controls: both entry pages, the allocation
// correction shown and read again, the remembered style, the copy of a month, the procedure sheet.
#include "piecework/UTastList.h"
#include "piecework/PieceworkScreens.h"
#include "piecework/rules/TaskKinds.h"

#include "exchange/DocumentOpener.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "ui/DbGrid.h"
#include "ui/PendingEdits.h"
#include "ui/ScriptedPrompter.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "workbook/WorkbookReader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <memory>
#include <optional>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

QSqlDatabase db()
{
    return QSqlDatabase::database(MainConnectionName);
}

int taskCount()
{
    return scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt();
}

// Records what a picker was asked and answers as told.
struct FakePickers {
    std::optional<qint64> style;      // answer of the style picker; empty: cancelled
    std::optional<qint64> procedure;  // answer of the procedure picker
    std::optional<qint64> employee;   // answer of the employee picker
    qint64 askedStyleStart = -1;      // the key the style picker started on
    qint64 askedProcedureStyle = -1;  // the style whose procedures were listed
    qint64 askedGroup = -1;           // the workshop of the employee picker

    TaskListPickers install()
    {
        TaskListPickers p;
        p.pickStyle = [this](const QRect&, qint64& styleId) {
            askedStyleStart = styleId;
            if (!style)
                return false;
            styleId = *style;
            return true;
        };
        p.pickProcedure = [this](const QRect&, qint64 styleId, qint64& procedureId) {
            askedProcedureStyle = styleId;
            if (!procedure)
                return false;
            procedureId = *procedure;
            return true;
        };
        p.pickEmployee = [this](const QRect&, qint64& employeeId, qint64 groupId) {
            askedGroup = groupId;
            if (!employee)
                return false;
            employeeId = *employee;
            return true;
        };
        return SetTaskListPickers(p);
    }
};

// The values of one field down the data set's rows, as text.
QStringList column(DataSet* ds, const QString& field)
{
    QStringList out;
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->valueAt(r, field).toString();
    return out;
}

}  // namespace

class TestTaskList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingListsDepartedUntilAChoice();
    void rememberedStyleFillsNewRows();
    void overAllocationIsCutShownAndReloaded();
    void typedInTheGridCutAndShown();
    void uncheckablePlanLeavesRowUncorrected();
    void failedCheckTakesTheWriteBack();
    void busyFileRefusesTheSaveAndKeepsTheRow();
    void refusedSavesStoreNothing_data();
    void refusedSavesStoreNothing();
    void monthChangeReloadsTheGrid();
    void rowsByDayAndTheSavedRowSelected();
    void captionsBeforeTheFirstClick();
    void quantityTypedAsTextIsRefusedInTheGrid();
    void copyThroughTheInputBox();
    void secondPageStampsItsOwnMonth();
    void secondPageChecksWithProcedureRowStyle();
    void procedureSheet();
    void rowHistoryShowsWhoChangedIt();
    void registeredScreenWithoutPickerDialogs();
    void employeeMonthSeeksBothKeys();
    void procedureRowsSeekStyleAndProcedure();
    void gridShowsTheHighlightedEmployee();
    void rowStaysWithItsEmployee_data();
    void rowStaysWithItsEmployee();
    void pendingAllocationRowIsNeverDropped();
    void procedureMustBeOfTheRowsStyle();
    void closedMonthRefusesSavesAndDeletions();
    void overtimeKindPickedOrFromTheCalendar();

private:
    void clickEmployee(int row);
    void reopenScreen();
    // Types a quantity into the current row's cell as its editor hands it over.
    void typeQuantity(DbGrid* grid, const QString& text);
    void chooseStyleOnSecondPage(qint64 styleId);

    QTemporaryDir m_dir;
    QString m_path;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    std::unique_ptr<TFTaskList> m_screen;
    FakePickers m_pickers;
    TaskListPickers m_before;
    QStringList m_opened;

    qint64 m_group1 = 0, m_group2 = 0;
    qint64 m_ann = 0, m_bob = 0, m_gone = 0, m_carl = 0;
    qint64 m_style = 0, m_style2 = 0, m_noPlan = 0;
    qint64 m_proc1 = 0, m_proc2 = 0, m_proc3 = 0, m_procNoPlan = 0;
};

void TestTaskList::initTestCase()
{
    pwtest::isolateSettings();
    SetDataFileBusyTimeout(200);  // another program's save is waited for briefly
    SetDocumentOpener([this](const QString& path) {
        m_opened << path;
        return true;
    });
}

void TestTaskList::init()
{
    static int n = 0;
    m_path = pwtest::freshDataFile(m_dir, QStringLiteral("data%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(m_path, MainConnectionName, &error), qPrintable(error));

    m_group1 = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"), {});
    m_group2 = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')"), {});
    insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('三车间')"), {});  // nobody works there
    const QString emp =
        QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability) VALUES (?, ?, ?, ?)");
    m_ann = insert(db(), emp, {QStringLiteral("001"), QStringLiteral("安"), m_group1, 1});
    m_gone = insert(db(), emp, {QStringLiteral("002"), QStringLiteral("离"), m_group1, 0});
    m_bob = insert(db(), emp, {QStringLiteral("003"), QStringLiteral("博"), m_group1, 1});
    m_carl = insert(db(), emp, {QStringLiteral("001"), QStringLiteral("卡"), m_group2, 1});
    const QString style = QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES (?, ?, ?)");
    m_style = insert(db(), style, {QStringLiteral("K100"), QStringLiteral("黑"), 100});
    m_style2 = insert(db(), style, {QStringLiteral("K200"), QStringLiteral("白"), 1000});
    m_noPlan = insert(db(), style, {QStringLiteral("K300"), QStringLiteral("红"), QVariant()});
    const QString proc = QStringLiteral(
        "INSERT INTO TProcedure (StyleID, ProID, ProName, Color, UnitPrice, UnitNumber) VALUES (?, ?, ?, ?, ?, ?)");
    m_proc1 = insert(db(), proc, {m_style, 1, QStringLiteral("车面"), QStringLiteral("黑"), 1.25, 2});
    m_proc2 = insert(db(), proc, {m_style, 2, QStringLiteral("打边"), QStringLiteral("黑"), 0.5, 1});
    m_proc3 = insert(db(), proc, {m_style2, 1, QStringLiteral("上底"), QStringLiteral("白"), 2.0, 1});
    m_procNoPlan = insert(db(), proc, {m_noPlan, 1, QStringLiteral("包装"), QString(), 0.1, 1});

    StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("01"));
    m_prompter.clear();
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
    m_pickers = FakePickers();
    m_before = m_pickers.install();
    m_opened.clear();
    m_screen = std::make_unique<TFTaskList>();
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
}

void TestTaskList::cleanup()
{
    m_screen.reset();
    m_scope.reset();
    SetTaskListPickers(m_before);
    CloseDataFile(MainConnectionName);
}

void TestTaskList::clickEmployee(int row)
{
    DbGrid* grid = m_screen->DBGridEh4();
    const QModelIndex index = grid->model()->index(row, 0);
    QVERIFY(index.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QVERIFY(m_screen->adoqTaskList()->isActive());
}

void TestTaskList::reopenScreen()
{
    m_screen.reset();
    m_screen = std::make_unique<TFTaskList>();
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
}

void TestTaskList::typeQuantity(DbGrid* grid, const QString& text)
{
    DataSet* ds = grid->dataSet();
    const QModelIndex cell = grid->model()->index(ds->recNo() - 1, grid->columnIndex(QStringLiteral("Quantity")));
    QVERIFY(grid->model()->setData(cell, text, Qt::EditRole));
}

void TestTaskList::chooseStyleOnSecondPage(qint64 styleId)
{
    m_screen->PageControl1()->setCurrentIndex(1);
    QComboBox* box = m_screen->DBLookupComboBox3();
    const int index = box->findData(styleId);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    m_screen->DBLookupComboBox3Click(index);
}

void TestTaskList::openingListsDepartedUntilAChoice()
{
    QCOMPARE(m_screen->meYear()->text(), QStringLiteral("2024"));
    QCOMPARE(m_screen->cbMonth()->currentText(), QStringLiteral("01"));
    DataSet* emps = m_screen->adoqEmployee();
    // The first workshop, those who left included; the grid on the first of them.
    QCOMPARE(emps->recordCount(), 3);
    QVERIFY(m_screen->adoqTaskList()->isActive());

    m_screen->cbMonth()->setEditText(QStringLiteral("02"));
    m_screen->cbMonthClick(m_screen->cbMonth());
    QCOMPARE(emps->recordCount(), 2);
    QVERIFY(!emps->locate(QStringLiteral("EmployeeID"), m_gone));
    QCOMPARE(ReadWorkingPeriod().month, QStringLiteral("02"));

    // The second workshop, from the chooser itself.
    QComboBox* chooser = m_screen->DBLookupComboBox1();
    chooser->setCurrentIndex(1);
    Q_EMIT chooser->activated(1);
    QCOMPARE(emps->recordCount(), 1);
    QCOMPARE(emps->value(QStringLiteral("EmployeeID")).toLongLong(), m_carl);

    // Leaving the year box stores it; a month typed as 3 is stored padded.
    m_screen->meYear()->setText(QStringLiteral("2025"));
    m_screen->cbMonth()->setEditText(QStringLiteral("3"));
    m_screen->meYearExit(m_screen->meYear());
    QCOMPARE(ReadWorkingPeriod().year, QStringLiteral("2025"));
    QCOMPARE(ReadWorkingPeriod().month, QStringLiteral("03"));
}

// 历史 shows the current row's entries, oldest first, with what changed; on a row not saved yet it says so.
void TestTaskList::rowHistoryShowsWhoChangedIt()
{
    clickEmployee(0);  // 安: no rows
    QTest::mouseClick(m_screen->findChild<QPushButton*>(QStringLiteral("bbHistory")), Qt::LeftButton);
    QCOMPARE(m_prompter.messages().value(0), QStringLiteral("请先选中一条已保存的计件记录"));
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY(tasks->append());
    QVERIFY(tasks->setValue(QStringLiteral("StyleID"), m_style));
    QVERIFY(tasks->setValue(QStringLiteral("ProcedureID"), m_proc1));
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 4));
    QVERIFY2(tasks->post(), qPrintable(tasks->lastError()));
    QVERIFY(tasks->edit());
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 6));
    QVERIFY2(tasks->post(), qPrintable(tasks->lastError()));
    m_prompter.clear();
    QTest::mouseClick(m_screen->findChild<QPushButton*>(QStringLiteral("bbHistory")), Qt::LeftButton);
    const QStringList lines = m_prompter.messages().value(0).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).contains(QStringLiteral("新增")) && lines.at(0).contains(QStringLiteral("Quantity = 4")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("修改")) && lines.at(1).contains(QStringLiteral("Quantity: 4 → 6")),
             qPrintable(lines.at(1)));
}

void TestTaskList::rememberedStyleFillsNewRows()
{
    insert(db(),
           QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                          " VALUES (?, ?, ?, 5, '2024-01', 3)"),
           {m_bob, m_style2, m_proc3});
    clickEmployee(0);  // 安: no rows
    QCOMPARE(m_screen->RememberedStyleID(), 0);
    DataSet* tasks = m_screen->adoqTaskList();
    DbGrid* grid = m_screen->DBGridEh1();

    // Style picked on a new row, then the procedure of that style.
    QVERIFY(tasks->append());
    QVERIFY(grid->setCurrentField(QStringLiteral("StyleName")));
    m_pickers.style = m_style;
    grid->clickEditButton();
    QCOMPARE(m_pickers.askedStyleStart, 0);
    QCOMPARE(m_screen->RememberedStyleID(), m_style);
    QCOMPARE(tasks->value(QStringLiteral("StyleID")).toLongLong(), m_style);
    QCOMPARE(tasks->displayText(QStringLiteral("StyleName")), QStringLiteral("K100"));
    QVERIFY(grid->setCurrentField(QStringLiteral("ProName")));
    m_pickers.procedure = m_proc1;
    grid->clickEditButton();
    QCOMPARE(m_pickers.askedProcedureStyle, m_style);
    QCOMPARE(tasks->displayText(QStringLiteral("ProName")), QStringLiteral("车面"));
    QCOMPARE(tasks->displayText(QStringLiteral("ProPrice")), QStringLiteral("1.250"));
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 4));
    QCOMPARE(tasks->displayText(QStringLiteral("Money")), QStringLiteral("5.00"));
    QVERIFY(tasks->post());

    // A new row without a style: the procedure picker lists the remembered style's, the save stamps it.
    QVERIFY(tasks->append());
    m_pickers.procedure = m_proc2;
    QVERIFY(grid->setCurrentField(QStringLiteral("ProID")));
    grid->clickEditButton();
    QCOMPARE(m_pickers.askedProcedureStyle, m_style);
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 2));
    QVERIFY(tasks->post());
    const qint64 id = tasks->value(QStringLiteral("TaskListID")).toLongLong();
    QCOMPARE(scalar(db(), QStringLiteral("SELECT StyleID FROM TTaskList WHERE TaskListID = ?"), {id}).toLongLong(),
             m_style);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT EmployeeID FROM TTaskList WHERE TaskListID = ?"), {id}).toLongLong(),
             m_ann);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Day FROM TTaskList WHERE TaskListID = ?"), {id}).toInt(), 1);
    QCOMPARE(grid->footerText(QStringLiteral("Quantity")), QStringLiteral("6.0"));
    QCOMPARE(grid->footerText(QStringLiteral("Money")), QStringLiteral("6.00"));
    QCOMPARE(grid->footerText(QStringLiteral("ProName")), QStringLiteral("合计"));

    // A cancelled style pick on a row without a style gives it the remembered style.
    QVERIFY(tasks->append());
    m_pickers.style.reset();
    QVERIFY(grid->setCurrentField(QStringLiteral("StyleName")));
    grid->clickEditButton();
    QCOMPARE(m_pickers.askedStyleStart, m_style);
    QCOMPARE(tasks->value(QStringLiteral("StyleID")).toLongLong(), m_style);
    tasks->cancel();

    // Scrolling to another employee's row with a style remembers that style.
    clickEmployee(1);  // 博 (the departed employee is listed between them on opening)
    QCOMPARE(m_screen->adoqEmployee()->value(QStringLiteral("EmployeeID")).toLongLong(), m_gone);
    clickEmployee(2);
    QCOMPARE(tasks->recordCount(), 1);
    QCOMPARE(m_screen->RememberedStyleID(), m_style2);
    QVERIFY(m_prompter.messages().isEmpty());
}

void TestTaskList::overAllocationIsCutShownAndReloaded()
{
    // 100 pieces planned, 2 units of the procedure in each: 200 may be allocated.
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    const auto addRow = [&](double quantity) {
        tasks->append();
        tasks->setValue(QStringLiteral("StyleID"), m_style);
        tasks->setValue(QStringLiteral("ProcedureID"), m_proc1);
        tasks->setValue(QStringLiteral("Quantity"), quantity);
        const bool posted = tasks->post();
        return posted ? tasks->value(QStringLiteral("TaskListID")).toLongLong() : qint64(-1);
    };
    const qint64 first = addRow(150);
    QVERIFY(first > 0);
    QVERIFY(m_prompter.messages().isEmpty());
    const qint64 second = addRow(60);
    // The clerk learns what was left of the plan and what was kept of the 60 typed.
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY2(m_prompter.messages().first().startsWith(QStringLiteral("分配数量太大了！\n该工序只剩 50 件可分配")),
             qPrintable(m_prompter.messages().first()));
    QVERIFY2(m_prompter.messages().first().contains(QStringLiteral("输入的 60 件已改为 50 件保存")),
             qPrintable(m_prompter.messages().first()));
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList WHERE TaskListID = ?"), {second}).toDouble(),
             50.0);
    // The grid was read again: the row shows what the table holds.
    QVERIFY(tasks->locateKey(second));
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 50.0);
    QCOMPARE(m_screen->DBGridEh1()->footerText(QStringLiteral("Quantity")), QStringLiteral("200.0"));

    m_prompter.clear();
    const qint64 third = addRow(10);
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY2(m_prompter.messages().first().startsWith(QStringLiteral("分配数量太大了！\n该工序只剩 ")),
             qPrintable(m_prompter.messages().first()));
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList WHERE TaskListID = ?"), {third}).toDouble(),
             0.0);

    // The plan lowered afterwards below what the other rows hold: a changed row is cut to 0, never below, and
    // the clerk learns by how much the procedure is over its plan.
    insert(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = 60 WHERE StyleID = ?"), {m_style});
    m_prompter.clear();
    QVERIFY(tasks->locateKey(third));
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 10));
    QVERIFY(tasks->post());
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY(m_prompter.messages().first().startsWith(QStringLiteral("分配数量太大了！")));
    QVERIFY2(m_prompter.messages().first().contains(QStringLiteral("超出计划 80")),
             qPrintable(m_prompter.messages().first()));
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList WHERE TaskListID = ?"), {third}).toDouble(),
             0.0);
    QVERIFY(tasks->locateKey(third));
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 0.0);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble(), 200.0);
    QCOMPARE(tasks->state(), DataSet::State::Browse);
    QVERIFY(!db().driver()->hasFeature(QSqlDriver::Transactions) || db().transaction());
    db().rollback();  // no transaction was left open by the save
}

void TestTaskList::typedInTheGridCutAndShown()
{
    insert(db(),
           QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                          " VALUES (?, ?, ?, 150, '2024-01', 1)"),
           {m_bob, m_style, m_proc1});
    clickEmployee(2);
    DbGrid* grid = m_screen->DBGridEh1();
    DataSet* tasks = m_screen->adoqTaskList();
    grid->setFocus();
    QVERIFY(grid->setCurrentField(QStringLiteral("Quantity")));
    QTest::keyClick(grid, Qt::Key_Down);  // a new row below the last
    QCOMPARE(tasks->state(), DataSet::State::Insert);
    QVERIFY(grid->setCurrentField(QStringLiteral("ProName")));
    m_pickers.procedure = m_proc1;
    QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);  // the cell's button from the keyboard
    QCOMPARE(m_pickers.askedProcedureStyle, m_style);
    QVERIFY(grid->setCurrentField(QStringLiteral("Quantity")));
    const QModelIndex typed = grid->model()->index(tasks->recNo() - 1, grid->columnIndex(QStringLiteral("Quantity")));
    QVERIFY(grid->model()->setData(typed, QStringLiteral("60"), Qt::EditRole));  // what the cell editor hands over
    QTest::keyClick(grid, Qt::Key_Up);                                           // leaving the row saves it
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY2(m_prompter.messages().first().startsWith(QStringLiteral("分配数量太大了！\n该工序只剩 ")),
             qPrintable(m_prompter.messages().first()));
    QCOMPARE(tasks->state(), DataSet::State::Browse);
    QCOMPARE(tasks->recordCount(), 2);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble(), 200.0);
    const int row = tasks->locate(QStringLiteral("Quantity"), 50.0) ? tasks->recNo() - 1 : -1;
    QVERIFY(row >= 0);
    const QModelIndex cell = grid->model()->index(row, grid->columnIndex(QStringLiteral("Quantity")));
    QCOMPARE(cell.data().toString(), QStringLiteral("50.0"));
    QCOMPARE(grid->footerText(QStringLiteral("Quantity")), QStringLiteral("200.0"));
}

void TestTaskList::uncheckablePlanLeavesRowUncorrected()
{
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_noPlan);
    tasks->setValue(QStringLiteral("ProcedureID"), m_procNoPlan);
    tasks->setValue(QStringLiteral("Quantity"), 999);
    QVERIFY(tasks->post());
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY(m_prompter.messages().first().contains(QStringLiteral("总数量为空")));
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList")).toDouble(), 999.0);
}

void TestTaskList::failedCheckTakesTheWriteBack()
{
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc1);
    tasks->setValue(QStringLiteral("Quantity"), 5);
    QVERIFY(tasks->post());
    // The check cannot read the sums: the new row and the changed one go back to what the table held.
    // The stored queries are the connection's own temp views; the server drops the views that read this one with
    // it (a file leaves them, unusable).
    QVERIFY(QSqlQuery(db()).exec(pwtest::onServer() ? QStringLiteral("DROP VIEW VTaskList CASCADE")
                                                    : QStringLiteral("DROP VIEW temp.VTaskList")));
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 500));
    tasks->post();
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc2);
    tasks->setValue(QStringLiteral("Quantity"), 7);
    tasks->post();
    QCOMPARE(m_prompter.messages().size(), 2);
    QCOMPARE(taskCount(), 1);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList")).toDouble(), 5.0);
    QCOMPARE(tasks->recordCount(), 1);
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 5.0);
    QCOMPARE(tasks->state(), DataSet::State::Browse);
}

// Another program saving at that moment: the save is refused with the busy message, nothing is stored, and the
// row stays for another try, which goes through once the file is free.
void TestTaskList::busyFileRefusesTheSaveAndKeepsTheRow()
{
    clickEmployee(0);
    {
        QString error;
        QVERIFY2(OpenDataFile(m_path, QStringLiteral("other"), &error), qPrintable(error));
        Savepoint otherSave(QSqlDatabase::database(QStringLiteral("other")), QStringLiteral("other"));
        QVERIFY2(otherSave.isActive(), qPrintable(otherSave.error()));
        DataSet* tasks = m_screen->adoqTaskList();
        QVERIFY(tasks->append());
        tasks->setValue(QStringLiteral("StyleID"), m_style);
        tasks->setValue(QStringLiteral("ProcedureID"), m_proc1);
        tasks->setValue(QStringLiteral("Quantity"), 5);
        QVERIFY(!tasks->post());
        QCOMPARE(m_prompter.messages(), QStringList{DataFileBusyMessage()});
        QCOMPARE(tasks->state(), DataSet::State::Insert);
    }
    CloseDataFile(QStringLiteral("other"));
    QCOMPARE(taskCount(), 0);
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY2(tasks->post(), qPrintable(tasks->lastError()));
    QCOMPARE(taskCount(), 1);
    QCOMPARE(m_prompter.messages().size(), 1);
}

void TestTaskList::refusedSavesStoreNothing_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<bool>("withProcedure");
    QTest::addColumn<bool>("withQuantity");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedMonth");  // empty: nothing stored

    QTest::newRow("no procedure") << "01" << false << true << "请选择工序!"
                                  << "";
    QTest::newRow("no quantity") << "01" << true << false << "请输入数量!"
                                 << "";
    QTest::newRow("month 3 in two digits") << "3" << true << true << ""
                                           << "2024-03";
}

void TestTaskList::refusedSavesStoreNothing()
{
    QFETCH(QString, month);
    QFETCH(bool, withProcedure);
    QFETCH(bool, withQuantity);
    QFETCH(QString, message);
    QFETCH(QString, storedMonth);

    clickEmployee(0);
    m_screen->cbMonth()->setEditText(month);
    m_screen->meYearExit(m_screen->cbMonth());
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY(tasks->isActive());
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    if (withProcedure)
        tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    if (withQuantity)
        tasks->setValue(QStringLiteral("Quantity"), 7);
    const bool posted = tasks->post();
    QCOMPARE(posted, message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(m_prompter.messages().isEmpty());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT YearMonth FROM TTaskList")).toString(), storedMonth);
        return;
    }
    QCOMPARE(m_prompter.messages(), QStringList{message});
    QCOMPARE(tasks->state(), DataSet::State::Insert);
    QCOMPARE(taskCount(), 0);
    // Corrected, the same row saves.
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("Quantity"), 7);
    QVERIFY(tasks->post());
    QCOMPARE(taskCount(), 1);
}

// The grid always shows the month of the boxes once one is chosen or a box is left; an edit never moves a row
// into another month, and rows saved after a change of month still go to the employee whose rows are shown.
void TestTaskList::monthChangeReloadsTheGrid()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, ?, ?)");
    const qint64 december = insert(db(), sql, {m_bob, m_style2, m_proc3, 8, QStringLiteral("2023-12"), 5});
    insert(db(), sql, {m_bob, m_style2, m_proc3, 3, QStringLiteral("2024-01"), 2});
    const auto monthOf = [](qint64 id) {
        return scalar(db(), QStringLiteral("SELECT YearMonth FROM TTaskList WHERE TaskListID = ?"), {id}).toString();
    };
    // The procedure repriced from January 2024 on, as a dated price is stored: each month's rows show their own.
    const double oldPrice =
        scalar(db(), QStringLiteral("SELECT UnitPrice FROM TProcedure WHERE ProcedureID = ?"), {m_proc3}).toDouble();
    exec(db(),
         QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, '0000-00', ?)"),
         {m_proc3, oldPrice});
    exec(db(),
         QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, '2024-01', 9.5)"),
         {m_proc3});
    exec(db(), QStringLiteral("UPDATE TProcedure SET UnitPrice = 9.5 WHERE ProcedureID = ?"), {m_proc3});
    m_screen->meYear()->setText(QStringLiteral("2023"));
    m_screen->cbMonth()->setEditText(QStringLiteral("12"));
    clickEmployee(2);  // 博, with the departed employee listed before him
    DataSet* tasks = m_screen->adoqTaskList();
    QCOMPARE(tasks->recordCount(), 1);
    QCOMPARE(tasks->value(QStringLiteral("TaskListID")).toLongLong(), december);
    QCOMPARE(tasks->value(QStringLiteral("ProPrice")).toDouble(), oldPrice);
    QCOMPARE(tasks->value(QStringLiteral("Money")).toDouble(), 8 * oldPrice);

    // October typed but not yet left: an edit of the December row leaves it in December.
    m_screen->cbMonth()->setEditText(QStringLiteral("10"));
    QVERIFY(tasks->setValue(QStringLiteral("Quantity"), 9));
    QVERIFY(tasks->post());
    QCOMPARE(monthOf(december), QStringLiteral("2023-12"));

    // October chosen: the grid shows October (nothing), and the list stays on 博.
    m_screen->cbMonthClick(m_screen->cbMonth());
    QVERIFY(tasks->isActive());
    QCOMPARE(tasks->recordCount(), 0);
    QCOMPARE(m_screen->adoqEmployee()->value(QStringLiteral("EmployeeID")).toLongLong(), m_bob);
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("Quantity"), 4);
    QVERIFY(tasks->post());
    const qint64 october = tasks->value(QStringLiteral("TaskListID")).toLongLong();
    QCOMPARE(monthOf(october), QStringLiteral("2023-10"));
    QCOMPARE(
        scalar(db(), QStringLiteral("SELECT EmployeeID FROM TTaskList WHERE TaskListID = ?"), {october}).toLongLong(),
        m_bob);

    // The year box left: January 2024 of the same employee.
    m_screen->meYear()->setText(QStringLiteral("2024"));
    m_screen->cbMonth()->setEditText(QStringLiteral("1"));
    m_screen->meYearExit(m_screen->meYear());
    QCOMPARE(tasks->recordCount(), 1);
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 3.0);
    QCOMPARE(tasks->value(QStringLiteral("Money")).toDouble(), 3 * 9.5);
    // What the menu's export of these rows is titled: whose, which month.
    QCOMPARE(m_screen->exportTitle(), QStringLiteral("博 2024年01月 计件记录"));

    // No month at all: the message, and no grid to save into.
    QVERIFY(m_prompter.messages().isEmpty());
    m_screen->cbMonth()->setEditText(QStringLiteral("13"));
    m_screen->meYearExit(m_screen->cbMonth());
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("月份必须是 1 到 12 的数字!")});
    QVERIFY(!tasks->isActive());
    QCOMPARE(taskCount(), 3);
    QCOMPARE(monthOf(december), QStringLiteral("2023-12"));
}

// Rows by day, then in the order entered; a row just saved or corrected stays selected where it now belongs.
void TestTaskList::rowsByDayAndTheSavedRowSelected()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, ?, ?)");
    const qint64 day9 = insert(db(), sql, {m_ann, m_style2, m_proc3, 1, QStringLiteral("2024-01"), 9});
    const qint64 day3a = insert(db(), sql, {m_ann, m_style2, m_proc3, 2, QStringLiteral("2024-01"), 3});
    const qint64 day3b = insert(db(), sql, {m_ann, m_style2, m_proc3, 3, QStringLiteral("2024-01"), 3});
    const qint64 day1 = insert(db(), sql, {m_ann, m_style2, m_proc3, 4, QStringLiteral("2024-01"), 1});
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    DbGrid* grid = m_screen->DBGridEh1();
    const auto order = [&] {
        QList<qint64> ids;
        for (int row = 0; row < tasks->recordCount(); ++row)
            ids << tasks->valueAt(row, QStringLiteral("TaskListID")).toLongLong();
        return ids;
    };
    // The key of the row selected in the grid.
    const auto selected = [&] {
        return tasks->valueAt(grid->currentIndex().row(), QStringLiteral("TaskListID")).toLongLong();
    };
    QCOMPARE(order(), (QList<qint64>{day1, day3a, day3b, day9}));

    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("Day"), 2);
    tasks->setValue(QStringLiteral("Quantity"), 5);
    QVERIFY(tasks->post());
    const qint64 day2 = tasks->value(QStringLiteral("TaskListID")).toLongLong();
    QCOMPARE(order(), (QList<qint64>{day1, day2, day3a, day3b, day9}));
    QCOMPARE(selected(), day2);
    QCOMPARE(tasks->value(QStringLiteral("TaskListID")).toLongLong(), day2);

    QVERIFY(tasks->locateKey(day9));
    tasks->setValue(QStringLiteral("Day"), 1);
    QVERIFY(tasks->post());
    QCOMPARE(order(), (QList<qint64>{day9, day1, day2, day3a, day3b}));  // day 1 now, and entered first
    QCOMPARE(selected(), day9);

    // Cut by the allocation check and read again: still the selected row.
    insert(db(), QStringLiteral("UPDATE TStyle SET TotalQuantity = 20 WHERE StyleID = ?"), {m_style2});
    QVERIFY(tasks->locateKey(day3a));
    tasks->setValue(QStringLiteral("Quantity"), 50);
    QVERIFY(tasks->post());
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 7.0);  // 20 - 1 - 5 - 3 - 4
    QCOMPARE(selected(), day3a);
}

// The task grids show their own captions before anything is opened.
void TestTaskList::captionsBeforeTheFirstClick()
{
    const auto titles = [](DbGrid* grid) {
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    QCOMPARE(titles(m_screen->DBGridEh1()),
             (QStringList{"日期", "款号", "款色", "序号", "工序名称", "单价", "颜色", "数量", "金额", "加班"}));
    QCOMPARE(titles(m_screen->DBGridEh2()), (QStringList{"代号", "工序名称", "颜色", "单价", "已分配数量", "金额"}));
    QCOMPARE(titles(m_screen->DBGridEh3()), (QStringList{"代号", "名称", "数量", "日期", "加班"}));
}

void TestTaskList::quantityTypedAsTextIsRefusedInTheGrid()
{
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    tasks->setValue(QStringLiteral("Quantity"), 4);
    DbGrid* grid = m_screen->DBGridEh1();
    const QModelIndex cell = grid->model()->index(0, grid->columnIndex(QStringLiteral("Quantity")));
    QVERIFY(!grid->model()->setData(cell, QStringLiteral("十二"), Qt::EditRole));
    QCOMPARE(m_prompter.messages().size(), 1);
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 4.0);
    QCOMPARE(tasks->state(), DataSet::State::Insert);
    QCOMPARE(taskCount(), 0);
}

void TestTaskList::copyThroughTheInputBox()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, ?, ?)");
    // Source 003 (博) has P1 and P2 in January and P1 in February; the target (安) has P1 in January.
    insert(db(), sql, {m_bob, m_style, m_proc1, 10, QStringLiteral("2024-01"), 2});
    insert(db(), sql, {m_bob, m_style, m_proc2, 20, QStringLiteral("2024-01"), 5});
    insert(db(), sql, {m_bob, m_style, m_proc1, 30, QStringLiteral("2024-02"), 1});
    insert(db(), sql, {m_ann, m_style, m_proc1, 1, QStringLiteral("2024-01"), 1});

    clickEmployee(0);
    QCOMPARE(m_screen->adoqTaskList()->recordCount(), 1);

    // Cancelled box, then a number nobody has.
    m_prompter.pushInputCancel();
    m_prompter.pushInput(QStringLiteral("9%"));
    QTest::mouseClick(m_screen->Button1(), Qt::LeftButton);
    QTest::mouseClick(m_screen->Button1(), Qt::LeftButton);
    QCOMPARE(m_prompter.messages(), (QStringList{QStringLiteral("请输入所要复制的源员工代号!"),
                                                 QStringLiteral("你输入员工代号不存在!或者些人的该月业绩不存在")}));
    const auto inputs = m_prompter.calls();
    QCOMPARE(inputs.first().caption, QStringLiteral("输入"));
    QCOMPARE(inputs.first().text, QStringLiteral("请输入所要复制的源员工代号"));
    QCOMPARE(taskCount(), 4);

    m_prompter.clear();
    m_prompter.pushInput(QStringLiteral("003"));
    QTest::mouseClick(m_screen->Button1(), Qt::LeftButton);
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("复制成功笔数1")});
    QCOMPARE(taskCount(), 5);
    // The grid shows the copied row with the target's own.
    DataSet* tasks = m_screen->adoqTaskList();
    QCOMPARE(tasks->recordCount(), 2);
    QVERIFY(tasks->locate(QStringLiteral("ProcedureID"), m_proc2));
    QCOMPARE(tasks->value(QStringLiteral("Quantity")).toDouble(), 20.0);
    QCOMPARE(tasks->value(QStringLiteral("Day")).toInt(), 5);

    // No target: a workshop without employees, and no rows shown that a new row could be saved among.
    m_screen->DBLookupComboBox1Click(m_screen->DBLookupComboBox1(), 2);
    m_prompter.clear();
    QTest::mouseClick(m_screen->Button1(), Qt::LeftButton);
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("请输入一个目标员工!")});
    QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::Input), 0);
    QVERIFY(!tasks->isActive());
    QCOMPARE(taskCount(), 5);
}

void TestTaskList::secondPageStampsItsOwnMonth()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, ?, ?)");
    insert(db(), sql, {m_bob, m_style2, m_proc3, 10, QStringLiteral("2024-01"), 2});
    insert(db(), sql, {m_ann, m_style2, m_proc3, 20, QStringLiteral("2024-02"), 3});

    // The style without piece-work rows lists its procedures all the same, with nothing allocated, so that
    // their first rows can be entered here; the sheet is still refused before any style.
    m_screen->PageControl1()->setCurrentIndex(1);
    QCOMPARE(m_screen->meYear1()->text(), QStringLiteral("2024"));
    QTest::mouseClick(m_screen->Button2(), Qt::LeftButton);
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("请选择款号")});
    m_prompter.clear();
    chooseStyleOnSecondPage(m_style);
    QCOMPARE(m_screen->eCount()->text(), QStringLiteral("100"));
    QCOMPARE(column(m_screen->adoqTask(), QStringLiteral("ProName")), (QStringList{"车面", "打边"}));
    QCOMPARE(column(m_screen->adoqTask(), QStringLiteral("AllQuantity")), (QStringList{"0", "0"}));
    QVERIFY(m_screen->adoqTaskList1()->isActive());
    QVERIFY(m_screen->adoqTaskList1()->isEmpty());

    chooseStyleOnSecondPage(m_style2);
    DataSet* procs = m_screen->adoqTask();
    QCOMPARE(procs->recordCount(), 1);
    QCOMPARE(procs->value(QStringLiteral("AllQuantity")).toDouble(), 30.0);
    QCOMPARE(procs->displayText(QStringLiteral("Money")), QStringLiteral("60.00"));
    QCOMPARE(m_screen->DBGridEh2()->footerText(QStringLiteral("ProName")), QStringLiteral("总价格"));
    QCOMPARE(m_screen->DBGridEh2()->footerSum(QStringLiteral("Money")), 60.0);
    DataSet* rows = m_screen->adoqTaskList1();
    QCOMPARE(rows->recordCount(), 2);  // both months
    QCOMPARE(rows->displayText(QStringLiteral("EmpName")).isEmpty(), false);

    // This page's boxes say 2003-03, the first page's still 2024-01.
    m_screen->meYear1()->setText(QStringLiteral("2003"));
    m_screen->cbMonth1()->setEditText(QStringLiteral("03"));
    m_screen->meYearExit(m_screen->meYear1());
    QCOMPARE(ReadWorkingPeriod().year, QStringLiteral("2003"));
    QCOMPARE(m_screen->meYear()->text(), QStringLiteral("2024"));

    // A cancelled employee pick leaves the new row without one: refused, then the quantity, then saved.
    QVERIFY(rows->append());
    DbGrid* grid = m_screen->DBGridEh3();
    QVERIFY(grid->setCurrentField(QStringLiteral("EmpNo")));
    grid->clickEditButton();
    QCOMPARE(m_pickers.askedGroup, m_group1);
    QVERIFY(!rows->post());
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("请选择人员")});
    m_pickers.employee = m_ann;
    grid->clickEditButton();
    QCOMPARE(rows->displayText(QStringLiteral("EmpName")), QStringLiteral("安"));
    QVERIFY(!rows->post());
    QCOMPARE(m_prompter.messages().last(), QStringLiteral("请输入数量"));
    QCOMPARE(taskCount(), 2);
    rows->setValue(QStringLiteral("Quantity"), 5);
    QVERIFY(rows->post());
    const qint64 id = rows->value(QStringLiteral("TaskListID")).toLongLong();
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("SELECT YearMonth, StyleID, ProcedureID, EmployeeID, Day FROM TTaskList WHERE TaskListID = ?"));
    q.addBindValue(id);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("2003-03"));
    QCOMPARE(q.value(1).toLongLong(), m_style2);
    QCOMPARE(q.value(2).toLongLong(), m_proc3);
    QCOMPARE(q.value(3).toLongLong(), m_ann);
    QCOMPARE(q.value(4).toInt(), 1);
    QCOMPARE(grid->footerText(QStringLiteral("Quantity")), QStringLiteral("35.0"));
    // The allocated quantity of the procedure list follows the save, and the delete.
    QCOMPARE(procs->value(QStringLiteral("AllQuantity")).toDouble(), 35.0);
    QCOMPARE(rows->recordCount(), 3);
    QVERIFY(rows->locate(QStringLiteral("TaskListID"), id));
    QVERIFY(rows->remove());
    QCOMPARE(procs->value(QStringLiteral("AllQuantity")).toDouble(), 30.0);
    QCOMPARE(rows->recordCount(), 2);
    QCOMPARE(m_prompter.messages().size(), 2);
}

void TestTaskList::secondPageChecksWithProcedureRowStyle()
{
    insert(db(),
           QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                          " VALUES (?, ?, ?, 150, '2024-01', 1)"),
           {m_bob, m_style, m_proc1});
    chooseStyleOnSecondPage(m_style);
    DataSet* rows = m_screen->adoqTaskList1();
    QCOMPARE(rows->recordCount(), 1);
    QVERIFY(rows->append());
    rows->setValue(QStringLiteral("EmployeeID"), m_ann);
    // Whatever style the row carries, it is saved and checked with the procedure row's.
    rows->setValue(QStringLiteral("StyleID"), m_style2);
    rows->setValue(QStringLiteral("Quantity"), 70);
    QVERIFY(rows->post());
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY2(m_prompter.messages().first().startsWith(QStringLiteral("分配数量太大了！\n该工序只剩 ")),
             qPrintable(m_prompter.messages().first()));
    QCOMPARE(rows->recordCount(), 2);
    QVERIFY(rows->locate(QStringLiteral("EmployeeID"), m_ann));
    QCOMPARE(rows->value(QStringLiteral("Quantity")).toDouble(), 50.0);
    QCOMPARE(rows->value(QStringLiteral("StyleID")).toLongLong(), m_style);
    QCOMPARE(m_screen->DBGridEh3()->footerSum(QStringLiteral("Quantity")), 200.0);
}

void TestTaskList::procedureSheet()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, ?, ?)");
    insert(db(), sql, {m_bob, m_style, m_proc1, 10, QStringLiteral("2024-01"), 2});
    insert(db(), sql, {m_bob, m_style, m_proc2, 10, QStringLiteral("2024-01"), 2});
    chooseStyleOnSecondPage(m_style);
    m_prompter.pushFileName(m_dir.filePath(QStringLiteral("sheet1.xlsx")));
    m_prompter.pushFileName(m_dir.filePath(QStringLiteral("sheet2.xlsx")));
    QTest::mouseClick(m_screen->Button2(), Qt::LeftButton);
    QVERIFY(m_prompter.messages().isEmpty());
    QVERIFY(m_prompter.calls().first().dir.endsWith(QStringLiteral("/K100 一车间 计件登记表.xlsx")));
    QCOMPARE(m_opened.size(), 1);

    WorkbookReader reader;
    QVERIFY2(reader.open(m_opened.first()), qPrintable(reader.errorString()));
    WorksheetCells cells;
    QVERIFY(reader.readCells(reader.sheetNames().first(), cells));
    const auto text = [&](int row, int column) {
        const WorkbookCell* c = cells.at(row, column);
        return c ? c->text : QString();
    };
    QCOMPARE(text(1, 2), QStringLiteral("K100"));
    QCOMPARE(text(2, 2), QStringLiteral("一车间"));
    QCOMPARE(text(3, 2), QStringLiteral("1"));
    QCOMPARE(text(4, 3), QStringLiteral("打边"));
    QCOMPARE(text(5, 2), QStringLiteral("1.25"));
    // Opened on the page: the workshop's employees, the one who left included.
    QCOMPARE(text(6, 1), QStringLiteral("安"));
    QCOMPARE(text(7, 1), QStringLiteral("离"));
    QCOMPARE(text(8, 1), QStringLiteral("博"));
    QCOMPARE(text(9, 1), QString());

    // After a month is chosen only those in service.
    m_screen->cbMonthClick(m_screen->cbMonth1());
    QTest::mouseClick(m_screen->Button2(), Qt::LeftButton);
    QCOMPARE(m_opened.size(), 2);
    QVERIFY(reader.open(m_opened.last()));
    QVERIFY(reader.readCells(reader.sheetNames().first(), cells));
    QCOMPARE(text(7, 1), QStringLiteral("博"));
    QCOMPARE(text(8, 1), QString());
}

void TestTaskList::registeredScreenWithoutPickerDialogs()
{
    // Code 30 makes the entry screen; with no picker dialog created a pick counts as cancelled.
    RegisterPieceworkScreens();
    std::unique_ptr<QWidget> created(CreateScreen(screen::PieceWork, nullptr));
    auto* screen = qobject_cast<TFTaskList*>(created.get());
    QVERIFY(screen);
    QCOMPARE(screen->windowTitle(), QStringLiteral("计件录入"));
    m_screen.reset(screen);
    created.release();
    m_screen->show();
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    QVERIFY(tasks->append());
    QVERIFY(m_screen->DBGridEh1()->setCurrentField(QStringLiteral("ProName")));
    m_screen->DBGridEh1()->clickEditButton();
    QVERIFY(tasks->value(QStringLiteral("ProcedureID")).isNull());
    QVERIFY(!tasks->post());
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("请选择工序!")});
}

// An employee's month of piece work is a seek on both the employee and the month (in whichever index carries
// the two), never a pass over the rows of every employee or every month.
void TestTaskList::employeeMonthSeeksBothKeys()
{
    if (pwtest::onServer())
        QSKIP("the file engine's query plans");
    pwtest::StatementLog log(db());
    clickEmployee(0);
    QVERIFY(m_screen->adoqTaskList()->isActive());
    QVERIFY2(log.planned(QStringLiteral(R"(SEARCH TTaskList USING (COVERING )?INDEX \w+ )"
                                        R"(\((YearMonth=\? AND EmployeeID=\?|EmployeeID=\? AND YearMonth=\?)\))")),
             qPrintable(log.plans().join(QLatin1Char('\n'))));
}

// Each move through a style's procedures on the second page reads that procedure's rows by style and procedure,
// a seek in their index even on a file without statistics, never a pass over the piece work; a row of the
// procedure stored under another style is not the style's and stays out, as the allocated total leaves it out.
void TestTaskList::procedureRowsSeekStyleAndProcedure()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, '2024-01', 1)");
    insert(db(), sql, {m_bob, m_style2, m_proc3, 10});
    insert(db(), sql, {m_ann, m_style, m_proc3, 99});  // mismatched style
    const bool server = pwtest::onServer();
    if (!server)
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")).toInt(),
                 0);
    std::optional<pwtest::StatementLog> log;
    if (!server)
        log.emplace(db());
    chooseStyleOnSecondPage(m_style2);
    QCOMPARE(m_screen->adoqTask()->value(QStringLiteral("AllQuantity")).toDouble(), 10.0);
    QCOMPARE(column(m_screen->adoqTaskList1(), QStringLiteral("Quantity")), QStringList{"10"});
    if (server)
        return;
    const QString plans = log->plans().join(QLatin1Char('\n'));
    QVERIFY2(log->planned(QStringLiteral(
                 R"(SEARCH TTaskList USING INDEX TTaskList_Style_Procedure \(StyleID=\? AND ProcedureID=\?\))")),
             qPrintable(plans));
    QVERIFY2(!log->planned(QStringLiteral(R"(\n  SCAN TTaskList\b)")), qPrintable(plans));
}

// The grid shows the rows of the employee the list highlights: on opening, after a workshop is chosen, and
// when the list is moved with the keyboard.
void TestTaskList::gridShowsTheHighlightedEmployee()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, '2024-01', 1)");
    insert(db(), sql, {m_ann, m_style2, m_proc3, 4});
    insert(db(), sql, {m_ann, m_style2, m_proc3, 5});
    insert(db(), sql, {m_gone, m_style2, m_proc3, 6});
    insert(db(), sql, {m_carl, m_style2, m_proc3, 7});
    reopenScreen();
    DataSet* tasks = m_screen->adoqTaskList();
    QCOMPARE(m_screen->adoqEmployee()->value(QStringLiteral("EmployeeID")).toLongLong(), m_ann);
    QVERIFY(tasks->isActive());
    QCOMPARE(column(tasks, QStringLiteral("Quantity")), (QStringList{"4", "5"}));

    DbGrid* list = m_screen->DBGridEh4();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(m_screen->adoqEmployee()->value(QStringLiteral("EmployeeID")).toLongLong(), m_gone);
    QCOMPARE(column(tasks, QStringLiteral("Quantity")), QStringList{"6"});

    QComboBox* chooser = m_screen->DBLookupComboBox1();
    chooser->setCurrentIndex(1);
    Q_EMIT chooser->activated(1);
    QCOMPARE(column(tasks, QStringLiteral("Quantity")), QStringList{"7"});
    QCOMPARE(column(tasks, QStringLiteral("EmployeeID")), QStringList{QString::number(m_carl)});
    QVERIFY(m_prompter.messages().isEmpty());
}

void TestTaskList::rowStaysWithItsEmployee_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("click") << false;
    QTest::newRow("arrow keys") << true;
}

// A row typed for one employee is saved for that employee when the list is moved to another, never re-stamped;
// a row that cannot be saved keeps the list where it is.
void TestTaskList::rowStaysWithItsEmployee()
{
    QFETCH(bool, byKeyboard);
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, '2024-01', 1)");
    insert(db(), sql, {m_ann, m_style2, m_proc3, 4});
    insert(db(), sql, {m_bob, m_style2, m_proc3, 9});
    reopenScreen();
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    DataSet* emps = m_screen->adoqEmployee();
    DbGrid* grid = m_screen->DBGridEh1();
    DbGrid* list = m_screen->DBGridEh4();
    const auto toBob = [&] {
        if (byKeyboard) {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);  // 离
            QTest::keyClick(list, Qt::Key_Down);  // 博
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(2, 0)).center());
        }
        QCoreApplication::processEvents();
    };

    // Without a procedure the row cannot be saved: the message, the list stays on 安, the row waits.
    QVERIFY(tasks->append());
    typeQuantity(grid, QStringLiteral("150"));
    toBob();
    QStringList shown = m_prompter.messages();
    shown.removeDuplicates();  // each arrow key tries once
    QCOMPARE(shown, QStringList{QStringLiteral("请选择工序!")});
    QCOMPARE(emps->value(QStringLiteral("EmployeeID")).toLongLong(), m_ann);
    QCOMPARE(tasks->state(), DataSet::State::Insert);
    QCOMPARE(taskCount(), 2);

    // With its procedure: saved for 安, and the grid goes on to 博's rows.
    m_prompter.clear();
    QVERIFY(grid->setCurrentField(QStringLiteral("ProName")));
    m_pickers.procedure = m_proc3;
    grid->clickEditButton();
    toBob();
    QVERIFY(m_prompter.messages().isEmpty());
    QCOMPARE(taskCount(), 3);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT EmployeeID FROM TTaskList WHERE Quantity = 150")).toLongLong(), m_ann);
    QCOMPARE(emps->value(QStringLiteral("EmployeeID")).toLongLong(), m_bob);
    QCOMPARE(column(tasks, QStringLiteral("Quantity")), QStringList{"9"});
}

// On "计件录入2" a row being typed is saved for its own procedure when another procedure or style is chosen, or
// keeps the list where it is when it cannot be saved.
void TestTaskList::pendingAllocationRowIsNeverDropped()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, '2024-01', 1)");
    insert(db(), sql, {m_bob, m_style, m_proc1, 10});
    chooseStyleOnSecondPage(m_style);
    DataSet* procs = m_screen->adoqTask();
    DataSet* rows = m_screen->adoqTaskList1();
    DbGrid* procList = m_screen->DBGridEh2();
    DbGrid* grid = m_screen->DBGridEh3();
    QCOMPARE(procs->value(QStringLiteral("ProcedureID")).toLongLong(), m_proc1);
    const auto clickSecondProcedure = [&] {
        QTest::mouseClick(procList->viewport(), Qt::LeftButton, {},
                          procList->visualRect(procList->model()->index(1, 0)).center());
        QCoreApplication::processEvents();
    };

    QVERIFY(rows->append());
    typeQuantity(grid, QStringLiteral("200"));
    clickSecondProcedure();
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("请选择人员")});
    QCOMPARE(procs->value(QStringLiteral("ProcedureID")).toLongLong(), m_proc1);
    QCOMPARE(rows->state(), DataSet::State::Insert);

    m_prompter.clear();
    QVERIFY(grid->setCurrentField(QStringLiteral("EmpNo")));
    m_pickers.employee = m_ann;
    grid->clickEditButton();
    QVERIFY(grid->setCurrentField(QStringLiteral("Day")));
    const QModelIndex day = grid->model()->index(rows->recNo() - 1, grid->columnIndex(QStringLiteral("Day")));
    QVERIFY(grid->model()->setData(day, QStringLiteral("15"), Qt::EditRole));
    clickSecondProcedure();
    QCOMPARE(m_prompter.messages().size(), 1);  // 10 + 200 over 200
    QVERIFY(m_prompter.messages().first().startsWith(QStringLiteral("分配数量太大了！")));
    QCOMPARE(pwtest::row(db(),
                         QStringLiteral("SELECT EmployeeID, ProcedureID, Quantity, Day FROM TTaskList"
                                        " WHERE EmployeeID = ?"),
                         {m_ann}),
             (QVariantList{m_ann, m_proc1, 190.0, 15}));
    QCOMPARE(procs->value(QStringLiteral("ProcedureID")).toLongLong(), m_proc2);
    QVERIFY(rows->isEmpty());

    // Another style chosen with a row being typed for 打边: saved for 打边 first.
    m_prompter.clear();
    QVERIFY(rows->append());
    rows->setValue(QStringLiteral("EmployeeID"), m_bob);
    typeQuantity(grid, QStringLiteral("30"));
    chooseStyleOnSecondPage(m_style2);
    QVERIFY(m_prompter.messages().isEmpty());
    QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList WHERE ProcedureID = ? AND Quantity = 30"),
                    {m_proc2})
                 .toInt(),
             1);
}

// A procedure that is not the row's style's is refused on every path: it would be paid by no pay run and
// counted by no allocation check.
void TestTaskList::procedureMustBeOfTheRowsStyle()
{
    const QString sql = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                       "Day) VALUES (?, ?, ?, ?, '2024-01', 1)");
    const qint64 annRow = insert(db(), sql, {m_ann, m_style, m_proc1, 4});
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    DbGrid* grid = m_screen->DBGridEh1();
    const QString refused = QStringLiteral("该款号没有这个工序");

    // A new row of K200 with a procedure of K100.
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc1);
    tasks->setValue(QStringLiteral("Quantity"), 5);
    QVERIFY(!tasks->post());
    QCOMPARE(m_prompter.messages(), QStringList{refused});
    QCOMPARE(tasks->state(), DataSet::State::Insert);
    tasks->cancel();

    // Another style picked for a saved row takes its procedure away: a procedure has to be picked again.
    m_prompter.clear();
    QVERIFY(tasks->locateKey(annRow));
    QVERIFY(grid->setCurrentField(QStringLiteral("StyleName")));
    m_pickers.style = m_style2;
    grid->clickEditButton();
    QVERIFY(tasks->value(QStringLiteral("ProcedureID")).isNull());
    QVERIFY(!tasks->post());
    QCOMPARE(m_prompter.messages(), QStringList{QStringLiteral("请选择工序!")});
    tasks->cancel();
    QCOMPARE(scalar(db(), QStringLiteral("SELECT StyleID FROM TTaskList WHERE TaskListID = ?"), {annRow}).toLongLong(),
             m_style);

    // Copied from another employee: a stored row of that kind is left out and named.
    insert(db(), sql, {m_bob, m_style2, m_proc2, 6});
    insert(db(), sql, {m_bob, m_style2, m_proc3, 7});
    m_prompter.clear();
    m_prompter.pushInput(QStringLiteral("003"));
    QTest::mouseClick(m_screen->Button1(), Qt::LeftButton);
    QCOMPARE(m_prompter.messages().size(), 1);
    QVERIFY2(m_prompter.messages().first().startsWith(QStringLiteral("复制成功笔数1"))
                 && m_prompter.messages().first().contains(refused),
             qPrintable(m_prompter.messages().first()));
    QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList WHERE EmployeeID = ?"), {m_ann}).toInt(), 2);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList WHERE EmployeeID = ? AND ProcedureID = ?"),
                    {m_ann, m_proc3})
                 .toInt(),
             1);
}

// A closed month's rows on either page: a new row, a changed one and a deletion are refused with the month named,
// the row stays in editing (nothing written) and the grid keeps what the file holds.
void TestTaskList::closedMonthRefusesSavesAndDeletions()
{
    const qint64 saved = insert(db(),
                                QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity,"
                                               " YearMonth, Day) VALUES (?, ?, ?, 5, '2024-01', 2)"),
                                {m_ann, m_style2, m_proc3});
    insert(db(), QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneBy) VALUES ('2024-01', 1, 'kj')"));
    const QString refused = QStringLiteral("2024年01月已结账：更正请记入本月，或由会计反结账");

    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    QCOMPARE(tasks->recordCount(), 1);
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("Quantity"), 7);
    QVERIFY(!tasks->post());
    QCOMPARE(m_prompter.messages(), QStringList{refused});
    QCOMPARE(tasks->state(), DataSet::State::Insert);
    tasks->cancel();
    m_prompter.clear();
    QVERIFY(tasks->locate(QStringLiteral("TaskListID"), saved));
    QVERIFY(tasks->edit());
    tasks->setValue(QStringLiteral("Quantity"), 9);
    QVERIFY(!tasks->post());
    QCOMPARE(m_prompter.messages(), QStringList{refused});
    tasks->cancel();
    m_prompter.clear();
    QVERIFY(!tasks->remove());
    QCOMPARE(m_prompter.messages(), QStringList{refused});

    chooseStyleOnSecondPage(m_style2);
    DataSet* rows = m_screen->adoqTaskList1();
    QCOMPARE(rows->recordCount(), 1);
    m_prompter.clear();
    QVERIFY(!rows->remove());
    QCOMPARE(m_prompter.messages(), QStringList{refused});
    QVERIFY(rows->append());
    rows->setValue(QStringLiteral("EmployeeID"), m_bob);
    rows->setValue(QStringLiteral("Quantity"), 4);
    m_prompter.clear();
    QVERIFY(!rows->post());
    QCOMPARE(m_prompter.messages(), QStringList{refused});
    rows->cancel();
    QCOMPARE(taskCount(), 1);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList")).toInt(), 5);
}

// The 加班 column: a new row of a holiday shows the calendar's kind; a kind picked in the drop-down is saved
// with the row on either page and stays; a closed month refuses it like the row.
void TestTaskList::overtimeKindPickedOrFromTheCalendar()
{
    QString message;
    QVERIFY2(StoreCalendarDay(db(), QDate(2024, 1, 1), OvertimeKind::Holiday, &message), qPrintable(message));
    const auto kindOf = [&](qint64 id) { return TaskKindOf(db(), id, nullptr); };
    clickEmployee(0);
    DataSet* tasks = m_screen->adoqTaskList();
    DbGrid* grid = m_screen->DBGridEh1();
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("Day"), 1);
    tasks->setValue(QStringLiteral("Quantity"), 5);
    QVERIFY2(tasks->post(), qPrintable(m_prompter.messages().join(QLatin1Char('|')) + tasks->lastError()));
    const qint64 holiday = tasks->value(QStringLiteral("TaskListID")).toLongLong();
    QCOMPARE(kindOf(holiday), OvertimeKind::Holiday);
    QCOMPARE(tasks->value(QStringLiteral("OvertimeKind")).toString(), QStringLiteral("法定节假日"));

    // Picked in the grid's drop-down on an ordinary day.
    QVERIFY(tasks->append());
    tasks->setValue(QStringLiteral("StyleID"), m_style2);
    tasks->setValue(QStringLiteral("ProcedureID"), m_proc3);
    tasks->setValue(QStringLiteral("Day"), 4);
    tasks->setValue(QStringLiteral("Quantity"), 2);
    const QModelIndex cell =
        grid->model()->index(tasks->recNo() - 1, grid->columnIndex(QStringLiteral("OvertimeKind")));
    grid->setCurrentIndex(cell);
    static_cast<QAbstractItemView*>(grid)->edit(cell);
    auto* box = grid->viewport()->findChild<QComboBox*>();
    QVERIFY(box);
    QCOMPARE(box->count(), 4);
    box->setCurrentText(QStringLiteral("延长工作时间"));
    QVERIFY(commitPendingEdits(tasks));
    QVERIFY(tasks->post());
    const qint64 extended = tasks->value(QStringLiteral("TaskListID")).toLongLong();
    QCOMPARE(kindOf(extended), OvertimeKind::Extended);

    // A kind picked on a holiday stays as given.
    QVERIFY(tasks->locateKey(holiday));
    tasks->setValue(QStringLiteral("OvertimeKind"), QStringLiteral("正常"));
    tasks->setValue(QStringLiteral("Quantity"), 6);
    QVERIFY(tasks->post());
    QCOMPARE(kindOf(holiday), OvertimeKind::Normal);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskKind WHERE TaskListID = ?"), {holiday}).toInt(), 1);

    // The page by procedure edits the same kind.
    chooseStyleOnSecondPage(m_style2);
    DataSet* rows = m_screen->adoqTaskList1();
    QVERIFY(rows->locateKey(extended));
    rows->setValue(QStringLiteral("OvertimeKind"), QStringLiteral("休息日"));
    rows->setValue(QStringLiteral("Quantity"), 3);
    QVERIFY(rows->post());
    QCOMPARE(kindOf(extended), OvertimeKind::RestDay);

    insert(db(), QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneBy) VALUES ('2024-01', 1, 'kj')"));
    m_prompter.clear();
    QVERIFY(rows->locateKey(extended));
    rows->setValue(QStringLiteral("OvertimeKind"), QStringLiteral("法定节假日"));
    rows->setValue(QStringLiteral("Quantity"), 4);
    QVERIFY(!rows->post());
    QCOMPARE(m_prompter.messages().size(), 1);
    rows->cancel();
    QCOMPARE(kindOf(extended), OvertimeKind::RestDay);
}

QTEST_MAIN(TestTaskList)
#include "TestTaskList.moc"
