#pragma once
// TFImportEmp ("人员导入"): employees from a worksheet, added to the workshop current on the employees screen
// through its employee list, so that the screen's numbering, name check, stamps and input codes apply.
#include "exchange/ImportScreens.h"

namespace pw {

class TFEmployee;

class TFImportEmp : public ImportWindow {
    Q_OBJECT
public:
    explicit TFImportEmp(QWidget* parent = nullptr);
    QWidget* targetScreen() const override;
    // The employees screen to import into: the one whose button opened the window (openFor).
    void setTarget(TFEmployee* screen);

protected:
    DataSet* prepareTarget(QString* message) override;
    void bindTarget(QWidget* screen) override;
    QVariant targetKey() const override;
    QString targetText() const override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TFEmployee> target_;
};

}  // namespace pw
