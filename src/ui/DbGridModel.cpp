/*
 * Presents a data set to the grid's view as a flat table, reading each cell from the data set when
 * the view asks for it. The model's own share of the state is the row count rows_, which the data
 * set's signals keep in step; the column list and the edit flags live in the grid. Row inserts,
 * row removals and resetRows raise the grid's syncing_ flag while the view adjusts, and call
 * syncFromDataSet once the flag is back. Edits run the other way: setData and setChecked first
 * make the cell's row the current record, then write the value through the data set.
 */
#include "ui/DbGridModel.h"

#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/core/FieldInput.h"
#include "ui/Prompter.h"

#include <QScopedValueRollback>

namespace pw {

DbGridModel::DbGridModel(DbGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

void DbGridModel::setDataSet(DataSet* dataSet)
{
    // Without this the previous data set would go on changing rows_ after the switch.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    beginResetModel();
    dataSet_ = dataSet;
    // An inactive data set counts as empty, so recordCount is asked only of an active one.
    rows_ = (dataSet && dataSet->isActive()) ? dataSet->recordCount() : 0;
    endResetModel();
    if (!dataSet)
        return;
    connect(dataSet, &DataSet::reset, this, &DbGridModel::resetRows);
    connect(dataSet, &DataSet::rowInserted, this, [this](int row) {
        // Keeps the position within what beginInsertRows accepts: with 5 rows, a reported row of 9
        // becomes 5 (append) and -1 becomes 0.
        row = qBound(0, row, rows_);
        {
            // The view moves its current index around the change; that must not move the data set.
            QScopedValueRollback<bool> guard(grid_->syncing_, true);
            beginInsertRows({}, row, row);
            ++rows_;
            endInsertRows();
        }
        // Runs after the inner block so that syncing_ has its former value again before the
        // current record is carried over to the view.
        grid_->footerDirty();
        grid_->syncFromDataSet();
    });
    connect(dataSet, &DataSet::rowRemoved, this, [this](int row) {
        // A row outside the known range means the counts have drifted apart; a full reset rereads
        // them instead of announcing an impossible removal.
        if (row < 0 || row >= rows_) {
            resetRows();
            return;
        }
        {
            QScopedValueRollback<bool> guard(grid_->syncing_, true);
            beginRemoveRows({}, row, row);
            --rows_;
            endRemoveRows();
        }
        grid_->footerDirty();
        grid_->syncFromDataSet();
    });
    connect(dataSet, &DataSet::recordChanged, this, [this](int row) {
        // With no columns the last index would be column -1, which is invalid, so nothing is
        // emitted.
        if (row >= 0 && row < rows_ && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        grid_->footerDirty();
    });
    connect(dataSet, &DataSet::stateChanged, this, [this](DataSet::State st) {
        // Cancelled or saved elsewhere (navigator, screen code): an open cell editor is stale now.
        if (st == DataSet::State::Browse && grid_->activeEditor_ && grid_->state() == QAbstractItemView::EditingState)
            grid_->closeEditor(grid_->activeEditor_, QAbstractItemDelegate::RevertModelCache);
        // A record can leave the set without rowRemoved (cancel of an insert); counts must agree.
        if (dataSet_ && (dataSet_->isActive() ? dataSet_->recordCount() : 0) != rows_)
            resetRows();
        grid_->footerDirty();
        grid_->viewport()->update();
    });
    connect(dataSet, &DataSet::currentChanged, this, [this] { grid_->syncFromDataSet(); });
    // QObject emits destroyed from its own destructor, when the DataSet part is already gone; the
    // rows are therefore dropped without asking the data set anything.
    connect(dataSet, &QObject::destroyed, this, [this] {
        beginResetModel();
        rows_ = 0;
        endResetModel();
    });
}

// Rereads the row count and, while the grid follows the data set's fields, its columns too. Both
// change between beginResetModel and endResetModel, so the view never sees new columns with an old
// row count.
void DbGridModel::resetRows()
{
    {
        QScopedValueRollback<bool> guard(grid_->syncing_, true);
        beginResetModel();
        rows_ = (dataSet_ && dataSet_->isActive()) ? dataSet_->recordCount() : 0;
        if (grid_->autoColumns_)
            grid_->columns_ = dataSet_ ? DbGrid::columnsFromFields(*dataSet_) : QVector<DbGridColumn>{};
        endResetModel();
        // A reset forgets section sizes and hidden columns.
        grid_->applySectionLayout();
    }
    grid_->footerDirty();
    grid_->syncFromDataSet();
}

// Unlike resetRows, this leaves the grid's column list as it is and neither lays out the sections
// nor syncs the current record.
void DbGridModel::columnsChanged()
{
    QScopedValueRollback<bool> guard(grid_->syncing_, true);
    beginResetModel();
    rows_ = (dataSet_ && dataSet_->isActive()) ? dataSet_->recordCount() : 0;
    endResetModel();
}

int DbGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DbGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_->columns_.size();
}

// Expects a non-null data set and a valid column, which data() checks first. Text for editing
// ignores the column's display format; text for display uses it, or the data set's own formatting
// when it is empty. A column whose field is not found gives empty text.
QString DbGridModel::cellText(int row, int column, bool forEditing) const
{
    const DbGridColumn& col = grid_->columns_.at(column);
    const Field* f = dataSet_->findField(col.fieldName);
    if (!f)
        return {};
    if (forEditing)
        return fieldEditText(*f, dataSet_->valueAt(row, col.fieldName));
    if (col.displayFormat.isEmpty())
        return dataSet_->displayTextAt(row, col.fieldName);
    return fieldDisplayText(*f, dataSet_->valueAt(row, col.fieldName), col.displayFormat);
}

QVariant DbGridModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against both counts because the data set may already have lost a record
    // whose removal has not yet reached rows_.
    if (!index.isValid() || !dataSet_ || !dataSet_->isActive() || index.row() >= rows_
        || index.row() >= dataSet_->recordCount() || index.column() >= grid_->columns_.size())
        return {};
    switch (role) {
    case Qt::CheckStateRole:
        if (!isCheckColumn(index.column()))
            return {};
        // Stored as 0/1 or as the literals true/false.
        return dataSet_->valueAt(index.row(), grid_->columns_.at(index.column()).fieldName).toBool() ? Qt::Checked
                                                                                                     : Qt::Unchecked;
    case Qt::DisplayRole:
        return cellText(index.row(), index.column(), false);
    case Qt::EditRole:
        return cellText(index.row(), index.column(), true);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(grid_->columns_.at(index.column()).alignment);
    default:
        return {};
    }
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= grid_->columns_.size())
        return {};
    const DbGridColumn& col = grid_->columns_.at(section);
    switch (role) {
    case Qt::DisplayRole: {
        // The title falls back in steps: the column's title, the field's label, the field's name,
        // and the column's field name when no field is found.
        if (!col.title.isEmpty())
            return col.title;
        if (dataSet_)
            if (const Field* f = dataSet_->findField(col.fieldName))
                return f->label.isEmpty() ? f->name : f->label;
        return col.fieldName;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.titleAlignment);
    case Qt::FontRole:
        if (col.font)
            return *col.font;
        return {};
    default:
        return {};
    }
}

