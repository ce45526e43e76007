/*
 * Runs a master-detail screen: the styles of TStyle on the left, the current style's fields and
 * procedures on the right. Scrolling or clicking in the style list leads to loadProcedures, which
 * settles a row still being typed, reopens the procedure list for the new key and keeps that key
 * in listedStyleId_. A changed 单价 of an existing procedure takes a longer path: the wrapped
 * beforePost asks for a starting month and writes the change inside the savepoint priceTx_, and
 * EndPriceChange commits or drops it once the row's own save has succeeded or failed.
 */
#include "masterdata/UStyle.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "exchange/DbGridExport.h"
#include "masterdata/ScreenParts.h"
#include "masterdata/UFindProOnly.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/rules/ProcedureRules.h"
#include "masterdata/rules/StoredCodes.h"
#include "masterdata/rules/StyleRules.h"
#include "payroll/rules/PriceHistory.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Savepoint.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/core/FieldInput.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"

namespace pw {

namespace {

// The open style screens, oldest first.
QList<TFStyle*>& openStyleScreens()
{
    // A function-local static is built on first use, so no screen can reach the list before it
    // exists. The constructor appends and the destructor removes; the pointers are not owned.
    static QList<TFStyle*> screens;
    return screens;
}

// A line edit bound to one field of a data set's current record: shows it, and typing goes into the record
// (a number that does not parse yet is judged when the edit is left).
class BoundEdit : public QLineEdit {
public:
    // Whatever changes the current record or the state of the data set leads back to refresh(), so
    // the text never has to be set from outside. recordChanged passes a row counted from 0 while
    // recNo() counts from 1: with recNo() 3, only a change of row 2 concerns this edit.
    BoundEdit(DataSet* ds, const QString& fieldName, QWidget* parent) : QLineEdit(parent), ds_(ds), field_(fieldName)
    {
        connect(ds, &DataSet::reset, this, [this] { refresh(); });
        connect(ds, &DataSet::currentChanged, this, [this] { refresh(); });
        connect(ds, &DataSet::stateChanged, this, [this] { refresh(); });
        connect(ds, &DataSet::rowRemoved, this, [this] { refresh(); });
        connect(ds, &DataSet::rowInserted, this, [this] { refresh(); });
        connect(ds, &DataSet::recordChanged, this, [this](int row) {
            if (row == ds_->recNo() - 1)
                refresh();
        });
        // textEdited fires for typing only, not for setText(), so refresh() does not come back
        // here as if the user had typed.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { typed(t); });
        connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
        // Lets code that is about to save or leave the record settle this text first. The callback
        // holds this, so the destructor withdraws it with a null data set.
        registerPendingEdits(this, ds, [this] { return commit(); });
        refresh();
    }
    ~BoundEdit() override { registerPendingEdits(this, nullptr, {}); }

private:
    // The base test for every access to the record: there must be an open data set with a current
    // row and this field. Otherwise the edit is blank and read-only.
    bool usable() const { return ds_ && ds_->isActive() && !ds_->isEmpty() && ds_->findField(field_); }

    void refresh()
    {
        // typed() is writing to the record. The signals this raises would replace the text under
        // the cursor with its formatted form, so 1.50 could become 1.5 halfway through typing.
        if (typing_)
            return;
        invalid_ = false;
        const QString text = usable() ? fieldEditText(ds_->field(field_), ds_->value(field_)) : QString();
        // setText() moves the cursor to the end, so an unchanged text is left alone.
        if (this->text() != text)
            setText(text);
        setReadOnly(!usable());
    }

    // Each keystroke is parsed. A value that parses goes straight into the record; one that does
    // not is only marked in invalid_, and commit() deals with it when the edit is left.
    void typed(const QString& t)
    {
        if (!usable())
            return;
        const ParsedInput in = parseFieldInput(ds_->field(field_), t);
        invalid_ = !in.ok;
        if (!in.ok) {
            // Text that does not parse yet still counts as the start of an edit. If the data set
            // refuses to be edited, the stored value comes back.
            if (ds_->state() == DataSet::State::Browse && !ds_->edit())
                refresh();
            return;
        }
        QScopedValueRollback<bool> guard(typing_, true);
        if (!ds_->setValue(field_, in.value)) {
            // Must be cleared before refresh(), which returns at once while typing_ is set; the
            // rejected text would otherwise stay. The guard restores false again on leaving.
            typing_ = false;
            if (!ds_->lastError().isEmpty())
                Prompter::instance().message(ds_->lastError(), {}, Prompter::Icon::Critical);
            refresh();
        }
    }

    // Returns false only when the text was rejected, which tells the caller not to go on with
    // saving. Without invalid text there is nothing to do, because typed() has already stored the
    // value.
    bool commit()
    {
        if (!invalid_ || !usable())
            return true;
        const ParsedInput in = parseFieldInput(ds_->field(field_), text());
        // Cleared before the message appears: the message box takes the focus, and a second
        // editingFinished raised by that must not report the same text again.
        invalid_ = false;
        if (in.ok) {
            ds_->setValue(field_, in.value);
            return true;
        }
        Prompter::instance().message(in.error, {}, Prompter::Icon::Warning);
        refresh();  // back to the record's value; the record stays in editing
        return false;
    }

