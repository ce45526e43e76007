#pragma once
// Document export: a grid as a titled table in an .odt document that any word processor opens.
#include <QString>
#include <QVector>

#include "exchange/GridContent.h"

namespace pw {

class DataSet;

// Title line centred, 22 pt, bold; an empty body paragraph (justified, 11 pt, black); then a table of the
// grid's columns: the header row bold and centred, one row per record with each field's plain text, and
// one final row: empty, or with totals "合计" in the first cell and the sum of every numeric column
// (integers and floats; not booleans, dates or texts) as a number. False when the file cannot be written or
// is one the program has open (IsFileInUse).
bool WriteGridDocument(const QString& path, const GridContent& grid, const QString& title, bool withTotals);

// Writes the document into the temporary folder and shows it (ShowExportedFile). False when the data set is
// not open or the document cannot be made (no message), or when no program opened it (the user was told where
// it is).
bool ExportGridToWord(const GridContent& grid, const QString& title, bool withTotals);
bool ExportGridToWord(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title, bool withTotals);

}  // namespace pw
