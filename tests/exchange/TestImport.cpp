// Imports of employees and procedures through the open target screens, with workbooks made by another program.
#include "TestSql.h"
#include "TestSupport.h"
#include "../workbook/XlsxFixture.h"
#include "exchange/rules/ImportCommands.h"
#include "exchange/rules/ImportRules.h"
#include "exchange/UImport.h"
#include "exchange/UImportEmp.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UStyle.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/ScriptedPrompter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSet>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using pw::ScriptedPrompter;
using pw::TFEmployee;
using pwtest::exec;
using pwtest::rows;

class TestImport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString data;  // the data file or server database the test works on
    std::unique_ptr<ScriptedPrompter> prompter;
    // Keeps the prompter installed and points to it, so it has to be released first.
    std::unique_ptr<pw::ScopedPrompter> scope;

    // QFINDTESTDATA gives an empty string when the file is not found, so a missing fixture shows
    // up as a workbook that does not open.
    static QString fixture(const char* name)
    {
        return QFINDTESTDATA(QStringLiteral("../fixtures/import/") + QString::fromUtf8(name));
    }
    // Assigns a worksheet column to a field by picking it in the field's list, as a user would.
    static void map(pw::ImportWindow& w, const char* list, const char* column)
    {
        auto* cb = w.findChild<QComboBox*>(QString::fromUtf8(list));
        QVERIFY(cb);
        const int i = cb->findText(QString::fromUtf8(column));
        // findText gives -1 for an unknown column, and index 0 is the entry that asks for a
        // choice, so a real column is above 0.
        QVERIFY(i > 0);
        cb->setCurrentIndex(i);
    }
    // Picks the first worksheet. The list must have at least two entries because the first is the
    // prompt to choose one.
    static void chooseSheet(pw::ImportWindow& w)
    {
        auto* cb = w.findChild<QComboBox*>(QStringLiteral("suiComTable"));
        QVERIFY(cb->count() >= 2);
        QCOMPARE(cb->itemText(0), QStringLiteral("请选择工作表"));
        cb->setCurrentIndex(1);
        // Setting the index from code does not emit activated(), which QComboBox keeps for a
        // choice by the user, so the signal is sent by hand to have the window load the sheet.
        Q_EMIT cb->activated(1);
    }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // Order matters: the data file has to be open before the rows are inserted. Being the first in
    // their tables, the workshop and the style can be addressed as number 1 in the tests.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QString err;
        data = pwtest::freshDataFile(*dir);
        QVERIFY2(pw::OpenDataFile(data, pw::MainConnectionName, &err), qPrintable(err));
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间')"));
        exec(pw::MainConnection(), QStringLiteral("insert into TStyle(StyleName, Seq) values('K100', 1)"));
        // The period that employees added through the screen are stored under, as "2024-03".
        pw::StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("03"));
        prompter = std::make_unique<ScriptedPrompter>();
        scope = std::make_unique<pw::ScopedPrompter>(prompter.get());
    }

    // Takes things down in reverse: the scope before the prompter it points to, and the connection
    // before the folder with its data file.
    void cleanup()
    {
        scope.reset();
        prompter.reset();
        pw::CloseDataFile(pw::MainConnectionName);
        dir.reset();
    }

    // A conversion gives either a value or nothing, and a mapped column is found by its name.
    // These rules decide which rows of a sheet can be imported.
    void conversions()
    {
        QCOMPARE(pw::ConvertCellText(QStringLiteral("6222020200112233"), QMetaType::QString)->toString(),
                 QStringLiteral("6222020200112233"));
        // Blanks around a number are ignored.
        QCOMPARE(pw::ConvertCellText(QStringLiteral(" 12.5 "), QMetaType::Double)->toDouble(), 12.5);
        QCOMPARE(pw::ConvertCellText(QStringLiteral("3"), QMetaType::LongLong)->toLongLong(), 3LL);
        QVERIFY(!pw::ConvertCellText(QString(), QMetaType::Double));
        QVERIFY(!pw::ConvertCellText(QStringLiteral("序号"), QMetaType::LongLong));
        // A fraction is refused for a whole-number field and not rounded.
        QVERIFY(!pw::ConvertCellText(QStringLiteral("2.5"), QMetaType::LongLong));
        QVERIFY(!pw::ConvertCellText(QStringLiteral("inf"), QMetaType::Double));
        // The name is trimmed before the search and the index counts from 0, so " F2 " is 1. The
        // prompt entry is no column and gives -1, meaning not mapped.
        QCOMPARE(pw::MappedColumnIndex({"F1", "F2"}, QStringLiteral(" F2 ")), 1);
        QCOMPARE(pw::MappedColumnIndex({"F1", "F2"}, QStringLiteral("请选择列")), -1);
    }

    void windowsHaveTheirControls()
    {
        pw::TFImport proc;
        QCOMPARE(proc.windowTitle(), QStringLiteral("导入"));
        pw::TFImportEmp emp;
        QCOMPARE(emp.windowTitle(), QStringLiteral("人员导入"));
        for (const char* name :
             {"suiSeq", "suiProName", "suiCorlor", "suiPrice", "suiUnitlayer", "suiSec", "suiTestPrice"}) {
            auto* cb = proc.findChild<QComboBox*>(QString::fromUtf8(name));
            QVERIFY2(cb, name);
            // The first entry asks for a choice, so a field that nobody touches counts as not
            // mapped. map() relies on this position.
            QCOMPARE(cb->itemText(0), QStringLiteral("请选择列"));
        }
        for (const char* name :
             {"suiEmployeeNo", "suiEmployee", "suiSalary", "suiBank", "suiAccountNo", "suiJobsName", "suiMobilePhone"})
            QVERIFY2(emp.findChild<QComboBox*>(QString::fromUtf8(name)), name);
        QVERIFY(proc.findChild<QLineEdit*>(QStringLiteral("eExcelFileName"))->isReadOnly());
        // The window is never shown, so isVisible() would be false in any case; isHidden() tells
        // that the bar itself was hidden.
        QVERIFY(proc.findChild<QProgressBar*>(QStringLiteral("suiBar"))->isHidden());
        QCOMPARE(pw::ImportWindow::fileFilters(),
                 QStringLiteral("Excel97-2003 数据文件 (*.xls);;Excel2007 数据文件 (*.xlsx *.xls)"));
    }

    // Either format under either filter: the reader goes by the content, not the name.
    void eitherFormatUnderEitherFilter_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("filter");
        // Three files under two filters give six rows; the tag carries both so that a failing pair
        // can be told apart.
        for (const char* f : {"employees.xls", "employees.xlsx", "employees_xlsx_named.xls"}) {
            QTest::newRow(QByteArray(f).append(" 97").constData())
                << fixture(f) << QStringLiteral("Excel97-2003 数据文件 (*.xls)");
            QTest::newRow(QByteArray(f).append(" 2007").constData())
                << fixture(f) << QStringLiteral("Excel2007 数据文件 (*.xlsx *.xls)");
        }
    }
    void eitherFormatUnderEitherFilter()
    {
        QFETCH(QString, file);
        QFETCH(QString, filter);
        // Catches a fixture that was not found before the window is asked to open an empty name.
        QVERIFY(!file.isEmpty());
        pw::TFImportEmp w;
        // The dialog gives the file; the scripted prompter cannot pick a filter, so open as the dialog would.
        QVERIFY(w.openWorkbook(file, filter.startsWith(QLatin1String("Excel2007"))));
        chooseSheet(w);
        QCOMPARE(w.worksheet().columnNames.size(), 7);
        QCOMPARE(w.worksheet().rows.size(), 5);
        auto* grid = w.findChild<QTableView*>(QStringLiteral("DBGridEh2"));
        QCOMPARE(grid->model()->columnCount(), 7);
        QCOMPARE(grid->model()->rowCount(), 5);
        QCOMPARE(grid->columnWidth(6), 120);
        // Seven columns and the prompt entry in front of them.
        QCOMPARE(w.findChild<QComboBox*>(QStringLiteral("suiSalary"))->count(), 8);
    }

    void damagedWorkbookIsRefusedWithItsMessage()
    {
        pw::TFImportEmp w;
        // The refusal is reported in two ways, by the result and by one message, and leaves the
        // list of sheets empty.
        QVERIFY(!w.openWorkbook(fixture("damaged.xlsx"), true));
        QCOMPARE(prompter->messages().size(), 1);
        QVERIFY(!prompter->messages().first().isEmpty());
        QCOMPARE(w.findChild<QComboBox*>(QStringLiteral("suiComTable"))->count(), 0);
        // A cancelled dialog changes nothing.
        prompter->pushFileName(QString());
        // With an empty file name from the dialog the click must leave the name box as it was,
        // still showing the refused file.
        w.suiButton3Click();
        QVERIFY(
            w.findChild<QLineEdit*>(QStringLiteral("eExcelFileName"))->text().endsWith(QLatin1String("damaged.xlsx")));

        // The data file itself is refused before it is read: reading it would drop the engine's locks on it.
        if (pwtest::onServer())
            QSKIP("a data file's own path (the rest ran)");
        // Drops the earlier message so that the count below belongs to the next refusal alone.
        prompter->clear();
        QVERIFY(!w.openWorkbook(dir->filePath(QStringLiteral("data.db")), true));
        QCOMPARE(prompter->messages().size(), 1);
        QVERIFY2(prompter->messages().first().contains(QStringLiteral("正在使用的数据文件")),
                 qPrintable(prompter->messages().first()));
    }

    // Title row, empty salary (skipped), empty name ("请输入姓名"), numbered from the workshop, card digits kept.
    void employeesThroughTheScreen()
    {
        exec(pw::MainConnection(),
             QStringLiteral(
                 "insert into TEmployee(GroupID, EmployeeNo, Employee, Availability) values(1, '007', '老赵', 1)"));
        TFEmployee screen;
        pw::TFImportEmp w;
        w.setTarget(&screen);
        QVERIFY(w.openWorkbook(fixture("employees.xlsx"), true));
        chooseSheet(w);
        map(w, "suiEmployee", "F2");
        map(w, "suiSalary", "F3");
        map(w, "suiBank", "F4");
        map(w, "suiAccountNo", "F5");
        map(w, "suiMobilePhone", "F7");
        w.suiButton1Click();
        // The title row does not convert to a salary, 李四 has none: both skipped without a message; the nameless
        // row brings the screen's message.
        QCOMPARE(prompter->messages(), QStringList{QStringLiteral("请输入姓名")});
        QCOMPARE(w.lastAdded(), 2);
        QCOMPARE(w.lastRefusals().size(), 3);
        const auto got = rows(pw::MainConnection(),
                              QStringLiteral("select EmployeeNo, Employee, Salary, AccountNo, YearMonth, GroupID, PY "
                                             "from TEmployee where Employee <> '老赵' order by EmployeeNo"));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0][0].toString(), QStringLiteral("008"));
        QCOMPARE(got[0][1].toString(), QStringLiteral("张三"));
        QCOMPARE(got[0][2].toDouble(), 1500.0);
        QCOMPARE(got[0][3].toString(), QStringLiteral("622202020011"));
        QCOMPARE(got[0][4].toString(), QStringLiteral("2024-03"));
        QCOMPARE(got[0][5].toInt(), 1);
        QCOMPARE(got[0][6].toString(), QStringLiteral("ZHANGSAN"));
        QCOMPARE(got[1][0].toString(), QStringLiteral("009"));
        QCOMPARE(got[1][2].toDouble(), 1800.5);
        QVERIFY(w.findChild<QProgressBar*>(QStringLiteral("suiBar"))->isHidden());
        // The rows not added are listed in the window by their sheet rows, with the reasons, to copy.
        QVERIFY(!w.refusalList()->isHidden());
        QCOMPARE(w.refusalList()->toPlainText(),
                 QStringLiteral("未导入的行：\n") + w.lastRefusals().join(QLatin1Char('\n')));
        QVERIFY2(w.refusalList()->toPlainText().contains(QStringLiteral("请输入姓名")),
                 qPrintable(w.refusalList()->toPlainText()));
        QVERIFY(w.lastRefusals().first().startsWith(QStringLiteral("第1行: ")));
        QCOMPARE(w.lastBarValue(), 3);  // the two rows skipped at a required field do not move the bar
        QVERIFY(screen.isEnabled());
        QCOMPARE(screen.employeeDataSet()->state(), pw::DataSet::State::Browse);
    }

    // "取消" during the import: the rows saved so far stay, the rest is not read, no half row.
    void importStoppedHalfWayKeepsTheRowsSaved()
    {
        // Records the message first and then runs onMessage while the import is still waiting for
        // message() to return. That lets a test act in the middle of an import, as a user does
        // between two rows.
        struct StoppingPrompter : ScriptedPrompter {
            std::function<void()> onMessage;
            void message(const QString& text, const QString& caption, Icon icon) override
            {
                ScriptedPrompter::message(text, caption, icon);
                if (onMessage)
                    onMessage();
            }
        } stopping;
        // Declared after the prompter it installs, so it is destroyed first, while that prompter
        // still exists.
        pw::ScopedPrompter scoped(&stopping);
        TFEmployee screen;
        pw::TFImportEmp w;
        w.setTarget(&screen);
        QVERIFY(w.openWorkbook(fixture("employees.xlsx"), true));
        chooseSheet(w);
        map(w, "suiEmployee", "F2");
        map(w, "suiSalary", "F3");
        // The callback presses the cancel button of the window that is importing, so the stop
        // arrives from inside the import's own call.
        stopping.onMessage = [&w] { w.suiButton2Click(); };  // the nameless fourth row brings a message
        w.suiButton1Click();
        QCOMPARE(stopping.messages(), QStringList{QStringLiteral("请输入姓名")});
        // Of the two employees that a full run adds, 张三 stands before the nameless row and stays.
        // The other comes after it and is not read.
        QCOMPARE(w.lastAdded(), 1);
        QCOMPARE(rows(pw::MainConnection(), QStringLiteral("select Employee, Salary from TEmployee")),
                 (QList<QVariantList>{{QStringLiteral("张三"), 1500.0}}));
        QVERIFY(!w.isImporting());
        QCOMPARE(screen.employeeDataSet()->state(), pw::DataSet::State::Browse);
        QVERIFY(screen.isEnabled());
    }

    // The screen is destroyed at the end of the inner block while the window lives on, so the
    // import has to notice that its target is gone instead of using it.
    void closedTargetAddsNothing()
    {
        pw::TFImportEmp w;
        {
            TFEmployee screen;
            w.setTarget(&screen);
        }
        QVERIFY(w.openWorkbook(fixture("employees.xls"), false));
        chooseSheet(w);
        map(w, "suiEmployee", "F2");
        w.suiButton1Click();
        QCOMPARE(rows(pw::MainConnection(), QStringLiteral("select count(*) from TEmployee"))[0][0].toInt(), 0);
    }

    // With ProID mapped the title row is skipped; without, it becomes a procedure named after its cell.
    // Empty price skips, empty colour does not; the second 鞋面 is added and removed again with the message.
    void proceduresThroughTheScreen_data()
    {
        // Whether ProID is mapped decides the fate of the title row, because its text does not
        // convert to a number. The price is mapped in the same case, so the row without a price is
        // skipped only there.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("mapProId");
        QTest::newRow("xls with ProID") << fixture("procedures.xls") << true;
        QTest::newRow("xlsx without ProID") << fixture("procedures.xlsx") << false;
    }
    void proceduresThroughTheScreen()
    {
        QFETCH(QString, file);
        QFETCH(bool, mapProId);
        pw::TFStyle screen;
        screen.show();
        // Procedures are stored under the screen's current style, so one must be selected before
        // the import; the query below looks for StyleID 1.
        QVERIFY(screen.currentStyleId().isValid());
        pw::TFImport w;
        w.setTarget(&screen);
        QVERIFY(w.openWorkbook(file, false));
        chooseSheet(w);
        if (mapProId)
            map(w, "suiSeq", "F1");
        map(w, "suiProName", "F2");
        map(w, "suiCorlor", "F3");
        if (mapProId)
            map(w, "suiPrice", "F4");
        map(w, "suiSec", "F6");
        w.suiButton1Click();
        // The duplicate is refused by the screen in both cases, whatever the mapping.
        QCOMPARE(prompter->messages(), QStringList{QStringLiteral("鞋面已经存在!")});
        const auto got = rows(pw::MainConnection(),
                              QStringLiteral("select ProID, ProName, Color, UnitPrice, UnitNumber, sec from TProcedure "
                                             "where StyleID = 1 order by ProID"));
        QStringList names;
        for (const auto& r : got)
            names << r[1].toString();
        if (mapProId) {
            // 鞋带 has no price: skipped.
            QCOMPARE(names, (QStringList{"鞋面", "鞋底"}));
            QCOMPARE(got[1][2].toString(), QString());  // empty colour, row imported
            QCOMPARE(got[1][3].toDouble(), 0.8);
        } else {
            // With neither ProID nor price mapped, nothing in the title row or in 鞋带 fails to
            // convert, so both come in and the list has four entries.
            QCOMPARE(names, (QStringList{"部件名称", "鞋面", "鞋底", "鞋带"}));
            QCOMPARE(got[1][3].toDouble(), 0.0);  // UnitPrice not mapped: the screen's default
            QCOMPARE(got[1][5].toDouble(), 12.5);
        }
        // The numbers run from 1 without a gap, so the duplicate that was added and removed has
        // not used one up.
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i][0].toInt(), i + 1);  // numbered at the end of the list
            QCOMPARE(got[i][4].toInt(), 1);
        }
        // The list on the screen must agree with the table, which shows that the removed duplicate
        // is gone from both.
        QCOMPARE(screen.procedureDataSet()->recordCount(), got.size());
    }

    void manyRefusalsCanBeCollected()
    {
        TFEmployee screen;
        pw::TFImportEmp w;
        w.setTarget(&screen);
        QVERIFY(w.openWorkbook(fixture("employees.xlsx"), true));
        chooseSheet(w);
        // With this column as the name, four of the five rows are nameless, enough to go past the
        // three messages shown one by one.
        map(w, "suiEmployee", "F1");  // the 代号 column: empty for every row but the title
        // Accepts the offer to collect the remaining refusals; queued before the import that will
        // ask.
        prompter->pushAnswer(pw::Prompter::Button::Yes);
        w.suiButton1Click();
        // 3 shown one by one, then the offer, then the fourth in one list at the end.
        QCOMPARE(prompter->questions().size(), 1);
        const QStringList msgs = prompter->messages();
        QCOMPARE(msgs.size(), 4);
        QCOMPARE(msgs.mid(0, 3), QStringList(3, QStringLiteral("请输入姓名")));
        // In the collected list a refusal needs its row number, since it is no longer shown while
        // that row is being imported.
        QVERIFY(msgs[3].contains(QStringLiteral("第5行: 请输入姓名")));
        // The added row is the title: its cell is ordinary text, and with no salary mapped nothing
        // refuses it.
        QCOMPARE(w.lastAdded(), 1);
    }

    // Text fields take every digit of a 16-digit number cell and the text a number's format shows ("007"),
    // in both formats; the report names rows by the sheet's own numbers (a title and a header above).
    void commandLineKeepsShownNumbers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << fixture("shown-numbers.xlsx");
        QTest::newRow("xls") << fixture("shown-numbers.xls");
    }
    void commandLineKeepsShownNumbers()
    {
        QFETCH(QString, file);
        // The command writes to streams passed in, so the count of added rows and the refusals can
        // be checked as two separate texts.
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const int rc = pw::RunImportCommand(QStringLiteral("import-employees"),
                                            {data, "--workshop", "1", "--year", "2024", "--month", "3", "--file", file,
                                             "--sheet", "employees", "--map", "EmployeeNo=F1", "Employee=F2",
                                             "AccountNo=F3", "Salary=F4", "MobilePhone=F5"},
                                            out, err);
        // Refused rows do not make the command fail; it returns 0 and lists them on the error
        // stream.
        QCOMPARE(rc, 0);
        QCOMPARE(outText.trimmed(), QStringLiteral("3"));
        QCOMPARE(errText, QStringLiteral("第1行: 基本工资“”不能导入\n第2行: 基本工资“基本工资”不能导入\n"));
        // Sorted by salary because the employee numbers are text, where "0012" comes before "007".
        QCOMPARE(
            rows(pw::MainConnection(),
                 QStringLiteral("select EmployeeNo, AccountNo, Salary, MobilePhone from TEmployee order by Salary")),
            (QList<QVariantList>{
                {QStringLiteral("007"), QStringLiteral("6222021234567891"), 1500.0, QStringLiteral("13800138000")},
                {QStringLiteral("0012"), QStringLiteral("6228480012345678"), 1800.5, QStringLiteral("13900139000")},
                {QStringLiteral("No.008"), QStringLiteral("4500000000000000"), 2000.0,
                 QStringLiteral("13700137000")}}));
    }

    // The window lists the first rows not added and counts the rest: a sheet of many refused rows once kept a
    // line for each in memory and in the list.
    void windowListsTheFirstRefusals()
    {
        const int rowsRefused = pw::ImportWindow::kRefusalsListed + 5;
        QByteArray sheet;
        for (int r = 1; r <= rowsRefused + 1; ++r) {
            const QByteArray n = QByteArray::number(r);
            sheet += "<row r=\"" + n + "\"><c t=\"inlineStr\"><is><t>员工" + n + "</t></is></c>"
                     + (r == rowsRefused + 1 ? QByteArray("<c><v>1500</v></c>")
                                             : QByteArray("<c t=\"inlineStr\"><is><t>x</t></is></c>"))
                     + "</row>";
        }
        const QString book = dir->filePath(QStringLiteral("refused.xlsx"));
        QVERIFY(pwtest::writeZip(book, pwtest::workbookParts(pwtest::sheetXml(sheet), {}, {}, "employees")));
        TFEmployee screen;
        pw::TFImportEmp w;
        w.setTarget(&screen);
        QVERIFY(w.openWorkbook(book, true));
        chooseSheet(w);
        map(w, "suiEmployee", "F1");
        map(w, "suiSalary", "F2");
        w.suiButton1Click();
        QCOMPARE(w.lastAdded(), 1);
        QCOMPARE(w.lastRefusedCount(), rowsRefused);
        QCOMPARE(w.lastRefusals().size(), pw::ImportWindow::kRefusalsListed);
        QVERIFY(w.lastRefusals().last().startsWith(QStringLiteral("第%1行: ").arg(pw::ImportWindow::kRefusalsListed)));
        QVERIFY(w.refusalList()->toPlainText().endsWith(
            QStringLiteral("……共%1行未导入，这里列出前%2行").arg(rowsRefused).arg(pw::ImportWindow::kRefusalsListed)));
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("lbResult"))
                    ->text()
                    .contains(QStringLiteral("未导入%1行").arg(rowsRefused)));
    }

    // A long sheet is imported in pieces (the data set forgets the rows it added every few hundred): every row
    // still arrives once, with its own values, the numbering of empty 代号s and the refusals going on across
    // the pieces; a workshop that already has employees keeps them.
    void commandLineImportsEveryRowOfALongSheet()
    {
        exec(pw::MainConnection(),
             QStringLiteral("insert into TEmployee(GroupID, EmployeeNo, Employee, Availability, YearMonth, Salary) "
                            "values(1, '0001', '老王', 1, '202403', 0.0)"));
        constexpr int kRows = 1200;
        QByteArray sheet;
        QList<QVariantList> expected{{QStringLiteral("0001"), QStringLiteral("老王"), 0.0}};
        for (int r = 1; r <= kRows; ++r) {
            const QByteArray n = QByteArray::number(r);
            const QString no = r % 100 == 0 ? QString() : QString::number(10000 + r);
            QByteArray row = "<row r=\"" + n + "\">";
            if (!no.isEmpty())
                row += "<c t=\"inlineStr\"><is><t>" + no.toUtf8() + "</t></is></c>";
            // Row 650 has no name: refused by the rule, and the rows after it still come in.
            if (r != 650)
                row += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>员工" + n + "</t></is></c>";
            row += "<c r=\"C" + n + "\"><v>" + QByteArray::number(1000 + r) + "</v></c></row>";
            sheet += row;
            if (r != 650)
                expected.append({no, QStringLiteral("员工%1").arg(r), double(1000 + r)});
        }
        const QString book = dir->filePath(QStringLiteral("long.xlsx"));
        QVERIFY(pwtest::writeZip(book, pwtest::workbookParts(pwtest::sheetXml(sheet), {}, {}, "employees")));
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(pw::RunImportCommand(QStringLiteral("import-employees"),
                                      {data, "--workshop", "1", "--year", "2024", "--month", "3", "--file", book,
                                       "--sheet", "employees", "--map", "EmployeeNo=F1", "Employee=F2", "Salary=F3"},
                                      out, err),
                 0);
        QCOMPARE(outText.trimmed(), QString::number(kRows - 1));
        QCOMPARE(errText, QStringLiteral("第650行: 请输入姓名\n"));
        QList<QVariantList> stored =
            rows(pw::MainConnection(),
                 QStringLiteral("select EmployeeNo, Employee, Salary from TEmployee order by EmployeeID"));
        // Empty 代号s were numbered, each one anew from the largest stored: they differ from each other.
        QSet<QString> numbered;
        for (int i = 0; i < stored.size() && i < expected.size(); ++i) {
            if (expected[i][0].toString().isEmpty()) {
                QVERIFY(!stored[i][0].toString().isEmpty());
                numbered.insert(stored[i][0].toString());
                stored[i][0] = expected[i][0];
            }
        }
        QCOMPARE(numbered.size(), kRows / 100);
        QCOMPARE(stored, expected);
    }

    // A refusal of the data file reads as the screens would say it, on the sheet's own row.
    void refusalsInTheUsersWords()
    {
        // As either engine reports them: the file engine's extended code, a server's SQLSTATE.
        const struct {
            const char* code;
            const char* words;
            const char* said;
        } refusals[] = {
            {"275", "CHECK constraint failed: TEmployee.Employee 最多 10 个字符", "姓名最多 10 个字"},
            {"23514",
             "ERROR:  new row for relation \"tprocedure\" violates check constraint \"TProcedure.ProName 最多 50 "
             "个字符\"\nDETAIL:  Failing row contains (1, x).",
             "部件名称最多 50 个字"},
            {"1299", "NOT NULL constraint failed: TEmployee.Employee", "请输入姓名"},
            {"23502",
             "ERROR:  null value in column \"employee\" of relation \"temployee\" violates not-null constraint",
             "请输入姓名"},
            {"2067", "UNIQUE constraint failed: TEmployee.Employee", "姓名已经存在"},
            {"23505",
             "ERROR:  duplicate key value violates unique constraint \"temployee_employee\"\nDETAIL:  Key "
             "(employee)=(张三) already exists.",
             "姓名已经存在"},
            {"778", "disk I/O error", "保存失败"},
        };
        for (const auto& r : refusals) {
            const QSqlError e({}, QString::fromUtf8(r.words), QSqlError::StatementError, QString::fromLatin1(r.code));
            QCOMPARE(pw::RefusalText(pw::DatabaseErrorOf(e), QStringLiteral("保存失败")), QString::fromUtf8(r.said));
        }

        const QString book = dir->filePath(QStringLiteral("long-name.xlsx"));
        QVERIFY(pwtest::writeZip(
            book,
            pwtest::workbookParts(
                pwtest::sheetXml(
                    "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>名单</t></is></c></row>"
                    "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>张三</t></is></c><c r=\"B3\"><v>1500</v></c></row>"
                    "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>一二三四五六七八九十壹</t></is></c><c "
                    "r=\"B4\"><v>1600</v></c></row>"),
                {}, {}, "employees")));
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(pw::RunImportCommand(QStringLiteral("import-employees"),
                                      {data, "--workshop", "1", "--year", "2024", "--month", "3", "--file", book,
                                       "--sheet", "employees", "--map", "Employee=F1", "Salary=F2"},
                                      out, err),
                 0);
        QCOMPARE(outText.trimmed(), QStringLiteral("1"));
        QCOMPARE(errText, QStringLiteral("第2行: 基本工资“名单”不能导入\n第4行: 姓名最多 10 个字\n"));
    }

    // 代号 mapped with an empty cell: numbered as the screen numbers a new employee. Run again, the same sheet adds
    // nothing twice (the same 代号 in the workshop), and says how many rows it skipped; a new row still comes in.
    void rerunSkipsRowsAlreadyImported()
    {
        const auto book = [&](const QByteArray& extraRows) {
            const QString path = dir->filePath(QStringLiteral("rerun.xlsx"));
            const QByteArray row1 = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>021</t></is></c><c r=\"B1\" "
                                    "t=\"inlineStr\"><is><t>张三</t></is></c><c r=\"C1\"><v>1500</v></c></row>";
            const QByteArray row2 = "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>李四</t></is></c><c "
                                    "r=\"C2\"><v>1600</v></c></row>";
            if (!pwtest::writeZip(
                    path, pwtest::workbookParts(pwtest::sheetXml(row1 + row2 + extraRows), {}, {}, "employees")))
                qFatal("no workbook");
            return path;
        };
        const auto run = [&](const QString& file, QString* errText) {
            QString outText;
            QTextStream out(&outText), err(errText);
            const int rc =
                pw::RunImportCommand(QStringLiteral("import-employees"),
                                     {data, "--workshop", "1", "--year", "2024", "--month", "3", "--file", file,
                                      "--sheet", "employees", "--map", "EmployeeNo=F1", "Employee=F2", "Salary=F3"},
                                     out, err);
            return rc == 0 ? outText.trimmed().toInt() : -1;
        };
        const QString first = book({});
        QString errText;
        QCOMPARE(run(first, &errText), 2);
        QCOMPARE(errText, QString());
        const QString employees = QStringLiteral("select EmployeeNo, Employee from TEmployee order by EmployeeNo");
        QCOMPARE(rows(pw::MainConnection(), employees),
                 (QList<QVariantList>{{QStringLiteral("021"), QStringLiteral("张三")},
                                      {QStringLiteral("022"), QStringLiteral("李四")}}));

        // The same sheet again, with one new row: only the new row is added.
        errText.clear();
        const QString second = book("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>030</t></is></c><c r=\"B3\" "
                                    "t=\"inlineStr\"><is><t>王五</t></is></c><c r=\"C3\"><v>1700</v></c></row>");
        QCOMPARE(run(second, &errText), 1);
        // 李四's empty 代号 tells nothing: her name in the workshop does.
        QVERIFY2(errText.contains(QStringLiteral("跳过 2 行：已经导入过")), qPrintable(errText));
        QCOMPARE(
            rows(pw::MainConnection(), QStringLiteral("select count(*) from TEmployee where Employee = '李四'"))[0][0]
                .toInt(),
            1);
        QCOMPARE(
            rows(pw::MainConnection(), QStringLiteral("select count(*) from TEmployee where Employee = '张三'"))[0][0]
                .toInt(),
            1);
        QCOMPARE(
            rows(pw::MainConnection(), QStringLiteral("select count(*) from TEmployee where Employee = '王五'"))[0][0]
                .toInt(),
            1);
    }

    // Procedures: the second run of a sheet skips every row already in the style (by 部件名称), with a count in
    // the window's result; two rows of one name within one run still meet the screen's duplicate check.
    void rerunOfProceduresInTheWindow()
    {
        pw::TFStyle screen;
        screen.show();
        QVERIFY(screen.currentStyleId().isValid());
        pw::TFImport w;
        w.setTarget(&screen);
        QVERIFY(w.openWorkbook(fixture("procedures.xlsx"), true));
        chooseSheet(w);
        map(w, "suiSeq", "F1");
        map(w, "suiProName", "F2");
        map(w, "suiPrice", "F4");
        w.suiButton1Click();
        const int added = w.lastAdded();
        QVERIFY2(added > 0,
                 qPrintable(prompter->messages().join(QLatin1Char('|')) + w.lastRefusals().join(QLatin1Char('|'))));
        QCOMPARE(w.lastSkipped(), 0);
        const auto count = [] {
            return rows(pw::MainConnection(), QStringLiteral("select count(*) from TProcedure"))[0][0].toInt();
        };
        const int stored = count();
        prompter->clear();
        w.suiButton1Click();
        QCOMPARE(w.lastAdded(), 0);
        QVERIFY(w.lastSkipped() >= added);
        QCOMPARE(count(), stored);
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("lbResult"))
                    ->text()
                    .contains(QStringLiteral("跳过已导入过的%1行").arg(w.lastSkipped())));
    }

    // A run that did not end (killed: its record left behind) is told of by the next run of the same sheet, which
    // then leaves no record of its own.
    void unfinishedRunIsToldOf()
    {
        const QString file = fixture("employees.xls");
        pw::ImportProgress killed(data, pw::ImportTargetKind::Employees, 1, file, QStringLiteral("employees"));
        QCOMPARE(killed.unfinishedAt(), 0);
        killed.start(1);
        killed.reached(4, true);
        QVERIFY(QFile::exists(killed.recordPath()));
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(pw::RunImportCommand(QStringLiteral("import-employees"),
                                      {data, "--workshop", "1", "--year", "2024", "--month", "4", "--file", file,
                                       "--sheet", "employees", "--map", "Employee=F2", "Salary=F3"},
                                      out, err),
                 0);
        QVERIFY2(errText.startsWith(QStringLiteral("上次导入这个工作表没有结束，停在第4行前后。")),
                 qPrintable(errText));
        QVERIFY(!QFile::exists(killed.recordPath()));
        // Another sheet, or another workshop, is another record.
        pw::ImportProgress other(data, pw::ImportTargetKind::Employees, 2, file, QStringLiteral("employees"));
        QVERIFY(other.recordPath() != killed.recordPath());
    }

    void commandLineImports()
    {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // The month on the command line is 4 while the stored period says 03; the records must
        // carry the one given here.
        const int rc = pw::RunImportCommand(QStringLiteral("import-employees"),
                                            {data, "--workshop", "1", "--year", "2024", "--month", "4", "--file",
                                             fixture("employees.xls"), "--sheet", "employees", "--map", "Employee=F2",
                                             "Salary=F3", "AccountNo=F5"},
                                            out, err);
        QCOMPARE(rc, 0);
        QCOMPARE(outText.trimmed(), QStringLiteral("2"));
        // One line for each refused row, and two added employees make up the five rows of the
        // sheet.
        QCOMPARE(errText.count(QLatin1Char('\n')), 3);
        QVERIFY(errText.contains(QStringLiteral("请输入姓名")));
        const auto got =
            rows(pw::MainConnection(),
                 QStringLiteral("select EmployeeNo, AccountNo, YearMonth from TEmployee order by EmployeeNo"));
        QCOMPARE(got.size(), 2);
        // No employee exists yet in this workshop, so the numbering begins at 001.
        QCOMPARE(got[0][0].toString(), QStringLiteral("001"));
        QCOMPARE(got[0][1].toString(), QStringLiteral("622202020011"));
        QCOMPARE(got[0][2].toString(), QStringLiteral("2024-04"));

        // The streams keep appending to the same strings, so these are emptied before the next
        // run.
        outText.clear();
        errText.clear();
        QCOMPARE(pw::RunImportCommand(QStringLiteral("import-procedures"),
                                      {data, "--style", "1", "--file", fixture("procedures.xlsx"), "--sheet",
                                       "procedures", "--map", "ProID=F1", "ProName=F2", "UnitPrice=F4"},
                                      out, err),
                 0);
        // 鞋面 and 鞋底 are added. The title has no usable number, 鞋带 has no price, and the second 鞋面
        // is already there.
        QCOMPARE(outText.trimmed(), QStringLiteral("2"));
        QVERIFY(errText.contains(QStringLiteral("鞋面已经存在!")));
        // The codes tell failures apart: 1 for a workbook that cannot be read, and 2 for arguments
        // such as those below, with an unknown field and no file named.
        QCOMPARE(pw::RunImportCommand(
                     QStringLiteral("import-procedures"),
                     {data, "--style", "1", "--file", fixture("damaged.xlsx"), "--sheet", "x", "--map", "ProName=F2"},
                     out, err),
                 1);
        QCOMPARE(pw::RunImportCommand(QStringLiteral("import-procedures"), {data, "--map", "Nope=F1"}, out, err), 2);
    }
};

// The import windows and the target screens are widgets, so a full application object is needed.
QTEST_MAIN(TestImport)
#include "TestImport.moc"
