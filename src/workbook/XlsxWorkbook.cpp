/*
 * Reads an .xlsx archive: Book::open follows the relationship parts to the workbook part, then
 * loads the sheet list, shared strings and styles, and readSheet later streams one sheet's cells
 * to a sink. Each part passes through XmlPart, which pulls bytes from a ZipMember and counts
 * elements, nesting and text as tokens come. Loops run on next() and end with finished(), which
 * turns whatever stopped them into the message. Cells name shared strings and styles by position,
 * so those lists must be complete, and in file order, before a sheet is read.
 */
#include "workbook/XlsxWorkbook.h"

#include <QObject>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <unistd.h>
#include <zip.h>

#include "workbook/NumberFormats.h"
#include "workbook/TypedValue.h"

namespace pw {

namespace {

constexpr int kMaxRow = XlsxWorkbook::kMaxRow;
constexpr int kMaxColumn = XlsxWorkbook::kMaxColumn;

QString tr(const char* text)
{
    return QObject::tr(text);
}

// Numbers as workbook XML stores them, read without going through the locale machinery when the text
// is plain; anything else is read by QStringView itself.
int readInt(QStringView s, bool* ok = nullptr)
{
    // Nine digits reach at most 999999999, which fits an int, so the loop needs no overflow check.
    // Signs, blanks, longer numbers and empty text go to toInt; empty text gives 0 with ok false.
    if (s.size() >= 1 && s.size() <= 9) {
        int value = 0;
        qsizetype i = 0;
        for (; i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9'; ++i)
            value = value * 10 + (s.at(i).unicode() - '0');
        if (i == s.size()) {
            if (ok)
                *ok = true;
            return value;
        }
    }
    return s.toInt(ok);
}

double readDouble(QStringView s, bool* ok = nullptr)
{
    char buffer[32];
    if (s.size() >= 1 && s.size() <= qsizetype(sizeof buffer)) {
        bool plain = true;
        for (qsizetype i = 0; i < s.size() && plain; ++i) {
            const char16_t c = s.at(i).unicode();
            plain = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || (c == '+' && i > 0);
            buffer[i] = char(c);
        }
        double value = 0;
        if (plain) {
            const auto [end, ec] = std::from_chars(buffer, buffer + s.size(), value);
            if (ec == std::errc() && end == buffer + s.size() && std::isfinite(value)) {
                if (ok)
                    *ok = true;
                return value;
            }
        }
    }
    return s.toDouble(ok);
}

// "B12" → row 12, column 2. False for anything that is not a reference inside the sheet's limits.
bool parseCellRef(QStringView ref, int& row, int& column)
{
    int i = 0;
    int col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        // Letters count in base 26 with A as 1 and no zero digit: "AB" gives 1 × 26 + 2 = 28.
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        // A fourth letter is refused, which also keeps col small enough never to overflow.
        if (++i > 3 || col > kMaxColumn)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    int r = 0;
    const int digitsStart = i;
    for (; i < ref.size(); ++i) {
        const QChar ch = ref.at(i);
        // An eighth digit is refused before it is added, so r stays within 9999999. The colon of a
        // range such as "B2:C3" fails here too.
        if (!ch.isDigit() || ch.unicode() >= 128 || i - digitsStart >= 7)
            return false;
        r = r * 10 + (ch.unicode() - '0');
    }
    if (r < 1 || r > kMaxRow)
        return false;
    // Written only on success; after a false return the caller's row and column are unchanged.
    row = r;
    column = col;
    return true;
}

// Anything but "0" and "false" counts as true, even an empty value. absent is the answer when the
// attribute is missing, since some flags are on by their mere presence.
bool boolAttribute(const QXmlStreamAttributes& attrs, const QString& name, bool absent)
{
    if (!attrs.hasAttribute(name))
        return absent;
    const QStringView v = attrs.value(name);
    return !(v == QLatin1String("0") || v == QLatin1String("false"));
}

// One entry of the cell formats. numFmtId is a key looked up among the number formats, while
// fontId and borderId are positions in the font and border lists; all three come unchecked from
// the file, so they are tested where they are used.
struct XfStyle {
    int numFmtId = 0;
    int fontId = 0;
    int borderId = 0;
    QString horizontal;
    int indent = 0;
};
struct FontStyle {
    QString name;
    double size = 0;
    bool bold = false;
};

// A budget is what one workbook may ask of the reader: a part is parsed as it is read from the archive
// (never held whole), its elements, nesting and text are counted as they come, and the reading stops with
// a message at the first bound passed. Memory and time then stay bounded whatever the parts hold.
QString beyondText(const QString& what)
{
    return tr("工作簿超出可导入的范围：%1").arg(what);
}

// An archive member as a sequential device: the XML reader pulls it in small pieces.
class ZipMember : public QIODevice {
public:
    // Takes ownership of the open member and closes it in the destructor. The archive must
    // therefore outlive this device.
    explicit ZipMember(zip_file_t* file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~ZipMember() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    bool tooLarge() const { return m_tooLarge; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Both failures are final: once a flag is set, no more bytes are handed out.
        if (m_failed || m_tooLarge)
            return -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_failed = true;
            return -1;
        }
        // The declared size may lie: read no more than the limit whatever it says.
        m_total += n;
        // The piece that passes the limit is discarded by returning -1. The XML reader then merely
        // sees its input break off, so the flag is what lets XmlPart::finished tell this case
        // apart.
        if (m_total > WorkbookReader::kMaxPartBytes) {
            m_tooLarge = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    qint64 m_total = 0;
    bool m_tooLarge = false;
    bool m_failed = false;
};

// One XML part of the workbook, read token by token within the budget.
class XmlPart {
public:
    // Finds and opens the member. A failure here is kept in m_error, because a constructor cannot
    // return it: next() then gives false at once and finished() hands the message over, so callers
    // need no separate check.
    XmlPart(zip_t* zip, const QString& name) : m_name(name)
    {
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index = zip_name_locate(zip, utf8.constData(), 0);
        if (index < 0) {
            m_error = tr("工作簿已损坏或不是 Excel 文件：缺少 %1").arg(name);
            return;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0) {
            m_error = tr("工作簿已损坏：%1").arg(name);
            return;
        }
        // Refuses early when the archive itself admits to too large a size; ZipMember still counts
        // the real bytes.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(WorkbookReader::kMaxPartBytes)) {
            m_error = tr("工作簿过大，无法读取（%1）").arg(name);
            return;
        }
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!file) {
            m_error = zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_NOPASSWD ? tr("工作簿受密码保护，无法读取")
                                                                                : tr("工作簿已损坏：%1").arg(name);
            return;
        }
        m_member = std::make_unique<ZipMember>(file);
        xml.setDevice(m_member.get());
    }

    bool isOpen(QString& error) const
    {
        if (m_member)
            return true;
        error = m_error;
        return false;
    }

    // The next token; false at the end, on an error, or when a bound is passed. A document type declaration
    // ends the reading (no entity definitions are accepted).
    bool next()
    {
        if (!m_member || xml.atEnd() || xml.hasError())
            return false;
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // Counted before the caller sees the element, so the one that passes the bound is
            // never processed.
            if (++m_elements > WorkbookReader::kMaxXmlElements)
                return fail(beyondText(tr("%1 的元素超过 %2 个").arg(m_name).arg(WorkbookReader::kMaxXmlElements)));
            if (++m_depth > WorkbookReader::kMaxXmlDepth)
                return fail(beyondText(tr("%1 的嵌套超过 %2 层").arg(m_name).arg(WorkbookReader::kMaxXmlDepth)));
            break;
        case QXmlStreamReader::EndElement:
            // The depth is already lowered when the caller sees an end token. With a cell at depth
            // 4 and its value at 5, the value's end leaves 4 and the cell's own end leaves 3,
            // hence the tests for depth below the starting depth.
            --m_depth;
            break;
        case QXmlStreamReader::DTD:
            return fail(tr("工作簿已损坏：XML 内容无效（%1 含文档类型声明）").arg(m_name));
        default:
            break;
        }
        // True does not promise an element: text, comments and the end of the document pass
        // through too, so callers test the token's kind.
        return !xml.hasError();
    }

    int depth() const { return m_depth; }

    // Stops the reading with a message; the first error is kept if there is one already. Returns
    // false so that a caller can write "return fail(…)".
    bool fail(const QString& message)
    {
        if (!xml.hasError())
            xml.raiseError(message);
        return false;
    }

    // The reason the reading ended early; true when it ran to the end.
    bool finished(QString& error) const
    {
        if (!m_member) {
            error = m_error;
            return false;
        }
        // The device's flags are asked first, since a read that broke off also leaves an XML
        // error, whose general message would hide the real cause.
        if (m_member->tooLarge())
            error = tr("工作簿过大，无法读取（%1）").arg(m_name);
        else if (m_member->failed())
            error = tr("工作簿已损坏：%1").arg(m_name);
        else if (xml.error() == QXmlStreamReader::CustomError)
            error = xml.errorString();
        else if (xml.hasError())
            error = tr("工作簿已损坏：XML 内容无效");
        else
            return true;
        return false;
    }

    // The text of the element just started up to its end. withChildren: the text of elements inside it
    // too (otherwise one is invalid). More than maxChars characters end the reading.
    bool readText(QString& out, bool withChildren, qsizetype maxChars)
    {
        // Must be called while the start token is current, so that m_depth is the depth of this
        // very element.
        const int end = m_depth;
        while (next()) {
            if (xml.isEndElement() && m_depth < end)
                return true;
            if (xml.isStartElement() && !withChildren)
                return fail(tr("工作簿已损坏：XML 内容无效"));
            if ((xml.isCharacters() || xml.isEntityReference()) && !append(out, maxChars))
                return false;
        }
        return false;
    }

    // Appends the current text token unless the result would pass maxChars.
    bool append(QString& out, qsizetype maxChars)
    {
        // Tested before adding, so out never grows past maxChars, not even for a moment.
        if (out.size() + xml.text().size() > maxChars)
            return fail(beyondText(tr("%1 中有超过 %2 个字符的文字").arg(m_name).arg(maxChars)));
        out += xml.text();
        return true;
    }

    QXmlStreamReader xml;

private:
    QString m_name;
    QString m_error;
    std::unique_ptr<ZipMember> m_member;
    qint64 m_elements = 0;
    int m_depth = 0;
};
}  // namespace

// Holds one opened archive and the lists read from it. It serves a single open(): the lists are
// appended to and m_zip is set without releasing an earlier one, so another file needs a new
// object.
class XlsxWorkbook::Book {
public:
    ~Book()
    {
        // Discarding closes the archive without writing anything back.
        if (m_zip)
            zip_discard(m_zip);
    }

