/*
 * Shows the rows of a data set as a tree grouped by chosen fields, with sums on each group line, a
 * footer closing each group and a grand total at the end. Dragging a column header to the panel,
 * or clicking or dragging a chip there, changes the group list through setGroupFields(), which
 * rebuilds the tree. rebuild() has walkLines() produce the lines depth first and enters them in
 * the model; lines() uses the same walk for a flat list. Texts of data rows are read from the data
 * set when the view asks, so later changes to records queue a rebuild to bring sums and groups up
 * to date.
 */
#include "ui/GroupingGrid.h"

#include "store/DataSet.h"
#include "ui/core/FieldInput.h"

#include <QApplication>
#include <QCollator>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractItemModel>
#include <QBrush>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>

namespace pw {

namespace {
// Marks drags that carry a field name in UTF-8. Headers and chips both use it, and the panel
// accepts a drag only when this format is present.
const QString kMime = QStringLiteral("application/x-pw-group-field");
}

// The strip above the tree, with one chip per group field or a hint when there is none. It keeps
// no group list of its own: drops and clicks go to the grid, which calls refresh() with the new
// list.
class GroupPanel : public QWidget {
public:
    explicit GroupPanel(GroupingGrid* grid) : QWidget(grid), grid_(grid)
    {
        setObjectName(QStringLiteral("groupPanel"));
        setAcceptDrops(true);
        setMinimumHeight(28);
        layout_ = new QHBoxLayout(this);
        layout_->setContentsMargins(4, 2, 4, 2);
        hint_ = new QLabel(this);
        hint_->setObjectName(QStringLiteral("groupPanelHint"));
        layout_->addWidget(hint_);
        layout_->addStretch(1);
    }
    void setHint(const QString& h) { hint_->setText(h); }
    void refresh(const QStringList& groups)
    {
        // Later: the chip may be the one whose click or drag is being handled right now.
        for (QToolButton* b : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A chip remains a child of the panel until its deferred deletion. Without its object
            // name and groupField property it can't be mistaken for the new chip of the same field
            // in the meantime.
            layout_->removeWidget(b);
            b->hide();
            b->setObjectName(QString());
            b->removeEventFilter(this);
            b->setProperty("groupField", QVariant());
            b->deleteLater();
        }
        hint_->setVisible(groups.isEmpty());
        // Chips are inserted from layout position 0, ahead of the hint label and the stretch that
        // the constructor added.
        int pos = 0;
        for (const QString& f : groups) {
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("group_") + f);
            b->setText(grid_->titleOf(f) + QStringLiteral(" ×"));
            b->setToolTip(QStringLiteral("单击取消分组，拖动改变分组次序"));
            b->setProperty("groupField", f);
            b->installEventFilter(this);
            // The field name is captured by value, since the list passed in may be gone when the
            // chip is clicked. The click ends in another refresh(), which replaces this chip.
            QObject::connect(b, &QToolButton::clicked, grid_, [g = grid_, f] { g->removeGroupField(f); });
            layout_->insertWidget(pos++, b);
        }
    }

