/*
 * Opens a workbook file once, picks a format reader from its first bytes, and turns one sheet at a
 * time into cells or a text table. After a successful open() one of the two format readers sits in
 * Impl; both sheet methods go through Impl::read, which finds the sheet by name and has that
 * reader push cells into a sink. readCells stores whole cells, while readSheet keeps only
 * positions and texts and lets buildTable lay them out. A failure's message stays in Impl until
 * the next open, close or read.
 */
#include "workbook/WorkbookReader.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "workbook/BiffWorkbook.h"
#include "workbook/XlsxWorkbook.h"

namespace pw {

// Scans the cells in order, so a lookup takes time in proportion to the sheet; if a position
// occurs twice, the first entry wins. The pointer refers into the vector and is invalid once cells
// changes.
const WorkbookCell* WorksheetCells::at(int row, int column) const
{
    for (const WorkbookCell& c : cells)
        if (c.row == row && c.column == column)
            return &c;
    return nullptr;
}

namespace {

constexpr int kMaxRow = XlsxWorkbook::kMaxRow;

QString tr(const char* text)
{
    return QObject::tr(text);
}

// Where a sheet's cells go as they are read, one by one: into WorksheetCells, or straight into the few
// fields the import's table needs (a sheet of many cells then never holds them all at full size).
using CellSink = std::function<void(WorkbookCell&&)>;

struct TextEntry {
    int row = 0;
    int column = 0;
    QString text;
    QString shown;
};

// Presents cells as the import's table: columns from A to the last column holding a value, rows from the
// first to the last row holding a value.
bool buildTable(QVector<TextEntry>& cells, WorksheetTable& table, QString& error)
{
    table = WorksheetTable();
    // These starting values lie outside the sheet, so the first text found replaces them. If
    // lastRow is still 0 after the loop, no cell had text and the table stays empty.
    int firstRow = kMaxRow + 1, lastRow = 0, lastColumn = 0;
    for (const TextEntry& c : cells) {
        if (c.text.isEmpty())
            continue;
        firstRow = qMin(firstRow, c.row);
        lastRow = qMax(lastRow, c.row);
        lastColumn = qMax(lastColumn, c.column);
    }
    if (lastRow == 0)
        return true;
    // Texts in B3 and D5 give 3 rows × 4 columns = 12. The 64-bit product is checked before the
    // rows are allocated, so two texts far apart cannot claim memory for the gap between them.
    const qint64 size = qint64(lastRow - firstRow + 1) * lastColumn;
    if (size > WorkbookReader::kMaxTableCells) {
        error = tr("工作表太大，无法导入（%1 行 × %2 列）").arg(lastRow - firstRow + 1).arg(lastColumn);
        return false;
    }
    for (int i = 1; i <= lastColumn; ++i)
        table.columnNames.append(QStringLiteral("F%1").arg(i));
    table.firstRow = firstRow;
    table.rows = QVector<QStringList>(lastRow - firstRow + 1, QStringList(QVector<QString>(lastColumn)));
    for (TextEntry& c : cells) {
        if (c.text.isEmpty())
            continue;
        if (!c.shown.isEmpty()) {
            // A row enters this hash only when one of its cells shows something other than its
            // value; it then gets a full-width list, so that column - 1 is a valid index.
            QStringList& shown = table.shown[c.row - firstRow];
            if (shown.isEmpty())
                shown = QStringList(QVector<QString>(lastColumn));
            shown[c.column - 1] = std::move(c.shown);
        }
        table.rows[c.row - firstRow][c.column - 1] = std::move(c.text);
    }
    return true;
}

}  // namespace

struct WorkbookReader::Impl {
    QString error;
    // Survives close(), so it holds for each workbook opened later.
    qint64 textBudget = WorkbookReader::kMaxTextChars;
    std::unique_ptr<XlsxWorkbook> xlsx;
    std::unique_ptr<BiffWorkbook> xls;

