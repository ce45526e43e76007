#pragma once
// DbGrid: a data grid over a DataSet. Shows exactly its columns (title, width, alignment, format,
// visibility, read-only), keeps its current row and the data set's current record in step both ways,
// edits through the data set (typing starts editing, leaving the row posts, Esc cancels), and draws a
// footer row with sums, counts and fixed texts, edit buttons in the cells of chosen columns and cell
// colours from a hook. Rows are painted on demand: no widget per row.
#include "ui/core/DbGridColumn.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <QVector>
#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace pw {

class DataSet;
class DbGridModel;
class DbGridFooter;

// One cell about to be painted; a cell-colour hook may change background, foreground and font.
struct DbGridCell {
    int row = -1;  // 0-based among the data set's rows (record number - 1)
    QString fieldName;
    bool selected = false;  // the current cell (every cell of the current row with whole-row selection)
    QColor background;
    QColor foreground;
    QFont font;
};

// The shared row colouring of the master-data grids: nothing while the data set reports its end; the
// selected cell red with yellow text; otherwise odd record numbers RGB(224,215,160), even ones
// RGB(224,215,176). Install with grid.setCellParamsHook(DBGridEh1GetCellParams).
void DBGridEh1GetCellParams(const class DbGrid& grid, DbGridCell& cell);

struct DbGridPrintOptions {
    QString title;            // page header, centred on every page
    QFont titleFont;          // default: the grid's font, bold, twice as large
    QFont font;               // cells, titles and footer; default: the grid's font (never below 8 pt)
    int repeatedColumns = 0;  // leading visible columns repeated on every page when the columns are split
    bool pageNumbers = true;  // "第 n 页 共 m 页" at the bottom of each page
    bool footer = true;       // the footer row after the last data row (when the grid shows one)
};

class DbGrid : public QTableView {
    Q_OBJECT
public:
    using CellParamsHook = std::function<void(const DbGrid& grid, DbGridCell& cell)>;

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    // --- data and columns ---------------------------------------------------------------------------
    void setDataSet(DataSet* dataSet);  // nullptr detaches; a destroyed data set detaches itself
    DataSet* dataSet() const;
    // Until setColumns() is called the grid shows the data set's visible fields (labels, formats,
    // read-only as the fields say) and follows them on every reopen.
    // A shown column is never narrower than its title, and each time the rows are read it is widened (never
    // narrowed) to the widest value of the first rows, up to a bound.
    void setColumns(const QVector<DbGridColumn>& columns);
    const QVector<DbGridColumn>& columns() const;
    static QVector<DbGridColumn> columnsFromFields(const DataSet& dataSet);  // the visible fields
    int columnIndex(const QString& fieldName) const;                         // -1 when not a column
    void setColumnTitle(const QString& fieldName, const QString& title);
    void setColumnVisible(const QString& fieldName, bool visible);
    void setColumnFont(const QString& fieldName, const QFont& font);
    void setAllColumnsFont(const QFont& font);  // cells, titles and footer of every column
    // Widens each shown column to its widest title, cell or footer text, up to maxWidth pixels; never narrows.
    void fitColumnsToContents(int maxWidth);

    // --- options ----------------------------------------------------------------------------------
    void setRowSelect(bool on);  // whole-row selection
    bool rowSelect() const;
    void setEnterAsTab(bool on);  // Enter moves to the next cell
    bool enterAsTab() const;
    void setReadOnly(bool on);  // nothing can be edited, inserted or deleted from the grid
    bool isReadOnly() const;
    void setAutoEdit(bool on);  // false: typing does not start editing (browse state)
    bool autoEdit() const;
    void setConfirmDelete(bool on);  // Ctrl+Delete asks first (default on)
    // On: Insert adds the new row at the end (as the navigator's insert does), and Down on the last row adds one
    // even where typing does not start editing. Off (default): Insert adds before the current row.
    void setNewRowsAtEnd(bool on);
    bool newRowsAtEnd() const;
    // Footer row: shown by default when a column has a footer; setFooterVisible(true) shows an empty one.
    void setFooterVisible(bool on);
    bool isFooterVisible() const;
    void setFooterBackground(const QColor& colour);
    QColor footerBackground() const;
    void setCellParamsHook(CellParamsHook hook);
    // The colours and font the given cell is painted with (hook applied).
    DbGridCell cellParams(int row, const QString& fieldName) const;

    // --- footer -----------------------------------------------------------------------------------
    QString footerText(int column) const;
    QString footerText(const QString& fieldName) const;
    double footerSum(const QString& fieldName) const;  // plain sum of the field over all rows

    // --- current cell -----------------------------------------------------------------------------
    QString currentFieldName() const;
    bool setCurrentField(const QString& fieldName);
    QRect currentCellGlobalRect() const;  // where a picker opened from the current cell goes below
    void clickEditButton();               // as a click on the current cell's edit button
    // Delete: empties the current cell as typing an empty text would (the row is saved when left).
    void clearCurrentCell();
    // Ctrl+C: the current cell's text (the current row's, tab-separated, with whole-row selection).
    QString copyText() const;
    // Ctrl+V: tab- and newline-separated text (as a spreadsheet copies it) into the cells from the current one
    // rightwards and downwards, one existing row after the other; each row's texts go through the same checks as
    // typed ones and the row is saved before the next. Stops at the first text or row refused (its message is
    // shown and that row is put back). Returns the number of rows saved.
    int pasteText(const QString& text);

    // --- printing ---------------------------------------------------------------------------------
    // Renders the title, the column titles, every row and the footer onto the device's pages as laid out,
    // never shrinking text below 8 pt (columns that do not fit go on further pages). Returns the number
    // of pages (0: nothing could be painted).
    int print(QPagedPaintDevice* device, const DbGridPrintOptions& options = {}) const;

signals:
    void editButtonClicked(const QString& fieldName);
    void entered();  // the grid (or one of its editors) got the focus
    void cellClicked(int row, const QString& fieldName);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    friend class DbGridModel;
    friend class DbGridDelegate;
    friend class DbGridFooter;

    void applyColumns();
    void applySectionLayout();
    int titleWidth(int column) const;
    void fitTypicalValues();
    int firstVisibleColumn() const;
    bool commitEditor();
    void syncFromDataSetForced();
    void syncFromDataSet();
    void moveToNextCell();
    void reportFailure();
    void footerDirty();
    void computeFooter() const;
    bool editButtonShown(const QModelIndex& index) const;
    QRect editButtonRect(const QRect& cellRect) const;
    bool canEditRows() const;
    void appendOnDown();
    void deleteCurrent();
    void onFocusChanged(QWidget* old, QWidget* now);
    bool isInside(QWidget* w) const;

    DbGridModel* model_ = nullptr;
    DbGridFooter* footer_ = nullptr;
    QPointer<DataSet> dataSet_;
    QVector<DbGridColumn> columns_;
    bool autoColumns_ = true;
    bool rowSelect_ = false;
    bool enterAsTab_ = false;
    bool readOnly_ = false;
    bool autoEdit_ = true;
    bool confirmDelete_ = true;
    bool newRowsAtEnd_ = false;
    int footerMode_ = -1;  // -1 auto, 0 hidden, 1 shown
    QColor footerBackground_;
    CellParamsHook hook_;
    bool syncing_ = false;
    bool inGeometry_ = false;
    bool applyingLayout_ = false;
    QPointer<QWidget> activeEditor_;
    bool pressWasOnCurrent_ = false;
    bool editRejected_ = false;
    mutable bool footerDirty_ = true;
    mutable QVector<QString> footerCache_;
};

}  // namespace pw
