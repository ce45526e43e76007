#pragma once
// Employees (员工录入): the employees of one workshop, numbered within the workshop, stamped with the working
// period and the workshop on every save, with the input codes of their names. Employees who have left are
// hidden unless "显示离职的" is ticked.
//
// The rules of the employee rows (numbering, name check, period and workshop stamps, input codes) are those of
// SetUpEmployeeDataSet, which the command-line import uses too. The employee import window saves through this
// screen's employee data set (employeeDataSet()), so that imported rows pass the same steps as typed ones.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "masterdata/rules/EmployeeRules.h"  // UseKeyUpdateCriteria

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace pw {
class DataSet;
class DbGrid;

class TFEmployee : public QWidget {
    Q_OBJECT
public:
    explicit TFEmployee(QWidget* parent = nullptr);
    ~TFEmployee() override;

    // The newest open employee window (nullptr when none is open).
    static TFEmployee* instance();

    // --- what the employee import works through --------------------------------------------------------
    pw::DataSet* employeeDataSet() const { return m_adotEmployee; }
    // The current workshop's key; null while there is no workshop.
    QVariant currentGroupId() const;
    QString yearText() const;   // meYear as typed
    QString monthText() const;  // cbMonth as typed
    // What the exports are titled: the screen and its workshop ("员工录入 针车").
    Q_INVOKABLE QString exportTitle() const;
    // Closes and reopens the employee list with the workshop filter; false while there is no workshop or the
    // list cannot be read.
    bool reopenEmployees();

    // --- controls ---------------------------------------------------------------------------------------
    pw::DataSet* adotGroup() const { return m_adotGroup; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    QComboBox* DBLookupComboBox2() const { return m_DBLookupComboBox2; }
    QLineEdit* meYear() const { return m_meYear; }
    QComboBox* cbMonth() const { return m_cbMonth; }
    QCheckBox* CheckBox1() const { return m_CheckBox1; }

    // The drop-down of a looked-up column ("EmpTypeName", "JobsName", "dimissionTypeName"): the entries of
    // its dictionary class, opened under the current cell from the cell's button while a row is being
    // edited. Choosing entry `index` (0-based, in the list's order) stores its DictName in EmpType or Jobs,
    // its ID as text in dimissionType. False when nothing was stored.
    QListWidget* dictDropDown() const { return m_dictDropDown; }
    bool openDictDropDown(const QString& lookupField);
    bool chooseDictEntry(const QString& lookupField, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void DBLookupComboBox2Click(int index);  // a workshop chosen: its employees listed
    void cbMonthExit();
    void CheckBox1Click();  // 显示离职的: employees who left shown or hidden
    void DBGridEh1Enter();  // the grid entered: its data set on the tool bar
    void adotEmployeeAfterInsert(pw::DataSet& ds);
    void Button1Click();  // 导入excel: export of the list
    void BitBtn1Click();  // 导入word: export of the list to a document
    void Button2Click();  // 从excel导入: the employee import window

    void setUpColumns();
    void setUpFields();
    bool applyFilter();
    bool leaveEditing();
    pw::DataSet* dictionaryOf(const QString& lookupField) const;

    pw::DataSet* m_adotGroup = nullptr;
    pw::DataSet* m_adotEmployee = nullptr;
    pw::DataSet* m_adoqEmpType = nullptr;
    pw::DataSet* m_adoqJobs = nullptr;
    pw::DataSet* m_adoqDimission = nullptr;

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_DBLookupComboBox2 = nullptr;
    QLineEdit* m_meYear = nullptr;
    QComboBox* m_cbMonth = nullptr;
    QCheckBox* m_CheckBox1 = nullptr;
    QPushButton* m_BitBtn1 = nullptr;
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_Button2 = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    QListWidget* m_dictDropDown = nullptr;
    QString m_dropDownField;
    int m_chosenGroupIndex = -1;  // what the workshop chooser shows (-1: nothing picked yet)
    bool m_fieldsSetUp = false;

    static QPointer<TFEmployee> s_instance;
};

}  // namespace pw