    QPointer<DataSet> ds_;
    QString field_;
    bool typing_ = false;
    bool invalid_ = false;
};

DbGridColumn column(const char* field, const char* title, int width, const char* format = "")
{
    return GridColumn(QString::fromUtf8(field), QString::fromUtf8(title), width, QString::fromUtf8(format));
}

QVector<DbGridColumn> styleColumns()
{
    // The widths add up to 259 pixels, which leaves 29 of the grid's fixed 288 for everything that
    // is not a column.
    QVector<DbGridColumn> cols{column("Seq", "序号", 30), column("StyleName", "款号", 66), column("Color", "颜色", 55),
                               column("OfContract", "合同号", 57), column("TotalQuantity", "总数量", 51, "0.0")};
    cols[0].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return cols;
}

QVector<DbGridColumn> procedureColumns()
{
    QVector<DbGridColumn> cols{column("ProID", "序号", 44),
                               column("ProName", "部件名称", 234),
                               column("Unitlayer", "部件层", 57),
                               column("sec", "生产时间（秒）", 114, "0.000"),
                               column("Color", "颜色", 60),
                               column("TestPrice", "测算单价", 71, "0.000"),
                               column("UnitPrice", "单价", 170, "0.000"),
                               column("UnitNumber", "组成个数", 78)};
    // These columns are addressed by position: 0, 2 and 7 are ProID, Unitlayer and UnitNumber, 1
    // is ProName and 6 is UnitPrice. Inserting or moving a column above means changing the indexes
    // here too.
    cols[0].alignment = cols[2].alignment = cols[7].alignment = Qt::AlignRight | Qt::AlignVCenter;
    cols[1].hasEditButton = true;
    cols[1].footer = DbGridColumn::Footer::Text;
    cols[1].footerText = QStringLiteral("总价格");
    // The sum stands under 单价, with its caption 总价格 in the footer of the name column.
    cols[6].footer = DbGridColumn::Footer::Sum;
    return cols;
}

// Accepts whatever converts to a whole number, so 12 and the text "12" pass, as does 0, while null
// and "abc" do not.
bool hasKey(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    v.toLongLong(&ok);
    return ok;
}

}  // namespace

// Builds the whole screen but opens no data; that waits for the first show. The data sets and
// their hooks come first because the grids, edits and navigator below bind to them.
TFStyle::TFStyle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FStyle"));
    setWindowTitle(QStringLiteral("工序录入"));
    openStyleScreens().append(this);

    // The false argument keeps Qt from opening the connection here if it is not open already.
    const QSqlDatabase db = QSqlDatabase::database(MainConnectionName, false);
    adotStytle = new DataSet(db, this);
    adotStytle->setObjectName(QStringLiteral("adotStytle"));
    // StyleID as second sort key gives styles with the same Seq a fixed order.
    adotStytle->setTable(QStringLiteral("TStyle"), QStringLiteral("StyleID"), {}, {}, QStringLiteral("Seq, StyleID"));
    adoqProcedure = new DataSet(db, this);
    adoqProcedure->setObjectName(QStringLiteral("adoqProcedure"));

    adotStytle->afterScroll = [this](DataSet&) { adotStytleAfterScroll(); };
    adotStytle->beforeInsert = [this](DataSet&) { return adotStytleBeforeInsert(); };
    adotStytle->beforePost = [this](DataSet&) { return adotStytleBeforePost(); };
    adotStytle->afterPost = [this](DataSet&) { adotStytleAfterPost(); };
    adotStytle->beforeDelete = [this](DataSet&) { return adotStytleBeforeDelete(); };
    adotStytle->beforeEdit = [this](DataSet& ds) {
        // Kept so that adotStytleBeforePost can tell whether the save moves the style to another
        // place in the list.
        seqBeforeEdit_ = ds.value(QStringLiteral("Seq"));
        return true;
    };
    // The rules of the procedure rows, shared with the command-line import.
    SetUpProcedureDataSet(
        *adoqProcedure, [this] { return listedStyleId_; }, ShowRuleMessage);
    // A changed 单价 is dated from a month on, after the rules have checked the row.
    adoqProcedure->beforeEdit = [this, rules = adoqProcedure->beforeEdit](DataSet& ds) {
        // The price as it stood before editing is what DatePriceChange later compares with and
        // names as the old price. The rules' own hook was copied into the lambda before this
        // assignment replaced it, and it still decides whether editing may start.
        priceBeforeEdit_ = ds.value(QStringLiteral("UnitPrice"));
        return rules ? rules(ds) : true;
    };
    // Wraps the rules' check instead of replacing it: a row the rules refuse never gets as far as
    // the question about the month.
    adoqProcedure->beforePost = [this, rules = adoqProcedure->beforePost](DataSet& ds) {
        EndPriceChange(false);  // a save that never got to the database
        // A new row has no earlier price to keep for past months, so only a row in Edit goes on to
        // DatePriceChange.
        const bool changed = ds.state() == DataSet::State::Edit;
        if (rules && !rules(ds))
            return false;
        return !changed || DatePriceChange(ds);
    };
    adoqProcedure->afterPost = [this, rules = adoqProcedure->afterPost](DataSet& ds) {
        // The savepoint is settled before the rules' own work after a save, so that work does not
        // run inside it.
        EndPriceChange(true);
        if (rules)
            rules(ds);
    };
    // A failed save of the row must take the price change already written down with it.
    connect(adoqProcedure, &DataSet::errorOccurred, this, [this] { EndPriceChange(false); });

