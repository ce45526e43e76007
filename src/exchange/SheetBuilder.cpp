/*
 * Collects cells, formats and column widths in memory and writes them as a one-sheet .xlsx
 * workbook through libxlsxwriter. The setters go through cell(), which creates the entry and notes
 * whether a position was out of range. Values and bold should be set before formatBlock, because
 * it measures the columns from what the cells hold at that moment. save() changes none of this
 * state: it translates the 1-based cells to the library's 0-based ones, reports the first error
 * and removes the file when writing failed.
 */
#include "exchange/SheetBuilder.h"

#include <QFile>
#include <QObject>
#include <xlsxwriter.h>

namespace pw {

namespace {

constexpr int kMaxTextLength = 32767;  // longest text a cell holds

bool isWide(char32_t c)
{
    return c >= 0x1100 && !(c >= 0xFF61 && c <= 0xFFDC);  // CJK, Hangul, full-width forms
}

}  // namespace

// Looking up a cell creates it and extends the used range, so even formatting an untouched
// position adds an entry. Rows and columns count from 1.
SheetBuilder::Cell& SheetBuilder::cell(int row, int column)
{
    if (row < 1 || column < 1 || row > kMaxRows || column > kMaxColumns) {
        // The caller still gets a cell to write to, so the setters need no check of their own;
        // save() later refuses the whole workbook because of this flag. The shared dummy is
        // emptied on every such call, so nothing written to it carries over.
        m_outOfRange = true;
        static Cell discarded;
        discarded = Cell();
        return discarded;
    }
    m_lastRow = qMax(m_lastRow, row);
    m_lastColumn = qMax(m_lastColumn, column);
    return m_cells[key(row, column)];
}

// Lets ParseTyped choose the kind, so "12" becomes a number and "2026-03-01" a date. As in the
// other value setters, a former formula is dropped, since save() would prefer it for a number,
// while the cell's format is kept.
void SheetBuilder::setTyped(int row, int column, const QString& text)
{
    Cell& c = cell(row, column);
    c.value = ParseTyped(text);
    c.formula.clear();
}

void SheetBuilder::setValue(int row, int column, const TypedValue& value)
{
    Cell& c = cell(row, column);
    c.value = value;
    c.formula.clear();
}

// Stores the text as it stands, so "12" remains text here. An empty text leaves the cell Empty,
// which save() writes only when the cell has a format.
void SheetBuilder::setText(int row, int column, const QString& text)
{
    Cell& c = cell(row, column);
    c.value = TypedValue();
    if (!text.isEmpty()) {
        c.value.kind = TypedValue::Kind::Text;
        c.value.text = text;
    }
    c.formula.clear();
}

void SheetBuilder::setNumber(int row, int column, double value)
{
    Cell& c = cell(row, column);
    c.value = TypedValue();
    c.value.kind = TypedValue::Kind::Number;
    c.value.number = value;
    c.formula.clear();
}

// cachedValue is saved as the formula's result, which programs that don't recalculate will show;
// nothing here evaluates the formula or compares the two. A missing "=" is put in front.
void SheetBuilder::setFormula(int row, int column, const QString& formula, double cachedValue)
{
    Cell& c = cell(row, column);
    c.value = TypedValue();
    c.value.kind = TypedValue::Kind::Number;
    c.value.number = cachedValue;
    c.formula = formula.startsWith(QLatin1Char('=')) ? formula : QLatin1Char('=') + formula;
}

void SheetBuilder::setFontSize(int row, int column, double size)
{
    cell(row, column).format.fontSize = size;
}

void SheetBuilder::setBold(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            cell(r, c).format.bold = true;
}

// Estimates the width without font metrics: points become pixels at 4/3, a wide character takes a
// full em and others 0.55 of it. Four CJK characters at size 11 give 4 × 14.67 = 58.7 pixels, and
// (58.7 + 10) / 7 is a column width of about 9.8. A size of 0 or less counts as 11.
double SheetBuilder::textWidth(const QString& text, double fontSize, bool bold)
{
    const double pixelsPerWide = (fontSize > 0 ? fontSize : 11.0) * 4.0 / 3.0;
    double pixels = 0;
    for (char32_t ch : text.toUcs4())
        pixels += isWide(ch) ? pixelsPerWide : pixelsPerWide * 0.55;
    if (bold)
        pixels *= 1.1;
    // Column widths count characters of the default font, about 7 pixels each, plus the cell's margins.
    return (pixels + 10.0) / 7.0;
}

// Gives the block one font, thin borders and centring, and widens its columns to the longest line
// found. Empty cells are created too, so that their borders are drawn. Bold is read from the cell,
// not set, so setBold must come first for the width to allow for it.
void SheetBuilder::formatBlock(int firstRow, int firstColumn, int lastRow, int lastColumn,
                               const QString& fontName, double fontSize)
{
    for (int c = firstColumn; c <= lastColumn; ++c) {
        double width = 0;
        for (int r = firstRow; r <= lastRow; ++r) {
            Cell& x = cell(r, c);
            x.format.fontName = fontName;
            x.format.fontSize = fontSize;
            x.format.bordered = true;
            x.format.centred = true;
            QString shown;
            switch (x.value.kind) {
            case TypedValue::Kind::Empty: break;
            case TypedValue::Kind::Text: shown = x.value.text; break;
            case TypedValue::Kind::Number: shown = NumberText(x.value.number); break;
            // Dates and times are measured by a pattern as long as the number format save() gives
            // them; the digits themselves don't matter, as they share one width.
            case TypedValue::Kind::Date: shown = QStringLiteral("0000-00-00"); break;
            case TypedValue::Kind::DateTime: shown = QStringLiteral("0000-00-00 00:00:00"); break;
            case TypedValue::Kind::Time: shown = QStringLiteral("00:00:00"); break;
            }
            // A cell with line breaks needs only the width of its longest line, not of the whole
            // text.
            const QStringList lines = shown.split(QLatin1Char('\n'));
            for (const QString& line : lines)
                width = qMax(width, textWidth(line, fontSize, x.format.bold));
        }
        // 255 is the widest column a worksheet allows. A width kept from an earlier block over the
        // same column is never reduced.
        width = qMin(width, 255.0);
        m_columnWidths[c] = qMax(m_columnWidths.value(c, 0.0), width);
    }
}

bool SheetBuilder::save(const QString& path, const QString& sheetName, QString* error) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Checked before the library is called, so a file already at this path is left as it was.
    if (m_outOfRange)
        return fail(QObject::tr("数据超出工作表的范围（最多 %1 行、%2 列）").arg(kMaxRows).arg(kMaxColumns));

    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        return fail(QObject::tr("无法创建文件 %1").arg(path));
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.toUtf8().constData());
    if (!ws) {
        // Closing is the way to free the workbook, but it also writes a file, which is therefore
        // removed afterwards.
        workbook_close(wb);
        QFile::remove(path);
        return fail(QObject::tr("无法创建工作表 %1").arg(sheetName));
    }

    // Cells that look alike share one format object, so the workbook's style table doesn't grow
    // with the number of cells. The number format belongs to the key: a date and a time with the
    // same font need two formats. A cell with nothing special gets null, the library's default.
    QHash<QString, lxw_format*> formats;
    auto formatFor = [&](const CellFormat& f, const char* numberFormat) -> lxw_format* {
        if (f.fontName.isEmpty() && f.fontSize <= 0 && !f.bold && !f.bordered && !f.centred && !numberFormat)
            return nullptr;
        const QString k = QStringLiteral("%1|%2|%3%4%5|%6")
                              .arg(f.fontName)
                              .arg(f.fontSize)
                              .arg(int(f.bold))
                              .arg(int(f.bordered))
                              .arg(int(f.centred))
                              .arg(QLatin1String(numberFormat ? numberFormat : ""));
        if (lxw_format* existing = formats.value(k))
            return existing;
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
        if (numberFormat)
            format_set_num_format(fmt, numberFormat);
        formats.insert(k, fmt);
        return fmt;
    };

    lxw_error err = LXW_NO_ERROR;
    for (auto it = m_cells.cbegin(); it != m_cells.cend() && err == LXW_NO_ERROR; ++it) {
        // The key holds the row above the low 16 bits and the column in them: 196610 is 3 × 65536
        // + 2, so row 3, column 2, written as row 2, column 1.
        const lxw_row_t r = lxw_row_t((it.key() >> 16) - 1);
        const lxw_col_t c = lxw_col_t((it.key() & 0xFFFF) - 1);
        const Cell& x = it.value();
        switch (x.value.kind) {
        case TypedValue::Kind::Empty: {
            lxw_format* fmt = formatFor(x.format, nullptr);
            if (fmt)
                err = worksheet_write_blank(ws, r, c, fmt);
            break;
        }
        case TypedValue::Kind::Text: {
            // The library refuses a longer string, which would end the loop with an error, so the
            // text is cut instead.
            const QByteArray utf8 = x.value.text.left(kMaxTextLength).toUtf8();
            err = worksheet_write_string(ws, r, c, utf8.constData(), formatFor(x.format, nullptr));
            break;
        }
        case TypedValue::Kind::Number:
            if (!x.formula.isEmpty())
                err = worksheet_write_formula_num(ws, r, c, x.formula.toUtf8().constData(),
                                                  formatFor(x.format, nullptr), x.value.number);
            else
                err = worksheet_write_number(ws, r, c, x.value.number, formatFor(x.format, nullptr));
            break;
        case TypedValue::Kind::Date:
            err = worksheet_write_number(ws, r, c, DateTimeToSerial(x.value.dateTime),
                                         formatFor(x.format, "yyyy-mm-dd"));
            break;
        case TypedValue::Kind::DateTime:
            err = worksheet_write_number(ws, r, c, DateTimeToSerial(x.value.dateTime),
                                         formatFor(x.format, "yyyy-mm-dd hh:mm:ss"));
            break;
        // A time is stored as a fraction of a day without a date: 18:00 becomes 0.75.
        case TypedValue::Kind::Time:
            err = worksheet_write_number(ws, r, c, x.value.dateTime.time().msecsSinceStartOfDay() / 86400000.0,
                                         formatFor(x.format, "hh:mm:ss"));
            break;
        }
    }
    for (auto it = m_columnWidths.cbegin(); it != m_columnWidths.cend() && err == LXW_NO_ERROR; ++it)
        err = worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), it.value(), nullptr);

    const lxw_error closeErr = workbook_close(wb);  // frees the workbook whatever happened
    // An error from the cells or widths comes first in the message; the result of closing counts
    // only when they succeeded.
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR) {
        QFile::remove(path);
        return fail(QObject::tr("写入工作簿失败：%1").arg(QString::fromUtf8(lxw_strerror(err))));
    }
    return true;
}

}  // namespace pw
