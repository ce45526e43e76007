#include "exchange/WordExport.h"

#include "store/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>

#include "exchange/DocumentOpener.h"
#include "store/DataSet.h"
#include "store/FileInUse.h"
#include "store/Progress.h"
#include "store/WholeFile.h"
#include "ui/Prompter.h"
#include "workbook/TypedValue.h"

#include <zip.h>

namespace pw {

namespace {

void putText(QTextTable* table, int row, int column, const QString& text, bool header, double pointSize)
{
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    QTextBlockFormat block;
    block.setAlignment(header ? Qt::AlignHCenter : Qt::AlignJustify);
    cursor.setBlockFormat(block);
    QTextCharFormat chars;
    chars.setFontPointSize(pointSize);
    chars.setForeground(Qt::black);
    chars.setFontWeight(header ? QFont::Bold : QFont::Normal);
    cursor.setBlockCharFormat(chars);
    cursor.insertText(text, chars);
}

// How wide a text runs, in half-width characters: a Chinese character takes two.
int textWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// The text of a cell: a yes/no field as 是/否, every other field's plain text.
QString cellText(const GridContent& grid, int row, int column)
{
    if (column < grid.types.size() && grid.types.at(column) == QMetaType::Bool) {
        const QVariant v = grid.values.value(row).value(column);
        return v.isNull() ? QString() : v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    }
    return grid.plainText(row, column);
}

// The page the document asks for: A4 landscape with 1.5 cm margins. The writer keeps the content only, so the
// page style is added to the package afterwards.
const char kStylesXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
    "<office:automatic-styles><style:page-layout style:name=\"pmLandscape\">"
    "<style:page-layout-properties fo:page-width=\"29.7cm\" fo:page-height=\"21cm\" "
    "style:print-orientation=\"landscape\" fo:margin-top=\"1.5cm\" fo:margin-bottom=\"1.5cm\" "
    "fo:margin-left=\"1.5cm\" fo:margin-right=\"1.5cm\"/></style:page-layout></office:automatic-styles>"
    "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pmLandscape\"/>"
    "</office:master-styles></office:document-styles>";

QByteArray readMember(zip_t* z, const char* name)
{
    QByteArray data;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[8192];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, int(n));
        zip_fclose(f);
    }
    return data;
}

