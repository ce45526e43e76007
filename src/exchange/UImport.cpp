/*
 * Ties the shared import window to the styles screen: target text, data set and key are read
 * afresh from target_ on each call, and target_ becomes null by itself once that screen is
 * destroyed.
 */
#include "exchange/UImport.h"

#include "store/DataSet.h"

namespace pw {

TFImport::TFImport(QWidget* parent)
    : ImportWindowInto(ImportTargetKind::Procedures, QStringLiteral("FImport"), QStringLiteral("导入"), parent)
{}

QString TFImport::targetText() const
{
    if (!target_)
        return QStringLiteral("没有打开的“工序录入”窗口");
    if (!target_->currentStyleId().isValid())
        return QStringLiteral("导入到：（没有选择款号）");
    return QStringLiteral("导入到款号：%1").arg(target_->currentStyleName());
}

DataSet* TFImport::prepareTarget(QString* message)
{
    // The screen that opened the window, and no other: when it was closed the rows go nowhere.
    if (!target_) {
        *message = QStringLiteral("请先打开“工序录入”窗口");
        return nullptr;
    }
    DataSet* ds = target_->procedureDataSet();
    // An open list alone is not enough: without a valid current style the rows would have no style
    // to go to.
    if (!ds || !ds->isActive() || !target_->currentStyleId().isValid()) {
        *message = QStringLiteral("请先选择款号");
        return nullptr;
    }
    return ds;
}

QVariant TFImport::targetKey() const
{
    return target_ ? QVariant(target_->currentStyleId()) : QVariant();
}

}  // namespace pw
