/*
 * Ties the shared import window to the employees screen: the label, the data set that takes the
 * rows and the workshop key all come from target_, which becomes null once that screen is
 * destroyed.
 */
#include "exchange/UImportEmp.h"

#include "store/DataSet.h"

namespace pw {

TFImportEmp::TFImportEmp(QWidget* parent)
    : ImportWindowInto(ImportTargetKind::Employees, QStringLiteral("FImportEmp"), QStringLiteral("人员导入"), parent)
{}

QString TFImportEmp::targetText() const
{
    if (!target_)
        return QStringLiteral("没有打开的“员工录入”窗口");
    DataSet* groups = target_->adotGroup();
    if (target_->currentGroupId().isNull() || !groups)
        return QStringLiteral("导入到：（没有车间）");
    return QStringLiteral("导入到车间：%1　录入年月：%2-%3")
        .arg(groups->value(QStringLiteral("GroupName")).toString(), target_->yearText(), target_->monthText());
}

DataSet* TFImportEmp::prepareTarget(QString* message)
{
    // The screen that opened the window, and no other: when it was closed the rows go nowhere.
    if (!target_) {
        *message = QStringLiteral("请先打开“员工录入”窗口");
        return nullptr;
    }
    if (target_->currentGroupId().isNull()) {
        *message = QStringLiteral("没有车间，不能导入");
        return nullptr;
    }
    DataSet* ds = target_->employeeDataSet();
    // A closed list gets one attempt at reopening. The same ds is then tested again, so a failed
    // reopen ends the import with its lastError() as the message, while a null ds leaves the
    // message empty.
    if (ds && !ds->isActive())
        target_->reopenEmployees();
    if (!ds || !ds->isActive()) {
        *message = ds ? ds->lastError() : QString();
        return nullptr;
    }
    return ds;
}

QVariant TFImportEmp::targetKey() const
{
    return target_ ? QVariant(target_->currentGroupId()) : QVariant();
}

}  // namespace pw
