#pragma once
// TFEmpPro: employee product earnings (员工产品工钱统计). One month of piece-work rows from VEmpPro, narrowed
// to the employees whose name contains a typed text, shown as a plain list with totals ("简单统计") and as
// a grouping view with sums per group ("分组统计"); either can be exported to a workbook. Read-only.
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "ui/GroupingGrid.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace pw {

class DataSet;
class DbGrid;
class PeriodBar;

// Writes the lines of a grouping view as a one-sheet .xlsx workbook: the header titles in row 1, then every
// line (groups and their footers included, expanded or not) in the order shown, group captions indented by
// their level. False with a message in *error on failure.
bool WriteGroupedWorkbook(const QString& path, const QStringList& headers, const QVector<GroupingGrid::Line>& lines,
                          QString* error);

class TFEmpPro : public QWidget {
    Q_OBJECT
public:
    explicit TFEmpPro(QWidget* parent = nullptr);
    ~TFEmpPro() override;

    QLineEdit* leUserName() const { return m_leUserName; }
    QLineEdit* meYear() const { return m_meYear; }
    QComboBox* cbMonth() const { return m_cbMonth; }
    QPushButton* Button1() const { return m_Button1; }
    QPushButton* bbPrint() const { return m_bbPrint; }
    QTabWidget* PageControl1() const { return m_PageControl1; }
    DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    GroupingGrid* gridMain() const { return m_gridMain; }
    DataSet* ADOQuery1() const { return m_ADOQuery1; }

public slots:
    void Button1Click();  // 查询
    void bbPrintClick();  // 导入Excel
    void meYearExit();    // the edit of the year or month box ended (the month padded)

private:
    void FormCreate();
    bool openMonth(const QString& name);
    bool monthIsValid();
    void attachGroupingView();

    QLineEdit* m_leUserName = nullptr;
    PeriodBar* m_period = nullptr;  // m_meYear and m_cbMonth
    QLineEdit* m_meYear = nullptr;
    QComboBox* m_cbMonth = nullptr;
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_bbPrint = nullptr;
    QTabWidget* m_PageControl1 = nullptr;
    DbGrid* m_DBGridEh1 = nullptr;
    GroupingGrid* m_gridMain = nullptr;
    DataSet* m_ADOQuery1 = nullptr;
};

}  // namespace pw
