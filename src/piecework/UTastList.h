#pragma once
// Piece-work entry (计件录入): the rows of TTaskList month by month, on two pages.
//
// "计件录入": pick a workshop and a month, click an employee and enter that employee's rows of the month
// in the task grid (style and procedure chosen with the pickers, the style remembered for the next row).
// "计件录入2": pick a style, see its procedures with what is allocated so far, pick a procedure and enter
// the rows that allocate it to employees (every month together); the same page writes the empty procedure
// sheet for the workshop floor.
//
// Every save runs the allocation check of the piece-work rules in the same transaction as the write: an
// over-allocated row is cut to fit, "分配数量太大了！" is shown and the grid is read again.
#include "store/Savepoint.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace pw {
class ScanSession;
class DataSet;
class DbGrid;
class PeriodBar;
struct SaveTaskResult;
struct TaskRow;

// How the entry screen asks the lookup pickers. Each function shows its picker under the given cell
// (global coordinates) and returns true when the user accepted a row, with the key written to the in-and-out
// argument; false leaves it alone. An empty function counts as a cancelled pick.
struct TaskListPickers {
    std::function<bool(const QRect& cell, qint64& styleId)> pickStyle;
    std::function<bool(const QRect& cell, qint64 styleId, qint64& procedureId)> pickProcedure;
    std::function<bool(const QRect& cell, qint64& employeeId, qint64 groupId)> pickEmployee;
};

// Replaces the pickers every entry screen uses (the program installs the long-lived picker dialogs,
// tests install scripted ones). Returns the ones installed before.
TaskListPickers SetTaskListPickers(TaskListPickers pickers);
const TaskListPickers& CurrentTaskListPickers();

class TFTaskList : public QWidget {
    Q_OBJECT
public:
    explicit TFTaskList(QWidget* parent = nullptr);
    ~TFTaskList() override;

    // What an export of the screen's rows is titled: whose rows and which month ("王建国 2026年12月 计件记录").
    Q_INVOKABLE QString exportTitle() const;

    // The style new rows take when none is given (0 = none).
    qint64 RememberedStyleID() const { return m_RememberedStyleID; }

    // --- data sets (for tests and the main window's navigator) -----------------------------------------
    pw::DataSet* adotGroup() const { return m_adotGroup; }
    pw::DataSet* adoqEmployee() const { return m_adoqEmployee; }
    pw::DataSet* adoqTaskList() const { return m_adoqTaskList; }
    pw::DataSet* adoqStyle() const { return m_adoqStyle; }
    pw::DataSet* adoqTask() const { return m_adoqTask; }
    pw::DataSet* adoqTaskList1() const { return m_adoqTaskList1; }

