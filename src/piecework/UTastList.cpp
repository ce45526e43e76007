/*
 * Enters piece work on two pages over one table: an employee's rows for a month, and the rows
 * allocated to one procedure of a style. Moving in the left-hand list loads the grid beside it,
 * after any row being typed there has been saved. A save runs in fixed steps: the before-post
 * handler stamps and checks the row and opens a transaction, the after-post handler stores the
 * overtime kind and checks the allocation, and finishCheckedSave commits or takes it all back.
 * Scanned codes are booked by a scan session, and the first page then follows the worker.
 */
#include "piecework/UTastList.h"
#include "piecework/ScreenLayout.h"

#include "exchange/DbGridExport.h"
#include "exchange/DocumentOpener.h"
#include "piecework/bundles/Scan.h"
#include "piecework/rules/TaskKinds.h"
#include "piecework/rules/TaskRules.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "store/Schema.h"
#include "store/Savepoint.h"
#include "store/Trail.h"
#include "store/YearMonth.h"
#include "ui/DbGrid.h"
#include "ui/PendingEdits.h"
#include "ui/PeriodBar.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTime>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pw {

namespace {
// The pickers live in one static object created at first use, so all instances of the screen share
// them.
TaskListPickers& pickerSlot()
{
    static TaskListPickers pickers;
    return pickers;
}
}  // namespace

TaskListPickers SetTaskListPickers(TaskListPickers pickers)
{
    // The previous pickers are copied out before being replaced, so a caller can install its own
    // for a while and put the returned ones back afterwards.
    TaskListPickers before = pickerSlot();
    pickerSlot() = std::move(pickers);
    return before;
}

const TaskListPickers& CurrentTaskListPickers()
{
    // A reference to the shared slot is returned, so it shows the new pickers after a later
    // SetTaskListPickers. The function members may be empty, which the click handlers test before
    // calling.
    return pickerSlot();
}

namespace {

// A row saved on a page gets its day's overtime kind from the calendar (in the save's transaction), then the
// allocation check; a failure of the first is a failed save.
template <typename Check>
SaveTaskResult withPresetKind(QSqlDatabase db, const TaskRow& row, Check check)
{
    // The check is passed as a callable so that it runs only after the kind has been preset. If
    // presetting fails, its message goes back to the caller and the check is not run at all.
    SaveTaskResult refused;
    if (!PresetTaskKind(db, row.taskListId.value_or(0), &refused.message))
        return refused;
    return check();
}

// The kind picked in the grid's 加班 column, none when the cell shows no kind of its own.
std::optional<OvertimeKind> pickedKind(const QVariant& caption)
{
    // Compares the cell with the captions one by one. This works because kindCaptionSql and the
    // pick list take their text from the same OvertimeKindCaption, so a caption maps back to its
    // number. An empty or unknown text gives no kind.
    for (int k = 0; k < kOvertimeKinds; ++k)
        if (caption.toString() == OvertimeKindCaption(OvertimeKind(k)))
            return OvertimeKind(k);
    return std::nullopt;
}

// The kind column of an entry grid: the stored kind's caption, empty while none is kept.
QString kindCaptionSql()
{
    // Builds a subquery tied to the outer TTaskList row, with one "when number then caption"
    // branch per kind. A task without a row in TTaskKind yields null, and so the cell is empty.
    // The outer query must therefore name the table TTaskList without an alias.
    QString sql = QStringLiteral("(select case k.Kind");
    for (int k = 0; k < kOvertimeKinds; ++k)
        sql += QStringLiteral(" when %1 then '%2'").arg(k).arg(OvertimeKindCaption(OvertimeKind(k)));
    return sql + QStringLiteral(" end from TTaskKind k where k.TaskListID = TTaskList.TaskListID) as OvertimeKind");
}

QStringList kindCaptions()
{
    QStringList list;
    for (int k = 0; k < kOvertimeKinds; ++k)
        list << OvertimeKindCaption(OvertimeKind(k));
    return list;
}

const QColor kFixedBackground(224, 215, 160);
const QColor kSilver(192, 192, 192);

// Null, invalid and non-numeric values all come back as no key: "12" gives 12, "abc" gives none.
// Zero is kept as a key of 0, so callers to whom 0 means nothing chosen test for it themselves.
std::optional<qint64> optionalKey(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 k = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(k) : std::nullopt;
}

// Follows the same rule as optionalKey for fractional values: "2.5" gives 2.5, a null gives none.
// A missing quantity can thus be told from a quantity of 0.
std::optional<double> optionalNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// No key becomes a null variant, so that clearing a field stores null and not 0.
QVariant keyVariant(const std::optional<qint64>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// Availability is stored as 0/1 or as the literals true/false.
bool isTrue(const QVariant& v)
{
    if (v.isNull())
        return false;
    // Trimming and lower-casing let " TRUE" count as true. Text that is neither literal nor a
    // number converts to 0 and counts as false.
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false") || t.isEmpty())
        return false;
    return v.toLongLong() != 0;
}

// Whether the current row stands where the grid's order (day, then key) puts it among its neighbours.
bool inDayOrder(const pw::DataSet& ds)
{
    // Pairs compare by day first and by key on equal days, the same order as the query's order by.
    // For example (3, 20) comes before (4, 7), and (3, 17) before (3, 20). A null day counts as 0.
    const auto key = [&](int row) {
        return std::pair(ds.valueAt(row, QStringLiteral("Day")).toLongLong(),
                         ds.valueAt(row, QStringLiteral("TaskListID")).toLongLong());
    };
    // Record numbers start at one and row indexes at zero. With no current row there is nothing
    // out of place, so the answer is true.
    const int row = ds.recNo() - 1;
    if (row < 0)
        return true;
    // Only the two neighbours are compared, which is enough because one row has just changed. The
    // first row has no upper neighbour to test and the last no lower one.
    return (row == 0 || key(row - 1) <= key(row)) && (row + 1 >= ds.recordCount() || key(row) <= key(row + 1));
}

// The row as the piece-work rules see it.
pw::TaskRow taskRowOf(const pw::DataSet& ds)
{
    // A snapshot: changing the returned row does not touch the data set. The before-post handlers
    // rely on that, keeping one copy as it was while the stamp fills in the other.
    pw::TaskRow row;
    row.taskListId = optionalKey(ds.value(QStringLiteral("TaskListID")));
    row.employeeId = optionalKey(ds.value(QStringLiteral("EmployeeID")));
    row.styleId = optionalKey(ds.value(QStringLiteral("StyleID")));
    row.procedureId = optionalKey(ds.value(QStringLiteral("ProcedureID")));
    row.quantity = optionalNumber(ds.value(QStringLiteral("Quantity")));
    row.yearMonth = ds.value(QStringLiteral("YearMonth")).toString();
    row.day = optionalKey(ds.value(QStringLiteral("Day")));
    return row;
}

// Puts what the stamp filled in back into the record being saved.
void stampInto(pw::DataSet& ds, const pw::TaskRow& before, const pw::TaskRow& row)
{
    // Only fields the stamp changed are written back. Quantity and TaskListID are left out because
    // this step does not carry them back, and an empty month is not allowed to blank the one in
    // the record.
    if (row.employeeId != before.employeeId)
        ds.setValue(QStringLiteral("EmployeeID"), keyVariant(row.employeeId));
    if (!row.yearMonth.isEmpty() && row.yearMonth != before.yearMonth)
        ds.setValue(QStringLiteral("YearMonth"), row.yearMonth);
    if (row.styleId != before.styleId)
        ds.setValue(QStringLiteral("StyleID"), keyVariant(row.styleId));
    if (row.procedureId != before.procedureId)
        ds.setValue(QStringLiteral("ProcedureID"), keyVariant(row.procedureId));
    if (row.day != before.day)
        ds.setValue(QStringLiteral("Day"), keyVariant(row.day));
}

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

pw::DbGridColumn column(const char* field, int width, const QString& title = {})
{
    pw::DbGridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.width = width;
    c.title = title;
    return c;
}

// Takes the column by value and returns the altered copy, so calls can wrap column(...) directly.
pw::DbGridColumn sumColumn(pw::DbGridColumn c)
{
    c.footer = pw::DbGridColumn::Footer::Sum;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

}  // namespace

// Builds the screen in dependency order: data sets and their hooks, then the pages whose grids
// bind to them, then FormCreate, which opens the first data. The queries set here are not run
// until something opens them.
TFTaskList::TFTaskList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FTaskList"));
    setWindowTitle(QStringLiteral("计件录入"));
    resize(980, 560);

    const QSqlDatabase db = pw::MainConnection();
    auto makeDataSet = [&](const char* name) {
        auto* ds = new pw::DataSet(db, this);
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };
    m_adotGroup = makeDataSet("adotGroup");
    m_adotGroup->setQuery(QStringLiteral("select * from TGroup"));
    m_adoqEmployee = makeDataSet("adoqEmployee");
    m_adoqEmployee->setQuery(QStringLiteral("select * from tEmployee"));
    // Moving in the employee list is what loads the task grid. The hook also runs for moves made
    // by the program, which is why filterEmployees and listBackOnShownEmployee raise
    // m_narrowingList around theirs.
    m_adoqEmployee->afterScroll = [this](pw::DataSet&) { followEmployeeList(); };
    m_adotStyle = makeDataSet("adotStyle");
    m_adotStyle->setQuery(QStringLiteral("select * from TStyle"));
    m_adoqPro = makeDataSet("adoqPro");
    m_adoqPro->setQuery(QStringLiteral("select * from TProcedure"));
    // The procedures' prices in force in the month listed (a price may be dated from a month on).
    m_adoqProPrice = makeDataSet("adoqProPrice");
    // The month parameter is empty for now; loadTaskGrid sets the real one before opening the set.
    // The price expression takes that month as a bound parameter.
    m_adoqProPrice->setQuery(QStringLiteral("select p.ProcedureID as ProcedureID, ")
                                 + pw::PriceInForceExpression(QStringLiteral("p"), QStringLiteral("?"))
                                 + QStringLiteral(" as UnitPrice from TProcedure as p"),
                             {QString()});

    m_adoqTaskList = makeDataSet("adoqTaskList");
    // By day, then in the order entered: a saved row stays where the clerk expects it.
    m_adoqTaskList->setQuery(QStringLiteral("select TTaskList.*, ") + pw::kindCaptionSql()
                                 + QStringLiteral(" from TTaskList where EmployeeID = ? and YearMonth = ?"
                                                  " order by Day, TaskListID"),
                             {QVariant(), QString()});
    // The query also selects a computed kind column, so the table and key that edits are written
    // to are named explicitly.
    m_adoqTaskList->setUpdateTable(QStringLiteral("TTaskList"), QStringLiteral("TaskListID"));
    // Shortens the declaration of lookup fields, which show a name found through a key. It returns
    // the field by reference so that label, type and format can be set on the field itself.
    const auto lookup = [](pw::DataSet* ds, const char* name, const char* key, pw::DataSet* from, const char* fromKey,
                           const char* result) -> pw::Field& {
        return ds->addLookupField(QString::fromLatin1(name), QString::fromLatin1(key), from,
                                  QString::fromLatin1(fromKey), QString::fromLatin1(result));
    };
    lookup(m_adoqTaskList, "StyleName", "StyleID", m_adotStyle, "StyleID", "StyleName").label = QStringLiteral("款号");
    lookup(m_adoqTaskList, "StyleColor", "StyleID", m_adotStyle, "StyleID", "Color").label = QStringLiteral("款色");
    lookup(m_adoqTaskList, "ProID", "ProcedureID", m_adoqPro, "ProcedureID", "ProID").label = QStringLiteral("序号");
    lookup(m_adoqTaskList, "ProName", "ProcedureID", m_adoqPro, "ProcedureID", "ProName").label =
        QStringLiteral("工序名称");
    lookup(m_adoqTaskList, "colorName", "ProcedureID", m_adoqPro, "ProcedureID", "Color").label =
        QStringLiteral("颜色");
    {
        // The price is looked up in the month's price set and not in m_adoqPro, so the amounts
        // shown follow the price in force in the listed month.
        pw::Field& f = lookup(m_adoqTaskList, "ProPrice", "ProcedureID", m_adoqProPrice, "ProcedureID", "UnitPrice");
        f.label = QStringLiteral("单价");
        f.type = QMetaType::Double;
        f.displayFormat = QStringLiteral("0.000");
    }
    {
        pw::Field& f = m_adoqTaskList->addCalculatedField(QStringLiteral("Money"), QMetaType::Double);
        f.label = QStringLiteral("金额");
        f.displayFormat = QStringLiteral("0.00");
        f.editFormat = QStringLiteral("0.000");
    }
    // These four hooks carry the first page's logic. The before-post hook can refuse the save by
    // returning false; the after-post hook finishes the transaction that the former opened.
    m_adoqTaskList->afterScroll = [this](pw::DataSet& ds) { adoqTaskListAfterScroll(ds); };
    m_adoqTaskList->onCalcFields = [this](pw::DataSet& ds) { adoqTaskListCalcFields(ds); };
    m_adoqTaskList->beforePost = [this](pw::DataSet& ds) { return adoqTaskListBeforePost(ds); };
    m_adoqTaskList->afterPost = [this](pw::DataSet& ds) { adoqTaskListAfterPost(ds); };

    m_adoqStyle = makeDataSet("adoqStyle");
    m_adoqStyle->setQuery(
        QStringLiteral("select StyleID, StyleName, OfContract, TotalQuantity, Enable, TotalPrice from TStyle"));

    m_adoqTask = makeDataSet("adoqTask");
    // Every procedure of the style, with what is allocated to it so far (0 when nothing is), so that a
    // procedure's first rows can be entered here too.
    m_adoqTask->setQuery(
        QStringLiteral("select p.StyleID as StyleID,"
                       " coalesce((select sum(t.Quantity) from TTaskList as t"
                       "  where t.ProcedureID = p.ProcedureID and t.StyleID = p.StyleID), 0) as AllQuantity,"
                       " p.ProID as ProID, p.ProName as ProName, p.Color as Color, p.UnitPrice as UnitPrice,"
                       " p.ProcedureID as ProcedureID"
                       " from TProcedure as p where p.StyleID = ? order by p.ProID, p.ProcedureID"),
        {QVariant()});
    {
        pw::Field& f = m_adoqTask->addCalculatedField(QStringLiteral("Money"), QMetaType::Double);
        f.label = QStringLiteral("金额");
        f.displayFormat = QStringLiteral("0.00");
        f.editFormat = QStringLiteral("0.000");
    }
    // Moving to another procedure loads its rows into the right-hand grid, just as the employee
    // list does on the first page.
    m_adoqTask->afterScroll = [this](pw::DataSet& ds) { adoqTaskAfterScroll(ds); };
    m_adoqTask->onCalcFields = [this](pw::DataSet& ds) { adoqTaskCalcFields(ds); };

    m_adoqTaskList1 = makeDataSet("adoqTaskList1");
    // The style goes in with the procedure: the (style, procedure) index then serves each cursor move, with or
    // without the file's statistics, and the grid shows the very rows the allocated total above it counts.
    m_adoqTaskList1->setQuery(QStringLiteral("select TTaskList.*, ") + pw::kindCaptionSql()
                                  + QStringLiteral(" from TTaskList where StyleID = ? and ProcedureID = ?"),
                              {QVariant(), QVariant()});
    // As on the first page, edits are written to the table itself by key, since the query carries
    // the computed kind column as well.
    m_adoqTaskList1->setUpdateTable(QStringLiteral("TTaskList"), QStringLiteral("TaskListID"));
    lookup(m_adoqTaskList1, "EmpNo", "EmployeeID", m_adoqEmployee, "EmployeeID", "EmployeeNo").label =
        QStringLiteral("代号");
    lookup(m_adoqTaskList1, "EmpName", "EmployeeID", m_adoqEmployee, "EmployeeID", "Employee").label =
        QStringLiteral("名称");
    m_adoqTaskList1->beforePost = [this](pw::DataSet& ds) { return adoqTaskList1BeforePost(ds); };
    m_adoqTaskList1->afterPost = [this](pw::DataSet& ds) { adoqTaskList1AfterPost(ds); };
    // A deletion changes the allocated total of the procedure, so the left-hand list is read
    // again; after a save, adoqTaskList1AfterPost does this.
    m_adoqTaskList1->afterDelete = [this](pw::DataSet&) { refreshAllocated(); };

    // A closed month's rows stay as they were paid.
    for (pw::DataSet* ds : {m_adoqTaskList, m_adoqTaskList1})
        ds->beforeDelete = [](pw::DataSet& d) {
            // An empty text means the month is open and the row may go. Otherwise the reason is
            // shown and false keeps the row in place.
            const QString refusal =
                pw::RefuseTaskRowOfClosedMonth(d.database(), optionalKey(d.value(QStringLiteral("TaskListID"))),
                                               d.value(QStringLiteral("YearMonth")).toString());
            if (refusal.isEmpty())
                return true;
            pw::Prompter::instance().message(refusal, {}, pw::Prompter::Icon::Warning);
            return false;
        };

    // A write that fails ends its transaction with nothing kept.
    for (pw::DataSet* ds : {m_adoqTaskList, m_adoqTaskList1})
        connect(ds, &pw::DataSet::errorOccurred, this, [this] {
            // Errors also arrive from operations that have no save open, such as opening a query;
            // then there is nothing to end.
            if (m_save)
                endSave(false);
        });

    // --- controls ---
    m_PageControl1 = pw::AddTabControl(this);
    buildFirstPage(pw::AddTabPage(m_PageControl1, "TabSheet1", QStringLiteral("计件录入")));
    buildSecondPage(pw::AddTabPage(m_PageControl1, "TabSheet2", QStringLiteral("计件录入2")));
    // Connected after both pages were added, so building them does not trigger it. Index 1 is the
    // second page, whose data is thus first opened when somebody turns to it.
    connect(m_PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            TabSheet2Show();
    });