    // Where a field dropped at x goes among the chips: before the first chip whose middle is right of x.
    int dropIndex(int x) const
    {
        int i = 0;
        for (int k = 0; k < layout_->count(); ++k) {
            // The hint label and the stretch give null here and are not counted. With chip centres
            // at 30, 90 and 150, x = 100 returns 2 and x = 200 returns 3, the place after the last
            // chip.
            auto* b = qobject_cast<QToolButton*>(layout_->itemAt(k)->widget());
            if (!b || !b->property("groupField").isValid())
                continue;
            if (x < b->geometry().center().x())
                return i;
            ++i;
        }
        return i;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(kMime))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(kMime))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        // A header adds its field at the place dropped; a chip moves there.
        grid_->moveGroupField(QString::fromUtf8(e->mimeData()->data(kMime)), dropIndex(e->position().toPoint().x()));
        e->acceptProposedAction();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* chip = qobject_cast<QToolButton*>(watched);
        if (!chip)
            return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            // Kept in the chip's own coordinates, the same as those of the move events it is
            // compared with.
            pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both axes: 6 pixels across and 5 down count as 11.
            // Smaller movements still count as a click, which removes the group.
            if ((me->buttons() & Qt::LeftButton)
                && (me->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                // Releases the button before the drag, because a release on a button that is still
                // down would count as a click and remove the group.
                chip->setDown(false);
                auto* drag = new QDrag(this);
                auto* mime = new QMimeData;
                mime->setData(kMime, chip->property("groupField").toString().toUtf8());
                drag->setMimeData(mime);
                drag->setPixmap(chip->grab());
                // Blocks until the drop is done. A drop on this panel has by then already gone
                // through moveGroupField() and rebuilt the chips, so the chip is not used after
                // this call.
                drag->exec(Qt::MoveAction);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    GroupingGrid* grid_;
    QHBoxLayout* layout_;
    QLabel* hint_;
    QPoint pressPos_;
};

// The tree over the data set's rows: one small entry a line, a data row read from the data set when the view
// asks for it (only the rows it shows); only the group lines and footers keep their texts.
class GroupingModel : public QAbstractItemModel {
public:
    using Kind = GroupingGrid::Line::Kind;
    // Entries refer to each other by their index in entries_, and the same number is the
    // internalId of the model's indexes. No pointers are kept, so the vectors may grow while the
    // tree is being built.
    struct Entry {
        qint32 parent = 0;     // the entry of the group it sits in; 0: the top level
        qint32 row = 0;        // among its parent's lines
        qint32 ref = 0;        // Data: the data set's row; Group and Footer: the index of its texts
        qint32 children = -1;  // Group and the top level: the index of its list of lines
        Kind kind = Kind::Data;
    };

    explicit GroupingModel(GroupingGrid* grid) : QAbstractItemModel(grid), grid_(grid) {}

    // Starts a model reset that end() must close. The caller fills the model, and may change the
    // visible columns, between the two calls.
    void begin()
    {
        beginResetModel();
        entries_.clear();
        texts_.clear();
        lists_.clear();
        // Entry 0 is the invisible root and owns list 0. Because of it, a parent of 0 means the
        // top level everywhere in this class.
        entries_.push_back(Entry{0, 0, 0, 0, Kind::Group});  // the top level
        lists_.emplace_back();
        dataRows_ = 0;
    }
    // Adds a line under the parent entry; its index.
    qint32 add(qint32 parent, Kind kind, qint32 ref)
    {
        // parent must be 0 or the id of a Group, as other lines have no list. After begin(), a
        // first group gets id 1 and list 1, and a data row added under it gets id 2 and row 0 in
        // that list.
        auto& list = lists_[size_t(entries_[size_t(parent)].children)];
        Entry e{parent, qint32(list.size()), ref, -1, kind};
        if (kind == Kind::Group) {
            e.children = qint32(lists_.size());
            lists_.emplace_back();
        } else if (kind == Kind::Data) {
            ++dataRows_;
        }
        const qint32 id = qint32(entries_.size());
        entries_.push_back(e);
        // The list is looked up again because emplace_back() above may have moved lists_, which
        // leaves the reference list invalid.
        lists_[size_t(entries_[size_t(parent)].children)].push_back(id);
        return id;
    }
    // Returns the number to pass as ref when the Group or Footer line is added.
    qint32 addTexts(QStringList cells)
    {
        texts_.push_back(std::move(cells));
        return qint32(texts_.size() - 1);
    }
    void end() { endResetModel(); }
    void clearAll()
    {
        begin();
        end();
    }

    const std::vector<Entry>& entries() const { return entries_; }
    const QStringList& textsOf(const Entry& e) const { return texts_[size_t(e.ref)]; }
    int dataRows() const { return dataRows_; }
    QModelIndex indexOf(qint32 id) const
    {
        // Qt stands for the root with an invalid index, so entry 0 must not get a real one.
        // Parents are given in column 0, the column that carries the children.
        return id == 0 ? QModelIndex() : createIndex(entries_[size_t(id)].row, 0, quintptr(id));
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // An invalid parent means the top level, entry 0.
        const qint32 p = parent.isValid() ? qint32(parent.internalId()) : 0;
        if (entries_.empty() || column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
            return {};
        const Entry& pe = entries_[size_t(p)];
        if (pe.children < 0 || row < 0 || size_t(row) >= lists_[size_t(pe.children)].size())
            return {};
        // The entry's id travels in the index, and parent() and data() find the entry again from
        // it whatever the column.
        return createIndex(row, column, quintptr(lists_[size_t(pe.children)][size_t(row)]));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        return indexOf(entries_[size_t(child.internalId())].parent);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // entries_ is empty until the grid's first rebuild, when not even the root exists. Only
        // column 0 has children, as Qt expects of a tree model.
        if (entries_.empty() || (parent.isValid() && parent.column() != 0))
            return 0;
        const Entry& e = entries_[size_t(parent.isValid() ? parent.internalId() : 0)];
        return e.children < 0 ? 0 : int(lists_[size_t(e.children)].size());
    }
    // Follows visible_, which rebuild() changes between begin() and end(), so the view learns of a
    // new column count through the reset.
    int columnCount(const QModelIndex& = {}) const override { return int(grid_->visible_.size()); }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.column() >= columnCount())
            return {};
        const Entry& e = entries_[size_t(index.internalId())];
        // Two steps lead from a tree column to its definition. With columns 0, 1 and 2 and the
        // middle one hidden, visible_ is {0, 2} and tree column 1 shows columns_[2].
        const DbGridColumn& col = grid_->columns_[grid_->visible_[index.column()]];
        switch (role) {
        case Qt::DisplayRole:
            // value() gives an empty text when the line has fewer cells than there are columns.
            if (e.kind != Kind::Data)
                return textsOf(e).value(index.column());
            // A row that left the data set since the tree was built: the rebuild that follows shows the rest.
            if (!grid_->dataSet_ || !grid_->dataSet_->isActive() || e.ref >= grid_->dataSet_->recordCount())
                return {};
            return grid_->cellText(e.ref, col);
        case Qt::TextAlignmentRole:
            // A group's caption keeps the view's default alignment, even if the first column is
            // set to align its values otherwise.
            if (e.kind == Kind::Group && index.column() == 0)
                return {};
            return QVariant::fromValue(col.alignment);
        case Qt::FontRole:
            if (e.kind == Kind::Data)
                return {};
            return e.kind == Kind::Group ? grid_->boldFont() : grid_->italicFont();
        case Qt::BackgroundRole:
            if (e.kind == Kind::Footer)
                return QBrush(QColor(236, 236, 236));
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        const DbGridColumn& col = grid_->columns_[grid_->visible_[section]];
        if (role == Qt::DisplayRole)
            return grid_->titleOf(col.fieldName);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(col.titleAlignment);
        return {};
    }

private:
    GroupingGrid* grid_;
    std::vector<Entry> entries_;
    std::vector<QStringList> texts_;
    std::vector<std::vector<qint32>> lists_;
    int dataRows_ = 0;
};

GroupingGrid::GroupingGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panel_ = new GroupPanel(this);
    band_ = new QLabel(this);
    band_->setObjectName(QStringLiteral("band"));
    band_->setAlignment(Qt::AlignCenter);
    band_->setFrameShape(QFrame::StyledPanel);
    band_->hide();
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("tree"));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(false);
    model_ = new GroupingModel(this);
    tree_->setModel(model_);
    // Sections stay put, so dragging a header is free to mean grouping, and a logical section
    // number is also a position in visible_.
    tree_->header()->setSectionsMovable(false);
    // Mouse events of a header arrive at its viewport, so the filter has to sit there and not on
    // the header itself.
    tree_->header()->viewport()->installEventFilter(this);
    layout->addWidget(panel_);
    layout->addWidget(band_);
    layout->addWidget(tree_, 1);
    refreshPanel();
}

