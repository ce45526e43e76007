#pragma once
// .xlsx workbooks: the zip archive and its XML parts (workbook, relationships, shared strings, styles and
// worksheets), each part parsed as it is read from the archive within the bounds WorkbookReader declares.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "workbook/WorkbookReader.h"

namespace pw {

class XlsxWorkbook {
public:
    static constexpr int kMaxRow = 1048576;
    static constexpr int kMaxColumn = 16384;

    XlsxWorkbook();
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // Reads the archive's workbook part, its worksheets, shared strings and styles. Takes the open file over
    // (it is closed whatever the outcome).
    bool open(int fd, QString& error);
    void setTextBudget(qint64 chars);  // before open()

    QStringList sheetNames() const;  // in workbook order

    // The cells of one worksheet in file order, 1-based, every cell entry (blank formatted ones too);
    // columnWidths (when given) gets the widths the sheet declares. withFormats: each cell's font, border and
    // alignment too (the import's table needs none of them). False: a damaged sheet, the reason in error.
    bool readSheet(int index, QHash<int, double>* columnWidths, const std::function<void(WorkbookCell&&)>& sink,
                   QString& error, bool withFormats);

private:
    class Book;
    std::unique_ptr<Book> d;
};

}  // namespace pw
