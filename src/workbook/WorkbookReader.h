#pragma once
// Reads worksheets of .xls (BIFF5 and BIFF8) and .xlsx workbooks (zip + XML) the way the imports see
// them: a worksheet is rows of text with positional column names F1, F2, … (F1 is column A) and no header
// row. Numbers come out as typed (12.5), dates as yyyy-MM-dd (times as hh:mm:ss, both joined by a space).
//
// Hostile or damaged files are refused with a message in errorString(), never a crash: only regular files
// are read; what a workbook may ask of the reader is bounded (the bytes of each archive member, the XML
// elements, nesting and text of each part, shared strings, formats, worksheets, cell entries and the size of
// the presented table), so memory and time stay bounded whatever it holds; XML with a document type
// declaration is refused.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace pw {

struct WorksheetTable {
    QStringList columnNames;    // F1 … Fn
    QVector<QStringList> rows;  // from the first to the last row holding a value; n texts each
    int firstRow = 1;           // the sheet's own number of rows[0] (1-based)
    // Number cells whose format shows them otherwise than their value ("007" for 7 formatted "000"), by
    // row index: the texts the cells show, empty where a cell shows its value.
    QHash<int, QStringList> shown;
    int sheetRow(int index) const { return firstRow + index; }
};

struct WorkbookCell {
    enum class Type { Text, Number, Boolean, Date, Error };
    int row = 0;     // 1-based
    int column = 0;  // 1-based
    Type type = Type::Text;
    QString text;       // as the import sees it
    QString shown;      // Number: the text its number format shows when it differs from text
    double number = 0;  // Number and Date: the stored number (a date's serial)
    QString formula;    // without "="; empty when none (or when the format keeps none)
    // Formatting, read from .xlsx workbooks only.
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    int borderStyle = 0;          // 1 when all four sides are a thin continuous line; 0 none; -1 other
    QString horizontalAlignment;  // "center", "left", …; empty: general
    int indent = 0;
};

struct WorksheetCells {
    QVector<WorkbookCell> cells;      // in file order; .xlsx: every cell entry (blank formatted ones too)
    QHash<int, double> columnWidths;  // 1-based column → width in characters (.xlsx only)
    const WorkbookCell* at(int row, int column) const;
};

class WorkbookReader {
public:
    // Bounds against hostile files.
    static constexpr qint64 kMaxPartBytes = 64LL * 1024 * 1024;  // one uncompressed archive member
    static constexpr int kMaxCellEntries = 500000;               // cell entries of a sheet, empty ones too
    static constexpr qint64 kMaxTableCells = 2000000;            // rows × columns of a presented sheet
    static constexpr int kMaxSheets = 1024;                      // worksheets of a workbook
    static constexpr int kMaxSharedStrings = 1000000;            // entries of the shared string table
    // Characters of text one reading produces: the shared strings, and the texts of the sheet read (a cell's
    // own text, the text its number format shows, a formula kept with its cell; a cell showing a shared
    // string shares that string and adds nothing).
    static constexpr qint64 kMaxTextChars = 16LL * 1024 * 1024;
    static constexpr int kMaxCellChars = 32767;         // characters of one string or cell value
    static constexpr int kMaxStyles = 65536;            // entries of each list of formats, fonts, …
    static constexpr int kMaxXmlDepth = 64;             // nesting of elements in one part
    static constexpr qint64 kMaxXmlElements = 4000000;  // elements of one part

    WorkbookReader();
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // Opens a workbook; the format is told by the file's content, not its name. False: errorString().
    bool open(const QString& path);
    // A smaller text budget than kMaxTextChars, for the workbooks opened from now on (tests show the bound
    // on small files).
    void setTextBudget(qint64 chars);
    void close();
    bool isOpen() const;
    QString errorString() const;

    QStringList sheetNames() const;  // in workbook order
    bool readSheet(const QString& sheetName, WorksheetTable& table);
    bool readCells(const QString& sheetName, WorksheetCells& cells);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace pw
