/*
 * Lays a second table view over the left edge of a DbGrid while the grid is scrolled right, with a
 * strip that repeats the footer texts. Both views share model, selection model and delegate, so
 * mainly geometry has to be kept in step: sync() copies hidden state, widths and fonts and ends in
 * place(), which decides visibility and position. Signals of the grid and the event filter trigger
 * these two.
 */
#include "ui/FrozenColumns.h"

#include "ui/DbGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace pw {

namespace {

// The footer texts of the frozen columns, over the left end of the grid's footer.
class FrozenFooter : public QWidget {
public:
    FrozenFooter(DbGrid* grid, FrozenColumns* frozen) : QWidget(grid), grid_(grid), frozen_(frozen)
    {
        setObjectName(QStringLiteral("frozenFooter"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), grid_->footerBackground());
        const QColor line = grid_->palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
        int x = 0;
        // The second bound covers a grid with fewer columns than the frozen count. x grows by the
        // overlay's own widths, so each text lines up with the frozen column above it and hidden
        // columns take no room.
        for (int i = 0; i < frozen_->count() && i < grid_->columns().size(); ++i) {
            if (frozen_->view()->isColumnHidden(i))
                continue;
            const int w = frozen_->view()->columnWidth(i);
            const QRect r(x, 0, w, height());
            p.setPen(line);
            p.drawLine(r.right(), 0, r.right(), height());
            const DbGridColumn& col = grid_->columns().at(i);
            const QFont f = col.font ? *col.font : grid_->font();
            p.setFont(f);
            p.setPen(grid_->palette().color(QPalette::WindowText));
            p.drawText(r.adjusted(3, 1, -3, 0), int(col.alignment), grid_->footerText(i));
            x += w;
        }
    }

private:
    DbGrid* grid_;
    FrozenColumns* frozen_;
};

}  // namespace

// The grid needs its model and selection model before this runs: both are taken here once, and the
// connections below are tied to those objects.
FrozenColumns::FrozenColumns(DbGrid* grid, int count) : QObject(grid), grid_(grid), count_(count)
{
    view_ = new QTableView(grid);
    view_->setObjectName(QStringLiteral("frozenColumns"));
    view_->setModel(grid->model());
    // Must come after setModel(), which installs a selection model of its own.
    view_->setSelectionModel(grid->selectionModel());  // one current cell for both
    view_->setItemDelegate(grid->itemDelegate());      // painted as the grid paints
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(grid->selectionBehavior());
    view_->setSelectionMode(grid->selectionMode());
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setWordWrap(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->hide();
    footer_ = new FrozenFooter(grid, this);
    footer_->hide();

    // These two connections form a ring. It comes to rest because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, view_->verticalScrollBar(), &QScrollBar::setValue);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { sync(); });
    connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { sync(); });
    connect(grid->model(), &QAbstractItemModel::modelReset, this, [this] { sync(); });
    connect(grid->model(), &QAbstractItemModel::headerDataChanged, this, [this] { sync(); });
    connect(grid->model(), &QAbstractItemModel::dataChanged, footer_, [this] { footer_->update(); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { keepCurrentUncovered(); });
    connect(view_, &QAbstractItemView::pressed, this, [this] {
        // The grid scrolls its own copy of the cell into view; the frozen one is in view already.
        if (pressScroll_ >= 0)
            grid_->horizontalScrollBar()->setValue(pressScroll_);
        pressScroll_ = -1;
        grid_->setFocus();
    });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Scrolling to 0 comes first: it makes place() hide the overlay, so that the editor opens
        // on the grid's own cell in plain view.
        grid_->horizontalScrollBar()->setValue(0);
        grid_->setFocus();
        grid_->setCurrentIndex(index);
        static_cast<QAbstractItemView*>(grid_)->edit(index);
    });
    gridViewport_ = grid->viewport();
    viewViewport_ = view_->viewport();
    grid->installEventFilter(this);
    gridViewport_->installEventFilter(this);
    viewViewport_->installEventFilter(this);
    sync();
}

