#pragma once
// TFImport ("导入"): procedures from a worksheet, added to the style current on the styles screen through its
// procedure list, so that the screen's numbering, defaults, input codes and duplicate-name check apply.
#include "exchange/ImportScreens.h"
#include "masterdata/UStyle.h"

namespace pw {

class TFImport : public ImportWindowInto<TFStyle> {
    Q_OBJECT
public:
    explicit TFImport(QWidget* parent = nullptr);

protected:
    DataSet* prepareTarget(QString* message) override;
    QVariant targetKey() const override;
    QString targetText() const override;
};

}  // namespace pw