GroupingGrid::~GroupingGrid()
{
    // The model reads this grid's columns: the view (destroyed after this body) must no longer ask it.
    tree_->setModel(nullptr);
}

void GroupingGrid::setDataSet(DataSet* dataSet)
{
    // Also needed when the same data set is set again: without it each signal would be connected
    // twice.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet) {
        // Gathers a burst of changes into one rebuild. Fifty recordChanged signals sent in one go
        // start one timer, which fires when control is back in the event loop; the timer is tied
        // to this grid and dies with it.
        auto queue = [this] {
            if (rebuildQueued_)
                return;
            rebuildQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                // A direct rebuild() in the meantime has cleared the flag, and then there is
                // nothing left to do.
                if (rebuildQueued_)
                    rebuild();
            });
        };
        // A reset is followed at once, not queued, since all row numbers held in the tree may be
        // out of date.
        connect(dataSet, &DataSet::reset, this, &GroupingGrid::rebuild);
        connect(dataSet, &DataSet::recordChanged, this, queue);
        connect(dataSet, &DataSet::rowInserted, this, queue);
        connect(dataSet, &DataSet::rowRemoved, this, queue);
        connect(dataSet, &QObject::destroyed, this, [this] {
            // Cleared before rebuild(), which then leaves an empty tree and does not touch the
            // object being destroyed.
            dataSet_ = nullptr;
            rebuild();
        });
    }
    rebuild();
}

