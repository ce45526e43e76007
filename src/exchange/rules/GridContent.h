#pragma once
// What a grid shows, read out of its data set once, so that the exports work without a widget.
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "ui/core/DbGridColumn.h"

namespace pw {

class DataSet;

struct GridContent {
    bool open = false;                  // the grid's data set was open; a closed one exports nothing
    QVector<DbGridColumn> columns;      // every column in grid order, hidden ones included; titles filled
    QVector<QMetaType::Type> types;     // the field type of each column
    QVector<QStringList> displayTexts;  // per record: each column's text as the grid shows it
    QVector<QVector<QVariant>> values;  // per record: each column's value
    QStringList footerTexts;            // each column's footer (sum, count or text) as the grid shows it

    int rowCount() const { return int(displayTexts.size()); }
    // Whether column i holds numbers (integers, floats, currency), not booleans, dates or texts.
    bool isNumeric(int column) const;
    // The plain edit text of a value (no display format): 1.25, not 1.250.
    QString plainText(int row, int column) const;
    // Only the visible columns, rows cut down to match.
    GridContent visibleOnly() const;
};

// Reads the data set's rows (the ones its filter admits) through the given columns. A column without a
// title takes its field's label, a column without a display format its field's. Without columns, every
// field of the data set becomes a column. A data set that is not open gives a content with open = false.
// The data set's current record is not moved.
GridContent GridContentFromDataSet(DataSet& ds, const QVector<DbGridColumn>& columns);

}  // namespace pw
