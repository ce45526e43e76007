// The pay rules from the pay screen: the dialog stores a setting from a month and a column's rule (a bad value is
// refused with its message and nothing stored), and "重新计算本列" recomputes the current rule column only. The
// workers' fields and attendance are typed in their dialog and stored all or nothing; the tax sheet is exported.
#include "TestMonthPayFixture.h"
#include "payroll/UMonthPay.h"
#include "payroll/UPayFields.h"
#include "payroll/UPayRules.h"
#include "payroll/rules/PayRuleStore.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "workbook/WorkbookReader.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using pw::TFMonthPay;
using pw::TFPayFields;
using pw::TFPayRules;

using namespace paytest;

class TestPayRulesScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;

    static void choose(QComboBox* box, const QString& data)
    {
        const int i = box->findData(data);
        QVERIFY2(i >= 0, qPrintable(data));
        box->setCurrentIndex(i);
    }

    static void saveSetting(TFPayRules& d, const char* name, const QString& value, const char* month = "03")
    {
        choose(d.settingBox(), QLatin1String(name));
        d.valueEdit()->setText(value);
        d.yearEdit()->setText(QStringLiteral("2024"));
        d.monthEdit()->setText(QLatin1String(month));
        QTest::mouseClick(d.saveSettingButton(), Qt::LeftButton);
    }

    // Types into a cell through its editor, as the office does.
    static void type(TFPayFields& d, int row, int column, const QString& text)
    {
        QTableWidgetItem* item = d.grid()->item(row, column);
        QVERIFY(item);
        d.grid()->setCurrentItem(item);
        d.grid()->editItem(item);
        auto* editor = d.grid()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        // Key events carry Latin-1 only; other text arrives as an input method would give it.
        bool latin = true;
        for (const QChar ch : text)
            latin = latin && ch.unicode() < 0x80;
        if (latin)
            QTest::keyClicks(editor, text);
        else
            editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits on the next turn of the event loop
        QTRY_COMPARE(item->text(), text);
        QTRY_VERIFY(!d.grid()->viewport()->findChild<QLineEdit*>());  // closed, so the next edit finds its own
    }

    static QVariant stored(const QString& sql, qint64 who) { return scalar(db(), sql, {who}); }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }
    void init() { f_ = std::make_unique<Fixture>(); }
    void cleanup() { f_.reset(); }

    void dialogStoresSettingsAndRules()
    {
        TFPayRules d;
        d.show();
        saveSetting(d, "minimum-wage", QStringLiteral("2000"));
        QCOMPARE(d.gridSettings()->rowCount(), 1);
        QCOMPARE(d.gridSettings()->item(0, 0)->text(), QStringLiteral("月最低工资标准"));
        QCOMPARE(d.gridSettings()->item(0, 1)->text(), QStringLiteral("2024-03"));
        QCOMPARE(d.gridSettings()->item(0, 2)->text(), QStringLiteral("2000"));

        // Refused: a rate over 1, the text of a base. The message is shown, nothing stored.
        saveSetting(d, "pension-rate", QStringLiteral("8"));
        saveSetting(d, "si-base-floor", QStringLiteral("三千"));
        QCOMPARE(f_->prompter.messages().size(), 2);
        QVERIFY2(f_->prompter.messages().at(0).contains(QStringLiteral("不能大于 1")),
                 qPrintable(f_->prompter.messages().at(0)));
        QVERIFY(f_->prompter.messages().at(1).contains(QStringLiteral("必须是数字")));
        QCOMPARE(count(db(), QStringLiteral("TPaySetting")), 1);
        QCOMPARE(d.gridSettings()->rowCount(), 1);

        d.columnBox()->setValue(5);
        choose(d.ruleBox(), QStringLiteral("minimum-topup"));
        QTest::mouseClick(d.setRuleButton(), Qt::LeftButton);
        QCOMPARE(d.gridColumns()->rowCount(), 1);
        QCOMPARE(d.gridColumns()->item(0, 1)->text(), QStringLiteral("保底工资补差"));
        // A second column for the same rule is refused.
        d.columnBox()->setValue(6);
        QTest::mouseClick(d.setRuleButton(), Qt::LeftButton);
        QCOMPARE(d.gridColumns()->rowCount(), 1);
        QVERIFY(f_->prompter.messages().last().contains(QStringLiteral("一个规则只能用一列")));
    }

    // The pay run tops 王五 (no piece work, base 900) up to the minimum; typed over, "重新计算本列" puts the rule's
    // amount back in that column and leaves a typed column as typed.
    void recomputeTheCurrentColumn()
    {
        QString message;
        QVERIFY(pw::StorePaySetting(db(), QStringLiteral("minimum-wage"), QStringLiteral("2000"),
                                    pw::YearMonth(2024, 1), &message));
        QVERIFY(pw::StorePayColumnRule(db(), 5, pw::PayRule::MinimumTopUp, &message));
        TFMonthPay screen;
        screen.show();
        auto* grid = child<pw::DbGrid>(&screen, "DBGridEh1");
        child<QLineEdit>(&screen, "meYear")->setText(QStringLiteral("2024"));
        QTest::mouseClick(child<QPushButton>(&screen, "bbGet"), Qt::LeftButton);
        const auto topUp = [&](qint64 who) {
            return scalar(db(), QStringLiteral("SELECT \"5\" FROM TPay WHERE EmployeeID = ?"), {who}).toDouble();
        };
        QCOMPARE(topUp(f_->wang), 1100.0);  // 2,000 − 900
        QCOMPARE(topUp(f_->zhang), 0.0);    // 1,000 + 1,523.50
        exec(db(), QStringLiteral("UPDATE TPay SET \"5\" = 7, \"1\" = 30 WHERE EmployeeID = ?"), {f_->wang});
        grid->dataSet()->refresh();

        // On a typed column: nothing is recomputed, the office is told why.
        QVERIFY(grid->setCurrentField(QStringLiteral("1")));
        screen.findChild<QAction*>(QStringLiteral("actRecomputeColumn"))->trigger();
        QVERIFY(f_->prompter.messages().last().contains(QStringLiteral("手工录入的列不重新计算")));
        QCOMPARE(topUp(f_->wang), 7.0);

        QVERIFY(grid->setCurrentField(QStringLiteral("5")));
        screen.findChild<QAction*>(QStringLiteral("actRecomputeColumn"))->trigger();
        QVERIFY2(f_->prompter.messages().last().contains(QStringLiteral("已重新计算 3 人的“保底工资补差”")),
                 qPrintable(f_->prompter.messages().last()));
        // 900 + 30 typed (杂工 is not marked as earnings for the minimum): still 1,100.
        QCOMPARE(topUp(f_->wang), 1100.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"1\" FROM TPay WHERE EmployeeID = ?"), {f_->wang}).toDouble(),
                 30.0);
    }

    // Typed per worker and saved: attendance for the month, the fields from the month on. A refused value names
    // the worker and takes back the whole save, also the rows that were good.
    void fieldsDialogStoresAllOrNothing()
    {
        const QString days =
            QStringLiteral("SELECT DaysWorked || '/' || DaysDue FROM TAttendance WHERE EmployeeID = ?");
        const QString base =
            QStringLiteral("SELECT SiBase FROM TEmployeePay WHERE EmployeeID = ? AND FromMonth = '2024-03'");
        TFPayFields d(pw::YearMonth(2024, 3), f_->g1);
        d.show();
        // 一车间 only, in sheet order.
        QCOMPARE(d.grid()->rowCount(), 2);
        QCOMPARE(d.rowOf(f_->li), -1);
        const int zhang = d.rowOf(f_->zhang), wang = d.rowOf(f_->wang);
        QCOMPARE(d.grid()->item(zhang, TFPayFields::ColName)->text(), QStringLiteral("张三"));

        type(d, zhang, TFPayFields::ColDue, QStringLiteral("22"));
        type(d, zhang, TFPayFields::ColWorked, QStringLiteral("21.5"));
        type(d, wang, TFPayFields::ColSiBase, QStringLiteral("4000"));
        d.grid()->item(zhang, TFPayFields::ColDeduct60000)->setCheckState(Qt::Checked);
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
        QVERIFY2(f_->prompter.messages().isEmpty(), qPrintable(f_->prompter.messages().join('\n')));
        QCOMPARE(
            stored(QStringLiteral("SELECT DaysWorked FROM TAttendance WHERE EmployeeID = ?"), f_->zhang).toDouble(),
            21.5);
        QCOMPARE(stored(QStringLiteral("SELECT DaysDue FROM TAttendance WHERE EmployeeID = ?"), f_->zhang).toDouble(),
                 22.0);
        QCOMPARE(stored(base, f_->wang).toDouble(), 4000.0);
        QCOMPARE(stored(QStringLiteral("SELECT Deduct60000 FROM TEmployeePay WHERE EmployeeID = ?"), f_->zhang).toInt(),
                 1);
        // Only what was changed is stored: 王五 has no attendance, 张三 no base.
        QCOMPARE(count(db(), QStringLiteral("TAttendance")), 1);
        QVERIFY(stored(QStringLiteral("SELECT SiBase FROM TEmployeePay WHERE EmployeeID = ?"), f_->zhang).isNull());
        // Read back as stored.
        QCOMPARE(d.grid()->item(wang, TFPayFields::ColSiBase)->text(), QStringLiteral("4000.00"));
        QCOMPARE(d.grid()->item(zhang, TFPayFields::ColWorked)->text(), QStringLiteral("21.5"));
        const QString daysBefore = stored(days, f_->zhang).toString();

        // Each refusal: a good change of 张三's days beside the bad value, which must not be stored either.
        struct Case {
            const char* name;
            int column;  // of 王五's row
            const char* text;
            const char* message;
        };
        const Case cases[] = {
            {"days worked over days due", TFPayFields::ColWorked, "23", "大于应出勤天数"},
            {"text in a base", TFPayFields::ColSiBase, "四千", "必须是数字"},
            {"negative deduction", TFPayFields::ColSpecial, "-100", "王五"},
        };
        for (const Case& c : cases) {
            d.reload();
            f_->prompter.clear();
            type(d, zhang, TFPayFields::ColWorked, QStringLiteral("20"));
            if (c.column == TFPayFields::ColWorked)
                type(d, wang, TFPayFields::ColDue, QStringLiteral("22"));
            type(d, wang, c.column, QString::fromUtf8(c.text));
            QTest::mouseClick(d.saveButton(), Qt::LeftButton);
            QVERIFY2(f_->prompter.messages().size() == 1, c.name);
            QVERIFY2(f_->prompter.messages().first().contains(QString::fromUtf8(c.message)),
                     qPrintable(f_->prompter.messages().first()));
            QCOMPARE(stored(days, f_->zhang).toString(), daysBefore);
            QCOMPARE(count(db(), QStringLiteral("TAttendance")), 1);
            QCOMPARE(stored(base, f_->wang).toDouble(), 4000.0);
        }

        // A closed month: refused, nothing stored.
        exec(db(),
             QStringLiteral(
                 "INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy) VALUES ('2024-03', 1, ?, 'test')"),
             {QStringLiteral("2024-04-01T10:00:00")});
        d.reload();
        f_->prompter.clear();
        type(d, wang, TFPayFields::ColSiBase, QStringLiteral("5000"));
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
        QVERIFY2(f_->prompter.messages().size() == 1
                     && f_->prompter.messages().first().contains(QStringLiteral("已结账")),
                 qPrintable(f_->prompter.messages().join('\n')));
        QCOMPARE(stored(base, f_->wang).toDouble(), 4000.0);
    }

    // "导出个税表..." writes the month's tax sheet as the command does: refused before the pay run, then read back
    // with the base typed in the dialog.
    void exportTheTaxSheet()
    {
        TFMonthPay screen;
        screen.show();
        child<QLineEdit>(&screen, "meYear")->setText(QStringLiteral("2024"));
        auto* act = screen.findChild<QAction*>(QStringLiteral("actTaxSheet"));
        QVERIFY(act);
        const QString book = f_->dir.filePath(QStringLiteral("tax.xlsx"));
        f_->prompter.pushFileName(book);
        act->trigger();
        QVERIFY2(f_->prompter.messages().last().contains(QStringLiteral("请先计算工资")),
                 qPrintable(f_->prompter.messages().last()));
        QVERIFY(!QFile::exists(book));

        QString message;
        QVERIFY(
            pw::StoreEmployeePay(db(), f_->wang, {QStringLiteral("4000"), {}, {}}, pw::YearMonth(2024, 1), &message));
        QTest::mouseClick(child<QPushButton>(&screen, "bbGet"), Qt::LeftButton);
        f_->prompter.pushFileName(f_->dir.filePath(QStringLiteral("tax")));  // the suffix is added
        act->trigger();
        QVERIFY2(f_->prompter.messages().last().contains(QStringLiteral("已导出 3 人的个税表")),
                 qPrintable(f_->prompter.messages().last()));
        pw::WorkbookReader reader;
        pw::WorksheetTable table;
        QVERIFY2(reader.open(book), qPrintable(reader.errorString()));
        QVERIFY(reader.readSheet(reader.sheetNames().first(), table));
        QStringList head, wang;
        for (const QStringList& row : table.rows) {
            if (row.contains(QStringLiteral("缴费基数")))
                head = row;
            if (row.contains(QStringLiteral("王五")))
                wang = row;
        }
        QVERIFY2(!head.isEmpty() && !wang.isEmpty(), "header and 王五's row");
        QCOMPARE(wang.value(head.indexOf(QStringLiteral("缴费基数"))).toDouble(), 4000.0);
        QCOMPARE(wang.value(head.indexOf(QStringLiteral("本月收入"))).toDouble(), 900.0);
    }
};

QTEST_MAIN(TestPayRulesScreen)
#include "TestPayRulesScreen.moc"