DataSet* GroupingGrid::dataSet() const
{
    return dataSet_.data();
}

void GroupingGrid::setColumns(const QVector<DbGridColumn>& columns)
{
    columns_ = columns;
    // visible_ holds positions in columns_, so it has to be recomputed before the view asks for
    // cells again.
    rebuild();
}

const QVector<DbGridColumn>& GroupingGrid::columns() const
{
    return columns_;
}

void GroupingGrid::setSummaryFields(const QStringList& fieldNames)
{
    summary_ = fieldNames;
    rebuild();
}

void GroupingGrid::setBandTitle(const QString& title)
{
    band_->setText(title);
    band_->setVisible(!title.isEmpty());
}

void GroupingGrid::setPanelHint(const QString& hint)
{
    panel_->setHint(hint);
}

void GroupingGrid::setOrderKey(const QString& fieldName, OrderKey key)
{
    // An empty key takes the field's special order away. Names are stored in lower case because
    // walkLines() looks them up that way.
    if (key)
        orderKeys_.insert(fieldName.toLower(), std::move(key));
    else
        orderKeys_.remove(fieldName.toLower());
    rebuild();
}

void GroupingGrid::setGroupFields(const QStringList& fieldNames)
{
    // Repeated names are dropped without regard to case and the first spelling is kept: Dept,
    // dept, Year becomes Dept, Year. A second level on the same field would only repeat the group
    // above it.
    groups_.clear();
    for (const QString& f : fieldNames)
        if (!groups_.contains(f, Qt::CaseInsensitive))
            groups_ << f;
    refreshPanel();
    rebuild();
    // Sent after the rebuild, so a listener that calls lines() or view() already sees the new
    // grouping.
    Q_EMIT groupingChanged(groups_);
}

QStringList GroupingGrid::groupFields() const
{
    return groups_;
}

void GroupingGrid::addGroupField(const QString& fieldName)
{
    if (fieldName.isEmpty() || groups_.contains(fieldName, Qt::CaseInsensitive))
        return;
    setGroupFields(groups_ + QStringList{fieldName});
}