    // --- left: the styles ---
    DBGridEh2 = new DbGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setDataSet(adotStytle);
    DBGridEh2->setColumns(styleColumns());
    DBGridEh2->setCellParamsHook(DBGridEh1GetCellParams);
    DBGridEh2->setFixedWidth(288);
    connect(DBGridEh2, &DbGrid::cellClicked, this, [this] { DBGridEh2CellClick(); });

    // --- right, top: the current style ---
    GroupBox1 = new QGroupBox(QStringLiteral("款号录入"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* form = new QGridLayout(GroupBox1);
    form->setContentsMargins(8, 6, 8, 6);
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(4);
    // Puts a label in the given column and its edit in the next one: DBEdit2, added at column 2,
    // has its edit in column 3. That is why columns 1 and 3 get the stretch further down.
    auto addEdit = [&](const char* label, const char* name, const char* field, int row, int col) {
        auto* l = new QLabel(QString::fromUtf8(label), GroupBox1);
        auto* e = new BoundEdit(adotStytle, QString::fromUtf8(field), GroupBox1);
        e->setObjectName(QString::fromUtf8(name));
        l->setObjectName(QStringLiteral("Label_") + QString::fromUtf8(name));
        l->setBuddy(e);
        form->addWidget(l, row, col, Qt::AlignRight);
        form->addWidget(e, row, col + 1);
        return e;
    };
    DBEdit1 = addEdit("款号：", "DBEdit1", "StyleName", 0, 0);
    DBEdit2 = addEdit("合同号：", "DBEdit2", "OfContract", 0, 2);
    DBEdit3 = addEdit("总数量：", "DBEdit3", "TotalQuantity", 1, 0);
    auto* buttons = new QHBoxLayout;
    auto addButton = [&](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), GroupBox1);
        b->setObjectName(QString::fromUtf8(name));
        buttons->addWidget(b);
        return b;
    };
    Button1 = addButton("复制另一款的工序", "Button1");
    Button2 = addButton("导到Excel", "Button2");
    Button2->setToolTip(ExportToolTip());
    Button3 = addButton("从Excel导入", "Button3");
    Button4 = addButton("清空工序", "Button4");
    buttons->addStretch(1);
    form->addLayout(buttons, 2, 0, 1, 4);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    connect(Button1, &QPushButton::clicked, this, &TFStyle::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFStyle::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFStyle::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFStyle::Button4Click);

    // --- right: the procedures ---
    DBNavigator1 = new DbNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSet(adoqProcedure);
    DBGridEh1 = new DbGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataSet(adoqProcedure);
    DBGridEh1->setColumns(procedureColumns());
    DBGridEh1->setCellParamsHook(DBGridEh1GetCellParams);
    DBGridEh1->setFooterVisible(true);
    // A new procedure is typed into the grid the "+" acts on: the focus goes to its name cell, not back to the
    // style list (where typing would overwrite the style's number).
    connect(DBNavigator1, &DbNavigator::clicked, this, [this](DbNavigator::Button b) {
        // Insertion can be refused, for instance by a hook; then the focus stays where it is.
        if (b != DbNavigator::Insert || adoqProcedure->state() != DataSet::State::Insert)
            return;
        DBGridEh1->setFocus(Qt::OtherFocusReason);
        DBGridEh1->setCurrentField(QStringLiteral("ProName"));
    });
    connect(DBGridEh1, &DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field.compare(QLatin1String("ProName"), Qt::CaseInsensitive) == 0)
            DBGridEh1Columns1EditButtons0Click();
    });

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(3);
    right->addWidget(GroupBox1);
    auto* navRow = new QHBoxLayout;
    navRow->addWidget(DBNavigator1);
    navRow->addStretch(1);
    right->addLayout(navRow);
    right->addWidget(DBGridEh1, 1);
    lbPriceHistory = new QLabel(this);
    lbPriceHistory->setObjectName(QStringLiteral("lbPriceHistory"));
    lbPriceHistory->setWordWrap(true);
    right->addWidget(lbPriceHistory);
    // The label follows the current row, the loading of another list and the change between
    // browsing and editing, so it is also read again after a save has returned the row to Browse.
    connect(adoqProcedure, &DataSet::currentChanged, this, [this] { showPriceHistory(); });
    connect(adoqProcedure, &DataSet::reset, this, [this] { showPriceHistory(); });
    connect(adoqProcedure, &DataSet::stateChanged, this, [this] { showPriceHistory(); });

    // One tab page captioned as the window, as on the other master-data screens.
    QWidget* page = AddScreenPage(this, QStringLiteral("工序录入"), nullptr);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(3, 3, 3, 3);
    outer->setSpacing(4);
    outer->addWidget(DBGridEh2);
    outer->addLayout(right, 1);

    // FormCreate: the main window's navigator and export work on the styles.
    AttachToMainWindow(adotStytle, DBGridEh2);
}

