#pragma once
// TFImportEmp ("人员导入"): employees from a worksheet, added to the workshop current on the employees screen
// through its employee list, so that the screen's numbering, name check, stamps and input codes apply.
#include "exchange/ImportScreens.h"
#include "masterdata/UEmployee.h"

namespace pw {

class TFImportEmp : public ImportWindowInto<TFEmployee> {
    Q_OBJECT
public:
    explicit TFImportEmp(QWidget* parent = nullptr);

protected:
    DataSet* prepareTarget(QString* message) override;
    QVariant targetKey() const override;
    QString targetText() const override;
};

}  // namespace pw
