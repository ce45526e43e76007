/*
 * Takes a snapshot of an open data set in lists that share one column index: columns, types,
 * display texts, values and footers. GridContentFromDataSet settles the columns first, then reads
 * the rows, then works out the footers from the values it has just read, so the data set is not
 * asked twice. The GridContent methods work on that snapshot alone, and visibleOnly builds a
 * smaller one in which the lists still match index by index.
 */
#include "exchange/rules/GridContent.h"

#include "workbook/TypedValue.h"
#include "store/DataSet.h"
#include "ui/core/FieldInput.h"

namespace pw {

bool GridContent::isNumeric(int column) const
{
    // The bound is the type list, not the column list, so a column without a recorded type counts
    // as not numeric.
    if (column < 0 || column >= types.size())
        return false;
    switch (types.at(column)) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString GridContent::plainText(int row, int column) const
{
    // The column is checked against this row's own length, since rows may differ in length;
    // outside it the text is empty.
    if (row < 0 || row >= values.size() || column < 0 || column >= values.at(row).size())
        return QString();
    return PlainText(values.at(row).at(column));
}

GridContent GridContent::visibleOnly() const
{
    GridContent out;
    out.open = open;
    // Holds the old index of each kept column: with columns 0 and 2 visible it is {0, 2}, and new
    // column 1 reads old column 2 in every row.
    QVector<int> keep;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).visible) {
            keep.append(i);
            out.columns.append(columns.at(i));
            out.footerTexts.append(footerTexts.value(i));
            out.types.append(i < types.size() ? types.at(i) : QMetaType::QString);
        }
    }
    // The display texts decide the number of rows; a row or cell without a value gets a null one,
    // so both lists keep the same shape.
    for (int r = 0; r < displayTexts.size(); ++r) {
        QStringList texts;
        QVector<QVariant> vals;
        for (int i : keep) {
            texts.append(displayTexts.at(r).value(i));
            vals.append(r < values.size() ? values.at(r).value(i) : QVariant());
        }
        out.displayTexts.append(texts);
        out.values.append(vals);
    }
    return out;
}

GridContent GridContentFromDataSet(DataSet& ds, const QVector<DbGridColumn>& columns)
{
    GridContent out;
    if (!ds.isActive())
        return out;
    out.open = true;

    out.columns = columns;
    if (out.columns.isEmpty()) {
        for (const QString& name : ds.fieldNames()) {
            DbGridColumn column;
            column.fieldName = name;
            column.visible = ds.field(name).visible;
            out.columns.append(column);
        }
    }

    // Each column reads its field by name, so hidden fields before the shown ones never shift a column.
    QVector<const Field*> fields;
    QVector<Field> formatted;  // the field, with the column's own display format where it has one
    formatted.reserve(out.columns.size());
    for (DbGridColumn& column : out.columns) {
        const Field* field = ds.findField(column.fieldName);
        fields.append(field);
        if (column.title.isEmpty())
            column.title = field ? field->label : column.fieldName;
        // Still empty when the field exists but has an empty label; the field name is the last
        // resort.
        if (column.title.isEmpty())
            column.title = column.fieldName;
        out.types.append(field ? field->type : QMetaType::QString);
        // A copy, so that the column's format can replace the field's without changing the data
        // set.
        Field f = field ? *field : Field();
        if (!column.displayFormat.isEmpty())
            f.displayFormat = column.displayFormat;
        formatted.append(f);
    }

    const int rows = ds.recordCount();
    out.displayTexts.reserve(rows);
    out.values.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        QVector<QVariant> vals;
        texts.reserve(out.columns.size());
        vals.reserve(out.columns.size());
        for (int i = 0; i < out.columns.size(); ++i) {
            // A column whose field does not exist still gets an entry, otherwise the later cells
            // of the row would move one column to the left.
            if (!fields.at(i)) {
                texts.append(QString());
                vals.append(QVariant());
                continue;
            }
            // The value is read once and shown through the field (or the column's own format).
            const QVariant value = ds.valueAt(r, out.columns.at(i).fieldName);
            texts.append(formatted.at(i).format(value));
            vals.append(value);
        }
        out.displayTexts.append(texts);
        out.values.append(vals);
    }
    for (int i = 0; i < out.columns.size(); ++i) {
        const DbGridColumn& column = out.columns.at(i);
        double sum = 0;
        // Only Sum columns are added up; other footers get a sum of 0 along with the row count.
        // Nulls are passed over: 1.5, null and 2 give 3.5.
        if (column.footer == DbGridColumn::Footer::Sum) {
            if (!fields.at(i)) {
                out.footerTexts.append(QString());
                continue;
            }
            for (const QVector<QVariant>& row : out.values)
                if (!row.at(i).isNull())
                    sum += row.at(i).toDouble();
        }
        out.footerTexts.append(footerDisplayText(column, fields.at(i), sum, rows));
    }
    return out;
}

}  // namespace pw
