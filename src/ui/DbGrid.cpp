/*
 * Shows a DataSet as a table whose current row and the data set's current record move together. A
 * move in the view reaches currentChanged, which cancels or posts the row being edited before it
 * moves the record; a move of the record reaches the view through syncFromDataSet, which sets
 * syncing_ so that currentChanged does not write it back. Editing runs from edit(), which puts the
 * data set into its edit state, to an editor made by the delegate, and from there to the model. A
 * refused value is known only through editRejected_, so code that commits clears that flag first
 * and reads it afterwards. Widths set by the layout code are kept apart from those in columns_ by
 * applyingLayout_, and the footer is a child widget painting cached texts below the viewport.
 */
#include "ui/DbGrid.h"

#include "store/DataSet.h"
#include "ui/DbGridModel.h"
#include "ui/core/FieldInput.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"
#include "ui/UiTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

namespace pw {

// ---------------------------------------------------------------------------------------------------
// Colouring rule shared by the master-data grids.

void DBGridEh1GetCellParams(const DbGrid& grid, DbGridCell& cell)
{
    DataSet* ds = grid.dataSet();
    // With no open data set, or one at its end, the cell keeps the colours that cellParams gave it
    // before calling the hook.
    if (!ds || !ds->isActive() || ds->eof())
        return;
    // The hook runs after the palette's highlight was filled in, so these colours replace it.
    // Returning here keeps the banding below from painting over the selected cell.
    if (cell.selected) {
        cell.background = QColor(255, 0, 0);
        cell.foreground = QColor(255, 255, 0);
        return;
    }
    // cell.row counts from 0 and record numbers from 1: row 0 is record 1 and gets the odd colour,
    // row 1 is record 2 and gets the even one.
    const int recNo = cell.row + 1;
    cell.background = (recNo % 2 == 1) ? QColor(224, 215, 160) : QColor(224, 215, 176);
}

// ---------------------------------------------------------------------------------------------------
// Cell painting and editors.

static QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    // The three dots have their centres at x = 3.5, 8 and 12.5, low in the 16 pixel square, like
    // the "..." painted in a cell that is not being edited.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(3.5 + i * 4.5, 11.5), 1.3, 1.3);
    return QIcon(pm);
}

// The keys that open a cell's picker: Ctrl+Enter, F4 and Alt+Down, as a drop-down list opens.
static bool isPickerKey(const QKeyEvent* ke)
{
    // The Enter key of the number pad carries KeypadModifier. Without masking it, Ctrl+Enter there
    // would not equal ControlModifier and the picker would stay shut.
    const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::ControlModifier;
    case Qt::Key_F4:
        return mods == Qt::NoModifier;
    case Qt::Key_Down:
        return mods == Qt::AltModifier;
    default:
        return false;
    }
}

