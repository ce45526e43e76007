#include "masterdata/UFindUser.h"

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> employeeColumns()
{
    DbGridColumn no;
    no.fieldName = QStringLiteral("EmployeeNo");
    no.title = QStringLiteral("代号");
    no.width = 138;
    DbGridColumn name;
    name.fieldName = QStringLiteral("Employee");
    name.title = QStringLiteral("名称");
    name.width = 100;
    return {no, name};
}

LookupPicker::Options employeeOptions()
{
    LookupPicker::Options o;
    o.titleBar = true;
    o.widthColumns = 2;
    o.widthMargin = 10;
    return o;
}

}  // namespace

TFFindEmp::TFFindEmp(QWidget* parent) : LookupPicker(parent, employeeOptions(), employeeColumns())
{
    setObjectName(QStringLiteral("FFindEmp"));
    setWindowTitle(QStringLiteral("选择员工"));
}

bool TFFindEmp::Pick(const QWidget* editor, int& employeeId, int groupId)
{
    return Pick(editor ? QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()) : QRect(), employeeId, groupId);
}

bool TFFindEmp::Pick(const QRect& editor, int& employeeId, int groupId)
{
    if (isPicking())
        return false;
    openList(QStringLiteral("select * from TEmployee where GroupID=") + QString::number(groupId)
                 + QStringLiteral(" and Availability=true"),
             {}, QStringLiteral("EmployeeID"), employeeId);
    if (!runPick(editor))
        return false;
    employeeId = list_->value(QStringLiteral("EmployeeID")).toInt();
    return true;
}

}  // namespace pw