    FormCreate();
}

TFTaskList::~TFTaskList()
{
    // Focus moves while the children go; the boxes' handler must not run on a half-destroyed screen.
    disconnect(m_period, nullptr, this, nullptr);
    disconnect(m_period1, nullptr, this, nullptr);
    // A save still open when the screen closes is rolled back here and not left hanging on the
    // shared connection.
    if (m_save)
        endSave(false);
}

// Lays out the employee page: workshop and month on top, the employee list beside the task grid,
// scan entry below. The signals are connected at the end, when all the controls they refer to
// exist.
void TFTaskList::buildFirstPage(QWidget* page)
{
    QWidget* bar = nullptr;
    QHBoxLayout* barLayout = nullptr;
    QVBoxLayout* layout = pw::PageWithBar(page, "Panel1", &bar, &barLayout);
    const pw::WorkshopAndPeriod chooser =
        pw::AddWorkshopAndPeriod(bar, barLayout, "Label1", "DBLookupComboBox1", "Label2", QStringLiteral("meYear"),
                                 QStringLiteral("cbMonth"), 10);
    m_DBLookupComboBox1 = chooser.workshop;
    m_DBLookupComboBox1->setMinimumWidth(120);
    m_period = chooser.period;
    m_meYear = m_period->yearBox();
    m_cbMonth = m_period->monthBox();
    m_Button1 = new QPushButton(QStringLiteral("复制另外一个人的"), bar);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    barLayout->addSpacing(10);
    barLayout->addWidget(m_Button1);
    m_bbHistory = new QPushButton(QStringLiteral("历史"), bar);
    m_bbHistory->setObjectName(QStringLiteral("bbHistory"));
    m_bbHistory->setToolTip(QStringLiteral("这条计件记录的操作记录：谁在何时录入、修改"));
    barLayout->addWidget(m_bbHistory);
    barLayout->addStretch(1);

    m_Splitter1 = new QSplitter(Qt::Horizontal, page);
    m_Splitter1->setObjectName(QStringLiteral("Splitter1"));
    m_DBGridEh4 = new pw::DbGrid(m_Splitter1);
    m_DBGridEh4->setObjectName(QStringLiteral("DBGridEh4"));
    m_DBGridEh4->setReadOnly(true);  // employees are edited on the employees screen, with its checks
    m_DBGridEh4->setCellParamsHook(pw::DBGridEh1GetCellParams);
    m_DBGridEh4->setColumns(
        {column("EmployeeNo", 83, QStringLiteral("员工代号")), column("Employee", 84, QStringLiteral("员工姓名"))});
    m_DBGridEh4->setDataSet(m_adoqEmployee);

    m_DBGridEh1 = new pw::DbGrid(m_Splitter1);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->setCellParamsHook(pw::DBGridEh1GetCellParams);
    // Captions of their own: the fields of the table get their labels only when the grid is first opened.
    QVector<pw::DbGridColumn> cols;
    cols << column("Day", 40, QStringLiteral("日期"));
    {
        pw::DbGridColumn c = column("StyleName", 76);
        // A button on a read-only column means the value can be picked but not typed. The column
        // shows a looked-up name, while the picker's handler changes the StyleID behind it.
        c.hasEditButton = true;
        c.readOnly = true;
        cols << c;
    }
    {
        pw::DbGridColumn c = column("StyleColor", 60);
        c.readOnly = true;
        cols << c;
    }
    // These three columns all show properties of the same procedure, so their buttons open the
    // same picker. The footer caption sits under the name and the sum under the price.
    for (auto [field, width] : {std::pair{"ProID", 34}, std::pair{"ProName", 125}, std::pair{"ProPrice", 70}}) {
        pw::DbGridColumn c = column(field, width);
        c.hasEditButton = true;
        c.readOnly = true;
        if (c.fieldName == QLatin1String("ProName")) {
            c.footer = pw::DbGridColumn::Footer::Text;
            c.footerText = QStringLiteral("合计");
        } else if (c.fieldName == QLatin1String("ProPrice")) {
            c = sumColumn(c);
        }
        cols << c;
    }
    {
        pw::DbGridColumn c = column("colorName", 50);
        c.readOnly = true;
        cols << c;
    }
    cols << sumColumn(column("Quantity", 66, QStringLiteral("数量")));
    {
        pw::DbGridColumn c = sumColumn(column("Money", 96));
        c.readOnly = true;
        cols << c;
    }
    {
        pw::DbGridColumn c = column("OvertimeKind", 96, QStringLiteral("加班"));
        // The list offers the same captions that the query produces, so pickedKind can turn the
        // chosen text back into a kind.
        c.pickList = pw::kindCaptions();
        cols << c;
    }
    m_DBGridEh1->setColumns(cols);
    QFont songti(QStringLiteral("宋体"));
    songti.setPixelSize(16);
    m_DBGridEh1->setAllColumnsFont(songti);
    m_DBGridEh1->setDataSet(m_adoqTaskList);

    m_Splitter1->addWidget(m_DBGridEh4);
    m_Splitter1->addWidget(m_DBGridEh1);
    m_Splitter1->setStretchFactor(0, 0);
    m_Splitter1->setStretchFactor(1, 1);
    m_Splitter1->setSizes({190, 780});
    layout->addWidget(m_Splitter1, 1);

    // Scan entry: a USB scanner types the code and Enter; the box keeps the focus from one scan to the next.
    auto* scanPanel = new QWidget(page);
    scanPanel->setObjectName(QStringLiteral("ScanPanel"));
    auto* scanLayout = new QHBoxLayout(scanPanel);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* scanLabel = label(QStringLiteral("扫描录入:"), "lbScan", scanPanel);
    m_eScan = new QLineEdit(scanPanel);
    m_eScan->setObjectName(QStringLiteral("eScan"));
    m_eScan->setPlaceholderText(QStringLiteral("先扫员工工牌，再扫工票"));
    m_eScan->setMaxLength(64);
    m_eScan->setMinimumWidth(220);
    scanLabel->setBuddy(m_eScan);
    QLabel* scanDayLabel = label(QStringLiteral("日:"), "lbScanDay", scanPanel);
    m_eScanDay = new QLineEdit(scanPanel);
    m_eScanDay->setObjectName(QStringLiteral("eScanDay"));
    m_eScanDay->setValidator(new QIntValidator(1, 31, m_eScanDay));
    m_eScanDay->setMaxLength(2);
    m_eScanDay->setFixedWidth(40);
    m_eScanDay->setToolTip(QStringLiteral("扫描登记的日期（几号）；不是本月时必须填写"));
    scanDayLabel->setBuddy(m_eScanDay);
    m_lbScanLog = new QListWidget(scanPanel);
    m_lbScanLog->setObjectName(QStringLiteral("lbScanLog"));
    // Without focus the log cannot take the keyboard from the scan box, where the next code has to
    // arrive.
    m_lbScanLog->setFocusPolicy(Qt::NoFocus);
    m_lbScanLog->setMaximumHeight(110);
    auto* scanColumn = new QVBoxLayout;
    scanColumn->addWidget(scanLabel);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(m_eScan, 1);
    scanRow->addWidget(scanDayLabel);
    scanRow->addWidget(m_eScanDay);
    scanColumn->addLayout(scanRow);
    scanColumn->addStretch(1);
    scanLayout->addLayout(scanColumn);
    scanLayout->addWidget(m_lbScanLog, 1);
    layout->addWidget(scanPanel);
    connect(m_eScan, &QLineEdit::returnPressed, this, [this] { eScanReturn(); });

    // QComboBox sends activated when the user chooses, not when code sets the index.
    // showCurrentGroup can therefore set the chooser freely, and eScanReturn has to call the
    // handler itself.
    connect(m_DBLookupComboBox1, &QComboBox::activated, this,
            [this](int index) { DBLookupComboBox1Click(m_DBLookupComboBox1, index); });
    connect(m_period, &pw::PeriodBar::monthChosen, this, [this] { cbMonthClick(m_cbMonth); });
    connect(m_period, &pw::PeriodBar::edited, this, [this](QWidget* box) { meYearExit(box); });
    connect(m_DBGridEh4, &pw::DbGrid::cellClicked, this, [this] { DBGridEh4CellClick(); });
    // Key events go to the grid and mouse events to its viewport, so the filter is installed on
    // both. It lets eventFilter save a typed row before the list moves.
    m_DBGridEh4->installEventFilter(this);
    m_DBGridEh4->viewport()->installEventFilter(this);
    connect(m_DBGridEh1, &pw::DbGrid::entered, this, [this] { DBGridEh1Enter(); });
    // The style column has its own picker. The other buttons in this grid belong to the procedure
    // number, name and price, and all open the procedure picker.
    connect(m_DBGridEh1, &pw::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == QLatin1String("StyleName"))
            DBGridEh1Columns0EditButtonClick();
        else
            DBGridEh1Columns1EditButtonClick();
    });
    connect(m_Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_bbHistory, &QPushButton::clicked, this, [this] { showHistory(m_adoqTaskList); });
}

