// The pay rules from the pay screen: the dialog stores a setting from a month and a column's rule (a bad value is
// refused with its message and nothing stored), and "重新计算本列" recomputes the current rule column only.
#include "TestMonthPayFixture.h"
#include "payroll/UMonthPay.h"
#include "payroll/UPayRules.h"
#include "payroll/rules/PayRuleStore.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using pw::TFMonthPay;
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
};

QTEST_MAIN(TestPayRulesScreen)
#include "TestPayRulesScreen.moc"
