#include "masterdata/UFindUser.h"

#include <QLineEdit>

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
    o.searchLabel = QStringLiteral("编码:   ");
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

QString TFFindEmp::workshopSql() const
{
    return QStringLiteral("select * from TEmployee where GroupID=") + QString::number(groupId_)
           + QStringLiteral(" and Availability=1");
}

bool TFFindEmp::Pick(const QWidget* editor, int& employeeId, int groupId)
{
    return Pick(editorRect(editor), employeeId, groupId);
}

bool TFFindEmp::Pick(const QRect& editor, int& employeeId, int groupId)
{
    if (isPicking())
        return false;
    groupId_ = groupId;
    clearSearch();
    openList(workshopSql(), {}, QStringLiteral("EmployeeID"), employeeId);
    if (!runPick(editor))
        return false;
    employeeId = list_->value(QStringLiteral("EmployeeID")).toInt();
    return true;
}

void TFFindEmp::CodeChange()
{
    const QString t = Code->text().trimmed();
    if (t.isEmpty()) {
        openList(workshopSql());
        return;
    }
    const QString escaped = EscapeLikeText(t);
    openList(workshopSql() + QStringLiteral(" and (") + CodePrefixCondition()
                 + QStringLiteral(" or EmployeeNo like ? escape '\\' or Employee like ? escape '\\')"),
             CodePrefixParams(t)
                 + QVariantList{escaped + QLatin1Char('%'), QLatin1Char('%') + escaped + QLatin1Char('%')});
}

}  // namespace pw