// Lays out the style page: style, total, workshop and month on top, the procedures on the left and
// the rows allocated to the current one on the right. It has period and workshop boxes of its own,
// which the handlers tell apart through onSecondPage.
void TFTaskList::buildSecondPage(QWidget* page)
{
    QWidget* bar = nullptr;
    QHBoxLayout* barLayout = nullptr;
    QVBoxLayout* layout = pw::PageWithBar(page, "Panel2", &bar, &barLayout);
    QLabel* styleLabel = label(QStringLiteral("款号："), "Label3", bar);
    m_DBLookupComboBox3 = new QComboBox(bar);
    m_DBLookupComboBox3->setObjectName(QStringLiteral("DBLookupComboBox3"));
    m_DBLookupComboBox3->setMinimumWidth(140);
    styleLabel->setBuddy(m_DBLookupComboBox3);
    QLabel* countLabel = label(QStringLiteral("总数量："), "Label4", bar);
    m_eCount = new QLineEdit(bar);
    m_eCount->setObjectName(QStringLiteral("eCount"));
    m_eCount->setReadOnly(true);
    m_eCount->setFixedWidth(80);
    countLabel->setBuddy(m_eCount);
    barLayout->addWidget(styleLabel);
    barLayout->addWidget(m_DBLookupComboBox3);
    barLayout->addWidget(countLabel);
    barLayout->addWidget(m_eCount);
    barLayout->addSpacing(10);
    const pw::WorkshopAndPeriod chooser = pw::AddWorkshopAndPeriod(
        bar, barLayout, "Label5", "adoqEmployee1", "Label6", QStringLiteral("meYear1"), QStringLiteral("cbMonth1"), 10);
    m_adoqEmployee1 = chooser.workshop;
    m_adoqEmployee1->setMinimumWidth(120);
    m_period1 = chooser.period;
    m_meYear1 = m_period1->yearBox();
    m_cbMonth1 = m_period1->monthBox();
    m_Button2 = new QPushButton(QStringLiteral("导一个空的excel"), bar);
    m_Button2->setObjectName(QStringLiteral("Button2"));
    m_Button2->setToolTip(pw::ExportToolTip());
    barLayout->addSpacing(10);
    barLayout->addWidget(m_Button2);
    m_bbHistory1 = new QPushButton(QStringLiteral("历史"), bar);
    m_bbHistory1->setObjectName(QStringLiteral("bbHistory1"));
    m_bbHistory1->setToolTip(QStringLiteral("这条计件记录的操作记录：谁在何时录入、修改"));
    barLayout->addWidget(m_bbHistory1);
    barLayout->addStretch(1);

    m_Splitter2 = new QSplitter(Qt::Horizontal, page);
    m_Splitter2->setObjectName(QStringLiteral("Splitter2"));
    m_DBGridEh2 = new pw::DbGrid(m_Splitter2);
    m_DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    m_DBGridEh2->setReadOnly(true);
    QVector<pw::DbGridColumn> procCols;
    procCols << column("ProID", 44, QStringLiteral("代号"));
    {
        pw::DbGridColumn c = column("ProName", 140, QStringLiteral("工序名称"));
        c.footer = pw::DbGridColumn::Footer::Text;
        c.footerText = QStringLiteral("总价格");
        procCols << c;
    }
    procCols << column("Color", 50, QStringLiteral("颜色"))
             << sumColumn(column("UnitPrice", 60, QStringLiteral("单价")))
             << sumColumn(column("AllQuantity", 80, QStringLiteral("已分配数量")))
             << sumColumn(column("Money", 80, QStringLiteral("金额")));
    for (pw::DbGridColumn& c : procCols)
        c.background = kFixedBackground;
    m_DBGridEh2->setColumns(procCols);
    m_DBGridEh2->setFooterBackground(kSilver);
    m_DBGridEh2->setDataSet(m_adoqTask);

    m_DBGridEh3 = new pw::DbGrid(m_Splitter2);
    m_DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    QVector<pw::DbGridColumn> allocCols;
    // Number and name are both looked up from EmployeeID, so the button on either opens the
    // employee picker, and neither can be typed into.
    for (auto [field, width] : {std::pair{"EmpNo", 52}, std::pair{"EmpName", 61}}) {
        pw::DbGridColumn c = column(field, width);
        c.hasEditButton = true;
        c.readOnly = true;
        allocCols << c;
    }
    allocCols << sumColumn(column("Quantity", 49, QStringLiteral("数量"))) << column("Day", 40, QStringLiteral("日期"));
    {
        pw::DbGridColumn c = column("OvertimeKind", 96, QStringLiteral("加班"));
        c.pickList = pw::kindCaptions();
        allocCols << c;
    }
    for (pw::DbGridColumn& c : allocCols)
        c.background = kFixedBackground;
    m_DBGridEh3->setColumns(allocCols);
    m_DBGridEh3->setFooterBackground(kSilver);
    m_DBGridEh3->setDataSet(m_adoqTaskList1);

    m_Splitter2->addWidget(m_DBGridEh2);
    m_Splitter2->addWidget(m_DBGridEh3);
    m_Splitter2->setSizes({520, 420});
    layout->addWidget(m_Splitter2, 1);

    connect(m_DBLookupComboBox3, &QComboBox::activated, this, [this](int index) { DBLookupComboBox3Click(index); });
    // Both workshop choosers share one handler. The chooser is passed along so that the handler
    // knows which page's period boxes to store.
    connect(m_adoqEmployee1, &QComboBox::activated, this,
            [this](int index) { DBLookupComboBox1Click(m_adoqEmployee1, index); });
    connect(m_period1, &pw::PeriodBar::monthChosen, this, [this] { cbMonthClick(m_cbMonth1); });
    connect(m_period1, &pw::PeriodBar::edited, this, [this](QWidget* box) { meYearExit(box); });
    connect(m_DBGridEh3, &pw::DbGrid::entered, this, [this] { DBGridEh3Enter(); });
    // Leaving a procedure has the same need as leaving an employee: a row being typed on the right
    // is saved first, or the click or key is held back.
    m_DBGridEh2->installEventFilter(this);
    m_DBGridEh2->viewport()->installEventFilter(this);
    connect(m_DBGridEh3, &pw::DbGrid::editButtonClicked, this, [this] { DBGridEh3Columns0EditButtonClick(); });
    connect(m_Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(m_bbHistory1, &QPushButton::clicked, this, [this] { showHistory(m_adoqTaskList1); });
}

void TFTaskList::showHistory(pw::DataSet* ds)
{
    // The chain of tests yields a null key for a closed or empty set, and a row without a key
    // gives null as well. All of these lead to the same request to select a saved record.
    const QVariant key = ds && ds->isActive() && !ds->isEmpty() ? ds->value(QStringLiteral("TaskListID")) : QVariant();
    if (key.isNull()) {
        pw::Prompter::instance().message(QStringLiteral("请先选中一条已保存的计件记录"), QStringLiteral("历史"));
        return;
    }
    pw::Prompter::instance().message(pw::RowHistoryText(ds->database(), QStringLiteral("TTaskList"), key.toString()),
                                     QStringLiteral("计件记录 %1 的历史").arg(key.toString()));
}

// --- opening, workshop, month ------------------------------------------------------------------------------

void TFTaskList::FormCreate()
{
    // The boxes are filled before any employee is listed, because opening the employee list loads
    // the first employee's rows for the month in those boxes.
    const pw::WorkingPeriod period = pw::ReadWorkingPeriod();
    m_period->setPeriod(period.year, period.month);
    presetScanDay();

    // Without workshops the employee list cannot be narrowed, so a failure here stops the opening.
    // TabSheet2Show tries again when the second page is shown.
    if (!m_adotGroup->open()) {
        showError(m_adotGroup->lastError());
        return;
    }
    fillGroupChoosers();
    m_adotGroup->first();
    showCurrentGroup();
    // Right after opening, the list also shows the workshop's employees who have left. Opening it highlights
    // the first employee, and the grid shows that employee's rows at once.
    filterEmployees(false);
    if (!m_adoqEmployee->open())
        showError(m_adoqEmployee->lastError());
}

void TFTaskList::fillGroupChoosers()
{
    for (QComboBox* chooser : {m_DBLookupComboBox1, m_adoqEmployee1}) {
        // Signals are blocked while the list is rebuilt. The items are added in record order, so
        // item index 0 stands for record 1; the click handler and showCurrentGroup both depend on
        // that.
        const QSignalBlocker block(chooser);
        chooser->clear();
        for (int row = 0; row < m_adotGroup->recordCount(); ++row)
            chooser->addItem(m_adotGroup->valueAt(row, QStringLiteral("GroupName")).toString(),
                             m_adotGroup->valueAt(row, QStringLiteral("GroupID")));
    }
}

void TFTaskList::showCurrentGroup()
{
    // A closed set gives -1, which leaves the choosers without a selection. Both choosers get the
    // same index, since the two pages share one current workshop.
    const int index = m_adotGroup->isActive() ? m_adotGroup->recNo() - 1 : -1;
    for (QComboBox* chooser : {m_DBLookupComboBox1, m_adoqEmployee1}) {
        const QSignalBlocker block(chooser);
        chooser->setCurrentIndex(index);
    }
}

QVariant TFTaskList::currentGroupId() const
{
    if (!m_adotGroup->isActive() || m_adotGroup->isEmpty())
        return QVariant();
    return m_adotGroup->value(QStringLiteral("GroupID"));
}

// Narrows the employee list to the current workshop, and to people still in service when asked.
// The filter stays on the data set afterwards, so reopening the set keeps the choice.
void TFTaskList::filterEmployees(bool inServiceOnly)
{
    // The key is captured by value because the filter goes on being used after this method
    // returns. Without a workshop the filter accepts nobody.
    const std::optional<qint64> groupId = optionalKey(currentGroupId());
    // While this flag is up, followEmployeeList ignores the cursor moves that filtering causes.
    // Otherwise the first listed employee's rows would be loaded before the cursor is put back.
    QScopedValueRollback<bool> guard(m_narrowingList, true);
    m_adoqEmployee->setFilter([groupId, inServiceOnly](const pw::DataSet::RowAccessor& row) {
        if (!groupId || optionalKey(row(QStringLiteral("GroupID"))) != groupId)
            return false;
        return !inServiceOnly || isTrue(row(QStringLiteral("Availability")));
    });
    // Narrowing put the cursor on the first employee: back on the one whose rows are shown, when listed.
    if (m_shownEmployeeId && m_adoqEmployee->isActive())
        m_adoqEmployee->locate(QStringLiteral("EmployeeID"), *m_shownEmployeeId);
}

// The first page's boxes and the second page's call the same handlers; the identity of the box
// tells which page was used.
bool TFTaskList::onSecondPage(QObject* box) const
{
    return box == m_meYear1 || box == m_cbMonth1 || box == m_adoqEmployee1;
}

void TFTaskList::storePeriodOf(QObject* box)
{
    // The pair of boxes just used is the one stored. The other page's pair may show another
    // period, and storing that would undo the user's choice.
    if (onSecondPage(box))
        pw::StoreWorkingPeriod(m_meYear1->text(), m_cbMonth1->currentText());
    else
        pw::StoreWorkingPeriod(m_meYear->text(), m_cbMonth->currentText());
}

void TFTaskList::DBLookupComboBox1Click(QComboBox* chooser, int index)
{
    // Item index and record number differ by one, and an index outside the records leaves the
    // workshop as it was. Then the order matters: the list is narrowed to the new workshop before
    // followPeriodChange compares its current employee with the one shown.
    if (index >= 0 && m_adotGroup->isActive() && index < m_adotGroup->recordCount())
        m_adotGroup->setRecNo(index + 1);
    showCurrentGroup();
    filterEmployees(true);
    followPeriodChange(chooser);
    storePeriodOf(chooser);
}

void TFTaskList::cbMonthClick(QComboBox* box)
{
    filterEmployees(true);
    followPeriodChange(box);
    storePeriodOf(box);
    // The scan day belongs to the first page, so a month chosen on the second leaves it alone.
    if (!onSecondPage(box))
        presetScanDay();
}

void TFTaskList::meYearExit(QObject* box)
{
    // Leaving a year or month box narrows the list to people in service and then follows the new
    // month, in the same order as choosing a month does.
    filterEmployees(true);
    followPeriodChange(box);
    storePeriodOf(box);
    if (!onSecondPage(box))
        presetScanDay();
}

void TFTaskList::followPeriodChange(QObject* box)
{
    // The list kept the shown employee when it still holds them (filterEmployees); otherwise the grid follows
    // the employee the list highlights now, after the row being typed was saved for its own employee.
    const std::optional<qint64> current = currentEmployeeId();
    // A different employee means the old one fell out of the list. The new one's rows are loaded,
    // and when that is refused while rows are still shown, the list goes back. With nobody listed,
    // the grid is closed, provided its typed row could be saved.
    if (current != m_shownEmployeeId) {
        if (current) {
            if (!loadTaskGrid(*current))
                listBackOnShownEmployee();
        } else if (m_adoqTaskList->isActive() && leavePendingRow(m_adoqTaskList)) {
            m_adoqTaskList->close();  // nobody highlighted, no rows shown
            m_shownEmployeeId.reset();
            m_shownYearMonth.clear();
        }
        return;
    }
    // The employee is unchanged from here on, so only a new month matters. The second page's boxes
    // do not govern this grid, and a closed grid has nothing to reload.
    if (onSecondPage(box) || !m_adoqTaskList->isActive() || !m_shownEmployeeId)
        return;
    const QString shownBefore = m_shownYearMonth;
    // Parsed months are compared, not the typed text: year 2020 with month 3 equals a shown
    // 2020-03 and causes no reload. Boxes naming no month fall through to loadTaskGrid, which
    // warns and leaves the grid closed.
    const std::optional<pw::YearMonth> boxMonth = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    if (boxMonth && boxMonth->text() == shownBefore)
        return;
    loadTaskGrid(*m_shownEmployeeId);
}

void TFTaskList::followEmployeeList()
{
    // A move made by the program while it narrows or restores the list is not a choice of
    // employee.
    if (m_narrowingList)
        return;
    const std::optional<qint64> current = currentEmployeeId();
    // When the grid already shows this employee, nothing is read again. A deliberate refresh comes
    // from a click, through DBGridEh4CellClick.
    if (!current || (m_adoqTaskList->isActive() && current == m_shownEmployeeId))
        return;
    if (!loadTaskGrid(*current))
        listBackOnShownEmployee();
}

void TFTaskList::listBackOnShownEmployee()
{
    // Only when the grid still shows a worker's rows (their row could not be saved); later, since the list may
    // be in the middle of its own move.
    if (!m_adoqTaskList->isActive() || !m_shownEmployeeId)
        return;
    // The employee is captured by value and compared again when the timer fires, because another
    // load may have taken place in between. The guard keeps the locate from loading the grid once
    // more.
    QTimer::singleShot(0, this, [this, shown = *m_shownEmployeeId] {
        if (m_shownEmployeeId != shown || !m_adoqEmployee->isActive())
            return;
        QScopedValueRollback<bool> guard(m_narrowingList, true);
        m_adoqEmployee->locate(QStringLiteral("EmployeeID"), shown);
    });
}

// True means the caller may move on: the set is closed, or its typed row is saved. On false the
// row is still there and the caller must stay where it is.
bool TFTaskList::leavePendingRow(pw::DataSet* ds)
{
    if (!ds->isActive())
        return true;
    // Two steps are needed: the text still in the cell editor goes into the record first, then
    // checkBrowseMode posts the record. Posting alone could miss the last thing typed.
    if (!pw::commitPendingEdits(ds))
        return false;
    if (ds->checkBrowseMode())
        return true;
    if (!ds->lastError().isEmpty())
        showError(ds->lastError());
    return false;
}

// Watches the two left-hand lists and saves the typed row on the right before a click or key moves
// the cursor. Returning true swallows the event, so a refused row never loses its place beside the
// wrong employee or procedure.
bool TFTaskList::eventFilter(QObject* watched, QEvent* event)
{
    pw::DbGrid* list = nullptr;
    pw::DataSet* rows = nullptr;  // the data set whose typed row a move of the list leaves
    if (watched == m_DBGridEh4 || watched == m_DBGridEh4->viewport()) {
        list = m_DBGridEh4;
        rows = m_adoqTaskList;
    } else if (watched == m_DBGridEh2 || watched == m_DBGridEh2->viewport()) {
        list = m_DBGridEh2;
        rows = m_adoqTaskList1;
    }
    // In the browse state no row is being typed, so moves need no check and the event passes
    // straight on.
    if (!list || !rows->isActive() || rows->state() == pw::DataSet::State::Browse)
        return QWidget::eventFilter(watched, event);
    bool leaves = false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (watched == list->viewport()) {
            // A click leaves the row only when it hits a record other than the current one. For
            // example, view row 4 is record 5; clicking it while record 5 is current changes
            // nothing, and neither does a click below the last row.
            const QModelIndex index = list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            leaves = index.isValid() && list->dataSet() && index.row() + 1 != list->dataSet()->recNo();
        }
    } else if (event->type() == QEvent::KeyPress) {
        // These keys move the cursor in the list. They count as leaving even at the first or last
        // record, where the only effect is that the row is saved.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            leaves = true;
            break;
        default:
            break;
        }
    }
    if (leaves && !leavePendingRow(rows))
        return true;  // the list stays; the row waits for its correction
    return QWidget::eventFilter(watched, event);
}