// index is a place among the chips as they stand before the move, as dropIndex() counts them. A
// field not yet in the list is inserted there, a listed one is moved.
void GroupingGrid::moveGroupField(const QString& fieldName, int index)
{
    if (fieldName.isEmpty())
        return;
    QStringList g = groups_;
    int from = -1;
    for (int i = 0; i < g.size() && from < 0; ++i)
        if (g[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            from = i;
    // With A, B, C and A dropped at index 2, removing A leaves B, C and the index becomes 1, which
    // gives B, A, C.
    if (from >= 0) {
        g.removeAt(from);
        if (index > from)
            --index;  // the chip itself no longer counts
    }
    // The bound turns an index beyond the end into the last place. A listed field keeps the
    // spelling it has in groups_, so that the comparison below sees a drop on its own place as no
    // change.
    g.insert(qBound(0, index, int(g.size())), from >= 0 ? groups_.at(from) : fieldName);
    if (g != groups_)
        setGroupFields(g);
}

void GroupingGrid::removeGroupField(const QString& fieldName)
{
    QStringList g = groups_;
    g.removeIf([&](const QString& s) { return s.compare(fieldName, Qt::CaseInsensitive) == 0; });
    if (g != groups_)
        setGroupFields(g);
}

QTreeView* GroupingGrid::view() const
{
    return tree_;
}

// Takes the first name found: the column's title, then the field's label, then the field's name.
// If the data set lacks the field, or none is attached, the name passed in comes back.
QString GroupingGrid::titleOf(const QString& fieldName) const
{
    for (const DbGridColumn& c : columns_)
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0 && !c.title.isEmpty())
            return c.title;
    if (dataSet_)
        if (const Field* f = dataSet_->findField(fieldName))
            return f->label.isEmpty() ? f->name : f->label;
    return fieldName;
}

QStringList GroupingGrid::headerTitles() const
{
    QStringList out;
    for (int i : visible_)
        out << titleOf(columns_[i].fieldName);
    return out;
}

// Needs an attached data set, which the callers here check first. A column whose field the data
// set lacks stays blank.
QString GroupingGrid::cellText(int row, const DbGridColumn& col) const
{
    const Field* f = dataSet_->findField(col.fieldName);
    if (!f)
        return {};
    // Without a format of its own the column shows the data set's text for the value; otherwise
    // the raw value is formatted anew.
    if (col.displayFormat.isEmpty())
        return dataSet_->displayTextAt(row, col.fieldName);
    return fieldDisplayText(*f, dataSet_->valueAt(row, col.fieldName), col.displayFormat);
}

QString GroupingGrid::sumText(const DbGridColumn& col, double sum) const
{
    // The footer format wins over the column's display format, and that over the field's.
    QString fmt = !col.footerFormat.isEmpty() ? col.footerFormat : col.displayFormat;
    const Field* f = dataSet_ ? dataSet_->findField(col.fieldName) : nullptr;
    if (fmt.isEmpty() && f)
        fmt = f->displayFormat;
    // Fifteen significant digits hide the rounding noise of adding doubles: 0.1 + 0.2 shows as
    // 0.3.
    if (fmt.isEmpty() || !f)
        return QString::number(sum, 'g', 15);
    // A copy of the field with type Double, so that the sum is formatted as the double it is,
    // whatever type the field's single values have.
    Field plain = *f;
    plain.type = QMetaType::Double;
    return fieldDisplayText(plain, sum, fmt);
}

void GroupingGrid::refreshPanel()
{
    panel_->refresh(groups_);
}

namespace {

struct Node {
    QString text;           // group value as shown
    QVariant key;           // for ordering
    std::vector<int> rows;  // leaf rows (innermost level)
    std::vector<std::unique_ptr<Node>> children;
};

// Texts in the order of a Chinese dictionary (by pinyin), numbers by value, empty values first.
bool lessKey(const QCollator& collator, const QVariant& a, const QVariant& b)
{
    // When just one of the two is null it comes first. Two nulls go on to the comparisons below
    // and come out equal.
    if (a.isNull() != b.isNull())
        return a.isNull();
    // Compared by value only when both are numbers, so 9 comes before 10; as texts they would
    // stand the other way round. A number against a text is compared as text.
    const bool na = isNumericType(a.typeId()), nb = isNumericType(b.typeId());
    if (na && nb)
        return a.toDouble() < b.toDouble();
    return collator.compare(a.toString(), b.toString()) < 0;
}

}  // namespace

// Builds the whole tree afresh. The order matters: lines and visible columns change inside the
// model reset, while widths, spans and expansion need the finished model.
void GroupingGrid::rebuild()
{
    // Cleared first, so that a timer still waiting finds nothing to do.
    rebuildQueued_ = false;
    model_->begin();
    visible_.clear();
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].visible)
            visible_ << i;
    std::vector<qint32> spanned;  // group lines without sums: their caption reads across the whole line
    if (dataSet_ && dataSet_->isActive()) {
        // A line of level n sits n deep: under the group lines of levels 0 … n-1 above it.
        std::vector<qint32> parents;
        // Cuts the chain of open groups to the level of the new line and returns the innermost one
        // left, or 0 for the root. With groups Year and Dept, a Dept footer has level 2 and stays
        // in its Dept; the next Dept has level 1 and goes under Year; the grand total has level 0
        // and goes to the root.
        const auto under = [&](int level) {
            while (int(parents.size()) > level)
                parents.pop_back();
            return parents.empty() ? 0 : parents.back();
        };
        walkLines([&](int row, int level) { model_->add(under(level), Line::Kind::Data, row); },
                  [&](Line&& l) {
                      const qint32 parent = under(l.level);
                      bool sums = false;
                      // Starts at 1 because cell 0 of a group line holds its caption, not a sum.
                      for (int c = 1; c < l.cells.size(); ++c)
                          sums = sums || !l.cells[c].isEmpty();
                      const Line::Kind kind = l.kind;
                      const qint32 id = model_->add(parent, kind, model_->addTexts(std::move(l.cells)));
                      if (kind == Line::Kind::Group) {
                          // The lines that follow one level deeper belong to this group until
                          // under() cuts it off.
                          parents.push_back(id);
                          if (!sums)
                              spanned.push_back(id);
                      }
                  });
    }
    model_->end();
    for (int c = 0; c < visible_.size(); ++c) {
        const DbGridColumn& col = columns_[visible_[c]];
        tree_->setColumnWidth(c, col.width > 0 ? col.width : 64);
    }
    refreshPanel();
    if (!dataSet_ || !dataSet_->isActive())
        return;
    // Comes after the plain widths set above and widens them where titles or texts need it. With
    // no open data set only the plain widths apply.
    fitColumns();
    // With sums to show, a group's caption ("款号: K1 (3)") keeps to the first column, made wide enough for it.
    for (const qint32 id : spanned) {
        // Spans are set on indexes of the finished model and are lost with each reset, so every
        // rebuild sets them again.
        const QModelIndex at = model_->indexOf(id);
        tree_->setFirstColumnSpanned(at.row(), at.parent(), true);
    }
    // Opens the top groups and leaves deeper ones closed. The reset has dropped what was expanded
    // before, so each rebuild comes back to this state.
    if (!groups_.isEmpty())
        tree_->expandToDepth(0);
}

