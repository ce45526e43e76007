/*
 * Shows the employees of one workshop in an editable grid and exports that grid to Excel or Word.
 * The current row of m_adotGroup decides the workshop; m_chosenGroupIndex repeats it as a chooser
 * index so that a refused change can be undone. The constructor builds data sets, controls and
 * columns, then FormCreate fills them and opens the first list. A change of workshop or of the
 * leavers check box first passes leaveEditing, which saves the row being edited, and then
 * applyFilter, which closes, refilters and reopens m_adotEmployee. Dictionary columns are filled
 * through a popup list, by openDictDropDown and then chooseDictEntry.
 */
#include "masterdata/UEmployee.h"

#include "exchange/DbGridExport.h"
#include "exchange/DocumentOpener.h"
#include "masterdata/ScreenParts.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pw {

namespace {

// One grid column. setUpColumns turns chars into a pixel width, and setUpFields uses the same
// number as the field's displayWidth, so a change here affects both. Captions are read as UTF-8,
// field names as Latin-1.
struct ColumnDef {
    const char* field;
    const char* caption;
    int chars;  // width in characters
};

// The grid's columns, in this order.
const ColumnDef kColumns[] = {
    {"EmployeeNo", "代号", 4},
    {"Employee", "姓名", 10},
    {"ForeGift", "押金", 5},
    {"Availability", "在职", 5},
    {"YearMonth", "录入年月", 10},
    {"Salary", "基本工资", 10},
    {"Marry", "婚否", 4},
    {"Birthday", "生日", 10},
    {"IDCard", "身份证", 20},
    {"Bank", "开户银行", 10},
    {"AccountNo", "卡号", 20},
    {"Account", "开户名", 6},
    {"EmpTypeName", "类别", 6},
    {"JobsName", "工种", 6},
    {"Education", "学历", 4},
    {"Speciality", "特长", 4},
    {"QQ", "QQ", 14},
    {"MobilePhone", "手机", 11},
    {"OfficeTel", "办公电话", 14},
    {"HomeTel", "家里电话", 14},
    {"Address", "地址", 10},
    {"DateOfHire", "进厂时间", 10},
    {"DateOfOver", "离职时间", 10},
    {"dimissionTypeName", "离职方式", 4},
    {"ContractTime", "合同期", 6},
    {"Memo", "备注", 10},
};

// Stored in the row, never shown in the grid.
const char* const kHiddenFields[] = {"EmployeeID",    "GroupID", "Sex", "EmpType", "Jobs",
                                     "dimissionType", "PY",      "wb",  "PYJ",     "wbj"};

// setUpFields gives these fields the date type and format. YearMonth is not among them, so it
// keeps the type it was opened with.
const char* const kDateFields[] = {"Birthday", "DateOfHire", "DateOfOver"};

// The three names must stay the same as in the addLookupField calls, in dictionaryOf and in
// chooseDictEntry. A lookup column missing here would get no edit button and so could not open its
// drop-down.
bool isLookupColumn(const QString& field)
{
    return field == QLatin1String("EmpTypeName") || field == QLatin1String("JobsName")
           || field == QLatin1String("dimissionTypeName");
}

}  // namespace

// A QPointer, so it becomes null by itself when the screen it points to is destroyed. A newly
// built screen replaces the previous one here.
QPointer<TFEmployee> TFEmployee::s_instance;