void TFTaskList::presetScanDay()
{
    // Today's day is offered only when the boxes name the current month. For another month, or for
    // none, the box is emptied so that the day has to be given by hand.
    const std::optional<pw::YearMonth> month = pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText());
    const QDate today = QDate::currentDate();
    if (month && month->start().year() == today.year() && month->start().month() == today.month())
        m_eScanDay->setText(QString::number(today.day()));
    else
        m_eScanDay->clear();
}

// --- page "计件录入" --------------------------------------------------------------------------------------

QString TFTaskList::exportTitle() const
{
    // The first page holds one employee's month, the second one style's allocations in a month.
    if (m_PageControl1->currentIndex() == 1)
        return pw::ExportTitle({m_DBLookupComboBox3->currentText(),
                                pw::ExportMonthText(m_meYear1->text(), m_cbMonth1->currentText()),
                                QStringLiteral("计件分配")});
    const QString employee = m_adoqEmployee->isActive() && !m_adoqEmployee->isEmpty()
                                 ? m_adoqEmployee->value(QStringLiteral("Employee")).toString()
                                 : QString();
    return pw::ExportTitle(
        {employee, pw::ExportMonthText(m_meYear->text(), m_cbMonth->currentText()), QStringLiteral("计件记录")});
}

std::optional<qint64> TFTaskList::currentEmployeeId() const
{
    if (!m_adoqEmployee->isActive() || m_adoqEmployee->isEmpty())
        return std::nullopt;
    return optionalKey(m_adoqEmployee->value(QStringLiteral("EmployeeID")));
}

