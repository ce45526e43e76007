#pragma once
// The pay screen (月工资录入): the monthly pay run into TPay, the pay sheet with its thirty titled and signed
// pay columns and the net pay, the workshop filter, archive and restore, print preview and export.
//
// The run, archive and restore are the rules of payroll/rules; this screen gathers the boxes, asks, shows
// progress and results. While a run is under way the screen refuses a second run, archive, restore, print,
// export, title editing and closing; the grid is read-only meanwhile (the run owns TPay until it ends).
#include <QFont>
#include <QPointer>
#include <QWidget>

#include "payroll/rules/PaySheet.h"
#include "payroll/rules/PaySheetPrint.h"
#include "payroll/slips/PaySlips.h"
#include "settings/ReportSettings.h"
#include "ui/DbGrid.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPagedPaintDevice;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace pw {
class DataSet;
class PeriodBar;

class TFMonthPay : public QWidget {
    Q_OBJECT
public:
    explicit TFMonthPay(QWidget* parent = nullptr);
    ~TFMonthPay() override;

    // The open pay screen (nullptr when none is open).
    static TFMonthPay* instance();

    pw::DataSet* ADOTPay() const { return m_ADOTPay; }
    pw::DataSet* adotWorkOrder() const { return m_adotWorkOrder; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    qint64 SelectedGroupID() const { return m_selectedGroupId; }
    const pw::ColumnSign& ColumnSign() const { return m_setup.columnSign; }
    bool isRunning() const { return m_running; }

    // The title of the printed sheet and of the exports: factory name, the month of the rows shown (the year
    // and month boxes when the rows do not tell), "月份工资报表".
    QString printTitle() const;
    // The sheet as printed: the grid's visible columns and rows, its totals, the page header.
    pw::PrintSheet printContent() const;
    QFont printFont() const { return m_printFont; }
    // Paints the sheet onto device (laid out as pw::SheetPageLayout says) as the preview does; the pages.
    int printSheet(QPagedPaintDevice* device) const;

    // 工资条: one strip per row the sheet shows (the workshop filter in force), its visible columns.
    pw::PayStrips payStrips() const;
    // 计件明细: of the current row's worker, of the workshop the sheet is narrowed to (else the chosen one),
    // or of everyone on the month's sheet. false with a message for the user when there are none.
    enum class StatementScope { Employee, Workshop, All };
    bool pieceStatements(StatementScope scope, pw::PieceStatements& statements, QString* message) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void applyColumnSetupToGrid();
    void openPay();
    void setSheetButtons(bool enabled);
    void updateSheetMonth();  // says when the sheet shown is of another month than the boxes'
    void updateClosing();     // 结账 / 反结账 offered as the boxes' month stands; "已结账" shown
    // 计算 over typed entries: asks; false when the run is not to start, else *keep says whether to keep them.
    bool askAboutTypedEntries(bool* keep);

    // handlers
    void bbGetClick();                       // 计算: the pay run
    void cbMonthClick();                     // a month chosen from the month list
    void cbMonthExit();                      // the edit of the year or month box ended (the month padded)
    void DBLookupComboBox1Click(int index);  // a workshop chosen: the sheet filtered to it
    void Button1Click();                     // 屏幕: the sheet on screen
    void Button2Click();                     // 全部车间: filter off
    void BitBtn1Click();                     // 修改标题: the column titles dialog
    void BitBtn2Click();                     // 数据备份: archive the month
    void BitBtn3Click();                     // 数据恢复: restore the archived month
    void bbCloseMonthClick();                // 结账: close the month
    void bbReopenMonthClick();               // 反结账: reopen it, with a reason
    void bbPrint1Click();                    // 打印
    void bbPrintClick();                     // 导入Excel: export of the sheet
    void payRulesClick();                    // 工资规则 → 规则设置: the pay rules dialog
    void recomputeColumnClick();             // 工资规则 → 重新计算本列: the current rule column again
    void payFieldsClick();  // 工资规则 → 每人设置与出勤: the workers' fields and attendance
    void taxSheetClick();   // 工资规则 → 导出个税表: the month's tax sheet to a workbook
    void excel1Click();
    void paySlipsPreview();                       // 工资条 → 打印预览
    void paySlipsExport();                        // 工资条 → 导出Excel
    void statementPreview(StatementScope scope);  // 计件明细 → 打印预览
    void statementExport(StatementScope scope);   // 计件明细 → 导出Excel
    // The statements of the scope once an edit of the sheet is saved; false (the reason shown) when there are none.
    bool statementsToShow(StatementScope scope, pw::PieceStatements& statements);
    QString sheetYearMonth() const;
    bool ADOTPayBeforePost(pw::DataSet& ds);
    void DBGridEh1GetCellParams(const pw::DbGrid& grid, pw::DbGridCell& cell) const;
    void DBGridEh1Enter();  // the grid entered: its data set on the tool bar
    void exportSheet(const QString& title);
    bool refuseWhileRunning();
    QString scopeText() const;
    bool confirmScope(const QString& question);

    pw::DataSet* m_ADOTPay = nullptr;
    pw::DataSet* m_adotWorkOrder = nullptr;

    QTabWidget* m_tabs = nullptr;
    QWidget* m_Panel1 = nullptr;
    QComboBox* m_DBLookupComboBox1 = nullptr;
    pw::PeriodBar* m_period = nullptr;  // m_meYear and m_cbMonth
    QLabel* m_lbSheetMonth = nullptr;   // "工资表是 … 月的" when the boxes name another month
    QLineEdit* m_meYear = nullptr;
    QComboBox* m_cbMonth = nullptr;
    QPushButton* m_bbGet = nullptr;
    QPushButton* m_bbPrint1 = nullptr;
    QPushButton* m_bbPrint = nullptr;
    QPushButton* m_BitBtn2 = nullptr;
    QPushButton* m_BitBtn3 = nullptr;
    QPushButton* m_bbCloseMonth = nullptr;
    QPushButton* m_bbReopenMonth = nullptr;
    QLabel* m_lbClosed = nullptr;  // "已结账" when the boxes' month is closed
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_BitBtn1 = nullptr;
    QPushButton* m_Button2 = nullptr;
    QPushButton* m_bbPaySlips = nullptr;
    QPushButton* m_bbStatement = nullptr;
    QPushButton* m_bbPayRules = nullptr;  // 工资规则: the rules dialog and 重新计算本列
    QProgressBar* m_pbGet = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    QMenu* m_PopupMenu1 = nullptr;

    pw::PayColumnSetup m_setup;
    qint64 m_selectedGroupId = 0;
    qint64 m_filterGroupId = 0;  // the workshop the sheet is narrowed to; 0 = all
    QFont m_printFont;
    bool m_running = false;

    static QPointer<TFMonthPay> s_instance;
};

}  // namespace pw
