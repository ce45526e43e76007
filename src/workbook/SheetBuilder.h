#pragma once
// A worksheet assembled in memory (values, formulas and formatting by 1-based row and column) and written
// as an .xlsx workbook of one sheet through libxlsxwriter.
#include <QString>
#include <QStringView>
#include <map>
#include <vector>

#include "workbook/TypedValue.h"

namespace pw {

struct CellFormat {
    QString fontName;     // empty: the workbook's default font
    double fontSize = 0;  // 0: the default size
    bool bold = false;
    bool bordered = false;  // a thin continuous line on all four sides
    bool centred = false;   // horizontally centred
    QString numberFormat;   // how a number cell shows, e.g. "0.00"; empty: as stored (dates keep theirs)

    bool operator==(const CellFormat&) const = default;
};

class SheetBuilder {
public:
    // Spreadsheet limits; writes beyond them are refused by save().
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    // The cell gets the text as if typed (numbers and dates become numbers and dates).
    void setTyped(int row, int column, const QString& text);
    void setValue(int row, int column, const TypedValue& value);  // a text already read as typed
    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    // formula without or with the leading "="; cachedValue is the result stored for viewers that do not
    // recalculate.
    void setFormula(int row, int column, const QString& formula, double cachedValue);

    void setFontSize(int row, int column, double size);
    void setNumberFormat(int row, int column, const QString& code);
    void setBold(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // The formatted block: font, size, borders on every cell (empty ones included), centred, and the
    // block's columns widened to fit what the block holds.
    void formatBlock(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString& fontName,
                     double fontSize);

    // Print set-up: the sheet scaled to one page wide (as many pages down as it needs), optionally landscape,
    // and a page break above the given row (at most 1023 breaks are kept, as the format allows).
    void setFitToPageWidth(bool landscape);
    void addPageBreakBefore(int row);

    int rowCount() const { return m_lastRow; }
    int columnCount() const { return m_lastColumn; }

    // Writes the workbook with one sheet named sheetName. False with a message in *error on failure.
    bool save(const QString& path, const QString& sheetName, QString* error) const;

private:
    // Cells are kept row by row, each row as a vector by column: exports fill whole blocks, and the
    // workbook is written in row order. Formats are kept once in m_formats and referred to by index.
    enum class Kind : quint8 { Empty, Text, Number, Formula, Date, DateTime, Time };
    struct Cell {
        Kind kind = Kind::Empty;  // Empty: a blank cell (kept for its format)
        int format = 0;           // index into m_formats; 0 is the default format
        double number = 0;        // Number, the cached result of a Formula, the serial of a date or time
        QString text;             // Text, or the Formula with its leading "="
    };
    Cell& cell(int row, int column);
    void reserve(int lastRow, int lastColumn);
    int formatIndex(const CellFormat& format);
    static double textWidth(QStringView text, double fontSize, bool bold);

    std::vector<std::vector<Cell>> m_rows;  // [row - 1][column - 1]
    std::vector<CellFormat> m_formats{CellFormat()};
    std::map<int, double> m_columnWidths;  // 1-based column → width in characters
    int m_lastRow = 0;
    int m_lastColumn = 0;
    bool m_outOfRange = false;
    bool m_fitToWidth = false;
    bool m_landscape = false;
    std::vector<int> m_pageBreaks;  // rows a page starts with, 1-based
};

}  // namespace pw
