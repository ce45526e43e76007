// Employee screen, driven through its named controls on a fresh data file with two workshops.
#include "FreshDataFile.h"
#include "ScreenTyping.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "exchange/DocumentOpener.h"
#include "masterdata/inputcode/InputCode.h"
#include "masterdata/UEmployee.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/ScriptedPrompter.h"
#include "workbook/WorkbookReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using pw::DataSet;
using pw::ScriptedPrompter;
using pw::TFEmployee;
using pwtest::exec;
using pwtest::row;
using pwtest::scalar;
using pwtest::showAndActivate;

// Qt Test runs init() and cleanup() around each test function and each data row, so every run
// starts from its own database with two workshops and the stored period 2024/3. A test first
// writes its employees by SQL, then constructs the screen, which reads its list at once. It acts
// through controls or the screen's data set and checks three places: the data set's state, the
// prompter's messages and the rows read back by SQL.
class TestEmployee : public QObject {
    Q_OBJECT

private:
    // Must outlive the screen under test. The screen is a local of the test function, so it is
    // gone before cleanup() closes the connection.
    std::unique_ptr<pwtest::FreshDataFile> data;
    // Borrowed from data and valid only while data holds its object; init() and cleanup() keep the
    // two in step.
    ScriptedPrompter* prompter = nullptr;
    QStringList opened;  // documents handed to the desktop

    // Writes straight to the table, so none of the screen's before-save steps run. YearMonth is
    // fixed at 2001-01, unlike any period the tests use, which shows whether a later save stamped
    // the row or left it alone. The group is a GroupID, 1 or 2 for the workshops made in init().
    static void addEmployee(int group, const QString& no, const QString& name, bool inService = true)
    {
        exec(pw::MainConnection(),
             QStringLiteral("insert into TEmployee(GroupID, EmployeeNo, Employee, Availability, YearMonth) "
                            "values(?, ?, ?, ?, '2001-01')"),
             {group, no, name, inService ? 1 : 0});
    }
    // Reads by row index without moving the current row, so it can be called in the middle of an
    // edit. The order is the list's own, so comparisons also check the sorting, and a new row not
    // yet saved appears with an empty name.
    static QStringList names(const DataSet* ds)
    {
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, QStringLiteral("Employee")).toString();
        return out;
    }
    // The index is a position in the box, not a GroupID: index 0 is workshop 1 and index 1 is
    // workshop 2.
    static void chooseWorkshop(TFEmployee& screen, int index)
    {
        QComboBox* cb = screen.DBLookupComboBox2();
        cb->setCurrentIndex(index);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex(), so the
        // signal is sent by hand to complete the choice.
        Q_EMIT cb->activated(index);
    }
    // Starts a new row with the grid's Insert key, as the user does.
    static void insertFromGrid(TFEmployee& screen)
    {
        // Focus is really given only in an active window, so the tests calling this run
        // showAndActivate() first.
        screen.DBGridEh1()->setFocus();
        QTest::keyClick(screen.DBGridEh1(), Qt::Key_Insert);
    }