    // Takes the open file over (it is closed whatever the outcome).
    bool open(int fd, QString& error)
    {
        int code = 0;
        // On success libzip owns the descriptor; on failure it is still ours, which is why only
        // the branch below closes it. ZIP_CHECKCONS has libzip compare the archive's headers with
        // each other and refuse the file if they disagree.
        m_zip = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!m_zip) {
            ::close(fd);
            error = tr("工作簿已损坏或不是 Excel 文件");
            return false;
        }
        // Used when the root relationships name no office document; otherwise the loop replaces
        // it.
        QString workbookPath = QStringLiteral("xl/workbook.xml");
        {
            XmlPart part(m_zip, QStringLiteral("_rels/.rels"));
            while (part.next()) {
                const QXmlStreamReader& xml = part.xml;
                // Only the end of the type is compared, because the strict and the transitional
                // variants of the format differ in what comes before it.
                if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")
                    && xml.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
                    workbookPath = resolve(QString(), xml.attributes().value(QLatin1String("Target")).toString());
            }
            if (!part.finished(error))
                return false;
        }
        // For "xl/workbook.xml" the base is "xl" and relsPath becomes
        // "xl/_rels/workbook.xml.rels". Without a slash, lastIndexOf gives -1, the base is empty
        // and mid(0) takes the whole name.
        const int slash = workbookPath.lastIndexOf(QLatin1Char('/'));
        const QString base = slash >= 0 ? workbookPath.left(slash) : QString();
        const QString relsPath = (base.isEmpty() ? QString() : base + QLatin1Char('/')) + QStringLiteral("_rels/")
                                 + workbookPath.mid(slash + 1) + QStringLiteral(".rels");

