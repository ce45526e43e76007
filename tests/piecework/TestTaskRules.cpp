// Rules of a piece-work row: stamps before the save, the allocation check, the copy of a month.
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace pw;
using pwtest::insert;
using pwtest::scalar;

namespace {

// The name ties the whole fixture together: init opens the data file under it, db() looks it up
// and cleanup closes it.
const QString kConn = QStringLiteral("task_rules");

// Looks the connection up on each call, so a helper reaches the file the current test opened. The
// handle is a temporary that dies with the calling expression, so none is left when cleanup closes
// the connection.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// The quantity is a QVariant so that a test can store NULL, which the check treats differently
// from 0. Every style gets the same name; tests tell them apart by the returned id.
qint64 addStyle(const QVariant& totalQuantity)
{
    return insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', ?)"),
                  {totalQuantity});
}

// The unit count can be NULL here too. All procedures share one ProID and name, so only the
// returned id separates them, and the price stays at its default because no rule tested here
// depends on it.
qint64 addProcedure(qint64 styleId, const QVariant& unitNumber, double price = 1.0)
{
    return insert(db(),
                  QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                 " VALUES (?, 1, '车面', ?, ?)"),
                  {styleId, price, unitNumber});
}

// The number is text and need not be unique: with another groupId, two employees can carry the
// same number, which the copy test relies on.
qint64 addEmployee(const QString& no, qint64 groupId = 1)
{
    return insert(db(),
                  QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                 " VALUES (?, ?, ?, 1)"),
                  {no, QStringLiteral("员工") + no, groupId});
}

// Inserts straight into the table, past the stamps and the allocation check. That is how a test
// builds a state a checked save would not leave, such as 120 pieces against a plan of 100.
qint64 addTask(qint64 emp, qint64 style, qint64 proc, double qty, const QString& ym, int day = 1)
{
    return insert(db(),
                  QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                                 " VALUES (?, ?, ?, ?, ?, ?)"),
                  {emp, style, proc, qty, ym, day});
}

// Leaves taskListId unset, so saving the result adds a row; a test that edits sets the id
// afterwards. Month and day are filled in here because the save tests do not run the stamps first.
TaskRow newRow(qint64 emp, qint64 style, qint64 proc, double qty)
{
    TaskRow r;
    r.employeeId = emp;
    r.styleId = style;
    r.procedureId = proc;
    r.quantity = qty;
    r.yearMonth = QStringLiteral("2024-03");
    r.day = 1;
    return r;
}

// Reads the table itself, so a test proves what was written and not just what SaveTaskResult
// reports.
double storedQuantity(qint64 taskListId)
{
    return scalar(db(), QStringLiteral("SELECT Quantity FROM TTaskList WHERE TaskListID = ?"), {taskListId}).toDouble();
}

}  // namespace

class TestTaskRules : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Held across a whole test, so it has to be emptied before the connection is closed.
    QSqlDatabase db_;