// Opens the style and procedure sets that the grid's name columns draw on. A set already open is
// kept as it is, so later calls cost nothing.
bool TFTaskList::openLookups()
{
    // Read once, with the first rows that use them.
    for (pw::DataSet* ds : {m_adotStyle, m_adoqPro}) {
        if (!ds->isActive() && !ds->open()) {
            showError(ds->lastError());
            return false;
        }
    }
    return true;
}

void TFTaskList::DBGridEh4CellClick()
{
    const std::optional<qint64> employeeId = currentEmployeeId();
    if (!employeeId)
        return;
    // A click on the employee being typed for leaves the row being typed alone; any other click reads afresh.
    if (employeeId == m_shownEmployeeId && m_adoqTaskList->isActive()
        && m_adoqTaskList->state() != pw::DataSet::State::Browse)
        return;
    // Loading even for the employee already shown makes a click a way to read the rows again.
    if (!loadTaskGrid(*employeeId))
        listBackOnShownEmployee();
}

void TFTaskList::eScanReturn()
{
    // The code is taken and the box emptied and focused before anything can fail, so the next scan
    // starts in an empty box even after a refusal.
    const QString code = m_eScan->text().trimmed();
    m_eScan->clear();
    m_eScan->setFocus();
    if (code.isEmpty())
        return;
    // A refused scan stands out twice, by colour and by sound, since the person scanning may not
    // be looking at the screen. The list scrolls so that the newest line stays visible.
    const auto log = [this](const QString& line, bool refused) {
        auto* item = new QListWidgetItem(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + line);
        if (refused) {
            item->setForeground(QColor(200, 0, 0));
            item->setBackground(QColor(255, 230, 230));
        }
        m_lbScanLog->addItem(item);
        m_lbScanLog->scrollToBottom();
        if (refused)
            QApplication::beep();
    };
    QString message;
    const std::optional<pw::YearMonth> month =
        pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText(), &message);
    if (!month) {
        log(QStringLiteral("拒绝 %1: %2").arg(code, message), true);
        return;
    }
    // The day box gives the coupons' day; empty means none was given (refused for a coupon, not for a badge).
    std::optional<int> day;
    // The day is kept apart from zero: an empty box passes no day at all, and the session decides
    // whether the code needs one.
    if (const QString dayText = m_eScanDay->text().trimmed(); !dayText.isEmpty())
        day = dayText.toInt();
    // The session is made at the first scan and kept, because an employee's badge and the coupons
    // after it arrive as separate scans. Later scans only bring its month and day up to date.
    if (!m_scan)
        m_scan = std::make_unique<pw::ScanSession>(pw::MainConnection(), *month);
    else
        m_scan->setMonth(*month);
    m_scan->setDay(day);
    const pw::ScanOutcome r = m_scan->scan(code);
    // After a refusal the list and the grid stay as they were; only the log shows it.
    if (r.kind == pw::ScanOutcome::Kind::Refused) {
        log(QStringLiteral("拒绝 %1: %2").arg(code, r.line), true);
        return;
    }
    log(r.line, false);
    // The employee list on the worker (their workshop chosen when the list shows another one), so that a row
    // typed into the grid next is the worker's too; the grid shows the worker's month with the row just saved.
    if (!m_adoqEmployee->locate(QStringLiteral("EmployeeID"), r.employeeId)) {
        // The worker is not in the filtered list, so their workshop is read from the table and
        // chosen as if by hand. If the query or the chooser does not find it, the workshop stays
        // as it is.
        QSqlQuery q(pw::MainConnection());
        q.prepare(QStringLiteral("SELECT GroupID FROM TEmployee WHERE EmployeeID = ?"));
        q.addBindValue(r.employeeId);
        if (q.exec() && q.next()) {
            const int index = m_DBLookupComboBox1->findData(q.value(0));
            if (index >= 0) {
                // Setting the index sends no activated signal, so the handler that narrows the
                // list and stores the period is called explicitly.
                m_DBLookupComboBox1->setCurrentIndex(index);
                DBLookupComboBox1Click(m_DBLookupComboBox1, index);
            }
        }
        // Tried again now that the workshop may have changed. The load below goes by the worker's
        // key, so the grid shows the right person even when the list does not hold them, for
        // example after they have left.
        m_adoqEmployee->locate(QStringLiteral("EmployeeID"), r.employeeId);
    }
    // The load reads the table afresh even when moving the list already loaded this worker, so the
    // new row is there to be found. The cursor goes to a row only for a counted coupon.
    if (loadTaskGrid(r.employeeId) && r.kind == pw::ScanOutcome::Kind::Counted)
        m_adoqTaskList->locate(QStringLiteral("TaskListID"), r.taskListId);
    m_eScan->setFocus();
}