// The order matters: the dictionary data sets exist before the lookup fields refer to them, and
// the controls exist before FormCreate writes the period and the workshops into them. s_instance
// is set last, so instance() does not hand out a half-built screen.
TFEmployee::TFEmployee(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FEmployee"));
    setWindowTitle(QStringLiteral("员工录入"));
    resize(900, 520);

    const QSqlDatabase db = pw::MainConnection();
    m_adotGroup = new pw::DataSet(db, this);
    m_adotGroup->setObjectName(QStringLiteral("adotGroup"));
    // The order of this query is also the order of the chooser's entries. DBLookupComboBox2Click
    // relies on it when it turns an index into a record number.
    m_adotGroup->setQuery(QStringLiteral("select GroupID, GroupName from TGroup order by GroupID"));

    // The entry lists of the three dictionary classes; fixed class codes, no user text.
    m_adoqEmpType = new pw::DataSet(db, this);
    m_adoqEmpType->setObjectName(QStringLiteral("adoqEmpType"));
    m_adoqEmpType->setQuery(
        QStringLiteral("select ID, DictName from tDicDtl where DataClassCode = 'EmpType' order by ID"));
    m_adoqJobs = new pw::DataSet(db, this);
    m_adoqJobs->setObjectName(QStringLiteral("adoqJobs"));
    m_adoqJobs->setQuery(QStringLiteral("select ID, DictName from tDicDtl where DataClassCode = 'Jobs' order by ID"));
    // The way of leaving is stored as the entry's ID written as text: the list carries that text to look up by.
    m_adoqDimission = new pw::DataSet(db, this);
    m_adoqDimission->setObjectName(QStringLiteral("adoqDimission"));
    m_adoqDimission->setQuery(QStringLiteral("select ID, CAST(ID AS TEXT) AS IDText, DictName from tDicDtl "
                                             "where DataClassCode = 'dimissionType' order by ID"));

    // The callbacks given to the row rules below read the workshop, year and month at the moment
    // they are called, not now. The year and month boxes are created further down, so the rules
    // must not ask for them before the constructor has got that far.
    m_adotEmployee = new pw::DataSet(db, this);
    m_adotEmployee->setObjectName(QStringLiteral("adotEmployee"));
    // The rules of the rows; the screen attaches the list to the main window when a new row is started.
    pw::SetUpEmployeeDataSet(*m_adotEmployee,
                             {[this] { return currentGroupId(); }, [this] { return yearText(); },
                              [this] { return monthText(); }, [this](pw::DataSet& ds) { adotEmployeeAfterInsert(ds); },
                              pw::ShowRuleMessage});
    // EmpType and Jobs hold the entry's name itself, so DictName is both the key that is matched
    // and the text that is shown. dimissionType holds an ID as text and is matched against IDText
    // instead.
    m_adotEmployee->addLookupField(QStringLiteral("EmpTypeName"), QStringLiteral("EmpType"), m_adoqEmpType,
                                   QStringLiteral("DictName"), QStringLiteral("DictName"));
    m_adotEmployee->addLookupField(QStringLiteral("JobsName"), QStringLiteral("Jobs"), m_adoqJobs,
                                   QStringLiteral("DictName"), QStringLiteral("DictName"));
    m_adotEmployee->addLookupField(QStringLiteral("dimissionTypeName"), QStringLiteral("dimissionType"),
                                   m_adoqDimission, QStringLiteral("IDText"), QStringLiteral("DictName"));

    // --- controls ---
    QWidget* page = pw::AddScreenPage(this, QStringLiteral("员工录入"), &m_tabs);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->setSpacing(3);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("Panel1"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->setSpacing(6);
    auto* groupLabel = new QLabel(QStringLiteral("车间："), bar);
    groupLabel->setObjectName(QStringLiteral("Label1"));
    m_DBLookupComboBox2 = new QComboBox(bar);
    m_DBLookupComboBox2->setObjectName(QStringLiteral("DBLookupComboBox2"));
    m_DBLookupComboBox2->setMinimumWidth(120);
    groupLabel->setBuddy(m_DBLookupComboBox2);
    auto* dateLabel = new QLabel(QStringLiteral("日期："), bar);
    dateLabel->setObjectName(QStringLiteral("Label2"));
    m_meYear = new QLineEdit(bar);
    m_meYear->setObjectName(QStringLiteral("meYear"));
    // In this mask a 0 permits a digit but does not require one, and blanks are left out of
    // text(). yearText can therefore return fewer than four digits, or nothing.
    m_meYear->setInputMask(QStringLiteral("0000;_"));
    m_meYear->setFixedWidth(m_meYear->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    dateLabel->setBuddy(m_meYear);
    m_cbMonth = new QComboBox(bar);
    m_cbMonth->setObjectName(QStringLiteral("cbMonth"));
    m_cbMonth->setEditable(true);
    m_cbMonth->setInsertPolicy(QComboBox::NoInsert);
    // Months are padded to two digits: 3 becomes "03", 12 stays "12". The box is editable, so
    // other text can be typed, but NoInsert keeps it out of the list.
    for (int m = 1; m <= 12; ++m)
        m_cbMonth->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    m_CheckBox1 = new QCheckBox(QStringLiteral("显示离职的"), bar);
    m_CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_BitBtn1 = new QPushButton(QStringLiteral("导入word"), bar);
    m_BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_BitBtn1->setToolTip(pw::ExportToolTip(true));
    m_Button1 = new QPushButton(QStringLiteral("导入excel"), bar);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setToolTip(pw::ExportToolTip());
    m_Button2 = new QPushButton(QStringLiteral("从excel导入"), bar);
    m_Button2->setObjectName(QStringLiteral("Button2"));
    barLayout->addWidget(groupLabel);
    barLayout->addWidget(m_DBLookupComboBox2);
    barLayout->addSpacing(8);
    barLayout->addWidget(dateLabel);
    barLayout->addWidget(m_meYear);
    barLayout->addWidget(m_cbMonth);
    barLayout->addSpacing(8);
    barLayout->addWidget(m_CheckBox1);
    barLayout->addStretch(1);
    barLayout->addWidget(m_BitBtn1);
    barLayout->addWidget(m_Button1);
    barLayout->addWidget(m_Button2);
    pageLayout->addWidget(bar);

    m_DBGridEh1 = pw::NewScreenGrid(page);
    m_DBGridEh1->setAutoEdit(false);
    // A new employee's number is the workshop's largest plus one: its row goes where that number sorts, at the
    // end, whether started with Insert or with Down on the last row.
    m_DBGridEh1->setNewRowsAtEnd(true);
    pageLayout->addWidget(m_DBGridEh1, 1);

    m_dictDropDown = new QListWidget(this);
    m_dictDropDown->setObjectName(QStringLiteral("dictDropDown"));
    // As a popup the list is a window of its own that closes on a click outside it. No item signal
    // comes in that case, so eventFilter watches for the Hide event.
    m_dictDropDown->setWindowFlags(Qt::Popup);
    m_dictDropDown->hide();

    // activated comes only from a choice by the user, so setting the index in code does not run
    // the handler again. toggled, used for the check box below, also reports changes made in code,
    // which is why CheckBox1Click has to block it.
    connect(m_DBLookupComboBox2, &QComboBox::activated, this, [this](int index) { DBLookupComboBox2Click(index); });
    connect(m_CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(m_DBGridEh1, &pw::DbGrid::entered, this, [this] { DBGridEh1Enter(); });
    connect(m_DBGridEh1, &pw::DbGrid::editButtonClicked, this,
            [this](const QString& field) { openDictDropDown(field); });
    connect(m_Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(m_Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // A mouse click and the Enter key both end in chooseDictEntry. The item's row serves as the
    // row in the dictionary, because openDictDropDown adds the entries in that order without
    // skipping any.
    connect(m_dictDropDown, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseDictEntry(m_dropDownField, m_dictDropDown->row(item)); });
    connect(m_dictDropDown, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { chooseDictEntry(m_dropDownField, m_dictDropDown->row(item)); });
    m_cbMonth->installEventFilter(this);
    m_dictDropDown->installEventFilter(this);

    setUpColumns();
    FormCreate();
    s_instance = this;
}

// The comparison keeps the closing of an older screen from clearing the pointer to a newer one.
TFEmployee::~TFEmployee()
{
    if (s_instance == this)
        s_instance = nullptr;
}

TFEmployee* TFEmployee::instance()
{
    return s_instance.data();
}

// --- opening ---------------------------------------------------------------------------------------------

void TFEmployee::setUpColumns()
{
    const QFontMetrics fm(m_DBGridEh1->font());
    // A character of the width is a digit's width: numbers and dates fit the widths they are given.
    const int charWidth = fm.horizontalAdvance(QLatin1Char('0'));
    QVector<pw::DbGridColumn> columns;
    // Example for the width with digits 7 pixels wide: 4 characters need 4 * 7 + 8 = 36, a caption
    // 28 pixels wide needs 28 + 10 = 38, so the column becomes 38 wide.
    for (const ColumnDef& def : kColumns) {
        pw::DbGridColumn c;
        c.fieldName = QString::fromLatin1(def.field);
        c.title = QString::fromUtf8(def.caption);
        // Wide enough for its characters and, where the caption is longer, for the caption.
        c.width = qMax(def.chars * charWidth + 8, fm.horizontalAdvance(c.title) + 10);
        if (isLookupColumn(c.fieldName)) {
            c.readOnly = true;  // chosen from the drop-down, not typed
            c.hasEditButton = true;
        }
        if (c.fieldName == QLatin1String("Salary") || c.fieldName == QLatin1String("ContractTime"))
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        if (c.fieldName == QLatin1String("EmployeeID"))
            c.visible = false;
        // The export totals money alone (the deposit and the base wage), not names, flags or card numbers.
        if (c.fieldName == QLatin1String("ForeGift") || c.fieldName == QLatin1String("Salary"))
            c.footer = pw::DbGridColumn::Footer::Sum;
        columns << c;
    }
    m_DBGridEh1->setColumns(columns);
    m_DBGridEh1->setFooterVisible(false);  // the screen shows no totals row
}

// Runs after every opening but does its work once, at the first that succeeds, because the fields
// can be found only in an active data set. The flag is set for the life of the screen, so the code
// counts on the fields keeping these settings when the list is closed and reopened.
void TFEmployee::setUpFields()
{
    if (m_fieldsSetUp || !m_adotEmployee->isActive())
        return;
    m_fieldsSetUp = true;
    for (const ColumnDef& def : kColumns) {
        if (pw::Field* f = m_adotEmployee->findField(QString::fromLatin1(def.field))) {
            f->label = QString::fromUtf8(def.caption);
            f->displayWidth = def.chars;
        }
    }
    for (const char* name : kHiddenFields) {
        if (pw::Field* f = m_adotEmployee->findField(QString::fromLatin1(name)))
            f->visible = false;
    }
    if (pw::Field* f = m_adotEmployee->findField(QStringLiteral("Sex")))
        f->label = QStringLiteral("性别");
    pw::HideKeyField(*m_adotEmployee, QStringLiteral("EmployeeID"));
    if (pw::Field* f = m_adotEmployee->findField(QStringLiteral("Employee")))
        f->required = true;
    // Dates are typed and shown as yyyy-mm-dd; text that is no date is refused with a message.
    for (const char* name : kDateFields) {
        if (pw::Field* f = m_adotEmployee->findField(QString::fromLatin1(name))) {
            f->type = QMetaType::QDate;
            f->displayFormat = QStringLiteral("yyyy-MM-dd");
        }
    }
}

// The period is filled in first because the row rules read it from the controls. The dictionaries
// are opened before the employee list so that the lookup columns have entries to search when the
// first rows appear.
void TFEmployee::FormCreate()
{
    const pw::WorkingPeriod period = pw::ReadWorkingPeriod();
    m_meYear->setText(period.year);
    m_cbMonth->setEditText(period.month);

    pw::AttachToMainWindow(m_adotEmployee, m_DBGridEh1);

    m_adoqEmpType->open();
    m_adoqJobs->open();
    m_adoqDimission->open();

    m_DBGridEh1->setDataSet(m_adotEmployee);

    // A failed opening and an empty workshop table are treated alike. currentGroupId then returns
    // a null value, and the chooser and check box handlers do nothing.
    if (!m_adotGroup->open() || m_adotGroup->isEmpty())
        return;  // no workshop: the employee list stays closed and empty
    for (int row = 0; row < m_adotGroup->recordCount(); ++row)
        m_DBLookupComboBox2->addItem(m_adotGroup->valueAt(row, QStringLiteral("GroupName")).toString(),
                                     m_adotGroup->valueAt(row, QStringLiteral("GroupID")));
    // The first workshop is current, and the chooser says so: the list and a new employee belong to it.
    m_adotGroup->first();
    m_DBLookupComboBox2->setCurrentIndex(0);
    m_chosenGroupIndex = 0;
    applyFilter();
}

// --- workshop, period, filter ------------------------------------------------------------------------------

QVariant TFEmployee::currentGroupId() const
{
    // The null result is the sign for "no workshop"; applyFilter and the two filter handlers test
    // for it before they touch the list.
    if (!m_adotGroup->isActive() || m_adotGroup->isEmpty())
        return QVariant();
    return m_adotGroup->value(QStringLiteral("GroupID"));
}

QString TFEmployee::yearText() const
{
    return m_meYear->text();
}

// Returns the text as it stands, which may have been typed by hand and need not be one of 01 to
// 12.
QString TFEmployee::monthText() const
{
    return m_cbMonth->currentText();
}

// Returns false without a message when there is no workshop. Nothing here saves a row that is
// being edited, so handlers call leaveEditing before they come here.
bool TFEmployee::applyFilter()
{
    const QVariant groupId = currentGroupId();
    if (groupId.isNull())
        return false;
    m_adotEmployee->close();
    pw::ListEmployees(*m_adotEmployee, groupId, m_CheckBox1->isChecked());
    const bool ok = m_adotEmployee->open();
    // Also called after a failed opening, where it returns at once because the data set is not
    // active; the set-up is then made at the next opening that succeeds.
    setUpFields();
    if (!ok && !m_adotEmployee->lastError().isEmpty())
        pw::Prompter::instance().message(m_adotEmployee->lastError(), {}, pw::Prompter::Icon::Critical);
    return ok;
}

// Goes straight to applyFilter without leaveEditing, so the caller has to have finished any edit
// first.
bool TFEmployee::reopenEmployees()
{
    return applyFilter();
}

// True means that the list may be changed: it was closed, or the pending edit is settled. On false
// the row is not cancelled, unlike in the dictionary screen's loadClass; it stays in editing, and
// the caller has to take back the choice that led here.
bool TFEmployee::leaveEditing()
{
    // A row being edited is saved under the workshop it belongs to, before the list changes.
    if (!m_adotEmployee->isActive())
        return true;
    // The grid's pending input has to reach the data set before checkBrowseMode tries to save the
    // row; otherwise the last typed cell could be missing from it.
    if (!pw::commitPendingEdits(m_adotEmployee))
        return false;
    if (m_adotEmployee->checkBrowseMode())
        return true;
    if (!m_adotEmployee->lastError().isEmpty())
        pw::Prompter::instance().message(m_adotEmployee->lastError(), {}, pw::Prompter::Icon::Critical);
    return false;
}

void TFEmployee::DBLookupComboBox2Click(int index)
{
    if (currentGroupId().isNull() || index < 0)
        return;
    // This comes before setRecNo because the row rules ask currentGroupId, which reads the current
    // row of m_adotGroup. If the record moved first, the old row would be saved while the new
    // workshop was already current.
    if (!leaveEditing()) {
        // The row still being edited belongs to the workshop current until now: stay there.
        m_DBLookupComboBox2->setCurrentIndex(m_chosenGroupIndex);
        return;
    }
    m_chosenGroupIndex = index;
    // Record numbers start at 1 and chooser indexes at 0: the third entry has index 2 and is
    // record 3.
    m_adotGroup->setRecNo(index + 1);
    applyFilter();
    pw::StoreWorkingPeriod(m_meYear->text(), m_cbMonth->currentText());
}

// Stores year and month together. The year box has no handler of its own, so a changed year is
// stored when the month box is left or a workshop is chosen.
void TFEmployee::cbMonthExit()
{
    pw::StoreWorkingPeriod(m_meYear->text(), m_cbMonth->currentText());
}

void TFEmployee::CheckBox1Click()
{
    if (currentGroupId().isNull())
        return;
    if (!leaveEditing()) {
        // The box has already changed when toggled arrives, so inverting it restores the old
        // state. Without the blocker setChecked would emit toggled again and run this handler a
        // second time for the same refused row.
        const QSignalBlocker block(m_CheckBox1);
        m_CheckBox1->setChecked(!m_CheckBox1->isChecked());
        return;
    }
    applyFilter();
}

bool TFEmployee::eventFilter(QObject* watched, QEvent* event)
{
    // A click outside hides the list while it still has the focus, and without this the keys would
    // no longer reach the grid. The event is not consumed; it goes on to the normal handling
    // below.
    if (watched == m_dictDropDown && event->type() == QEvent::Hide && m_dictDropDown->hasFocus())
        m_DBGridEh1->setFocus(Qt::PopupFocusReason);  // closed by a click outside, too
    // Opening the month box's own list takes the focus away with the popup reason, which does not
    // count as leaving the box. Moving to another control or another window does, and stores the
    // period.
    if (watched == m_cbMonth && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        cbMonthExit();
    } else if (watched == m_dictDropDown && event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape closes the list without calling chooseDictEntry, so the row keeps its value.
        // Returning true stops the key here.
        m_dictDropDown->hide();
        m_DBGridEh1->setFocus(Qt::PopupFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- the employee rows -----------------------------------------------------------------------------------

void TFEmployee::DBGridEh1Enter()
{
    // Entering the grid makes its data set the one the main window works on again, after another
    // screen may have attached its own.
    pw::AttachToMainWindow(m_adotEmployee, m_DBGridEh1);
}

void TFEmployee::adotEmployeeAfterInsert(pw::DataSet&)
{
    // The numbering of the new row follows (SetUpEmployeeDataSet).
    pw::AttachToMainWindow(m_adotEmployee, m_DBGridEh1);
}

// --- dictionary drop-downs ---------------------------------------------------------------------------------

pw::DataSet* TFEmployee::dictionaryOf(const QString& lookupField) const
{
    if (lookupField == QLatin1String("EmpTypeName"))
        return m_adoqEmpType;
    if (lookupField == QLatin1String("JobsName"))
        return m_adoqJobs;
    if (lookupField == QLatin1String("dimissionTypeName"))
        return m_adoqDimission;
    // Any other field has no dictionary; openDictDropDown and chooseDictEntry both take the null
    // pointer as a refusal.
    return nullptr;
}

// Fills and places the list for one lookup column and returns while it is still open. The choice
// arrives later through the item signals, and true says only that the list was shown.
bool TFEmployee::openDictDropDown(const QString& lookupField)
{
    pw::DataSet* dict = dictionaryOf(lookupField);
    const auto st = m_adotEmployee->state();
    // Like every other cell of this grid, a row is changed only after an insert or edit command.
    if (!dict || (st != pw::DataSet::State::Edit && st != pw::DataSet::State::Insert))
        return false;
    // The item signals carry no field name, so the column is remembered here for chooseDictEntry.
    m_dropDownField = lookupField;
    m_dictDropDown->clear();
    // The entry that matches the cell's present text is preselected. If two entries have the same
    // name the later one wins; without a match no row is made current here.
    const QString shown = m_adotEmployee->displayText(lookupField);
    for (int row = 0; row < dict->recordCount(); ++row) {
        const QString name = dict->valueAt(row, QStringLiteral("DictName")).toString();
        m_dictDropDown->addItem(name);
        if (name == shown)
            m_dictDropDown->setCurrentRow(row);
    }
    const QRect cell = m_DBGridEh1->currentCellGlobalRect();
    // At least one row and at most ten: an empty dictionary still gives a visible box, and 25
    // entries show ten and scroll. With a font 16 pixels high, three entries make 3 * (16 + 4) + 6
    // = 66 pixels.
    const int rows = qBound(1, m_dictDropDown->count(), 10);
    const int height = rows * (m_dictDropDown->fontMetrics().height() + 4) + 6;
    const int width = qMax(cell.width(), 120);
    // QRect's bottom is the last pixel row inside the cell, so one more is the first row below it.
    // Without a valid cell the list opens at the grid's top left corner.
    QPoint at = cell.isValid() ? cell.bottomLeft() + QPoint(0, 1) : m_DBGridEh1->mapToGlobal(QPoint(0, 0));
    if (const QScreen* screen = m_DBGridEh1->screen()) {
        const QRect avail = screen->availableGeometry();
        // Example: a cell from 1000 to 1019 on a screen ending at 1039 puts a 66-pixel list at
        // 1020, which would reach 1086. It moves to 1000 - 66 - 1 = 933 and ends just above the
        // cell.
        if (at.y() + height > avail.bottom() && cell.isValid())
            at.setY(cell.top() - height - 1);
        // Shifts the list left when it would pass the right edge. The inner qMax keeps the upper
        // bound from falling below the lower one when the list is wider than the screen, which
        // qBound does not allow.
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - width)));
    }
    m_dictDropDown->setGeometry(QRect(at, QSize(width, height)));
    m_dictDropDown->show();
    m_dictDropDown->setFocus();
    return true;
}

// Writes the chosen entry into the stored field behind the lookup column, not into the lookup
// column itself. The state is tested again because the edit may have ended while the list was
// open. False means that nothing was chosen or the value was not accepted.
bool TFEmployee::chooseDictEntry(const QString& lookupField, int index)
{
    m_dictDropDown->hide();
    // The cell's editor went away when the drop-down opened: the grid takes the keys again (the arrows move on
    // without a Tab first).
    m_DBGridEh1->setFocus(Qt::PopupFocusReason);
    pw::DataSet* dict = dictionaryOf(lookupField);
    const auto st = m_adotEmployee->state();
    if (!dict || index < 0 || index >= dict->recordCount()
        || (st != pw::DataSet::State::Edit && st != pw::DataSet::State::Insert))
        return false;
    // The ID is written as text to match IDText in the lookup: entry 7 is stored as "7".
    if (lookupField == QLatin1String("dimissionTypeName"))
        return m_adotEmployee->setValue(QStringLiteral("dimissionType"),
                                        dict->valueAt(index, QStringLiteral("ID")).toString());
    // dictionaryOf has already refused unknown names and the way of leaving is handled above, so
    // what is not EmpTypeName can only be JobsName here.
    const QString keyField =
        lookupField == QLatin1String("EmpTypeName") ? QStringLiteral("EmpType") : QStringLiteral("Jobs");
    return m_adotEmployee->setValue(keyField, dict->valueAt(index, QStringLiteral("DictName")));
}

// --- buttons ---------------------------------------------------------------------------------------------

QString TFEmployee::exportTitle() const
{
    // The grid holds one workshop's rows, so the title names that workshop. While the workshop
    // list is closed the name is passed as an empty string.
    const QString workshop =
        m_adotGroup->isActive() ? m_adotGroup->value(QStringLiteral("GroupName")).toString() : QString();
    return pw::ExportTitle({QStringLiteral("员工录入"), workshop});
}

void TFEmployee::Button1Click()
{
    pw::ExportGridToExcel(m_DBGridEh1, exportTitle());
}

void TFEmployee::BitBtn1Click()
{
    pw::ExportGridToWord(m_DBGridEh1, exportTitle(), false);
}

void TFEmployee::Button2Click()
{
    // Not modal, bound to this screen (several may be open); this screen does not reload when the import ends
    // (the import reopens the list itself).
    pw::ShowLongLivedDialogFor(QStringLiteral("TFImportEmp"), this);
}

}  // namespace pw
