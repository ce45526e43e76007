#include "masterdata/UProLib.h"

#include "masterdata/InputCode.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UGroup.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"
#include "ui/RecordInspector.h"

#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct FieldSpec {
    const char* field;
    const char* caption;
};

// The inspector's rows, in this order.
const FieldSpec kFields[] = {
    {"ProName", "产品名称"}, {"Color", "颜色"},     {"UnitPrice", "单价"},   {"UnitNumber", "组成个数"},
    {"wb", "五笔编码"},      {"py", "拼音编码"},    {"wbj", "五笔简码"},     {"pyj", "拼音简码"},
};

}  // namespace

QPointer<TFProLib> TFProLib::s_instance;

TFProLib::TFProLib(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FProLib"));
    setWindowTitle(QStringLiteral("工名称录入"));
    resize(820, 460);

    m_adotProLib = new pw::DataSet(pw::MainConnection(), this);
    m_adotProLib->setObjectName(QStringLiteral("adotProLib"));
    m_adotProLib->setTable(QStringLiteral("TProLib"), QStringLiteral("ProID"));
    m_adotProLib->beforePost = [this](pw::DataSet& ds) { return adotProLibBeforePost(ds); };
    m_adotProLib->afterPost = [this](pw::DataSet& ds) { adotProLibAfterPost(ds); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_tabs);
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("TabSheet1"));
    m_tabs->addTab(page, QStringLiteral("工序名称录入"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);

    m_splitter = new QSplitter(Qt::Horizontal, page);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(m_splitter);
    m_DBGridEh1 = new pw::DbGrid(m_splitter);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->setCellParamsHook(pw::DBGridEh1GetCellParams);
    m_dxDBInspector1 = new pw::RecordInspector(m_splitter);
    m_dxDBInspector1->setObjectName(QStringLiteral("dxDBInspector1"));
    m_dxDBInspector1->setToolTip(pw::InspectorHint());
    m_splitter->addWidget(m_DBGridEh1);
    m_splitter->addWidget(m_dxDBInspector1);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({513, 300});

    const QFontMetrics fm(m_DBGridEh1->font());
    const int cw = fm.horizontalAdvance(QLatin1Char('0'));
    auto column = [&](const char* field, const char* caption, int width) {
        pw::DbGridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromUtf8(caption);
        c.width = width;
        return c;
    };
    pw::DbGridColumn name = column("ProName", "产品名称", 20 * cw + 8);
    pw::DbGridColumn color = column("Color", "颜色", 10 * cw + 8);
    pw::DbGridColumn price = column("UnitPrice", "单价", 10 * cw + 8);
    price.displayFormat = QStringLiteral("0.000");
    price.alignment = Qt::AlignRight | Qt::AlignVCenter;
    pw::DbGridColumn number = column("UnitNumber", "组成个数", 94);
    number.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_DBGridEh1->setColumns({name, color, price, number});
    int total = 4;
    for (const pw::DbGridColumn& c : m_DBGridEh1->columns())
        total += c.width;
    m_DBGridEh1->setMinimumWidth(qMin(total, 513));

    connect(m_dxDBInspector1, &pw::RecordInspector::entered, this, [this] { swDBGrid1Enter(); });

    FormCreate();
    s_instance = this;
}

TFProLib::~TFProLib()
{
    if (s_instance == this)
        s_instance = nullptr;
}

TFProLib* TFProLib::instance()
{
    return s_instance.data();
}

void TFProLib::FormCreate()
{
    pw::AttachToMainWindow(m_adotProLib, m_DBGridEh1);
    m_adotProLib->open();
    setUpFields();
    m_DBGridEh1->setDataSet(m_adotProLib);
    QStringList shown;
    for (const FieldSpec& def : kFields)
        shown << QString::fromLatin1(def.field);
    m_dxDBInspector1->setFieldNames(shown);
    m_dxDBInspector1->setDataSet(m_adotProLib);
}

void TFProLib::setUpFields()
{
    if (!m_adotProLib->isActive())
        return;
    for (const FieldSpec& def : kFields)
        if (pw::Field* f = m_adotProLib->findField(QString::fromLatin1(def.field)))
            f->label = QString::fromUtf8(def.caption);
    if (pw::Field* f = m_adotProLib->findField(QStringLiteral("ProName"))) {
        f->displayWidth = 20;
        f->required = true;
    }
    if (pw::Field* f = m_adotProLib->findField(QStringLiteral("UnitPrice")))
        f->displayFormat = QStringLiteral("0.000");
    for (const char* hidden : {"ProID", "ProCode"})
        if (pw::Field* f = m_adotProLib->findField(QString::fromLatin1(hidden)))
            f->visible = false;
    if (pw::Field* f = m_adotProLib->findField(QStringLiteral("ProID")))
        f->readOnly = true;
}

void TFProLib::swDBGrid1Enter()
{
    // The inspector keeps its own font.
    pw::AttachToMainWindow(m_adotProLib, m_DBGridEh1);
}

bool TFProLib::adotProLibBeforePost(pw::DataSet& ds)
{
    const QString name = ds.value(QStringLiteral("ProName")).toString();
    if (name.isEmpty()) {
        pw::Prompter::instance().message(QStringLiteral("请输入名称"));
        return false;
    }
    if (ds.value(QStringLiteral("UnitPrice")).isNull())
        ds.setValue(QStringLiteral("UnitPrice"), 0.0);
    if (ds.value(QStringLiteral("UnitNumber")).isNull())
        ds.setValue(QStringLiteral("UnitNumber"), 1);
    if (ds.value(QStringLiteral("UnitNumber")).toDouble() == 0)
        ds.setValue(QStringLiteral("UnitNumber"), 1);
    const pw::InputCodes codes = pw::AllInputCodes(name);
    ds.setValue(QStringLiteral("wb"), codes.wb);
    ds.setValue(QStringLiteral("py"), codes.py);
    ds.setValue(QStringLiteral("pyj"), codes.pyj);
    ds.setValue(QStringLiteral("wbj"), codes.wbj);
    return true;
}

void TFProLib::adotProLibAfterPost(pw::DataSet& ds)
{
    pw::UseKeyUpdateCriteria(&ds);
}