        QHash<QString, QString> targets;
        QString sharedStringsPath, stylesPath;
        {
            XmlPart part(m_zip, relsPath);
            while (part.next()) {
                const QXmlStreamReader& xml = part.xml;
                if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
                    continue;
                // Twice the sheet limit, 2048 here, leaves room for styles, shared strings and
                // other parts beside the sheets.
                if (targets.size() >= WorkbookReader::kMaxSheets * 2) {
                    part.fail(beyondText(tr("关系超过 %1 个").arg(WorkbookReader::kMaxSheets * 2)));
                    break;
                }
                const auto a = xml.attributes();
                const QString target = resolve(base, a.value(QLatin1String("Target")).toString());
                const QStringView type = a.value(QLatin1String("Type"));
                // The identifiers must be collected before the workbook part is read, since its
                // sheet entries refer to them.
                targets.insert(a.value(QLatin1String("Id")).toString(), target);
                if (type.endsWith(QLatin1String("/sharedStrings")))
                    sharedStringsPath = target;
                else if (type.endsWith(QLatin1String("/styles")))
                    stylesPath = target;
            }
            if (!part.finished(error))
                return false;
        }

        {
            XmlPart part(m_zip, workbookPath);
            while (part.next()) {
                const QXmlStreamReader& xml = part.xml;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("workbookPr")) {
                    m_date1904 = boolAttribute(xml.attributes(), QStringLiteral("date1904"), false);
                } else if (xml.name() == QLatin1String("sheet")) {
                    if (m_sheetNames.size() >= WorkbookReader::kMaxSheets) {
                        part.fail(beyondText(tr("工作表超过 %1 个").arg(WorkbookReader::kMaxSheets)));
                        break;
                    }
                    QString id;
                    // The relationship identifier is known by its local name and by having a
                    // namespace at all; the prefix is the file's own choice and is not relied on.
                    for (const QXmlStreamAttribute& a : xml.attributes())
                        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                            id = a.value().toString();
                    m_sheetNames.append(xml.attributes().value(QLatin1String("name")).toString());
                    // An unknown identifier stores an empty path. That keeps the names and paths
                    // in step, and only reading that sheet fails, not opening the workbook.
                    m_sheetPaths.append(targets.value(id));
                }
            }
            if (!part.finished(error))
                return false;
        }
        if (m_sheetNames.isEmpty()) {
            error = tr("工作簿中没有工作表");
            return false;
        }
        // Both parts are optional: a workbook without them opens with empty lists. If a
        // relationship does name one, it must be readable or the opening fails.
        if (!sharedStringsPath.isEmpty() && !readSharedStrings(sharedStringsPath, error))
            return false;
        if (!stylesPath.isEmpty() && !readStyles(stylesPath, error))
            return false;
        return true;
    }

    QStringList sheetNames() const { return m_sheetNames; }
    void setTextBudget(qint64 chars) { m_textBudget = chars; }  // before open()

    // withFormats: each cell's font, border and alignment too (the import's table needs none of them).
    bool readSheet(int index, QHash<int, double>* columnWidths, const std::function<void(WorkbookCell&&)>& sink,
                   QString& error, bool withFormats)
    {
        // index must lie within sheetNames(); it is not checked here.
        if (m_sheetPaths.at(index).isEmpty()) {
            error = tr("工作簿已损坏：找不到工作表的数据");
            return false;
        }
        XmlPart part(m_zip, m_sheetPaths.at(index));
        const QXmlStreamReader& xml = part.xml;
        int rowNo = 0, lastColumn = 0, entries = 0;
        // Starts from the shared strings' total and is local to this call, so each sheet is
        // measured afresh and reading several in turn does not add up.
        qint64 chars = m_sharedChars;  // the text the reading has produced
        bool inSheetData = false;
        while (part.next()) {
            if (xml.isEndElement() && xml.name() == QLatin1String("sheetData"))
                inSheetData = false;
            if (!xml.isStartElement())
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("sheetData")) {
                inSheetData = true;
            } else if (name == QLatin1String("col") && !inSheetData) {
                const auto a = xml.attributes();
                const int min = a.value(QLatin1String("min")).toInt();
                const int max = qMin(a.value(QLatin1String("max")).toInt(), kMaxColumn);
                const double width = a.value(QLatin1String("width")).toDouble();
                // A null columnWidths skips the loop. One entry sets at most 256 columns: from min
                // 1 with a far larger max, only columns 1 to 256 are stored, so a single element
                // cannot fill the hash with a whole sheet's width.
                for (int c = qMax(1, min); columnWidths && c <= max && c <= min + 255; ++c)
                    columnWidths->insert(c, width);
            } else if (name == QLatin1String("row") && inSheetData) {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                bool ok = true;
                // A row without a number follows the previous one: after row 7 it is row 8, and
                // the first of a sheet is row 1.
                rowNo = r.isEmpty() ? rowNo + 1 : readInt(r, &ok);
                if (!ok || rowNo < 1 || rowNo > kMaxRow) {
                    error = tr("工作簿已损坏：行号无效");
                    return false;
                }
                // Cells without a reference count on from here, so the first one in the row lands
                // in column 1.
                lastColumn = 0;
            } else if (name == QLatin1String("c") && inSheetData) {
                // Counts each cell entry, blank ones too, because they cost time even when they
                // carry no text.
                if (++entries > WorkbookReader::kMaxCellEntries) {
                    error = tr("工作表太大，无法导入（超过 %1 个单元格）").arg(WorkbookReader::kMaxCellEntries);
                    return false;
                }
                WorkbookCell cell;
                if (!readCell(part, rowNo, lastColumn, cell, error, withFormats, chars))
                    return false;
                // Checked after each cell and before it is delivered, so the sink never receives
                // the cell that passes the budget. Cells delivered earlier stay with the caller.
                if (chars > m_textBudget) {
                    error = beyondText(tr("工作表的文字共超过 %1 个字符").arg(m_textBudget));
                    return false;
                }
                // Taken from the cell itself, since its reference may have skipped columns: after
                // D5, an entry without a reference is column 5.
                lastColumn = cell.column;
                sink(std::move(cell));
            }
        }
        // Also catches a sheet that breaks off between cells; the cells already sent do not make
        // the reading a success.
        return part.finished(error);
    }