// Paints the cells and makes their editors for one grid. It keeps no state of its own beyond the
// grid pointer: colours come from cellParams, and the open editor is noted in the grid's
// activeEditor_, where commitEditor finds it.
class DbGridDelegate : public QStyledItemDelegate {
public:
    explicit DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The model may be asked for a column that columns_ does not hold; such a cell is left
        // unpainted instead of reading past the end.
        const DbGridColumn* col = index.column() < grid_->columns_.size() ? &grid_->columns_[index.column()] : nullptr;
        if (!col)
            return;
        // This runs the colouring hook once for each cell painted, so a hook has to be quick and
        // must not cause a repaint itself.
        DbGridCell cell = grid_->cellParams(index.row(), col->fieldName);
        p->save();
        p->fillRect(option.rect, cell.background);
        QRect textRect = option.rect.adjusted(3, 0, -3, 0);
        // The button is only a picture, not a widget. The mouse handlers test clicks against the
        // same editButtonRect, so drawing and clicking agree as long as both use it.
        if (grid_->editButtonShown(index)) {
            QRect b = grid_->editButtonRect(option.rect);
            p->fillRect(b, grid_->palette().button());
            p->setPen(grid_->palette().color(QPalette::Mid));
            p->drawRect(b.adjusted(0, 0, -1, -1));
            p->setPen(grid_->palette().color(QPalette::ButtonText));
            p->drawText(b, Qt::AlignCenter, QStringLiteral("..."));
            // The text ends before the button, so a long value is elided beside it and not hidden
            // under it.
            textRect.setRight(b.left() - 2);
        }
        if (grid_->model_->isCheckColumn(index.column())) {
            QStyleOptionButton box;
            box.initFrom(grid_);
            box.rect = checkRect(option.rect);
            box.state =
                QStyle::State_Enabled
                | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            // A box that cannot be toggled is drawn greyed; editorEvent refuses clicks and keys by
            // the same flag.
            if (!(index.flags() & Qt::ItemIsUserCheckable))
                box.state &= ~QStyle::State_Enabled;
            grid_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, grid_);
            // A yes/no cell ends here: it shows the box alone, without the display text.
            drawFocus(p, option, cell);
            p->restore();
            return;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        p->setFont(cell.font);
        p->setPen(cell.foreground);
        QFontMetrics fm(cell.font);
        p->drawText(textRect, int(col->alignment), fm.elidedText(text, Qt::ElideRight, textRect.width()));
        drawFocus(p, option, cell);
        p->restore();
    }

    // The check box of a yes/no cell, centred.
    QRect checkRect(const QRect& cell) const
    {
        // Sizes come from the style, so painting and the click test in editorEvent use the same
        // rectangle on every platform.
        const int w = grid_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, grid_);
        const int h = grid_->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, grid_);
        return QRect(cell.center().x() - w / 2, cell.center().y() - h / 2, w, h);
    }

    // Yes/no cells toggle on a click into the box and on the space bar; other cells edit as text.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (!grid_->model_->isCheckColumn(index.column()))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        // False leaves the event unhandled, so the view still selects the cell or moves on; only
        // the toggling is refused.
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // A little room around the box, so that a click need not be exact.
            if (me->button() != Qt::LeftButton
                || !checkRect(option.rect).adjusted(-3, -3, 3, 3).contains(me->position().toPoint()))
                return false;
            if (event->type() == QEvent::MouseButtonDblClick)
                return true;  // the second click of a double click does not toggle back
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
            break;
        }
        default:
            return false;
        }
        // Reached only by a left click into the box or by the space bar. The new state is the
        // opposite of what the model reports now, and the model's answer tells the view whether
        // the event was used.
        const bool on = index.data(Qt::CheckStateRole).toInt() != Qt::Checked;
        return model->setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const DbGridColumn& col = grid_->columns_.at(index.column());
        // A pick list wins over an edit button: a column with both gets the combo box, which
        // carries no "..." action.
        if (!col.pickList.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->setFrame(false);
            box->addItems(col.pickList);
            box->setFont(col.font ? *col.font : grid_->font());
            // commitEditor, deleteCurrent and syncFromDataSet act on the open editor through this
            // pointer, so each new kind of editor has to be noted here as well.
            grid_->activeEditor_ = box;
            return box;
        }
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setAlignment(col.alignment);
        edit->setFont(col.font ? *col.font : grid_->font());
        if (col.hasEditButton) {
            QAction* a = edit->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
            a->setToolTip(col.title);
            // The grid may be gone by the time the queued call runs. The guarded pointer turns
            // null then, and the call does nothing.
            QPointer<DbGrid> g = grid_;
            QObject::connect(a, &QAction::triggered, grid_, [g] {
                // Queued: the editor is closed by the click and must not be deleted inside its own signal.
                QTimer::singleShot(0, g, [g] {
                    if (g)
                        g->clickEditButton();
                });
            });
        }
        grid_->activeEditor_ = edit;
        return edit;
    }

    // findText gives -1 for a value that is not in the list; std::max turns that into 0, so the
    // box opens on its first entry.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setText(index.data(Qt::EditRole).toString());
        else if (auto* b = qobject_cast<QComboBox*>(editor))
            b->setCurrentIndex(std::max(0, b->findText(index.data(Qt::EditRole).toString())));
    }

    // The result of setData is dropped here because the delegate interface has no way to return
    // it. Whoever commits looks at the grid's editRejected_ instead.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            model->setData(index, e->text(), Qt::EditRole);
        else if (auto* b = qobject_cast<QComboBox*>(editor))
            model->setData(index, b->currentText(), Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The editor covers the whole cell, the painted button included; a line editor shows its
        // own "..." action in that place.
        editor->setGeometry(option.rect);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
            // Tested before plain Enter, because Ctrl+Enter is both. In a column without an edit
            // button it falls through to the Enter handling below.
            if (editor && isPickerKey(ke)) {
                const QModelIndex cur = grid_->currentIndex();
                if (cur.isValid() && grid_->columns_.value(cur.column()).hasEditButton) {
                    QPointer<DbGrid> g = grid_;
                    // Queued because clickEditButton closes the editor, and this filter is still
                    // handling one of that editor's own events.
                    QTimer::singleShot(0, g, [g] {
                        if (g)
                            g->clickEditButton();
                    });
                    return true;
                }
            }
            if (enter && editor) {
                if (grid_->enterAsTab_) {
                    // The order matters: the text is committed first, then the editor is closed,
                    // and only then does the current cell move. A move made earlier would find the
                    // editor still open on the cell being left.
                    Q_EMIT commitData(editor);
                    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                    grid_->moveToNextCell();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    void drawFocus(QPainter* p, const QStyleOptionViewItem& option, const DbGridCell& cell) const
    {
        // While an editor is open the focus belongs to it and not to the grid, so the dotted frame
        // is not drawn around a cell being edited.
        if ((option.state & QStyle::State_HasFocus) && grid_->hasFocus()) {
            QPen pen(cell.foreground, 1, Qt::DotLine);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }

    DbGrid* grid_;
};

// ---------------------------------------------------------------------------------------------------
// Footer row.

class DbGridFooter : public QWidget {
public:
    explicit DbGridFooter(DbGrid* grid) : QWidget(grid), grid_(grid) { setObjectName(QStringLiteral("footer")); }

protected:
    // Columns are placed by the header's own section positions, so the totals stay under their
    // columns when the grid is scrolled sideways or a width changes. Both events have to call
    // update() on this widget, as nothing else would repaint it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), grid_->footerBackground());
        QHeaderView* h = grid_->horizontalHeader();
        const QColor line = grid_->palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
        for (int i = 0; i < grid_->columns_.size(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            QRect r(h->sectionViewportPosition(i), 0, h->sectionSize(i), height());
            // Sections scrolled out on either side are skipped before footerText is asked for
            // them.
            if (r.right() < 0 || r.left() > width())
                continue;
            p.setPen(line);
            p.drawLine(r.right(), 0, r.right(), height());
            const DbGridColumn& col = grid_->columns_[i];
            const QString text = grid_->footerText(i);
            // The dividing line is already drawn at this point, so a column without a total still
            // has its border.
            if (text.isEmpty())
                continue;
            QFont f = col.font ? *col.font : grid_->font();
            p.setFont(f);
            p.setPen(grid_->palette().color(QPalette::WindowText));
            QRect tr = r.adjusted(3, 1, -3, 0);
            p.drawText(tr, int(col.alignment), QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width()));
        }
    }

private:
    DbGrid* grid_;
};

// ---------------------------------------------------------------------------------------------------

DbGrid::DbGrid(QWidget* parent) : QTableView(parent)
{
    model_ = new DbGridModel(this);
    setModel(model_);
    setItemDelegate(new DbGridDelegate(this));
    // Until this line footer_ is null. The calls above can already reach updateGeometries or
    // changeEvent, which is why those test footer_ before using it.
    footer_ = new DbGridFooter(this);
    footer_->hide();
    footerBackground_ = palette().color(QPalette::Button);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    // Keeps columns_ in step with a width dragged by the user or set through setColumnWidth.
    // Widths set while applyingLayout_ is on are fitted ones and must not become the column's own;
    // size 0 is what the header reports for a hidden section and would lose the width needed when
    // it is shown again.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int size) {
        if (i >= 0 && i < columns_.size() && !applyingLayout_ && size > 0)
            columns_[i].width = size;
        footer_->update();
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& idx) {
        if (idx.isValid() && idx.column() < columns_.size())
            Q_EMIT cellClicked(idx.row(), columns_[idx.column()].fieldName);
    });
    // Focus can move between the grid and an editor inside it, so the grid's own focus events
    // would not tell entering from moving about; onFocusChanged compares both widgets instead.
    connect(qApp, &QApplication::focusChanged, this, &DbGrid::onFocusChanged);
}

