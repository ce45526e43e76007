#pragma once
// Document export: a grid as a titled table in an .odt document that any word processor opens.
#include <QString>
#include <QVector>

#include "exchange/rules/GridContent.h"

namespace pw {

class DataSet;
class Progress;

// An A4 landscape page. Title line centred, 22 pt, bold; an empty body paragraph (justified, 11 pt, black);
// then a table of the grid's columns, each as wide as its longest text within the page (a smaller type for
// many columns): the header row bold and centred (repeated on each page), one row per record with each
// field's plain text (yes/no fields as 是/否), and with withTotals a final row with "合计" in the first cell
// and the sum of every numeric column (integers and floats; not booleans, dates or texts) as a number. Written
// under a temporary name and renamed when whole. False when the file cannot be written or is one the program
// has open (IsFileInUse), and when progress was cancelled while the table was laid out (nothing written then).
bool WriteGridDocument(const QString& path, const GridContent& grid, const QString& title, bool withTotals,
                       Progress* progress = nullptr);

// Asks where to save (AskExportPath), writes the grid's visible columns there and shows it (ShowExportedFile).
// False when the data set is not open, the dialog was cancelled, the document could not be written (the user is
// told), or no program opened it (the user was told where it is).
bool ExportGridToWord(const GridContent& grid, const QString& title, bool withTotals);
bool ExportGridToWord(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title, bool withTotals);

}  // namespace pw