QFont GroupingGrid::boldFont() const
{
    QFont f = tree_->font();
    f.setBold(true);
    return f;
}

QFont GroupingGrid::italicFont() const
{
    QFont f = tree_->font();
    f.setItalic(true);
    return f;
}

// Every cell whole: a column is at least its set width and as wide as its title and its widest text, and the
// first column also holds the indent of the deepest line (the rows sit under every group level), so that
// neither the month in the first column nor a large sum in the last is cut. Every group line and footer is
// measured; the rows on a sample spread over the list (the longest texts of a large month are its sums).
void GroupingGrid::fitColumns()
{
    // The style's text margin on both sides of the cell, plus 4 pixels to spare.
    const int margin = 2 * (tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1) + 4;
    const QFontMetrics plainMetrics(tree_->font());
    const QFontMetrics italicMetrics(italicFont());
    const QFontMetrics boldMetrics(boldFont());
    const QFontMetrics headerMetrics(tree_->header()->font());
    QVector<int> widths(visible_.size());
    for (int c = 0; c < visible_.size(); ++c) {
        const DbGridColumn& col = columns_[visible_[c]];
        widths[c] =
            qMax(col.width > 0 ? col.width : 64, headerMetrics.horizontalAdvance(titleOf(col.fieldName)) + 2 * margin);
    }
    // A tree that shows branch marks for its top level indents that level by one step too.
    const int rootIndent = tree_->rootIsDecorated() ? 1 : 0;
    // Only column 0 bears the indent. With an indentation of 20, a line of level 2 in a tree with
    // a decorated root needs 20 * (2 + 1) = 60 pixels on top of its text and margin.
    const auto measure = [&](const QFontMetrics& fm, int level, int c, const QString& text) {
        if (!text.isEmpty())
            widths[c] = qMax(widths[c], fm.horizontalAdvance(text) + margin
                                            + (c == 0 ? tree_->indentation() * (level + rootIndent) : 0));
    };
    // Levels follow from the parents: an entry sits one deeper than the group it is in.
    const auto& entries = model_->entries();
    // One forward pass is enough because add() needs the parent's id, so a parent always stands
    // before its lines in entries_.
    std::vector<int> level(entries.size(), 0);
    // Rounded up, so that at most kWidthSampleRows rows are measured. For a sample size of 300,
    // 1000 rows give step 4 and 250 measured rows; up to 300 rows, each one is measured.
    const int step = qMax(1, (model_->dataRows() + kWidthSampleRows - 1) / kWidthSampleRows);
    int dataSeen = 0;
    // Entry 0 is the root and has no texts.
    for (size_t i = 1; i < entries.size(); ++i) {
        const GroupingModel::Entry& e = entries[i];
        level[i] = e.parent == 0 ? 0 : level[size_t(e.parent)] + 1;
        if (e.kind == Line::Kind::Data) {
            if (dataSeen++ % step != 0)
                continue;
            for (int c = 0; c < visible_.size(); ++c)
                measure(plainMetrics, level[i], c, cellText(e.ref, columns_[visible_[c]]));
            continue;
        }
        const QStringList& cells = model_->textsOf(e);
        const QFontMetrics& fm = e.kind == Line::Kind::Footer ? italicMetrics : boldMetrics;
        for (int c = 0; c < cells.size() && c < widths.size(); ++c)
            measure(fm, level[i], c, cells[c]);
    }
    for (int c = 0; c < widths.size(); ++c)
        tree_->setColumnWidth(c, widths[c]);
}