    // --- controls --------------------------------------------------------------------------------------
    QTabWidget* PageControl1() const { return m_PageControl1; }
    QComboBox* DBLookupComboBox1() const { return m_DBLookupComboBox1; }
    QLineEdit* meYear() const { return m_meYear; }
    QComboBox* cbMonth() const { return m_cbMonth; }
    QPushButton* Button1() const { return m_Button1; }
    pw::DbGrid* DBGridEh4() const { return m_DBGridEh4; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    // The scan box: what a barcode scanner types (a code and Enter) into eScan; a line per code in lbScanLog.
    QLineEdit* eScan() const { return m_eScan; }
    // The day of the month the scanned coupons are saved with: today in the current month, else typed.
    QLineEdit* eScanDay() const { return m_eScanDay; }
    QListWidget* lbScanLog() const { return m_lbScanLog; }
    QComboBox* DBLookupComboBox3() const { return m_DBLookupComboBox3; }
    QLineEdit* eCount() const { return m_eCount; }
    QComboBox* adoqEmployee1() const { return m_adoqEmployee1; }
    QLineEdit* meYear1() const { return m_meYear1; }
    QComboBox* cbMonth1() const { return m_cbMonth1; }
    QPushButton* Button2() const { return m_Button2; }
    pw::DbGrid* DBGridEh2() const { return m_DBGridEh2; }
    pw::DbGrid* DBGridEh3() const { return m_DBGridEh3; }

    // --- handlers, public so that tests can run exactly what a control runs -----------------------------
    // A workshop chosen in chooser (DBLookupComboBox1 or, on "计件录入2", adoqEmployee1).
    void DBLookupComboBox1Click(QComboBox* chooser, int index);
    void cbMonthClick(QComboBox* box);        // a month chosen in cbMonth or cbMonth1
    void meYearExit(QObject* box);            // the edit of a year or month box ended
    void DBGridEh4CellClick();                // a click on the employee list
    void DBGridEh1Columns0EditButtonClick();  // style button of the task grid
    void DBGridEh1Columns1EditButtonClick();  // procedure button of the task grid
    void Button1Click();                      // copy another employee's month
    void TabSheet2Show();                     // the page "计件录入2" brought to the front
    void DBLookupComboBox3Click(int index);   // a style chosen on "计件录入2"
    void DBGridEh3Columns0EditButtonClick();  // employee button of the allocation grid
    void Button2Click();                      // the empty procedure sheet
    void showHistory(pw::DataSet* ds);        // 历史: the trail of the current piece-work row
    void eScanReturn();                       // Enter in the scan box: the code is scanned

protected:
    // Leaving a row being typed (a click or an arrow key in the employee list or the procedure list) saves it
    // first; when the save is refused the list stays where it is, with the row for correction.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The row being typed in ds saved (through its checks); false when it was refused (the message shown).
    bool leavePendingRow(pw::DataSet* ds);
    // The employee list moved: the task grid shows the highlighted employee's rows.
    void followEmployeeList();
    // The scan day box: today's day when the page's month is the current one, else empty (to be typed).
    void presetScanDay();
    void buildFirstPage(QWidget* page);
    void buildSecondPage(QWidget* page);
    void setUpTaskListFields();
    void setUpTaskFields();
    void setUpTaskList1Fields();
    void fillGroupChoosers();
    void showCurrentGroup();
    void filterEmployees(bool inServiceOnly);
    void storePeriodOf(QObject* box);  // the year and month boxes of the page box belongs to
    bool onSecondPage(QObject* box) const;
    QVariant currentGroupId() const;
    std::optional<qint64> currentEmployeeId() const;
    bool openLookups();
    // The task grid on an employee and the page's month (cleared, with the message, when the boxes hold no
    // month); false when nothing is shown.
    bool loadTaskGrid(qint64 employeeId);
    // After the employee list was narrowed: its cursor back on the employee whose rows are shown, and, when the
    // page's month changed, the grid on that month.
    void followPeriodChange(QObject* box);
    void listBackOnShownEmployee();  // after a refused save: the list on the worker the grid shows

    // task grid (page 1)
    void DBGridEh1Enter();  // the task grid entered: its data set on the tool bar
    void adoqTaskListAfterScroll(pw::DataSet& ds);
    void adoqTaskListCalcFields(pw::DataSet& ds);
    bool adoqTaskListBeforePost(pw::DataSet& ds);
    void adoqTaskListAfterPost(pw::DataSet& ds);
    // procedure list and allocation grid (page 2)
    void adoqTaskAfterScroll(pw::DataSet& ds);
    void refreshAllocated();  // re-reads "已分配数量" of the procedure list
    void adoqTaskCalcFields(pw::DataSet& ds);
    void DBGridEh3Enter();  // the allocation grid entered: its data set on the tool bar
    bool adoqTaskList1BeforePost(pw::DataSet& ds);
    void adoqTaskList1AfterPost(pw::DataSet& ds);

    // The write of a row and its allocation check share one transaction: it is opened when the before-save
    // step lets the row go, and ends in the after-save step (or when the write fails).
    bool beginSave();
    bool endSave(bool commit);  // false when nothing was kept
    void finishCheckedSave(pw::DataSet& ds, const pw::SaveTaskResult& result);
    void saveWithKind(pw::DataSet& ds, const pw::TaskRow& row, const std::function<pw::SaveTaskResult()>& check);
    void reopen(pw::DataSet* ds);
    void showError(const QString& text);

    qint64 m_RememberedStyleID = 0;
    std::optional<qint64> m_shownEmployeeId;        // whose rows the task grid shows
    QString m_shownYearMonth;                       // and of which month (new rows are saved in it)
    std::optional<qint64> m_shownProcedureId;       // whose rows the allocation grid shows
    std::optional<qint64> m_shownProcedureStyleId;  // and that procedure's style
    bool m_narrowingList = false;                   // the employee list moves without the grid following
    std::optional<pw::Savepoint> m_save;            // the open save, from the before-save step to its end
    bool m_rereadAfterSave = false;                 // the save was settled on a connection opened again
    bool m_taskListFieldsSet = false;
    bool m_taskFieldsSet = false;
    bool m_refreshingAllocated = false;
    bool m_inTaskScroll = false;  // inside the procedure list's move
    bool m_taskList1FieldsSet = false;

    pw::DataSet* m_adotGroup = nullptr;
    pw::DataSet* m_adoqEmployee = nullptr;
    pw::DataSet* m_adoqTaskList = nullptr;
    pw::DataSet* m_adotStyle = nullptr;
    pw::DataSet* m_adoqPro = nullptr;
    pw::DataSet* m_adoqProPrice = nullptr;  // prices in force in the month listed
    QString m_proPriceMonth;                // the month m_adoqProPrice holds
    pw::DataSet* m_adoqStyle = nullptr;
    pw::DataSet* m_adoqTask = nullptr;
    pw::DataSet* m_adoqTaskList1 = nullptr;

    QTabWidget* m_PageControl1 = nullptr;
    QComboBox* m_DBLookupComboBox1 = nullptr;
    pw::PeriodBar* m_period = nullptr;  // m_meYear and m_cbMonth
    QLineEdit* m_meYear = nullptr;
    QComboBox* m_cbMonth = nullptr;
    QPushButton* m_Button1 = nullptr;
    QLineEdit* m_eScan = nullptr;
    QLineEdit* m_eScanDay = nullptr;
    QListWidget* m_lbScanLog = nullptr;
    std::unique_ptr<pw::ScanSession> m_scan;  // the worker chosen by the last badge, kept between scans
    QSplitter* m_Splitter1 = nullptr;
    pw::DbGrid* m_DBGridEh4 = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    QComboBox* m_DBLookupComboBox3 = nullptr;
    QLineEdit* m_eCount = nullptr;
    QComboBox* m_adoqEmployee1 = nullptr;
    pw::PeriodBar* m_period1 = nullptr;  // m_meYear1 and m_cbMonth1
    QLineEdit* m_meYear1 = nullptr;
    QComboBox* m_cbMonth1 = nullptr;
    QPushButton* m_Button2 = nullptr;
    QPushButton* m_bbHistory = nullptr;
    QPushButton* m_bbHistory1 = nullptr;
    QSplitter* m_Splitter2 = nullptr;
    pw::DbGrid* m_DBGridEh2 = nullptr;
    pw::DbGrid* m_DBGridEh3 = nullptr;
};

}  // namespace pw