    bool read(const QString& sheetName, QHash<int, double>* columnWidths, const CellSink& sink, bool withFormats);
};

WorkbookReader::WorkbookReader() : d(std::make_unique<Impl>()) {}
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::open(const QString& path)
{
    close();
    const QString shown = QFileInfo(path).fileName();
    // Opened once, without waiting: a named pipe or a device would block the reading for ever (or never
    // end), so only a regular file is read, and the same open file is handed on to the format's reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        d->error =
            errno == ENOENT || errno == ENOTDIR ? tr("文件不存在：%1").arg(path) : tr("无法读取文件：%1").arg(path);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        d->error = tr("不是普通文件，不能作为工作簿读取：%1").arg(path);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // pread leaves the file position at 0 for the format's reader. A file shorter than eight bytes
    // leaves zeros at the end of magic.
    char magic[8] = {};
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::pread(fd, magic, sizeof magic, 0) < 0) {
        ::close(fd);
        d->error = tr("无法读取文件：%1").arg(path);
        return false;
    }
    const QByteArray head(magic, sizeof magic);
    QString error;
    if (head.startsWith("PK\x03\x04")) {
        auto book = std::make_unique<XlsxWorkbook>();
        // Must come before open(), which already counts the shared strings against the budget.
        book->setTextBudget(d->textBudget);
        if (book->open(fd, error)) {
            d->xlsx = std::move(book);
            return true;
        }
    } else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
        auto book = std::make_unique<BiffWorkbook>();
        book->setTextBudget(d->textBudget);
        if (book->open(fd, error)) {
            d->xls = std::move(book);
            return true;
        }
    } else {
        ::close(fd);
        error = tr("不是 Excel 工作簿");
    }
    // Both texts go in with one arg call, so a percent sign inside the message is not taken for a
    // place marker.
    d->error = QStringLiteral("%1：%2").arg(error, shown);
    return false;
}

void WorkbookReader::setTextBudget(qint64 chars)
{
    d->textBudget = qBound<qint64>(0, chars, kMaxTextChars);
}

void WorkbookReader::close()
{
    d->xlsx.reset();
    d->xls.reset();
    d->error.clear();
}

bool WorkbookReader::isOpen() const
{
    return d->xlsx || d->xls;
}

QString WorkbookReader::errorString() const
{
    return d->error;
}

QStringList WorkbookReader::sheetNames() const
{
    if (d->xlsx)
        return d->xlsx->sheetNames();
    if (d->xls)
        return d->xls->sheetNames();
    return {};
}

bool WorkbookReader::readCells(const QString& sheetName, WorksheetCells& cells)
{
    cells = WorksheetCells();
    // Cells delivered before a failure stay in the result, so it is complete only when true is
    // returned.
    return d->read(
        sheetName, &cells.columnWidths, [&](WorkbookCell&& cell) { cells.cells.append(std::move(cell)); }, true);
}

bool WorkbookReader::Impl::read(const QString& sheetName, QHash<int, double>* columnWidths, const CellSink& sink,
                                bool withFormats)
{
    error.clear();
    if (!xlsx && !xls) {
        error = tr("没有打开的工作簿");
        return false;
    }
    // With two sheets of the same name, the first is read.
    const int index = int((xlsx ? xlsx->sheetNames() : xls->sheetNames()).indexOf(sheetName));
    if (index < 0) {
        error = tr("找不到工作表：%1").arg(sheetName);
        return false;
    }
    // Only the .xlsx reader is given the column widths and the format switch; for .xls,
    // columnWidths stays untouched.
    return xlsx ? xlsx->readSheet(index, columnWidths, sink, error, withFormats) : xls->readSheet(index, sink, error);
}

bool WorkbookReader::readSheet(const QString& sheetName, WorksheetTable& table)
{
    table = WorksheetTable();
    QVector<TextEntry> cells;
    // Blank cells are dropped as they arrive, and the texts are moved, not copied, into the small
    // entries.
    const auto keep = [&](WorkbookCell&& cell) {
        if (!cell.text.isEmpty())
            cells.append(TextEntry{cell.row, cell.column, std::move(cell.text), std::move(cell.shown)});
    };
    if (!d->read(sheetName, nullptr, keep, false))
        return false;
    return buildTable(cells, table, d->error);
}

}  // namespace pw