TFStyle::~TFStyle()
{
    // FormDestroy: the screen is no longer reachable for the import.
    openStyleScreens().removeAll(this);
    // Closing the data sets below runs no handler of a half-destroyed screen.
    adotStytle->afterScroll = nullptr;
    // The data sets are children of this widget, and Qt deletes those after this class's own
    // members are gone. This hook captures this and reads priceTx_, so it must not run then.
    adoqProcedure->afterPost = nullptr;
}

// When the newest screen closes, the one opened before it takes its place; null means none is
// open.
TFStyle* TFStyle::instance()
{
    return openStyleScreens().isEmpty() ? nullptr : openStyleScreens().constLast();
}

// Answers with the style whose procedures are loaded, not with the row the style list stands on.
// The two can differ, for example while a new style is being typed.
QVariant TFStyle::currentStyleId() const
{
    return adoqProcedure->isActive() ? listedStyleId_ : QVariant();
}

QString TFStyle::currentStyleName() const
{
    return adotStytle->isActive() && !adotStytle->isEmpty() ? adotStytle->value(QStringLiteral("StyleName")).toString()
                                                            : QString();
}

// Gives an invalid value whenever there is no stored style to work on: list closed, list empty, or
// a record still being inserted, whose key is not settled yet. Callers test isValid() before
// loading, copying or clearing procedures.
QVariant TFStyle::styleKey() const
{
    if (!adotStytle->isActive() || adotStytle->isEmpty() || adotStytle->state() == DataSet::State::Insert)
        return {};
    const QVariant key = adotStytle->value(QStringLiteral("StyleID"));
    return hasKey(key) ? key : QVariant();
}

// Prefers the dialog shared by the application. If none is registered, the screen makes its own
// once and keeps it as a child, so it goes away with the screen.
TFindStyle* TFStyle::stylePicker()
{
    if (auto* p = qobject_cast<TFindStyle*>(LongLivedDialog(QStringLiteral("TFindStyle"))))
        return p;
    if (!ownStylePicker_)
        ownStylePicker_ = new TFindStyle(this);
    return ownStylePicker_;
}

// Looks for the process-name picker in the same order as stylePicker(): the shared dialog first,
// then one owned by this screen.
TFFindProOnly* TFStyle::libraryPicker()
{
    if (auto* p = qobject_cast<TFFindProOnly*>(LongLivedDialog(QStringLiteral("TFFindProOnly"))))
        return p;
    if (!ownPicker_)
        ownPicker_ = new TFFindProOnly(this);
    return ownPicker_;
}

void TFStyle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time a hidden window appears again; the flag keeps the opening
    // work to the first one.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFStyle::FormShow()
{
    if (adotStytle->isActive())
        return;
    if (!adotStytle->open())
        Prompter::instance().message(adotStytle->lastError(), {}, Prompter::Icon::Critical);
    // Importing needs the registered TFImport dialog. This is looked up once, on the first show,
    // so a dialog registered later does not enable the button.
    Button3->setEnabled(LongLivedDialog(QStringLiteral("TFImport")) != nullptr);
}

// --- the procedures of the current style ---------------------------------------------------------------

void TFStyle::leaveProcedureEditing()
{
    // A procedure still being typed is saved before its list goes away, as leaving its row would.
    if (adoqProcedure->isActive() && adoqProcedure->state() != DataSet::State::Browse
        && commitPendingEdits(adoqProcedure) && !adoqProcedure->checkBrowseMode()
        && !adoqProcedure->lastError().isEmpty())
        Prompter::instance().message(adoqProcedure->lastError(), {}, Prompter::Icon::Critical);
}

// Brings the procedure list in line with the current style. It always reads again, even for the
// same style, which is why the copy and clear buttons use it to show what they changed in the
// database.
void TFStyle::loadProcedures()
{
    // Has to come first: while the row is being saved, listedStyleId_ must still name the style it
    // was typed for. The procedure rules read that value when they run, not when they were set up.
    leaveProcedureEditing();
    // Any current style with a key, the last one included: a list left over from another style would
    // have its rows saved under this one.
    const QVariant key = styleKey();
    if (!key.isValid()) {
        // With no style to list, the data set is closed and the key dropped together, so no row
        // can be added to a list that belongs to nothing.
        adoqProcedure->close();
        listedStyleId_.clear();
        return;
    }
    adoqProcedure->close();
    ListProcedures(*adoqProcedure, key);
    // Set before open() so that whatever runs during opening already sees the new style; a failed
    // open takes it back.
    listedStyleId_ = key;
    if (!adoqProcedure->open()) {
        listedStyleId_.clear();
        Prompter::instance().message(adoqProcedure->lastError(), {}, Prompter::Icon::Critical);
    }
}