private:
    // Archive paths: relative to the referring part's folder, or absolute from the archive root.
    static QString resolve(const QString& base, const QString& target)
    {
        // With base "xl", the target "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml",
        // while "/xl/styles.xml" only loses its slash, as archive names have none in front.
        QString path = target.startsWith(QLatin1Char('/'))
                           ? target.mid(1)
                           : (base.isEmpty() ? target : base + QLatin1Char('/') + target);
        QStringList out;
        for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            // Each ".." removes the folder before it: "xl/worksheets/../media/a" becomes
            // "xl/media/a". At the root it is ignored, so no result can climb out of the archive.
            if (part == QLatin1String(".."))
                out.isEmpty() ? void() : out.removeLast();
            else if (part != QLatin1String("."))
                out.append(part);
        }
        return out.join(QLatin1Char('/'));
    }

    // Text of an <si> or <is>: the text inside its <t> elements, or its runs' <t>, at any depth (read
    // without recursion); phonetic runs (<rPh>) are not part of it.
    static bool readRichText(XmlPart& part, QString& text, qsizetype maxChars)
    {
        const int end = part.depth();
        const QXmlStreamReader& xml = part.xml;
        // At most one of the two counters is above 0 at a time. Inside a phonetic run, a t element
        // only raises phonetic from 1 to 2 and so never switches the text on; its end brings it
        // back to 1, and the run's own end to 0.
        int phonetic = 0;  // depth inside <rPh>, 0 outside
        int inText = 0;    // depth inside <t>, 0 outside
        while (part.next()) {
            if (xml.isStartElement()) {
                if (phonetic)
                    ++phonetic;
                else if (inText)
                    ++inText;
                else if (xml.name() == QLatin1String("rPh"))
                    phonetic = 1;
                else if (xml.name() == QLatin1String("t"))
                    inText = 1;
            } else if (xml.isEndElement()) {
                // The end of the starting element is tested before the counters are lowered, as it
                // was never counted in them.
                if (part.depth() < end)
                    return true;
                if (phonetic)
                    --phonetic;
                else if (inText)
                    --inText;
            } else if (inText && !phonetic && (xml.isCharacters() || xml.isEntityReference())) {
                if (!part.append(text, maxChars))
                    return false;
            }
        }
        // Reached only when the part stopped early, so the callers find the reason through the
        // part's error.
        return false;
    }

    bool readSharedStrings(const QString& path, QString& error)
    {
        XmlPart part(m_zip, path);
        qint64 chars = 0;
        while (part.next()) {
            if (!part.xml.isStartElement() || part.xml.name() != QLatin1String("si"))
                continue;
            // The limits on number and total length are both checked before the string is stored.
            if (m_shared.size() >= WorkbookReader::kMaxSharedStrings) {
                part.fail(beyondText(tr("共享字符串超过 %1 个").arg(WorkbookReader::kMaxSharedStrings)));
                break;
            }
            QString text;
            // A break without fail() is right here, since a false result means that the part has
            // already recorded its error.
            if (!readRichText(part, text, WorkbookReader::kMaxCellChars))
                break;
            chars += text.size();
            if (chars > m_textBudget) {
                part.fail(beyondText(tr("共享字符串共超过 %1 个字符").arg(m_textBudget)));
                break;
            }
            // Empty strings are stored too: a cell names its string by position, and a gap would
            // shift all that follow.
            m_shared.append(text);
        }
        m_sharedChars = chars;
        return part.finished(error);
    }

    bool readStyles(const QString& path, QString& error)
    {
        XmlPart part(m_zip, path);
        const QXmlStreamReader& xml = part.xml;
        QString section;
        // True when a list can take no more. It also marks the part as failed, so the break that
        // follows makes finished() report it.
        const auto full = [&](qsizetype size) {
            if (size < WorkbookReader::kMaxStyles)
                return false;
            part.fail(beyondText(tr("格式超过 %1 个").arg(WorkbookReader::kMaxStyles)));
            return true;
        };
        while (part.next()) {
            if (xml.isEndElement()) {
                const QStringView n = xml.name();
                // Leaving a list ends its section, so that equally named elements elsewhere in the
                // part are not added to it.
                if (n == QLatin1String("fonts") || n == QLatin1String("borders") || n == QLatin1String("cellXfs")
                    || n == QLatin1String("numFmts"))
                    section.clear();
                continue;
            }
            if (!xml.isStartElement())
                continue;
            const QStringView n = xml.name();
            const auto a = xml.attributes();
            if (n == QLatin1String("fonts") || n == QLatin1String("borders") || n == QLatin1String("cellXfs")
                || n == QLatin1String("numFmts") || n == QLatin1String("cellStyleXfs") || n == QLatin1String("dxfs")) {
                // The last two sections are entered only to be ignored. They contain xf and font
                // elements of their own, which would otherwise be appended to the lists that cells
                // refer to and shift the positions.
                section = n.toString();
            } else if (section == QLatin1String("numFmts") && n == QLatin1String("numFmt")) {
                if (full(m_numFmts.size()))
                    break;
                // An identifier given twice keeps the later code. The code is cut to 255
                // characters.
                m_numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                 a.value(QLatin1String("formatCode")).left(255).toString());
            } else if (section == QLatin1String("fonts")) {
                if (n == QLatin1String("font")) {
                    if (full(m_fonts.size()))
                        break;
                    // Added at the start tag with default values; the child elements that follow
                    // fill in the last entry. A font without children thus still takes up its
                    // position.
                    m_fonts.append(FontStyle());
                } else if (m_fonts.isEmpty()) {
                    continue;
                } else if (n == QLatin1String("b")) {
                    // The bare element means bold; only an explicit "0" or "false" turns it off.
                    m_fonts.last().bold = boolAttribute(a, QStringLiteral("val"), true);
                } else if (n == QLatin1String("sz")) {
                    m_fonts.last().size = a.value(QLatin1String("val")).toDouble();
                } else if (n == QLatin1String("name")) {
                    m_fonts.last().name = a.value(QLatin1String("val")).left(255).toString();
                }
            } else if (section == QLatin1String("borders")) {
                if (n == QLatin1String("border")) {
                    if (full(m_borders.size()))
                        break;
                    m_borders.append(0);
                } else if (!m_borders.isEmpty()
                           && (n == QLatin1String("left") || n == QLatin1String("right") || n == QLatin1String("top")
                               || n == QLatin1String("bottom"))) {
                    const QStringView style = a.value(QLatin1String("style"));
                    if (style == QLatin1String("thin")) {
                        // Counts the thin sides from 0 to 4. Any other visible style sets -1, and
                        // this test keeps it there: thin, double, thin goes 1, -1, -1.
                        if (m_borders.last() >= 0)
                            m_borders.last() += 1;
                    } else if (!style.isEmpty() && style != QLatin1String("none")) {
                        m_borders.last() = -1;
                    }
                }
            } else if (section == QLatin1String("cellXfs")) {
                if (n == QLatin1String("xf")) {
                    if (full(m_xfs.size()))
                        break;
                    XfStyle xf;
                    xf.numFmtId = a.value(QLatin1String("numFmtId")).toInt();
                    xf.fontId = a.value(QLatin1String("fontId")).toInt();
                    xf.borderId = a.value(QLatin1String("borderId")).toInt();
                    m_xfs.append(xf);
                } else if (n == QLatin1String("alignment") && !m_xfs.isEmpty()) {
                    // The alignment is a child of the xf element, so it belongs to the entry
                    // appended last.
                    m_xfs.last().horizontal = a.value(QLatin1String("horizontal")).left(32).toString();
                    m_xfs.last().indent = a.value(QLatin1String("indent")).toInt();
                }
            }
        }
        return part.finished(error);
    }

    // The number format of a cell style: its code ("0.00", "yyyy-mm-dd"; empty for General).
    QString formatCode(int styleIndex) const
    {
        if (styleIndex < 0 || styleIndex >= m_xfs.size())
            return QString();
        const int id = m_xfs.at(styleIndex).numFmtId;
        const auto custom = m_numFmts.constFind(id);
        // The file's own code comes first, so a workbook may redefine a built-in number; only
        // numbers it does not list fall back to the built-in table.
        return custom != m_numFmts.constEnd() ? *custom : BuiltinFormatCode(id);
    }

    // Date parts shown by a cell style: 1 date, 2 time, 3 both, 0 not a date.
    int dateParts(int styleIndex) const
    {
        if (styleIndex < 0 || styleIndex >= m_xfs.size())
            return 0;
        const int id = m_xfs.at(styleIndex).numFmtId;
        const auto custom = m_numFmts.constFind(id);
        return custom != m_numFmts.constEnd() ? FormatCodeDateParts(*custom) : BuiltinFormatDateParts(id);
    }

    enum class ValueType { Number, Shared, Text, Boolean, Error, Date };

    static ValueType valueType(QStringView t)
    {
        if (t == QLatin1String("s"))
            return ValueType::Shared;
        if (t == QLatin1String("str") || t == QLatin1String("inlineStr"))
            return ValueType::Text;
        if (t == QLatin1String("b"))
            return ValueType::Boolean;
        if (t == QLatin1String("e"))
            return ValueType::Error;
        if (t == QLatin1String("d"))
            return ValueType::Date;
        // Reached for a missing type as well as an unknown one; the content must then be a number
        // or blank.
        return ValueType::Number;
    }

    // chars: grows by the text the cell brings that is not a shared string.
    bool readCell(XmlPart& part, int rowNo, int lastColumn, WorkbookCell& cell, QString& error, bool withFormats,
                  qint64& chars)
    {
        const QXmlStreamReader& xml = part.xml;
        const auto a = xml.attributes();
        const QStringView ref = a.value(QLatin1String("r"));
        // Defaults for a cell without a reference: the current row and the column after the
        // previous cell. A reference, if present, overrides both, the row included.
        int row = rowNo, column = lastColumn + 1;
        if (!ref.isEmpty() && !parseCellRef(ref, row, column)) {
            error = tr("工作簿已损坏：单元格引用“%1”无效").arg(ref.toString().left(20));
            return false;
        }
        // Needed for the defaults: a cell before the first row still has row 0, and counting on
        // from the last column runs past the sheet. parseCellRef has already checked a given
        // reference.
        if (row < 1 || column > kMaxColumn) {
            error = tr("工作簿已损坏：单元格位置无效");
            return false;
        }
        cell.row = row;
        cell.column = column;
        const ValueType type = valueType(a.value(QLatin1String("t")));
        // A missing attribute gives 0, which is the first cell format, not "no format".
        const int style = readInt(a.value(QLatin1String("s")));
        QString value;
        bool hasValue = false;
        const int end = part.depth();
        // Reads up to the cell's own end tag, because value and formula may come in either order
        // and the type alone does not say which elements follow.
        while (part.next()) {
            if (xml.isEndElement() && part.depth() < end)
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                value.clear();
                // The result can be ignored here and for the two reads below: a failure leaves an
                // error in the XML reader, which ends the loop and is tested right after it.
                part.readText(value, false, WorkbookReader::kMaxCellChars);
                hasValue = true;
            } else if (xml.name() == QLatin1String("f")) {
                cell.formula.clear();
                part.readText(cell.formula, false, WorkbookReader::kMaxCellChars);
            } else if (xml.name() == QLatin1String("is")) {
                value.clear();
                readRichText(part, value, WorkbookReader::kMaxCellChars);
                hasValue = true;
            }
        }
        // Must come before the value is used, as it may have been cut off halfway.
        if (xml.hasError())
            return part.finished(error);
        // A formula counts against the budget only if it is kept. Its own length limit has applied
        // during reading in both cases.
        if (withFormats)
            chars += cell.formula.size();
        else
            cell.formula.clear();  // the import's table keeps none

        // The format, font and border numbers come from the file, so each is checked against its
        // list; one that fits nothing leaves the cell's defaults in place.
        if (withFormats && style >= 0 && style < m_xfs.size()) {
            const XfStyle& xf = m_xfs.at(style);
            if (xf.fontId >= 0 && xf.fontId < m_fonts.size()) {
                cell.fontName = m_fonts.at(xf.fontId).name;
                cell.fontSize = m_fonts.at(xf.fontId).size;
                cell.bold = m_fonts.at(xf.fontId).bold;
            }
            if (xf.borderId >= 0 && xf.borderId < m_borders.size()) {
                const int sides = m_borders.at(xf.borderId);
                // Four thin sides give 1 and no visible side gives 0. Three thin sides, or the -1
                // of another line style, give -1.
                cell.borderStyle = sides == 4 ? 1 : (sides == 0 ? 0 : -1);
            }
            cell.horizontalAlignment = xf.horizontal;
            cell.indent = xf.indent;
        }
        // A blank cell is still a valid entry: it goes to the sink with its position and
        // formatting but without text.
        if (!hasValue)
            return true;
        // Runs at whichever return is taken below, after the texts have been set, so no branch can
        // forget to count. Shared strings are left out because m_sharedChars already includes them
        // once, however many cells show them.
        const auto counted = qScopeGuard([&] {
            if (type != ValueType::Shared)
                chars += cell.text.size();
            chars += cell.shown.size();
        });

        if (type == ValueType::Shared) {
            bool ok = false;
            const int index = readInt(QStringView(value).trimmed(), &ok);
            // Checked against the list actually read; a workbook without shared strings refuses
            // any such cell.
            if (!ok || index < 0 || index >= m_shared.size()) {
                error = tr("工作簿已损坏：共享字符串编号无效");
                return false;
            }
            cell.text = m_shared.at(index);
        } else if (type == ValueType::Text) {
            cell.text = value;
        } else if (type == ValueType::Boolean) {
            cell.type = WorkbookCell::Type::Boolean;
            cell.text =
                QStringView(value).trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == ValueType::Error) {
            cell.type = WorkbookCell::Type::Error;
            cell.text = value;
        } else if (type == ValueType::Date) {
            const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            cell.type = WorkbookCell::Type::Date;
            // Text that is no valid ISO date is kept as it stands. A time of exactly midnight
            // yields the date alone, as for a cell holding just a date.
            cell.text = !dt.isValid()              ? value
                        : dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                                   : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        } else {
            bool ok = false;
            const double number = readDouble(QStringView(value).trimmed(), &ok);
            if (!ok) {
                // An empty value element is treated as a blank cell rather than as damage.
                if (value.trimmed().isEmpty())
                    return true;
                // The file's own text is filled in last, so percent signs in it are not taken for
                // place markers.
                error = tr("工作簿已损坏：数字单元格 %1%2 的内容“%3”不是数字")
                            .arg(ColumnName(column))
                            .arg(row)
                            .arg(value.left(20));
                return false;
            }
            cell.number = number;
            // The file stores dates as plain numbers; only the cell's number format tells them
            // apart. The stored number is kept in cell.number either way.
            const int parts = dateParts(style);
            if (parts) {
                cell.type = WorkbookCell::Type::Date;
                cell.text = DateSerialText(number, parts, m_date1904);
            } else {
                cell.type = WorkbookCell::Type::Number;
                cell.text = CellNumberText(number);
                cell.shown = NumberShownText(number, formatCode(style));
                // shown is kept only when it adds something: a 7 shown as "007" keeps it, a 7
                // shown as "7" does not.
                if (cell.shown == cell.text)
                    cell.shown.clear();
            }
        }
        return true;
    }

    // The reverse of the letters in parseCellRef, for messages. Subtracting 1 at each step makes
    // up for the missing zero digit: 28 gives 27 % 26 = 1, B, then n = 27 / 26 = 1 gives A, so
    // "AB".
    static QString ColumnName(int n)
    {
        QString s;
        for (; n > 0; n = (n - 1) / 26)
            s.prepend(QChar(u'A' + (n - 1) % 26));
        return s;
    }

    // Must be set before open(), which already measures the shared strings with it.
    qint64 m_textBudget = WorkbookReader::kMaxTextChars;
    qint64 m_sharedChars = 0;
    // Null until open() succeeds in opening the archive, then kept open, because sheets are read
    // from it only on request.
    zip_t* m_zip = nullptr;
    QStringList m_sheetNames;
    // Runs parallel to m_sheetNames: the same index means the same sheet, and an empty path means
    // that its data was not found.
    QStringList m_sheetPaths;
    QStringList m_shared;
    QHash<int, QString> m_numFmts;
    QVector<FontStyle> m_fonts;
    // One number per border: how many of its four sides are thin, or -1 if any has another visible
    // style.
    QVector<int> m_borders;
    // In file order; a cell's style attribute is an index into this list.
    QVector<XfStyle> m_xfs;
    // Selects the day from which date numbers count; it is set while opening and passed on with
    // each date cell.
    bool m_date1904 = false;
};

XlsxWorkbook::XlsxWorkbook() : d(std::make_unique<Book>()) {}
XlsxWorkbook::~XlsxWorkbook() = default;

// The descriptor belongs to this object from here on, even when false is returned; the caller must
// not close it.
bool XlsxWorkbook::open(int fd, QString& error)
{
    return d->open(fd, error);
}

void XlsxWorkbook::setTextBudget(qint64 chars)
{
    d->setTextBudget(chars);
}

QStringList XlsxWorkbook::sheetNames() const
{
    return d->sheetNames();
}

// The sink is called during the reading, once per cell in file order, so it may have received
// cells before a false return.
bool XlsxWorkbook::readSheet(int index, QHash<int, double>* columnWidths,
                             const std::function<void(WorkbookCell&&)>& sink, QString& error, bool withFormats)
{
    return d->readSheet(index, columnWidths, sink, error, withFormats);
}

}  // namespace pw
