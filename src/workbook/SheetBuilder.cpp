/*
 * Collects cells in row vectors and, in save(), passes them to libxlsxwriter, which writes a
 * temporary workbook that takes the target's name only after it reads back as a consistent
 * archive. The setters and formatting methods reach their cells through cell(), which grows the
 * grid or, for a position off the sheet, raises a flag that makes save() refuse. Formatting is
 * shared: a cell holds an index into m_formats, whose entries are appended and not changed
 * afterwards. Values and bold belong before formatBlock(), because it measures column widths from
 * what the cells hold at that moment.
 */
#include "workbook/SheetBuilder.h"

#include "store/FileInUse.h"
#include "store/WholeFile.h"

#include <QFile>
#include <QObject>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>

namespace pw {

namespace {

constexpr int kMaxTextLength = 32767;  // longest text a cell holds

// A rough cut for width estimates: everything from U+1100 up counts as wide except the half-width
// forms U+FF61 to U+FFDC. An en dash (U+2013) is therefore taken as wide too, which makes a column
// roomier rather than too narrow.
bool isWide(char32_t c)
{
    return c >= 0x1100 && !(c >= 0xFF61 && c <= 0xFFDC);  // CJK, Hangul, full-width forms
}

}  // namespace

// Grows the grid just far enough and returns the cell. On an empty sheet, cell(3, 5) makes three
// rows, the first two without cells and the third with five. The reference holds only until a
// later call grows the rows or that row, so use it before asking for another cell.
SheetBuilder::Cell& SheetBuilder::cell(int row, int column)
{
    if (row < 1 || column < 1 || row > kMaxRows || column > kMaxColumns) {
        m_outOfRange = true;
        static Cell discarded;
        // The spare cell is shared by all builders, so it is reset on each use: a format index
        // left by one builder could lie beyond the end of another's m_formats.
        discarded = Cell();
        return discarded;
    }
    // Any access counts, not just a value: formatting an empty cell also extends rowCount() and
    // columnCount().
    m_lastRow = qMax(m_lastRow, row);
    m_lastColumn = qMax(m_lastColumn, column);
    if (m_rows.size() < size_t(row))
        m_rows.resize(size_t(row));
    std::vector<Cell>& cells = m_rows[size_t(row - 1)];
    if (cells.size() < size_t(column))
        cells.resize(size_t(column));
    return cells[size_t(column - 1)];
}

// Makes room for a block at once, so that filling it does not grow the rows cell by cell.
void SheetBuilder::reserve(int lastRow, int lastColumn)
{
    // Clamping keeps an oversized block from asking for more rows than a sheet has. Only capacity
    // changes here; the row count and the saved content stay as they were.
    lastRow = qMin(lastRow, kMaxRows);
    lastColumn = qMin(lastColumn, kMaxColumns);
    if (lastRow < 1 || lastColumn < 1)
        return;
    if (m_rows.size() < size_t(lastRow))
        m_rows.reserve(size_t(lastRow));
}

// Equal formats share one index, and since entries are only appended, an index stored in a cell
// stays right. The search is linear, which is why the block methods remember their results instead
// of calling this for each cell.
int SheetBuilder::formatIndex(const CellFormat& format)
{
    for (size_t i = 0; i < m_formats.size(); ++i)
        if (m_formats[i] == format)
            return int(i);
    m_formats.push_back(format);
    return int(m_formats.size() - 1);
}

void SheetBuilder::setTyped(int row, int column, const QString& text)
{
    setValue(row, column, ParseTyped(text));
}

// Replaces the value but leaves the cell's format index alone, so formatting may be set before or
// after the value. Text and number are cleared first so that nothing of the previous kind remains.
void SheetBuilder::setValue(int row, int column, const TypedValue& value)
{
    Cell& c = cell(row, column);
    c.text.clear();
    c.number = 0;
    switch (value.kind) {
    case TypedValue::Kind::Empty:
        c.kind = Kind::Empty;
        break;
    case TypedValue::Kind::Text:
        c.kind = Kind::Text;
        c.text = value.text;
        break;
    case TypedValue::Kind::Number:
        c.kind = Kind::Number;
        c.number = value.number;
        break;
    case TypedValue::Kind::Date:
        c.kind = Kind::Date;
        // A date becomes a day count: 2026-03-01 gives 46082, and with 08:30 in the DateTime case
        // below about 46082.354.
        c.number = DateTimeToSerial(value.dateTime);
        break;
    case TypedValue::Kind::DateTime:
        c.kind = Kind::DateTime;
        c.number = DateTimeToSerial(value.dateTime);
        break;
    case TypedValue::Kind::Time:
        c.kind = Kind::Time;
        // Only the clock part is used, so 08:30 gives 30600000 / 86400000, about 0.354.
        // DateTimeToSerial() would not do here: ParseTyped() puts times on 1899-12-30, which it
        // counts as day -1, making the serial negative.
        c.number = value.dateTime.time().msecsSinceStartOfDay() / 86400000.0;
        break;
    }
}

// Stores the text without parsing it, so "12" stays text here while setTyped() would make it a
// number.
void SheetBuilder::setText(int row, int column, const QString& text)
{
    Cell& c = cell(row, column);
    c.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    c.number = 0;
    c.text = text;
}

void SheetBuilder::setNumber(int row, int column, double value)
{
    Cell& c = cell(row, column);
    c.kind = Kind::Number;
    c.number = value;
    c.text.clear();
}

void SheetBuilder::setFormula(int row, int column, const QString& formula, double cachedValue)
{
    Cell& c = cell(row, column);
    c.kind = Kind::Formula;
    c.number = cachedValue;
    c.text = formula.startsWith(QLatin1Char('=')) ? formula : QLatin1Char('=') + formula;
}

void SheetBuilder::setFontSize(int row, int column, double size)
{
    Cell& c = cell(row, column);
    // Works on a copy because the entry may be shared by other cells, and because formatIndex()
    // may reallocate m_formats.
    CellFormat f = m_formats[size_t(c.format)];
    f.fontSize = size;
    c.format = formatIndex(f);
}

// Takes effect for numbers, formulas and other cells saved as General; for date and time kinds
// save() uses their fixed patterns instead.
void SheetBuilder::setNumberFormat(int row, int column, const QString& code)
{
    Cell& c = cell(row, column);
    CellFormat f = m_formats[size_t(c.format)];
    f.numberFormat = code;
    c.format = formatIndex(f);
}

void SheetBuilder::setFitToPageWidth(bool landscape)
{
    m_fitToWidth = true;
    m_landscape = landscape;
}

void SheetBuilder::addPageBreakBefore(int row)
{
    // Row 1 is ignored since no row lies above it, which also keeps 0 out of the list that save()
    // ends with 0. A row off the sheet is dropped here without making save() fail. Duplicates
    // count towards the limit, as they are removed only in save().
    if (row > 1 && row <= kMaxRows && m_pageBreaks.size() < 1023)
        m_pageBreaks.push_back(row);
}

// Adds bold and keeps the rest of each cell's format. Column widths are not measured again, so
// call it before formatBlock() if the bold text is to be allowed for.
void SheetBuilder::setBold(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    reserve(lastRow, lastColumn);
    std::vector<int> bolder;  // format index → the same format in bold, -1 while not yet looked up
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            Cell& x = cell(r, c);
            if (bolder.size() <= size_t(x.format))
                bolder.resize(size_t(x.format) + 1, -1);
            int& to = bolder[size_t(x.format)];
            if (to < 0) {
                CellFormat f = m_formats[size_t(x.format)];
                f.bold = true;
                to = formatIndex(f);
            }
            x.format = to;
        }
    }
}