DbGrid::~DbGrid()
{
    // Deleting a focused child moves the focus while the base destructors run.
    disconnect(qApp, nullptr, this, nullptr);
    // Replaces the callback registered in setDataSet with an empty one, since that callback
    // captures this and the grid is going away.
    registerPendingEdits(this, nullptr, {});
}

// --- data and columns ------------------------------------------------------------------------------

void DbGrid::setDataSet(DataSet* dataSet)
{
    // Setting the same data set again does nothing. Null is let through each time, so clearing the
    // grid twice runs the whole path below again.
    if (dataSet_ == dataSet && dataSet)
        return;
    if (dataSet_)
        disconnect(dataSet_, &DataSet::reset, this, nullptr);
    dataSet_ = dataSet;
    // Connected after the model: the rows are read again when the widths are fitted to them.
    if (dataSet)
        connect(dataSet, &DataSet::reset, this, [this] { fitTypicalValues(); });
    // Columns follow the fields of the data set until setColumns is called; after that the
    // caller's list is kept whatever data set is attached.
    if (autoColumns_)
        columns_ = dataSet ? columnsFromFields(*dataSet) : QVector<DbGridColumn>{};
    model_->setDataSet(dataSet);
    // The sections can be sized only once the model knows the data set, because titles and cell
    // values are measured through the model.
    applySectionLayout();
    // The callback lets code outside the grid commit an open editor. It returns false when the
    // typed text was refused, so the caller can stop.
    registerPendingEdits(this, dataSet, [this] { return commitEditor(); });
    footerDirty();
    syncFromDataSet();
}

DataSet* DbGrid::dataSet() const
{
    return dataSet_.data();
}

void DbGrid::setColumns(const QVector<DbGridColumn>& columns)
{
    // Nothing in this class turns this on again: from here on setDataSet leaves columns_ alone.
    autoColumns_ = false;
    columns_ = columns;
    applyColumns();
}

const QVector<DbGridColumn>& DbGrid::columns() const
{
    return columns_;
}

QVector<DbGridColumn> DbGrid::columnsFromFields(const DataSet& dataSet)
{
    QVector<DbGridColumn> out;
    // Without an application object there is no default font to measure, so 8 pixels a character
    // stand in.
    const int charWidth = qApp ? QFontMetrics(QApplication::font()).averageCharWidth() : 8;
    for (const QString& name : dataSet.fieldNames()) {
        const Field& f = dataSet.field(name);
        if (!f.visible)
            continue;
        DbGridColumn c;
        c.fieldName = f.name;
        c.title = f.label;
        // Only plain data fields can be typed into; a field of another kind is read-only in the
        // grid even when its own readOnly flag is off.
        c.readOnly = f.readOnly || f.kind != Field::Kind::Data;
        // The width is counted in characters: a displayWidth of 10 at 7 pixels each gives 10 * 7 +
        // 8 = 78. Zero or less leaves the width the column starts with.
        if (f.displayWidth > 0)
            c.width = f.displayWidth * charWidth + 8;
        if (isNumericType(f.type))
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        out << c;
    }
    return out;
}

