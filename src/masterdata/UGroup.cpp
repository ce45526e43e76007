#include "masterdata/UGroup.h"

#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/RecordInspector.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QTimer>

namespace pw {

QString InspectorHint()
{
    return QStringLiteral("请单击我一下才能(F9 增加、F10 修改 F11存盘)");
}

}  // namespace pw

QPointer<TFGroup> TFGroup::s_instance;

TFGroup::TFGroup(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FGroup"));
    setWindowTitle(QStringLiteral("车间录入"));
    resize(640, 420);

    m_adotGroup = new pw::DataSet(pw::MainConnection(), this);
    m_adotGroup->setObjectName(QStringLiteral("adotGroup"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_tabs);
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("TabSheet1"));
    m_tabs->addTab(page, QStringLiteral("车间录入"));

    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    m_DBGridEh1 = new pw::DbGrid(page);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->setFixedWidth(193);
    m_DBGridEh1->setCellParamsHook(pw::DBGridEh1GetCellParams);
    row->addWidget(m_DBGridEh1);
    m_dxDBInspector1 = new pw::RecordInspector(page);
    m_dxDBInspector1->setObjectName(QStringLiteral("dxDBInspector1"));
    m_dxDBInspector1->setToolTip(pw::InspectorHint());
    row->addWidget(m_dxDBInspector1, 1);

    connect(m_dxDBInspector1, &pw::RecordInspector::entered, this, [this] { dxDBInspector1Enter(); });
    connect(m_adotGroup, &pw::DataSet::errorOccurred, this, [this] {
        // Only a failed save leaves the record in editing; a failed delete or refresh does not reload.
        const auto st = m_adotGroup->state();
        if (st == pw::DataSet::State::Edit || st == pw::DataSet::State::Insert)
            adotGroupPostError();
    });

    FormCreate();
    s_instance = this;
}

TFGroup::~TFGroup()
{
    // The main window lets go of the data set when it is destroyed (ScreenRegistry).
    if (s_instance == this)
        s_instance = nullptr;
}

TFGroup* TFGroup::instance()
{
    return s_instance.data();
}

void TFGroup::FormCreate()
{
    // All rows, in the table's own order.
    m_adotGroup->setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
    m_adotGroup->open();
    if (pw::Field* f = m_adotGroup->findField(QStringLiteral("GroupID"))) {
        f->visible = false;
        f->readOnly = true;
    }
    if (pw::Field* f = m_adotGroup->findField(QStringLiteral("GroupName"))) {
        f->label = QStringLiteral("车间名称");
        f->displayWidth = 10;
    }
    pw::DbGridColumn name;
    name.fieldName = QStringLiteral("GroupName");
    name.title = QStringLiteral("车间名称");
    name.width = 170;
    m_DBGridEh1->setColumns({name});
    m_DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    m_DBGridEh1->setDataSet(m_adotGroup);
    m_dxDBInspector1->setFieldNames({QStringLiteral("GroupName")});
    m_dxDBInspector1->setDataSet(m_adotGroup);
}

void TFGroup::dxDBInspector1Enter()
{
    pw::AttachToMainWindow(m_adotGroup, m_DBGridEh1);
    m_dxDBInspector1->setFont(pw::DisplayFont());
}

void TFGroup::adotGroupPostError()
{
    // The failing save is still running (its caller reports the database's message once it returns):
    // reload right after it, discarding the unsaved change.
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        m_adotGroup->close();
        m_adotGroup->open();
    });
}
