/*
 * Presents the filtered rows of a DataSet to Qt item views as a flat table, one column per field.
 * The field names and row count are held in the model and change only on the data set's signals,
 * so views see a new shape only through Qt's begin/end notifications. Cell contents are not held:
 * every read goes to the data set by row number and field name. An edit first makes its row the
 * current record, then sets the value there; posting is left to the data set.
 */
#include "store/DataSetModel.h"

namespace pw {

namespace {
bool isBoolField(const Field& f)
{
    return f.type == QMetaType::Bool;
}

bool isNumericField(const Field& f)
{
    switch (f.type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// NULL counts as false. Text is true when it is "true" in any case or parses to a nonzero number,
// so " 1 " is true while "0.0" and "yes" are false.
bool truthy(const QVariant& v)
{
    if (v.isNull()) {
        return false;
    }
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (s.toDouble() != 0);
    }
    return v.toDouble() != 0;
}
}  // namespace

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent), m_ds(ds)
{
    if (ds) {
        m_fields = ds->fieldNames();
        m_rows = ds->recordCount();
        connect(ds, &DataSet::reset, this, &DataSetModel::resetFromDataSet);
        connect(ds, &DataSet::recordChanged, this, [this](int row) {
            if (row >= 0 && row < m_rows && !m_fields.isEmpty()) {
                Q_EMIT dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
            }
        });
        connect(ds, &DataSet::rowInserted, this, [this](int row) {
            // A row equal to m_rows is valid here, as it means a record added at the end. A
            // position beyond that shows the held count is out of step, so everything is re-read.
            if (row < 0 || row > m_rows) {
                resetFromDataSet();
                return;
            }
            beginInsertRows(QModelIndex(), row, row);
            // The count must change between the begin and end calls, because views may ask for
            // rowCount() as soon as the insertion ends.
            ++m_rows;
            endInsertRows();
        });
        connect(ds, &DataSet::rowRemoved, this, [this](int row) {
            if (row < 0 || row >= m_rows) {
                resetFromDataSet();
                return;
            }
            beginRemoveRows(QModelIndex(), row, row);
            --m_rows;
            endRemoveRows();
        });
        connect(ds, &DataSet::stateChanged, this, [this] {
            // Editability of cells can follow the state; repaint the current row.
            if (m_ds && m_ds->recNo() > 0 && m_ds->recNo() <= m_rows && !m_fields.isEmpty()) {
                // recNo() is 1-based and model rows are 0-based: record 3 is row 2.
                const int row = m_ds->recNo() - 1;
                Q_EMIT dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
            }
        });
        // QObject emits destroyed from its own destructor, when the DataSet part is already gone,
        // so this handler empties the model without calling the data set.
        connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_fields.clear();
            m_rows = 0;
            endResetModel();
        });
    }
}

DataSet* DataSetModel::dataSet() const
{
    return m_ds;
}

void DataSetModel::resetFromDataSet()
{
    beginResetModel();
    m_fields = m_ds ? m_ds->fieldNames() : QStringList();
    m_rows = m_ds ? m_ds->recordCount() : 0;
    endResetModel();
}

int DataSetModel::columnForField(const QString& fieldName) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(fieldName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QString DataSetModel::fieldForColumn(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column) : QString();
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children; a valid parent must give 0 or views would treat the table as a tree.
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_ds || !index.isValid() || index.row() >= m_rows || index.column() >= m_fields.size()) {
        return QVariant();
    }
    const QString& name = m_fields.at(index.column());
    const Field* f = m_ds->findField(name);
    if (!f) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        if (isBoolField(*f)) {
            return QVariant();  // the check box shows it
        }
        return m_ds->displayTextAt(index.row(), name);
    case Qt::EditRole:
        return m_ds->valueAt(index.row(), name);
    case Qt::CheckStateRole:
        if (isBoolField(*f)) {
            // A NULL boolean shows as unchecked, the same as a stored 0.
            return truthy(m_ds->valueAt(index.row(), name)) ? Qt::Checked : Qt::Unchecked;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (isNumericField(*f)) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    if (!m_ds || section < 0 || section >= m_fields.size()) {
        return QVariant();
    }
    const Field* f = m_ds->findField(m_fields.at(section));
    return f ? f->label : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!m_ds || !index.isValid() || index.column() >= m_fields.size()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field* f = m_ds->findField(m_fields.at(index.column()));
    // Lookup and calculated fields stay selectable but cannot be edited, whatever their readOnly
    // flag says.
    if (!f || m_ds->isReadOnly() || f->readOnly || f->kind != Field::Kind::Data) {
        return fl;
    }
    if (isBoolField(*f)) {
        // Booleans are checkable but not editable, so a click toggles them and no text editor
        // opens.
        return fl | Qt::ItemIsUserCheckable;
    }
    return fl | Qt::ItemIsEditable;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_ds || !index.isValid() || index.row() >= m_rows || index.column() >= m_fields.size()) {
        return false;
    }
    if (!(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) {
        return false;
    }
    const QString name = m_fields.at(index.column());
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        // Stored as 1 or 0 rather than as a bool; a partially checked state becomes 0.
        v = (value.toInt() == Qt::Checked) ? 1 : 0;
    } else if (role != Qt::EditRole) {
        return false;
    }
    // Moving to another row posts or cancels the pending record first. If that record cannot be
    // left, the edit is refused and its row stays current. Row 4 needs recNo 5; when that is
    // already current there is no move, and editing goes on.
    if (m_ds->recNo() != index.row() + 1 && !m_ds->setRecNo(index.row() + 1)) {
        return false;
    }
    return m_ds->setValue(name, v);
}

}  // namespace pw
