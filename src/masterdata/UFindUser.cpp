/*
 * Shows the employees of one workshop in a picker window and hands back the chosen key. The
 * constructor gives the base class fixed options and columns; the widget overload of Pick turns
 * the editor into a rectangle and calls the other, which opens the query, waits in runPick and
 * reads the current row.
 */
#include "masterdata/UFindUser.h"

#include "masterdata/ScreenParts.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> employeeColumns()
{
    return {GridColumn(QStringLiteral("EmployeeNo"), QStringLiteral("代号"), 138),
            GridColumn(QStringLiteral("Employee"), QStringLiteral("名称"), 100)};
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
    return Pick(editorRect(editor), employeeId, groupId);
}

bool TFFindEmp::Pick(const QRect& editor, int& employeeId, int groupId)
{
    // The wait lets events through, so a second request during it is refused before openList can
    // replace the rows on show.
    if (isPicking())
        return false;
    openList(QStringLiteral("select * from TEmployee where GroupID=") + QString::number(groupId)
                 + QStringLiteral(" and Availability=1"),
             {}, QStringLiteral("EmployeeID"), employeeId);
    if (!runPick(editor))
        return false;
    employeeId = list_->value(QStringLiteral("EmployeeID")).toInt();
    return true;
}

}  // namespace pw
