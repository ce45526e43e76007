#include "masterdata/UGroup.h"

#include "masterdata/ScreenParts.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/RecordInspector.h"

#include <QHBoxLayout>
#include <QTimer>

namespace pw {

QPointer<TFGroup> TFGroup::s_instance;

TFGroup::TFGroup(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FGroup"));
    setWindowTitle(QStringLiteral("车间录入"));
    resize(640, 420);

    m_adotGroup = new pw::DataSet(pw::MainConnection(), this);
    m_adotGroup->setObjectName(QStringLiteral("adotGroup"));

    QWidget* page = pw::AddScreenPage(this, QStringLiteral("车间录入"), &m_tabs);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    m_DBGridEh1 = pw::NewScreenGrid(page);
    m_DBGridEh1->setFixedWidth(193);
    row->addWidget(m_DBGridEh1);
    m_dxDBInspector1 = pw::NewScreenInspector(page);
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
    pw::HideKeyField(*m_adotGroup, QStringLiteral("GroupID"));
    if (pw::Field* f = m_adotGroup->findField(QStringLiteral("GroupName"))) {
        f->label = QStringLiteral("车间名称");
        f->displayWidth = 10;
    }
    pw::ShowOneField(m_DBGridEh1, m_dxDBInspector1, m_adotGroup,
                     pw::GridColumn(QStringLiteral("GroupName"), QStringLiteral("车间名称"), 170));
    // A screen just opened is the one the tool bar's navigator works on.
    pw::AttachToMainWindow(m_adotGroup, m_DBGridEh1);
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

}  // namespace pw