private slots:
    // Runs once, before the first init opens a data file.
    void initTestCase() { pwtest::isolateSettings(); }

    // The exact row counts and sums in the tests hold only because each case begins without rows
    // from the one before. If the open fails, Qt Test does not run the test function.
    void init()
    {
        QString error;
        const QString path = pwtest::freshDataFile(dir_);
        QVERIFY2(OpenDataFile(path, kConn, &error), qPrintable(error));
        // Fetched only after the open has succeeded, since the name stands for no connection
        // before that.
        db_ = QSqlDatabase::database(kConn);
    }

    void cleanup()
    {
        // Order matters: Qt warns that a connection is still in use if it is removed while a
        // handle to it exists, so the member lets go first.
        db_ = QSqlDatabase();
        CloseDataFile(kConn);
    }

    // A tie goes to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4, and negative
    // values mirror this. The values beside a tie, 2.49 and 2.51, go to the nearest whole number.
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("3.5") << 3.5 << 4.0;
        QTest::newRow("-2.5") << -2.5 << -2.0;
        QTest::newRow("-3.5") << -3.5 << -4.0;
        QTest::newRow("2.49") << 2.49 << 2.0;
        QTest::newRow("2.51") << 2.51 << 3.0;
        // A result of negative zero would pass as well, because it compares equal to 0.0.
        QTest::newRow("-0.4") << -0.4 << 0.0;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative difference, but against 0.0 that tolerance
        // shrinks to nothing, so the zero cases are exact.
        QCOMPARE(RoundHalfEven(value), expected);
    }

    // 100 pieces of a style, 2 units per piece: 150 stands, 60 is cut to 50, then 10 to 0.
    void overAllocationIsCutToTheAllowance()
    {
        const qint64 style = addStyle(100.0);
        const qint64 proc = addProcedure(style, 2);
        const qint64 emp = addEmployee(QStringLiteral("1"));

        SaveTaskResult first = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 150));
        QVERIFY(first.saved);
        QVERIFY(first.checked);
        QVERIFY(!first.corrected);
        QVERIFY(first.message.isEmpty());
        QCOMPARE(storedQuantity(first.taskListId), 150.0);

        SaveTaskResult second = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 60));
        QVERIFY(second.saved);
        QVERIFY(second.corrected);
        // What was left of the plan and what was kept, not a bare "too much".
        QCOMPARE(second.message,
                 QStringLiteral("分配数量太大了！\n该工序只剩 50 件可分配（计划 100 × 组成个数 2 = 200 件），"
                                "输入的 60 件已改为 50 件保存。"));
        QCOMPARE(second.storedQuantity, 50.0);
        QCOMPARE(storedQuantity(second.taskListId), 50.0);

        SaveTaskResult third = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 10));
        QVERIFY(third.corrected);
        QCOMPARE(storedQuantity(third.taskListId), 0.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble(), 200.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 3);
    }

    // The check sums a procedure's rows of every employee and month on each save: a seek on style and
    // procedure in the index that carries the quantity, never a pass over the piece work.
    void allocationCheckSeeksStyleAndProcedure()
    {
        // The pattern below is written in SQLite's wording of a query plan, which a database
        // server does not produce.
        if (pwtest::onServer())
            QSKIP("the file engine's query plans");
        const qint64 style = addStyle(100.0);
        const qint64 proc = addProcedure(style, 2);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        // Has to exist before the save, so that the statements of the check are recorded.
        pwtest::StatementLog log(db_);
        QVERIFY(SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 150)).checked);
        // SEARCH with both columns bound means a seek, where a full pass would read SCAN. COVERING
        // means the quantity comes from the index without a visit to the table. The table name is
        // left open as \w+, so an alias in the query does not matter.
        QVERIFY2(log.planned(QStringLiteral(
                     R"(SEARCH \w+ USING COVERING INDEX TTaskList_Style_Procedure \(StyleID=\? AND ProcedureID=\?\))")),
                 qPrintable(log.plans().join(QLatin1Char('\n'))));
    }

    // The plan was lowered after 120 were allocated: a new row of 10 is cut to 0, never below, and the message
    // says the procedure is already 20 over its plan.
    void planLoweredBelowTheAllocatedCutsToZero()
    {
        const qint64 style = addStyle(100.0);
        const qint64 proc = addProcedure(style, 1);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        addTask(emp, style, proc, 70, QStringLiteral("2024-01"));
        addTask(emp, style, proc, 50, QStringLiteral("2024-02"));  // other months count too

        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 10));
        QVERIFY(r.corrected);
        QCOMPARE(r.storedQuantity, 0.0);
        QCOMPARE(storedQuantity(r.taskListId), 0.0);
        QCOMPARE(r.overPlan, 20.0);
        QVERIFY2(r.message.startsWith(QStringLiteral("分配数量太大了！")), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("超出计划 20")), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("只剩 0 件可分配")), qPrintable(r.message));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble(), 120.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT min(Quantity) FROM TTaskList")).toDouble(), 0.0);

        // A row that fills the allowance exactly is cut to 0 without a word about the plan.
        const qint64 style2 = addStyle(10.0);
        const qint64 proc2 = addProcedure(style2, 1);
        addTask(emp, style2, proc2, 10, QStringLiteral("2024-01"));
        r = SaveTaskWithAllocationCheck(db_, newRow(emp, style2, proc2, 4));
        QCOMPARE(r.storedQuantity, 0.0);
        QCOMPARE(r.overPlan, 0.0);
        QCOMPARE(r.message,
                 QStringLiteral("分配数量太大了！\n该工序只剩 0 件可分配（计划 10 件），输入的 4 件已改为 0 件保存。"));
    }

    // 92 already allocated, 12.7 saved: S = 104.7 rounds to 105, Q' = 12.7 - 105 + 100 = 7.7, written as 7.
    void correctionIsTruncatedTowardZero()
    {
        const qint64 style = addStyle(100.0);
        const qint64 proc = addProcedure(style, 1);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        addTask(emp, style, proc, 92, QStringLiteral("2024-03"));

        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 12.7));
        QVERIFY(r.corrected);
        // The total ends at 92 + 7 = 99, below the plan of 100; the fraction is dropped, not
        // rounded up to 8.
        QCOMPARE(storedQuantity(r.taskListId), 7.0);
    }

    // Plan and sum are rounded halves to even before they are compared; a unit count of 0 counts as 1.
    void planAndSumAreRoundedAndUnitCountDefaults_data()
    {
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QVariant>("units");
        QTest::addColumn<double>("existing");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("stored");
        // The tie 100.5 goes to the even 100, which is not above the plan, so the row keeps its
        // half piece.
        QTest::newRow("sum 100.5 rounds to 100: stands") << QVariant(100.0) << QVariant(1) << 0.0 << 100.5 << 100.5;
        // The tie 101.5 goes to 102, so the cut gives 101.5 - 102 + 100 = 99.5, truncated to 99.
        QTest::newRow("sum 101.5 rounds to 102: cut") << QVariant(100.0) << QVariant(1) << 0.0 << 101.5 << 99.0;
        // With the plan rounded to 2, the row becomes 3 - 3 + 2 = 2.
        QTest::newRow("plan 2.5 rounds to 2") << QVariant(2.5) << QVariant(1) << 0.0 << 3.0 << 2.0;
        QTest::newRow("plan 3.5 rounds to 4") << QVariant(3.5) << QVariant(1) << 0.0 << 4.0 << 4.0;
        // Multiplying by 0 would leave no allowance at all; counted as 1, the allowance is 10 and
        // 15 - 15 + 10 = 10 remains.
        QTest::newRow("unit count 0 counts as 1") << QVariant(10.0) << QVariant(0) << 0.0 << 15.0 << 10.0;
        // A plan of 0 is a real plan, unlike an empty one: the row is cut to 5 - 5 + 0 = 0.
        QTest::newRow("plan 0 lets nothing stand") << QVariant(0.0) << QVariant(3) << 0.0 << 5.0 << 0.0;
        // The sum is -30 + 12 = -18 and counts as 0. That is still above the plan of -5, so the
        // row becomes 12 - 0 - 5 = 7. With the raw sum, -18 would lie below the plan and the row
        // would stand.
        QTest::newRow("negative sum counts as 0") << QVariant(-5.0) << QVariant(1) << -30.0 << 12.0 << 7.0;
        // The allowance is 10 * 3 = 30 and the sum 20 + 10 = 30. Only a sum above the allowance is
        // cut, not an equal one.
        QTest::newRow("exactly the allowance stands") << QVariant(10.0) << QVariant(3) << 20.0 << 10.0 << 10.0;
    }
    void planAndSumAreRoundedAndUnitCountDefaults()
    {
        QFETCH(QVariant, total);
        QFETCH(QVariant, units);
        QFETCH(double, existing);
        QFETCH(double, quantity);
        QFETCH(double, stored);
        const qint64 style = addStyle(total);
        const qint64 proc = addProcedure(style, units);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        // For 0 no row is added at all, so in those cases the saved row alone makes up the sum.
        if (existing != 0)
            addTask(emp, style, proc, existing, QStringLiteral("2024-01"));
        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, quantity));
        QVERIFY(r.saved);
        QCOMPARE(storedQuantity(r.taskListId), stored);
        // The flag has to agree with the table: set when the stored quantity differs from the one
        // given, clear when it does not.
        QCOMPARE(r.corrected, stored != quantity);
    }

    // An empty plan or unit count cannot be checked: the row is saved as given, with a message.
    void emptyPlanOrUnitCountLeavesTheRowUnchecked_data()
    {
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QVariant>("units");
        QTest::addColumn<QString>("word");
        // A default QVariant is stored as NULL. This is not the same as 0, for which a plan lets
        // nothing stand and a unit count is taken as 1.
        QTest::newRow("empty TotalQuantity") << QVariant() << QVariant(1) << QStringLiteral("总数量");
        QTest::newRow("empty UnitNumber") << QVariant(10.0) << QVariant() << QStringLiteral("组成个数");
    }
    void emptyPlanOrUnitCountLeavesTheRowUnchecked()
    {
        QFETCH(QVariant, total);
        QFETCH(QVariant, units);
        QFETCH(QString, word);
        const qint64 style = addStyle(total);
        const qint64 proc = addProcedure(style, units);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        // In the second case 500 is far above the plan of 10, so finding it stored unchanged shows
        // that no cut took place. The row counts as saved but not as checked.
        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 500));
        QVERIFY(r.saved);
        QVERIFY(!r.checked);
        QVERIFY(!r.corrected);
        // The word is the name of the empty field, so the message tells the user which value is
        // missing.
        QVERIFY2(r.message.contains(word), qPrintable(r.message));
        QCOMPARE(storedQuantity(r.taskListId), 500.0);
    }

    // Changing a saved row: the check counts its new quantity, not the old one.
    void editedRowIsCheckedWithItsNewQuantity()
    {
        const qint64 style = addStyle(100.0);
        const qint64 proc = addProcedure(style, 2);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 150));
        // The allowance is 200. If the old 150 were still counted beside the new 180, the sum
        // would be 330 and the row would be cut; counted once, it stands.
        TaskRow edited = newRow(emp, style, proc, 180);
        // The id turns the save into an update of that row.
        edited.taskListId = r.taskListId;
        SaveTaskResult e = SaveTaskWithAllocationCheck(db_, edited);
        QVERIFY(!e.corrected);
        // The sum is 250, so the row is cut to 250 - 250 + 200 = 200. An edit is held to the
        // allowance just like a new row.
        edited.quantity = 250;
        e = SaveTaskWithAllocationCheck(db_, edited);
        QVERIFY(e.corrected);
        QCOMPARE(e.taskListId, r.taskListId);
        QCOMPARE(storedQuantity(r.taskListId), 200.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 1);
    }

    // The save and its check are one transaction: when the check cannot run, nothing is written.
    void failedCheckWritesNothing()
    {
        const qint64 style = addStyle(100.0);
        const qint64 proc = addProcedure(style, 1);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        // This row serves two ends: it is the target of the failing edit, and its 40 shows
        // afterwards whether that edit was undone.
        const qint64 existing = addTask(emp, style, proc, 40, QStringLiteral("2024-03"));
        QSqlQuery q(db_);
        // The stored queries are the connection's own (temp views; the server names their schema otherwise).
        for (const char* view : {"Vcheck", "VEmpProStyle", "VTaskList"})
            QVERIFY(q.exec(QStringLiteral("DROP VIEW ") + (pwtest::onServer() ? QString() : QStringLiteral("temp."))
                           + QLatin1String(view)));

        // First the insert path, then an update of the existing row below. Both have to fail once
        // the views are gone, and each has to give a message.
        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 500));
        QVERIFY(!r.saved);
        QVERIFY(!r.message.isEmpty());
        TaskRow edited = newRow(emp, style, proc, 900);
        edited.taskListId = existing;
        r = SaveTaskWithAllocationCheck(db_, edited);
        QVERIFY(!r.saved);
        // One row means the insert was rolled back, and the untouched 40 means the update was too.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 1);
        QCOMPARE(storedQuantity(existing), 40.0);
    }

    // Saving a row that was deleted meanwhile is reported, not taken as success.
    void savingADeletedRowFails()
    {
        // The table is empty, so the id set below matches nothing. SQL does not treat an UPDATE
        // that changes no row as an error, so success of the statement alone would not reveal the
        // loss.
        TaskRow gone = newRow(1, 1, 1, 5);
        gone.taskListId = 4242;
        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, gone);
        QVERIFY(!r.saved);
        QVERIFY(!r.message.isEmpty());
        // The row must not come back as a new one under another id either.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 0);
    }

    // The check compares against the style it is given (the procedure list's style on "计件录入2"), even
    // when the saved row carries another one.
    void checkUsesTheGivenStyle()
    {
        const qint64 style = addStyle(10.0);
        const qint64 proc = addProcedure(style, 1);
        const qint64 other = addStyle(1000.0);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        addTask(emp, style, proc, 30, QStringLiteral("2024-01"));
        // A row whose procedure is another style's would escape the check and the pay run: refused unwritten.
        TaskRow row = newRow(emp, other, proc, 5);
        SaveTaskResult r = SaveTaskWithAllocationCheck(db_, row);
        QVERIFY(!r.saved);
        QCOMPARE(r.message, QStringLiteral("该款号没有这个工序"));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 1);
        row.styleId = style;
        r = SaveTaskWithAllocationCheck(db_, row, other);
        QVERIFY(r.checked);
        QVERIFY(!r.corrected);  // (other, proc) has no rows in VTaskList: nothing to compare
        r = SaveTaskWithAllocationCheck(db_, row, style);
        QVERIFY(r.corrected);
        QCOMPARE(r.storedQuantity, 0.0);  // 5 - 30 + 10 is below 0: cut to 0, never below

        // Written by someone else as such a row: the check after the write refuses it, so the write is taken back.
        const qint64 wrong = addTask(emp, other, proc, 1, QStringLiteral("2024-01"));
        r = CheckAllocationAfterSave(db_, other, proc, wrong, 1);
        QVERIFY(!r.saved);
        QCOMPARE(r.message, QStringLiteral("该款号没有这个工序"));
    }

    void stampByEmployee()
    {
        ByEmployeePage page;
        page.currentEmployeeId = 7;
        page.year = QStringLiteral("2002");
        page.month = QStringLiteral("3");
        page.rememberedStyleId = 5;

        TaskRow row;
        row.employeeId = 3;  // a new row is the page's employee's
        row.styleId = 0;
        row.quantity = 4;
        QCOMPARE(StampTaskRowByEmployee(row, page), QStringLiteral("请选择工序!"));
        QCOMPARE(row.employeeId, std::optional<qint64>(7));
        QCOMPARE(row.yearMonth, QStringLiteral("2002-03"));  // two digits, as the pay run looks it up
        QCOMPARE(row.styleId, std::optional<qint64>(5));

        row.procedureId = 9;
        row.quantity.reset();
        QCOMPARE(StampTaskRowByEmployee(row, page), QStringLiteral("请输入数量!"));
        QCOMPARE(row.day, std::optional<qint64>(1));  // the day default comes before the quantity test

        row.quantity = 2.5;
        row.styleId = 8;
        row.day = 12;
        QCOMPARE(StampTaskRowByEmployee(row, page), QString());
        QCOMPARE(row.styleId, std::optional<qint64>(8));  // a row's own style is kept
        QCOMPARE(row.day, std::optional<qint64>(12));
    }

    // A saved row keeps its month whatever the page's boxes hold (and even when they hold no month): an edit
    // of its quantity never moves it into another month. A new row takes the page's.
    void savedRowKeepsItsMonth()
    {
        TaskRow row = newRow(1, 1, 1, 3);
        row.taskListId = 5;
        row.yearMonth = QStringLiteral("2023-12");
        ByEmployeePage p1{2, QStringLiteral("2023"), QStringLiteral("10"), 0};
        QCOMPARE(StampTaskRowByEmployee(row, p1), QString());
        QCOMPARE(row.yearMonth, QStringLiteral("2023-12"));
        QCOMPARE(row.employeeId, std::optional<qint64>(1));  // and its employee, whoever the list highlights
        ByProcedurePage p2{QStringLiteral("2024"), QStringLiteral("13"), 1, 1};
        QCOMPARE(StampTaskRowByProcedure(row, p2), QString());
        QCOMPARE(row.yearMonth, QStringLiteral("2023-12"));

        row.taskListId.reset();
        QCOMPARE(StampTaskRowByEmployee(row, p1), QString());
        QCOMPARE(row.yearMonth, QStringLiteral("2023-10"));
    }

    void stampByProcedure()
    {
        ByProcedurePage page;
        page.year = QStringLiteral("2003");
        page.month = QStringLiteral("03");
        page.procedureRowStyleId = 4;
        page.procedureRowProcedureId = 40;

        // The row begins with keys of its own, 1 and 10, to show that the page's 4 and 40 replace
        // them. On the by-employee page it is the other way round: there a row's own style wins.
        TaskRow row;
        row.styleId = 1;
        row.procedureId = 10;
        QCOMPARE(StampTaskRowByProcedure(row, page), QStringLiteral("请选择人员"));  // before the quantity test
        QCOMPARE(row.yearMonth, QStringLiteral("2003-03"));
        QCOMPARE(row.styleId, std::optional<qint64>(4));
        QCOMPARE(row.procedureId, std::optional<qint64>(40));

        row.employeeId = 2;
        // The employee is now present, so the stamp reaches the quantity test. The day is still
        // unset at that point, whereas the by-employee stamp sets it earlier.
        QCOMPARE(StampTaskRowByProcedure(row, page), QStringLiteral("请输入数量"));
        QVERIFY(!row.day);  // the day default comes last

        row.quantity = 6;
        // Keys of 0 mean the procedure row has none to give.
        page.procedureRowStyleId = 0;
        page.procedureRowProcedureId = 0;
        row.styleId = 2;
        row.procedureId = 20;
        QCOMPARE(StampTaskRowByProcedure(row, page), QString());
        QCOMPARE(row.styleId, std::optional<qint64>(2));  // procedure row without keys: row keeps its own
        QCOMPARE(row.procedureId, std::optional<qint64>(20));
        QCOMPARE(row.day, std::optional<qint64>(1));
    }

    void quantityText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QString>("message");
        const QString notANumber = QStringLiteral("数量必须是数字!");
        const QString range = QStringLiteral("数量必须在 -100000000 到 100000000 之间!");
        // Blanks around the number are ignored.
        QTest::newRow("number") << QStringLiteral(" 12.5 ") << true << QVariant(12.5) << QString();
        QTest::newRow("negative") << QStringLiteral("-3") << true << QVariant(-3.0) << QString();
        // Blank text is accepted and clears the quantity. Whether a quantity is required is left
        // to the stamps, which refuse a row without one.
        QTest::newRow("blank") << QStringLiteral("  ") << true << QVariant() << QString();
        // In the refused cases the expected quantity is 7, the value set before the call: text
        // that is turned down leaves the old quantity alone.
        QTest::newRow("text") << QStringLiteral("十二") << false << QVariant(7.0) << notANumber;
        QTest::newRow("number and text") << QStringLiteral("12件") << false << QVariant(7.0) << notANumber;
        // Qt's own conversion reads "inf" as a number, so a successful conversion is not enough to
        // accept the text.
        QTest::newRow("infinity") << QStringLiteral("inf") << false << QVariant(7.0) << notANumber;
        // Both limits belong to the range; half a piece more is refused.
        QTest::newRow("largest") << QStringLiteral("100000000") << true << QVariant(1e8) << QString();
        QTest::newRow("smallest") << QStringLiteral("-1e8") << true << QVariant(-1e8) << QString();
        QTest::newRow("just beyond") << QStringLiteral("100000000.5") << false << QVariant(7.0) << range;
        QTest::newRow("1e17") << QStringLiteral("1e17") << false << QVariant(7.0) << range;
        QTest::newRow("-1e300") << QStringLiteral("-1e300") << false << QVariant(7.0) << range;
    }
    void quantityText()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QVariant, quantity);
        QFETCH(QString, message);
        // Starts with a value that no case enters, so a kept, a cleared and a replaced quantity
        // can be told apart.
        std::optional<double> q = 7.0;
        QCOMPARE(ParseTaskQuantity(text, &q), message);
        QCOMPARE(message.isEmpty(), accepted);
        QCOMPARE(q.has_value(), !quantity.isNull());
        if (q)
            QCOMPARE(*q, quantity.toDouble());
    }

    // The cap holds to the piece: a quantity beyond a factory's (once 1e17 swallowed the 3 beside it in the sum and
    // was cut to 200 against a cap of 200) is refused by both stamps and by the save, which keeps nothing of it.
    void quantityBeyondAFactoryKeepsTheCapExact_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<double>("stored");
        QTest::newRow("1e17") << 1e17 << false << 0.0;
        QTest::newRow("-1e17") << -1e17 << false << 0.0;
        QTest::newRow("just beyond") << 1e8 + 1 << false << 0.0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << 0.0;
        // Every ordered comparison with NaN is false, so a test that only asks whether the value
        // is below or above a limit would let it through.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << 0.0;
        // The limit itself is accepted and then cut: 100000000 - 100000003 + 200 = 197, which with
        // the 3 already there makes exactly 200.
        QTest::newRow("largest, cut to the cap") << 1e8 << true << 197.0;
    }
    void quantityBeyondAFactoryKeepsTheCapExact()
    {
        QFETCH(double, quantity);
        QFETCH(bool, saved);
        QFETCH(double, stored);
        const qint64 style = addStyle(200.0);
        const qint64 proc = addProcedure(style, 1);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        // The small row is what a huge one would hide: doubles near 1e17 lie 16 apart, so adding 3
        // changes nothing.
        addTask(emp, style, proc, 3, QStringLiteral("2024-03"));

        const QString range = QStringLiteral("数量必须在 -100000000 到 100000000 之间!");
        TaskRow row = newRow(emp, style, proc, quantity);
        row.quantity = quantity;
        // Copied before the first stamp runs, so both stamps start from the same row.
        TaskRow byProcedure = row;
        QCOMPARE(StampTaskRowByEmployee(row, ByEmployeePage{emp, "2024", "03", 0}), saved ? QString() : range);
        QCOMPARE(StampTaskRowByProcedure(byProcedure, ByProcedurePage{"2024", "03", style, proc}),
                 saved ? QString() : range);

        // The row goes to the save even when both stamps refused it, which shows that the save
        // applies the range itself and does not rely on its callers.
        const SaveTaskResult r = SaveTaskWithAllocationCheck(db_, row);
        QCOMPARE(r.saved, saved);
        const double sum = scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble();
        if (saved) {
            QCOMPARE(storedQuantity(r.taskListId), stored);
            QCOMPARE(sum, 200.0);
        } else {
            // The save gives the same words as the stamps, and only the row of 3 is left.
            QCOMPARE(r.message, range);
            QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 1);
            QCOMPARE(sum, 3.0);
        }
    }

    // A row an earlier version let in makes the sum inexact: a save against it is refused, nothing is kept.
    void inexactSumOfEarlierRowsRefusesTheSave()
    {
        const qint64 style = addStyle(200.0);
        const qint64 proc = addProcedure(style, 1);
        const qint64 emp = addEmployee(QStringLiteral("1"));
        // Only a direct insert can put this quantity in, since the save refuses it. Next to it the
        // new 5 would vanish in the sum, so no exact cut could be worked out.
        addTask(emp, style, proc, 1e17, QStringLiteral("2024-03"));
        const SaveTaskResult r = SaveTaskWithAllocationCheck(db_, newRow(emp, style, proc, 5));
        QVERIFY(!r.saved);
        QVERIFY2(r.message.contains(QStringLiteral("超出范围")), qPrintable(r.message));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 1);
    }

    void badMonthIsRefusedBeforeAnythingIsSaved_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("word");
        QTest::newRow("month 13") << QStringLiteral("2024") << QStringLiteral("13") << QStringLiteral("月份");
        QTest::newRow("month 0") << QStringLiteral("2024") << QStringLiteral("0") << QStringLiteral("月份");
        QTest::newRow("month ab") << QStringLiteral("2024") << QStringLiteral("ab") << QStringLiteral("月份");
        // A null string stands for a box with nothing in it.
        QTest::newRow("month empty") << QStringLiteral("2024") << QString() << QStringLiteral("月份");
        QTest::newRow("year 20x6") << QStringLiteral("20x6") << QStringLiteral("03") << QStringLiteral("年份");
        // Four characters are not enough: each of them has to be a digit.
        QTest::newRow("year short") << QStringLiteral("24__") << QStringLiteral("03") << QStringLiteral("年份");
    }
    void badMonthIsRefusedBeforeAnythingIsSaved()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, word);
        // The row has no id, so the month comes from the page and gets tested; a saved row would
        // pass with any month.
        TaskRow row = newRow(1, 1, 1, 3);
        ByEmployeePage p1{1, year, month, 0};
        const QString m1 = StampTaskRowByEmployee(row, p1);
        QVERIFY2(m1.contains(word), qPrintable(m1));
        ByProcedurePage p2{year, month, 1, 1};
        const QString m2 = StampTaskRowByProcedure(row, p2);
        QVERIFY2(m2.contains(word), qPrintable(m2));
        // No employee exists in this file, yet the message is about the month or year, so the copy
        // tests those before it looks for the source.
        const CopyMonthResult c = CopyEmployeeMonth(db_, 1, QStringLiteral("1"), year, month);
        QVERIFY(!c.copied);
        QVERIFY2(c.message.contains(word), qPrintable(c.message));
    }

    // The target already has procedure P in the month: the source's row for P is not copied, the others are.
    void copySkipsProceduresTheTargetHas()
    {
        const qint64 style = addStyle(1000.0);
        const qint64 p1 = addProcedure(style, 1);
        const qint64 p2 = addProcedure(style, 1);
        const qint64 p3 = addProcedure(style, 1);
        // The copy finds its source by number alone, so rows of both employees called A7 are
        // taken.
        const qint64 source = addEmployee(QStringLiteral("A7"), 1);
        const qint64 sameNumberElsewhere = addEmployee(QStringLiteral("A7"), 2);
        const qint64 target = addEmployee(QStringLiteral("B1"));
        // Two source rows share one procedure and both are copied. What the target already has is
        // therefore judged by its rows before the copy, not by those the copy has just added.
        addTask(source, style, p1, 11, QStringLiteral("2024-03"), 4);
        addTask(source, style, p1, 12, QStringLiteral("2024-03"), 5);
        addTask(source, style, p2, 13, QStringLiteral("2024-03"));
        addTask(sameNumberElsewhere, style, p3, 14, QStringLiteral("2024-03"));
        addTask(source, style, p3, 99, QStringLiteral("2024-04"));  // another month
        addTask(target, style, p2, 1, QStringLiteral("2024-03"));

        // The number is given in lower case and still finds A7.
        const CopyMonthResult r =
            CopyEmployeeMonth(db_, target, QStringLiteral("a7"), QStringLiteral("2024"), QStringLiteral("03"));
        QVERIFY(r.copied);
        // Copied are 11 and 12 of the first procedure and 14 of the third. The 13 is skipped
        // because the target has that procedure, and the 99 lies in April.
        QCOMPARE(r.count, 3);
        QCOMPARE(r.message, QStringLiteral("复制成功笔数3"));

        QSqlQuery q(db_);
        QVERIFY(q.exec(QStringLiteral("SELECT StyleID, ProcedureID, Quantity, YearMonth, Day FROM TTaskList"
                                      " WHERE EmployeeID = %1 ORDER BY Quantity")
                           .arg(target)));
        // The quantities all differ, so sorting by them gives each row a fixed place. Copied rows
        // keep style, procedure, quantity, month and day and change only the employee.
        QList<QList<QVariant>> got;
        while (q.next())
            got.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0][2].toDouble(), 1.0);  // its own row of p2
        QCOMPARE(got[1], (QList<QVariant>{style, p1, 11.0, QStringLiteral("2024-03"), 4}));
        QCOMPARE(got[2], (QList<QVariant>{style, p1, 12.0, QStringLiteral("2024-03"), 5}));
        QCOMPARE(got[3], (QList<QVariant>{style, p3, 14.0, QStringLiteral("2024-03"), 1}));
    }

    // Every copied row passes the allocation check as a typed one, in the order the source entered them; a row a
    // typed save would refuse is left out. The message says what was cut and what was not copied.
    void copyPassesTheAllocationCheck()
    {
        const qint64 style = addStyle(500.0);
        const qint64 full = addProcedure(style, 1);  // the source alone fills the plan
        const qint64 part = addProcedure(style, 1);  // 100 left for the target
        const qint64 free = addProcedure(style, 1);  // room enough
        const qint64 over = addProcedure(style, 1);  // others and the source: 50 over the plan already
        const qint64 source = addEmployee(QStringLiteral("S1"));
        const qint64 target = addEmployee(QStringLiteral("T1"));
        const qint64 other = addEmployee(QStringLiteral("O1"));
        const QString march = QStringLiteral("2024-03");
        // The copy would bring the sum to 1000, so it is cut to 500 - 1000 + 500 = 0.
        addTask(source, style, full, 500, march);
        // With the other employee's 100 from January the sum would reach 700, so the copy gets 300
        // - 700 + 500 = 100.
        addTask(source, style, part, 300, march);
        addTask(other, style, part, 100, QStringLiteral("2024-01"));
        addTask(source, style, free, 20, march);
        // 200 + 350 = 550 is above the plan before anything is copied. The copy gives 200 - 750 +
        // 500 = -50, raised to 0, with an excess of 50 reported.
        addTask(source, style, over, 200, march);
        addTask(other, style, over, 350, QStringLiteral("2024-02"));
        insert(db(),
               QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, YearMonth, Day)"
                              " VALUES (?, ?, ?, ?, 2)"),
               {source, style, free, march});  // no quantity

        // The month is given as one digit and still has to find the rows stored as 2024-03.
        const CopyMonthResult r =
            CopyEmployeeMonth(db_, target, QStringLiteral("S1"), QStringLiteral("2024"), QStringLiteral("3"));
        QVERIFY2(r.copied, qPrintable(r.message));
        // Rows cut to 0 still count as copied; only the row without a quantity is left out, and it
        // is counted as refused.
        QCOMPARE(r.count, 4);
        QCOMPARE(r.cut, 3);
        QCOMPARE(r.refused, 1);
        // The first line gives the count and the second the warning about cuts. Then comes one
        // line for each row cut or refused, and the row of 20 that passed unchanged gets none.
        const QStringList lines = r.message.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("复制成功笔数4"));
        QCOMPARE(lines.value(1), QStringLiteral("分配数量太大了！"));
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines.value(2).contains(QStringLiteral("500 改为 0")), qPrintable(r.message));
        QVERIFY2(lines.value(3).contains(QStringLiteral("300 改为 100")), qPrintable(r.message));
        QVERIFY2(lines.value(4).contains(QStringLiteral("200 改为 0")), qPrintable(r.message));
        QVERIFY2(lines.value(4).contains(QStringLiteral("超出计划 50")), qPrintable(r.message));
        QVERIFY2(lines.value(5).contains(QStringLiteral("请输入数量!")), qPrintable(r.message));

        const auto targetHas = [&](qint64 proc) {
            return scalar(db(),
                          QStringLiteral("SELECT Quantity FROM TTaskList WHERE EmployeeID = ? AND ProcedureID = ?"),
                          {target, proc})
                .toDouble();
        };
        QCOMPARE(targetHas(full), 0.0);
        QCOMPARE(targetHas(part), 100.0);
        QCOMPARE(targetHas(free), 20.0);
        QCOMPARE(targetHas(over), 0.0);
        // No procedure whose plan was kept ends above it.
        QCOMPARE(scalar(db(),
                        QStringLiteral("SELECT max(s) FROM (SELECT sum(Quantity) AS s FROM TTaskList"
                                       " WHERE ProcedureID IN (?, ?, ?) GROUP BY ProcedureID) AS sums"),
                        {full, part, free})
                     .toDouble(),
                 500.0);
    }

    // The refusals come first and must write nothing, so the successful copy at the end starts
    // from the source's single row.
    void copyMessages()
    {
        const qint64 style = addStyle(1000.0);
        const qint64 p1 = addProcedure(style, 1);
        const qint64 source = addEmployee(QStringLiteral("7"));
        const qint64 target = addEmployee(QStringLiteral("8"));
        addTask(source, style, p1, 5, QStringLiteral("2024-03"));
        const QString y = QStringLiteral("2024");

        CopyMonthResult r = CopyEmployeeMonth(db_, std::nullopt, QStringLiteral("7"), y, QStringLiteral("03"));
        QCOMPARE(r.message, QStringLiteral("请输入一个目标员工!"));
        r = CopyEmployeeMonth(db_, target, QString(), y, QStringLiteral("03"));
        QCOMPARE(r.message, QStringLiteral("请输入所要复制的源员工代号!"));
        // An unknown number and a known one without rows in the month give the same message, since
        // in both cases the search finds nothing to copy.
        r = CopyEmployeeMonth(db_, target, QStringLiteral("99"), y, QStringLiteral("03"));
        QCOMPARE(r.message, QStringLiteral("你输入员工代号不存在!或者些人的该月业绩不存在"));
        r = CopyEmployeeMonth(db_, target, QStringLiteral("7"), y, QStringLiteral("04"));
        QCOMPARE(r.message, QStringLiteral("你输入员工代号不存在!或者些人的该月业绩不存在"));
        QVERIFY(!r.copied);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 1);

        // A number with quotes is a value like any other.
        r = CopyEmployeeMonth(db_, target, QStringLiteral("7' OR '1'='1"), y, QStringLiteral("03"));
        // If the text were pasted into the statement, its condition would match every employee and
        // the copy would go ahead.
        QVERIFY(!r.copied);

        r = CopyEmployeeMonth(db_, target, QStringLiteral("7"), y, QStringLiteral("03"));
        QCOMPARE(r.message, QStringLiteral("复制成功笔数1"));
        // Running the same copy again adds nothing because the target now has the procedure. It
        // reports a count of 0 rather than the message for a missing source.
        r = CopyEmployeeMonth(db_, target, QStringLiteral("7"), y, QStringLiteral("03"));
        QCOMPARE(r.message, QStringLiteral("复制成功笔数0"));  // everything is there already
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 2);
    }
};

// Creates an application object without a GUI, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskRules)
#include "TestTaskRules.moc"
