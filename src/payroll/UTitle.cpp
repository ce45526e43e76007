#include "payroll/UTitle.h"

#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFTitle::TFTitle(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FTitle"));
    setWindowTitle(QStringLiteral("修改标题"));
    resize(860, 300);

    auto* layout = new QVBoxLayout(this);
    const char* notes[] = {"1到30 是标题名", "31到60 是 1到30对应的计算方式1 加 -1是减 0 是不计算",
                           "61到90 是 1到30对应的是否可视，true 可视 false 是不可视"};
    int n = 1;
    for (const char* text : notes) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(QStringLiteral("Label%1").arg(n++));
        layout->addWidget(label);
    }
    m_DBGrid1 = new pw::DbGrid(this);
    m_DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    layout->addWidget(m_DBGrid1, 1);

    auto* bottom = new QHBoxLayout;
    m_DBNavigator1 = new pw::DbNavigator(this);
    m_DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    m_DBNavigator1->setButtonVisible(pw::DbNavigator::Insert, false);
    m_DBNavigator1->setButtonVisible(pw::DbNavigator::Delete, false);
    bottom->addWidget(m_DBNavigator1);
    bottom->addStretch(1);
    m_Button1 = new QPushButton(QStringLiteral("确定"), this);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setAutoDefault(false);   // no action of its own; the window's close button closes the dialog
    bottom->addWidget(m_Button1);
    layout->addLayout(bottom);
}

TFTitle::~TFTitle() = default;

void TFTitle::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFTitle::MakeDataSet()
{
    // Made afresh on every show: the dialog lives as long as the program, while the connection it reads through
    // is replaced when the data file is compacted or reopened.
    delete m_ADOTable1;   // the grid and the navigator let go of it themselves
    m_ADOTable1 = new pw::DataSet(pw::MainConnection(), this);
    m_ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    m_ADOTable1->beforeInsert = [this](pw::DataSet& ds) { return ADOTable1BeforeInsert(ds); };
    m_ADOTable1->beforeDelete = [](pw::DataSet&) { return false; };
    m_ADOTable1->beforePost = [this](pw::DataSet& ds) { return ADOTable1BeforePost(ds); };
}

void TFTitle::FormShow()
{
    MakeDataSet();
    m_ADOTable1->setTable(QStringLiteral("TTitle"), QStringLiteral("ID"));
    if (!m_ADOTable1->open()) {
        pw::Prompter::instance().message(m_ADOTable1->lastError(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    for (const QString& name : {QStringLiteral("ID"), QStringLiteral("YearMonth")})
        if (pw::Field* f = m_ADOTable1->findField(name))
            f->visible = false;
    QVector<pw::DbGridColumn> columns = pw::DbGrid::columnsFromFields(*m_ADOTable1);
    for (pw::DbGridColumn& c : columns)
        c.width = 70;
    m_DBGrid1->setColumns(columns);
    m_DBGrid1->setDataSet(m_ADOTable1);
    m_DBNavigator1->setDataSet(m_ADOTable1);
}

void TFTitle::done(int result)
{
    // Closing drops what was not posted: the pay screen reads TTitle as stored.
    if (m_ADOTable1 && m_ADOTable1->isActive())
        m_ADOTable1->cancel();
    QDialog::done(result);
}

bool TFTitle::ADOTable1BeforePost(pw::DataSet& ds)
{
    // A sign other than 1, -1 or 0 would silently not count on the pay sheet: say so while it is typed.
    for (int k = 1; k <= 30; ++k) {
        const QVariant v = ds.value(QString::number(k + 30));
        if (v.isNull())
            continue;
        bool ok = false;
        const double sign = v.toDouble(&ok);
        if (!ok || (sign != 1 && sign != -1 && sign != 0)) {
            pw::Prompter::instance().message(
                QStringLiteral("第 %1 列的计算方式只能是 1（加）、-1（减）或 0（不计算）").arg(k + 30), {},
                pw::Prompter::Icon::Warning);
            return false;
        }
    }
    return true;
}

bool TFTitle::ADOTable1BeforeInsert(pw::DataSet&)
{
    return false;
}