// Reads the overlay's columns and not the grid's, so the result is up to date only after sync()
// has copied widths and hidden state.
int FrozenColumns::width() const
{
    int w = 0;
    for (int i = 0; i < count_ && i < view_->model()->columnCount(); ++i)
        if (!view_->isColumnHidden(i))
            w += view_->columnWidth(i);
    return w;
}

void FrozenColumns::sync()
{
    const int columns = grid_->model()->columnCount();
    // Goes through all model columns, because the overlay shares the whole model and must hide the
    // rest. With count_ 2 and column 1 hidden in the grid, only column 0 is shown.
    for (int i = 0; i < columns; ++i) {
        const bool shown = i < count_ && !grid_->isColumnHidden(i);
        view_->setColumnHidden(i, !shown);
        if (shown)
            view_->setColumnWidth(i, grid_->columnWidth(i));
    }
    view_->setFont(grid_->font());
    view_->horizontalHeader()->setFont(grid_->horizontalHeader()->font());
    view_->verticalHeader()->setDefaultSectionSize(grid_->verticalHeader()->defaultSectionSize());
    // Comes last, as place() relies on width(), which adds up the column widths just copied.
    place();
}

void FrozenColumns::place()
{
    // At scroll value 0 the grid shows its first columns itself, and with a width of 0 there is
    // nothing to lay over it.
    const bool on = grid_->horizontalScrollBar()->value() > 0 && width() > 0;
    view_->setVisible(on);
    // Looked up by name on each call, so the strip follows whatever footer the grid has at that
    // moment and stays hidden without one.
    QWidget* gridFooter = grid_->findChild<QWidget*>(QStringLiteral("footer"), Qt::FindDirectChildrenOnly);
    footer_->setVisible(on && gridFooter && gridFooter->isVisible());
    if (!on)
        return;
    const QRect vp = grid_->viewport()->geometry();
    const int headerH = grid_->horizontalHeader()->height();
    view_->horizontalHeader()->setFixedHeight(headerH);
    // Starts one header height above the viewport, so that the overlay's header covers the grid's
    // and the rows line up. A viewport top of 24 with a header of 24 gives top 0 and 24 pixels
    // more height.
    view_->setGeometry(vp.left(), vp.top() - headerH, width(), vp.height() + headerH);
    // Set again after the resize, since a new height can change the bar's range and so its value.
    view_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
    view_->raise();
    if (footer_->isVisible()) {
        footer_->setGeometry(gridFooter->x(), gridFooter->y(), width(), gridFooter->height());
        footer_->raise();
        footer_->update();
    }
}

void FrozenColumns::keepCurrentUncovered()
{
    // A cell reached by the keyboard must not end up under the frozen columns.
    const QModelIndex current = grid_->currentIndex();
    if (!view_->isVisible() || !current.isValid() || current.column() < count_)
        return;
    const QRect r = grid_->visualRect(current);
    // With 150 pixels frozen and a cell starting at 110, the scroll value drops by 40 and the cell
    // begins where the overlay ends. This counts on a horizontal bar that moves in pixels.
    if (r.left() < width()) {
        QScrollBar* h = grid_->horizontalScrollBar();
        h->setValue(h->value() - (width() - r.left()));
    }
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            sync();
            break;
        default:
            break;
        }
    } else if (watched == viewViewport_ && event->type() == QEvent::MouseButtonPress) {
        // Noted before the overlay handles the press, because the change of current cell that
        // follows can scroll the grid. The pressed handler puts this value back.
        pressScroll_ = grid_->horizontalScrollBar()->value();
    } else if (watched == gridViewport_ && event->type() == QEvent::ChildAdded) {
        // An editor opening on a frozen column: that cell is the grid's own once scrolled back to the start.
        const QModelIndex current = grid_->currentIndex();
        if (current.isValid() && current.column() < count_ && grid_->horizontalScrollBar()->value() > 0)
            grid_->horizontalScrollBar()->setValue(0);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pw
