// The verification screen driven through its named controls: the style's boxes, the procedure list with its
// footers and colour, and the employee rows following the procedure row (keyboard included).
#include "piecework/Check.h"

#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace pw;
using pwtest::exec;
using pwtest::insert;

namespace {

// Takes the texts as displayed, in the data set's row order. That order is part of the check for
// procedures; for employee rows the result goes through sorted().
QStringList column(DataSet* ds, const QString& field)
{
    QStringList out;
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->displayTextAt(r, field);
    return out;
}

// The views behind the employee rows have no order of their own.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

}  // namespace

// Each test gets a fresh data file and a screen already shown. Style K100 has three procedures,
// one with work by two employees in two months, one with a single entry and one with none; K200
// has a procedure but no work at all. The tests choose a style and follow it from the boxes to the
// procedure rows, and from the current procedure to its employee rows.
class TestCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void styleFillsBoxesAndListsEveryProcedure();
    void employeeRowsFollowTheProcedureRowByKeyboard();
    void styleWithoutPieceWorkListsItsProceduresAtZero();
    void pickerChoosesTheStyle();

private:
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    // Declared last, so that it would also be destroyed before the scope and the prompter if
    // cleanup() had not done it.
    std::unique_ptr<TFCheck> m_screen;
    qint64 m_style = 0, m_empty = 0;
};

void TestCheck::initTestCase()
{
    pwtest::isolateSettings();
}

