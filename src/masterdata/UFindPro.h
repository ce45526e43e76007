#pragma once
// TFFindPro: the procedure picker of the piece-work screens' procedure column. Lists the procedures of one
// style (TProcedure, in the table's order); the search box "编码:" narrows the list on every change. A frameless
// drop-down.
#include "masterdata/LookupPicker.h"

namespace pw {

class TFFindPro : public LookupPicker {
    Q_OBJECT
public:
    explicit TFFindPro(QWidget* parent = nullptr);

    // Opens the procedures of the style styleId (remembered for the search box), makes the procedure
    // procedureId current when it is > 0 and listed (else the first row), places the picker under the editor
    // (global rectangle of the asking cell), shows it and waits until it is hidden.
    // Returns true when the user accepted a row (accept button or a double click): procedureId is then that
    // row's ProcedureID (0 when the list was empty). Returns false on cancel or when another window became
    // active: procedureId is left as it was.
    bool Pick(const QRect& editor, int styleId, int& procedureId);
    bool Pick(const QWidget* editor, int styleId, int& procedureId);

    int styleId() const { return styleId_; }

protected:
    // Empty trimmed text: all procedures of the remembered style. Otherwise those of them whose wb, py, pyj
    // or wbj begins with the trimmed text, whose ProName contains it, or whose ProID is it (a whole number);
    // letter case ignored, every character literal.
    void CodeChange() override;

private:
    QString styleSql() const;
    int styleId_ = 0;
};

}  // namespace pw
