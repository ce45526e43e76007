#pragma once
// The two import windows share one body: file, worksheet, preview, mapping lists, progress and the import loop.
// TFImport (UImport) adds procedures to the style current on the styles screen; TFImportEmp (UImportEmp) adds
// employees to the workshop current on the employees screen. Both are long-lived dialogs, shown not modally.
#include <QPointer>
#include <QVector>
#include <QWidget>

#include "exchange/rules/ImportRules.h"
#include "workbook/WorkbookReader.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace pw {

class DataSet;
class WorksheetModel;

// Registers "TFImport" and "TFImportEmp" among the long-lived dialogs. Call once from main().
void RegisterImportDialogs();

class ImportWindow : public QWidget {
    Q_OBJECT
public:
    ~ImportWindow() override;

    // Collected messages are offered once more than this many rows brought a message of the target.
    static constexpr int kMessagesShownOneByOne = 3;
    // While an import runs, pending events (repaints, the progress bar, "取消") are processed this often.
    static constexpr int kEventIntervalMs = 50;
    // The open-file dialog's filters.
    static QString fileFilters();

    // --- handlers, named after control and event ---
    void suiButton3Click();             // "浏览excel"
    void suiComTableChange(int index);  // worksheet chosen
    void suiButton1Click();             // "导入"
    void suiButton2Click();             // "取消": stops a running import, otherwise closes the window

    // Opens a workbook as "浏览excel" does after the dialog (ace: the "Excel2007 数据文件" filter was chosen;
    // the reader tells the format by the content either way). False when the reader refused it.
    bool openWorkbook(const QString& path, bool ace);
    bool isImporting() const { return importing_; }
    // The window lists this many rows not added, and counts the rest: a sheet of many refused rows keeps the
    // window's memory small.
    static constexpr int kRefusalsListed = 1000;
    // Rows added by the last import, and one line for each of the first kRefusalsListed rows not added.
    int lastAdded() const { return lastAdded_; }
    QStringList lastRefusals() const { return lastRefusals_; }
    int lastRefusedCount() const { return lastRefused_; }  // every row not added
    // Rows the last import skipped because an earlier run had imported them.
    int lastSkipped() const { return lastSkipped_; }
    // The list of rows not imported that the window shows after an import (selectable, to copy); hidden when
    // every row was added.
    QPlainTextEdit* refusalList() const { return meRefused; }
    // Where the progress bar stood when the last import ended: one step for every row not skipped at a
    // required field.
    int lastBarValue() const { return lastBarValue_; }
    const WorksheetTable& worksheet() const { return ADOTable1; }
    bool lastUsedAce() const { return ace_; }

    // The target screen this window imports into (null when none is open).
    virtual QWidget* targetScreen() const = 0;

public slots:
    // Called by the screen whose button opens the window: later imports go into that screen. While an import
    // runs the window stays with the screen it is writing into.
    void openFor(QWidget* screen);

protected:
    ImportWindow(ImportTargetKind kind, const QString& objectName, const QString& caption, QWidget* parent);
    // The order of the mapping lists on the window (indices into ImportFields()).
    static QVector<int> layoutOrderForKind(ImportTargetKind kind);
    // The target's data set ready to take rows, or null (then the import adds nothing); message: why.
    virtual DataSet* prepareTarget(QString* message) = 0;
    // Takes the screen as the target when it is one of the window's kind.
    virtual void bindTarget(QWidget* screen) = 0;
    // A line naming the target ("导入到：…"), refreshed when the window is shown or activated.
    virtual QString targetText() const = 0;
    // The workshop or style the rows go to (the key an earlier run's rows are looked for under).
    virtual QVariant targetKey() const = 0;
    void refreshTargetText();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearWorksheet();
    void setBusy(bool busy);

    ImportTargetKind kind_;
    WorkbookReader oCon;
    WorksheetTable ADOTable1;
    QLineEdit* eExcelFileName = nullptr;
    QPushButton* suiButton3 = nullptr;
    QComboBox* suiComTable = nullptr;
    QVector<QComboBox*> mappingLists_;  // in ImportFields() order
    QProgressBar* suiBar = nullptr;
    QPushButton* suiButton1 = nullptr;
    QPushButton* suiButton2 = nullptr;
    QTableView* DBGridEh2 = nullptr;
    WorksheetModel* previewModel_ = nullptr;
    QLabel* targetLabel_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QPlainTextEdit* meRefused = nullptr;
    QString sheetName_;
    QString workbookPath_;

    bool ace_ = false;
    bool importing_ = false;
    bool stopRequested_ = false;
    int lastAdded_ = 0;
    int lastSkipped_ = 0;
    int lastBarValue_ = 0;
    QStringList lastRefusals_;
    int lastRefused_ = 0;
    QVector<QPointer<QWidget>> guarded_;  // the target screen and its windows: not closed while importing
};

// What both import windows do with their target screen, Screen: the one whose button opened the window, else
// (shown without one) the newest one open. The windows themselves say what the target is and what it takes.
template <class Screen>
class ImportWindowInto : public ImportWindow {
public:
    QWidget* targetScreen() const override { return target_.data(); }
    // The screen to import into: the one whose button opened the window (openFor).
    void setTarget(Screen* screen)
    {
        target_ = screen;
        refreshTargetText();
    }

protected:
    using ImportWindow::ImportWindow;
    void bindTarget(QWidget* screen) override
    {
        if (auto* s = qobject_cast<Screen*>(screen))
            target_ = s;
    }
    void showEvent(QShowEvent* event) override
    {
        if (!target_)
            target_ = Screen::instance();
        ImportWindow::showEvent(event);
    }

    QPointer<Screen> target_;
};

}  // namespace pw