double SheetBuilder::textWidth(QStringView text, double fontSize, bool bold)
{
    // Points become pixels at 96 per inch, and a wide character is taken as one em square. At 11
    // points that is about 14.7 pixels, and 8.1 for a narrow one, so the ten characters of
    // "0000-00-00" give (80.7 + 10) / 7, about 13 column units.
    const double pixelsPerWide = (fontSize > 0 ? fontSize : 11.0) * 4.0 / 3.0;
    double pixels = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t ch = text.at(i).unicode();
        // A surrogate pair is one character on screen, so both halves are consumed and measured
        // once.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ch = QChar::surrogateToUcs4(char16_t(ch), text.at(++i).unicode());
        pixels += isWide(ch) ? pixelsPerWide : pixelsPerWide * 0.55;
    }
    if (bold)
        pixels *= 1.1;
    // Column widths count characters of the default font, about 7 pixels each, plus the cell's margins.
    return (pixels + 10.0) / 7.0;
}

// Replaces font, size, borders and alignment but keeps bold and the number format, so an earlier
// setFontSize() in the block is overridden. It goes column by column because the width is gathered
// per column.
void SheetBuilder::formatBlock(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString& fontName,
                               double fontSize)
{
    reserve(lastRow, lastColumn);
    std::vector<int> blocked;  // format index → the same format with the block's font, borders and centring
    for (int c = firstColumn; c <= lastColumn; ++c) {
        double width = 0;
        for (int r = firstRow; r <= lastRow; ++r) {
            Cell& x = cell(r, c);
            if (blocked.size() <= size_t(x.format))
                blocked.resize(size_t(x.format) + 1, -1);
            int& to = blocked[size_t(x.format)];
            if (to < 0) {
                CellFormat f = m_formats[size_t(x.format)];
                f.fontName = fontName;
                f.fontSize = fontSize;
                f.bordered = true;
                f.centred = true;
                to = formatIndex(f);
            }
            x.format = to;
            const bool bold = m_formats[size_t(x.format)].bold;
            switch (x.kind) {
            case Kind::Empty:
                width = qMax(width, textWidth(QStringView(), fontSize, bold));
                break;
            case Kind::Text: {
                // Each line of a text counts on its own.
                const QStringView text(x.text);
                for (qsizetype start = 0;;) {
                    const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
                    width = qMax(width,
                                 textWidth(text.sliced(start, (end < 0 ? text.size() : end) - start), fontSize, bold));
                    if (end < 0)
                        break;
                    start = end + 1;
                }
                break;
            }
            case Kind::Number:
            case Kind::Formula:
                // Measured in its plain form, so 0.1 + 0.2 counts as "0.3"; the cell's number
                // format is not consulted.
                width = qMax(width, textWidth(NumberText(x.number), fontSize, bold));
                break;
            case Kind::Date:
                width = qMax(width, textWidth(u"0000-00-00", fontSize, bold));
                break;
            case Kind::DateTime:
                width = qMax(width, textWidth(u"0000-00-00 00:00:00", fontSize, bold));
                break;
            case Kind::Time:
                width = qMax(width, textWidth(u"00:00:00", fontSize, bold));
                break;
            }
        }
        // 255 is the widest column a spreadsheet allows. A column covered by several blocks keeps
        // the largest width, as blocks only ever raise it.
        width = qMin(width, 255.0);
        double& kept = m_columnWidths[c];
        kept = qMax(kept, width);
    }
}

