// The earnings screen driven through its named controls: the month at opening, the literal name filter,
// month padding and the stored working period, the footers, and the grouped export read back.
#include "piecework/UEmpPro.h"

#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/GroupingGrid.h"
#include "exchange/DocumentOpener.h"
#include "ui/ScriptedPrompter.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "workbook/WorkbookReader.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QHeaderView>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <memory>

using namespace pw;
using pwtest::exec;
using pwtest::insert;

namespace {

// Records the file name the save dialog proposed.
class RecordingPrompter : public ScriptedPrompter {
public:
    // Holds the path from the latest save dialog, so the export test can check the suggested name
    // after the dialog has been answered.
    QString proposed;
    // Notes the proposal, then hands the call on to the base class, so the answer queued with
    // pushFileName still decides what the screen gets back.
    QString saveFileName(const QString& caption, const QString& dir, const QString& filters) override
    {
        proposed = dir;
        return ScriptedPrompter::saveFileName(caption, dir, filters);
    }
};

}  // namespace

// init() gives each test, and each data row of nameFilter, its own data file, stored period and
// open screen; cleanup() takes them down again. A test may therefore change rows or the month
// without touching the next one.
class TestEmpPro : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingListsTheWorkingMonthWithFooters();
    void nameFilter_data();
    void nameFilter();
    void monthPaddingAndWorkingPeriod();
    void badMonthKeepsRowsAndStoredPeriod();
    void groupedExportReadBack();
    void groupedViewShowsEveryCellWhole();
    void groupedPeopleFollowTheirInputCodes();
    void monthListsSeekTheMonthIndexAlone();

private:
    void query(const QString& name);

    QTemporaryDir m_dir;
    RecordingPrompter m_prompter;
    // Holds the address of m_prompter and so is declared after it: members are destroyed in
    // reverse order, the screen first, then this scope, then the prompter.
    std::unique_ptr<ScopedPrompter> m_scope;
    std::unique_ptr<TFEmpPro> m_screen;
};

void TestEmpPro::initTestCase()
{
    pwtest::isolateSettings();
}

