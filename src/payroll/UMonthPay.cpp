/*
 * Shows one month's pay sheet in an editable grid and drives the work on it: calculating, closing
 * and reopening the month, archive and restore, column rules, printing and exports. Every reload
 * of the sheet goes through openPay, which sets labels, workshop filter and column widths anew.
 * Two months are in play, the one in the boxes and the one the sheet's rows carry, and they may
 * differ. Likewise m_filterGroupId picks the rows on show, while m_selectedGroupId is the scope of
 * archive and restore. A pay run pumps events while it works, so m_running guards the handlers
 * that would disturb it.
 */
#include "payroll/UMonthPay.h"

#include "exchange/DbGridExport.h"
#include "payroll/UPayFields.h"
#include "payroll/UPayRules.h"
#include "payroll/UTitle.h"
#include "payroll/rules/MonthClosing.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayExportCommand.h"
#include "payroll/rules/PayRuleCommands.h"
#include "payroll/rules/PayRuleRun.h"
#include "payroll/rules/PayRun.h"
#include "payroll/slips/SlipDocuments.h"
#include "settings/LoginCredentials.h"
#include "settings/RegistryStore.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/ClosedMonths.h"
#include "store/YearMonth.h"
#include "ui/PeriodBar.h"
#include "store/DataSet.h"
#include "ui/FrozenColumns.h"
#include "ui/Prompter.h"
#include "ui/UiTexts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pw {

// A QPointer turns null by itself when its widget is destroyed, so instance() cannot hand out a
// dangling pointer even if the destructor's own reset were passed over.
QPointer<TFMonthPay> TFMonthPay::s_instance;

namespace {

// A column grows to show its widest text, up to this many pixels (a long remark is cut, not a card number).
constexpr int kMaxColumnWidth = 420;

// Sized in pixels rather than points, so the height does not follow the screen's resolution.
// FormCreate measures titles and digits with this same font, which is what makes the computed
// column widths fit the grid.
QFont sheetFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(16);
    return f;
}

// The hourglass for the length of a scope.
struct OverrideCursor {
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. The destructor
    // supplies it on every way out of the scope, early returns included.
    OverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The order counts: buildControls hangs a handler on m_ADOTPay, so the data sets must exist first,
// and FormCreate fills the widgets that buildControls makes. s_instance is set last, so instance()
// does not give out a half-built screen, even while FormCreate has a message open.
TFMonthPay::TFMonthPay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FMonthPay"));
    setWindowTitle(QStringLiteral("月工资录入"));
    resize(1000, 600);

    m_adotWorkOrder = new pw::DataSet(pw::MainConnection(), this);
    m_adotWorkOrder->setObjectName(QStringLiteral("adotWorkOrder"));
    m_ADOTPay = new pw::DataSet(pw::MainConnection(), this);
    m_ADOTPay->setObjectName(QStringLiteral("ADOTPay"));

    m_printFont = pw::DefaultPayPrintFont();

    buildControls();
    FormCreate();
    s_instance = this;
}

// The child widgets are deleted by the base class destructor, after this class's own members are
// gone, which is why the signals are cut here. s_instance is cleared only while it still points to
// this object, since a screen built later may have taken its place.
TFMonthPay::~TFMonthPay()
{
    // Focus moves while the children go; the boxes' handler must not run on a half-destroyed screen.
    disconnect(m_period, nullptr, this, nullptr);
    // FormDestroy: the program no longer knows a pay screen.
    if (s_instance == this)
        s_instance = nullptr;
}

// Null when there is no pay screen, and also while the first one is still being constructed, so
// callers have to test the result.
TFMonthPay* TFMonthPay::instance()
{
    return s_instance.data();
}