int DbGrid::columnIndex(const QString& fieldName) const
{
    // Case is ignored and the first match wins, so two columns on one field are both reached as
    // the first. Callers have to test for -1 before indexing.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DbGrid::setColumnTitle(const QString& fieldName, const QString& title)
{
    int i = columnIndex(fieldName);
    if (i < 0)
        return;
    columns_[i].title = title;
    // Only the header is told. The section keeps its width, so a longer title is fitted at the
    // next applySectionLayout.
    Q_EMIT model_->headerDataChanged(Qt::Horizontal, i, i);
}

void DbGrid::setColumnVisible(const QString& fieldName, bool visible)
{
    int i = columnIndex(fieldName);
    if (i < 0)
        return;
    // The flag is stored as well as the section hidden, because applySectionLayout sets hiding
    // from columns_ again and would otherwise undo this call.
    columns_[i].visible = visible;
    setColumnHidden(i, !visible);
    footer_->update();
}

void DbGrid::setColumnFont(const QString& fieldName, const QFont& font)
{
    int i = columnIndex(fieldName);
    if (i < 0)
        return;
    columns_[i].font = font;
    applySectionLayout();
    viewport()->update();
}

void DbGrid::setAllColumnsFont(const QFont& font)
{
    // The columns get the font before setFont, since setFont reaches applySectionLayout through
    // changeEvent. The call at the end is still needed: the titles can be measured in the new font
    // only after the header has it.
    for (DbGridColumn& c : columns_)
        c.font = font;
    setFont(font);
    horizontalHeader()->setFont(font);
    applySectionLayout();
    viewport()->update();
}

// Widens columns to show title, footer and values, and never narrows one. Unlike fitTypicalValues
// it looks at all rows and its widths become the columns' own, so they last through later layouts.
void DbGrid::fitColumnsToContents(int maxWidth)
{
    const QFontMetrics headFm(horizontalHeader()->font());
    const int rows = model_->rowCount();
    for (int i = 0; i < columns_.size(); ++i) {
        const DbGridColumn& c = columns_[i];
        if (!c.visible)
            continue;
        const QFontMetrics fm(c.font ? *c.font : font());
        int w = headFm.horizontalAdvance(model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()) + 16;
        w = qMax(w, fm.horizontalAdvance(footerText(i)) + 10);
        // Measuring stops as soon as the bound is reached, as no further row could change the
        // result. With maxWidth 250, a 300 pixel text gives 310 and ends the loop, and the column
        // becomes 250.
        for (int r = 0; r < rows && w < maxWidth; ++r)
            w = qMax(w, fm.horizontalAdvance(model_->data(model_->index(r, i), Qt::DisplayRole).toString()) + 10);
        if (c.hasEditButton)
            w += 20;
        w = qMin(w, maxWidth);
        if (w > c.width)
            setColumnWidth(i, w);  // the header's resize signal keeps columns_ in step
    }
}

void DbGrid::applyColumns()
{
    // The model goes first: the header must have the new number of sections before they are hidden
    // and sized.
    model_->columnsChanged();
    applySectionLayout();
    footerDirty();
    syncFromDataSet();
}

int DbGrid::titleWidth(int column) const
{
    const QFontMetrics fm(horizontalHeader()->font());
    const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The header's margin counts on both sides, with 6 pixels to spare, so the style does not
    // elide a title that just fits.
    return fm.horizontalAdvance(title) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 6;
}

void DbGrid::applySectionLayout()
{
    // While this is on, the resize signal leaves columns_ alone. Otherwise a width raised to fit
    // the title would be stored as if it had been chosen.
    applyingLayout_ = true;
    int rowHeight = fontMetrics().height();
    for (int i = 0; i < columns_.size(); ++i) {
        const DbGridColumn& c = columns_[i];
        setColumnHidden(i, !c.visible);
        // Never narrower than its title: a cut caption ("总…") leaves the clerk guessing.
        horizontalHeader()->resizeSection(i, qMax(c.width > 0 ? c.width : 64, c.visible ? titleWidth(i) : 0));
        // All rows share one height, that of the tallest column font; hidden columns count too, so
        // showing one later does not cut its text.
        if (c.font)
            rowHeight = qMax(rowHeight, QFontMetrics(*c.font).height());
    }
    verticalHeader()->setDefaultSectionSize(rowHeight + 6);
    applyingLayout_ = false;
    // Comes after the loop because it only widens what the loop has set. Called earlier, its
    // widths would be overwritten.
    fitTypicalValues();
    updateGeometries();
    footer_->update();
}

void DbGrid::fitTypicalValues()
{
    // The first rows stand for the list: wide enough for their values whole (two styles "A2701男鞋" and
    // "A2701女鞋" must not both read "A2701…"), up to a bound, never narrower than set. The set widths stay the
    // columns' own (a new font or column set starts from them again).
    constexpr int kRows = 200;
    constexpr int kMaxWidth = 320;
    if (!dataSet_ || !dataSet_->isActive())
        return;
    const int rows = qMin(model_->rowCount(), kRows);
    // Keeps the fitted widths out of columns_, and puts the flag back to what it was even when
    // this is called inside another layout.
    QScopedValueRollback<bool> guard(applyingLayout_, true);
    for (int i = 0; i < columns_.size(); ++i) {
        const DbGridColumn& c = columns_[i];
        if (!c.visible || model_->isCheckColumn(i))
            continue;
        const QFontMetrics fm(c.font ? *c.font : font());
        // 10 pixels of margin, and 20 more where the "..." button can cover the end of the value:
        // a 150 pixel text needs 160 in a plain column and 180 in one with a button.
        const int extra = 10 + (c.hasEditButton ? 20 : 0);
        int w = fm.horizontalAdvance(footerText(i)) + 10;
        for (int r = 0; r < rows && w < kMaxWidth; ++r)
            w = qMax(w, fm.horizontalAdvance(model_->data(model_->index(r, i), Qt::DisplayRole).toString()) + extra);
        w = qMin(w, kMaxWidth);
        // Compared with the width on screen, not with the one in columns_, so a section already
        // widened for its title is not made narrower.
        if (w > columnWidth(i))
            horizontalHeader()->resizeSection(i, w);
    }
}

// --- options -------------------------------------------------------------------------------------

void DbGrid::setRowSelect(bool on)
{
    rowSelect_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // The selection is made again so that the highlight changes between cell and row at once, not
    // at the next move. NoUpdate is 0 and adds nothing to ClearAndSelect.
    if (currentIndex().isValid())
        selectionModel()->select(currentIndex(),
                                 QItemSelectionModel::ClearAndSelect
                                     | (on ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    viewport()->update();
}

bool DbGrid::rowSelect() const
{
    return rowSelect_;
}
void DbGrid::setEnterAsTab(bool on)
{
    enterAsTab_ = on;
}
bool DbGrid::enterAsTab() const
{
    return enterAsTab_;
}
bool DbGrid::isReadOnly() const
{
    return readOnly_;
}
void DbGrid::setAutoEdit(bool on)
{
    // When off, edit() opens no editor while the data set is only being browsed; code has to put
    // the data set into its edit state first.
    autoEdit_ = on;
}
bool DbGrid::autoEdit() const
{
    return autoEdit_;
}
void DbGrid::setConfirmDelete(bool on)
{
    confirmDelete_ = on;
}
void DbGrid::setNewRowsAtEnd(bool on)
{
    // Makes the Insert key append after the last row instead of inserting at the current one, and
    // lets Down on the last row append even with autoEdit_ off.
    newRowsAtEnd_ = on;
}
bool DbGrid::newRowsAtEnd() const
{
    return newRowsAtEnd_;
}

void DbGrid::setReadOnly(bool on)
{
    readOnly_ = on;
    viewport()->update();
}

void DbGrid::setFooterVisible(bool on)
{
    footerMode_ = on ? 1 : 0;
    updateGeometries();
}

bool DbGrid::isFooterVisible() const
{
    // A footerMode_ of 0 or 1 was set by setFooterVisible and decides alone. A negative one means
    // automatic: the footer shows as soon as one column asks for a footer, hidden columns
    // included.
    if (footerMode_ >= 0)
        return footerMode_ == 1;
    for (const DbGridColumn& c : columns_)
        if (c.footer != DbGridColumn::Footer::None)
            return true;
    return false;
}

void DbGrid::setFooterBackground(const QColor& colour)
{
    footerBackground_ = colour;
    footer_->update();
}

QColor DbGrid::footerBackground() const
{
    return footerBackground_;
}

void DbGrid::setCellParamsHook(CellParamsHook hook)
{
    hook_ = std::move(hook);
    viewport()->update();
}

// Settles the look of a cell in three layers, each over the one before: the column's own colours
// and font or the grid's, then the highlight when selected, then the hook, which sees the result
// and has the last word.
DbGridCell DbGrid::cellParams(int row, const QString& fieldName) const
{
    DbGridCell cell;
    cell.row = row;
    cell.fieldName = fieldName;
    const int c = columnIndex(fieldName);
    const DbGridColumn* col = c >= 0 ? &columns_[c] : nullptr;
    if (c >= 0) {
        const QModelIndex idx = model_->index(row, c);
        cell.selected = selectionModel() && selectionModel()->isSelected(idx);
        if (!cell.selected) {
            // The current cell counts as selected even where the selection was cleared by code.
            const QModelIndex cur = currentIndex();
            // With row selection the whole current row counts as selected, otherwise only the cell
            // in the current column.
            cell.selected = cur.isValid() && cur.row() == row && (rowSelect_ || cur.column() == c);
        }
    }
    cell.background = (col && col->background.isValid()) ? col->background : palette().color(QPalette::Base);
    cell.foreground = (col && col->foreground.isValid()) ? col->foreground : palette().color(QPalette::Text);
    cell.font = (col && col->font) ? *col->font : font();
    if (cell.selected) {
        cell.background = palette().color(QPalette::Highlight);
        cell.foreground = palette().color(QPalette::HighlightedText);
    }
    if (hook_)
        hook_(*this, cell);
    return cell;
}

// --- footer --------------------------------------------------------------------------------------

void DbGrid::footerDirty()
{
    // Only marks the texts as stale. They are worked out at the next footerText call, so many
    // changes in a row cost one calculation.
    footerDirty_ = true;
    if (footer_)
        footer_->update();
}

double DbGrid::footerSum(const QString& fieldName) const
{
    DataSet* ds = dataSet_.data();
    if (!ds || !ds->isActive() || !ds->findField(fieldName))
        return 0.0;
    // Rows are read by number, from 0, so adding up does not move the current record. Null values
    // are passed over and count as nothing.
    double sum = 0.0;
    const int n = ds->recordCount();
    for (int r = 0; r < n; ++r) {
        const QVariant v = ds->valueAt(r, fieldName);
        if (!v.isNull())
            sum += v.toDouble();
    }
    return sum;
}

void DbGrid::computeFooter() const
{
    // Runs from const methods and fills the cache for all columns at once. Each text starts empty,
    // so a column skipped below shows nothing and not a text from an earlier data set.
    footerCache_.fill(QString(), columns_.size());
    DataSet* ds = dataSet_.data();
    const bool active = ds && ds->isActive();
    for (int i = 0; i < columns_.size(); ++i) {
        const DbGridColumn& c = columns_[i];
        // A sum without an open data set or without its field stays blank; a 0 would look like a
        // real total.
        if (c.footer == DbGridColumn::Footer::Sum && (!active || !ds->findField(c.fieldName)))
            continue;
        footerCache_[i] = footerDisplayText(c, active ? ds->findField(c.fieldName) : nullptr,
                                            c.footer == DbGridColumn::Footer::Sum ? footerSum(c.fieldName) : 0.0,
                                            active ? ds->recordCount() : 0);
    }
    footerDirty_ = false;
}

QString DbGrid::footerText(int column) const
{
    if (column < 0 || column >= columns_.size())
        return {};
    // The size is compared as well, because columns_ can change before footerDirty is called; the
    // index below would then not fit the old cache.
    if (footerDirty_ || footerCache_.size() != columns_.size())
        computeFooter();
    return footerCache_.at(column);
}

QString DbGrid::footerText(const QString& fieldName) const
{
    // An unknown field gives column -1, for which the other overload returns an empty text.
    return footerText(columnIndex(fieldName));
}

// --- current cell and sync ---------------------------------------------------------------------------

QString DbGrid::currentFieldName() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() && cur.column() < columns_.size() ? columns_[cur.column()].fieldName : QString();
}

bool DbGrid::setCurrentField(const QString& fieldName)
{
    const int c = columnIndex(fieldName);
    if (c < 0 || isColumnHidden(c))
        return false;
    // Without a current cell the data set's record gives the row: record 5 is row 4. With neither
    // the row is -1 and the call fails.
    int row = currentIndex().isValid() ? currentIndex().row() : (dataSet_ ? dataSet_->recNo() - 1 : -1);
    if (row < 0 || row >= model_->rowCount())
        return false;
    setCurrentIndex(model_->index(row, c));
    // The move can be turned back by currentChanged, so the answer is read from the view and not
    // taken for granted.
    return currentIndex().column() == c;
}

QRect DbGrid::currentCellGlobalRect() const
{
    const QModelIndex cur = currentIndex();
    // Without a current cell the result is an empty rectangle at the grid's corner, so a caller
    // placing a window still has a position on the screen.
    if (!cur.isValid())
        return QRect(mapToGlobal(QPoint(0, 0)), QSize(0, 0));
    QRect r = visualRect(cur);
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

int DbGrid::firstVisibleColumn() const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (!isColumnHidden(i))
            return i;
    return -1;
}

void DbGrid::syncFromDataSet()
{
    if (!dataSet_ || !dataSet_->isActive())
        return;
    const int r = dataSet_->recNo() - 1;
    if (r < 0 || r >= model_->rowCount())
        return;
    // Already on the right row: nothing is touched, so the column and an open editor stay as they
    // are.
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == r)
        return;
    // The column is kept when only the record moves, so the user stays in the same field; a hidden
    // or missing one gives way to the first column shown.
    const int c = (cur.isValid() && !isColumnHidden(cur.column())) ? cur.column() : firstVisibleColumn();
    if (c < 0)
        return;
    // An editor still open on another row belongs to a record that is no longer current: drop it.
    if (activeEditor_ && state() == QAbstractItemView::EditingState)
        closeEditor(activeEditor_, QAbstractItemDelegate::RevertModelCache);
    {
        // Without this guard currentChanged would take the move for the user's and try to post or
        // cancel the record just arrived at.
        QScopedValueRollback<bool> guard(syncing_, true);
        selectionModel()->setCurrentIndex(
            model_->index(r, c), QItemSelectionModel::ClearAndSelect
                                     | (rowSelect_ ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    }
    scrollTo(currentIndex());
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);  // commits an editor open on the previous cell
    viewport()->update();
    if (syncing_ || !dataSet_ || !dataSet_->isActive() || !current.isValid())
        return;
    // Only the column changed, or the view has caught up with the record. The row being edited is
    // not posted by moving along it.
    if (dataSet_->recNo() == current.row() + 1) {
        editRejected_ = false;
        return;
    }
    if (editRejected_) {
        // The typed text was refused: stay on the record being edited.
        editRejected_ = false;
        syncFromDataSetForced();
        return;
    }
    // Taken before cancel and post, which may move the view's current cell while they run.
    int target = current.row();
    const DataSet::State st = dataSet_->state();
    if (st == DataSet::State::Insert && !dataSet_->isModified()) {
        // An untouched new row simply disappears when it is left.
        const int newRow = dataSet_->recNo() - 1;
        dataSet_->cancel();
        // Cancelling removes the new row, so the rows below it move up by one: with the new row at
        // 2, a click on row 5 means row 4 afterwards. A target above it keeps its number.
        if (newRow >= 0 && newRow < target)
            --target;
    } else if (st == DataSet::State::Edit || st == DataSet::State::Insert) {
        // Leaving a changed row saves it. When the post is refused the user is told and the view
        // goes back to that row, its edits still pending.
        if (!dataSet_->post()) {
            reportFailure();
            syncFromDataSetForced();
            return;
        }
    }
    {
        // The record moves under the guard, so anything the data set sets off in the view does not
        // start a second post. The view is lined up afterwards.
        QScopedValueRollback<bool> guard(syncing_, true);
        dataSet_->setRecNo(target + 1);
    }
    syncFromDataSetForced();
}

void DbGrid::syncFromDataSetForced()
{
    if (!dataSet_ || !dataSet_->isActive())
        return;
    const int r = dataSet_->recNo() - 1;
    const QModelIndex cur = currentIndex();
    if (r < 0 || r >= model_->rowCount() || (cur.isValid() && cur.row() == r))
        return;
    syncFromDataSet();
}

bool DbGrid::commitEditor()
{
    // No open editor counts as success, so callers can call this first without testing for one.
    if (!activeEditor_ || state() != QAbstractItemView::EditingState)
        return true;
    // Cleared first, so that the answer below belongs to this commit and not to an earlier one.
    editRejected_ = false;
    QWidget* ed = activeEditor_;
    commitData(ed);
    const bool ok = !editRejected_;
    // A refused text is thrown away with its editor; the cell then shows the value the model still
    // holds.
    closeEditor(ed, ok ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
    // Left on, the flag would make the next row change in currentChanged turn back although
    // nothing was refused then.
    editRejected_ = false;
    return ok;
}

void DbGrid::reportFailure()
{
    // A data set that gives no reason produces no message box.
    if (dataSet_ && !dataSet_->lastError().isEmpty())
        Prompter::instance().message(dataSet_->lastError(), {}, Prompter::Icon::Critical);
}

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // AllEditTriggers is what Qt passes when code calls edit(index), so such a call counts as
    // opening whatever triggers are set.
    bool opening = trigger == QAbstractItemView::AllEditTriggers
                   || (trigger != QAbstractItemView::NoEditTriggers && (editTriggers() & trigger));
    if (opening && trigger == QAbstractItemView::AnyKeyPressed) {
        auto* ke = dynamic_cast<QKeyEvent*>(event);
        // Only a printable character starts an edit. Without this test an arrow key or Ctrl with a
        // letter would put the data set into its edit state with no text typed.
        opening = ke && !ke->text().isEmpty() && ke->text().at(0).isPrint()
                  && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }
    if (opening && index.isValid() && (model_->flags(index) & Qt::ItemIsEditable) && dataSet_
        && state() != QAbstractItemView::EditingState) {
        // The data set goes into its edit state before the editor opens, on the record of this
        // row. A refusal at either step returns false, and no editor appears that could not be
        // saved. In Edit or Insert state there is nothing left to prepare.
        if (dataSet_->state() == DataSet::State::Browse) {
            if (!autoEdit_)
                return false;
            if (dataSet_->recNo() != index.row() + 1 && !dataSet_->setRecNo(index.row() + 1))
                return false;
            if (!dataSet_->edit()) {
                reportFailure();
                return false;
            }
        }
    }
    return QTableView::edit(index, trigger, event);
}

// --- keys and mouse ----------------------------------------------------------------------------------

bool DbGrid::canEditRows() const
{
    // The key handlers call appendOnDown, deleteCurrent and clearCurrentCell only after this test;
    // those use dataSet_ without checking it.
    return !readOnly_ && dataSet_ && dataSet_->isActive() && !dataSet_->isReadOnly();
}

void DbGrid::moveToNextCell()
{
    QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    for (int c = cur.column() + 1; c < columns_.size(); ++c)
        if (!isColumnHidden(c)) {
            setCurrentIndex(model_->index(cur.row(), c));
            return;
        }
    // After the last shown column the move goes on to the first one of the next row, and row
    // handling is then left to currentChanged. On the last cell of the grid nothing moves.
    const int first = firstVisibleColumn();
    if (cur.row() + 1 < model_->rowCount() && first >= 0)
        setCurrentIndex(model_->index(cur.row() + 1, first));
}

void DbGrid::appendOnDown()
{
    // An untouched new row is already waiting for input, so holding Down does not pile up empty
    // rows.
    if (dataSet_->state() == DataSet::State::Insert && !dataSet_->isModified())
        return;
    // The typed text has to be in the record before checkBrowseMode settles the record; the other
    // way round it would be left out.
    if (!commitEditor())
        return;
    if (!dataSet_->checkBrowseMode()) {
        reportFailure();
        return;
    }
    dataSet_->append();
}

void DbGrid::deleteCurrent()
{
    if (dataSet_->isEmpty())
        return;
    if (confirmDelete_
        && Prompter::instance().ask(texts::confirmDelete(), texts::warningCaption(),
                                    {Prompter::Button::Yes, Prompter::Button::No}, Prompter::Icon::Warning,
                                    Prompter::Button::No)
               != Prompter::Button::Yes)
        return;
    // The text is dropped, not committed: the row is about to go, and a refused value must not
    // stand in the way of deleting it.
    if (activeEditor_ && state() == QAbstractItemView::EditingState)
        closeEditor(activeEditor_, QAbstractItemDelegate::RevertModelCache);
    // A new row was never saved, so cancelling it is all the deleting it needs; going on to
    // remove() would take a different, saved record.
    if (dataSet_->state() == DataSet::State::Insert) {
        dataSet_->cancel();
        return;
    }
    // The pending changes are given up first, so that remove() works on the saved record in browse
    // state.
    if (dataSet_->state() == DataSet::State::Edit)
        dataSet_->cancel();
    if (!dataSet_->remove())
        reportFailure();
}

// The one way to the picker for the painted button, the editor's "..." action and the picker keys.
// What was typed is committed first, so the receiver of editButtonClicked sees it; when it is
// refused, no signal is sent.
void DbGrid::clickEditButton()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || cur.column() >= columns_.size() || !columns_[cur.column()].hasEditButton)
        return;
    if (!commitEditor())
        return;
    // The receiver works on the data set's current record, so that must be the row whose button
    // was used.
    if (dataSet_ && dataSet_->recNo() != cur.row() + 1)
        dataSet_->setRecNo(cur.row() + 1);
    Q_EMIT editButtonClicked(columns_[cur.column()].fieldName);
}

