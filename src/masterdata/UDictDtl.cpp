#include "masterdata/UDictDtl.h"

#include "masterdata/ScreenParts.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"
#include "ui/RecordInspector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace pw {

QPointer<TFDictDtl> TFDictDtl::s_instance;

TFDictDtl::TFDictDtl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FDictDtl"));
    setWindowTitle(QStringLiteral("数字字典"));
    resize(640, 420);

    m_adoqDicDtl = new pw::DataSet(pw::MainConnection(), this);
    m_adoqDicDtl->setObjectName(QStringLiteral("adoqDicDtl"));
    m_adoqDicDtl->beforePost = [this](pw::DataSet& ds) { return adoqDicDtlBeforePost(ds); };

    QWidget* page = pw::AddScreenPage(this, QStringLiteral("数字字典"), &m_tabs);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    auto* left = new QWidget(page);
    left->setObjectName(QStringLiteral("Panel1"));
    left->setFixedWidth(185);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(3);
    auto* chooserRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("类别"), left);
    label->setObjectName(QStringLiteral("Label1"));
    chooserRow->addWidget(label);
    m_cbDic = new QComboBox(left);
    m_cbDic->setObjectName(QStringLiteral("cbDic"));
    m_cbDic->setEditable(true);
    m_cbDic->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: the list follows exactly what has been typed so far.
    m_cbDic->setCompleter(nullptr);
    label->setBuddy(m_cbDic);
    chooserRow->addWidget(m_cbDic, 1);
    leftLayout->addLayout(chooserRow);
    m_DBGridEh1 = pw::NewScreenGrid(left);
    leftLayout->addWidget(m_DBGridEh1, 1);
    row->addWidget(left);
    m_dxDBInspector1 = pw::NewScreenInspector(page);
    row->addWidget(m_dxDBInspector1, 1);

    connect(m_dxDBInspector1, &pw::RecordInspector::entered, this, [this] { dxDBInspector1Enter(); });

    FormCreate();
    // Typed or selected: every change of the text reloads the list.
    connect(m_cbDic, &QComboBox::editTextChanged, this, [this](const QString& text) { cbDicChange(text); });
    s_instance = this;
}

TFDictDtl::~TFDictDtl()
{
    if (s_instance == this)
        s_instance = nullptr;
}

TFDictDtl* TFDictDtl::instance()
{
    return s_instance.data();
}

void TFDictDtl::FormCreate()
{
    QSqlQuery q(pw::MainConnection());
    if (q.exec(QStringLiteral("select Data_class_Code, Data_name from tDic order by rowid"))) {
        while (q.next()) {
            DicClass c{q.value(0).toString(), q.value(1).toString()};
            m_classes << c;
            m_cbDic->addItem(c.name);
        }
    }
    m_cbDic->setCurrentIndex(m_classes.isEmpty() ? -1 : 0);

    m_adoqDicDtl->setTable(QStringLiteral("tDicDtl"), QStringLiteral("ID"), QStringLiteral("DataClassCode = ?"),
                           {QString()});
    pw::ShowOneField(m_DBGridEh1, m_dxDBInspector1, m_adoqDicDtl,
                     pw::GridColumn(QStringLiteral("DictName"), QStringLiteral("名称"), 160));
    loadClass(m_cbDic->currentText());
    // A screen just opened is the one the tool bar's navigator works on.
    pw::AttachToMainWindow(m_adoqDicDtl, m_DBGridEh1);
}

void TFDictDtl::cbDicChange(const QString& text)
{
    loadClass(text);
}

void TFDictDtl::loadClass(const QString& text)
{
    // An entry being edited is saved under the class it was shown with, before the class changes; a save
    // that is refused is reported and the entry's change given up, so an entry never moves between classes.
    if (m_adoqDicDtl->isActive()) {
        pw::commitPendingEdits(m_adoqDicDtl);
        if (!m_adoqDicDtl->checkBrowseMode()) {
            if (!m_adoqDicDtl->lastError().isEmpty())
                pw::Prompter::instance().message(m_adoqDicDtl->lastError(), {}, pw::Prompter::Icon::Critical);
            m_adoqDicDtl->cancel();
        }
    }

    m_className = text;
    m_classCode.clear();
    for (const DicClass& c : std::as_const(m_classes)) {
        if (c.name == m_className) {
            m_classCode = c.code;
            break;
        }
    }
    // Bound as text: an unknown class gives the empty code, which lists the entries saved with it.
    m_adoqDicDtl->close();
    m_adoqDicDtl->setParams({m_classCode.isNull() ? QStringLiteral("") : m_classCode});
    m_adoqDicDtl->open();
    pw::HideKeyField(*m_adoqDicDtl, QStringLiteral("ID"));
    if (pw::Field* f = m_adoqDicDtl->findField(QStringLiteral("DataClassCode")))
        f->visible = false;
    if (pw::Field* f = m_adoqDicDtl->findField(QStringLiteral("DictName"))) {
        if (f->label != QStringLiteral("名称")) {
            // First open: the inspector's caption is read from the field when its rows are built.
            f->label = QStringLiteral("名称");
            m_dxDBInspector1->setFieldNames({QStringLiteral("DictName")});
        }
    }
}

bool TFDictDtl::adoqDicDtlBeforePost(pw::DataSet& ds)
{
    ds.setValue(QStringLiteral("DataClassCode"), m_classCode.isNull() ? QStringLiteral("") : m_classCode);
    return true;
}

void TFDictDtl::dxDBInspector1Enter()
{
    pw::AttachToMainWindow(m_adoqDicDtl, m_DBGridEh1);
    m_dxDBInspector1->setFont(pw::DisplayFont());
}

}  // namespace pw