// The same lines in the same order as the tree, but flat, with the depth in level and the texts of
// data rows filled in. Cells stand for the visible columns only, as in the sum lines from
// walkLines().
QVector<GroupingGrid::Line> GroupingGrid::lines() const
{
    QVector<Line> out;
    walkLines(
        [&](int row, int level) {
            Line l{Line::Kind::Data, level, {}};
            for (int i = 0; i < columns_.size(); ++i)
                if (columns_[i].visible)
                    l.cells << cellText(row, columns_[i]);
            out << l;
        },
        [&](Line&& l) { out << std::move(l); });
    return out;
}

// Calls data for each row and sums for each group line and footer, in reading order. For one group
// field with two rows in A and one in B: group A, two rows, footer, group B, one row, footer,
// grand total.
void GroupingGrid::walkLines(const std::function<void(int row, int level)>& data,
                             const std::function<void(Line&&)>& sums) const
{
    if (!dataSet_ || !dataSet_->isActive())
        return;
    QVector<int> vis;
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].visible)
            vis << i;
    const int n = dataSet_->recordCount();
    // Group fields the data set lacks are passed over and take no level. If X is missing from A,
    // X, B, then A has level 0 and B has level 1.
    QStringList groups;
    for (const QString& g : groups_)
        if (dataSet_->findField(g))
            groups << g;

    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sums of the rows under the summary columns; label in the first column when that is no sum.
    auto sumLine = [&](Line::Kind kind, const std::vector<int>& rows, int level, const QString& label) {
        Line l{kind, level, {}};
        for (int i : vis) {
            const DbGridColumn& col = columns_[i];
            if (summary_.contains(col.fieldName, Qt::CaseInsensitive)) {
                double s = 0;
                // A null or a value that is no number adds 0.
                for (int r : rows)
                    s += dataSet_->valueAt(r, col.fieldName).toDouble();
                l.cells << sumText(col, s);
            } else {
                l.cells << QString();
            }
        }
        // With no visible column there is still one cell, because the label and the group caption
        // are written to cell 0.
        if (l.cells.isEmpty())
            l.cells << QString();
        // A sum in the first column takes precedence over the label of a footer. On a group line
        // the caption replaces that cell in any case.
        if (l.cells[0].isEmpty())
            l.cells[0] = label;
        return l;
    };

    std::vector<int> allRows(n);
    for (int r = 0; r < n; ++r)
        allRows[r] = r;

    // Depth-first over the group levels; groups ordered by their values.
    std::function<void(const std::vector<int>&, int)> walk = [&](const std::vector<int>& rows, int level) {
        // Below the last group level the rows come out in data set order. Without group fields
        // this happens at once, with all rows at level 0.
        if (level == groups.size()) {
            for (int r : rows)
                data(r, level);
            return;
        }
        const QString& field = groups[level];
        // Buckets stand in the order their values first appear, and index finds a bucket by its
        // folded text. Rows keep their order within a bucket.
        std::vector<std::pair<QVariant, std::vector<int>>> buckets;
        QHash<QString, int> index;
        for (int r : rows) {
            const QVariant v = dataSet_->valueAt(r, field);
            // Upper and lower case fall into one group: Ab and ab share a bucket, which keeps the
            // value of the first row. Null gets a key of its own, so it does not mix with an empty
            // text.
            const QString k = v.isNull() ? QStringLiteral("\x01null") : v.toString().toCaseFolded();
            auto it = index.find(k);
            if (it == index.end()) {
                index.insert(k, int(buckets.size()));
                buckets.push_back({v, {r}});
            } else {
                buckets[it.value()].second.push_back(r);
            }
        }
        // A field with an order key is sorted by the text made from each value, which is computed
        // once per bucket and not at every comparison.
        if (const auto order = orderKeys_.constFind(field.toLower()); order != orderKeys_.cend()) {
            std::vector<std::pair<QString, size_t>> keys;
            for (size_t i = 0; i < buckets.size(); ++i)
                keys.push_back({buckets[i].first.isNull() ? QString() : order.value()(buckets[i].first), i});
            std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
                // Buckets with equal keys fall back to the normal order of their values.
                const int c = a.first.compare(b.first, Qt::CaseInsensitive);
                return c != 0 ? c < 0 : lessKey(collator, buckets[a.second].first, buckets[b.second].first);
            });
            // The buckets are moved only after sorting, because the comparison above still reads
            // their values by index.
            std::vector<std::pair<QVariant, std::vector<int>>> ordered;
            for (const auto& k : keys)
                ordered.push_back(std::move(buckets[k.second]));
            buckets = std::move(ordered);
        } else {
            std::stable_sort(buckets.begin(), buckets.end(),
                             [&](const auto& a, const auto& b) { return lessKey(collator, a.first, b.first); });
        }
        for (const auto& [value, members] : buckets) {
            // All rows of the group share the text of its first row, so a group of Ab and ab is
            // shown in the spelling met first.
            const QString shown = dataSet_->displayTextAt(members.front(), field);
            // The group's own line carries its sums too, so that a collapsed group still shows them.
            Line group = sumLine(Line::Kind::Group, members, level, {});
            group.cells[0] = QStringLiteral("%1: %2 (%3)").arg(titleOf(field), shown).arg(members.size());
            sums(std::move(group));
            walk(members, level + 1);
            // One level deeper than its group line, so the footer sits inside the group after its
            // rows or subgroups and is hidden when the group is collapsed.
            sums(sumLine(Line::Kind::Footer, members, level + 1, QStringLiteral("小计")));
        }
    };
    walk(allRows, 0);
    // An empty data set gets no total line, and so no lines at all.
    if (n > 0)
        sums(sumLine(Line::Kind::Footer, allRows, 0, QStringLiteral("合计")));
}

