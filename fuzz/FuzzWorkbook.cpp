// The workbook reader on raw file bytes: .xls (compound file) or .xlsx (zip), told apart by content as the
// imports do. Every sheet is read both as cells and as the import's table.
#include "FuzzSupport.h"
#include "exchange/WorkbookReader.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwfuzz::quietQt();
    const std::string& path = pwfuzz::scratchPath(".book");
    if (!pwfuzz::writeFile(path, data, size))
        return 0;
    const QString file = QString::fromStdString(path);

    pw::WorkbookReader reader;
    if (!reader.open(file)) {
        check(!reader.errorString().isEmpty());
        return 0;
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
        } else {
            check(!reader.errorString().isEmpty());
        }
    }
    return 0;
}
