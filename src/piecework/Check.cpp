/*
 * Shows, for one style, its procedures with allocated quantity and money in one grid and the
 * employees behind the selected procedure in another. Choosing a style, from the box or through
 * the replaceable picker function, ends in DBLookupComboBox1Click, which fills the header boxes
 * and opens the procedure query. The data set's hooks do the rest: adoqTaskCalcFields works out
 * Money for a row, and adoqTaskAfterScroll opens the employee query for the current row. Both
 * grids are read-only. The style list must be loaded before a style can be chosen, which
 * FormCreate does at the end of the constructor.
 */
#include "piecework/Check.h"
#include "piecework/ScreenLayout.h"

#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pw {

namespace {

const QColor kFixedBackground(224, 215, 160);
const QColor kSilver(192, 192, 192);

CheckStylePicker& stylePicker()
{
    // One picker is shared by all these screens. As a local static it is created on first use, so
    // it can be set at any point of program start.
    static CheckStylePicker picker;
    return picker;
}

DbGridColumn column(const char* field, const QString& title, int width, const QString& format = {},
                    DbGridColumn::Footer footer = DbGridColumn::Footer::None)
{
    DbGridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = title;
    c.width = width;
    c.displayFormat = format;
    c.footer = footer;
    c.background = kFixedBackground;
    // Summed columns are aligned right, so the figures stand above their total; other columns keep
    // the default alignment.
    if (footer == DbGridColumn::Footer::Sum)
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

constexpr auto kSum = DbGridColumn::Footer::Sum;

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

QLineEdit* readOnlyBox(const char* name, int width, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFixedWidth(width);
    return e;
}

void showError(const QString& text)
{
    // An empty text opens no box, so callers can pass lastError() on without testing it.
    if (!text.isEmpty())
        Prompter::instance().message(text, {}, Prompter::Icon::Critical);
}

void setUpGrid(DbGrid* grid)
{
    QFont songti(QStringLiteral("宋体"));
    songti.setPixelSize(16);
    grid->setFont(songti);
    grid->setAllColumnsFont(songti);
    grid->setReadOnly(true);
    grid->setAutoEdit(false);
    grid->setFooterVisible(true);
    grid->setFooterBackground(kSilver);
}

}  // namespace

CheckStylePicker SetCheckStylePicker(CheckStylePicker picker)
{
    // The old picker is moved out and returned, so a caller can put it back later. Its place holds
    // an unspecified value until the next line assigns the new one.
    CheckStylePicker previous = std::move(stylePicker());
    stylePicker() = std::move(picker);
    return previous;
}

const CheckStylePicker& CurrentCheckStylePicker()
{
    return stylePicker();
}

TFCheck::TFCheck(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FCheck"));
    setWindowTitle(QStringLiteral("计件加工校对"));
    const QSqlDatabase db = MainConnection();

    // The data sets are children created ahead of the controls, and Qt deletes children in order
    // of creation. Left to that, they would go before the grids that read them, which is why the
    // destructor deletes the tab control itself.
    m_adoqStyle = new DataSet(db, this);
    m_adoqStyle->setObjectName(QStringLiteral("adoqStyle"));
    m_adoqTask = new DataSet(db, this);
    m_adoqTask->setObjectName(QStringLiteral("adoqTask"));
    m_adoqEmpProStyle = new DataSet(db, this);
    m_adoqEmpProStyle->setObjectName(QStringLiteral("adoqEmpProStyle"));

    // Money does not come from the query; adoqTaskCalcFields supplies its value.
    Field& money = m_adoqTask->addCalculatedField(QStringLiteral("Money"), QMetaType::Double);
    money.label = QStringLiteral("金额");
    money.displayFormat = QStringLiteral("0.00");
    money.editFormat = QStringLiteral("0.000");
    // The hooks are set before the data set is first opened, so they are in place for its first
    // rows.
    m_adoqTask->onCalcFields = [this](DataSet&) { adoqTaskCalcFields(); };
    m_adoqTask->afterScroll = [this](DataSet&) { adoqTaskAfterScroll(); };
    for (DataSet* ds : {m_adoqStyle, m_adoqTask, m_adoqEmpProStyle})
        connect(ds, &DataSet::errorOccurred, this, [](const QString& message) { showError(message); });

    // --- controls ---
    m_PageControl1 = AddTabControl(this);
    QWidget* page = AddTabPage(m_PageControl1, "TabSheet1", QStringLiteral("计件加工校对"));
    QWidget* bar = nullptr;
    QHBoxLayout* barLayout = nullptr;
    // PageWithBar fills in bar and barLayout, which the controls below need as parent and layout.
    QVBoxLayout* layout = PageWithBar(page, "Panel1", &bar, &barLayout);
    m_DBLookupComboBox1 = new QComboBox(bar);
    m_DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    m_DBLookupComboBox1->setMinimumWidth(150);
    m_DBLookupComboBox1->setMaxVisibleItems(20);
    m_bbFindStyle = new QToolButton(bar);
    m_bbFindStyle->setObjectName(QStringLiteral("bbFindStyle"));
    m_bbFindStyle->setText(QStringLiteral("…"));
    m_bbFindStyle->setToolTip(QStringLiteral("按编码查找款号"));
    m_eStyleColor = readOnlyBox("eStyleColor", 90, bar);
    m_eNo = readOnlyBox("eNo", 130, bar);
    m_eCount = readOnlyBox("eCount", 90, bar);
    barLayout->addWidget(caption(QStringLiteral("款号："), m_DBLookupComboBox1, bar));
    barLayout->addWidget(m_DBLookupComboBox1);
    barLayout->addWidget(m_bbFindStyle);
    barLayout->addSpacing(10);
    barLayout->addWidget(caption(QStringLiteral("款色"), m_eStyleColor, bar));
    barLayout->addWidget(m_eStyleColor);
    barLayout->addSpacing(10);
    barLayout->addWidget(caption(QStringLiteral("合同号："), m_eNo, bar));
    barLayout->addWidget(m_eNo);
    barLayout->addSpacing(10);
    barLayout->addWidget(caption(QStringLiteral("总数量："), m_eCount, bar));
    barLayout->addWidget(m_eCount);
    barLayout->addStretch(1);

    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    m_DBGridEh2 = new DbGrid(splitter);
    m_DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    setUpGrid(m_DBGridEh2);
    m_DBGridEh2->setDataSet(m_adoqTask);
    // The footer of the name column holds a fixed caption for the sums that stand in the footers
    // to its right.
    DbGridColumn proName = column("ProName", QStringLiteral("工序名称"), 140, {}, DbGridColumn::Footer::Text);
    proName.footerText = QStringLiteral("总价格");
    m_DBGridEh2->setColumns({column("proid", QStringLiteral("代号"), 44), proName,
                             column("Color", QStringLiteral("颜色"), 45),
                             column("UnitPrice", QStringLiteral("单价"), 54, QStringLiteral("0.000"), kSum),
                             column("AllQuantity", QStringLiteral("已分配数量"), 88, {}, kSum),
                             column("Money", QStringLiteral("金额"), 64, QStringLiteral("0.00"), kSum)});
    m_DBGridEh1 = new DbGrid(splitter);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    setUpGrid(m_DBGridEh1);
    m_DBGridEh1->setDataSet(m_adoqEmpProStyle);
    m_DBGridEh1->setColumns({column("EmployeeNo", QStringLiteral("代号"), 79),
                             column("Employee", QStringLiteral("姓名"), 63),
                             column("Quantity", QStringLiteral("数量"), 65, QStringLiteral("0.0"), kSum),
                             column("YearMonth", QStringLiteral("年月"), 81), column("Day", QStringLiteral("日"), 43)});
    splitter->addWidget(m_DBGridEh2);
    splitter->addWidget(m_DBGridEh1);
    // Extra width is split 3 to 2 in favour of the procedures.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    resize(860, 520);

    // activated is sent only when the user picks an entry, not by setCurrentIndex(). Code that
    // sets the choice itself has to call the handler, as chooseStyle does.
    connect(m_DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, &TFCheck::DBLookupComboBox1Click);
    connect(m_bbFindStyle, &QToolButton::clicked, this, &TFCheck::bbFindStyleClick);

    // Comes last because it fills the style box, which must exist by then.
    FormCreate();
}

TFCheck::~TFCheck()
{
    // The grids go before their data sets, so that no view reads a data set being torn down.
    delete m_PageControl1;
    m_PageControl1 = nullptr;
}

void TFCheck::FormCreate()
{
    m_adoqStyle->setQuery(
        QStringLiteral("SELECT StyleID, StyleName, Color, OfContract, TotalQuantity, Enable, TotalPrice FROM TStyle"));
    // If the styles cannot be read, the error is shown and the box stays empty, so there is
    // nothing to choose from.
    if (!m_adoqStyle->open()) {
        showError(m_adoqStyle->lastError());
        return;
    }
    fillStyleList();
}

void TFCheck::fillStyleList()
{
    // Clearing and adding entries changes the current index; the signals are held back until the
    // list is complete.
    QSignalBlocker block(m_DBLookupComboBox1);
    m_DBLookupComboBox1->clear();
    const int n = m_adoqStyle->recordCount();
    for (int row = 0; row < n; ++row)
        m_DBLookupComboBox1->addItem(m_adoqStyle->valueAt(row, QStringLiteral("StyleName")).toString(),
                                     m_adoqStyle->valueAt(row, QStringLiteral("StyleID")));
    // Qt makes the first entry added to an empty box current, so the choice has to be cleared
    // explicitly.
    m_DBLookupComboBox1->setCurrentIndex(-1);  // nothing chosen: both grids stay empty
}

bool TFCheck::chooseStyle(qint64 styleId)
{
    // Selects the style and loads its data as if the user had picked it. False means the id is not
    // in the list, and the screen is left as it was.
    const int index = m_DBLookupComboBox1->findData(QVariant(styleId));
    if (index < 0) {
        // A style may be keyed by a value of another integer type in the list.
        for (int i = 0; i < m_DBLookupComboBox1->count(); ++i)
            if (m_DBLookupComboBox1->itemData(i).toLongLong() == styleId) {
                m_DBLookupComboBox1->setCurrentIndex(i);
                DBLookupComboBox1Click();
                return true;
            }
        return false;
    }
    m_DBLookupComboBox1->setCurrentIndex(index);
    // setCurrentIndex() does not send activated, so the loading is started by hand.
    DBLookupComboBox1Click();
    return true;
}

void TFCheck::DBLookupComboBox1Click()
{
    // With no entry selected the key is invalid, and whatever the screen shows stays as it is.
    const QVariant key = m_DBLookupComboBox1->currentData();
    if (!key.isValid() || key.isNull())
        return;
    // The header boxes are filled from the style set already in memory, without another query.
    auto text = [&](const char* field) {
        return m_adoqStyle->lookup(QStringLiteral("StyleID"), key, QString::fromLatin1(field)).toString();
    };
    m_eNo->setText(text("OfContract"));
    m_eCount->setText(text("TotalQuantity"));
    m_eStyleColor->setText(text("Color"));

    // AllMoney is a subquery and not a second join because joined rows would multiply: 2 task rows
    // and 2 pay rows for a procedure would give 4, doubling both sums. It is null for a procedure
    // without pay rows, a case adoqTaskCalcFields handles.
    m_adoqTask->close();
    // Every procedure of the style, 0 where nothing is allocated yet: a procedure not begun must show, and the
    // unit prices must add up to the style's total price. The key goes in as a parameter all the same.
    m_adoqTask->setQuery(
        QStringLiteral("SELECT p.StyleID AS StyleID, COALESCE(SUM(t.Quantity), 0) AS AllQuantity, p.ProID AS ProID, "
                       "p.ProName AS ProName, p.Color AS Color, p.UnitPrice AS UnitPrice, "
                       "p.ProcedureID AS ProcedureID, (SELECT SUM(v.Amount) FROM VTaskPay AS v "
                       "WHERE v.ProcedureID = p.ProcedureID AND v.StyleID = p.StyleID) AS AllMoney "
                       "FROM TProcedure AS p LEFT OUTER JOIN TTaskList AS t "
                       "ON t.ProcedureID = p.ProcedureID AND t.StyleID = p.StyleID "
                       "WHERE p.StyleID = ? "
                       "GROUP BY p.StyleID, p.ProID, p.ProName, p.Color, p.UnitPrice, p.ProcedureID "
                       "ORDER BY p.ProID, p.ProcedureID"),
        {key.toLongLong()});
    // On failure the employee grid is closed too, or it would go on showing people from the style
    // chosen before.
    if (!m_adoqTask->open()) {
        showError(m_adoqTask->lastError());
        m_adoqEmpProStyle->close();
        return;
    }
}

void TFCheck::bbFindStyleClick()
{
    // While no picker is set, the button does nothing.
    const CheckStylePicker& pick = CurrentCheckStylePicker();
    if (!pick)
        return;
    // Passed to the picker as the current choice and changed by it; it is 0 while no style is
    // selected.
    qint64 styleId = m_DBLookupComboBox1->currentData().toLongLong();
    // The box's rectangle in screen coordinates, not relative to this window.
    const QRect editor(m_DBLookupComboBox1->mapToGlobal(QPoint(0, 0)), m_DBLookupComboBox1->size());
    // A picker that returns false or leaves no positive id changes nothing on the screen.
    if (!pick(editor, styleId) || styleId <= 0)
        return;
    // The picker reads TStyle afresh; a style added since this screen opened joins the list.
    if (m_DBLookupComboBox1->findData(QVariant(styleId)) < 0 && m_adoqStyle->refresh())
        fillStyleList();
    // Must follow the refill, since fillStyleList leaves the box with nothing selected.
    chooseStyle(styleId);
}

void TFCheck::adoqTaskAfterScroll()
{
    // Closing first means that each early return below leaves the employee grid empty, and never
    // with the rows of the procedure selected before.
    m_adoqEmpProStyle->close();
    if (!m_adoqTask->isActive() || m_adoqTask->isEmpty())
        return;
    const QVariant styleId = m_adoqTask->value(QStringLiteral("StyleID"));
    const QVariant proId = m_adoqTask->value(QStringLiteral("proid"));
    // In SQL a comparison with null matches no row, so the query is not run at all.
    if (styleId.isNull() || proId.isNull())
        return;
    m_adoqEmpProStyle->setQuery(QStringLiteral("SELECT * FROM VEmpProStyle WHERE StyleID = ? AND ProID = ?"),
                                {styleId, proId});
    if (!m_adoqEmpProStyle->open()) {
        showError(m_adoqEmpProStyle->lastError());
        return;
    }
}

void TFCheck::adoqTaskCalcFields()
{
    // Each month's rows at the price in force then (a price may be dated from a month on).
    const QVariant price = m_adoqTask->value(QStringLiteral("UnitPrice"));
    const QVariant quantity = m_adoqTask->value(QStringLiteral("AllQuantity"));
    const QVariant money = m_adoqTask->value(QStringLiteral("AllMoney"));
    // Without a price or quantity Money is null. Otherwise the sum of the pay rows wins, and price
    // times quantity stands in where there is none: at 0.5 for 200 pieces Money is 100, but with
    // an AllMoney of 96 it is 96. A procedure not yet allocated has quantity 0 from the query, so
    // it shows 0 and not a blank.
    m_adoqTask->setCalculatedValue(QStringLiteral("Money"), price.isNull() || quantity.isNull() ? QVariant()
                                                            : money.isNull()
                                                                ? QVariant(price.toDouble() * quantity.toDouble())
                                                                : QVariant(money.toDouble()));
}

}  // namespace pw