void TestCheck::init()
{
    // Keeps counting through the run, as init() is called once for each test and all data files
    // share one folder.
    static int n = 0;
    const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("check%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(path, MainConnectionName, &error), qPrintable(error));
    const qint64 group =
        insert(MainConnection(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"), {});
    const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability) "
                                       "VALUES (?, ?, ?, 1)");
    const qint64 ann = insert(MainConnection(), emp, {QStringLiteral("001"), QStringLiteral("安"), group});
    const qint64 bob = insert(MainConnection(), emp, {QStringLiteral("002"), QStringLiteral("博"), group});
    const QString style =
        QStringLiteral("INSERT INTO TStyle (StyleName, Color, OfContract, TotalQuantity) VALUES (?, ?, ?, ?)");
    m_style =
        insert(MainConnection(), style, {QStringLiteral("K100"), QStringLiteral("黑"), QStringLiteral("HT-7"), 500});
    m_empty =
        insert(MainConnection(), style, {QStringLiteral("K200"), QStringLiteral("白"), QStringLiteral("HT-8"), 80});
    const QString proc = QStringLiteral(
        "INSERT INTO TProcedure (StyleID, ProID, ProName, Color, UnitPrice, UnitNumber) VALUES (?, ?, ?, ?, ?, 1)");
    const qint64 p1 = insert(MainConnection(), proc, {m_style, 1, QStringLiteral("车面"), QStringLiteral("黑"), 1.25});
    const qint64 p2 = insert(MainConnection(), proc, {m_style, 2, QStringLiteral("打边"), QStringLiteral("黑"), 0.5});
    insert(MainConnection(), proc, {m_style, 3, QStringLiteral("包装"), QString(), 0.1});  // no piece-work yet
    insert(MainConnection(), proc, {m_empty, 1, QStringLiteral("上底"), QString(), 2.0});
    const QString task = QStringLiteral(
        "INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) VALUES (?, ?, ?, ?, ?, ?)");
    // Work on the first procedure is spread over two months and two employees, so that totals (30
    // + 20 = 50) differ from any single row.
    insert(MainConnection(), task, {ann, m_style, p1, 30, QStringLiteral("2024-01"), 5});
    insert(MainConnection(), task, {bob, m_style, p1, 20, QStringLiteral("2024-02"), 9});
    insert(MainConnection(), task, {bob, m_style, p2, 7, QStringLiteral("2024-02"), 10});

    m_prompter.clear();
    // In place before the screen is built, so that a dialog raised while it is being built or
    // shown would be recorded as well.
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
    m_screen = std::make_unique<TFCheck>();
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
}

void TestCheck::cleanup()
{
    // The screen goes first, while the prompter and the connection its data sets read from are
    // still there.
    m_screen.reset();
    m_scope.reset();
    CloseDataFile(MainConnectionName);
}

void TestCheck::styleFillsBoxesAndListsEveryProcedure()
{
    QCOMPARE(m_screen->DBLookupComboBox1()->count(), 2);
    // Before a style is chosen, both a data set not yet opened and one open without rows will do.
    QVERIFY(!m_screen->adoqTask()->isActive() || m_screen->adoqTask()->isEmpty());
    QVERIFY(m_screen->chooseStyle(m_style));
    QCOMPARE(m_screen->eNo()->text(), QStringLiteral("HT-7"));
    QCOMPARE(m_screen->eCount()->text(), QStringLiteral("500"));
    QCOMPARE(m_screen->eStyleColor()->text(), QStringLiteral("黑"));
    QVERIFY(m_screen->eNo()->isReadOnly() && m_screen->eCount()->isReadOnly());

    DataSet* task = m_screen->adoqTask();
    QCOMPARE(column(task, QStringLiteral("ProName")),
             (QStringList{QStringLiteral("车面"), QStringLiteral("打边"), QStringLiteral("包装")}));
    QCOMPARE(task->valueAt(0, QStringLiteral("AllQuantity")).toDouble(), 50.0);  // both months together
    // 50 pieces at 1.25 = 62.5.
    QCOMPARE(task->valueAt(0, QStringLiteral("Money")).toDouble(), 62.5);
    // A procedure nobody has done yet is listed at 0, so the prices add up to the style's.
    QCOMPARE(task->valueAt(2, QStringLiteral("AllQuantity")).toDouble(), 0.0);
    QCOMPARE(task->displayTextAt(2, QStringLiteral("AllQuantity")), QStringLiteral("0"));
    QCOMPARE(task->valueAt(2, QStringLiteral("Money")).toDouble(), 0.0);
    DbGrid* grid = m_screen->DBGridEh2();
    QCOMPARE(grid->footerText(QStringLiteral("ProName")), QStringLiteral("总价格"));
    // 1.25 + 0.5 + 0.1, the procedure without work included. QCOMPARE allows for rounding in
    // doubles, so the sum need not be exact to the last bit.
    QCOMPARE(grid->footerSum(QStringLiteral("UnitPrice")), 1.85);
    QCOMPARE(grid->footerSum(QStringLiteral("AllQuantity")), 57.0);
    // 62.5 for the first procedure, 7 x 0.5 = 3.5 for the second and 0 for the third.
    QCOMPARE(grid->footerSum(QStringLiteral("Money")), 66.0);

    // 车面 repriced from February on (as a dated price is stored): January's 30 stay at 1.25, February's 20 at 2.
    const qint64 p1 = task->valueAt(0, QStringLiteral("ProcedureID")).toLongLong();
    // Month 0000-00 sorts before every real month, so this row holds the price for all work up to
    // the next dated one.
    exec(MainConnection(),
         QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, '0000-00', 1.25)"),
         {p1});
    exec(MainConnection(),
         QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice) VALUES (?, '2024-02', 2)"),
         {p1});
    exec(MainConnection(), QStringLiteral("UPDATE TProcedure SET UnitPrice = 2 WHERE ProcedureID = ?"), {p1});
    // Choosing the style already chosen reads its rows again; the task and grid pointers taken
    // above stay in use.
    QVERIFY(m_screen->chooseStyle(m_style));
    // 37.5 + 40 = 77.5. The current price on all 50 pieces would give 100, so this tells apart a
    // price by month from a single one.
    QCOMPARE(task->valueAt(0, QStringLiteral("Money")).toDouble(), 30 * 1.25 + 20 * 2.0);
    QCOMPARE(task->valueAt(0, QStringLiteral("UnitPrice")).toDouble(), 2.0);  // the current price
    QCOMPARE(grid->cellParams(1, QStringLiteral("Color")).background, QColor(224, 215, 160));
    QCOMPARE(m_screen->DBGridEh1()->cellParams(0, QStringLiteral("Employee")).background, QColor(224, 215, 160));
    QVERIFY(grid->isReadOnly() && m_screen->DBGridEh1()->isReadOnly());
}