// Shows the given employee's rows for the month in the first page's boxes. On false the grid
// either keeps its old rows, because the typed row was refused or a lookup failed to open, or is
// closed. Callers tell the two apart by whether the set is still active.
bool TFTaskList::loadTaskGrid(qint64 employeeId)
{
    // A row being typed is saved first, in the month it was typed in; when that save is refused the grid
    // stays as it is, with the row for correction.
    if (m_adoqTaskList->isActive() && !m_adoqTaskList->checkBrowseMode()) {
        if (!m_adoqTaskList->lastError().isEmpty())
            showError(m_adoqTaskList->lastError());
        return false;
    }
    if (!openLookups())
        return false;
    QString message;
    const std::optional<pw::YearMonth> month =
        pw::YearMonth::parse(m_meYear->text(), m_cbMonth->currentText(), &message);
    const QString yearMonth = month ? month->text() : QString();
    // The shown employee and month are cleared together with the closing, so a failure further
    // down leaves no claim about rows that are no longer there.
    m_adoqTaskList->close();
    m_shownEmployeeId.reset();
    m_shownYearMonth.clear();
    if (!month) {
        // No month, no rows: nothing can be saved into a month that does not exist.
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return false;
    }
    // The prices are read again only when the month differs from the last one loaded. Moving
    // between employees within a month reuses them.
    if (!m_adoqProPrice->isActive() || m_proPriceMonth != yearMonth) {
        m_adoqProPrice->close();
        m_adoqProPrice->setParams({yearMonth});
        if (!m_adoqProPrice->open()) {
            showError(m_adoqProPrice->lastError());
            return false;
        }
        m_proPriceMonth = yearMonth;
    }
    // The parameters follow the order of the question marks in the query: employee first, then
    // month.
    m_adoqTaskList->setParams({employeeId, yearMonth});
    if (!m_adoqTaskList->open()) {
        showError(m_adoqTaskList->lastError());
        return false;
    }
    // Recorded only after a successful open. The before-post handler gives new rows this employee
    // and month, so the two must describe exactly what the grid holds.
    m_shownEmployeeId = employeeId;
    m_shownYearMonth = yearMonth;
    setUpTaskListFields();
    return true;
}

void TFTaskList::setUpTaskListFields()
{
    if (m_taskListFieldsSet || !m_adoqTaskList->isActive())
        return;
    // The flag makes this a one-time step, which relies on the fields keeping their settings when
    // the set is closed and opened again.
    m_taskListFieldsSet = true;
    const auto set = [this](const char* name, const QString& label) -> pw::Field* {
        pw::Field* f = m_adoqTaskList->findField(QString::fromLatin1(name));
        // A null label means leave it alone, which is how the hidden fields below are looked up
        // without being renamed.
        if (f && !label.isNull())
            f->label = label;
        return f;
    };
    if (pw::Field* f = set("Day", QStringLiteral("日期")))
        f->editFormat = QStringLiteral("0");
    if (pw::Field* f = set("Quantity", QStringLiteral("数量")))
        f->displayFormat = QStringLiteral("0.0");
    for (const char* hidden : {"StyleID", "ProcedureID", "YearMonth", "TaskListID"})
        if (pw::Field* f = set(hidden, QString()))
            f->visible = false;
    if (pw::Field* f = set("TaskListID", QString()))
        f->readOnly = true;
}

void TFTaskList::DBGridEh1Enter()
{
    // The export of "导入excel" shows what the grid shows (names, not keys).
    pw::AttachToMainWindow(m_adoqTaskList, m_DBGridEh1);
}

void TFTaskList::adoqTaskListAfterScroll(pw::DataSet& ds)
{
    if (ds.isEmpty())
        return;
    // The style of the row last visited is remembered, so that a new row can start with it. A row
    // without a style leaves the remembered one unchanged.
    if (const std::optional<qint64> style = optionalKey(ds.value(QStringLiteral("StyleID"))))
        m_RememberedStyleID = *style;
}

void TFTaskList::adoqTaskListCalcFields(pw::DataSet& ds)
{
    // Quantity times the month's price: 12 pieces at 0.35 give 4.20. A missing quantity or price
    // converts to 0, and the amount is then 0.
    ds.setCalculatedValue(QStringLiteral("Money"), ds.value(QStringLiteral("Quantity")).toDouble()
                                                       * ds.value(QStringLiteral("ProPrice")).toDouble());
}

void TFTaskList::DBGridEh1Columns0EditButtonClick()
{
    if (!m_adoqTaskList->isActive())
        return;
    if (!pw::commitPendingEdits(m_adoqTaskList))
        return;
    // A browsed row is put into edit so that the picked style can be written. If the row cannot be
    // edited, the picker is not opened.
    if (m_adoqTaskList->state() == pw::DataSet::State::Browse && !m_adoqTaskList->edit())
        return;
    const std::optional<qint64> style = optionalKey(m_adoqTaskList->value(QStringLiteral("StyleID")));
    if (style && *style != 0)
        m_RememberedStyleID = *style;
    // The picker gets the remembered style as its starting point and changes this copy. The
    // remembered value is replaced only when the pick is confirmed.
    qint64 chosen = m_RememberedStyleID;
    const auto& pick = pw::CurrentTaskListPickers().pickStyle;
    if (pick && pick(m_DBGridEh1->currentCellGlobalRect(), chosen))
        m_RememberedStyleID = chosen;
    // A cancelled pick on a row without a style gives it the remembered one.
    if (m_adoqTaskList->state() != pw::DataSet::State::Browse) {
        // The state is tested again just before, because it may have changed while the picker was
        // open. If the row had style 5 and 8 is picked, StyleID becomes 8 and the procedure is
        // cleared; picking 5 again keeps the procedure.
        m_adoqTaskList->setValue(QStringLiteral("StyleID"), m_RememberedStyleID);
        // The procedure of another style is none of this one's: it is picked again.
        if (style.value_or(0) != m_RememberedStyleID)
            m_adoqTaskList->setValue(QStringLiteral("ProcedureID"), QVariant());
    }
}

void TFTaskList::DBGridEh1Columns1EditButtonClick()
{
    if (!m_adoqTaskList->isActive())
        return;
    if (!pw::commitPendingEdits(m_adoqTaskList))
        return;
    if (m_adoqTaskList->state() == pw::DataSet::State::Browse && !m_adoqTaskList->edit())
        return;
    // The row's own style takes precedence over the remembered one, so the picker lists the
    // procedures of the style the row already has. A new row without a style falls back on the
    // remembered one.
    const std::optional<qint64> style = optionalKey(m_adoqTaskList->value(QStringLiteral("StyleID")));
    if (style && *style != 0)
        m_RememberedStyleID = *style;
    // Zero stands for no procedure yet. The picker writes its choice into this variable, and the
    // record is touched only when the pick is confirmed and the row is still being edited.
    qint64 procedure = optionalKey(m_adoqTaskList->value(QStringLiteral("ProcedureID"))).value_or(0);
    const auto& pick = pw::CurrentTaskListPickers().pickProcedure;
    if (pick && pick(m_DBGridEh1->currentCellGlobalRect(), m_RememberedStyleID, procedure)
        && m_adoqTaskList->state() != pw::DataSet::State::Browse)
        m_adoqTaskList->setValue(QStringLiteral("ProcedureID"), procedure);
}

bool TFTaskList::adoqTaskListBeforePost(pw::DataSet& ds)
{
    // Two copies are kept: the stamp works on the second, and stampInto compares it with the first
    // to write back just the differences.
    const pw::TaskRow before = taskRowOf(ds);
    pw::TaskRow row = before;
    pw::ByEmployeePage page;
    // A new row is the shown employee's, whatever the list highlights at this moment.
    page.currentEmployeeId = m_shownEmployeeId;
    // A new row belongs to the month the grid shows, even when the boxes were changed without being left.
    page.year = m_shownYearMonth.section(QLatin1Char('-'), 0, 0);
    // The month shown has the form year-month, so 2020-03 splits into 2020 and 03 at the hyphen.
    page.month = m_shownYearMonth.section(QLatin1Char('-'), 1);
    page.rememberedStyleId = m_RememberedStyleID;
    // The stamp comes first because the later checks need the keys and month it fills in. After
    // that the first message wins, and the checks behind it are skipped.
    QString message = pw::StampTaskRowByEmployee(row, page);
    stampInto(ds, before, row);
    // A row of nobody would be seen on no employee's page again.
    if (message.isEmpty() && !row.employeeId)
        message = QStringLiteral("请先在左边选择员工!");
    if (message.isEmpty())
        message = pw::CheckProcedureOfStyle(ds.database(), row.styleId, row.procedureId);
    if (message.isEmpty())
        message = pw::RefuseTaskRowOfClosedMonth(ds.database(), row.taskListId, row.yearMonth);
    if (!message.isEmpty()) {
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return false;
    }
    // The transaction is opened last, once nothing more can refuse the row here, so a refusal
    // leaves none open. It stays open through the write until finishCheckedSave ends it.
    return beginSave();
}

void TFTaskList::adoqTaskListAfterPost(pw::DataSet& ds)
{
    // The row is read again after the write, when a new record has its key. The check needs that
    // key along with the quantity just saved.
    const pw::TaskRow row = taskRowOf(ds);
    saveWithKind(ds, row, [&] {
        return pw::CheckAllocationAfterSave(ds.database(), row.styleId, row.procedureId, row.taskListId.value_or(0),
                                            row.quantity.value_or(0.0));
    });
}