// Sums the summary fields over the rows matching groupPath, which holds the shown text of one
// value per group level from the outermost inwards. A shorter path covers more rows, an empty one
// all of them, and entries beyond the group levels are ignored.
QString GroupingGrid::footerText(const QStringList& groupPath) const
{
    if (!dataSet_ || !dataSet_->isActive())
        return {};
    std::vector<int> rows;
    const int n = dataSet_->recordCount();
    for (int r = 0; r < n; ++r) {
        bool match = true;
        // Rows are matched by their displayed texts, without regard to case, not by raw value.
        for (int level = 0; level < groupPath.size() && level < groups_.size(); ++level)
            if (dataSet_->displayTextAt(r, groups_[level]).compare(groupPath[level], Qt::CaseInsensitive) != 0) {
                match = false;
                break;
            }
        if (match)
            rows.push_back(r);
    }
    QStringList parts;
    for (const QString& s : summary_) {
        double sum = 0;
        for (int r : rows)
            sum += dataSet_->valueAt(r, s).toDouble();
        // A summary field need not have a column; then its bare name serves and the format comes
        // from the field. Hidden columns are looked at as well. The parts read like Hours=12,
        // Pay=340.
        DbGridColumn col;
        col.fieldName = s;
        for (const DbGridColumn& c : columns_)
            if (c.fieldName.compare(s, Qt::CaseInsensitive) == 0)
                col = c;
        parts << titleOf(s) + QLatin1Char('=') + sumText(col, sum);
    }
    return parts.join(QStringLiteral(", "));
}

// Watches the tree's header for a press followed by enough movement, and starts a drag that the
// panel can take as a new group field.
bool GroupingGrid::eventFilter(QObject* watched, QEvent* event)
{
    QHeaderView* header = tree_->header();
    if (watched == header->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            pressPos_ = me->position().toPoint();
            // A press beside the last section gives -1, and the move branch then starts no drag.
            pressSection_ = header->logicalIndexAt(pressPos_);
        } else if (event->type() == QEvent::MouseMove && pressSection_ >= 0) {
            auto* me = static_cast<QMouseEvent*>(event);
            if ((me->buttons() & Qt::LeftButton)
                && (me->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()
                && pressSection_ < visible_.size()) {
                // Copied out before the drag, since a drop on the panel rebuilds the grid while
                // exec() is still running. The check above covers columns that went away after the
                // press.
                const QString field = columns_[visible_[pressSection_]].fieldName;
                // Cleared before exec(), so that one press starts no more than one drag.
                pressSection_ = -1;
                auto* drag = new QDrag(header);
                auto* mime = new QMimeData;
                mime->setData(kMime, field.toUtf8());
                mime->setText(titleOf(field));
                drag->setMimeData(mime);
                drag->exec(Qt::MoveAction | Qt::CopyAction);
                // Keeps the header from also handling the move that started the drag.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressSection_ = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pw
