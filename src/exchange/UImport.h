#pragma once
// TFImport ("导入"): procedures from a worksheet, added to the style current on the styles screen through its
// procedure list, so that the screen's numbering, defaults, input codes and duplicate-name check apply.
#include "exchange/ImportScreens.h"

namespace pw {

class TFStyle;

class TFImport : public ImportWindow {
    Q_OBJECT
public:
    explicit TFImport(QWidget* parent = nullptr);
    QWidget* targetScreen() const override;
    // The styles screen to import into: the one whose button opened the window (openFor).
    void setTarget(TFStyle* screen);

protected:
    DataSet* prepareTarget(QString* message) override;
    void bindTarget(QWidget* screen) override;
    QVariant targetKey() const override;
    QString targetText() const override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TFStyle> target_;
};

}  // namespace pw