// A kind picked in the grid is kept as given; otherwise the calendar presets it. Both in the row's transaction,
// before the allocation check, so a refused check takes the kind back with the row.
void TFTaskList::saveWithKind(pw::DataSet& ds, const pw::TaskRow& row, const std::function<pw::SaveTaskResult()>& check)
{
    // A cell that already shows a stored kind counts as picked too, so editing such a row stores
    // the same kind again. When storing succeeds, withPresetKind still runs, since it also makes
    // the allocation check; when it fails, neither runs.
    const std::optional<pw::OvertimeKind> picked = pw::pickedKind(ds.value(QStringLiteral("OvertimeKind")));
    pw::SaveTaskResult result;
    if (picked && !pw::StoreTaskKind(ds.database(), row.taskListId.value_or(0), *picked, &result.message))
        result.saved = false;
    else
        result = withPresetKind(ds.database(), row, check);
    // The kind is read before finishCheckedSave ends the transaction. Afterwards it is compared
    // with Normal, to reload the grid only when the calendar gave a kind that the grid does not
    // show yet.
    const std::optional<pw::OvertimeKind> kept =
        result.saved ? pw::TaskKindOf(ds.database(), row.taskListId.value_or(0), nullptr) : std::nullopt;
    finishCheckedSave(ds, result);
    // The grid shows the kind the calendar gave the row.
    if (result.saved && !picked && kept && *kept != pw::OvertimeKind::Normal && ds.isActive())
        reopen(&ds);
}

void TFTaskList::Button1Click()
{
    pw::Prompter& prompter = pw::Prompter::instance();
    // The target of the copy is the highlighted employee, while the source number is asked for
    // below.
    const std::optional<qint64> target = currentEmployeeId();
    if (!target) {
        prompter.message(QStringLiteral("请输入一个目标员工!"), {}, pw::Prompter::Icon::Warning);
        return;
    }
    // A row being typed is saved first, so that it counts as a procedure the target has.
    if (m_adoqTaskList->isActive() && (!pw::commitPendingEdits(m_adoqTaskList) || !m_adoqTaskList->checkBrowseMode())) {
        if (!m_adoqTaskList->lastError().isEmpty())
            showError(m_adoqTaskList->lastError());
        return;
    }
    QString sourceNo;
    // Cancelling empties the number, and the call goes on with it; the outcome is then reported
    // through the result's message.
    if (!prompter.input(QStringLiteral("输入"), QStringLiteral("请输入所要复制的源员工代号"), sourceNo))
        sourceNo.clear();
    // Into the month the grid shows (the boxes' month when no grid is open yet).
    QString year = m_meYear->text();
    QString month = m_cbMonth->currentText();
    // With a grid open, its own month is used and not the boxes', which may have been changed
    // without being left. The copied rows then appear in the very grid that is read again below.
    if (m_adoqTaskList->isActive() && !m_shownYearMonth.isEmpty()) {
        year = m_shownYearMonth.section(QLatin1Char('-'), 0, 0);
        month = m_shownYearMonth.section(QLatin1Char('-'), 1);
    }
    const pw::CopyMonthResult result = pw::CopyEmployeeMonth(pw::MainConnection(), target, sourceNo, year, month);
    // Copying counts as clean only when nothing was cut or refused. A partial copy shows its
    // message as a warning, so that it is not taken for a full one.
    const bool clean = result.copied && result.cut == 0 && result.refused == 0;
    prompter.message(result.message, {}, clean ? pw::Prompter::Icon::Information : pw::Prompter::Icon::Warning);
    if (result.copied && m_adoqTaskList->isActive())
        reopen(m_adoqTaskList);
}

// --- page "计件录入2" -------------------------------------------------------------------------------------

void TFTaskList::TabSheet2Show()
{
    // Runs on every switch to this page, so a working period chosen on the first page is taken
    // over here.
    const pw::WorkingPeriod period = pw::ReadWorkingPeriod();
    m_period1->setPeriod(period.year, period.month);
    // Normally the workshops are open already; this branch is for the case where opening them
    // failed in FormCreate.
    if (!m_adotGroup->isActive()) {
        if (!m_adotGroup->open()) {
            showError(m_adotGroup->lastError());
            return;
        }
        fillGroupChoosers();
        showCurrentGroup();
    }
    // The workshop's employees who have left are listed again until a workshop or month is chosen.
    filterEmployees(false);
    if (!m_adoqEmployee->isActive() && !m_adoqEmployee->open())
        showError(m_adoqEmployee->lastError());
    if (!m_adoqStyle->isActive()) {
        if (!m_adoqStyle->open()) {
            showError(m_adoqStyle->lastError());
            return;
        }
        // The style list is filled once, on the first visit that manages to open it. Items follow
        // record order, as with the workshops, so an item's index plus one is its record number.
        const QSignalBlocker block(m_DBLookupComboBox3);
        m_DBLookupComboBox3->clear();
        for (int row = 0; row < m_adoqStyle->recordCount(); ++row)
            m_DBLookupComboBox3->addItem(m_adoqStyle->valueAt(row, QStringLiteral("StyleName")).toString(),
                                         m_adoqStyle->valueAt(row, QStringLiteral("StyleID")));
        // A combo box selects its first item when it is filled. Clearing that selection avoids
        // showing a style whose procedures have not been loaded.
        m_DBLookupComboBox3->setCurrentIndex(-1);
    }
}

void TFTaskList::DBLookupComboBox3Click(int index)
{
    if (!m_adoqStyle->isActive() || index < 0 || index >= m_adoqStyle->recordCount())
        return;
    // The row being typed for the shown procedure is saved first; refused, the chooser stays on its style.
    if (!leavePendingRow(m_adoqTaskList1)) {
        // The style set has not moved yet, so its record number still points to the old style and
        // gives the index to return to. Signals are blocked for the change.
        const QSignalBlocker block(m_DBLookupComboBox3);
        m_DBLookupComboBox3->setCurrentIndex(m_adoqStyle->recNo() - 1);
        return;
    }
    m_adoqStyle->setRecNo(index + 1);
    m_eCount->setText(m_adoqStyle->value(QStringLiteral("TotalQuantity")).toString());
    m_adoqTask->close();
    m_adoqTask->setParams({m_adoqStyle->value(QStringLiteral("StyleID"))});
    // Opening puts the cursor on the first procedure, and the scroll hook then loads that
    // procedure's rows. No separate call is needed here.
    if (!m_adoqTask->open()) {
        showError(m_adoqTask->lastError());
        m_adoqTaskList1->close();
        return;
    }
    setUpTaskFields();
    // The scroll hook does nothing for an empty set, so the previous style's rows would otherwise
    // remain on the right. Clearing the shown procedure keeps new rows from being stamped with it.
    if (m_adoqTask->isEmpty()) {
        m_adoqTaskList1->close();
        m_shownProcedureId.reset();
        m_shownProcedureStyleId.reset();
    }
}

void TFTaskList::setUpTaskFields()
{
    if (m_taskFieldsSet || !m_adoqTask->isActive())
        return;
    m_taskFieldsSet = true;
    const struct {
        const char* name;
        const char* label;
    } labels[] = {{"ProID", "代号"},
                  {"ProName", "工序名称"},
                  {"Color", "颜色"},
                  {"UnitPrice", "单价"},
                  {"AllQuantity", "已分配数量"}};
    // Labels are set on the first successful open only, guarded by the flag above. A field the
    // query does not return is skipped.
    for (const auto& l : labels)
        if (pw::Field* f = m_adoqTask->findField(QString::fromLatin1(l.name)))
            f->label = QString::fromUtf8(l.label);
    if (pw::Field* f = m_adoqTask->findField(QStringLiteral("UnitPrice")))
        f->displayFormat = QStringLiteral("0.000");
    for (const char* hidden : {"StyleID", "ProcedureID"})
        if (pw::Field* f = m_adoqTask->findField(QString::fromLatin1(hidden)))
            f->visible = false;
}

void TFTaskList::adoqTaskCalcFields(pw::DataSet& ds)
{
    // Price times allocated quantity: 0.35 at 200 pieces gives 70. This uses the procedure's own
    // UnitPrice, whereas the first page takes the price in force in the month.
    ds.setCalculatedValue(QStringLiteral("Money"), ds.value(QStringLiteral("UnitPrice")).toDouble()
                                                       * ds.value(QStringLiteral("AllQuantity")).toDouble());
}

void TFTaskList::adoqTaskAfterScroll(pw::DataSet& ds)
{
    // During a refresh of the totals the cursor moves without the user choosing a procedure, so
    // the rows on the right are left alone.
    if (ds.isEmpty() || m_refreshingAllocated)
        return;
    // While this flag is up, refreshAllocated postpones itself. Saving the typed row below would
    // otherwise re-read the procedure list in the middle of its own move.
    QScopedValueRollback<bool> inScroll(m_inTaskScroll, true);
    const std::optional<qint64> procedure = optionalKey(ds.value(QStringLiteral("ProcedureID")));
    if (!procedure || *procedure == 0)
        return;
    // Never dropped: the row being typed is saved for the procedure it was typed for. When that is refused,
    // the grid keeps that procedure's rows and the list goes back to it.
    if (!leavePendingRow(m_adoqTaskList1)) {
        // With a procedure shown, the list returns to it once the current move is over. The
        // captured key is compared again then, and the guard keeps the locate from loading the
        // rows anew.
        if (m_shownProcedureId)
            QTimer::singleShot(0, this, [this, shown = *m_shownProcedureId] {
                if (m_shownProcedureId != shown || !m_adoqTask->isActive())
                    return;
                QScopedValueRollback<bool> guard(m_refreshingAllocated, true);
                m_adoqTask->locate(QStringLiteral("ProcedureID"), shown);
            });
        return;
    }
    // Rows and remembered keys are dropped together before the new ones are read. If opening
    // fails, no procedure counts as shown.
    m_adoqTaskList1->close();
    m_shownProcedureId.reset();
    m_shownProcedureStyleId.reset();
    m_adoqTaskList1->setParams({ds.value(QStringLiteral("StyleID")), *procedure});
    if (!m_adoqTaskList1->open()) {
        showError(m_adoqTaskList1->lastError());
        return;
    }
    // Kept apart from the list's cursor on purpose: while a row is being saved the list may
    // already stand on the next procedure, and the row has to get this one.
    m_shownProcedureId = procedure;
    m_shownProcedureStyleId = optionalKey(ds.value(QStringLiteral("StyleID")));
    setUpTaskList1Fields();
}

