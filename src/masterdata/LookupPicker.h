#pragma once
// LookupPicker: what the four lookup pickers (TFindStyle, TFFindPro, TFFindProOnly, TFFindEmp) share.
//
// A picker is a small top-level window that a grid cell opens below itself. It is created hidden once, lives
// as long as the program and is shown again for every use. Its parts keep their names: the search box `Code`
// (a labelled line edit at the top), the read-only grid `DBGridEh1` with whole-row selection, and the 25-pixel
// panel `Panel1` on the right with the accept button `SpeedButton1` and the cancel button `SpeedButton2`.
//
// A use (the subclasses' Pick) opens the list, places the window under the asking cell's editor
// (PlaceUnder), shows it and waits in a nested event loop until the window is hidden again: by the accept
// button, by the cancel button, or because another window became active (a click into the calling screen
// included). Only acceptance counts; every other way out is a cancel. Enter (in the list or in the search box)
// and a double click on a row accept; Escape cancels; Up and Down in the search box move in the list.
// Every use starts with the focus in the search box, so that a code typed at once filters the list instead of
// being lost (Enter then takes the first row found, not the row that was current before); a character typed
// while the list has the focus goes to the search box too.
//
// Between uses the picker keeps its size and position. The search box and the list always agree: a picker
// that opens its full list shows an empty search box, one that is handed a search text lists what it finds.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <QWidget>

#include "ui/core/DbGridColumn.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace pw {

class DataSet;
class DbGrid;

// "%", "_" and "\" of text made literal for LIKE ... ESCAPE '\'.
QString EscapeLikeText(const QString& text);

// The search of the pickers by input code: "wb, py, pyj or wbj begins with the text", letter case ignored and
// every character literal. The condition has four parameters; CodePrefixParams gives them for the text.
QString CodePrefixCondition();
QVariantList CodePrefixParams(const QString& text);

// The search of the procedure and library pickers: an input code that begins with the text, a name that holds
// it, or, for a whole number, the procedure's number (ProID). A parenthesised condition; its parameters go to
// *params.
QString ProcedureSearchCondition(const QString& text, QVariantList* params);

class LookupPicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool titleBar = true;              // false: a frameless drop-down
        QString searchLabel;               // caption of the search box; empty: no search box
        int widthColumns = 0;              // n: the first n grid columns make the width
        int widthMargin = 10;              // m: pixels added to the width
        bool widthFollowsColumns = false;  // recompute the width when a column is resized
        int heightAfterTopClip = 0;        // added back to the height when PlaceUnder clips at the top
    };

    LookupPicker(QWidget* parent, const Options& options, const QVector<DbGridColumn>& columns);
    ~LookupPicker() override;

    // Positions the picker below the editor (global rectangle of the asking cell's editor), within the available
    // desktop area of the screen the editor is on:
    //   1 left := editor's left, top := one pixel below the editor;
    //   2 width := the area's width when the picker is wider;
    //   3 moved left so that it ends at the area's right edge; 4 never left of the area's left edge;
    //   5 above the editor instead when it would pass the bottom and there is more room above than below;
    //   6 clipped at the area's top (height reduced by what was cut off; some pickers add a little back);
    //   7 height reduced so that it ends at the area's bottom.
    // The size set here stays for later uses.
    void PlaceUnder(const QRect& editorGlobalRect);
    void PlaceUnder(const QWidget* editor);

    // True while a Pick waits.
    bool isPicking() const { return picking_; }

    // The parts, for callers and tests.
    QLineEdit* searchBox() const { return Code; }
    DbGrid* grid() const { return DBGridEh1; }
    DataSet* list() const { return list_; }
    QToolButton* acceptButton() const { return SpeedButton1; }
    QToolButton* cancelButton() const { return SpeedButton2; }

    // The client width the width rule gives: the first n column widths, plus the grid's frame and scroll
    // bar, plus Panel1, plus the margin.
    int ruleWidth() const;

public slots:
    void SpeedButton1Click();  // accept: result accepted, hide
    void SpeedButton2Click();  // cancel: hide

signals:
    void hidden();

protected:
    // Opens the list on sql with params; the row whose keyField equals key becomes current when key > 0.
    bool openList(const QString& sql, const QVariantList& params = {}, const QString& keyField = {}, int key = 0);
    // Places, shows and waits until hidden; true when accepted.
    bool runPick(const QRect& editorGlobalRect);
    // The global rectangle of the asking cell's editor (empty without one).
    static QRect editorRect(const QWidget* editor);
    // Refilters the list for the search text (CodeChange).
    virtual void CodeChange() {}
    void FormShow();
    // Empties the search box without refiltering (for a Pick that opens the full list itself).
    void clearSearch();

    bool eventFilter(QObject* watched, QEvent* event) override;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

    QLineEdit* Code = nullptr;
    QLabel* codeLabel_ = nullptr;
    DbGrid* DBGridEh1 = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    DataSet* list_ = nullptr;

private:
    void hidePicker();

    Options options_;
    bool accepted_ = false;
    bool picking_ = false;
    bool hiding_ = false;
    QPointer<QWidget> focusTarget_;
};

}  // namespace pw
