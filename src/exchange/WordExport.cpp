/*
 * Builds a text document in memory, a title followed by a bordered table, and saves it in
 * OpenDocument format. ExportGridToWord gets a fresh .odt path, lets WriteGridDocument fill it and
 * then has the file shown; the data set overload first turns the data set into a GridContent and
 * joins the same path. A step that fails ends the run with false, so nothing is shown unless the
 * write succeeded.
 */
#include "exchange/WordExport.h"

#include <QFile>
#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>

#include "exchange/DocumentOpener.h"
#include "store/DataSet.h"
#include "store/FileInUse.h"
#include "workbook/TypedValue.h"

namespace pw {

namespace {

// The block's own character format is set as well as the text's, so a cell with empty text still
// keeps the 11 pt font.
void putText(QTextTable* table, int row, int column, const QString& text, bool header)
{
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    QTextBlockFormat block;
    block.setAlignment(header ? Qt::AlignHCenter : Qt::AlignJustify);
    cursor.setBlockFormat(block);
    QTextCharFormat chars;
    chars.setFontPointSize(11);
    chars.setForeground(Qt::black);
    chars.setFontWeight(header ? QFont::Bold : QFont::Normal);
    cursor.setBlockCharFormat(chars);
    cursor.insertText(text, chars);
}

}  // namespace

bool WriteGridDocument(const QString& path, const GridContent& grid, const QString& title, bool withTotals)
{
    if (!grid.open || !CheckExportTarget(path, nullptr))
        return false;
    QTextDocument document;
    QTextCursor cursor(&document);

    QTextBlockFormat titleBlock;
    titleBlock.setAlignment(Qt::AlignHCenter);
    QTextCharFormat titleChars;
    titleChars.setFontPointSize(22);
    titleChars.setFontWeight(QFont::Bold);
    cursor.setBlockFormat(titleBlock);
    cursor.setBlockCharFormat(titleChars);
    cursor.insertText(title, titleChars);

    QTextBlockFormat bodyBlock;
    bodyBlock.setAlignment(Qt::AlignJustify);
    QTextCharFormat bodyChars;
    bodyChars.setFontPointSize(11);
    bodyChars.setForeground(Qt::black);
    bodyChars.setFontWeight(QFont::Normal);
    // Both formats are given anew, as a plain insertBlock would carry on in the title's centred 22
    // pt bold.
    cursor.insertBlock(bodyBlock, bodyChars);
    cursor.insertBlock(bodyBlock, bodyChars);

    const int columns = int(grid.columns.size());
    const int records = grid.rowCount();
    // insertTable returns null for zero columns, and the totals label would then be put through a
    // null table. Such a grid is saved as its title alone.
    if (columns > 0) {
        QTextTableFormat tableFormat;
        tableFormat.setBorder(1);
        tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tableFormat.setCellSpacing(0);
        tableFormat.setCellPadding(2);
        // 3 records make 5 rows: the header in row 0, the records in 1 to 3, the last in 4.
        QTextTable* table = cursor.insertTable(records + 2, columns, tableFormat);
        for (int c = 0; c < columns; ++c)
            putText(table, 0, c, grid.columns.at(c).title, true);
        for (int r = 0; r < records; ++r)
            for (int c = 0; c < columns; ++c)
                putText(table, r + 1, c, grid.plainText(r, c), false);
        if (withTotals) {
            putText(table, records + 1, 0, QStringLiteral("合计"), false);
            for (int c = 1; c < columns; ++c) {
                if (!grid.isNumeric(c))
                    continue;
                // Summed from the raw values, not from the displayed text; a null value adds 0.
                double sum = 0;
                for (int r = 0; r < records; ++r)
                    sum += grid.values.at(r).value(c).toDouble();
                putText(table, records + 1, c, NumberText(sum), false);
            }
        }
    }

    QTextDocumentWriter writer(path, "odf");
    if (!writer.write(&document)) {
        // A failed write can leave a partial file behind, which must not pass for a finished
        // export.
        QFile::remove(path);
        return false;
    }
    return true;
}

bool ExportGridToWord(const GridContent& grid, const QString& title, bool withTotals)
{
    if (!grid.open)
        return false;
    const QString path = NewExportFile(title, QStringLiteral("odt"));
    if (path.isEmpty())
        return false;
    if (!WriteGridDocument(path, grid, title, withTotals))
        return false;
    return ShowExportedFile(path);
}

bool ExportGridToWord(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title, bool withTotals)
{
    if (!ds || !ds->isActive())
        return false;
    return ExportGridToWord(GridContentFromDataSet(*ds, columns), title, withTotals);
}

}  // namespace pw