void TFTaskList::setUpTaskList1Fields()
{
    if (m_taskList1FieldsSet || !m_adoqTaskList1->isActive())
        return;
    // One-time setup like setUpTaskListFields; the fields exist only once the set has been opened.
    m_taskList1FieldsSet = true;
    if (pw::Field* f = m_adoqTaskList1->findField(QStringLiteral("Day"))) {
        f->label = QStringLiteral("日期");
        f->editFormat = QStringLiteral("0");
    }
    if (pw::Field* f = m_adoqTaskList1->findField(QStringLiteral("Quantity"))) {
        f->label = QStringLiteral("数量");
        f->displayFormat = QStringLiteral("0.0");
    }
    for (const char* hidden : {"StyleID", "ProcedureID", "YearMonth", "TaskListID"})
        if (pw::Field* f = m_adoqTaskList1->findField(QString::fromLatin1(hidden)))
            f->visible = false;
    if (pw::Field* f = m_adoqTaskList1->findField(QStringLiteral("TaskListID")))
        f->readOnly = true;
}

void TFTaskList::DBGridEh3Enter()
{
    pw::AttachToMainWindow(m_adoqTaskList1, m_DBGridEh3);
}

void TFTaskList::DBGridEh3Columns0EditButtonClick()
{
    if (!m_adoqTaskList1->isActive())
        return;
    if (!pw::commitPendingEdits(m_adoqTaskList1))
        return;
    // Zero tells the picker that no employee is chosen yet, which is also the case for an empty
    // grid.
    qint64 employee = 0;
    if (!m_adoqTaskList1->isEmpty())
        employee = optionalKey(m_adoqTaskList1->value(QStringLiteral("EmployeeID"))).value_or(0);
    // The current workshop is handed to the picker along with the employee; 0 stands for no
    // workshop.
    const qint64 groupId = optionalKey(currentGroupId()).value_or(0);
    const auto& pick = pw::CurrentTaskListPickers().pickEmployee;
    const bool chosen = pick && pick(m_DBGridEh3->currentCellGlobalRect(), employee, groupId);
    // Editing starts after the picker has closed. The value is written only for a confirmed pick,
    // so cancelling keeps the employee the row had.
    if (m_adoqTaskList1->state() == pw::DataSet::State::Browse && !m_adoqTaskList1->edit())
        return;
    if (chosen)
        m_adoqTaskList1->setValue(QStringLiteral("EmployeeID"), employee);
}

bool TFTaskList::adoqTaskList1BeforePost(pw::DataSet& ds)
{
    const pw::TaskRow before = taskRowOf(ds);
    pw::TaskRow row = before;
    pw::ByProcedurePage page;
    // A new row takes its month from this page's boxes, because the grid here is not limited to
    // one month. The first page uses the month its grid was loaded for.
    page.year = m_meYear1->text();
    page.month = m_cbMonth1->currentText();
    // The procedure whose rows the grid shows, even when the procedure list has already moved on.
    page.procedureRowStyleId = m_shownProcedureStyleId;
    page.procedureRowProcedureId = m_shownProcedureId;
    // As on the first page, stamping comes before the checks that depend on its result, and the
    // transaction is opened only when all of them have passed.
    QString message = pw::StampTaskRowByProcedure(row, page);
    stampInto(ds, before, row);
    if (message.isEmpty())
        message = pw::CheckProcedureOfStyle(ds.database(), row.styleId, row.procedureId);
    if (message.isEmpty())
        message = pw::RefuseTaskRowOfClosedMonth(ds.database(), row.taskListId, row.yearMonth);
    if (!message.isEmpty()) {
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return false;
    }
    return beginSave();
}

void TFTaskList::adoqTaskList1AfterPost(pw::DataSet& ds)
{
    // The check compares with the style of the procedure whose rows are shown.
    const std::optional<qint64> style = m_shownProcedureStyleId;
    // Read after the write, so that a new row has its key for the allocation check.
    const pw::TaskRow row = taskRowOf(ds);
    saveWithKind(ds, row, [&] {
        return pw::CheckAllocationAfterSave(ds.database(), style, row.procedureId, row.taskListId.value_or(0),
                                            row.quantity.value_or(0.0));
    });
    // Called after the save has been committed or rolled back, so the total that is read is the
    // settled one in both cases.
    refreshAllocated();
}

void TFTaskList::refreshAllocated()
{
    // The procedure list's "已分配数量" follows every save and delete; its current row and the rows below
    // it stay as they are.
    if (!m_adoqTask->isActive())
        return;
    // The timer runs once control is back in the event loop, when the scroll handler has finished
    // and lowered its flag.
    if (m_inTaskScroll) {
        // A save made while the procedure list moves: read it again once the move is over.
        QTimer::singleShot(0, this, [this] { refreshAllocated(); });
        return;
    }
    // The procedure is remembered by key and not by position, since reading the list again may
    // shift the rows. An empty list gives an invalid value, and then there is nothing to go back
    // to.
    const QVariant current = m_adoqTask->isEmpty() ? QVariant() : m_adoqTask->value(QStringLiteral("ProcedureID"));
    // The guard covers both the refresh and the locate, so neither makes the scroll hook reload
    // the rows on the right.
    QScopedValueRollback<bool> guard(m_refreshingAllocated, true);
    if (!m_adoqTask->refresh()) {
        showError(m_adoqTask->lastError());
        return;
    }
    if (current.isValid())
        m_adoqTask->locate(QStringLiteral("ProcedureID"), current);
}

void TFTaskList::Button2Click()
{
    if (!m_adoqTask->isActive()) {
        pw::Prompter::instance().message(QStringLiteral("请选择款号"), {}, pw::Prompter::Icon::Warning);
        return;
    }
    // Gathers the style, the workshop, the procedures and the employees into one input for the
    // export. Style or workshop stays blank when its set has no current record.
    pw::ProcedureSheetInput input;
    if (m_adoqStyle->isActive() && !m_adoqStyle->isEmpty())
        input.styleName = m_adoqStyle->value(QStringLiteral("StyleName")).toString();
    if (m_adotGroup->isActive() && !m_adotGroup->isEmpty())
        input.groupName = m_adotGroup->value(QStringLiteral("GroupName")).toString();
    // Plain values, without the grid's display formats (a price of 1.250 is written as 1.25).
    for (int row = 0; row < m_adoqTask->recordCount(); ++row) {
        pw::ProcedureSheetProcedure p;
        p.proId = m_adoqTask->valueAt(row, QStringLiteral("ProID")).toString();
        p.proName = m_adoqTask->valueAt(row, QStringLiteral("ProName")).toString();
        p.unitPrice = m_adoqTask->valueAt(row, QStringLiteral("UnitPrice")).toString();
        input.procedures << p;
    }
    // The employees come from the same set that filterEmployees narrows, so the sheet follows the
    // workshop chosen on the page.
    if (m_adoqEmployee->isActive())
        for (int row = 0; row < m_adoqEmployee->recordCount(); ++row)
            input.employees << m_adoqEmployee->valueAt(row, QStringLiteral("Employee")).toString();
    pw::ExportProcedureSheet(input);  // busy only once the file is chosen
}

// --- the save and its check -----------------------------------------------------------------------------

bool TFTaskList::beginSave()
{
    // A save left over from an earlier post is rolled back first, because one member holds the
    // open save and a new one would replace it.
    if (m_save)
        endSave(false);
    m_save.emplace(pw::MainConnection(), QStringLiteral("pw_task_entry"));
    // A savepoint that could not be opened is discarded at once, so that m_save being set means a
    // save is truly running. The error text is copied before the object goes.
    if (!m_save->isActive()) {
        const QString error = m_save->error();
        m_save.reset();
        showError(error);
        return false;
    }
    return true;
}

// Ends the open save and returns true only when it was committed. With commit false, or when the
// commit fails, the reset below undoes the work.
bool TFTaskList::endSave(bool commit)
{
    if (!m_save)
        return false;
    const bool kept = commit && m_save->commit();
    // Error and note are copied out before the reset, since they belong to the object it destroys.
    // A rollback asked for by the caller is no error and leaves the text empty.
    const QString error = commit && !kept ? m_save->error() : QString();
    const QString note = kept ? m_save->note() : QString();
    m_save.reset();  // what was not kept is rolled back here
    showError(error);
    if (!note.isEmpty()) {
        // The connection was opened again to learn that the save was taken: the lists read anew from it.
        pw::Prompter::instance().message(note, {}, pw::Prompter::Icon::Information);
        // finishCheckedSave looks at this flag after the commit and then reads the grid again in
        // full.
        m_rereadAfterSave = true;
    }
    return kept;
}

// Last step of a checked save, with three outcomes: refused by the rules, failed at the commit, or
// kept. In the first two the grid is read again, because it still shows values the table does not
// have.
void TFTaskList::finishCheckedSave(pw::DataSet& ds, const pw::SaveTaskResult& result)
{
    if (!result.saved) {
        // Nothing of the save stays: the write is taken back and the grid shows the table again.
        endSave(false);
        showError(result.message);
        reopen(&ds);
        return;
    }
    // Lowered before the commit, because endSave may raise it; a value left from an earlier save
    // would cause a needless reload.
    m_rereadAfterSave = false;
    if (!endSave(true)) {
        reopen(&ds);
        return;
    }
    // A message on a save that was kept is a remark and not a failure, so it is shown as a warning
    // after the commit.
    if (!result.message.isEmpty())
        pw::Prompter::instance().message(result.message, {}, pw::Prompter::Icon::Warning);
    // The connection was renewed, so both the grid and the procedure totals are read again, and
    // the narrower test below is no longer needed.
    if (m_rereadAfterSave) {
        reopen(&ds);
        refreshAllocated();
        return;
    }
    // Read again when the table holds another quantity, or when the saved row belongs elsewhere in the day
    // order; the saved row stays the current one.
    if (result.corrected || (&ds == m_adoqTaskList && !inDayOrder(ds)))
        reopen(&ds);
}

void TFTaskList::reopen(pw::DataSet* ds)
{
    // Refreshing reads the set again with the parameters it already has, so the grid stays on the
    // same employee or procedure.
    if (!ds->refresh())
        showError(ds->lastError());
}

void TFTaskList::showError(const QString& text)
{
    // An empty text is ignored, which lets endSave pass its error on without testing it.
    if (!text.isEmpty())
        pw::Prompter::instance().message(text, {}, pw::Prompter::Icon::Critical);
}

}  // namespace pw