void DbGrid::clearCurrentCell()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || !(model_->flags(cur) & Qt::ItemIsEditable) || !autoEdit_)
        return;
    if (state() == QAbstractItemView::EditingState)
        return;  // the editor has the key
    if (dataSet_->recNo() != cur.row() + 1 && !dataSet_->setRecNo(cur.row() + 1))
        return;
    if (dataSet_->state() == DataSet::State::Browse && !dataSet_->edit()) {
        reportFailure();
        return;
    }
    editRejected_ = false;
    // Clears the cell by writing an empty text, the same path as an emptied editor. The row stays
    // in its edit state and is saved when it is left.
    model_->setData(cur, QString(), Qt::EditRole);
    viewport()->update();
}

QString DbGrid::copyText() const
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return {};
    // Copies the text as shown, not the stored value: one cell, or with row selection the shown
    // cells of the row joined by tabs, which pasteText splits again.
    if (!rowSelect_)
        return cur.data(Qt::DisplayRole).toString();
    QStringList cells;
    for (int c = 0; c < columns_.size(); ++c)
        if (!isColumnHidden(c))
            cells << model_->index(cur.row(), c).data(Qt::DisplayRole).toString();
    return cells.join(QLatin1Char('\t'));
}

int DbGrid::pasteText(const QString& text)
{
    const QModelIndex start = currentIndex();
    if (!start.isValid() || !canEditRows() || !autoEdit_ || !commitEditor())
        return 0;
    // Both kinds of line end are brought to one first; otherwise a carriage return would stay on
    // the last cell of each line.
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // a spreadsheet ends its copy with a line break
    // The shown columns from the current one on, in the order they are shown.
    QVector<int> targets;
    for (int c = start.column(); c < columns_.size(); ++c)
        if (!isColumnHidden(c))
            targets << c;
    // The row being edited is saved first, as leaving it would.
    if (dataSet_->state() != DataSet::State::Browse && !dataSet_->post()) {
        reportFailure();
        return 0;
    }
    // Each line is saved as a row of its own, so the count returned is right even when a later
    // line fails: the rows before it stay saved.
    int saved = 0;
    int row = start.row();
    for (const QString& line : std::as_const(lines)) {
        // Pasting fills existing rows and adds none: three lines pasted from the ninth of ten rows
        // save two, and the third is dropped.
        if (row >= model_->rowCount())
            break;
        const QStringList cells = line.split(QLatin1Char('\t'));
        {
            // Moves the record without the view following each row; the view is lined up once,
            // after the loop.
            QScopedValueRollback<bool> guard(syncing_, true);
            if (!dataSet_->setRecNo(row + 1))
                break;
        }
        if (!dataSet_->edit()) {
            reportFailure();
            break;
        }
        bool ok = true;
        // Surplus cells on a line are dropped, and a short line leaves the remaining columns as
        // they were.
        for (int i = 0; i < cells.size() && i < targets.size() && ok; ++i) {
            const QModelIndex idx = model_->index(row, targets[i]);
            // A column that cannot be edited still uses up its cell, so the values after it land
            // in the right columns.
            if (model_->flags(idx) & Qt::ItemIsEditable)
                ok = model_->setData(idx, cells[i].trimmed(), Qt::EditRole);
        }
        if (ok && !dataSet_->post()) {
            reportFailure();
            ok = false;
        }
        if (!ok) {
            // setData may have raised the flag; left on, it would turn back the user's next move
            // to another row.
            editRejected_ = false;
            dataSet_->cancel();
            break;
        }
        ++saved;
        ++row;
    }
    syncFromDataSetForced();
    return saved;
}

