#pragma once
// Keeps the first columns of a DbGrid in view when the grid is scrolled to the right (the number and name
// of a pay sheet row): a second view over the same model and selection lies over the grid's left edge while
// it is scrolled, with the same columns' footer texts below it. Clicks on it choose the row in the grid;
// editing one of its cells scrolls the grid back to the start, where the cell is the grid's own.
#include <QObject>
#include <QPointer>

class QTableView;
class QWidget;

namespace pw {

class DbGrid;

class FrozenColumns : public QObject {
    Q_OBJECT
public:
    // The grid's first `count` columns stay in view; owned by the grid.
    FrozenColumns(DbGrid* grid, int count);

    QTableView* view() const { return view_; }
    int count() const { return count_; }
    int width() const;  // of the frozen columns shown

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void place();
    void keepCurrentUncovered();

    DbGrid* grid_;
    int count_;
    QTableView* view_ = nullptr;
    // The two viewports watched, kept so that an event met while the grid is being destroyed (its children go
    // last) is told apart without calling into the half-destroyed grid.
    QWidget* gridViewport_ = nullptr;
    QWidget* viewViewport_ = nullptr;
    QWidget* footer_ = nullptr;
    int pressScroll_ = -1;  // the grid's horizontal scroll when a frozen cell was pressed
};

}  // namespace pw