private slots:
    // Runs once, ahead of the first init(), because init() already stores a working period.
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        // The pointer must be empty here, as cleanup() leaves it. The new object is built before
        // an old one would be destroyed, and the old destructor would then close the connection
        // that the new one had just opened under the same name.
        data = std::make_unique<pwtest::FreshDataFile>();
        // A failure here makes Qt Test skip the test function, so no test runs against a database
        // that did not open.
        QVERIFY2(data->isOpen(), qPrintable(data->error()));
        prompter = data->prompter();
        // The order of the two inserts matters: in the fresh file they get GroupID 1 and 2, and
        // the tests use those numbers directly.
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间')"));
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('二车间')"));
        // The month is stored as one digit on purpose; the opening test expects the month box to
        // show it as 03.
        pw::StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("3"));
        opened.clear();
        // Stands in for the desktop: it notes the path and reports success, so an export test can
        // open the written file itself. The lambda holds this, which is why cleanup() replaces it.
        pw::SetDocumentOpener([this](const QString& path) {
            opened << path;
            return true;
        });
    }

    // Also runs when a check has ended the test early. The borrowed prompter pointer is cleared
    // before data.reset() destroys the object it points to.
    void cleanup()
    {
        pw::SetDocumentOpener({});
        prompter = nullptr;
        data.reset();
    }

    void opensOnFirstWorkshopAndWorkingPeriod()
    {
        // Both workshops use the number 001, so only the name tells whose list is shown.
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        addEmployee(2, QStringLiteral("001"), QStringLiteral("李四"));
        TFEmployee screen;
        // The constructor alone makes the screen reachable through instance(), which is how an
        // import window finds the rows it saves through.
        QCOMPARE(TFEmployee::instance(), &screen);
        QCOMPARE(screen.windowTitle(), QStringLiteral("员工录入"));
        QCOMPARE(screen.findChild<QTabWidget*>()->tabText(0), QStringLiteral("员工录入"));
        // Controls are looked up by object name here and by accessor elsewhere, so both routes
        // have to lead to a working control.
        QCOMPARE(screen.findChild<QLineEdit*>(QStringLiteral("meYear"))->text(), QStringLiteral("2024"));
        QCOMPARE(screen.findChild<QComboBox*>(QStringLiteral("cbMonth"))->currentText(), QStringLiteral("03"));
        QCOMPARE(screen.cbMonth()->count(), 12);
        QCOMPARE(screen.cbMonth()->itemText(11), QStringLiteral("12"));
        QCOMPARE(screen.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->text(), QStringLiteral("显示离职的"));
        QVERIFY(!screen.CheckBox1()->isChecked());
        QCOMPARE(screen.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->text(), QStringLiteral("导入word"));
        QCOMPARE(screen.findChild<QPushButton*>(QStringLiteral("Button1"))->text(), QStringLiteral("导入excel"));
        QCOMPARE(screen.findChild<QPushButton*>(QStringLiteral("Button2"))->text(), QStringLiteral("从excel导入"));
        // The first workshop is current, and the chooser shows it: the list is that workshop's people.
        QComboBox* cb = screen.findChild<QComboBox*>(QStringLiteral("DBLookupComboBox2"));
        QCOMPARE(cb->count(), 2);
        QCOMPARE(cb->currentText(), QStringLiteral("一车间"));
        QCOMPARE(screen.currentGroupId().toInt(), 1);
        QCOMPARE(names(screen.employeeDataSet()), QStringList({QStringLiteral("张三")}));

        pw::DbGrid* grid = screen.findChild<pw::DbGrid*>(QStringLiteral("DBGridEh1"));
        QVERIFY(!grid->autoEdit());
        QStringList titles;
        for (const pw::DbGridColumn& c : grid->columns())
            titles << c.title;
        // The whole list is compared in order, so an added, missing, renamed or moved column fails
        // the test.
        QCOMPARE(titles, QStringList({"代号",     "姓名",     "押金",     "在职",   "录入年月", "基本工资", "婚否",
                                      "生日",     "身份证",   "开户银行", "卡号",   "开户名",   "类别",     "工种",
                                      "学历",     "特长",     "QQ",       "手机",   "办公电话", "家里电话", "地址",
                                      "进厂时间", "离职时间", "离职方式", "合同期", "备注"}));
        // Width in characters: the identity card column is twice as wide as the name column.
        QVERIFY(grid->columns().at(grid->columnIndex("IDCard")).width
                > grid->columns().at(grid->columnIndex("Employee")).width);
        // EmpTypeName shows a looked-up name; the button in its cell opens the dictionary list,
        // and the choice is stored in EmpType.
        QVERIFY(grid->columns().at(grid->columnIndex("EmpTypeName")).hasEditButton);
        // The export totals the deposit and the base wage, nothing else; the screen shows no totals row.
        for (const pw::DbGridColumn& c : grid->columns())
            QCOMPARE(c.footer == pw::DbGridColumn::Footer::Sum,
                     c.fieldName == QStringLiteral("ForeGift") || c.fieldName == QStringLiteral("Salary"));
        QVERIFY(!grid->isFooterVisible());
        // Sex has a label on the data set although the grid has no column with that title, and the
        // code field PY is marked not visible.
        QCOMPARE(screen.employeeDataSet()->field(QStringLiteral("Sex")).label, QStringLiteral("性别"));
        QVERIFY(!screen.employeeDataSet()->field(QStringLiteral("PY")).visible);
    }

    void numbering_data()
    {
        QTest::addColumn<QStringList>("stored");  // numbers in workshop 1; "-" in front: has left
        QTest::addColumn<QString>("proposed");
        QTest::newRow("empty workshop") << QStringList() << "001";
        QTest::newRow("after 009") << QStringList({"001", "009"}) << "010";
        // Three digits are a minimum width, not a limit: 999 + 1 gives 1000 uncut.
        QTest::newRow("after 999") << QStringList({"999"}) << "1000";
        // The highest number is found by comparing text. 99 sorts after 100 because 9 is greater
        // than 1, so the proposal is 99 + 1 = 100.
        QTest::newRow("text order: 99 beats 100") << QStringList({"100", "99"}) << "100";
        // A12 sorts after 005 as text and is therefore the highest, but it cannot be counted up.
        // The proposal stays empty instead of falling back to 006.
        QTest::newRow("not a number") << QStringList({"005", "A12"}) << "";
        // The employee with 007 is out of service and hidden from the list, yet the next number is
        // still 008, so the search covers more than the rows shown.
        QTest::newRow("left employees count") << QStringList({"003", "-007"}) << "008";
        // The stored 1 is read as a number and the result padded: 1 + 1 gives 002.
        QTest::newRow("short number") << QStringList({"1"}) << "002";
    }

    void numbering()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, proposed);
        for (const QString& s : stored) {
            // The dash is only a mark in the test data: "-007" is stored as 007 with Availability
            // 0, while "003" is stored as it stands with Availability 1.
            const bool left = s.startsWith(QLatin1Char('-'));
            addEmployee(1, left ? s.mid(1) : s, QStringLiteral("某人"), !left);
        }
        addEmployee(2, QStringLiteral("500"), QStringLiteral("别的车间"));  // another workshop never counts
        TFEmployee screen;
        showAndActivate(&screen);
        insertFromGrid(screen);
        DataSet* ds = screen.employeeDataSet();
        QCOMPARE(ds->state(), DataSet::State::Insert);
        // The number is there as soon as the row is started, before anything is typed or saved,
        // and an empty proposal brings no message either.
        QCOMPARE(ds->value(QStringLiteral("EmployeeNo")).toString(), proposed);
        QVERIFY(prompter->messages().isEmpty());
    }

    void beforeSaveStampsPeriodWorkshopAndCodes()
    {
        TFEmployee screen;
        showAndActivate(&screen);
        // The second workshop is chosen before the row is started, so the saved row must carry
        // GroupID 2. That workshop has no employees, hence the number 001 further down.
        chooseWorkshop(screen, 1);
        QCOMPARE(screen.currentGroupId().toInt(), 2);
        DataSet* ds = screen.employeeDataSet();

        // No name: refused, nothing saved, the row stays in editing.
        insertFromGrid(screen);
        // The refused row is not thrown away: the steps below go on filling this same row and do
        // not start another.
        QVERIFY(!ds->post());
        QCOMPARE(prompter->messages(), QStringList({QStringLiteral("请输入姓名")}));
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select count(*) from TEmployee")), QVariantList({0}));

        // A name typed into the grid's cell; the month typed as one digit is written with two.
        screen.meYear()->setText(QStringLiteral("2025"));
        // Sets the text as if typed, without picking an entry, so the save receives a bare 7 and
        // has to turn it into 07 itself.
        screen.cbMonth()->setEditText(QStringLiteral("7"));
        pw::DbGrid* grid = screen.DBGridEh1();
        QVERIFY(grid->setCurrentField(QStringLiteral("Employee")));
        QTest::keyClick(grid, 'O');  // opens the cell's editor, which takes the rest
        // The first key has moved the focus to the editor, so the remaining keys must go there.
        // Without an active window there would be no focus widget, and the check below stops the
        // test before a null pointer is used.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, "'Brien%");
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits in a loop, because the editor may hand its text over only after the key event has
        // returned.
        QTRY_COMPARE(ds->value(QStringLiteral("Employee")).toString(), QStringLiteral("O'Brien%"));
        QVERIFY(ds->setValue(QStringLiteral("Availability"), true));  // in service: still listed after a reopen
        QVERIFY2(ds->post(), qPrintable(ds->lastError()));
        // A Latin name is its own code in all four columns, with the apostrophe and the percent
        // sign intact. The period joins the year box and the padded month, 2025 and 7, as 2025-07.
        QCOMPARE(
            row(pw::MainConnection(),
                QStringLiteral("select EmployeeNo, Employee, YearMonth, GroupID, PY, wb, PYJ, wbj from TEmployee")),
            QVariantList({"001", "O'Brien%", "2025-07", 2, "O'Brien%", "O'Brien%", "O'Brien%", "O'Brien%"}));

        // A Chinese name gets its four codes; an old row edited later takes the new period.
        exec(pw::MainConnection(), QStringLiteral("update TEmployee set YearMonth = '2001-01'"));
        // The update above went past the data set, which still holds the old values, so the list
        // has to be read again. The same data set object stays in use, with the single row current
        // and ready for edit().
        QVERIFY(screen.reopenEmployees());
        QCOMPARE(ds->recordCount(), 1);
        QVERIFY(ds->edit());
        // The first character is read as a surname (曾 ZENG, not CENG).
        QVERIFY(ds->setValue(QStringLiteral("Employee"), QStringLiteral("曾小明")));
        screen.cbMonth()->setEditText(QStringLiteral("12"));
        QVERIFY(ds->post());
        // The expected wb and wbj codes come from the same function the program offers, while PY
        // and PYJ are spelled out below to pin the surname reading: ZENG gives the initial Z, then
        // X and M.
        const pw::InputCodes codes = pw::AllInputCodes(QStringLiteral("曾小明"));
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select YearMonth, PY, wb, PYJ, wbj from TEmployee")),
                 QVariantList({"2025-12", "ZENGXIAOMING", codes.wb, "ZXM", codes.wbj}));
    }

    // Each row has one bad part and one good part, so the message shows which box was blamed. An
    // entry such as 1' is refused whole and not read as 1.
    void badPeriodRefusesTheSave_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("message");
        QTest::newRow("month 13") << "2024"
                                  << "13"
                                  << "月份必须是 1 到 12 的数字!";
        QTest::newRow("month ab") << "2024"
                                  << "ab"
                                  << "月份必须是 1 到 12 的数字!";
        QTest::newRow("month quote") << "2024"
                                     << "1'"
                                     << "月份必须是 1 到 12 的数字!";
        QTest::newRow("month percent") << "2024"
                                       << "%"
                                       << "月份必须是 1 到 12 的数字!";
        QTest::newRow("month empty") << "2024"
                                     << ""
                                     << "月份必须是 1 到 12 的数字!";
        QTest::newRow("short year") << "20"
                                    << "05"
                                    << "年份必须是四位数字!";
    }

    void badPeriodRefusesTheSave()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, message);
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        TFEmployee screen;
        DataSet* ds = screen.employeeDataSet();
        screen.meYear()->setText(year);
        screen.cbMonth()->setEditText(month);
        // No row is selected first: opening the list leaves its first row current. Editing an
        // existing row shows that the period check covers changes as well as new rows.
        QVERIFY(ds->edit());
        QVERIFY(ds->setValue(QStringLiteral("Employee"), QStringLiteral("张三丰")));
        QVERIFY(!ds->post());
        QCOMPARE(prompter->messages(), QStringList({message}));
        QCOMPARE(ds->state(), DataSet::State::Edit);
        // After the refusal the typed name is still in the row, while the table keeps the old name
        // and period, so the user can correct the box and save again.
        QCOMPARE(ds->value(QStringLiteral("Employee")).toString(), QStringLiteral("张三丰"));
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select Employee, YearMonth from TEmployee")),
                 QVariantList({"张三", "2001-01"}));
    }

    void overlongTextsAreRefusedByTheDatabase()
    {
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        TFEmployee screen;
        DataSet* ds = screen.employeeDataSet();
        pw::DbNavigator nav;  // the main window's navigator, attached to this screen
        nav.setDataSet(ds);
        // Insert and Post go through the navigator because the database's refusal is expected to
        // reach the user as a message.
        nav.trigger(pw::DbNavigator::Insert);
        // Eleven characters against a limit of ten. The limit counts characters, not bytes, since
        // ten Chinese characters take more than ten bytes in UTF-8.
        QVERIFY(ds->setValue(QStringLiteral("Employee"), QStringLiteral("一二三四五六七八九十一")));
        QVERIFY(ds->setValue(QStringLiteral("IDCard"), QStringLiteral("1234")));
        nav.trigger(pw::DbNavigator::Post);
        QCOMPARE(prompter->messages().size(), 1);
        QVERIFY2(prompter->messages().at(0).contains(QStringLiteral("Employee 最多 10 个字符")),
                 qPrintable(prompter->messages().at(0)));
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(ds->value(QStringLiteral("IDCard")).toString(), QStringLiteral("1234"));

        QVERIFY(ds->setValue(QStringLiteral("Employee"), QStringLiteral("十个字以内")));
        // Nineteen characters, one over the limit of 18. The name was corrected first, so this
        // save can only stumble over the card number.
        QVERIFY(ds->setValue(QStringLiteral("IDCard"), QStringLiteral("11010519491231002X1")));
        nav.trigger(pw::DbNavigator::Post);
        // The prompter keeps earlier messages, so the second refusal is at position 1.
        QCOMPARE(prompter->messages().size(), 2);
        QVERIFY(prompter->messages().at(1).contains(QStringLiteral("IDCard 最多 18 个字符")));
        QCOMPARE(ds->state(), DataSet::State::Insert);

        // A text where a number belongs is refused, the value as it was.
        QVERIFY(!ds->setValue(QStringLiteral("Salary"), QStringLiteral("abc")));
        QVERIFY(ds->value(QStringLiteral("Salary")).isNull());
        QVERIFY(ds->setValue(QStringLiteral("IDCard"), QStringLiteral("11010519491231002X")));  // 18 characters
        nav.trigger(pw::DbNavigator::Post);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        // Two rows are the one added at the start and the new one; the two refused saves left
        // nothing behind.
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select count(*) from TEmployee")), QVariantList({2}));
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select Employee from TEmployee where EmployeeID = 1")),
                 QVariantList({"张三"}));
    }

    // A date typed into the list is read by the date rule however often the list was re-read: once a workshop had
    // been chosen, a leaving date was stored as typed ("2025/1/20", "abc") and the pay run missed the worker.
    void datesAreReadWhateverTheListsHistory()
    {
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        addEmployee(2, QStringLiteral("001"), QStringLiteral("李四"));
        TFEmployee screen;
        showAndActivate(&screen);
        // Leaving the workshop and coming back reads the list twice, which is the history this
        // test is about.
        chooseWorkshop(screen, 1);
        chooseWorkshop(screen, 0);
        DataSet* ds = screen.employeeDataSet();
        QCOMPARE(names(ds), QStringList({"张三"}));
        pw::DbGrid* grid = screen.DBGridEh1();
        // What the cell's editor hands the grid when the clerk confirms the cell.
        const QModelIndex cell = grid->model()->index(0, grid->columnIndex(QStringLiteral("DateOfOver")));
        // Goes through the grid's model, as a cell editor does, with no edit() before it. The date
        // 2025/1/20 must be stored as 2025-01-20.
        QVERIFY(grid->model()->setData(cell, QStringLiteral("2025/1/20"), Qt::EditRole));
        QVERIFY2(prompter->messages().isEmpty(), qPrintable(prompter->messages().join('\n')));
        QVERIFY2(ds->post(), qPrintable(ds->lastError()));
        QCOMPARE(
            scalar(pw::MainConnection(), QStringLiteral("select DateOfOver from TEmployee where Employee = '张三'")),
            QVariant(QStringLiteral("2025-01-20")));

        chooseWorkshop(screen, 1);
        chooseWorkshop(screen, 0);
        // The refused text must not touch the date saved above; the last query still finds
        // 2025-01-20.
        QVERIFY(!ds->setValue(QStringLiteral("DateOfOver"), QStringLiteral("abc")));
        QVERIFY2(ds->lastError().contains(QStringLiteral("不是有效的日期")), qPrintable(ds->lastError()));
        // No edit() is called first: setting a value on a browsed row is enough for post() to save
        // it. The Chinese form 1990年5月4日 becomes 1990-05-04.
        QVERIFY(ds->setValue(QStringLiteral("Birthday"), QStringLiteral("1990年5月4日")));
        QVERIFY2(ds->post(), qPrintable(ds->lastError()));
        QCOMPARE(row(pw::MainConnection(),
                     QStringLiteral("select DateOfOver, Birthday from TEmployee where Employee = '张三'")),
                 QVariantList({QStringLiteral("2025-01-20"), QStringLiteral("1990-05-04")}));
    }

    void filtersAndWorkingPeriodStores()
    {
        // The employee in service has the higher number and is added first, so the list of both
        // can come out right only if it is sorted by number.
        addEmployee(1, QStringLiteral("002"), QStringLiteral("在职甲"));
        addEmployee(1, QStringLiteral("001"), QStringLiteral("离职乙"), false);
        addEmployee(2, QStringLiteral("001"), QStringLiteral("二车间丙"));
        TFEmployee screen;
        showAndActivate(&screen);
        DataSet* ds = screen.employeeDataSet();
        QCOMPARE(names(ds), QStringList({"在职甲"}));
        screen.CheckBox1()->click();
        QCOMPARE(names(ds), QStringList({"离职乙", "在职甲"}));  // by number
        screen.CheckBox1()->click();
        QCOMPARE(names(ds), QStringList({"在职甲"}));

        // Choosing a workshop stores the period as the boxes hold it.
        screen.meYear()->setText(QStringLiteral("2030"));
        screen.cbMonth()->setEditText(QStringLiteral("11"));
        // Changing the boxes from code stores nothing yet; the stored year stays 2024 until the
        // workshop is chosen.
        QCOMPARE(pw::ReadWorkingPeriod().year, QStringLiteral("2024"));
        chooseWorkshop(screen, 1);
        QCOMPARE(names(ds), QStringList({"二车间丙"}));
        QCOMPARE(pw::ReadWorkingPeriod().year, QStringLiteral("2030"));
        QCOMPARE(pw::ReadWorkingPeriod().month, QStringLiteral("11"));

        // Leaving the month box stores it too.
        screen.cbMonth()->setFocus();
        screen.cbMonth()->setEditText(QStringLiteral("5"));
        // Moving the focus away is what triggers the store, which is why the month box was given
        // the focus first. The typed 5 is stored as 05.
        screen.CheckBox1()->setFocus();
        QCOMPARE(pw::ReadWorkingPeriod().month, QStringLiteral("05"));

        // A row being edited when another workshop is chosen is saved in its own workshop.
        QVERIFY(ds->edit());
        QVERIFY(ds->setValue(QStringLiteral("Memo"), QStringLiteral("备'注%")));
        // The edited row has to be saved before the list changes, with its own GroupID 2 and not
        // the newly chosen 1.
        chooseWorkshop(screen, 0);
        QCOMPARE(names(ds), QStringList({"在职甲"}));
        QCOMPARE(row(pw::MainConnection(),
                     QStringLiteral("select GroupID, Memo from TEmployee where Employee = '二车间丙'")),
                 QVariantList({2, "备'注%"}));

        // A row that cannot be saved keeps the workshop (and the check box) where they were.
        QVERIFY(ds->edit());
        // An empty name makes the save fail, which blocks each action that would have to read the
        // list again.
        QVERIFY(ds->setValue(QStringLiteral("Employee"), QString()));
        chooseWorkshop(screen, 1);
        QCOMPARE(prompter->messages(), QStringList({QStringLiteral("请输入姓名")}));
        QCOMPARE(screen.currentGroupId().toInt(), 1);
        // The helper had already moved the box to index 1, so the screen must put it back to match
        // the workshop still shown.
        QCOMPARE(screen.DBLookupComboBox2()->currentIndex(), 0);
        QCOMPARE(ds->state(), DataSet::State::Edit);
        screen.CheckBox1()->click();
        QVERIFY(!screen.CheckBox1()->isChecked());
        QCOMPARE(ds->state(), DataSet::State::Edit);
        // Drops the row that cannot be saved before the screen is destroyed.
        ds->cancel();
    }

    void withoutWorkshopsNothingOpens()
    {
        // Has to happen before the screen is constructed, because the constructor picks the first
        // workshop.
        exec(pw::MainConnection(), QStringLiteral("delete from TGroup"));
        // An employee exists, so the closed list is due to the missing workshop and not to an
        // empty table.
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        TFEmployee screen;
        showAndActivate(&screen);
        QVERIFY(!screen.employeeDataSet()->isActive());
        QCOMPARE(screen.DBLookupComboBox2()->count(), 0);
        QVERIFY(screen.currentGroupId().isNull());
        screen.CheckBox1()->click();
        QVERIFY(!screen.employeeDataSet()->isActive());
        // Reopening without a workshop returns false and shows no message; callers have to check
        // the result.
        QVERIFY(!screen.reopenEmployees());
        insertFromGrid(screen);
        QVERIFY(!screen.employeeDataSet()->isActive());
        QVERIFY(prompter->messages().isEmpty());
    }

    // The grid's keys as the guide gives them: Down on the last row and Insert add a row, at the end where its
    // number sorts; after choosing from a dictionary drop-down the arrows move on at once.
    void gridKeysAddRowsAndWorkAfterADropDown()
    {
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        addEmployee(1, QStringLiteral("002"), QStringLiteral("李四"));
        TFEmployee screen;
        showAndActivate(&screen);
        DataSet* ds = screen.employeeDataSet();
        pw::DbGrid* grid = screen.DBGridEh1();
        grid->setFocus();
        // Record numbers start at 1, so this is the last of the two rows, where Down adds a row
        // and does not move.
        QVERIFY(ds->setRecNo(2));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(ds->recNo(), 3);
        QCOMPARE(ds->value(QStringLiteral("EmployeeNo")).toString(), QStringLiteral("003"));
        // Escape gives up the new row, and the count falls back to 2.
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(ds->recordCount(), 2);

        // Starting from the first row shows that Insert puts the new row at the end, as record 3,
        // and not next to the current one.
        QVERIFY(ds->setRecNo(1));
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(ds->recNo(), 3);
        QCOMPARE(names(ds), (QStringList{"张三", "李四", ""}));

        // F4 on 类别 opens its drop-down; Enter takes an entry; the arrow then moves to 工种 without a Tab.
        QVERIFY(grid->setCurrentField(QStringLiteral("EmpTypeName")));
        QTest::keyClick(grid, Qt::Key_F4);
        QListWidget* list = screen.dictDropDown();
        QTRY_VERIFY(list->isVisible());
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(list->currentItem());
        // Read before Return closes the list. Taking the text from the list keeps the test
        // independent of which entry Down lands on.
        const QString chosen = list->currentItem()->text();
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(ds->value(QStringLiteral("EmpType")).toString(), chosen);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        // The key goes to whatever widget has the focus and not straight to the grid, as a real
        // key press would. Sent to the grid, it would pass even if the focus had been lost.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(grid->currentFieldName(), QStringLiteral("JobsName"));
        ds->cancel();
    }

    void dictionaryDropDowns()
    {
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        TFEmployee screen;
        showAndActivate(&screen);
        DataSet* ds = screen.employeeDataSet();
        pw::DbGrid* grid = screen.DBGridEh1();

        // Browsing: the drop-down does not change the row.
        QVERIFY(grid->setCurrentField(QStringLiteral("EmpTypeName")));
        // In a row that is only being browsed the button neither opens the list nor starts an
        // edit.
        grid->clickEditButton();
        QVERIFY(!screen.dictDropDown()->isVisible());
        QCOMPARE(ds->state(), DataSet::State::Browse);

        // Editing: the cell's button lists the class's entries; a click stores the entry's name.
        QVERIFY(ds->edit());
        grid->clickEditButton();
        QListWidget* list = screen.dictDropDown();
        QVERIFY(list->isVisible());
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown, QStringList({"正式工", "临时工", "学徒"}));
        // The rectangle is in the viewport's coordinates, so the click below must be sent to the
        // viewport and not to the list.
        const QRect item = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QVERIFY(!list->isVisible());
        QCOMPARE(ds->value(QStringLiteral("EmpType")).toString(), QStringLiteral("临时工"));
        QCOMPARE(ds->displayText(QStringLiteral("EmpTypeName")), QStringLiteral("临时工"));

        // Picks an entry by its position without opening the list. Position 4 exists for JobsName
        // but lies past the end for dimissionTypeName, where the call returns false and the
        // earlier choice stays.
        QVERIFY(screen.chooseDictEntry(QStringLiteral("JobsName"), 4));
        QVERIFY(screen.chooseDictEntry(QStringLiteral("dimissionTypeName"), 2));
        QVERIFY(!screen.chooseDictEntry(QStringLiteral("dimissionTypeName"), 4));
        QCOMPARE(ds->displayText(QStringLiteral("JobsName")), QStringLiteral("杂工"));
        QCOMPARE(ds->displayText(QStringLiteral("dimissionTypeName")), QStringLiteral("自动离职"));
        QVERIFY(ds->post());

        // The way of leaving is stored as the entry's ID, as text (a file's column would take a number too; a
        // server's text column holds nothing else).
        const QVariant id =
            row(pw::MainConnection(), QStringLiteral("select ID from tDicDtl where DictName = '自动离职'")).value(0);
        // EmpType and Jobs hold the entry's name, while dimissionType holds the entry's ID,
        // converted to text here for the comparison.
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select EmpType, Jobs, dimissionType from TEmployee")),
                 QVariantList({"临时工", "杂工", id.toString()}));
        // SQLite keeps a type with each stored value, and typeof() reveals it. The function is
        // SQLite's own, so the check is left out on a server.
        if (!pwtest::onServer())
            QCOMPARE(scalar(pw::MainConnection(), QStringLiteral("select typeof(dimissionType) from TEmployee")),
                     QVariant(QStringLiteral("text")));
        // Read back from the file, the looked-up names show again.
        QVERIFY(screen.reopenEmployees());
        QCOMPARE(ds->displayText(QStringLiteral("dimissionTypeName")), QStringLiteral("自动离职"));
        QCOMPARE(ds->displayText(QStringLiteral("JobsName")), QStringLiteral("杂工"));
    }

    void exportsAndImportWindow()
    {
        addEmployee(1, QStringLiteral("001"), QStringLiteral("张三"));
        addEmployee(1, QStringLiteral("002"), QStringLiteral("李'四%"));
        TFEmployee screen;
        QTemporaryDir out;
        // The names are queued and handed out in order: the first export takes the .xlsx name, the
        // second the .odt name.
        prompter->pushFileName(out.filePath(QStringLiteral("list.xlsx")));
        prompter->pushFileName(out.filePath(QStringLiteral("list.odt")));
        screen.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.at(0).endsWith(QStringLiteral(".xlsx")));
        pw::WorkbookReader reader;
        QVERIFY2(reader.open(opened.at(0)), qPrintable(reader.errorString()));
        pw::WorksheetTable sheet;
        QVERIFY(reader.readSheet(reader.sheetNames().value(0), sheet));
        // Guards the at() calls below, which need row 3 to exist: title, headings and two
        // employees make four rows.
        QVERIFY(sheet.rows.size() >= 4);
        // Titled after the screen and its workshop, and so is the proposed file name.
        QCOMPARE(sheet.rows.at(0).value(1), QStringLiteral("员工录入 一车间"));
        // The recorded dir field holds the whole proposed path, so its end shows the suggested
        // file name.
        QVERIFY(prompter->calls().first().dir.endsWith(QStringLiteral("/员工录入 一车间.xlsx")));
        QCOMPARE(sheet.rows.at(1).mid(0, 2), QStringList({"代号", "姓名"}));
        QCOMPARE(sheet.rows.at(3).mid(0, 2), QStringList({"002", "李'四%"}));

        screen.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened.at(1).endsWith(QStringLiteral(".odt")));
        QVERIFY(QFileInfo(opened.at(1)).size() > 0);

        // No import window registered: nothing happens.
        QPushButton* importButton = screen.findChild<QPushButton*>(QStringLiteral("Button2"));
        importButton->click();
        QVERIFY(prompter->messages().isEmpty());

        // Registered: it is shown, not modal, and finds this screen's rows to save through.
        QPointer<QWidget> shownImport;
        // Only the way to build the window is registered here; CreateLongLivedDialogs() below
        // makes it. The Qt::Window flag keeps it a window of its own although it has a parent.
        pw::RegisterLongLivedDialog(QStringLiteral("TFImportEmp"), [](QWidget* parent) -> QWidget* {
            auto* w = new QWidget(parent, Qt::Window);
            w->setObjectName(QStringLiteral("FImportEmp"));
            return w;
        });
        QWidget host;
        pw::CreateLongLivedDialogs(&host);
        importButton->click();
        QWidget* import = pw::LongLivedDialog(QStringLiteral("TFImportEmp"));
        QVERIFY(import && import->isVisible());
        QVERIFY(!import->isModal());
        QCOMPARE(TFEmployee::instance()->employeeDataSet(), screen.employeeDataSet());
        // The windows are destroyed while their parent host still exists. The empty registration
        // that follows keeps this test's window out of later tests.
        pw::DestroyLongLivedDialogs();
        pw::RegisterLongLivedDialog(QStringLiteral("TFImportEmp"), {});
    }

    void importSavesThroughTheScreensSteps()
    {
        addEmployee(1, QStringLiteral("041"), QStringLiteral("张三"));
        TFEmployee screen;
        screen.meYear()->setText(QStringLiteral("2026"));
        screen.cbMonth()->setEditText(QStringLiteral("02"));
        // What the employee import does: reopen the list, append, fill in, save.
        QVERIFY(screen.reopenEmployees());
        DataSet* ds = screen.employeeDataSet();
        QVERIFY(ds->append());
        // append() proposes a number just as the grid's Insert key does: 041 is the highest, so
        // the new row gets 042.
        QCOMPARE(ds->value(QStringLiteral("EmployeeNo")).toString(), QStringLiteral("042"));
        QVERIFY(ds->setValue(QStringLiteral("Employee"), QStringLiteral("Lee")));
        QVERIFY(ds->setValue(QStringLiteral("Availability"), true));
        QVERIFY(ds->post());
        // Saving from code passes through the same steps as saving from the grid: the workshop is
        // the current one, the period comes from the boxes, and the Latin name is its own code.
        QCOMPARE(row(pw::MainConnection(),
                     QStringLiteral("select EmployeeNo, GroupID, YearMonth, py from TEmployee where Employee = 'Lee'")),
                 QVariantList({"042", 1, "2026-02", "Lee"}));
        // The employee rows accept the key criteria; the workshop data set does not, and a null
        // pointer is answered with false.
        QVERIFY(pw::UseKeyUpdateCriteria(ds));
        QVERIFY(!pw::UseKeyUpdateCriteria(screen.adotGroup()));
        QVERIFY(!pw::UseKeyUpdateCriteria(nullptr));
    }
};

// Supplies main() with a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestEmployee)
#include "TestEmployee.moc"
