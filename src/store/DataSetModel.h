#pragma once
// DataSetModel: a DataSet seen as a table model, one column per field (visible or not: views hide the
// columns of invisible fields themselves). Edits from views go through DataSet::setValue, so they run the
// same states and handlers as code does: editing a cell of another row first moves there (posting or
// cancelling the pending record), the new record of the insert state shows as a row and goes away on cancel.
#include <QAbstractTableModel>
#include <QPointer>

#include "store/DataSet.h"

namespace pw {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* ds, QObject* parent = nullptr);

    DataSet* dataSet() const;
    int columnForField(const QString& fieldName) const;  // -1 when unknown
    QString fieldForColumn(int column) const;            // empty when out of range

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: displayText; EditRole: the value; CheckStateRole: boolean fields;
    // TextAlignmentRole: numbers right-aligned.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Makes the row current (which may post the record being edited; false when that is refused), then
    // sets the value. False when refused; the data set's lastError() says why.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void resetFromDataSet();

    QPointer<DataSet> m_ds;
    QStringList m_fields;  // snapshot of ds->fieldNames() as the views know it
    int m_rows = 0;        // row count as the views know it (signals arrive after the data set changed)
};

}  // namespace pw
