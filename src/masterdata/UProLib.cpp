/*
 * Shows the rows of one table, TProLib, in a grid and a record inspector that share a single data
 * set, so both work on the same current record. The constructor hooks the save rules onto the data
 * set and lays out the widgets; FormCreate then opens the table, prepares its fields and hands the
 * data set to the two views. A save passes through adotProLibBeforePost, which either refuses it
 * or completes the record, and ends in adotProLibAfterPost.
 */
#include "masterdata/UProLib.h"

#include "masterdata/ScreenParts.h"
#include "masterdata/rules/EmployeeRules.h"
#include "masterdata/rules/StoredCodes.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"
#include "ui/RecordInspector.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace pw {

namespace {

// setUpFields uses both members, FormCreate the name alone. Captions are decoded as UTF-8 because
// they hold Chinese text; field names are read as Latin-1, so they must stay plain ASCII.
struct FieldDef {
    const char* field;
    const char* caption;
};

// The inspector's rows, in this order.
const FieldDef kFields[] = {
    {"ProName", "工序名称"}, {"Color", "颜色"},  {"UnitPrice", "单价"}, {"UnitNumber", "组成个数"},
    {"wb", "五笔编码"},      {"py", "拼音编码"}, {"wbj", "五笔简码"},   {"pyj", "拼音简码"},
};

}  // namespace

// A QPointer, so it turns null by itself if the window is deleted by its Qt parent.
QPointer<TFProLib> TFProLib::s_instance;

TFProLib::TFProLib(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FProLib"));
    setWindowTitle(QStringLiteral("工名称录入"));
    resize(820, 460);

    m_adotProLib = new pw::DataSet(pw::MainConnection(), this);
    m_adotProLib->setObjectName(QStringLiteral("adotProLib"));
    m_adotProLib->setTable(QStringLiteral("TProLib"), QStringLiteral("ProID"));
    // A false result stops the save, so the record stays as typed until the name is filled in.
    m_adotProLib->beforePost = [this](pw::DataSet& ds) { return adotProLibBeforePost(ds); };
    m_adotProLib->afterPost = [this](pw::DataSet& ds) { adotProLibAfterPost(ds); };

    QWidget* page = pw::AddScreenPage(this, QStringLiteral("工序名称录入"), &m_tabs);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);

    m_splitter = new QSplitter(Qt::Horizontal, page);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(m_splitter);
    m_DBGridEh1 = pw::NewScreenGrid(m_splitter);
    m_dxDBInspector1 = pw::NewScreenInspector(m_splitter);
    m_splitter->addWidget(m_DBGridEh1);
    m_splitter->addWidget(m_dxDBInspector1);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({513, 300});

    const QFontMetrics fm(m_DBGridEh1->font());
    const int cw = fm.horizontalAdvance(QLatin1Char('0'));
    pw::DbGridColumn number = pw::GridColumn(QStringLiteral("UnitNumber"), QStringLiteral("组成个数"), 94);
    number.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_DBGridEh1->setColumns(
        {pw::GridColumn(QStringLiteral("ProName"), QStringLiteral("工序名称"), 20 * cw + 8),
         pw::GridColumn(QStringLiteral("Color"), QStringLiteral("颜色"), 10 * cw + 8),
         pw::GridColumn(QStringLiteral("UnitPrice"), QStringLiteral("单价"), 10 * cw + 8, QStringLiteral("0.000")),
         number});
    // The grid asks for the width of its columns plus 4 pixels, capped at the 513 it gets from the
    // splitter. With a digit 7 pixels wide the columns take 148, 78, 78 and 94, giving 402; with
    // 10 pixels the sum is 522 and the cap applies.
    int total = 4;
    for (const pw::DbGridColumn& c : m_DBGridEh1->columns())
        total += c.width;
    m_DBGridEh1->setMinimumWidth(qMin(total, 513));

    connect(m_dxDBInspector1, &pw::RecordInspector::entered, this, [this] { swDBGrid1Enter(); });

    // Runs last because it uses the data set, the grid and the inspector made above.
    FormCreate();
    s_instance = this;
}

TFProLib::~TFProLib()
{
    // Closing an older window must not unregister a newer one that has replaced it here.
    if (s_instance == this)
        s_instance = nullptr;
}

TFProLib* TFProLib::instance()
{
    return s_instance.data();
}

void TFProLib::FormCreate()
{
    // The order matters: setUpFields finds fields only in an open data set, and the captions and
    // formats should be in place before the views are given it.
    m_adotProLib->open();
    setUpFields();
    m_DBGridEh1->setDataSet(m_adotProLib);
    // A screen just opened is the one the tool bar's navigator works on (attached once its rows are open).
    pw::AttachToMainWindow(m_adotProLib, m_DBGridEh1);
    QStringList shown;
    for (const FieldDef& def : kFields)
        shown << QString::fromLatin1(def.field);
    m_dxDBInspector1->setFieldNames(shown);
    m_dxDBInspector1->setDataSet(m_adotProLib);
}

void TFProLib::setUpFields()
{
    // If the table could not be opened there are no fields to prepare. Below, a field the table
    // lacks is skipped rather than treated as an error.
    if (!m_adotProLib->isActive())
        return;
    for (const FieldDef& def : kFields)
        if (pw::Field* f = m_adotProLib->findField(QString::fromLatin1(def.field)))
            f->label = QString::fromUtf8(def.caption);
    if (pw::Field* f = m_adotProLib->findField(QStringLiteral("ProName"))) {
        f->displayWidth = 20;
        f->required = true;
    }
    if (pw::Field* f = m_adotProLib->findField(QStringLiteral("UnitPrice")))
        f->displayFormat = QStringLiteral("0.000");
    pw::HideKeyField(*m_adotProLib, QStringLiteral("ProID"));
    if (pw::Field* f = m_adotProLib->findField(QStringLiteral("ProCode")))
        f->visible = false;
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
    const pw::InputCodes codes = pw::StoredInputCodes(name);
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

}  // namespace pw
