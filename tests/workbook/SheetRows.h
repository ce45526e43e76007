#pragma once
// A worksheet's rows as the import sees them, for reader tests.
#include <QStringList>
#include <QVector>

#include "workbook/WorkbookReader.h"

namespace pwtest {

// Empty when the workbook or the sheet cannot be read; then *error (when given) says why.
inline QVector<QStringList> rowsOf(const QString& file, const QString& sheet, QString* error = nullptr)
{
    pw::WorkbookReader reader;
    pw::WorksheetTable table;
    if (!reader.open(file) || !reader.readSheet(sheet, table)) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return table.rows;
}

}  // namespace pwtest
