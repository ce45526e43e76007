/*
 * Brings the rows of an Excel worksheet into the data set of an open screen. openWorkbook lists
 * the sheets, suiComTableChange reads the chosen one into ADOTable1 for the preview and the
 * mapping lists, and suiButton1Click sends its rows one at a time to ImportRow. That loop
 * processes events, so clicks and close requests arrive in the middle of it: importing_ makes the
 * handlers refuse or postpone them, and stopRequested_ asks the loop to end before its next row.
 * Meanwhile an ImportMessageTap stands in for the prompter and sorts the messages by row.
 */
#include "exchange/ImportScreens.h"

#include "exchange/UImport.h"
#include "exchange/UImportEmp.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/FileInUse.h"
#include "store/DataSet.h"
#include "ui/Prompter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace pw {

namespace {

// The windows import through the target screen's data set, whose rules show their messages through the
// Prompter: while a row is imported this prompter records them; questions and dialogs go to the prompter that
// was installed before. onMessage, when set, decides what happens with each message (return true to pass it
// on to the previous prompter at once).
class ImportMessageTap : public Prompter {
public:
    // Keeps the prompter installed at this moment, so the tap must be built before it is installed
    // itself; otherwise its forwarded calls would come back to it without end.
    ImportMessageTap() : previous_(&Prompter::instance()) {}
    std::function<bool(const QString& text)> onMessage;
    Prompter& previous() { return *previous_; }

    // The messages since the last take().
    QStringList take()
    {
        // The swap empties messages_, so the next call returns just what came after this one.
        QStringList out;
        out.swap(messages_);
        return out;
    }

    void message(const QString& text, const QString& caption = {}, Icon icon = Icon::Information) override
    {
        // Recorded before onMessage decides, so take() also returns the messages the user was not
        // shown. Without onMessage a message is recorded and goes no further.
        messages_ << text;
        if (onMessage && onMessage(text))
            previous_->message(text, caption, icon);
    }
    Button ask(const QString& text, const QString& caption, const QList<Button>& buttons, Icon icon = Icon::Question,
               Button defaultButton = Button::No) override
    {
        return previous_->ask(text, caption, buttons, icon, defaultButton);
    }
    bool input(const QString& caption, const QString& prompt, QString& value) override
    {
        return previous_->input(caption, prompt, value);
    }
    QString openFileName(const QString& caption, const QString& dir, const QString& filters,
                         QString* selectedFilter = nullptr) override
    {
        return previous_->openFileName(caption, dir, filters, selectedFilter);
    }
    QString saveFileName(const QString& caption, const QString& dir, const QString& filters) override
    {
        return previous_->saveFileName(caption, dir, filters);
    }

private:
    // Not owned; it has to outlive the tap.
    Prompter* previous_;
    QStringList messages_;
};

}  // namespace

void RegisterImportDialogs()
{
    // Only a factory is handed over; the window is built when that runs, with the parent it is
    // given then.
    RegisterLongLivedDialog(QStringLiteral("TFImport"),
                            [](QWidget* parent) -> QWidget* { return new TFImport(parent); });
    RegisterLongLivedDialog(QStringLiteral("TFImportEmp"),
                            [](QWidget* parent) -> QWidget* { return new TFImportEmp(parent); });
}