// Signals are connected here, before FormCreate puts the period into the boxes, so
// updateSheetMonth may already run during start-up. It copes because the labels and buttons it
// touches exist by then and a data set not yet open counts as having no month.
void TFMonthPay::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_tabs);
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("TabSheet1"));
    m_tabs->addTab(page, QStringLiteral("月工资录入"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->setSpacing(2);

    m_Panel1 = new QWidget(page);
    m_Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(m_Panel1);
    panelLayout->setContentsMargins(4, 4, 4, 0);
    panelLayout->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    panelLayout->addLayout(row);

    const pw::WorkshopAndPeriod chooser = pw::AddWorkshopAndPeriod(
        m_Panel1, row, "Label1", "DBLookupComboBox1", "Label2", QStringLiteral("meYear"), QStringLiteral("cbMonth"), 8);
    m_DBLookupComboBox1 = chooser.workshop;
    m_DBLookupComboBox1->setMinimumWidth(130);
    m_DBLookupComboBox1->setPlaceholderText(QStringLiteral("全部车间"));
    m_DBLookupComboBox1->setToolTip(
        QStringLiteral("按车间显示工资表；数据备份和数据恢复只处理这个车间（“全部车间”：整个月）"));
    m_period = chooser.period;
    m_meYear = m_period->yearBox();
    m_cbMonth = m_period->monthBox();
    // Hidden until updateSheetMonth finds that the rows on show belong to another month than the
    // boxes.
    m_lbSheetMonth = new QLabel(m_Panel1);
    m_lbSheetMonth->setObjectName(QStringLiteral("lbSheetMonth"));
    m_lbSheetMonth->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_lbSheetMonth->hide();
    row->addWidget(m_lbSheetMonth);
    m_lbClosed = new QLabel(m_Panel1);
    m_lbClosed->setObjectName(QStringLiteral("lbClosed"));
    m_lbClosed->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // Half as much again as the measured text, to leave room for the bold face. Multiplying before
    // dividing keeps the integer arithmetic exact to a pixel: a text of 48 gives 144 / 2 = 72.
    m_lbClosed->setMinimumWidth(m_lbClosed->fontMetrics().horizontalAdvance(QStringLiteral("已结账")) * 3 / 2);
    m_lbClosed->hide();
    row->addWidget(m_lbClosed);

    // Takes the member pointer by reference and fills it, so the calls below both create the
    // buttons and fix their order from left to right in the row.
    auto button = [this, row](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), m_Panel1);
        b->setObjectName(QString::fromUtf8(name));
        row->addWidget(b);
    };
    // A button's drop-down and its named items.
    auto buttonMenu = [](QPushButton* b, const char* name) {
        auto* menu = new QMenu(b);
        menu->setObjectName(QString::fromUtf8(name));
        b->setMenu(menu);
        return menu;
    };
    // The screen is the context object of the connection, so Qt drops it when the screen goes and
    // the lambdas' captured pointer is not used after that.
    auto menuAction = [this](QMenu* menu, const char* name, const char* text, auto slot) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, slot);
    };
    row->addSpacing(8);
    button(m_bbGet, "bbGet", "计算");
    button(m_bbPrint1, "bbPrint1", "打印");
    button(m_bbPrint, "bbPrint", "导入Excel");
    m_bbPrint->setToolTip(pw::ExportToolTip());
    button(m_BitBtn2, "BitBtn2", "数据备份");
    button(m_BitBtn3, "BitBtn3", "数据恢复");
    button(m_bbCloseMonth, "bbCloseMonth", "结账");
    m_bbCloseMonth->setToolTip(
        QStringLiteral("这个月的工资表全部备份后，结账：从此这个月的计件、工资计算和备份不能再改"));
    button(m_bbReopenMonth, "bbReopenMonth", "反结账");
    m_bbReopenMonth->setToolTip(QStringLiteral("写明原因后重新打开已结账的月份（会计操作，会被记录）"));
    button(m_Button1, "Button1", "屏幕");
    button(m_BitBtn1, "BitBtn1", "修改标题");
    button(m_Button2, "Button2", "全部车间");
    button(m_bbPaySlips, "bbPaySlips", "工资条");
    button(m_bbStatement, "bbStatement", "计件明细");
    button(m_bbPayRules, "bbPayRules", "工资规则");
    {
        QMenu* menu = buttonMenu(m_bbPayRules, "PayRulesMenu");
        menuAction(menu, "actPayRules", "规则设置...", [this] { payRulesClick(); });
        menuAction(menu, "actRecomputeColumn", "重新计算本列", [this] { recomputeColumnClick(); });
        menuAction(menu, "actPayFields", "每人设置与出勤...", [this] { payFieldsClick(); });
        menuAction(menu, "actTaxSheet", "导出个税表...", [this] { taxSheetClick(); });
    }
    {
        QMenu* menu = buttonMenu(m_bbPaySlips, "PaySlipsMenu");
        menuAction(menu, "actPaySlipsPreview", "打印预览...", [this] { paySlipsPreview(); });
        menuAction(menu, "actPaySlipsExcel", "导出Excel", [this] { paySlipsExport(); });
    }
    {
        // Built by hand rather than with the helpers above because each entry has to carry a scope
        // with it, once for the preview and once for the export.
        auto* menu = new QMenu(m_bbStatement);
        menu->setObjectName(QStringLiteral("StatementMenu"));
        struct Item {
            StatementScope scope;
            const char* text;
            const char* name;
        };
        static const Item items[] = {{StatementScope::Employee, "当前员工", "Employee"},
                                     {StatementScope::Workshop, "本车间", "Workshop"},
                                     {StatementScope::All, "全部", "All"}};
        // The object name is put together from a fixed part and the table's name: the first entry
        // becomes actStatementPreviewEmployee here and actStatementExcelEmployee in the second
        // loop.
        for (const Item& item : items) {
            QAction* preview = menu->addAction(QString::fromUtf8(item.text) + QStringLiteral(" 打印预览..."));
            preview->setObjectName(QStringLiteral("actStatementPreview") + QLatin1String(item.name));
            // Copied out of the table so that the lambda holds the scope itself and not the loop's
            // reference.
            const StatementScope scope = item.scope;
            connect(preview, &QAction::triggered, this, [this, scope] { statementPreview(scope); });
        }
        menu->addSeparator();
        for (const Item& item : items) {
            QAction* excel = menu->addAction(QString::fromUtf8(item.text) + QStringLiteral(" 导出Excel"));
            excel->setObjectName(QStringLiteral("actStatementExcel") + QLatin1String(item.name));
            const StatementScope scope = item.scope;
            connect(excel, &QAction::triggered, this, [this, scope] { statementExport(scope); });
        }
        m_bbStatement->setMenu(menu);
    }
    row->addStretch(1);

    m_pbGet = new QProgressBar(m_Panel1);
    m_pbGet->setObjectName(QStringLiteral("pbGet"));
    // A range of 0 to 0 makes Qt show a moving busy bar with no percentage. bbGetClick starts from
    // the same state until the first progress report brings a total.
    m_pbGet->setRange(0, 0);
    m_pbGet->setTextVisible(true);
    m_pbGet->setFixedHeight(14);
    m_pbGet->hide();
    panelLayout->addWidget(m_pbGet);
    pageLayout->addWidget(m_Panel1);

    m_DBGridEh1 = new pw::DbGrid(page);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->setFont(sheetFont());
    m_DBGridEh1->setEnterAsTab(true);
    m_DBGridEh1->setConfirmDelete(true);
    m_DBGridEh1->setFooterVisible(true);
    m_DBGridEh1->setCellParamsHook(
        [this](const pw::DbGrid& grid, pw::DbGridCell& cell) { DBGridEh1GetCellParams(grid, cell); });
    // Lets eventFilter see the arrow keys before the grid acts on them.
    m_DBGridEh1->installEventFilter(this);
    new pw::FrozenColumns(m_DBGridEh1, 2);  // 序号 and 姓名 stay in view when the sheet is scrolled right
    pageLayout->addWidget(m_DBGridEh1, 1);

    m_PopupMenu1 = new QMenu(m_DBGridEh1);
    m_PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* excel1 = m_PopupMenu1->addAction(QStringLiteral("导入Excel"));
    excel1->setObjectName(QStringLiteral("excel1"));
    connect(excel1, &QAction::triggered, this, [this] { excel1Click(); });
    QAction* slips = m_PopupMenu1->addAction(QStringLiteral("工资条..."));
    slips->setObjectName(QStringLiteral("actPopupPaySlips"));
    connect(slips, &QAction::triggered, this, [this] { paySlipsPreview(); });
    QAction* statement = m_PopupMenu1->addAction(QStringLiteral("计件明细（当前员工）..."));
    statement->setObjectName(QStringLiteral("actPopupStatement"));
    connect(statement, &QAction::triggered, this, [this] { statementPreview(StatementScope::Employee); });
    m_DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup() returns at once, so this menu has to be a member that outlives the handler. The
    // position arrives in viewport coordinates, as Qt gives it for scroll areas, and is mapped
    // from the viewport for that reason.
    connect(m_DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_PopupMenu1->popup(m_DBGridEh1->viewport()->mapToGlobal(pos)); });

    // The header's own menu: show or hide columns, print.
    auto* header = m_DBGridEh1->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        // Built anew for each request, so titles changed in a dialog and columns hidden since the
        // last time are shown as they now are. It can live on the stack because exec() waits until
        // the menu is closed.
        QMenu menu(header);
        QAction* print = menu.addAction(QStringLiteral("打印..."));
        print->setEnabled(m_bbPrint1->isEnabled());
        QMenu* columns = menu.addMenu(QStringLiteral("显示列"));
        for (const pw::DbGridColumn& c : m_DBGridEh1->columns()) {
            QAction* a = columns->addAction(c.title.isEmpty() ? c.fieldName : c.title);
            a->setCheckable(true);
            a->setChecked(c.visible);
            // The lambda needs its own copy of the name, as c refers to a column only for the
            // length of this loop.
            const QString field = c.fieldName;
            // Connected after setChecked, so setting the first tick does not itself count as a
            // toggle and change the column.
            connect(a, &QAction::toggled, this, [this, field](bool on) { m_DBGridEh1->setColumnVisible(field, on); });
        }
        // Column entries have already acted through their toggled signal when exec() returns. Only
        // the print entry is handled here, once the menu is gone; a menu dismissed without a
        // choice returns null and does nothing.
        QAction* chosen = menu.exec(header->mapToGlobal(pos));
        if (chosen == print)
            bbPrint1Click();
    });

    connect(m_bbGet, &QPushButton::clicked, this, [this] { bbGetClick(); });
    connect(m_bbPrint1, &QPushButton::clicked, this, [this] { bbPrint1Click(); });
    connect(m_bbPrint, &QPushButton::clicked, this, [this] { bbPrintClick(); });
    connect(m_BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(m_BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(m_bbCloseMonth, &QPushButton::clicked, this, [this] { bbCloseMonthClick(); });
    connect(m_bbReopenMonth, &QPushButton::clicked, this, [this] { bbReopenMonthClick(); });
    connect(m_Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(m_Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Only a choice from the list closes the view; typing a month does not.
    connect(m_period, &pw::PeriodBar::monthChosen, this, [this] { cbMonthClick(); });
    // Stores the period as the program's working period, which FormCreate and BitBtn1Click later
    // read back into the boxes.
    connect(m_period, &pw::PeriodBar::edited, this, [this] { cbMonthExit(); });
    // Fires at each keystroke, so the warning about the sheet's month and the state of the closing
    // buttons follow the typing.
    connect(m_meYear, &QLineEdit::textChanged, this, [this] { updateSheetMonth(); });
    connect(m_cbMonth, &QComboBox::currentTextChanged, this, [this] { updateSheetMonth(); });
    // activated is sent for a choice made by the user, not for setCurrentIndex. The code can
    // therefore reset the box to -1 without starting the handler.
    connect(m_DBLookupComboBox1, &QComboBox::activated, this, [this](int index) { DBLookupComboBox1Click(index); });
    connect(m_DBGridEh1, &pw::DbGrid::entered, this, [this] { DBGridEh1Enter(); });

    // The check hangs on the data set and not on the grid, so a save set off by a button handler
    // meets it just as one made in the grid does.
    m_ADOTPay->beforePost = [this](pw::DataSet& ds) { return ADOTPayBeforePost(ds); };
}

// --- opening ---------------------------------------------------------------------------------------------

void TFMonthPay::FormCreate()
{
    m_setup = pw::PayColumnSetup::initial();  // every sign 0, captions "1" … "30", all shown

    // The boxes are set before openPay, which ends by comparing them with the month of the rows.
    const pw::WorkingPeriod period = pw::ReadWorkingPeriod();
    m_period->setPeriod(period.year, period.month);

    m_adotWorkOrder->setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"), {}, {}, QStringLiteral("GroupID"));
    m_adotWorkOrder->open();
    m_DBLookupComboBox1->clear();
    // Each entry carries its GroupID as item data. The click handler goes from entry to id with
    // it, and scopeText and the print headings go from id back to name with findData.
    for (int r = 0; r < m_adotWorkOrder->recordCount(); ++r)
        m_DBLookupComboBox1->addItem(m_adotWorkOrder->valueAt(r, QStringLiteral("GroupName")).toString(),
                                     m_adotWorkOrder->valueAt(r, QStringLiteral("GroupID")));
    m_adotWorkOrder->first();
    // The sheet opens on every workshop, and so do the box and the scope of archive and restore: they act on
    // what is shown.
    m_selectedGroupId = 0;
    // With no current entry the box shows its placeholder, 全部车间, which matches an
    // m_selectedGroupId of 0.
    m_DBLookupComboBox1->setCurrentIndex(-1);

    // Filled now but shown as the very last step, so the user reads the warning with the sheet
    // already in view.
    QString message;
    pw::ApplyColumnSetup(pw::MainConnection(), m_setup, &message);

    pw::PreparePayDataSet(*m_ADOTPay, &m_setup);
    // These metrics belong to the font the grid was given, so the width of a digit and of a title
    // are those drawn on screen. A title 64 pixels wide over a column offered 32 pixels makes the
    // column 64 + 12 = 76.
    const QFontMetrics metrics(sheetFont());
    QVector<pw::DbGridColumn> columns = pw::PayGridColumns(m_setup, metrics.horizontalAdvance(QLatin1Char('0')));
    for (pw::DbGridColumn& c : columns)  // a title is never cut off ("离职方式" is wider than 4 digits)
        c.width = qMax(c.width, metrics.horizontalAdvance(c.title) + 12);
    m_DBGridEh1->setColumns(columns);
    m_DBGridEh1->setDataSet(m_ADOTPay);
    // Sets titles and visibility while the sheet is still closed, so no recalculation takes place
    // here. openPay sets the field labels again after opening.
    applyColumnSetupToGrid();
    openPay();

    m_bbPrint->setEnabled(true);
    m_bbPrint1->setEnabled(m_ADOTPay->isActive());  // a sheet shown can be printed
    if (!message.isEmpty())
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
}

// Carries m_setup over to the grid and the data set, and has to be called after each change to
// m_setup. Opening a dialog that alters the stored setup is not enough: the callers reload m_setup
// first, then come here.
void TFMonthPay::applyColumnSetupToGrid()
{
    for (int k = 1; k <= pw::kPayColumnCount; ++k) {
        // The pay columns are fields named by their number, counted from 1, while the setup's
        // arrays count from 0. Field "5" therefore takes captions[4] and visible[4].
        const QString field = QString::number(k);
        m_DBGridEh1->setColumnTitle(field, m_setup.captions[k - 1]);
        m_DBGridEh1->setColumnVisible(field, m_setup.visible[k - 1]);
        if (pw::Field* f = m_ADOTPay->findField(field))
            f->label = m_setup.captions[k - 1];  // messages about a cell name it by its title
    }
    // A new setup may bring other signs as well as other titles, so the rows are worked out again.
    // A closed sheet has no rows to work on.
    if (m_ADOTPay->isActive())
        m_ADOTPay->recalculate();
    m_DBGridEh1->viewport()->update();
}

// Closes and reopens the sheet so that it shows what the database now holds. It is needed after a
// run, a recalculated column or a restore, which all write to the database and not through this
// data set. If opening fails the error is shown and the steps that need rows are skipped.
void TFMonthPay::openPay()
{
    m_ADOTPay->close();
    if (!m_ADOTPay->open()) {
        pw::Prompter::instance().message(m_ADOTPay->lastError(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    pw::LabelPayFields(*m_ADOTPay);
    // Comes after LabelPayFields so that, for the numbered columns, the captions from the setup
    // have the last word.
    for (int k = 1; k <= pw::kPayColumnCount; ++k)
        if (pw::Field* f = m_ADOTPay->findField(QString::number(k)))
            f->label = m_setup.captions[k - 1];
    // Puts the chosen workshop's filter back on after the reload, so the user keeps looking at the
    // same rows. Zero stands for all workshops and sets no filter.
    if (m_filterGroupId > 0) {
        // The filter captures a copy of the id, so it goes on matching the same workshop even if
        // m_filterGroupId changes before the next setFilter.
        const qint64 group = m_filterGroupId;
        m_ADOTPay->setFilter([group](const pw::DataSet::RowAccessor& row) {
            return row(QStringLiteral("GroupID")).toLongLong() == group;
        });
    }
    m_DBGridEh1->fitColumnsToContents(kMaxColumnWidth);  // a card number is shown whole
    updateSheetMonth();
}

// Compares the month of the rows with the month in the boxes. Rows of 2024-05 with the boxes at
// 2024-06 bring up the warning; so do boxes that cannot be read as a month. A closed sheet, or one
// that gives no month, brings up none.
void TFMonthPay::updateSheetMonth()
{
    const QString sheet = m_ADOTPay->isActive() ? pw::SheetYearMonth(*m_ADOTPay) : QString();
    const std::optional<pw::YearMonth> boxes = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    const bool other = !sheet.isEmpty() && (!boxes || boxes->text() != sheet);
    m_lbSheetMonth->setText(other ? QStringLiteral("工资表是 %1 月的，不是所选的月份").arg(sheet) : QString());
    m_lbSheetMonth->setVisible(other);
    updateClosing();
}

// Sets the closing buttons and the label for the month in the boxes, not that of the sheet.
// Anything that may change the closing or archive state has to call it afterwards, since nothing
// here watches the database.
void TFMonthPay::updateClosing()
{
    // A half-typed month parses to nothing. The conditions below then stop at ym, so no query is
    // made for it and both buttons stay off.
    const std::optional<pw::YearMonth> ym = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    const QSqlDatabase db = pw::MainConnection();
    const bool closed = ym && pw::MonthIsClosed(db, *ym);
    QString why;
    // 结账 is offered once the whole month is archived; 反结账 once it is closed.
    m_bbCloseMonth->setEnabled(!m_running && ym && !closed && pw::PayMonthArchived(db, *ym, &why));
    // When the button is off for an open month, the tip gives the reason that PayMonthArchived
    // wrote into why, in place of the general explanation.
    m_bbCloseMonth->setToolTip(m_bbCloseMonth->isEnabled() || !ym || closed ? QStringLiteral(
                                   "这个月的工资表全部备份后，结账：从此这个月的计件、工资计算和备份不能再改")
                                                                            : why);
    m_bbReopenMonth->setEnabled(!m_running && closed);
    // Beside the boxes, which name the month.
    m_lbClosed->setText(closed ? QStringLiteral("已结账") : QString());
    m_lbClosed->setVisible(closed);
}

void TFMonthPay::bbCloseMonthClick()
{
    if (refuseWhileRunning())
        return;
    // checkBrowseMode saves the row being edited and answers false when it cannot. An empty
    // lastError means there is nothing to add here, as ADOTPayBeforePost shows its own message
    // when it refuses a row.
    if (m_ADOTPay->isActive() && !m_ADOTPay->checkBrowseMode()) {
        if (!m_ADOTPay->lastError().isEmpty())
            pw::Prompter::instance().message(m_ADOTPay->lastError(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    const std::optional<pw::YearMonth> ym = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    // The question is asked only for a month that can be read. Otherwise the raw texts go straight
    // to CloseMonth, and its answer is shown as in the normal case.
    if (ym
        && pw::Prompter::instance().ask(
               QStringLiteral("结账%1年%2月吗？\n结账后这个月的计件、工资计算和备份都不能再改，"
                              "更正只能记入以后的月份，或由会计反结账。")
                   .arg(ym->yearText(), ym->monthText()),
               pw::texts::warningCaption(), {pw::Prompter::Button::Ok, pw::Prompter::Button::Cancel},
               pw::Prompter::Icon::Warning, pw::Prompter::Button::Cancel)
               != pw::Prompter::Button::Ok)
        return;
    const pw::MonthCloseResult r =
        pw::CloseMonth(pw::MainConnection(), m_meYear->text(), m_cbMonth->currentText(), pw::ReadLoginUserId());
    pw::Prompter::instance().message(r.message, {},
                                     r.ok ? pw::Prompter::Icon::Information : pw::Prompter::Icon::Warning);
    updateClosing();
}

void TFMonthPay::bbReopenMonthClick()
{
    if (refuseWhileRunning())
        return;
    QString reason;
    // A cancelled input ends the matter before anything is changed. A reason given is handed to
    // ReopenMonth together with the user's id.
    if (!pw::Prompter::instance().input(QStringLiteral("反结账"), QStringLiteral("请写明反结账的原因（会被记录）："),
                                        reason))
        return;
    const pw::MonthCloseResult r = pw::ReopenMonth(pw::MainConnection(), m_meYear->text(), m_cbMonth->currentText(),
                                                   pw::ReadLoginUserId(), reason);
    pw::Prompter::instance().message(r.message, {},
                                     r.ok ? pw::Prompter::Icon::Information : pw::Prompter::Icon::Warning);
    // Read again whether or not the reopening went through, so the buttons and the label show the
    // stored state and not the expected one.
    updateClosing();
}

void TFMonthPay::setSheetButtons(bool enabled)
{
    m_bbPrint->setEnabled(enabled);
    m_bbPrint1->setEnabled(enabled);
}

// True means the caller must stop, and the user has then been told why. It is needed because the
// run processes events, so buttons that are not disabled, such as the pay slips, can still be
// clicked in the middle of it.
bool TFMonthPay::refuseWhileRunning()
{
    if (!m_running)
        return false;
    pw::Prompter::instance().message(QStringLiteral("工资计算正在进行，请稍候再操作。"), {},
                                     pw::Prompter::Icon::Warning);
    return true;
}

// --- closing ---------------------------------------------------------------------------------------------

void TFMonthPay::closeEvent(QCloseEvent* event)
{
    // A run processes events from its progress callback: the screen must outlive it.
    if (m_running || !pw::ChildWindowsClosable()) {
        event->ignore();
        return;
    }
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    event->accept();
}

// --- the pay run -----------------------------------------------------------------------------------------

void TFMonthPay::bbGetClick()
{
    // Guards against a second run started from within the first one's event processing.
    if (m_running)
        return;
    // An amount being typed is saved first; when it cannot be, the run does not start.
    if (m_ADOTPay->isActive() && !m_ADOTPay->checkBrowseMode()) {
        if (!m_ADOTPay->lastError().isEmpty())
            pw::Prompter::instance().message(m_ADOTPay->lastError(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    // A closed month is refused before anything is asked about it.
    if (const std::optional<pw::YearMonth> ym = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText())) {
        if (QString refusal; pw::RefuseIfClosed(pw::MainConnection(), *ym, &refusal)) {
            pw::Prompter::instance().message(refusal, {}, pw::Prompter::Icon::Warning);
            return;
        }
    }
    // Set by askAboutTypedEntries and passed on to the run: true carries hand-typed entries over
    // to the new sheet.
    bool keepTyped = false;
    if (!askAboutTypedEntries(&keepTyped))
        return;
    // The two buttons may already be off, for instance after a month was picked and the sheet
    // closed. Their state is remembered so that a failed run can put back what was there instead
    // of simply turning them on.
    const bool printWas = m_bbPrint1->isEnabled();
    const bool exportWas = m_bbPrint->isEnabled();
    // Must be set before RunPayRun, whose progress callback lets clicks through.
    m_running = true;
    m_pbGet->setRange(0, 0);
    m_pbGet->setValue(0);
    m_pbGet->show();
    setSheetButtons(false);
    // The grid is among them so that no row can be edited while the run rewrites the sheet. Print
    // and export are handled by setSheetButtons instead, because their former state may have to
    // come back.
    const QList<QWidget*> blocked = {m_bbGet,        m_BitBtn1,       m_BitBtn2,  m_BitBtn3,
                                     m_bbCloseMonth, m_bbReopenMonth, m_DBGridEh1};
    for (QWidget* w : blocked)
        w->setEnabled(false);

    pw::PayRunResult result;
    {
        // The inner block ends the wait cursor before any message appears below.
        OverrideCursor cursor;
        result = pw::RunPayRun(
            pw::MainConnection(), m_meYear->text(), m_cbMonth->currentText(),
            [this](int done, int total) {
                // A total of 0 would give the range 0 to 0, which Qt takes for a busy bar, so the
                // maximum is at least 1.
                m_pbGet->setRange(0, qMax(total, 1));
                m_pbGet->setValue(done);
                // Keeps the bar painting during the run, but also delivers clicks and close
                // requests. This line is the reason for m_running and for closeEvent turning the
                // request down.
                QCoreApplication::processEvents();
                return true;
            },
            keepTyped);
    }
    // Cleared before updateClosing, which keeps both closing buttons off as long as it is set.
    m_running = false;
    for (QWidget* w : blocked)
        w->setEnabled(true);
    // Has to follow the loop: that turned on every blocked widget, including the closing and
    // reopening buttons, and this puts those two back to what the month allows.
    updateClosing();
    m_pbGet->hide();
    if (result.ok) {
        openPay();
        setSheetButtons(true);
        // Reports the people whose typed entries did not come over. With 12 typed and 9 kept, the
        // message names 9 and 12 - 9 = 3.
        if (result.kept < result.typed)
            pw::Prompter::instance().message(
                QStringLiteral("保留了 %1 人手填的内容；另有 %2 人不在新的工资表上（或同一车间有同名的人），"
                               "他们手填的内容没有保留。")
                    .arg(result.kept)
                    .arg(result.typed - result.kept),
                {}, pw::Prompter::Icon::Warning);
        return;
    }
    // Nothing changed: the sheet on show is still the one in TPay.
    m_bbPrint1->setEnabled(printWas);
    m_bbPrint->setEnabled(exportWas);
    pw::Prompter::instance().message(result.message, {}, pw::Prompter::Icon::Warning);
}

// Returns whether the run may go on. *keep becomes true only when the typed entries belong to the
// month being calculated and the user answers Yes; entries of another month can be given up or the
// run dropped, but not carried over.
bool TFMonthPay::askAboutTypedEntries(bool* keep)
{
    *keep = false;
    pw::TypedOnSheet typed;
    QString message;
    if (!pw::TypedOnPaySheet(pw::MainConnection(), typed, &message)) {
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Critical);
        return false;
    }
    const std::optional<pw::YearMonth> pm = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    // Both cases go on without a question. Without a readable month there is nothing to compare
    // the sheet with.
    if (typed.rows == 0 || !pm)  // nothing typed; a month the run refuses anyway
        return true;
    using B = pw::Prompter::Button;
    if (typed.yearMonth == pm->text()) {
        const B answer = pw::Prompter::instance().ask(
            QStringLiteral("工资表上有 %1 人手填的工资项目、备注或签名。\n"
                           "“是”：保留仍在工资表上的员工手填的内容，重新计算其余；\n"
                           "“否”：全部清空，重新计算；\n“取消”：不计算。")
                .arg(typed.rows),
            QStringLiteral("计算"), {B::Yes, B::No, B::Cancel}, pw::Prompter::Icon::Question, B::Cancel);
        // Closing the question without an answer counts as Cancel, so losing typed entries takes
        // an explicit No.
        if (answer != B::Yes && answer != B::No)
            return false;
        *keep = answer == B::Yes;
        return true;
    }
    // The wording falls back to "another month" when the typed rows give no month of their own.
    const QString month =
        typed.yearMonth.isEmpty() ? QStringLiteral("其他月份") : typed.yearMonth + QStringLiteral(" 月");
    return pw::Prompter::instance().ask(
               QStringLiteral("工资表上是%1的工资，有 %2 人手填的工资项目、备注或签名，计算 %3 月后都会清空"
                              "（先“数据备份”可以留下）。\n继续计算吗？")
                   .arg(month)
                   .arg(typed.rows)
                   .arg(pm->text()),
               pw::texts::warningCaption(), {B::Ok, B::Cancel}, pw::Prompter::Icon::Warning, B::Cancel)
           == B::Ok;
}

// --- month and year boxes -----------------------------------------------------------------------------------

void TFMonthPay::cbMonthClick()
{
    // The run was given the box texts when it started, so a month picked meanwhile must not close
    // the sheet under it.
    if (m_running)
        return;
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    // The rows no longer belong to the month chosen, so they are taken off the screen and there is
    // nothing left to print or export. The sheet comes back through openPay, after a run, a
    // recalculated column or a restore.
    m_ADOTPay->close();
    setSheetButtons(false);
    updateSheetMonth();
}

void TFMonthPay::cbMonthExit()
{
    pw::StoreWorkingPeriod(m_meYear->text(), m_cbMonth->currentText());
}

// --- the sheet --------------------------------------------------------------------------------------------

bool TFMonthPay::ADOTPayBeforePost(pw::DataSet& ds)
{
    // A closed month's sheet, restored from its archive, is there to be read and printed.
    if (QString refusal;
        pw::RefuseIfClosed(ds.database(), ds.value(QStringLiteral("YearMonth")).toString(), &refusal)) {
        // Judged by the row's own YearMonth, since the boxes may name a different month from the
        // one being edited.
        pw::Prompter::instance().message(refusal, {}, pw::Prompter::Icon::Warning);
        return false;
    }
    // A copy of the row's pay columns, with field "1" at index 0. PreparePayAmountsForSave works
    // on the copy, so a refusal leaves the row as the user typed it.
    pw::PayAmounts amounts;
    for (int k = 1; k <= pw::kPayColumnCount; ++k)
        amounts[k - 1] = ds.value(QString::number(k));
    QString message;
    if (!pw::PreparePayAmountsForSave(amounts, m_setup, &message)) {
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return false;
    }
    // Writes back only where the row still holds null: an empty field "3" takes amounts[2], while
    // a value the user typed is left alone.
    for (int k = 1; k <= pw::kPayColumnCount; ++k) {
        const QString field = QString::number(k);
        if (ds.value(field).isNull())
            ds.setValue(field, amounts[k - 1]);
    }
    return true;
}

// Called by the grid for each cell it draws, so it only reads. Cells outside the data set's rows
// keep the colours the grid gave them.
void TFMonthPay::DBGridEh1GetCellParams(const pw::DbGrid& grid, pw::DbGridCell& cell) const
{
    pw::DataSet* ds = grid.dataSet();
    if (!ds || !ds->isActive() || cell.row < 0 || cell.row >= ds->recordCount())
        return;
    // A selected cell keeps its selection colour; the others alternate by row, white for row 0 and
    // cream for row 1. The red text below applies to selected cells too.
    if (!cell.selected)
        cell.background = (cell.row % 2 == 0) ? QColor(Qt::white) : QColor(255, 251, 240);  // cream
    const QVariant no = ds->valueAt(cell.row, QStringLiteral("EmployeeNo"));
    if (no.toString().trimmed().toDouble() == 0.0)
        cell.foreground = QColor(Qt::red);
}

bool TFMonthPay::eventFilter(QObject* watched, QEvent* event)
{
    // DBGridEh1KeyDown: Right moves on as Tab does, Left back as Shift+Tab does.
    if (watched == m_DBGridEh1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys from the number pad carry the keypad flag; taking it out lets them count as
        // plain arrows. With Shift, Ctrl or Alt held, the key goes on to the grid unchanged.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier && (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left)) {
            const bool right = key->key() == Qt::Key_Right;
            QKeyEvent tab(QEvent::KeyPress, right ? Qt::Key_Tab : Qt::Key_Backtab,
                          right ? Qt::NoModifier : Qt::ShiftModifier);
            // sendEvent delivers at once, so an event on the stack will do. It passes through this
            // filter again, but as Tab or Backtab it does not match and cannot loop. Returning
            // true then swallows the original arrow key.
            QCoreApplication::sendEvent(m_DBGridEh1, &tab);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFMonthPay::DBGridEh1Enter()
{
    pw::AttachToMainWindow(m_ADOTPay, m_DBGridEh1);
}

// Picking a workshop sets both ids, so from here on the rows shown and the scope of archive and
// restore agree. With the sheet closed only the ids are kept, and openPay applies the filter when
// it next opens.
void TFMonthPay::DBLookupComboBox1Click(int index)
{
    if (m_adotWorkOrder->isEmpty() || index < 0)
        return;
    const qint64 group = m_DBLookupComboBox1->itemData(index).toLongLong();
    m_adotWorkOrder->locateKey(group);
    m_selectedGroupId = group;
    m_filterGroupId = group;
    if (m_ADOTPay->isActive()) {
        // The row being edited is saved before the filter changes, as it may belong to a workshop
        // that is about to be hidden.
        if (!m_ADOTPay->checkBrowseMode())
            return;
        m_ADOTPay->setFilter([group](const pw::DataSet::RowAccessor& row) {
            return row(QStringLiteral("GroupID")).toLongLong() == group;
        });
    }
}

void TFMonthPay::Button2Click()
{
    // All workshops on show: archive and restore then act on the whole month, and the box says so.
    m_filterGroupId = 0;
    m_selectedGroupId = 0;
    m_DBLookupComboBox1->setCurrentIndex(-1);
    if (m_ADOTPay->isActive() && m_ADOTPay->checkBrowseMode())
        m_ADOTPay->clearFilter();
}

void TFMonthPay::Button1Click()
{
    // The bars belong to the main window, so without one there is nothing to switch.
    QWidget* main = pw::MainWindow();
    if (!main)
        return;
    auto shown = [main](const char* name) {
        QWidget* w = main->findChild<QWidget*>(QString::fromLatin1(name));
        // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false
        // when only a parent window is out of sight. A bar that is not found counts as not shown.
        return w && !w->isHidden();
    };
    // Both states are read before either bar is switched, and each is turned round on its own:
    // with the side bar shown and the tool bar hidden, a click swaps them.
    const bool sideBar = shown("dxSideBar1");
    const bool toolBar = shown("ToolBar1");
    pw::SetSideBarVisible(!sideBar);
    pw::SetToolBarVisible(!toolBar);
}

void TFMonthPay::BitBtn1Click()
{
    if (refuseWhileRunning())
        return;
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    // Uses the dialog registered for the whole program run when there is one. Otherwise, or if the
    // registered object is of another type, a local dialog does the same job and is gone after
    // use.
    auto* dialog = qobject_cast<TFTitle*>(pw::LongLivedDialog(QStringLiteral("TFTitle")));
    if (dialog) {
        dialog->exec();
    } else {
        TFTitle local(this);
        local.exec();
    }
    // As when the screen opens; the sheet and the workshop filter stay as they are.
    m_setup.columnSign.fill(0);
    const pw::WorkingPeriod period = pw::ReadWorkingPeriod();
    // Puts the boxes back to the stored working period, so a month typed but not yet stored is
    // dropped here.
    m_period->setPeriod(period.year, period.month);
    // The workshop box shows the scope of archive and restore ("全部车间" when none is chosen): keep to it.
    m_selectedGroupId = m_DBLookupComboBox1->currentIndex() >= 0 ? m_DBLookupComboBox1->currentData().toLongLong() : 0;
    QString message;
    // The signs were zeroed just before, so none from the previous setup can stay behind on a
    // column that no longer has one.
    pw::ApplyColumnSetup(pw::MainConnection(), m_setup, &message);
    applyColumnSetupToGrid();
    if (!message.isEmpty())
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
}

// Opens the rules dialog and then reloads the column setup whether or not anything was changed
// there. Unlike BitBtn1Click, it leaves the period and the workshop alone.
void TFMonthPay::payRulesClick()
{
    if (refuseWhileRunning())
        return;
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    TFPayRules dialog(this);
    dialog.exec();
    // A column given a rule has its title and sign from now on.
    m_setup.columnSign.fill(0);
    QString message;
    pw::ApplyColumnSetup(pw::MainConnection(), m_setup, &message);
    applyColumnSetupToGrid();
}

// Recalculates the one pay column the grid's cursor is in, for the month in the boxes, and leaves
// the others as they are.
void TFMonthPay::recomputeColumnClick()
{
    if (refuseWhileRunning())
        return;
    pw::Prompter& prompter = pw::Prompter::instance();
    if (m_ADOTPay->isActive() && !m_ADOTPay->checkBrowseMode()) {
        if (!m_ADOTPay->lastError().isEmpty())
            prompter.message(m_ADOTPay->lastError(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    bool isNumber = false;
    // Pay columns have a number for a field name, so "7" gives column 7, while a name such as
    // EmployeeNo fails to convert and is refused below.
    const int column = m_DBGridEh1->currentFieldName().toInt(&isNumber);
    pw::PayColumnRules rules;
    QString message;
    if (!pw::ReadPayColumnRules(pw::MainConnection(), rules, &message)) {
        prompter.message(message, {}, pw::Prompter::Icon::Critical);
        return;
    }
    // The order of the tests matters: the range is checked before the rule is looked up, so
    // rules[column - 1] is reached only with an index inside the array. Columns typed by hand have
    // no rule to calculate from.
    if (!isNumber || column < 1 || column > pw::kPayColumnCount
        || rules[size_t(column - 1)].rule == pw::PayRule::Typed) {
        prompter.message(
            QStringLiteral("请先点到按规则计算的工资项目列（在“工资规则”里设置），手工录入的列不重新计算。"), {},
            pw::Prompter::Icon::Warning);
        return;
    }
    const std::optional<pw::YearMonth> ym = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText(), &message);
    int rows = 0;
    // A month that cannot be read stops at the first test, so *ym is not touched when empty.
    // Either failure leaves its reason in message, and one branch can report both.
    if (!ym || !pw::RecomputeRuleColumns(pw::MainConnection(), *ym, column, &message, &rows)) {
        prompter.message(message, {}, pw::Prompter::Icon::Warning);
        return;
    }
    // The new amounts were written to the database, so the sheet has to be read again to show
    // them.
    openPay();
    prompter.message(QStringLiteral("已重新计算 %1 人的“%2”。").arg(rows).arg(m_setup.captions[size_t(column - 1)]));
}

void TFMonthPay::payFieldsClick()
{
    if (refuseWhileRunning())
        return;
    QString message;
    const std::optional<pw::YearMonth> ym = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText(), &message);
    if (!ym) {
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return;
    }
    // Works on the month in the boxes and on the archive scope, where a workshop of 0 means all of
    // them, rather than on the rows now filtered in the grid.
    pw::TFPayFields dialog(*ym, m_selectedGroupId, this);
    dialog.exec();
}

// Exports for the month in the boxes, and takes its figures through the database connection, so
// the sheet need not be open.
void TFMonthPay::taxSheetClick()
{
    if (refuseWhileRunning())
        return;
    pw::Prompter& prompter = pw::Prompter::instance();
    QString message;
    const std::optional<pw::YearMonth> ym = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText(), &message);
    if (!ym) {
        prompter.message(message, {}, pw::Prompter::Icon::Warning);
        return;
    }
    QString path = prompter.saveFileName(QStringLiteral("导出个税表"),
                                         QStringLiteral("个税表%1%2.xlsx").arg(ym->yearText(), ym->monthText()),
                                         QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // Adds the ending only when it is missing, in either case of letters: "tax" becomes
    // "tax.xlsx", "tax.XLSX" stays, and "tax.xls" becomes "tax.xls.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QLatin1String(".xlsx");
    int rows = 0;
    QStringList unmatched;
    if (!pw::WriteTaxSheet(pw::MainConnection(), *ym, path, &rows, &unmatched, &message)) {
        prompter.message(message, {}, pw::Prompter::Icon::Warning);
        return;
    }
    // The path goes in last. Were it filled in earlier, a percent sign followed by a digit in a
    // folder name would be taken for the next marker.
    QString done = QStringLiteral("已导出 %1 人的个税表：%2").arg(rows).arg(path);
    if (!unmatched.isEmpty())
        done += QStringLiteral("\n下列工资行没有对应的员工，未列入：%1").arg(unmatched.join(QStringLiteral("、")));
    prompter.message(done);
}

// --- archive and restore ------------------------------------------------------------------------------------

QString TFMonthPay::scopeText() const
{
    // Names the scope by m_selectedGroupId, the id that archive and restore are given, and not by
    // the filter on the rows.
    QString workshop = QStringLiteral("全部车间");
    if (m_selectedGroupId > 0) {
        const int i = m_DBLookupComboBox1->findData(m_selectedGroupId);
        // A workshop that is not in the list is named by its number, so the question still says
        // which one is meant.
        workshop = i >= 0 ? m_DBLookupComboBox1->itemText(i) : QStringLiteral("车间 %1").arg(m_selectedGroupId);
    }
    const std::optional<pw::YearMonth> pm = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    // Boxes that do not form a valid month are quoted as they stand, so the user sees what was
    // entered before agreeing.
    const QString month = pm ? pm->text() : m_meYear->text() + QLatin1Char('-') + m_cbMonth->currentText();
    // Giving both texts to one arg() call fills the two markers in a single pass, so a workshop
    // name containing "%1" or "%2" is left as it is.
    return QStringLiteral(" %1 月「%2」").arg(month, workshop);
}

// The question must contain one %1, where the month and workshop go. Every answer but Ok,
// including a closed window, counts as no.
bool TFMonthPay::confirmScope(const QString& question)
{
    // The box may read one workshop while the sheet shows all: say which month and workshop are meant.
    return pw::Prompter::instance().ask(question.arg(scopeText()), pw::texts::warningCaption(),
                                        {pw::Prompter::Button::Ok, pw::Prompter::Button::Cancel},
                                        pw::Prompter::Icon::Warning, pw::Prompter::Button::Cancel)
           == pw::Prompter::Button::Ok;
}

void TFMonthPay::BitBtn2Click()
{
    if (refuseWhileRunning())
        return;
    // What is being typed belongs to the sheet being archived.
    if (m_ADOTPay->isActive() && !m_ADOTPay->checkBrowseMode()) {
        if (!m_ADOTPay->lastError().isEmpty())
            pw::Prompter::instance().message(m_ADOTPay->lastError(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    if (!confirmScope(QStringLiteral("备份%1的工资数据吗？该月该范围原有的备份将被替换。")))
        return;
    // Stays off until the result has been acknowledged, so a second click cannot start another
    // archive in the meantime.
    m_BitBtn2->setEnabled(false);
    const pw::PayArchiveResult r =
        pw::ArchivePaySheet(pw::MainConnection(), m_meYear->text(), m_cbMonth->currentText(), m_selectedGroupId);
    pw::Prompter::instance().message(r.message, {},
                                     r.ok ? pw::Prompter::Icon::Information : pw::Prompter::Icon::Warning);
    m_BitBtn2->setEnabled(true);
    // This archive may have been the last one the month needed, in which case closing the month
    // becomes possible now.
    updateClosing();
}

void TFMonthPay::BitBtn3Click()
{
    if (refuseWhileRunning())
        return;
    // Asked before anything is touched; from here on the sheet on show is given up for the
    // archived one.
    if (!confirmScope(QStringLiteral("数据将要被覆盖！真的数据恢复吗？\n恢复%1的备份。")))
        return;

    QString message;
    // The setup is reloaded before the rows come back, so they open under current titles. If it
    // cannot be read, the default setup is used and the restore goes on.
    if (!pw::ApplyColumnSetup(pw::MainConnection(), m_setup, &message))
        pw::DefaultColumnSetup(m_setup);
    applyColumnSetupToGrid();

    m_BitBtn3->setEnabled(false);
    if (m_ADOTPay->isActive())
        m_ADOTPay->cancel();
    // An edit in progress was cancelled and not saved, since the restore is about to replace the
    // sheet. The data set is closed so that it does not hold on to the old rows during the
    // replacement.
    m_ADOTPay->close();
    const pw::PayArchiveResult r =
        pw::RestorePaySheet(pw::MainConnection(), m_meYear->text(), m_cbMonth->currentText(), m_selectedGroupId);
    // Runs even when the restore failed, because the sheet was closed above and has to be brought
    // back either way.
    openPay();
    if (!message.isEmpty())
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
    pw::Prompter::instance().message(r.message, {},
                                     r.ok ? pw::Prompter::Icon::Information : pw::Prompter::Icon::Warning);
    m_BitBtn3->setEnabled(true);
    m_bbGet->setEnabled(true);
    setSheetButtons(true);
}

// --- print preview ------------------------------------------------------------------------------------------

QString TFMonthPay::printTitle() const
{
    // Titled by the month its rows carry: the boxes may have been set to another month since.
    const QString ym = pw::SheetYearMonth(*m_ADOTPay);
    // Splits the month at its dash: for "2024-05" the dash is at 4, so left(4) is "2024" and
    // mid(5) is "05". With no dash, or nothing before it, the title falls back to the boxes.
    const int dash = int(ym.indexOf(QLatin1Char('-')));
    if (dash > 0)
        return pw::PaySheetTitle(pw::ReadReportFactoryName(), ym.left(dash), ym.mid(dash + 1));
    return pw::PaySheetTitle(pw::ReadReportFactoryName(), m_meYear->text(), m_cbMonth->currentText());
}

pw::PrintSheet TFMonthPay::printContent() const
{
    pw::PayPrintHeading heading;
    heading.factoryName = pw::ReadReportFactoryName();
    // The month the rows carry heads the sheet; the boxes only when the rows do not tell.
    heading.yearMonth = pw::SheetYearMonth(*m_ADOTPay);
    if (heading.yearMonth.isEmpty())
        heading.yearMonth = m_meYear->text() + QLatin1Char('-') + m_cbMonth->currentText();
    // Goes by the filter and not by the archive scope, because the heading has to name the
    // workshop whose rows are on the page. With all workshops on show it stays empty.
    if (m_filterGroupId > 0) {
        const int i = m_DBLookupComboBox1->findData(m_filterGroupId);
        if (i >= 0)
            heading.workshop = m_DBLookupComboBox1->itemText(i);
    }
    return pw::PaySheetPrint(*m_ADOTPay, m_DBGridEh1->columns(), heading, m_printFont);
}

// The preview asks for painting again when its page setup changes and when it is sent to the
// printer, so the content is built from the data set and the current print font each time. The
// progress object lives until painting is done.
int TFMonthPay::printSheet(QPagedPaintDevice* device) const
{
    const auto progress = pw::Prompter::instance().progress(QStringLiteral("工资表"));
    return pw::PaintSheet(device, printContent(), progress.get());
}

void TFMonthPay::bbPrint1Click()
{
    if (refuseWhileRunning())
        return;
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    // The dialog starts on the sheet's print font as it is drawn (where 宋体 is missing a dialog given that
    // name would show a plain default). Confirmed without a change the print font stays exactly as it was, so
    // the page is what `print-pay` makes. The font is the paper's: the grid on screen keeps its own.
    QFont chosen = m_printFont;
    chosen.setFamily(QFontInfo(m_printFont).family());
    // Kept to tell a real change from a plain confirmation. Comparing with m_printFont would not
    // do, since the family may have been replaced for the dialog.
    const QFont offered = chosen;
    // Cancelling the font choice leaves the font alone but does not stop the printing; the preview
    // opens all the same.
    if (pw::Prompter::instance().chooseFont(chosen, QStringLiteral("字体")) && !(chosen == offered))
        m_printFont = chosen;

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(printTitle());
    // Set after the font is settled, because the layout is worked out from the content and the
    // content carries the font.
    printer.setPageLayout(pw::SheetPageLayout(printContent()));
    // The preview works on this printer without owning it. Declared after it, the preview is
    // destroyed first.
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printSheet(p); });
    preview.exec();
}

// --- exports ------------------------------------------------------------------------------------------------

void TFMonthPay::exportSheet(const QString& title)
{
    if (refuseWhileRunning())
        return;
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    pw::ExportPaySheet(m_DBGridEh1, title);  // busy only once the file is chosen
}

void TFMonthPay::bbPrintClick()
{
    exportSheet(printTitle());
}

void TFMonthPay::excel1Click()
{
    exportSheet(printTitle());
}

// --- pay strips and piece-work statements --------------------------------------------------------------

QString TFMonthPay::sheetYearMonth() const
{
    // Strips and statements go by the month the rows carry; the boxes step in only when the rows
    // give none.
    const QString ym = pw::SheetYearMonth(*m_ADOTPay);
    return ym.isEmpty() ? m_meYear->text() + QLatin1Char('-') + m_cbMonth->currentText() : ym;
}

pw::PayStrips TFMonthPay::payStrips() const
{
    // Built fresh from the data set for each use, so the callers save the row being edited first.
    pw::PayStrips strips = pw::PayStripsFromDataSet(*m_ADOTPay, m_setup);
    strips.factoryName = pw::ReadReportFactoryName();
    strips.yearMonth = sheetYearMonth();
    if (m_filterGroupId > 0) {
        const int i = m_DBLookupComboBox1->findData(m_filterGroupId);
        if (i >= 0)
            strips.workshop = m_DBLookupComboBox1->itemText(i);
    }
    return strips;
}

void TFMonthPay::paySlipsPreview()
{
    // Without an open sheet there is nothing to cut into strips, and the request ends quietly.
    if (refuseWhileRunning() || !m_ADOTPay->isActive())
        return;
    m_ADOTPay->checkBrowseMode();
    const pw::PayStrips strips = payStrips();
    // Also stops a preview when an open sheet yields no strips.
    if (strips.strips.isEmpty()) {
        pw::Prompter::instance().message(QStringLiteral("工资表是空的，没有工资条可打印。"), {},
                                         pw::Prompter::Icon::Warning);
        return;
    }
    const QFont font = pw::DefaultSlipFont();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(strips.heading());
    printer.setPageLayout(pw::PayStripsPageLayout(strips, font));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PaySlipsPreview"));
    preview.setWindowTitle(QStringLiteral("工资条 - 打印预览"));
    // strips and font are captured by reference. That holds because exec() keeps this method, and
    // so both locals, alive until the preview is closed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&strips, &font](QPrinter* p) {
        // Not cancellable: a preview or a print stopped half-way would hold part of the strips.
        const auto progress = pw::Prompter::instance().progress(QStringLiteral("工资条"));
        pw::PaintPayStrips(p, strips, font, progress.get());
    });
    preview.exec();
}

void TFMonthPay::paySlipsExport()
{
    if (refuseWhileRunning() || !m_ADOTPay->isActive())
        return;
    m_ADOTPay->checkBrowseMode();
    const pw::PayStrips strips = payStrips();
    // The writer refers to the local strips, so it has to be called before this method returns; it
    // must not be stored for later.
    pw::ExportWorkbook(strips.heading(), [&strips](const QString& path, QString* error) {
        return pw::WritePayStripsWorkbook(path, strips, error);
    });
}

bool TFMonthPay::pieceStatements(StatementScope scope, pw::PieceStatements& statements, QString* message) const
{
    // Inside this class the bare name StatementScope means the class's own choice of employee,
    // workshop or all. The one written with pw:: is a different type, the selection that
    // LoadPieceStatements takes. Left at its defaults, it stands for all.
    pw::StatementScope rules;
    if (scope == StatementScope::Employee) {
        if (!m_ADOTPay->isActive() || m_ADOTPay->isEmpty()) {
            *message = QStringLiteral("请先在工资表中选中一名员工。");
            return false;
        }
        // The employee is the one in the sheet's current row, so the choice follows the grid's
        // cursor.
        rules.sheetRow = m_ADOTPay->value(QStringLiteral("EmployeeNo")).toLongLong();
    } else if (scope == StatementScope::Workshop) {
        // The workshop on show comes first, the archive scope second: with no filter and a scope
        // of 7, the statements are for workshop 7. With neither, the user is asked to choose one.
        rules.workshop = m_filterGroupId > 0 ? m_filterGroupId : m_selectedGroupId;
        if (rules.workshop <= 0) {
            *message = QStringLiteral("请先选择车间。");
            return false;
        }
    }
    return pw::LoadPieceStatements(pw::MainConnection(), sheetYearMonth(), rules, statements, message);
}

// The common gate before a preview or an export. On false the user has already been told the
// reason, so the callers simply return; on true statements is filled.
bool TFMonthPay::statementsToShow(StatementScope scope, pw::PieceStatements& statements)
{
    if (refuseWhileRunning())
        return false;
    if (m_ADOTPay->isActive())
        m_ADOTPay->checkBrowseMode();
    QString message;
    if (pieceStatements(scope, statements, &message))
        return true;
    pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
    return false;
}

void TFMonthPay::statementPreview(StatementScope scope)
{
    pw::PieceStatements statements;
    if (!statementsToShow(scope, statements))
        return;
    const QFont font = pw::DefaultSlipFont();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("计件明细"));
    printer.setPageLayout(pw::StatementsPageLayout());
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("StatementPreview"));
    preview.setWindowTitle(QStringLiteral("计件明细 - 打印预览"));
    // As with the strips, the captured locals stay alive because exec() does not return before the
    // preview is closed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&statements, &font](QPrinter* p) {
        const auto progress = pw::Prompter::instance().progress(QStringLiteral("计件明细"));
        pw::PaintStatements(p, statements, font, progress.get());
    });
    preview.exec();
}

void TFMonthPay::statementExport(StatementScope scope)
{
    pw::PieceStatements statements;
    if (!statementsToShow(scope, statements))
        return;
    // Named after the month the statements were loaded for, which is the sheet's month when its
    // rows give one and may differ from the boxes.
    pw::ExportWorkbook(pw::MonthHeading(statements.yearMonth) + QStringLiteral("计件明细"),
                       [&statements](const QString& path, QString* error, pw::Progress* progress) {
                           return pw::WriteStatementsWorkbook(path, statements, error, progress);
                       });
}

}  // namespace pw