void TFStyle::adotStytleAfterScroll()
{
    // A style being inserted has no key. Its list was already emptied by adotStytleBeforeInsert
    // and is loaded once the style is saved.
    if (styleKey().isValid())
        loadProcedures();
}

void TFStyle::DBGridEh2CellClick()
{
    // A click on the row that is already current need not scroll, so the list is loaded from here
    // too; this brings it back if it had been closed.
    if (styleKey().isValid())
        loadProcedures();
}

// --- styles ------------------------------------------------------------------------------------------------

bool TFStyle::adotStytleBeforeInsert()
{
    // The typed procedure is saved while its own style is still the listed one. Only then is the
    // list closed, so the new style does not start out with another style's rows.
    leaveProcedureEditing();
    adoqProcedure->close();
    listedStyleId_.clear();
    return true;
}

bool TFStyle::adotStytleBeforePost()
{
    const QString name = adotStytle->value(QStringLiteral("StyleName")).toString();
    // A style without a number cannot be found, chosen or copied from: it is not saved.
    if (name.trimmed().isEmpty()) {
        Prompter::instance().message(QStringLiteral("请输入款号"), {}, Prompter::Icon::Warning);
        return false;
    }
    // Both values go through ApplyStyleDefaults in a struct and are written back from it, so the
    // record receives the values after defaults were applied.
    StyleSaveValues v{adotStytle->value(QStringLiteral("TotalQuantity")), adotStytle->value(QStringLiteral("Seq"))};
    ApplyStyleDefaults(v);
    adotStytle->setValue(QStringLiteral("TotalQuantity"), v.totalQuantity);
    // Compared after the defaults: a Seq going from 5 to 2 asks for a new reading of the list, one
    // that stays 5 does not. A new style always does, as its place is not known yet.
    seqChanged_ = adotStytle->state() == DataSet::State::Insert || v.seq != seqBeforeEdit_;
    adotStytle->setValue(QStringLiteral("Seq"), v.seq);
    // The codes follow the name on every save, replacing whatever the record held in these fields.
    adotStytle->setValue(QStringLiteral("py"), StoredInputCode(name, CodeKind::FullPinyin));
    adotStytle->setValue(QStringLiteral("pyj"), StoredInputCode(name, CodeKind::PinyinInitials));
    adotStytle->setValue(QStringLiteral("wbj"), StoredInputCode(name, CodeKind::WubiInitials));
    return true;
}

void TFStyle::adotStytleAfterPost()
{
    // The check runs after the save and only warns: two styles may share a number.
    const QString warning =
        DuplicateStyleWarning(adotStytle->database(), adotStytle->value(QStringLiteral("StyleName")).toString());
    if (!warning.isEmpty())
        Prompter::instance().message(warning, {}, Prompter::Icon::Warning);
    // The list stays in 序号 order: re-read once the save is over (a click that saved the row has then moved to
    // the row clicked, which stays current).
    if (seqChanged_) {
        // Cleared before the timer is set, so one save asks for one reading. The zero timer fires
        // after control is back in the event loop, outside the save, and naming this as its
        // context cancels it if the screen is gone. By then another record may be in editing,
        // hence the new test for Browse.
        seqChanged_ = false;
        QTimer::singleShot(0, this, [this] {
            if (adotStytle->isActive() && adotStytle->state() == DataSet::State::Browse && !adotStytle->refresh())
                Prompter::instance().message(adotStytle->lastError(), {}, Prompter::Icon::Critical);
        });
    }
    // A new style's (empty) procedure list is ready at once for its first procedure.
    if (!adoqProcedure->isActive() || listedStyleId_ != styleKey())
        loadProcedures();
}

// Does the deletion itself and returns false on every path, success included, because false keeps
// the data set from deleting the row on its own.
bool TFStyle::adotStytleBeforeDelete()
{
    // Closing the procedure list first means no row of the style is open or half typed while the
    // style is deleted.
    leaveProcedureEditing();
    adoqProcedure->close();
    listedStyleId_.clear();
    const QString name = adotStytle->value(QStringLiteral("StyleName")).toString();
    if (Prompter::instance().ask(QStringLiteral("是否真的删除这个款式") + name, QStringLiteral("警告"),
                                 {Prompter::Button::Yes, Prompter::Button::No}, Prompter::Icon::Warning)
        != Prompter::Button::Yes)
        return false;
    // Read before cancel(), after which the current record may be a different one.
    const QVariant key = adotStytle->value(QStringLiteral("StyleID"));
    adotStytle->cancel();  // pending edits of a style that goes away are dropped
    QString error;
    if (!DeleteStyleWithProcedures(adotStytle->database(), key, &error)) {
        Prompter::instance().message(error, {}, Prompter::Icon::Critical);
        return false;
    }
    // The style and its procedures went in one transaction; the list is re-read rather than deleting the
    // row a second time. The next style becomes current and its procedures are loaded.
    if (!adotStytle->refresh())
        Prompter::instance().message(adotStytle->lastError(), {}, Prompter::Icon::Critical);
    // Called directly, so the list also ends up closed when the last style has been deleted and
    // there is no key left.
    loadProcedures();
    return false;
}