bool SheetBuilder::save(const QString& path, const QString& sheetName, QString* error) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_outOfRange)
        return fail(QObject::tr("数据超出工作表的范围（最多 %1 行、%2 列）").arg(kMaxRows).arg(kMaxColumns));
    // Writing, and removing after a failed write, must never reach the data file or its log.
    if (QString inUse; !CheckExportTarget(path, &inUse))
        return fail(inUse);

    // Written under a name of its own beside the target, which it takes only once it is whole.
    QString problem;
    const QString temporary = TemporaryFileBeside(path, &problem);
    if (temporary.isEmpty())
        return fail(problem);
    const QByteArray file = QFile::encodeName(temporary);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) {
        QFile::remove(temporary);
        return fail(QObject::tr("无法创建文件 %1").arg(path));
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.toUtf8().constData());
    if (!ws) {
        // Closing is also what frees the workbook, and it may write the file, so the removal has
        // to come after it.
        workbook_close(wb);
        QFile::remove(temporary);
        return fail(QObject::tr("无法创建工作表 %1").arg(sheetName));
    }

    // The workbook's formats, made once per cell format and number format.
    enum NumberFormat { General, DateOnly, DateAndTime, TimeOnly, NumberFormats };
    static const char* const numberFormats[NumberFormats] = {nullptr, "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss"};
    std::vector<lxw_format*> made(m_formats.size() * NumberFormats, nullptr);
    // A null entry in made is a valid answer, meaning no format is needed, so a separate flag
    // tells it from a slot not yet visited.
    std::vector<bool> looked(made.size(), false);
    auto formatFor = [&](int index, NumberFormat numberFormat) -> lxw_format* {
        // Each cell format owns four consecutive slots, one per number format: index 2 with
        // DateAndTime lands in slot 2 * 4 + 2 = 10.
        const size_t slot = size_t(index) * NumberFormats + numberFormat;
        if (looked[slot])
            return made[slot];
        looked[slot] = true;
        const CellFormat& f = m_formats[size_t(index)];
        // Held in a local because code may point into its bytes until format_set_num_format() has
        // run.
        const QByteArray own = f.numberFormat.toUtf8();
        const char* code = numberFormats[numberFormat] ? numberFormats[numberFormat]
                           : own.isEmpty()             ? nullptr
                                                       : own.constData();
        if (f.fontName.isEmpty() && f.fontSize <= 0 && !f.bold && !f.bordered && !f.centred && !code)
            return nullptr;
        lxw_format* fmt = workbook_add_format(wb);
        if (!f.fontName.isEmpty())
            format_set_font_name(fmt, f.fontName.toUtf8().constData());
        if (f.fontSize > 0)
            format_set_font_size(fmt, f.fontSize);
        if (f.bold)
            format_set_bold(fmt);
        if (f.bordered)
            format_set_border(fmt, LXW_BORDER_THIN);
        if (f.centred)
            format_set_align(fmt, LXW_ALIGN_CENTER);
        if (code)
            format_set_num_format(fmt, code);
        made[slot] = fmt;
        return fmt;
    };

    // Row by row, left to right: the order the sheet is stored in.
    lxw_error err = LXW_NO_ERROR;
    for (size_t ri = 0; ri < m_rows.size() && err == LXW_NO_ERROR; ++ri) {
        const std::vector<Cell>& cells = m_rows[ri];
        // The vectors are 0-based like libxlsxwriter's rows and columns, so the indices pass
        // through unshifted. The first error ends both loops.
        const lxw_row_t r = lxw_row_t(ri);
        for (size_t ci = 0; ci < cells.size() && err == LXW_NO_ERROR; ++ci) {
            const Cell& x = cells[ci];
            const lxw_col_t c = lxw_col_t(ci);
            switch (x.kind) {
            case Kind::Empty:
                // A blank cell matters only for its format; the unformatted ones that pad a row
                // are skipped.
                if (lxw_format* fmt = formatFor(x.format, General))
                    err = worksheet_write_blank(ws, r, c, fmt);
                break;
            case Kind::Text: {
                // Longer text is cut, since libxlsxwriter rejects an overlong string and that
                // would fail the whole save.
                const QByteArray utf8 =
                    x.text.size() > kMaxTextLength ? x.text.left(kMaxTextLength).toUtf8() : x.text.toUtf8();
                err = worksheet_write_string(ws, r, c, utf8.constData(), formatFor(x.format, General));
                break;
            }
            case Kind::Number:
                err = worksheet_write_number(ws, r, c, x.number, formatFor(x.format, General));
                break;
            case Kind::Formula:
                err = worksheet_write_formula_num(ws, r, c, x.text.toUtf8().constData(), formatFor(x.format, General),
                                                  x.number);
                break;
            case Kind::Date:
                err = worksheet_write_number(ws, r, c, x.number, formatFor(x.format, DateOnly));
                break;
            case Kind::DateTime:
                err = worksheet_write_number(ws, r, c, x.number, formatFor(x.format, DateAndTime));
                break;
            case Kind::Time:
                err = worksheet_write_number(ws, r, c, x.number, formatFor(x.format, TimeOnly));
                break;
            }
        }
    }
    for (auto it = m_columnWidths.cbegin(); it != m_columnWidths.cend() && err == LXW_NO_ERROR; ++it)
        err = worksheet_set_column(ws, lxw_col_t(it->first - 1), lxw_col_t(it->first - 1), it->second, nullptr);
    if (m_fitToWidth) {
        worksheet_set_paper(ws, 9);  // A4
        worksheet_fit_to_pages(ws, 1, 0);
        if (m_landscape)
            worksheet_set_landscape(ws);
    }
    if (!m_pageBreaks.empty() && err == LXW_NO_ERROR) {
        std::vector<lxw_row_t> breaks;
        for (int row : m_pageBreaks)
            breaks.push_back(lxw_row_t(row - 1));
        // Breaks may have been added in any order and more than once: rows 12, 5, 12 become 11, 4,
        // 11 and end up as 4, 11, 0.
        std::sort(breaks.begin(), breaks.end());
        breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
        breaks.push_back(0);  // the list ends with 0
        err = worksheet_set_h_pagebreaks(ws, breaks.data());
    }

    // Cleared so that a value found after closing stems from the close, and copied at once because
    // later calls may overwrite it.
    errno = 0;
    const lxw_error closeErr = workbook_close(wb);  // frees the workbook whatever happened
    const int systemError = errno;
    // An error from filling the sheet came first and is the one reported; the close error counts
    // only if there was none.
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR) {
        QFile::remove(temporary);
        if (closeErr != LXW_NO_ERROR && (systemError == ENOSPC || systemError == EIO))
            return fail(WriteFailureText(path, systemError));
        return fail(QObject::tr("写入工作簿失败：%1").arg(QString::fromUtf8(lxw_strerror(err))));
    }
    // The writer does not tell every failed write of its archive: the archive is read back whole.
    int zipError = 0;
    zip_t* written = zip_open(file.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!written) {
        QFile::remove(temporary);
        // The close reported success here, so its errno may be 0; a general I/O error then stands
        // in for the cause.
        return fail(WriteFailureText(path, systemError ? systemError : EIO));
    }
    // The archive was opened only for the check; it is released without changes before the file
    // takes its final name.
    zip_discard(written);
    return CommitTemporaryFile(temporary, path, error);
}

}  // namespace pw