void DbGrid::keyPressEvent(QKeyEvent* event)
{
    // Keypad keys are treated like their twins on the main block: Enter on the number pad also
    // counts as unmodified.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        if (currentIndex().isValid())
            QGuiApplication::clipboard()->setText(copyText());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteText(QGuiApplication::clipboard()->text());
        return;
    }
    // Only reached while no editor has the keyboard; the delegate's event filter handles the same
    // keys for an open editor. value() gives a default column for an index out of range.
    if (isPickerKey(event) && currentIndex().isValid() && columns_.value(currentIndex().column()).hasEditButton) {
        clickEditButton();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (enterAsTab_ && mods == Qt::NoModifier) {
            moveToNextCell();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Gives up the whole row's changes, and a new row with them. While only browsing, Escape
        // goes on to the base class.
        if (dataSet_ && (dataSet_->state() == DataSet::State::Edit || dataSet_->state() == DataSet::State::Insert)) {
            dataSet_->cancel();
            syncFromDataSetForced();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && canEditRows()) {
            if (newRowsAtEnd_) {
                appendOnDown();
                return;
            }
            // The row being edited has to be settled before another is inserted. With
            // newRowsAtEnd_ on, appendOnDown has done the same by this point.
            if (!dataSet_->checkBrowseMode()) {
                reportFailure();
                return;
            }
            dataSet_->insert();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier && canEditRows()) {
            deleteCurrent();
            return;
        }
        // Not with row selection: there a whole row is highlighted, and emptying one cell of it
        // would surprise the user.
        if (mods == Qt::NoModifier && !rowSelect_ && canEditRows()) {
            clearCurrentCell();
            return;
        }
        break;
    case Qt::Key_Down:
        // Down on the last row starts a new one, but only where rows are typed in: a grid with
        // both autoEdit_ and newRowsAtEnd_ off just stays there.
        if (mods == Qt::NoModifier && canEditRows() && (autoEdit_ || newRowsAtEnd_) && currentIndex().isValid()
            && currentIndex().row() == model_->rowCount() - 1) {
            appendOnDown();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool DbGrid::editButtonShown(const QModelIndex& index) const
{
    // Only the current cell has a button, so the first click on another cell selects it and a
    // second one can open the picker.
    return index.isValid() && index.column() < columns_.size() && columns_[index.column()].hasEditButton
           && index == currentIndex();
}

QRect DbGrid::editButtonRect(const QRect& cellRect) const
{
    const int w = qMin(18, cellRect.width() / 2);
    // right() is the last pixel inside the cell, hence the + 1: a cell from 0, 100 wide, has
    // right() 99 and its button covers 82 to 99. A cell 20 wide gives the button only 10, so some
    // text stays visible.
    return QRect(cellRect.right() - w + 1, cellRect.top(), w, cellRect.height());
}

void DbGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    // Tested before the base class handles the press, which may make this cell the current one.
    // Afterwards a click that only selects the cell would look like a click on its button.
    pressWasOnCurrent_ = editButtonShown(idx) && editButtonRect(visualRect(idx)).contains(event->position().toPoint());
    QTableView::mousePressEvent(event);
}

void DbGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const bool onButton = pressWasOnCurrent_;
    pressWasOnCurrent_ = false;
    QTableView::mouseReleaseEvent(event);
    if (onButton) {
        const QModelIndex idx = indexAt(event->position().toPoint());
        // Press and release must both be on the button, so dragging off it before letting go calls
        // the picker off.
        if (editButtonShown(idx) && editButtonRect(visualRect(idx)).contains(event->position().toPoint()))
            clickEditButton();
    }
}

bool DbGrid::isInside(QWidget* w) const
{
    // A null widget, which Qt reports when the focus leaves the application, ends the loop at once
    // and counts as outside.
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

void DbGrid::onFocusChanged(QWidget* old, QWidget* now)
{
    // Sent only when the focus comes from outside; going from the grid to its editor and back is
    // not entering.
    if (isInside(now) && !isInside(old))
        Q_EMIT entered();
}

// --- geometry ---------------------------------------------------------------------------------------

void DbGrid::updateGeometries()
{
    if (!footer_) {  // during construction
        QTableView::updateGeometries();
        return;
    }
    // Changing the viewport margins below resizes the viewport and comes back here; without this
    // test the calls would nest.
    if (inGeometry_)
        return;
    inGeometry_ = true;
    QTableView::updateGeometries();
    const int fh = isFooterVisible() ? fontMetrics().height() + 8 : 0;
    if (fh > 0) {
        // The base class has just set the margins for the headers. Only the bottom one is
        // replaced, which makes room for the footer.
        const QMargins m = viewportMargins();
        setViewportMargins(m.left(), m.top(), m.right(), fh);
        // The base class sized the scroll range for the viewport without the footer.
        const int vh = viewport()->height();
        verticalScrollBar()->setPageStep(vh);
        // Scrolling is by pixel, so the range is the height that does not fit: 50 rows of 20 are
        // 1000, and a viewport of 300 leaves 700. With the base's range the last row could not be
        // scrolled clear of the footer.
        verticalScrollBar()->setRange(0, qMax(0, verticalHeader()->length() - vh));
        const QRect vr = viewport()->geometry();
        // Starts one pixel below the viewport's last line and has its width, so the header's
        // viewport positions can be used unchanged in the footer's paintEvent.
        footer_->setGeometry(vr.left(), vr.bottom() + 1, vr.width(), fh);
        footer_->show();
        footer_->raise();
    } else {
        footer_->hide();
    }
    inGeometry_ = false;
}

void DbGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange && footer_)
        applySectionLayout();  // row and footer heights follow the font
}

void DbGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only sideways scrolling moves the totals; scrolling up or down leaves the footer as it is.
    if (dx && footer_)
        footer_->update();
}

}  // namespace pw