// Every level can refuse: the grid, the data set, the column and the field. Fields of a kind other
// than Data are refused as well.
bool DbGridModel::isColumnEditable(int column) const
{
    if (grid_->readOnly_ || !dataSet_ || !dataSet_->isActive() || dataSet_->isReadOnly())
        return false;
    if (column < 0 || column >= grid_->columns_.size())
        return false;
    const DbGridColumn& col = grid_->columns_.at(column);
    if (col.readOnly)
        return false;
    const Field* f = dataSet_->findField(col.fieldName);
    return f && !f->readOnly && f->kind == Field::Kind::Data;
}

bool DbGridModel::isCheckColumn(int column) const
{
    if (!dataSet_ || column < 0 || column >= grid_->columns_.size())
        return false;
    const Field* f = dataSet_->findField(grid_->columns_.at(column).fieldName);
    return f && f->type == QMetaType::Bool;
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A check column gets no ItemIsEditable, so the view opens no text editor on it; its value
    // changes through the check state.
    if (isColumnEditable(index.column()))
        fl |= isCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

bool DbGridModel::setChecked(const QModelIndex& index, bool on)
{
    if (!index.isValid() || !isColumnEditable(index.column()) || !isCheckColumn(index.column()))
        return false;
    const QString field = grid_->columns_.at(index.column()).fieldName;
    // Record numbers start at 1, so row 4 is record 5. The move is skipped when that record is
    // already current, and a refused move ends the change.
    if (dataSet_->recNo() != index.row() + 1 && !dataSet_->setRecNo(index.row() + 1))
        return false;
    // A tick starts editing as typing does; leaving the row saves it.
    if (dataSet_->state() == DataSet::State::Browse) {
        // With autoEdit_ off a tick is refused only in browse state; a record already being edited
        // or inserted still takes it.
        if (!grid_->autoEdit_)
            return false;
        if (!dataSet_->edit()) {
            grid_->reportFailure();
            return false;
        }
    }
    if (!dataSet_->setValue(field, on ? 1 : 0)) {
        grid_->reportFailure();
        return false;
    }
    return true;
}

bool DbGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only Qt::Checked counts as on; a partially checked value is written as off.
    if (role == Qt::CheckStateRole)
        return setChecked(index, value.toInt() == Qt::Checked);
    if (role != Qt::EditRole || !index.isValid() || !isColumnEditable(index.column()))
        return false;
    const DbGridColumn& col = grid_->columns_.at(index.column());
    // Must precede the comparison below, because value() reads the current record and would
    // otherwise supply another row's text.
    if (dataSet_->recNo() != index.row() + 1 && !dataSet_->setRecNo(index.row() + 1))
        return false;
    const Field& f = dataSet_->field(col.fieldName);
    const QString text = value.toString();
    // Unchanged text: no write, so that merely passing through a cell does not start editing.
    if (text == fieldEditText(f, dataSet_->value(col.fieldName)))
        return true;
    ParsedInput in = parseFieldInput(f, text);
    if (!in.ok) {
        // Set only when the text itself is refused, by the parser or by the data set; the earlier
        // false returns leave it alone, so the grid can tell the cases apart.
        grid_->editRejected_ = true;
        Prompter::instance().message(in.error, {}, Prompter::Icon::Warning);
        return false;
    }
    if (!dataSet_->setValue(col.fieldName, in.value)) {
        grid_->editRejected_ = true;
        if (!dataSet_->lastError().isEmpty())
            Prompter::instance().message(dataSet_->lastError(), {}, Prompter::Icon::Critical);
        return false;
    }
    return true;
}

}  // namespace pw
