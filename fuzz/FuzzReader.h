#pragma once
// What the workbook targets check on a file: it opens or is refused with a message, and every sheet reads as
// cells inside a sheet's bounds and as a rectangular table of bounded size, or is refused with a message.
#include "FuzzSupport.h"
#include "workbook/WorkbookReader.h"

namespace pwfuzz {

inline void readWholeWorkbook(const std::string& path)
{
    pw::WorkbookReader reader;
    if (!reader.open(QString::fromStdString(path))) {
        check(!reader.errorString().isEmpty());
        return;
    }
    for (const QString& name : reader.sheetNames()) {
        pw::WorksheetCells cells;
        if (reader.readCells(name, cells)) {
            for (const pw::WorkbookCell& c : cells.cells)
                check(c.row >= 1 && c.row <= 1048576 && c.column >= 1 && c.column <= 16384);
        } else {
            check(!reader.errorString().isEmpty());
        }
        pw::WorksheetTable table;
        if (reader.readSheet(name, table)) {
            check(qint64(table.rows.size()) * table.columnNames.size() <= pw::WorkbookReader::kMaxTableCells);
            for (const QStringList& row : table.rows)
                check(row.size() == table.columnNames.size());
            for (auto it = table.shown.cbegin(); it != table.shown.cend(); ++it)
                check(it.key() >= 0 && it.key() < table.rows.size() && it.value().size() == table.columnNames.size());
            check(table.firstRow >= 1 && table.firstRow + table.rows.size() - 1 <= 1048576);
        } else {
            check(!reader.errorString().isEmpty());
        }
    }
}

}  // namespace pwfuzz