void TestEmpPro::init()
{
    // The directory is shared by the whole run, so the counter gives every init() a new file name:
    // emppro1.db, emppro2.db and so on.
    static int n = 0;
    const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("emppro%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(path, MainConnectionName, &error), qPrintable(error));
    const qint64 g1 = insert(MainConnection(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"), {});
    const qint64 g2 = insert(MainConnection(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')"), {});
    const QString emp =
        QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability) VALUES (?, ?, ?, 1)");
    // The names serve the filter test: 王 stands first in one and last in another, and two more
    // contain a percent sign and a quote.
    const qint64 e1 = insert(MainConnection(), emp, {QStringLiteral("001"), QStringLiteral("王小明"), g1});
    const qint64 e2 = insert(MainConnection(), emp, {QStringLiteral("002"), QStringLiteral("小王"), g1});
    const qint64 e3 = insert(MainConnection(), emp, {QStringLiteral("003"), QStringLiteral("张三"), g2});
    const qint64 e4 = insert(MainConnection(), emp, {QStringLiteral("004"), QStringLiteral("百分%之"), g2});
    const qint64 e5 = insert(MainConnection(), emp, {QStringLiteral("005"), QStringLiteral("O'Neil"), g2});
    const qint64 style = insert(MainConnection(),
                                QStringLiteral("INSERT INTO TStyle (StyleName, Color, OfContract, TotalQuantity) "
                                               "VALUES ('K100', '黑', 'HT', 1000)"),
                                {});
    const QString proc = QStringLiteral(
        "INSERT INTO TProcedure (StyleID, ProID, ProName, Color, UnitPrice, UnitNumber) VALUES (?, ?, ?, '', ?, 1)");
    const qint64 p1 = insert(MainConnection(), proc, {style, 1, QStringLiteral("车面"), 1.5});
    const qint64 p2 = insert(MainConnection(), proc, {style, 2, QStringLiteral("打边"), 0.25});
    const QString task = QStringLiteral(
        "INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) VALUES (?, ?, ?, ?, ?, ?)");
    const QString month = QStringLiteral("2024-03");
    // The March rows add up to 10 + 4 + 6 + 8 + 2 + 1 = 31 pieces and 15 + 1 + 9 + 2 + 3 + 0.25 =
    // 30.25 in money. The footer and export checks rest on these sums, so a changed row here
    // changes them too.
    insert(MainConnection(), task, {e1, style, p1, 10, month, 1});
    insert(MainConnection(), task, {e1, style, p2, 4, month, 2});
    insert(MainConnection(), task, {e2, style, p1, 6, month, 3});
    insert(MainConnection(), task, {e3, style, p2, 8, month, 4});
    insert(MainConnection(), task, {e4, style, p1, 2, month, 5});
    insert(MainConnection(), task, {e5, style, p2, 1, month, 6});
    // The quantity is large on purpose: if April leaked into the March list, 31 would become 130.
    insert(MainConnection(), task, {e3, style, p1, 99, QStringLiteral("2024-04"), 1});  // another month

    // Stored before the screen is built, because the opening test expects year and month to be
    // filled in from it.
    StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("03"));
    m_prompter.clear();
    // In place before the screen exists, so a dialog raised while it opens is also answered by the
    // script.
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
    m_screen = std::make_unique<TFEmpPro>();
    m_screen->show();
    // The focus changes and cell widths checked later need a window that is really on display.
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
}

void TestEmpPro::cleanup()
{
    // The reverse of init(): the screen goes while its prompter and connection still exist, and
    // the data file is closed last.
    m_screen.reset();
    m_scope.reset();
    CloseDataFile(MainConnectionName);
}

// Types the name and clicks the real button, so the test goes through the same signal as a user.
// The month is left as it stands in its box.
void TestEmpPro::query(const QString& name)
{
    m_screen->leUserName()->setText(name);
    QTest::mouseClick(m_screen->Button1(), Qt::LeftButton);
}

void TestEmpPro::openingListsTheWorkingMonthWithFooters()
{
    QCOMPARE(m_screen->meYear()->text(), QStringLiteral("2024"));
    QCOMPARE(m_screen->cbMonth()->currentText(), QStringLiteral("03"));
    DataSet* ds = m_screen->ADOQuery1();
    // Nothing has been clicked yet: the screen ran its first query by itself and left out the
    // April row.
    QCOMPARE(ds->recordCount(), 6);
    DbGrid* grid = m_screen->DBGridEh1();
    QCOMPARE(grid->columns().size(), 15);
    QCOMPARE(grid->footerText(QStringLiteral("YearMonth")), QStringLiteral("合计"));
    QCOMPARE(grid->footerText(QStringLiteral("EmployeeNo")), QStringLiteral("6"));  // rows, not employees
    // Days and unit prices add up to nothing a clerk reads: no total under them.
    QCOMPARE(grid->footerText(QStringLiteral("Day")), QString());
    QCOMPARE(grid->footerText(QStringLiteral("UnitPrice")), QString());
    QCOMPARE(grid->footerSum(QStringLiteral("Quantity")), 31.0);
    // Both prices, 1.5 and 0.25, are exact in binary, so the expected 30.25 carries no rounding
    // error.
    QCOMPARE(grid->footerSum(QStringLiteral("QuantityPrice")),
             10 * 1.5 + 4 * 0.25 + 6 * 1.5 + 8 * 0.25 + 2 * 1.5 + 0.25);
    // The value is stored as 1.5; the five decimals come from the display format of the field.
    QCOMPARE(ds->displayTextAt(0, QStringLiteral("UnitPrice")), QStringLiteral("1.50000"));
    QCOMPARE(grid->cellParams(0, QStringLiteral("Employee")).background, QColor(224, 215, 176));
}

void TestEmpPro::nameFilter_data()
{
    // Each row pairs the typed text with the distinct employees expected from March. Their order
    // is free, since the test sorts both lists.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("employees");
    QTest::newRow("anywhere") << QStringLiteral("王") << QStringList{QStringLiteral("小王"), QStringLiteral("王小明")};
    QTest::newRow("empty") << QString()
                           << QStringList{QStringLiteral("O'Neil"), QStringLiteral("小王"), QStringLiteral("张三"),
                                          QStringLiteral("王小明"), QStringLiteral("百分%之")};
    // As a LIKE wildcard the sign would match all five people; taken literally it is found in one
    // name.
    QTest::newRow("percent is literal") << QStringLiteral("%") << QStringList{QStringLiteral("百分%之")};
    // As a wildcard the underscore would match any one character and so every name here. None
    // contains a real underscore, so the list must be empty.
    QTest::newRow("underscore is literal") << QStringLiteral("_") << QStringList{};
    QTest::newRow("quote") << QStringLiteral("'") << QStringList{QStringLiteral("O'Neil")};
    // Treated as plain text to look for, this occurs in no name and gives an empty list rather
    // than an SQL error or all the rows.
    QTest::newRow("statement text") << QStringLiteral("' OR 1=1 --") << QStringList{};
}

void TestEmpPro::nameFilter()
{
    QFETCH(QString, name);
    QFETCH(QStringList, employees);
    query(name);
    DataSet* ds = m_screen->ADOQuery1();
    QStringList got;
    for (int r = 0; r < ds->recordCount(); ++r)
        got << ds->valueAt(r, QStringLiteral("Employee")).toString();
    // 王小明 has two rows in March, so his name is collected twice before this.
    got.removeDuplicates();
    got.sort();
    employees.sort();
    QCOMPARE(got, employees);
    // An empty result is no error either: the rows that find nobody must not raise a message.
    QVERIFY(m_prompter.calls().isEmpty());
}

void TestEmpPro::monthPaddingAndWorkingPeriod()
{
    m_screen->cbMonth()->setCurrentText(QStringLiteral("4"));
    // The box has to gain the focus first, or the next line would not count as leaving it.
    m_screen->cbMonth()->setFocus();
    m_screen->leUserName()->setFocus();  // leaves the month box
    QCOMPARE(m_screen->cbMonth()->currentText(), QStringLiteral("04"));
    // Leaving the box does two things: it pads 4 to 04 and stores the padded month as the working
    // period.
    QCOMPARE(ReadWorkingPeriod().month, QStringLiteral("04"));
    QCOMPARE(m_screen->ADOQuery1()->recordCount(), 6);  // not re-queried until 查询
    query(QString());
    QCOMPARE(m_screen->ADOQuery1()->recordCount(), 1);

    // Queried without leaving the box: a month typed as 3 is March all the same.
    m_screen->cbMonth()->setCurrentText(QStringLiteral("3"));
    // The handler is called directly, so no focus change can pad the text beforehand. Rows are
    // stored under 2024-03, so an unpadded 2024-3 would find none.
    m_screen->Button1Click();
    QCOMPARE(m_screen->ADOQuery1()->recordCount(), 6);
}

void TestEmpPro::badMonthKeepsRowsAndStoredPeriod()
{
    // One value is a number outside 01 to 12, the other no number at all. Both must be refused
    // alike.
    for (const QString& bad : {QStringLiteral("13"), QStringLiteral("ab")}) {
        m_prompter.clear();
        m_screen->cbMonth()->setCurrentText(bad);
        m_screen->meYearExit();
        QCOMPARE(ReadWorkingPeriod().month, QStringLiteral("03"));
        query(QString());
        // One message comes from leaving the field and one from the query. The script is cleared
        // at the top of the loop, so the count starts afresh for each value.
        QCOMPARE(m_prompter.messages().size(), 2);
        // The refused query must not empty the list: the six March rows from the opening stay.
        QCOMPARE(m_screen->ADOQuery1()->recordCount(), 6);
    }
}

void TestEmpPro::groupedExportReadBack()
{
    m_screen->PageControl1()->setCurrentWidget(m_screen->gridMain());
    m_screen->gridMain()->setGroupFields({QStringLiteral("GroupName"), QStringLiteral("Employee")});
    // The old extension is given on purpose: the export is expected to append an x and write
    // grouped.xlsx, leaving no grouped.xls behind.
    const QString asked = m_dir.filePath(QStringLiteral("grouped.xls"));
    m_prompter.pushFileName(asked);
    QStringList opened;
    // Stands in for the real opener, so no outside program starts; it notes the path and reports
    // success.
    SetDocumentOpener([&opened](const QString& path) {
        opened << path;
        return true;
    });
    QTest::mouseClick(m_screen->bbPrint(), Qt::LeftButton);
    // Taken out before the first check, because a failing QVERIFY leaves the function at once and
    // the lambda would keep a reference to the dead local list.
    SetDocumentOpener({});
    QVERIFY2(m_prompter.proposed.endsWith(QStringLiteral("/2024年03月 分组统计.xlsx")),
             qPrintable(m_prompter.proposed));
    QVERIFY(m_prompter.texts(ScriptedPrompter::Kind::SaveFile).value(0).contains(QStringLiteral("*.xlsx")));
    const QString written = asked + QLatin1Char('x');
    QVERIFY(QFile::exists(written));
    QVERIFY(!QFile::exists(asked));
    QCOMPARE(opened, QStringList{written});  // shown once saved

    WorkbookReader reader;
    QVERIFY2(reader.open(written), qPrintable(reader.errorString()));
    WorksheetTable table;
    QVERIFY(reader.readSheet(reader.sheetNames().value(0), table));
    QCOMPARE(table.rows.value(0).value(0), QStringLiteral("年月"));
    QCOMPARE(table.rows.value(0).value(14), QStringLiteral("金额"));
    // Lines as the view shows them, groups in pinyin order (by character code 一 and 小 would come first):
    // 二车间 (er) before 一车间 (yi), people by their input codes (百分%之 BAIFEN, O'Neil, 张三 ZHANG; 王小明 WANG
    // before 小王 XIAO), six data rows in all.
    QStringList groupLines;
    int first = -1;
    for (int r = 1; r < table.rows.size(); ++r) {
        const QString text = table.rows.at(r).value(0).trimmed();
        if (text.startsWith(QStringLiteral("组别:")) || text.startsWith(QStringLiteral("姓名:"))) {
            // The second word of the line is the group's value; what follows it is cut off.
            groupLines << text.section(QLatin1Char(' '), 1, 1);
            if (first < 0 && text.contains(QStringLiteral("一车间")))
                first = r;
        }
    }
    QCOMPARE(groupLines, (QStringList{"二车间", "百分%之", "O'Neil", "张三", "一车间", "王小明", "小王"}));
    // 一车间: quantities 10 + 4 + 6, amounts 15 + 1 + 9, on its own line and on its "小计".
    QVERIFY(first > 0);
    // Column 13 is the quantity and column 14, the last of the fifteen, the amount.
    QCOMPARE(table.rows.value(first).value(13), QStringLiteral("20"));
    QCOMPARE(table.rows.value(first).value(14), QStringLiteral("25"));
    int dataRows = 0;
    bool workshopFooter = false;
    for (const QStringList& row : table.rows) {
        if (row.value(0) == QStringLiteral("2024-03"))
            ++dataRows;
        // No other subtotal has these figures: 二车间 comes to 11 and 5.25, 王小明 to 14 and 16, 小王 to 6
        // and 9. A match therefore proves the footer of 一车间.
        if (row.value(0).trimmed() == QStringLiteral("小计") && row.value(13) == QStringLiteral("20")
            && row.value(14) == QStringLiteral("25"))
            workshopFooter = true;
    }
    QCOMPARE(dataRows, 6);
    QVERIFY(workshopFooter);
    // The last line is the grand total of the month.
    QCOMPARE(table.rows.last().value(0), QStringLiteral("合计"));
    QCOMPARE(table.rows.last().value(13), QStringLiteral("31"));
    QCOMPARE(table.rows.last().value(14), QStringLiteral("30.25"));

    // A cancelled dialog writes nothing.
    QFile::remove(written);
    // The one queued file name was used up by the first export, so this dialog comes back
    // cancelled. The file was removed just before, so it would show if it were written again.
    QTest::mouseClick(m_screen->bbPrint(), Qt::LeftButton);
    QVERIFY(!QFile::exists(written));
}

// People are grouped in the order of the input codes the program gives them: 曾 read as the surname ZENG (after
// 王 and 小), not as the collator reads it (CENG, first); a lone 曾 in a given name stays CENG.
void TestEmpPro::groupedPeopleFollowTheirInputCodes()
{
    const QVariant g1 =
        pwtest::scalar(MainConnection(), QStringLiteral("SELECT GroupID FROM TGroup WHERE GroupName = '一车间'"));
    const QString emp =
        QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability) VALUES (?, ?, ?, 1)");
    const qint64 zeng = insert(MainConnection(), emp, {QStringLiteral("006"), QStringLiteral("曾小红"), g1});
    const qint64 wang = insert(MainConnection(), emp, {QStringLiteral("007"), QStringLiteral("王曾"), g1});
    const QVariant style = pwtest::scalar(MainConnection(), QStringLiteral("SELECT StyleID FROM TStyle"));
    const QVariant proc =
        pwtest::scalar(MainConnection(), QStringLiteral("SELECT ProcedureID FROM TProcedure WHERE ProID = 1"));
    const QString task = QStringLiteral(
        "INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) VALUES (?, ?, ?, ?, ?, ?)");
    insert(MainConnection(), task, {zeng, style, proc, 3, QStringLiteral("2024-03"), 7});
    insert(MainConnection(), task, {wang, style, proc, 2, QStringLiteral("2024-03"), 8});
    // The screen loaded its rows in init(), before these two people existed, so it must query
    // again.
    query(QString());
    m_screen->PageControl1()->setCurrentWidget(m_screen->gridMain());
    m_screen->gridMain()->setGroupFields({QStringLiteral("Employee")});
    QStringList people;
    for (const GroupingGrid::Line& l : m_screen->gridMain()->lines())
        if (l.kind == GroupingGrid::Line::Kind::Group)
            people << l.cells.value(0).section(QLatin1Char(' '), 1, 1);
    // The place of 王曾 shows the reading: WANGCENG sorts before WANGXIAOMING, while WANGZENG would
    // come after it. 曾小红 as ZENG falls between XIAO and ZHANG.
    QCOMPARE(people, (QStringList{"百分%之", "O'Neil", "王曾", "王小明", "小王", "曾小红", "张三"}));
}

// Grouped two levels deep, the month of the first column stays readable under the indent of the groups, and a
// large amount is not cut: every data and footer cell is as wide as its text, and every title too.
void TestEmpPro::groupedViewShowsEveryCellWhole()
{
    // In March this changes one row, at price 1.5: 123456.7 * 1.5 = 185185.05, the text looked for
    // below. The April row of day 1 changes too but is not listed.
    exec(MainConnection(), QStringLiteral("UPDATE TTaskList SET Quantity = 123456.7 WHERE Day = 1"), {});
    query(QString());
    m_screen->PageControl1()->setCurrentWidget(m_screen->gridMain());
    GroupingGrid* grid = m_screen->gridMain();
    grid->setGroupFields({QStringLiteral("GroupName"), QStringLiteral("Employee")});
    QTreeView* tree = grid->view();
    // Rows under a collapsed group have no visual rectangle, so everything is opened before
    // measuring.
    tree->expandAll();
    // Item text is drawn with the style's focus margin plus one pixel on either side; with a
    // metric of 2 that makes 6 pixels in all.
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    QAbstractItemModel* model = tree->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(tree->header()->sectionSize(c) >= tree->header()->fontMetrics().horizontalAdvance(title) + margin,
                 qPrintable(title));
    }
    int checked = 0;
    bool sawAmount = false;
    // A std::function because the lambda calls itself for the children. A failed check inside
    // returns from the current level only, but the test is still marked as failed.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            // A group line spans all columns, so the width of a single column does not limit it.
            // Its children are still visited below.
            if (!tree->isFirstColumnSpanned(r, parent)) {
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    const QModelIndex index = model->index(r, c, parent);
                    const QString text = index.data().toString();
                    if (text.isEmpty())
                        continue;
                    // A cell with a font of its own is measured in that font, since bold text, for
                    // one, is wider than the tree's normal font.
                    const QFontMetrics fm(index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>()
                                                                             : tree->font());
                    // The visual rectangle of the first column already leaves out the indent, so a
                    // month under two group levels is held to the narrower space it really has.
                    QVERIFY2(tree->visualRect(index).width() >= fm.horizontalAdvance(text) + margin,
                             qPrintable(QStringLiteral("%1 in column %2").arg(text).arg(c)));
                    sawAmount = sawAmount || text == QStringLiteral("185185.05");
                    ++checked;
                }
            }
            walk(model->index(r, 0, parent));
        }
    };
    walk(QModelIndex());
    QVERIFY(sawAmount);
    // Guards against a walk that passes because it met nothing: six data rows with more than ten
    // filled cells each already exceed 60.
    QVERIFY(checked > 6 * 10);
}

// The earnings list of a month, with or without a name, is read from the month index alone (the index carries
// every piece-work column the list shows): a seek on the month, never a pass over every month's rows.
void TestEmpPro::monthListsSeekTheMonthIndexAlone()
{
    if (pwtest::onServer())
        QSKIP("the file engine's query plans");
    for (const QString& name : {QString(), QStringLiteral("王")}) {
        // Created anew for each name, so the plan found below belongs to this query and not to the
        // one before.
        pwtest::StatementLog log(MainConnection());
        query(name);
        QVERIFY(m_screen->ADOQuery1()->recordCount() > 0);
        // SEARCH rules out a full scan, and COVERING means the table itself is not read. A column
        // added to the list but not to the index would make this fail.
        QVERIFY2(log.planned(QStringLiteral(R"(SEARCH \w+ USING COVERING INDEX TTaskList_Month \(YearMonth=\?\))")),
                 qPrintable(log.plans().join(QLatin1Char('\n'))));
    }
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestEmpPro)
#include "TestEmpPro.moc"
