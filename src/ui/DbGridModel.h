#pragma once
// Item model behind DbGrid: one row per record of the data set, one column per grid column (hidden
// columns included, so column numbers match DbGrid::columns()). Edits go through DataSet::setValue.
#include <QAbstractTableModel>
#include <QPointer>

namespace pw {

class DataSet;
class DbGrid;

class DbGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DbGridModel(DbGrid* grid);

    void setDataSet(DataSet* dataSet);
    void columnsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    bool isColumnEditable(int column) const;
    // A yes/no field: shown and edited as a check box (CheckStateRole), not as text.
    bool isCheckColumn(int column) const;

private:
    bool setChecked(const QModelIndex& index, bool on);
    void resetRows();
    QString cellText(int row, int column, bool forEditing) const;

    DbGrid* grid_;
    QPointer<DataSet> dataSet_;
    int rows_ = 0;
};

}  // namespace pw