// The preview: the worksheet's rows as they are, columns F1 … Fn.
class WorksheetModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Keeps the pointer and copies nothing, so the table must live as long as the model uses it.
    // Call this again after changing the table's contents, even with the same pointer: the reset
    // is what makes the views ask for the new row and column counts.
    void setTable(const WorksheetTable* table)
    {
        beginResetModel();
        table_ = table;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Qt expects a table model to report no children under a valid index. Before setTable the
        // model is simply empty.
        return parent.isValid() || !table_ ? 0 : int(table_->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !table_ ? 0 : int(table_->columnNames.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip repeats the cell's text, which helps where the column is too narrow to show
        // it.
        if (!table_ || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        // value() gives an empty text where a row has fewer cells than the sheet has columns; at()
        // would go past its end.
        return table_->rows.value(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || !table_)
            return {};
        if (o == Qt::Horizontal)
            return table_->columnNames.value(section);
        return table_->sheetRow(section);  // the sheet's own row numbers, as the report gives them
    }

private:
    const WorksheetTable* table_ = nullptr;
};

// suiButton3Click recognises the second filter by its beginning "Excel2007", so that word must
// stay in front here or change in both places.
QString ImportWindow::fileFilters()
{
    return QStringLiteral("Excel97-2003 数据文件 (*.xls);;Excel2007 数据文件 (*.xlsx *.xls)");
}

ImportWindow::ImportWindow(ImportTargetKind kind, const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent), kind_(kind)
{
    // Makes this a window of its own although it has a parent, which still owns it.
    setWindowFlag(Qt::Window);
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(760, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    targetLabel_ = new QLabel(this);
    targetLabel_->setObjectName(QStringLiteral("lbTarget"));
    outer->addWidget(targetLabel_);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(6);
    auto* fileLabel = new QLabel(QStringLiteral("选择要导入文件"), this);
    eExcelFileName = new QLineEdit(this);
    eExcelFileName->setObjectName(QStringLiteral("eExcelFileName"));
    eExcelFileName->setReadOnly(true);
    fileLabel->setBuddy(eExcelFileName);
    suiButton3 = new QPushButton(QStringLiteral("浏览excel"), this);
    suiButton3->setObjectName(QStringLiteral("suiButton3"));
    auto* sheetLabel = new QLabel(QStringLiteral("选择工作组"), this);
    suiComTable = new QComboBox(this);
    suiComTable->setObjectName(QStringLiteral("suiComTable"));
    suiComTable->setMinimumWidth(200);
    sheetLabel->setBuddy(suiComTable);
    top->addWidget(fileLabel, 0, 0);
    top->addWidget(eExcelFileName, 0, 1);
    top->addWidget(suiButton3, 0, 2);
    top->addWidget(sheetLabel, 1, 0);
    top->addWidget(suiComTable, 1, 1, 1, 1, Qt::AlignLeft);
    top->setColumnStretch(1, 1);
    outer->addLayout(top);

    // Mapping lists, two to a line, in the window's order.
    const QVector<ImportFieldInfo> fields = ImportFields(kind_);
    // Kept in the order of ImportFields, not in the order shown: suiButton1Click pairs list i with
    // field i.
    mappingLists_.resize(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(fields.at(i).listName);
        list->setMinimumWidth(140);
        // The first entry is a prompt and not a column name, so a list left on it counts as not
        // mapped.
        list->addItem(kChooseColumnText);
        mappingLists_[i] = list;
    }
    auto* maps = new QGridLayout;
    maps->setHorizontalSpacing(8);
    maps->setVerticalSpacing(4);
    int slot = 0;
    for (const int i : layoutOrderForKind(kind_)) {
        auto* label = new QLabel(fields.at(i).label, this);
        label->setBuddy(mappingLists_.at(i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        maps->addWidget(label, slot / 2, (slot % 2) * 2);
        maps->addWidget(mappingLists_.at(i), slot / 2, (slot % 2) * 2 + 1);
        ++slot;
    }
    // Column 4 lies behind both pairs and takes the spare width, so the lists stay next to their
    // labels.
    maps->setColumnStretch(4, 1);
    outer->addLayout(maps);

    auto* actions = new QHBoxLayout;
    suiBar = new QProgressBar(this);
    suiBar->setObjectName(QStringLiteral("suiBar"));
    suiBar->setTextVisible(true);
    suiBar->setFormat(QStringLiteral("%p%"));
    suiBar->hide();
    resultLabel_ = new QLabel(this);
    resultLabel_->setObjectName(QStringLiteral("lbResult"));
    suiButton1 = new QPushButton(QStringLiteral("导入"), this);
    suiButton1->setObjectName(QStringLiteral("suiButton1"));
    suiButton2 = new QPushButton(QStringLiteral("取消"), this);
    suiButton2->setObjectName(QStringLiteral("suiButton2"));
    actions->addWidget(suiBar, 1);
    actions->addWidget(resultLabel_, 1);
    actions->addWidget(suiButton1);
    actions->addWidget(suiButton2);
    outer->addLayout(actions);

    // The rows the last import did not add, with their sheet row numbers and reasons, to read or copy.
    meRefused = new QPlainTextEdit(this);
    meRefused->setObjectName(QStringLiteral("meRefused"));
    meRefused->setReadOnly(true);
    meRefused->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    meRefused->setMaximumHeight(meRefused->fontMetrics().lineSpacing() * 7);
    meRefused->setToolTip(QStringLiteral("没有导入的行：工作表的行号和原因（可以选中复制）"));
    meRefused->hide();
    outer->addWidget(meRefused);

    DBGridEh2 = new QTableView(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGridEh2->verticalHeader()->setDefaultSectionSize(DBGridEh2->fontMetrics().height() + 6);
    previewModel_ = new WorksheetModel(this);
    DBGridEh2->setModel(previewModel_);
    outer->addWidget(DBGridEh2, 1);

    connect(suiButton3, &QPushButton::clicked, this, [this] { suiButton3Click(); });
    // activated fires when the user picks an entry, not when the code fills or clears the list, so
    // openWorkbook can refill it without a sheet being read.
    connect(suiComTable, &QComboBox::activated, this, [this](int index) { suiComTableChange(index); });
    connect(suiButton1, &QPushButton::clicked, this, [this] { suiButton1Click(); });
    connect(suiButton2, &QPushButton::clicked, this, [this] { suiButton2Click(); });
}

ImportWindow::~ImportWindow()
{
    stopRequested_ = true;
}

// Gives the indexes into ImportFields in the order they are shown. A field added there needs its
// index here too, or its list is created but never placed in the layout.
QVector<int> ImportWindow::layoutOrderForKind(ImportTargetKind kind)
{
    // Procedures: "单价" (handled fourth) stands last, below "测试单价".
    if (kind == ImportTargetKind::Procedures)
        return {0, 1, 2, 4, 5, 6, 3};
    return {0, 1, 2, 3, 4, 5, 6};
}

void ImportWindow::openFor(QWidget* screen)
{
    // A running import keeps the target it started with; a request for another screen is dropped,
    // not remembered.
    if (importing_ || !screen)
        return;
    bindTarget(screen);
    refreshTargetText();
}

void ImportWindow::refreshTargetText()
{
    targetLabel_->setText(targetText());
}

void ImportWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The target screen may have changed while this window was hidden.
    refreshTargetText();
}

void ImportWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back to this window may follow a change of workshop or style in the target screen, so
    // the text is read anew. While an import runs that screen is disabled and the text stays.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !importing_)
        refreshTargetText();
}

void ImportWindow::closeEvent(QCloseEvent* event)
{
    if (importing_) {
        // The import is stopped after the row under way; the window stays until then.
        stopRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool ImportWindow::eventFilter(QObject* watched, QEvent* event)
{
    // While an import runs its target screen cannot be closed, nor the windows that hold it.
    if (importing_ && event->type() == QEvent::Close) {
        for (const QPointer<QWidget>& w : guarded_) {
            if (w == watched) {
                // Swallowing the event is not enough: QWidget::close() looks at the accepted flag
                // to learn whether the window may go.
                event->ignore();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- file and worksheet ----------------------------------------------------------------------------------------

void ImportWindow::clearWorksheet()
{
    // Assigned in place, so the model's pointer stays good; setTable then makes the preview drop
    // the old rows. The mapping lists go back to the prompt because their column names belonged to
    // the old sheet.
    ADOTable1 = WorksheetTable();
    previewModel_->setTable(&ADOTable1);
    for (QComboBox* list : mappingLists_) {
        list->clear();
        list->addItem(kChooseColumnText);
    }
}

// Lets go of the previous workbook before trying the new one. After a failure no sheet is loaded,
// so an import started then ends at the request to choose a sheet instead of using the old rows.
// ace is stored here and does not affect how the file is opened.
bool ImportWindow::openWorkbook(const QString& path, bool ace)
{
    if (importing_)
        return false;
    eExcelFileName->setText(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
    oCon.close();
    workbookPath_ = QFileInfo(path).absoluteFilePath();
    ace_ = ace;
    suiComTable->clear();
    clearWorksheet();
    // The data file is never read as a workbook: opening it behind the engine's back drops its locks.
    if (IsFileInUse(path)) {
        Prompter::instance().message(
            QStringLiteral("%1 是本程序正在使用的数据文件，不是 Excel 工作簿。").arg(QDir::toNativeSeparators(path)),
            {}, Prompter::Icon::Critical);
        return false;
    }
    if (!oCon.open(path)) {
        Prompter::instance().message(oCon.errorString(), {}, Prompter::Icon::Critical);
        return false;
    }
    // The prompt takes index 0, which suiComTableChange ignores, so the sheets start at 1.
    suiComTable->addItem(kChooseSheetText);
    suiComTable->addItems(oCon.sheetNames());
    suiComTable->setCurrentIndex(0);
    return true;
}

void ImportWindow::suiButton3Click()
{
    if (importing_)
        return;
    QString selected;
    const QString path = Prompter::instance().openFileName(
        QStringLiteral("打开"), QFileInfo(eExcelFileName->text()).path(), fileFilters(), &selected);
    if (path.isEmpty())
        return;  // cancelled: nothing changes
    // The filter picked in the dialog sets the flag, not the suffix of the file.
    openWorkbook(path, selected.startsWith(QLatin1String("Excel2007")));
}

void ImportWindow::suiComTableChange(int index)
{
    if (importing_ || index <= 0 || !oCon.isOpen())
        return;
    const QString sheet = suiComTable->itemText(index);
    // Cleared before reading, so a failed read does not leave the former sheet ready to import.
    clearWorksheet();
    sheetName_ = sheet;
    if (!oCon.readSheet(sheet, ADOTable1)) {
        const QString error = oCon.errorString();
        // Whatever a failed read put into the table is thrown away. With no column names left,
        // suiButton1Click refuses to start.
        ADOTable1 = WorksheetTable();
        previewModel_->setTable(&ADOTable1);
        Prompter::instance().message(error, {}, Prompter::Icon::Critical);
        return;
    }
    for (QComboBox* list : mappingLists_) {
        list->addItems(ADOTable1.columnNames);
        // Back on the prompt: the columns are not matched by guesswork, the user maps each field.
        list->setCurrentIndex(0);
    }
    // The model already points at this table, but it was empty at the last reset; the views learn
    // of the rows now.
    previewModel_->setTable(&ADOTable1);
    for (int c = 0; c < ADOTable1.columnNames.size(); ++c)
        DBGridEh2->setColumnWidth(c, 120);
}

// --- the import ---------------------------------------------------------------------------------------------

void ImportWindow::setBusy(bool busy)
{
    // suiButton2 stays enabled, because it is the way to stop the import while importing_ is set.
    importing_ = busy;
    suiButton1->setEnabled(!busy);
    suiButton3->setEnabled(!busy);
    suiComTable->setEnabled(!busy);
    for (QComboBox* list : mappingLists_)
        list->setEnabled(!busy);
}

void ImportWindow::suiButton2Click()
{
    if (importing_) {
        // The flag is read between rows, so the row under way is finished first.
        stopRequested_ = true;
        return;
    }
    close();
}

// Runs a whole import: collects the mapping, prepares the target, guards its screen, sends the
// rows through ImportRow and reports the outcome. The checks before the guards return without
// touching the results of the last run. Dialogs and processed events can destroy the target or its
// screen midway, which is why both are held through QPointer and tested again before use.
void ImportWindow::suiButton1Click()
{
    if (importing_)
        return;
    const QVector<ImportFieldInfo> fields = ImportFields(kind_);
    QVector<ColumnMapping> mapping;
    QHash<QString, QString> labels;
    for (int i = 0; i < fields.size(); ++i) {
        const int column = MappedColumnIndex(ADOTable1.columnNames, mappingLists_.at(i)->currentText());
        // Recorded for unmapped fields too; a skipped row names its field, and the report shows
        // the caption instead.
        labels.insert(fields.at(i).field, fields.at(i).label);
        if (column >= 0)
            mapping.push_back({fields.at(i).field, column, fields.at(i).kind});
    }
    // Asked before the mapping: without a sheet the lists offer no columns, and asking for a
    // column would lead nowhere.
    if (ADOTable1.columnNames.isEmpty()) {
        Prompter::instance().message(kChooseSheetText, {}, Prompter::Icon::Warning);
        return;
    }
    if (mapping.isEmpty()) {
        Prompter::instance().message(kChooseColumnText, {}, Prompter::Icon::Warning);
        return;
    }
    QString why;
    QPointer<DataSet> target = prepareTarget(&why);
    refreshTargetText();
    if (!target) {
        // The target screen is closed (or has nothing to import into): nothing is added.
        if (!why.isEmpty())
            Prompter::instance().message(why, {}, Prompter::Icon::Warning);
        return;
    }

    // The target screen and the windows holding it stay open until the import ends.
    guarded_.clear();
    for (QWidget* w = targetScreen(); w; w = w->parentWidget()) {
        guarded_.push_back(w);
        w->installEventFilter(this);
    }
    // Held apart from targetScreen(), so the widget disabled here is the one enabled again at the
    // end, if it still exists.
    QPointer<QWidget> screen = targetScreen();
    if (screen)
        screen->setEnabled(false);  // its workshop, style or rows do not change under the import

    // The target's messages: the first few as they occur, one per row; then the user may have the rest
    // collected and shown in one list at the end.
    ImportMessageTap tap;
    int rowsWithMessages = 0;
    bool collect = false;
    bool offered = false;
    bool messageOfThisRow = false;
    constexpr int kListed = 30;  // collected messages shown at the end; the rest are counted
    QStringList collected;
    int collectedCount = 0;
    int currentRow = 0;
    // Returns true to show the message now. With a limit of n, the messages of the first n rows
    // that have one are shown; the next such row brings the question. On Yes that row's message is
    // the first one collected, on No it is shown, and offered keeps the question from coming back.
    // The later messages of a row are not shown, but the tap has recorded them.
    tap.onMessage = [&](const QString& text) {
        if (messageOfThisRow)
            return false;  // one message per row
        messageOfThisRow = true;
        ++rowsWithMessages;
        if (!collect && !offered && rowsWithMessages > kMessagesShownOneByOne) {
            offered = true;
            collect = tap.ask(QStringLiteral("已有%1行未能导入。其余的提示是否在导入结束后一并列出？")
                                  .arg(kMessagesShownOneByOne),
                              QStringLiteral("导入"), {Prompter::Button::Yes, Prompter::Button::No},
                              Prompter::Icon::Question, Prompter::Button::Yes)
                      == Prompter::Button::Yes;
        }
        if (collect) {
            // The count runs on after the list is full: 42 messages give 30 lines and a closing
            // "……共42条".
            if (++collectedCount <= kListed)
                collected << QStringLiteral("第%1行: %2").arg(currentRow).arg(text);
            return false;
        }
        return true;
    };
    ScopedPrompter scoped(&tap);

    // A rerun of the sheet adds nothing twice: rows an earlier run imported are skipped, and a run that was
    // killed is told of.
    const QVariant key = targetKey();
    ImportProgress progress(DataFileOf(target->database()), kind_, key, workbookPath_, sheetName_);
    // Sent past the tap, which would take it for the message of a row and count it.
    if (!progress.unfinishedText().isEmpty())
        tap.previous().message(progress.unfinishedText(), QStringLiteral("导入"), Prompter::Icon::Information);
    if (!target)
        return;

    setBusy(true);
    // Cleared so that a stop asked for in an earlier run does not end this one at its first row.
    stopRequested_ = false;
    lastAdded_ = 0;
    lastSkipped_ = 0;
    lastRefusals_.clear();
    lastRefused_ = 0;
    resultLabel_->clear();
    meRefused->clear();
    meRefused->hide();
    const int rows = int(ADOTable1.rows.size());
    // A QProgressBar with the range 0 to 0 shows endless activity, so an empty sheet gets a
    // maximum of 1.
    suiBar->setRange(0, qMax(rows, 1));
    suiBar->setValue(0);
    suiBar->show();
    // The window repaints, the bar moves and "取消" is heard a few times a second, not after every row: events
    // processed per row would cost more than the rows themselves.
    int advanced = 0;
    // Stays 0 unless the data file stops taking rows; the report at the end tests for that.
    int interruptedAt = 0;
    QString interruption;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    target->disableControls();
    // Held in an optional so that it can be ended right after the loop, before progress.finish()
    // and the trail entry, and not at the end of the function.
    std::optional<DeferredSync> oneSync(std::in_place, target->database());
    progress.start(rows > 0 ? ADOTable1.sheetRow(0) : 0);
    // Built once, before the first row, and not told of the rows this run adds.
    const EarlierImports earlier(target->database(), kind_, key, mapping);
    for (int r = 0; r < rows; ++r) {
        // The first pass processes events at once, so the bar and the disabled buttons are painted
        // before any row is tried.
        if (r == 0 || sinceEvents.elapsed() >= kEventIntervalMs) {
            suiBar->setValue(advanced);
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        // Tested directly after the events, which is when a cancel arrives or the target goes
        // away. Leaving by break matters: the steps behind the loop enable the controls again and
        // remove the guards.
        if (stopRequested_ || !target || !targetScreen())
            break;  // the rows saved so far stay; no half row
        // Set before ImportRow, because onMessage puts this number in front of the messages raised
        // while the row is saved.
        currentRow = ADOTable1.sheetRow(r);
        messageOfThisRow = false;
        progress.reached(currentRow);
        // Such a row moves the bar but counts as skipped, not as refused.
        if (earlier.contains(ADOTable1.rows.at(r), ADOTable1.shown.value(r))) {
            ++lastSkipped_;
            ++advanced;
            continue;
        }
        RowOutcome outcome = ImportRow(*target, mapping, ADOTable1.rows.at(r), ADOTable1.shown.value(r));
        // Taken after each attempt, or the messages of this row would be reported with the next
        // one.
        outcome.messages = tap.take();
        // The refusals are counted inside the condition, so lastRefused_ goes on past
        // kRefusalsListed while the list stops growing.
        if (outcome.kind == RowOutcome::Kind::Added)
            ++lastAdded_;
        else if (++lastRefused_ <= kRefusalsListed)
            lastRefusals_ << OutcomeText(currentRow, outcome, labels.value(outcome.field));
        if (outcome.kind == RowOutcome::Kind::Interrupted) {
            // The file cannot take rows now (another program holds it, the disk is full): the rest is not
            // tried, and the user is told where the import stopped.
            interruptedAt = currentRow;
            interruption = outcome.detail;
            break;
        }
        // A row skipped at a required field leaves the bar where it was.
        if (outcome.kind != RowOutcome::Kind::Skipped)
            ++advanced;
    }
    oneSync.reset();
    progress.finish();
    // Written when at least one row was added. A failure here undoes nothing; its text joins the
    // list shown below.
    if (QString error;
        target && lastAdded_ > 0
        && !RecordImportInTrail(target->database(), kind_, workbookPath_, sheetName_, lastAdded_, &error))
        lastRefusals_ << error;
    // The loop moves the bar only when it processes events, so the last rows may not be in it yet.
    // Ten rows of which two were skipped at a required field end at 8.
    suiBar->setValue(advanced);
    lastBarValue_ = advanced;
    if (target)
        target->enableControls();
    suiBar->hide();
    setBusy(false);
    // A guarded window may have been destroyed during the import; its pointer is then null.
    for (const QPointer<QWidget>& w : guarded_) {
        if (w)
            w->removeEventFilter(this);
    }
    guarded_.clear();
    if (screen)
        screen->setEnabled(true);
    // For example "导入8行，跳过已导入过的1行，未导入2行". Rows not reached after a stop are in none of these
    // numbers.
    QString result = QStringLiteral("导入%1行").arg(lastAdded_);
    if (lastSkipped_ > 0)
        result += QStringLiteral("，跳过已导入过的%1行").arg(lastSkipped_);
    result += QStringLiteral("，未导入%1行").arg(lastRefused_);
    resultLabel_->setText(result);
    if (!lastRefusals_.isEmpty()) {
        QString listed = QStringLiteral("未导入的行：\n") + lastRefusals_.join(QLatin1Char('\n'));
        // Adds the full count when more rows were refused than the list holds.
        if (lastRefused_ > lastRefusals_.size())
            listed += QStringLiteral("\n……共%1行未导入，这里列出前%2行").arg(lastRefused_).arg(lastRefusals_.size());
        meRefused->setPlainText(listed);
        meRefused->show();
    }

    // The tap is still installed and would treat this as one more message of the last row,
    // possibly without showing it, so the report goes to the previous prompter.
    if (interruptedAt > 0)
        tap.previous().message(
            QStringLiteral("导入了%1行，从第%2行起没有导入：%3").arg(lastAdded_).arg(interruptedAt).arg(interruption),
            QStringLiteral("导入"), Prompter::Icon::Warning);
    if (!collected.isEmpty()) {
        QStringList lines = collected;
        if (collectedCount > kListed)
            lines << QStringLiteral("……共%1条").arg(collectedCount);
        tap.previous().message(lines.join(QLatin1Char('\n')), QStringLiteral("导入"), Prompter::Icon::Warning);
    }
}

}  // namespace pw
