#pragma once
// TFindStyle: the style picker of the piece-work screens' style column. Lists every style (TStyle, in the
// table's order); the search box "款号:" narrows the list on every change. A frameless drop-down.
#include "masterdata/LookupPicker.h"

namespace pw {

class TFindStyle : public LookupPicker {
    Q_OBJECT
public:
    explicit TFindStyle(QWidget* parent = nullptr);

    // Opens the list of all styles (the style styleId current when it is > 0 and listed, else the first),
    // places the picker under the editor (global rectangle of the asking cell, e.g.
    // DbGrid::currentCellGlobalRect()), shows it and waits until it is hidden.
    // Returns true when the user accepted a row: styleId is then that row's StyleID (0 when the list was
    // empty). Returns false on cancel or when another window became active: styleId is left as it was.
    // The search box starts empty, as the full list it shows.
    bool Pick(const QRect& editor, int& styleId);
    bool Pick(const QWidget* editor, int& styleId);

protected:
    // Empty trimmed text: all styles. Otherwise the styles whose StyleName contains the text as typed
    // (untrimmed), or whose wb, py, pyj or wbj begins with the trimmed text; letter case ignored, every
    // character literal.
    void CodeChange() override;
};

}  // namespace pw
