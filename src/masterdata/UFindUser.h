#pragma once
// TFFindEmp: the employee picker of the piece-work screens' employee column. Lists the employees of one
// workshop who are still employed (TEmployee, in the table's order); the search box "编码:" narrows the list
// on every change, as in the other pickers. A window with a title bar.
#include "masterdata/LookupPicker.h"

namespace pw {

class TFFindEmp : public LookupPicker {
    Q_OBJECT
public:
    explicit TFFindEmp(QWidget* parent = nullptr);

    // Opens the employees of workshop groupId with Availability true (the search box emptied), makes the
    // employee employeeId current when it is > 0 and listed (else the first row), places the picker under the
    // editor (global rectangle of the asking cell), shows it and waits until it is hidden.
    // Returns true when the user accepted a row (accept button, double click, Enter): employeeId is then that
    // row's EmployeeID (0 when the list was empty). Returns false on cancel or when another window became
    // active: employeeId is left as it was.
    bool Pick(const QRect& editor, int& employeeId, int groupId);
    bool Pick(const QWidget* editor, int& employeeId, int groupId);

protected:
    // Empty trimmed text: the workshop's employees in service. Otherwise those of them whose wb, py, pyj or wbj
    // or whose EmployeeNo begins with the trimmed text, or whose name contains it; letter case ignored, every
    // character literal.
    void CodeChange() override;

private:
    QString workshopSql() const;
    int groupId_ = 0;
};

}  // namespace pw
