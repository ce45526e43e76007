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

}  // namespace pw
