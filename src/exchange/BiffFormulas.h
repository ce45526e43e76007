#pragma once
// The stored results of formula cells of a .xls workbook, which the BIFF cell reader leaves empty:
// read straight from the compound file's "Workbook" stream. Bounded by the file's size; a damaged
// structure gives no results rather than an error (the cells then stay empty).
#include <QHash>
#include <QString>

namespace pw {

struct BiffFormulaResult {
    bool isNumber = false;
    double number = 0;
    QString text;  // string, boolean ("TRUE"/"FALSE") or error results
};

// sheet name → (row << 16 | column, 0-based) → result
using BiffFormulaResults = QHash<QString, QHash<qint64, BiffFormulaResult>>;

BiffFormulaResults ReadBiffFormulaResults(const QString& path);

// False when the compound file's directory cannot be followed through its allocation table, or when one of
// its entries gives its name a length beyond the 64 bytes the entry holds. FreeXL converts each entry's name
// with the stored length and so reads past its buffer on such a file: the reader refuses it before FreeXL
// opens it.
bool CompoundEntryNamesFit(const QString& path);

}  // namespace pw
