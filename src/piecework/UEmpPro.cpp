/*
 * Shows one month of piece-work rows from VEmpPro as a plain list and as a grouping view, and
 * exports whichever page is in front. Both views read a single data set, which openMonth closes,
 * queries with the typed name and month, and opens again. The field titles and formats come from
 * one column table, which the two grids share. The grouping view is attached to the data set when
 * its page comes to the front, so the plain list costs no tree building. The period boxes start
 * from the stored working period, and a valid edit writes it back.
 */
#include "piecework/UEmpPro.h"

#include "exchange/DbGridExport.h"
#include "exchange/DocumentOpener.h"
#include "masterdata/inputcode/InputCode.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "store/YearMonth.h"
#include "ui/DbGrid.h"
#include "ui/PeriodBar.h"
#include "ui/Prompter.h"
#include "workbook/SheetBuilder.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pw {

namespace {

const QColor kBackground(224, 215, 176);
const char* const kBadMonth = "月份不正确，请输入01到12的月份和四位数的年份";

// Puts a backslash before the pattern characters so that typed text is matched literally. For
// example 5%_a becomes 5\%\_a, which finds that very text instead of acting as wildcards.
QString EscapeLike(const QString& text)
{
    // Names hold at most 10 characters: a longer text matches nothing, and so does its first thousand
    // characters, which keep the pattern within the engine's limit (50,000 bytes).
    const QString bounded = text.left(1000);
    QString out;
    out.reserve(bounded.size() + 4);
    for (const QChar c : bounded) {
        // The backslash is escaped too, because openMonth's query names it as the ESCAPE
        // character; left single, it would swallow the character after it.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// Empty text shows nothing, so callers can pass an error string without testing it first.
void showError(const QString& text)
{
    if (!text.isEmpty())
        Prompter::instance().message(text, {}, Prompter::Icon::Critical);
}

// The fifteen columns of both views, in order.
QVector<DbGridColumn> earningsColumns()
{
    struct ColumnDef {
        const char* field;
        const char* title;
        int width;
        const char* format;
        DbGridColumn::Footer footer;
        bool centredTitle;
        bool number;
    };
    using F = DbGridColumn::Footer;
    // The field names must match the columns of VEmpPro, because openMonth finds the fields by
    // them. The order matters as well: the code below the loop addresses three of the columns by
    // position.
    static const ColumnDef columnDefs[] = {
        {"YearMonth", "年月", 74, "", F::Text, false, false},
        {"Day", "日", 34, "", F::None, true, true},
        {"GroupName", "组别", 50, "", F::None, false, false},
        {"EmployeeNo", "编号", 54, "", F::Count, true, false},
        {"Employee", "姓名", 64, "", F::None, true, false},
        {"StyleName", "款号", 70, "", F::None, true, false},
        {"StyleColor", "款色", 47, "", F::None, false, false},
        {"OfContract", "合同号", 70, "", F::None, true, false},
        {"TotalQuantity", "总数量", 60, "", F::None, false, true},
        {"ProID", "序号", 40, "", F::None, true, true},
        {"ProName", "工序名称", 90, "", F::None, true, false},
        {"Color", "颜色", 45, "", F::None, false, false},
        {"UnitPrice", "单价", 84, "0.00000", F::None, true, true},
        {"Quantity", "数量", 60, "0.0", F::Sum, true, true},
        {"QuantityPrice", "金额", 70, "0.00", F::Sum, true, true},
    };
    QVector<DbGridColumn> columns;
    for (const ColumnDef& s : columnDefs) {
        DbGridColumn c;
        c.fieldName = QString::fromLatin1(s.field);
        c.title = QString::fromUtf8(s.title);
        c.width = s.width;
        c.displayFormat = QString::fromLatin1(s.format);
        c.footer = s.footer;
        c.background = kBackground;
        c.readOnly = true;
        if (s.centredTitle)
            c.titleAlignment = Qt::AlignCenter;
        if (s.number)
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        columns << c;
    }
    // Positions 0, 2 and 3 are YearMonth, GroupName and EmployeeNo. Inserting or moving a row in
    // the table above means adjusting these indexes, or the total caption and the fonts land on
    // other columns.
    columns[0].footerText = QStringLiteral("合计");
    QFont kai(QStringLiteral("楷体_GB2312"));
    kai.setPixelSize(12);
    columns[2].font = kai;
    kai.setPixelSize(13);
    columns[3].font = kai;
    return columns;
}

}  // namespace

bool WriteGroupedWorkbook(const QString& path, const QStringList& headers, const QVector<GroupingGrid::Line>& lines,
                          QString* error)
{
    SheetBuilder sheet;
    // With no headers the width still counts as one column, so the bold and format ranges below
    // stay valid.
    const int columns = qMax(1, int(headers.size()));
    for (int c = 0; c < headers.size(); ++c)
        sheet.setText(1, c + 1, headers[c]);
    sheet.setBold(1, 1, 1, columns);
    // Row 1 holds the headers, so the lines start at row 2; the counter then advances once per
    // line, whatever its kind.
    int row = 2;
    for (const GroupingGrid::Line& line : lines) {
        switch (line.kind) {
        case GroupingGrid::Line::Kind::Group:
            // The caption is written as text with two spaces per level, so a group at level 2
            // starts after four spaces. Reading cell 0 with value() gives an empty string when the
            // line has no cells, where indexing would be out of range.
            sheet.setText(row, 1, QString(line.level * 2, QLatin1Char(' ')) + line.cells.value(0));
            for (int c = 1; c < line.cells.size(); ++c)
                if (!line.cells[c].isEmpty())
                    sheet.setTyped(row, c + 1, line.cells[c]);
            sheet.setBold(row, 1, row, columns);
            break;
        case GroupingGrid::Line::Kind::Data:
            // Empty cells are skipped and nothing is written for them. The others go through
            // setTyped, unlike the headers and group captions, which are written as plain text.
            for (int c = 0; c < line.cells.size(); ++c)
                if (!line.cells[c].isEmpty())
                    sheet.setTyped(row, c + 1, line.cells[c]);
            break;
        case GroupingGrid::Line::Kind::Footer:
            for (int c = 0; c < line.cells.size(); ++c)
                if (!line.cells[c].isEmpty())
                    sheet.setTyped(row, c + 1, line.cells[c]);
            sheet.setBold(row, 1, row, columns);
            break;
        }
        ++row;
    }
    // The counter stands one past the last written row, hence row - 1. With no lines it is still
    // 2, and the block is the header row alone.
    sheet.formatBlock(1, 1, row - 1, columns, QStringLiteral("宋体"), 9);
    return sheet.save(path, QStringLiteral("Sheet1"), error);
}

TFEmpPro::TFEmpPro(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FEmpPro"));
    setWindowTitle(QStringLiteral("员工产品工钱统计"));

    // Created before the grids because they are bound to it; its errors go to the message box
    // through the connection below.
    m_ADOQuery1 = new DataSet(MainConnection(), this);
    m_ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    m_ADOQuery1->setReadOnly(true);
    m_ADOQuery1->setKeepStatement(true);  // listed again at every 查询
    connect(m_ADOQuery1, &DataSet::errorOccurred, this, [](const QString& message) { showError(message); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 2);
    barLayout->setSpacing(6);
    m_leUserName = new QLineEdit(bar);
    m_leUserName->setObjectName(QStringLiteral("leUserName"));
    m_leUserName->setFixedWidth(110);
    m_period = new PeriodBar(QStringLiteral("meYear"), QStringLiteral("cbMonth"), bar);
    m_meYear = m_period->yearBox();
    m_cbMonth = m_period->monthBox();
    m_Button1 = new QPushButton(QStringLiteral("查询"), bar);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_bbPrint = new QPushButton(QStringLiteral("导入Excel"), bar);
    m_bbPrint->setObjectName(QStringLiteral("bbPrint"));
    m_bbPrint->setToolTip(ExportToolTip());
    barLayout->addWidget(caption(QStringLiteral("姓名:"), m_leUserName, bar));
    barLayout->addWidget(m_leUserName);
    barLayout->addSpacing(10);
    barLayout->addWidget(caption(QStringLiteral("日期："), m_meYear, bar));
    barLayout->addWidget(m_period);
    barLayout->addSpacing(10);
    barLayout->addWidget(m_Button1);
    barLayout->addWidget(m_bbPrint);
    barLayout->addStretch(1);
    outer->addWidget(bar);

    m_PageControl1 = new QTabWidget(this);
    m_PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_PageControl1, 1);

    m_DBGridEh1 = new DbGrid(m_PageControl1);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    QFont songti(QStringLiteral("宋体"));
    songti.setPixelSize(16);
    m_DBGridEh1->setFont(songti);
    m_DBGridEh1->setReadOnly(true);
    m_DBGridEh1->setAutoEdit(false);
    m_DBGridEh1->setEnterAsTab(true);
    m_DBGridEh1->setFooterVisible(true);
    m_DBGridEh1->setDataSet(m_ADOQuery1);
    const QVector<DbGridColumn> columns = earningsColumns();
    m_DBGridEh1->setColumns(columns);
    // This sets one font on all columns, so the columns with a font of their own get it back in
    // the loop that follows. Swapping the two steps would lose those fonts.
    m_DBGridEh1->setAllColumnsFont(songti);
    for (const DbGridColumn& c : columns)
        if (c.font)
            m_DBGridEh1->setColumnFont(c.fieldName, *c.font);
    m_PageControl1->addTab(m_DBGridEh1, QStringLiteral("简单统计"));

    m_gridMain = new GroupingGrid(m_PageControl1);
    m_gridMain->setObjectName(QStringLiteral("gridMain"));
    // The grouping view works on a copy without footers; its sums come from the summary fields set
    // below instead of the list's footer row.
    QVector<DbGridColumn> groupColumns = columns;
    for (DbGridColumn& c : groupColumns)
        c.footer = DbGridColumn::Footer::None;
    m_gridMain->setColumns(groupColumns);
    m_gridMain->setSummaryFields(
        {QStringLiteral("UnitPrice"), QStringLiteral("Quantity"), QStringLiteral("QuantityPrice")});
    // People in the order of their input codes, the surname read as a surname (曾 under Z).
    m_gridMain->setOrderKey(QStringLiteral("Employee"), [](const QVariant& name) {
        return InputCode(name.toString(), CodeKind::FullPinyin, NameKind::Person);
    });
    m_gridMain->setBandTitle(QStringLiteral("统计"));
    m_gridMain->setPanelHint(QStringLiteral("如果要不同分组统计，只要把标题拉到上面去就可以了"));
    m_PageControl1->addTab(m_gridMain, QStringLiteral("分组统计"));
    resize(1000, 560);

    connect(m_Button1, &QPushButton::clicked, this, &TFEmpPro::Button1Click);
    connect(m_bbPrint, &QPushButton::clicked, this, &TFEmpPro::bbPrintClick);
    // Connected after both tabs were added, so building the pages does not run the handler; later
    // page changes do.
    connect(m_PageControl1, &QTabWidget::currentChanged, this, [this] { attachGroupingView(); });
    connect(m_DBGridEh1, &DbGrid::entered, this, [this] { AttachToMainWindow(m_ADOQuery1, m_DBGridEh1); });
    connect(m_period, &PeriodBar::edited, this, [this] { meYearExit(); });

    // Comes last because it fills the period boxes and opens the query, which needs the boxes,
    // both grids and the error connection in place.
    FormCreate();
}

TFEmpPro::~TFEmpPro()
{
    // Focus moves while the children go; the boxes' handler must not run on a half-destroyed screen.
    disconnect(m_period, nullptr, this, nullptr);
    // The views go before the data set they show.
    delete m_PageControl1;
    m_PageControl1 = nullptr;
}

void TFEmpPro::FormCreate()
{
    // The boxes must hold the period before openMonth runs, since it reads the month from them and
    // not from an argument. The empty name lists all employees.
    const WorkingPeriod period = ReadWorkingPeriod();
    m_period->setPeriod(period.year, period.month);
    openMonth(QString());
}

// The grouping view builds its whole tree from the rows; it is only fed while its page is shown.
void TFEmpPro::attachGroupingView()
{
    // The last test makes repeated calls harmless: once the view has the data set it is not
    // attached again, so the tree is not rebuilt for nothing.
    if (m_PageControl1 && m_PageControl1->currentWidget() == m_gridMain && m_gridMain->dataSet() != m_ADOQuery1)
        m_gridMain->setDataSet(m_ADOQuery1);
}

bool TFEmpPro::openMonth(const QString& name)
{
    // Piece work keeps its month in two digits, whatever was typed here; boxes naming no month match no row.
    const std::optional<YearMonth> month = YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    // Without a valid month the bound value is null. In SQL a comparison with null is never true,
    // so the query opens normally and yields no rows.
    const QVariant yearMonth = month ? QVariant(month->text()) : QVariant();
    m_ADOQuery1->close();
    if (name.isEmpty()) {
        // An empty name leaves the LIKE test out altogether. That also keeps rows whose Employee
        // is null, which a pattern of % would drop.
        m_ADOQuery1->setQuery(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth});
    } else {
        // The name is bound as a parameter between two percent signs, so it may stand anywhere in
        // the employee's name. The escape character named here has to stay the one EscapeLike
        // uses.
        m_ADOQuery1->setQuery(
            QStringLiteral("SELECT * FROM VEmpPro WHERE Employee LIKE ? ESCAPE '\\' AND YearMonth = ?"),
            {QLatin1Char('%') + EscapeLike(name) + QLatin1Char('%'), yearMonth});
    }
    if (!m_ADOQuery1->open()) {
        showError(m_ADOQuery1->lastError());
        return false;
    }
    // The fields are looked up after opening, and this is repeated for each query. A column the
    // result does not have is passed over.
    const QVector<DbGridColumn> columns = earningsColumns();
    for (const DbGridColumn& c : columns)
        if (Field* f = m_ADOQuery1->findField(c.fieldName)) {
            f->label = c.title;
            f->displayFormat = c.displayFormat;
            f->readOnly = true;
        }
    if (Field* f = m_ADOQuery1->findField(QStringLiteral("UnitPrice")))
        f->editFormat = QStringLiteral("0.00000");
    if (Field* f = m_ADOQuery1->findField(QStringLiteral("QuantityPrice")))
        f->editFormat = QStringLiteral("0.00");
    // The page with the grouping view may already be in front, in which case no tab change would
    // come to attach it.
    attachGroupingView();
    return true;
}

// Besides answering, this warns the user when the boxes name no month, so callers just return on
// false.
bool TFEmpPro::monthIsValid()
{
    if (YearMonth::parse(m_meYear->text(), m_cbMonth->currentText()))
        return true;
    Prompter::instance().message(QString::fromUtf8(kBadMonth), {}, Prompter::Icon::Warning);
    return false;
}

void TFEmpPro::Button1Click()
{
    if (!monthIsValid())
        return;  // the rows of the last query stay
    openMonth(m_leUserName->text());
}

void TFEmpPro::meYearExit()
{
    if (!monthIsValid())
        return;  // the stored working period is kept
    // Reached only with a month that parses, so the stored working period is not overwritten by a
    // half-typed one.
    StoreWorkingPeriod(m_meYear->text(), m_cbMonth->currentText().trimmed());
}

void TFEmpPro::bbPrintClick()
{
    const QString year = m_meYear->text();
    const QString month = m_cbMonth->currentText();
    // The page in front decides what is exported: the list goes out through its grid, the grouping
    // view through its lines.
    if (m_PageControl1->currentWidget() != m_gridMain) {
        ExportGridToExcel(
            m_DBGridEh1, ExportTitle({m_leUserName->text(), ExportMonthText(year, month), QStringLiteral("计件统计")}));
        return;
    }
    attachGroupingView();
    // The writer passed here asks the grouping view for its titles and lines at the moment it is
    // called, not when the button is clicked.
    ExportWorkbook(ExportTitle({m_leUserName->text(), ExportMonthText(year, month), QStringLiteral("分组统计")}),
                   [this](const QString& path, QString* error) {
                       return WriteGroupedWorkbook(path, m_gridMain->headerTitles(), m_gridMain->lines(), error);
                   });
}

}  // namespace pw