// --- procedures -------------------------------------------------------------------------------------------

void TFStyle::DBGridEh1Columns1EditButtons0Click()
{
    DataSet& ds = *adoqProcedure;
    if (!ds.isActive())
        return;
    // The row is put into editing before the picker opens; if that is refused, the user is not
    // asked to choose something that cannot be stored.
    if (ds.state() == DataSet::State::Browse && !ds.edit())
        return;
    int proId = 0;
    QString proName;
    QString color;
    double unitPrice = 0;
    int unitNumber = 0;
    TFFindProOnly* picker = libraryPicker();
    if (!picker->Pick(DBGridEh1->currentCellGlobalRect(), QString(), proId, proName, color, unitPrice, unitNumber))
        return;
    // No name or a zero id means nothing usable was chosen. The data set is tested again because
    // the list may have been closed while the picker was open.
    if (proName.isEmpty() || proId == 0 || !ds.isActive())
        return;
    // For the same reason the row may have gone back to Browse in the meantime, and setValue needs
    // it in editing.
    if (ds.state() == DataSet::State::Browse && !ds.edit())
        return;
    ds.setValue(QStringLiteral("ProName"), proName);
    ds.setValue(QStringLiteral("Color"), color);
    const QVariant currentProId = ds.value(QStringLiteral("ProID"));
    // Name, colour and number of parts are always taken from the library, but ProID and 单价 only
    // fill a gap. A row priced 0.35 keeps that when the library says 0.5; a row with no price or 0
    // gets 0.5.
    if (IsEmptyValue(currentProId) || currentProId.toDouble() == 0)
        ds.setValue(QStringLiteral("ProID"), proId);
    const QVariant currentPrice = ds.value(QStringLiteral("UnitPrice"));
    if (IsEmptyValue(currentPrice) || currentPrice.toDouble() == 0)
        ds.setValue(QStringLiteral("UnitPrice"), unitPrice);
    ds.setValue(QStringLiteral("UnitNumber"), unitNumber);
}

// --- dated prices ---------------------------------------------------------------------------------------------

void TFStyle::showPriceHistory()
{
    const DataSet& ds = *adoqProcedure;
    // A row being inserted has no stored procedure yet, so there is no history to look up.
    if (!ds.isActive() || ds.isEmpty() || ds.state() == DataSet::State::Insert) {
        lbPriceHistory->clear();
        return;
    }
    QVector<DatedPrice> history;
    QString error;
    if (!ProcedurePriceHistory(ds.database(), ds.value(QStringLiteral("ProcedureID")).toLongLong(), history, &error)) {
        // An error goes into the label and not into a message box, since this runs on every move
        // from row to row.
        lbPriceHistory->setText(error);
        return;
    }
    if (history.isEmpty()) {
        lbPriceHistory->setText(QStringLiteral("单价历史：没有改过单价，各月都按 %1 计")
                                    .arg(QString::number(ds.value(QStringLiteral("UnitPrice")).toDouble(), 'f', 3)));
        return;
    }
    QStringList parts;
    // One entry per dated price, with three decimals as in the grid: 0.35 reads 0.350.
    for (const DatedPrice& d : history)
        parts << PriceFromCaption(d.fromMonth) + QLatin1Char(' ') + QString::number(d.unitPrice, 'f', 3);
    lbPriceHistory->setText(QStringLiteral("单价历史：") + parts.join(QStringLiteral("；")));
}

