#include "exchange/UImport.h"

#include "masterdata/UStyle.h"
#include "store/DataSet.h"

#include <QEvent>

namespace pw {

TFImport::TFImport(QWidget* parent)
    : ImportWindow(ImportTargetKind::Procedures, QStringLiteral("FImport"), QStringLiteral("导入"), parent)
{}

void TFImport::setTarget(TFStyle* screen)
{
    target_ = screen;
    refreshTargetText();
}

void TFImport::bindTarget(QWidget* screen)
{
    if (auto* s = qobject_cast<TFStyle*>(screen))
        target_ = s;
}

QWidget* TFImport::targetScreen() const
{
    return target_.data();
}

void TFImport::showEvent(QShowEvent* event)
{
    // Shown without a screen that opened it: the newest one open.
    if (!target_)
        target_ = TFStyle::instance();
    ImportWindow::showEvent(event);
}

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
