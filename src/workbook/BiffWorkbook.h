#pragma once
// .xls workbooks: the BIFF8 records of Excel 97 and later, and the BIFF5/7 records of Excel 5 and 95, read
// from the "Workbook" (or "Book") stream of the compound file that holds them. Every read is bounded by the
// data it reads from: a damaged or hostile file is refused with a message, never read past its end.
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVector>
#include <functional>

#include "workbook/WorkbookReader.h"

namespace pw {

class BiffWorkbook {
public:
    // The workbook's stream is held in memory while the workbook is open; with its strings and a sheet
    // read into a table this keeps a reading within its memory budget.
    static constexpr qint64 kMaxFileBytes = 128LL * 1024 * 1024;

    // Reads the container and the workbook's globals: its worksheets, shared strings and number formats.
    // Takes the open file over (it is closed whatever the outcome).
    bool open(int fd, QString& error);
    void setTextBudget(qint64 chars) { m_textBudget = chars; }  // before open()

    QStringList sheetNames() const;  // the worksheets, in workbook order (chart and macro sheets left out)

    // The cells of one worksheet that hold a value, in file order, 1-based: texts, numbers (dates as
    // yyyy-MM-dd by their number format), booleans ("TRUE"/"FALSE"), errors ("#DIV/0!") and the results that
    // formulas stored. False: a damaged sheet, with the reason in error.
    bool readSheet(int index, const std::function<void(WorkbookCell&&)>& sink, QString& error);

private:
    struct Sheet {
        QString name;
        qint64 offset = 0;  // of its first record in the stream
    };

    bool readGlobals(QString& error);
    int dateParts(int xf) const;
    QString decode(QByteArrayView bytes);  // an 8-bit string of a BIFF5 workbook, by its code page

    QByteArray m_stream;
    bool m_biff8 = true;
    bool m_date1904 = false;
    QStringDecoder m_codepage;
    QStringList m_shared;      // the shared string table
    qint64 m_sharedChars = 0;  // their characters together
    qint64 m_textBudget = WorkbookReader::kMaxTextChars;
    QHash<int, QString> m_formats;  // number format → its code, as the workbook defines them
    QVector<int> m_xfFormats;       // cell format (XF) → number format
    QString formatCode(int xf) const;
    QVector<Sheet> m_sheets;
};

}  // namespace pw