// Runs inside the save of an edited row. True lets the save go on, either without a price change
// or with one written in an open savepoint; false stops it and leaves the row in editing. Each
// exit with false happens before priceTx_ is set, so nothing is left open.
bool TFStyle::DatePriceChange(DataSet& ds)
{
    const QVariant price = ds.value(QStringLiteral("UnitPrice"));
    // Decides whether the price changed at all. If there was none before, 0 or empty counts as
    // unchanged and 0.5 as a change; otherwise the two numbers are compared, so 0.5 against 0.50
    // is no change.
    if (IsEmptyValue(priceBeforeEdit_) ? price.toDouble() == 0 : price.toDouble() == priceBeforeEdit_.toDouble())
        return true;
    {
        // A name the style has already: the rules give the row back its stored values after the save, the price
        // included, so there is nothing to date.
        QSqlQuery q(ds.database());
        // The last condition leaves out the row itself, which would otherwise always be found. If
        // the query fails, the price is treated as changed and the question follows.
        q.prepare(
            QStringLiteral("SELECT count(*) FROM TProcedure WHERE StyleID = ? AND ProName = ? AND ProcedureID <> ?"));
        q.addBindValue(ds.value(QStringLiteral("StyleID")));
        q.addBindValue(ds.value(QStringLiteral("ProName")));
        q.addBindValue(ds.value(QStringLiteral("ProcedureID")));
        if (q.exec() && q.next() && q.value(0).toInt() > 0)
            return true;
    }
    Prompter& prompter = Prompter::instance();
    const WorkingPeriod period = ReadWorkingPeriod();
    // The working month is only a suggestion for the input box. If the period cannot be read as a
    // month the box starts empty; the month is needed again below for back pay.
    const std::optional<YearMonth> working = YearMonth::parse(period.year, period.month);
    QString monthText = working ? working->text() : QString();
    const QString name = ds.value(QStringLiteral("ProName")).toString();
    const QString priceText = QString::number(price.toDouble(), 'f', 3);
    if (!prompter.input(QStringLiteral("单价从哪个月起执行"),
                        QStringLiteral("“%1”的新单价 %2 从哪个月起执行？（如 2027-03；之前的月份仍按原单价 %3 计）")
                            .arg(name, priceText, QString::number(priceBeforeEdit_.toDouble(), 'f', 3)),
                        monthText))
        return false;
    // A text that is not a month stops the save here, before anything has been written.
    const std::optional<YearMonth> from = ReadMonthText(monthText);
    if (!from) {
        prompter.message(QStringLiteral("“%1”不是月份：请写成如 2027-03 的年月，单价没有改变。").arg(monthText), {},
                         Prompter::Icon::Warning);
        return false;
    }
    PriceChange change;
    change.procedureId = ds.value(QStringLiteral("ProcedureID")).toLongLong();
    change.price = price.toDouble();
    change.from = *from;
    // Tells whether the change reaches closed months while no savepoint is open yet, so the
    // question about back pay does not hold one. A refusal for another reason is not reported
    // here: ChangeProcedurePrice below returns its own message.
    const PriceChangeOutcome preview = PreviewPriceChange(ds.database(), change);
    if (!preview.ok && !preview.closedReached.isEmpty()) {
        // Paid months stay as they were paid: the difference goes to the working month as back pay.
        QStringList months;
        for (const QString& m : preview.closedReached)
            months << MonthCaption(m);
        // Back pay is booked into the working month, so without a valid one the change cannot go
        // on.
        if (!working) {
            prompter.message(preview.message, {}, Prompter::Icon::Warning);
            return false;
        }
        QString column;
        if (!prompter.input(QStringLiteral("补差"),
                            QStringLiteral("%1已结账，那时的计件不再改动。差额作为补差记入%2工资表的第几栏？"
                                           "（1 到 30，请用专门补差的栏目；取消则单价不变）")
                                .arg(months.join(QStringLiteral("、")), MonthCaption(working->text())),
                            column))
            return false;
        bool ok = false;
        // Spaces around the number are allowed: " 12 " gives 12. On text such as "abc" toInt
        // returns 0 and clears ok.
        change.backPayColumn = column.trimmed().toInt(&ok);
        if (!ok)
            change.backPayColumn = -1;  // refused below with the column's range
        change.payMonth = working->text();
    }
    // Held open until the row is saved: both or neither.
    auto tx = std::make_unique<Savepoint>(ds.database(), QStringLiteral("pw_style_price"));
    if (!tx->isActive()) {
        prompter.message(tx->error() + QStringLiteral("\n单价没有改变。"), {}, Prompter::Icon::Warning);
        return false;
    }
    const PriceChangeOutcome out = ChangeProcedurePrice(ds.database(), change);
    if (!out.ok) {
        // Ended before the message box opens, so the database is not held while the user reads it.
        tx.reset();
        prompter.message(out.message, {}, Prompter::Icon::Warning);
        return false;
    }
    // From here the open savepoint belongs to the screen, and EndPriceChange must settle it after
    // the row's save. priceTyped_ keeps the user's figure, because the field is overwritten just
    // below.
    priceTx_ = std::move(tx);
    priceTyped_ = price;
    // The row is saved with the procedure's current price (the latest dated one), which the change has written.
    QSqlQuery q(ds.database());
    // Reading the price back keeps the save of the row from overwriting it with the typed one. The
    // two can differ, for example when a later month already has a price of its own.
    q.prepare(QStringLiteral("SELECT UnitPrice FROM TProcedure WHERE ProcedureID = ?"));
    q.addBindValue(change.procedureId);
    if (q.exec() && q.next())
        ds.setValue(QStringLiteral("UnitPrice"), q.value(0));
    QStringList notes;
    // The first arg() fills %1 and %2 in one go; the numbers then take %3 and %4.
    if (out.backPayRows > 0)
        notes << QStringLiteral("补差 %1 元记入%2工资表第 %3 栏%4。")
                     .arg(QString::number(out.backPay, 'f', 2), MonthCaption(change.payMonth))
                     .arg(change.backPayColumn)
                     .arg(out.paySheetTouched ? QString() : QStringLiteral("（计算工资时填入）"));
    for (const QString& m : out.sheetsToRedo)
        notes << QStringLiteral("%1的工资表是按原单价计算的，请重新计算工资。").arg(MonthCaption(m));
    // Only stored here: the user is told about back pay and sheets once EndPriceChange has
    // committed.
    priceNotes_ = notes.join(QLatin1Char('\n'));
    return true;
}