// Adds the landscape page style to a written package; false when the package is not whole or cannot be
// rewritten (libzip writes the new package beside it and renames it only when complete).
bool addPageStyle(const QString& path)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CHECKCONS, &code);
    if (!z)
        return false;
    QByteArray manifest = readMember(z, "META-INF/manifest.xml");
    const int end = manifest.lastIndexOf("</manifest:manifest>");
    if (end < 0) {
        zip_discard(z);
        return false;
    }
    manifest.insert(end, "<manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"styles.xml\"/>");
    const QByteArray styles(kStylesXml);
    zip_source_t* stylesSource = zip_source_buffer(z, styles.constData(), zip_uint64_t(styles.size()), 0);
    zip_source_t* manifestSource = zip_source_buffer(z, manifest.constData(), zip_uint64_t(manifest.size()), 0);
    const zip_int64_t manifestIndex = zip_name_locate(z, "META-INF/manifest.xml", 0);
    bool ok = stylesSource && manifestSource && manifestIndex >= 0;
    if (ok && zip_file_add(z, "styles.xml", stylesSource, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(stylesSource);
        ok = false;
    } else if (!ok && stylesSource) {
        zip_source_free(stylesSource);
    }
    if (ok && zip_file_replace(z, zip_uint64_t(manifestIndex), manifestSource, 0) < 0) {
        zip_source_free(manifestSource);
        ok = false;
    } else if (!ok && manifestSource) {
        zip_source_free(manifestSource);
    }
    if (!ok) {
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

}  // namespace

bool WriteGridDocument(const QString& path, const GridContent& grid, const QString& title, bool withTotals,
                       Progress* progress)
{
    if (!grid.open || !CheckExportTarget(path, nullptr))
        return false;
    Progress& shown = ProgressOf(progress);
    const int columns = int(grid.columns.size());
    const int records = grid.rowCount();
    // Many columns take a smaller type, so that names and card numbers stay on one line.
    const double cellPoints = columns <= 8 ? 11 : columns <= 12 ? 9 : 8;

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
    cursor.insertBlock(bodyBlock, bodyChars);
    cursor.insertBlock(bodyBlock, bodyChars);

    if (columns > 0) {
        // Each column as wide as its longest text (title included), within bounds, sharing the page's width.
        QVector<int> widths(columns, 0);
        for (int c = 0; c < columns; ++c) {
            int w = textWidth(grid.columns.at(c).title);
            for (int r = 0; r < records; ++r)
                w = qMax(w, textWidth(cellText(grid, r, c)));
            widths[c] = qBound(4, w, 40);
        }
        int total = 0;
        for (const int w : widths)
            total += w;
        QVector<QTextLength> constraints;
        for (const int w : widths)
            constraints.append(QTextLength(QTextLength::PercentageLength, 100.0 * w / total));
        QTextTableFormat tableFormat;
        tableFormat.setBorder(1);
        tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tableFormat.setCellSpacing(0);
        tableFormat.setCellPadding(2);
        tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        tableFormat.setColumnWidthConstraints(constraints);
        tableFormat.setHeaderRowCount(1);  // repeated on every page
        QTextTable* table = cursor.insertTable(records + 1 + (withTotals ? 1 : 0), columns, tableFormat);
        for (int c = 0; c < columns; ++c)
            putText(table, 0, c, grid.columns.at(c).title, true, cellPoints);
        shown.begin(QStringLiteral("正在整理 %1 行").arg(records), records, true);
        for (int r = 0; r < records; ++r) {
            if (!shown.step(r))
                return false;  // nothing written yet
            for (int c = 0; c < columns; ++c)
                putText(table, r + 1, c, cellText(grid, r, c), false, cellPoints);
        }
        shown.step(records);
        if (withTotals) {
            putText(table, records + 1, 0, QStringLiteral("合计"), false, cellPoints);
            for (int c = 1; c < columns; ++c) {
                if (!grid.isNumeric(c))
                    continue;
                double sum = 0;
                for (int r = 0; r < records; ++r)
                    sum += grid.values.at(r).value(c).toDouble();
                putText(table, records + 1, c, NumberText(sum), false, cellPoints);
            }
        }
    }

    // Written beside the target and given its name only when whole: a failed export never leaves a cut
    // document, nor takes away a file the user chose to replace.
    const QFileInfo target(path);
    if (!target.dir().exists())
        return false;
    QTemporaryFile part(target.dir().filePath(QStringLiteral(".%1-XXXXXX.odt").arg(target.completeBaseName())));
    if (!part.open())
        return false;
    const QString partPath = part.fileName();
    part.close();
    shown.begin(QStringLiteral("正在写入 %1").arg(path), 0, false);
    QTextDocumentWriter writer(partPath, "odf");
    if (!writer.write(&document) || !addPageStyle(partPath))
        return false;           // the temporary file goes with part
    part.setAutoRemove(false);  // renamed, or removed on failure, by the commit
    return CommitTemporaryFile(partPath, path, nullptr);
}

bool ExportGridToWord(const GridContent& grid, const QString& title, bool withTotals)
{
    if (!grid.open)
        return false;
    const QString path = AskExportPath(title, QStringLiteral("odt"), QStringLiteral("文档 (*.odt)"));
    if (path.isEmpty())
        return false;  // cancelled
    // The columns the grid shows: a clerk leaves out the others by hiding them in the grid.
    const auto progress = Prompter::instance().progress(title);
    const bool written = WriteGridDocument(path, grid.visibleOnly(), title, withTotals, progress.get());
    progress->end();
    if (progress->cancelled())
        return false;  // stopped by the user: no file, nothing to tell
    if (!written) {
        Prompter::instance().message(QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path)),
                                     QStringLiteral("导出"), Prompter::Icon::Critical);
        return false;
    }
    return ShowExportedFile(path);
}

bool ExportGridToWord(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title, bool withTotals)
{
    if (!ds || !ds->isActive())
        return false;
    return ExportGridToWord(GridContentFromDataSet(*ds, columns), title, withTotals);
}

}  // namespace pw
