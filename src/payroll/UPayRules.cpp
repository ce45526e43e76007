/*
 * Lists the stored pay settings and the pay columns that have a calculation rule, and lets the
 * user store one setting or one column's rule at a time. Both grids are for display; entries are
 * made in the row of boxes under each. A button's handler turns the boxes into values, hands them
 * to the store functions and, on success, calls reload() to fill both grids anew from the
 * database. Refusals are shown through the Prompter and leave the grids and boxes as they are.
 */
#include "payroll/UPayRules.h"

#include "payroll/rules/PayRuleStore.h"
#include "payroll/rules/PayTitles.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "ui/Prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pw {

TFPayRules::TFPayRules(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FPayRules"));
    setWindowTitle(QStringLiteral("工资规则"));
    resize(720, 640);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("最低工资、社保公积金比例和基数、加班倍数、扣款上限由各地规定，按月生效；"
                                           "请按本地当年的标准设置，程序不自带任何标准。未设置的规则不计算。"),
                            this);
    note->setObjectName(QStringLiteral("Label1"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* settings = new QGroupBox(QStringLiteral("设置（自某月起生效）"), this);
    auto* sl = new QVBoxLayout(settings);
    m_gridSettings = new QTableWidget(0, 3, settings);
    m_gridSettings->setObjectName(QStringLiteral("gridSettings"));
    m_gridSettings->setHorizontalHeaderLabels(
        {QStringLiteral("设置"), QStringLiteral("起始月份"), QStringLiteral("值")});
    m_gridSettings->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Cells cannot be edited in place, since nothing reads them back; a value is changed through
    // the boxes below.
    m_gridSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sl->addWidget(m_gridSettings, 1);
    auto* row = new QHBoxLayout;
    m_cbSetting = new QComboBox(settings);
    m_cbSetting->setObjectName(QStringLiteral("cbSetting"));
    // The caption is what the user sees, the name is the item's data; bbSaveSettingClick() stores
    // by the name, so a caption can change without touching stored settings.
    for (const PaySettingInfo& i : PaySettingInfos())
        m_cbSetting->addItem(i.caption, i.name);
    m_edValue = new QLineEdit(settings);
    m_edValue->setObjectName(QStringLiteral("edValue"));
    m_edValue->setPlaceholderText(QStringLiteral("如 2690 或 0.08"));
    // The working period is just the starting value of the year and month boxes. They take free
    // text, which is parsed when the setting is saved.
    const WorkingPeriod period = ReadWorkingPeriod();
    m_meYear = new QLineEdit(period.year, settings);
    m_meYear->setObjectName(QStringLiteral("meYear"));
    m_meYear->setMaximumWidth(60);
    m_edMonth = new QLineEdit(period.month, settings);
    m_edMonth->setObjectName(QStringLiteral("cbMonth"));
    m_edMonth->setMaximumWidth(40);
    m_bbSaveSetting = new QPushButton(QStringLiteral("保存设置"), settings);
    m_bbSaveSetting->setObjectName(QStringLiteral("bbSaveSetting"));
    row->addWidget(m_cbSetting, 1);
    row->addWidget(m_edValue);
    row->addWidget(new QLabel(QStringLiteral("自"), settings));
    row->addWidget(m_meYear);
    row->addWidget(new QLabel(QStringLiteral("年"), settings));
    row->addWidget(m_edMonth);
    row->addWidget(new QLabel(QStringLiteral("月起"), settings));
    row->addWidget(m_bbSaveSetting);
    sl->addLayout(row);
    layout->addWidget(settings, 1);

    auto* columns = new QGroupBox(QStringLiteral("工资项目的计算规则"), this);
    auto* cl = new QVBoxLayout(columns);
    m_gridColumns = new QTableWidget(0, 3, columns);
    m_gridColumns->setObjectName(QStringLiteral("gridColumns"));
    m_gridColumns->setHorizontalHeaderLabels({QStringLiteral("列"), QStringLiteral("标题"), QStringLiteral("规则")});
    m_gridColumns->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_gridColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cl->addWidget(m_gridColumns, 1);
    auto* crow = new QHBoxLayout;
    m_seColumn = new QSpinBox(columns);
    m_seColumn->setObjectName(QStringLiteral("seColumn"));
    // Pay columns are counted from 1 here and in the store call, whereas the arrays read in
    // reload() start at 0.
    m_seColumn->setRange(1, kPayColumnCount);
    m_cbRule = new QComboBox(columns);
    m_cbRule->setObjectName(QStringLiteral("cbRule"));
    // The cast needs the PayRule values to run from 0 to kPayRuleCount - 1 without gaps. The
    // rule's name goes along as data and is turned back into a PayRule in bbSetRuleClick().
    for (int r = 0; r < kPayRuleCount; ++r)
        m_cbRule->addItem(PayRuleCaption(PayRule(r)), PayRuleName(PayRule(r)));
    m_bbSetRule = new QPushButton(QStringLiteral("设为"), columns);
    m_bbSetRule->setObjectName(QStringLiteral("bbSetRule"));
    crow->addWidget(new QLabel(QStringLiteral("第"), columns));
    crow->addWidget(m_seColumn);
    crow->addWidget(new QLabel(QStringLiteral("列按"), columns));
    crow->addWidget(m_cbRule, 1);
    crow->addWidget(m_bbSetRule);
    cl->addLayout(crow);
    layout->addWidget(columns, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("bbClose"));
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Each of the two buttons stores its own group's boxes at once, so closing the dialog has
    // nothing left to save.
    connect(m_bbSaveSetting, &QPushButton::clicked, this, [this] { bbSaveSettingClick(); });
    connect(m_bbSetRule, &QPushButton::clicked, this, [this] { bbSetRuleClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Last, because it fills the two grids created above.
    reload();
}

// Reads settings, rules and titles completely before changing a grid, so a failure leaves both
// grids with their former rows rather than one new and one old.
void TFPayRules::reload()
{
    QSqlDatabase db = MainConnection();
    QString message;
    QVector<PaySettingRow> rows;
    PayColumnRules rules;
    PayTitles titles;
    bool exists = false;
    // The reads stop at the first that fails, so message holds that one's reason. The exists flag
    // is required by ReadPayTitles but not used here.
    if (!ListPaySettings(db, rows, &message) || !ReadPayColumnRules(db, rules, &message)
        || !ReadPayTitles(db, titles, &exists, &message)) {
        Prompter::instance().message(message, {}, Prompter::Icon::Warning);
        return;
    }
    m_gridSettings->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        // A stored name that FindPaySetting does not know is still listed, under the raw name in
        // place of a caption.
        const PaySettingInfo* info = FindPaySetting(rows.at(i).name);
        m_gridSettings->setItem(i, 0, new QTableWidgetItem(info ? info->caption : rows.at(i).name));
        m_gridSettings->setItem(i, 1, new QTableWidgetItem(rows.at(i).fromMonth));
        m_gridSettings->setItem(i, 2, new QTableWidgetItem(rows.at(i).value));
    }
    // Collects the numbers, from 1, of the columns whose rule is not Typed; a column set to Typed
    // drops out of the list at the next reload.
    QList<int> ruled;
    for (int k = 1; k <= kPayColumnCount; ++k)
        if (rules[size_t(k - 1)].rule != PayRule::Typed)
            ruled << k;
    m_gridColumns->setRowCount(int(ruled.size()));
    for (int i = 0; i < ruled.size(); ++i) {
        // The grid row is not the pay column: with rules on columns 3 and 7, row 1 shows column 7,
        // whose title and rule are at index 6.
        const int k = ruled.at(i);
        m_gridColumns->setItem(i, 0, new QTableWidgetItem(QString::number(k)));
        m_gridColumns->setItem(i, 1, new QTableWidgetItem(titles[size_t(k - 1)].title));
        m_gridColumns->setItem(i, 2, new QTableWidgetItem(PayRuleCaption(rules[size_t(k - 1)].rule)));
    }
}

// The month is parsed first, and the short-circuit keeps *from from being read when parsing
// failed. Either step leaves its reason in message, so one warning serves both.
void TFPayRules::bbSaveSettingClick()
{
    QString message;
    const std::optional<YearMonth> from = YearMonth::parse(m_meYear->text(), m_edMonth->text(), &message);
    if (!from
        || !StorePaySetting(MainConnection(), m_cbSetting->currentData().toString(), m_edValue->text(), *from,
                            &message)) {
        Prompter::instance().message(message, {}, Prompter::Icon::Warning);
        return;
    }
    reload();
}

// The name from the box must turn back into a PayRule before anything is stored; *rule is read
// only after that test. The rule box does not follow the column number, so what it shows is the
// rule to be set, not the column's present one.
void TFPayRules::bbSetRuleClick()
{
    QString message;
    const std::optional<PayRule> rule = PayRuleFromName(m_cbRule->currentData().toString());
    if (!rule || !StorePayColumnRule(MainConnection(), m_seColumn->value(), *rule, &message)) {
        Prompter::instance().message(message, {}, Prompter::Icon::Warning);
        return;
    }
    // Needed even for a single column, since the change can add a row to the grid or take one
    // away.
    reload();
}

}  // namespace pw