// Settles the savepoint opened by DatePriceChange: commits it after a saved row, drops it
// otherwise. Without an open one it does nothing, so the hooks can call it on every save and every
// error.
void TFStyle::EndPriceChange(bool saved)
{
    if (!priceTx_)
        return;
    // Moved into a local first, so a call coming back in through setValue() or a message box finds
    // priceTx_ empty and does not settle it twice.
    std::unique_ptr<Savepoint> tx = std::move(priceTx_);
    const QString notes = std::exchange(priceNotes_, QString());
    if (!saved) {
        // Letting go of the savepoint without commit() takes back the dated price and any back pay
        // written with it. This comes before the field is touched.
        tx.reset();
        // The row stays in editing with the 单价 typed: saving it again asks again.
        if (adoqProcedure->state() == DataSet::State::Edit)
            adoqProcedure->setValue(QStringLiteral("UnitPrice"), priceTyped_);
        return;
    }
    if (!tx->commit()) {
        Prompter::instance().message(tx->error() + QStringLiteral("\n单价和这一行的修改都没有保存，请重新打开后再改。"),
                                     {}, Prompter::Icon::Critical);
        return;
    }
    // The saved price is the new starting point for comparison, so saving the row again does not
    // ask about the same change.
    priceBeforeEdit_ = adoqProcedure->value(QStringLiteral("UnitPrice"));
    if (!notes.isEmpty())
        Prompter::instance().message(notes, {}, Prompter::Icon::Information);
}

// --- buttons ------------------------------------------------------------------------------------------------

void TFStyle::Button1Click()
{
    const QVariant target = styleKey();
    // An empty text means the style can receive procedures; otherwise the text is shown as the
    // reason.
    const QString problem = CopyTargetProblem(target);
    if (!problem.isEmpty()) {
        Prompter::instance().message(problem, {}, Prompter::Icon::Warning);
        return;
    }
    // A procedure being typed is saved before the list is read again.
    if (adoqProcedure->isActive() && !adoqProcedure->checkBrowseMode()) {
        if (!adoqProcedure->lastError().isEmpty())
            Prompter::instance().message(adoqProcedure->lastError(), {}, Prompter::Icon::Critical);
        return;
    }
    // The source is chosen in the style picker (by code or part of its number), not typed exactly.
    int source = 0;
    // The button's rectangle is passed in screen coordinates, as the picker is a window of its
    // own.
    if (!stylePicker()->Pick(QRect(Button1->mapToGlobal(QPoint(0, 0)), Button1->size()), source))
        return;  // cancelled: nothing to copy
    if (source <= 0) {
        Prompter::instance().message(QStringLiteral("请输入款号!"), {}, Prompter::Icon::Warning);
        return;
    }
    // The copy is made in the database, past the open data set, so the list has to be loaded again
    // to show it. On failure the old list stays.
    const CopyProceduresOutcome out = CopyStyleProceduresFrom(adotStytle->database(), target, source);
    Prompter::instance().message(out.message, {}, out.ok ? Prompter::Icon::Information : Prompter::Icon::Warning);
    if (out.ok)
        loadProcedures();
}

void TFStyle::Button2Click()
{
    // The sheet says whose procedures it lists.
    ExportGridToExcel(DBGridEh1, QStringLiteral("款号：") + currentStyleName() + QStringLiteral(" 工序"));
}

void TFStyle::Button3Click()
{
    // Bound to this screen: with several styles screens open the rows go to the style of the one clicked.
    ShowLongLivedDialogFor(QStringLiteral("TFImport"), this);
}

void TFStyle::Button4Click()
{
    if (Prompter::instance().ask(QStringLiteral("是否真的删除"), QStringLiteral("警告"),
                                 {Prompter::Button::Yes, Prompter::Button::No}, Prompter::Icon::Warning)
        != Prompter::Button::Yes)
        return;
    // Taken after the answer, so it is the style current at that moment; without a stored style
    // nothing is deleted.
    const QVariant key = styleKey();
    if (!key.isValid())
        return;
    // Dropped, not saved: loadProcedures saves a row still in editing, which would put it back
    // into the list just cleared.
    if (adoqProcedure->isActive())
        adoqProcedure->cancel();
    QString error;
    if (!ClearStyleProcedures(adotStytle->database(), key, &error)) {
        Prompter::instance().message(error, {}, Prompter::Icon::Critical);
        return;
    }
    loadProcedures();
}

}  // namespace pw
