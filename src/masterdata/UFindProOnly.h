#pragma once
// TFFindProOnly: the process-library picker of the style screen's procedure-name column. Lists the entries of
// TProLib (in the table's order); the search box "编码:" narrows the list on every change and has the focus
// when the picker shows; Enter in it accepts. A window with a title bar.
#include "masterdata/LookupPicker.h"

namespace pw {

class TFFindProOnly : public LookupPicker {
    Q_OBJECT
public:
    explicit TFFindProOnly(QWidget* parent = nullptr);

    // Sets the search box to searchText and opens the library list (all entries when the text trimmed is
    // empty, else the entries it finds), places the picker under the editor (global rectangle of the asking
    // cell), shows it and waits until it is hidden; the first row is current.
    // Returns true when the user accepted a row (accept button, double click, or Enter in the search box):
    // the outputs are then that entry's ProID, ProName, Color, UnitPrice and UnitNumber (0 and empty texts when
    // the list was empty; callers ignore an answer with an empty name or a zero key). Returns false on cancel
    // or when another window became active: the outputs are left as they were.
    bool Pick(const QRect& editor, const QString& searchText, int& proId, QString& proName, QString& color,
              double& unitPrice, int& unitNumber);
    bool Pick(const QWidget* editor, const QString& searchText, int& proId, QString& proName, QString& color,
              double& unitPrice, int& unitNumber);

protected:
    // Empty trimmed text: all entries. Otherwise the entries whose wb, py, pyj or wbj begins with the trimmed
    // text, whose ProName contains it, or whose ProID is it (a whole number); letter case ignored, every
    // character literal.
    void CodeChange() override;
};

}  // namespace pw