void TestCheck::employeeRowsFollowTheProcedureRowByKeyboard()
{
    QVERIFY(m_screen->chooseStyle(m_style));
    DataSet* rows = m_screen->adoqEmpProStyle();
    // The first procedure row is reached on opening.
    QCOMPARE(sorted(column(rows, QStringLiteral("Employee"))), sorted({QStringLiteral("安"), QStringLiteral("博")}));
    // The sum of the employee rows, 30 + 20, agrees with the total of the procedure they belong
    // to.
    QCOMPARE(m_screen->DBGridEh1()->footerSum(QStringLiteral("Quantity")), 50.0);

    DbGrid* grid = m_screen->DBGridEh2();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    // recNo() counts from 1, unlike the row numbers given to valueAt(), so 2 is the second
    // procedure.
    QCOMPARE(m_screen->adoqTask()->recNo(), 2);
    QCOMPARE(column(rows, QStringLiteral("Employee")), QStringList{QStringLiteral("博")});
    QCOMPARE(column(rows, QStringLiteral("YearMonth")), QStringList{QStringLiteral("2024-02")});
    QCOMPARE(rows->valueAt(0, QStringLiteral("Day")).toInt(), 10);
    // Going back brings the first procedure's two rows again: the rows are replaced at each move
    // and not added to.
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(rows->recordCount(), 2);
    // Moving between rows raises no message or question.
    QVERIFY(m_prompter.calls().isEmpty());
}

void TestCheck::styleWithoutPieceWorkListsItsProceduresAtZero()
{
    // K100 first, so that its employee rows are there to be left behind if the change of style did
    // not clear them.
    QVERIFY(m_screen->chooseStyle(m_style));
    QVERIFY(m_screen->chooseStyle(m_empty));
    QCOMPARE(m_screen->eNo()->text(), QStringLiteral("HT-8"));
    QCOMPARE(m_screen->eCount()->text(), QStringLiteral("80"));
    QCOMPARE(column(m_screen->adoqTask(), QStringLiteral("ProName")), QStringList{QStringLiteral("上底")});
    QCOMPARE(m_screen->adoqTask()->valueAt(0, QStringLiteral("AllQuantity")).toDouble(), 0.0);
    QCOMPARE(m_screen->DBGridEh2()->footerSum(QStringLiteral("UnitPrice")), 2.0);
    // A data set that is not open counts as having no rows, so either state passes.
    QCOMPARE(m_screen->adoqEmpProStyle()->isActive() ? m_screen->adoqEmpProStyle()->recordCount() : 0, 0);
    // The grid is checked apart from its data set, as it could go on showing rows the data set no
    // longer has.
    QCOMPARE(m_screen->DBGridEh1()->model()->rowCount(), 0);
    QVERIFY(m_prompter.calls().isEmpty());
}

void TestCheck::pickerChoosesTheStyle()
{
    // Starts at -1, a value the screen does not pass here, so that the 0 checked below proves both
    // that the picker was called and that no style was chosen yet.
    qint64 askedWith = -1;
    // The style goes in and out through the reference: the picker reads the current one, writes
    // the chosen one and returns true to have it taken.
    const CheckStylePicker before = SetCheckStylePicker([&](const QRect&, qint64& styleId) {
        askedWith = styleId;
        styleId = m_style;
        return true;
    });
    QTest::mouseClick(m_screen->bbFindStyle(), Qt::LeftButton);
    // Put back before the test ends, because the lambda refers to askedWith, a local that is gone
    // once the function returns.
    SetCheckStylePicker(before);
    QCOMPARE(askedWith, 0);
    QCOMPARE(m_screen->DBLookupComboBox1()->currentText(), QStringLiteral("K100"));
    // The picked style is loaded just as one chosen in the box: K100's three procedures are
    // listed.
    QCOMPARE(m_screen->adoqTask()->recordCount(), 3);
}

QTEST_MAIN(TestCheck)
#include "TestCheck.moc"
