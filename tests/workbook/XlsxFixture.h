/*
 * Makes .xlsx test files in two steps: workbookParts assembles a list of part names with their XML
 * bytes, and writeZip packs such a list into an archive on disk. sheetXml produces bytes that fit
 * the sheet argument of workbookParts. Nothing is escaped or validated on the way, so a test can
 * pass malformed XML, or edit the list before writing it.
 */
#pragma once
// Builds small .xlsx archives part by part, for reader tests that need exact (or broken) content.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <zip.h>

namespace pwtest {

using Parts = QList<QPair<QString, QByteArray>>;

// Replaces a file already at path. A part name that occurs twice makes the call fail, because
// zip_file_add is not told to overwrite.
inline bool writeZip(const QString& path, const Parts& parts)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    for (const auto& part : parts) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them only in
        // zip_close, so parts must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(z, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        if (!src || zip_file_add(z, part.first.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns a source only after a successful add, so a failed one is freed
            // here.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// prolog lands between the XML declaration and the root element, the place for a DOCTYPE or a
// comment.
inline QByteArray sheetXml(const QByteArray& sheetData, const QByteArray& prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog
           + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheetData
           + "</sheetData></worksheet>";
}

// A workbook of one sheet named sheetName; the sheet part is given whole.
inline Parts workbookParts(const QByteArray& sheet, const QByteArray& sharedStrings = {}, const QByteArray& styles = {},
                           const QByteArray& sheetName = "Sheet1", const QByteArray& workbookPr = {})
{
    Parts parts;
    parts.append(
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/>"
         "</Relationships>"});
    parts.append(
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             + workbookPr + "<sheets><sheet name=\"" + sheetName
             + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    // The sheet's target is absolute while the two optional ones are relative to xl/, so a reader
    // has to resolve both forms.
    QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"/xl/worksheets/sheet1.xml\"/>";
    if (!sharedStrings.isEmpty())
        rels += "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
    if (!styles.isEmpty())
        rels += "<Relationship Id=\"rId3\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
    rels += "</Relationships>";
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    parts.append({QStringLiteral("xl/worksheets/sheet1.xml"), sheet});
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    if (!styles.isEmpty())
        parts.append({QStringLiteral("xl/styles.xml"), styles});
    return parts;
}

}  // namespace pwtest
