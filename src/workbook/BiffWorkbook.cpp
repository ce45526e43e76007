/*
 * Turns an .xls compound file into a list of worksheets and, sheet by sheet, a run of cells handed
 * to a callback. open() copies the workbook stream out of its container into m_stream by way of
 * Compound, then readGlobals() fills in the sheet offsets, shared strings, formats and code page.
 * readSheet() depends on all of these, so it needs a successful open() first. Both walk m_stream
 * with Records and take strings through Segments, which hides the breaks between continued
 * records. Records and Segments only point into m_stream, so it must not change while they are in
 * use.
 */
#include "workbook/BiffWorkbook.h"

#include <QFile>
#include <QObject>
#include <cstring>
#include <unistd.h>

#include "workbook/NumberFormats.h"
#include "workbook/TypedValue.h"

namespace pw {

namespace {

QString tr(const char* text)
{
    return QObject::tr(text);
}

QString damagedText()
{
    return tr("工作簿已损坏或不是 Excel 文件");
}

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kLastSector = 0xFFFFFFFA;  // numbers from here on mark free sectors and chain ends

// Record types.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    // The BOF number that BIFF5 and BIFF8 share; a stream that begins with another record is
    // refused by readGlobals() as damaged.
    kBof = 0x0809,
};

// Little-endian, so the bytes 09 08 give 0x0809. Past the end of the data it gives 0 and reports
// nothing, so callers for which 0 is a real value check the record's size themselves.
quint16 u16(QByteArrayView b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    // Where char is signed, a byte such as 0xFE would widen to a negative int without the quint8
    // casts, and its sign bits would spoil the high byte.
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 u32(QByteArrayView b, qint64 at)
{
    // The test covers all four bytes, so a value cut off by the end reads as 0 and not as its
    // lower half.
    if (at < 0 || at + 4 > b.size())
        return 0;
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

double f64(QByteArrayView b, qint64 at)
{
    // The two halves are bounds-checked apart from each other, so callers first make sure that the
    // record holds all eight bytes.
    const quint64 bits = quint64(u32(b, at)) | (quint64(u32(b, at + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A number packed into 30 bits: a whole number or the top of a double, either possibly divided by 100.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 2) {
        // The shift is done on a signed number so that negative values keep their sign. 0x134B is
        // 4939: shifted right by two it gives 1234, and as bit 0 is set the result is 12.34.
        value = double(qint32(rk) >> 2);
    } else {
        // The two flag bits are cleared and the other 30 become the top of the double, with zeros
        // below: 0x3FF00000 gives 1.0 and 0x3FF00001 gives 0.01.
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        // An unknown code still needs some text, because readSheet() drops cells whose text is
        // empty.
        return QStringLiteral("#ERROR");
    }
}

// The streams of a compound file: a header, a table that links its sectors into chains, a directory naming
// each stream's first sector and size, and a second table of 64-byte sectors for the small streams.
class Compound {
public:
    // Damaged is kept apart from No because open() looks for the second stream name only when the
    // first is absent.
    enum class Found { Yes, No, Damaged };

    // Read from the file as needed: the whole file is never held, only the stream taken out of it.
    explicit Compound(QFile& file) : m_file(file), m_size(file.size()) {}

    // The steps build on each other: chain() needs m_sector, m_sectors and m_fat, the small
    // streams need the root entry in m_dir, and stream() needs them all. Nothing else may be
    // called before this has returned true.
    bool parse()
    {
        m_head = readAt(0, 512);
        if (m_head.size() < 512 || std::memcmp(m_head.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return false;
        const int shift = u16(m_head, 0x1E);
        // A shift of 9 means 512-byte sectors and 12 means 4096. The small sectors must have a
        // shift of 6, since miniChain() works with a fixed 64 bytes.
        if ((shift != 9 && shift != 12) || u16(m_head, 0x20) != 6)
            return false;
        m_sector = 1 << shift;
        m_cutoff = u32(m_head, 0x38);
        // Rounded up so that a last sector cut short still counts, less one for the header. With
        // 512-byte sectors a file of 2000 bytes gives 4 - 1 = 3.
        m_sectors = (m_size + m_sector - 1) / m_sector - 1;

        // The table's own sectors: 109 listed in the header, the rest in a chain of extension sectors.
        const quint32 tableSectors = u32(m_head, 0x2C);
        if (tableSectors > m_sectors)
            return false;
        QVector<quint32> table;
        for (int i = 0; i < 109; ++i) {
            // Unused slots in the header hold marks from kLastSector upwards and are passed over.
            const quint32 s = u32(m_head, 0x4C + i * 4);
            if (s < kLastSector)
                table.append(s);
        }
        quint32 extension = u32(m_head, 0x44);
        // The guard ends a chain that loops back on itself; the declared count ends one that goes
        // on longer than the header says.
        for (qint64 guard = 0; extension < kLastSector && guard < m_sectors && quint32(table.size()) < tableSectors;
             ++guard) {
            const QByteArray sector = readAt(offset(extension), m_sector);
            // The last number of an extension sector is not a table sector but the link to the
            // next extension, so a 512-byte sector lists 127 sectors and one link.
            for (int i = 0; i < m_sector / 4 - 1; ++i) {
                const quint32 s = u32(sector, i * 4);
                if (s < kLastSector)
                    table.append(s);
            }
            extension = u32(sector, m_sector - 4);
        }
        // Extension sectors are added whole, so the list can outgrow the declared count. This
        // limit keeps m_fat to about the size of the file at most.
        if (table.size() > m_sectors)
            return false;
        for (quint32 s : table) {
            const QByteArray sector = readAt(offset(s), m_sector);
            // A full sector's worth of entries is added even if the read came up short, so that an
            // entry's index in m_fat stays equal to its sector number.
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.append(u32(sector, i * 4));
        }

        m_dir = chain(u32(m_head, 0x30));
        if (m_dir.size() < 128)
            return false;
        // A name is at most 32 UTF-16 characters with its terminator, in the 64 bytes the entry has for it.
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128)
            if (u16(m_dir, at + 64) > 64)
                return false;
        const QByteArray miniTable = chain(u32(m_head, 0x3C));
        for (qint64 i = 0; i + 4 <= miniTable.size(); i += 4)
            m_miniFat.append(u32(miniTable, i));
        m_miniStream = chain(u32(m_dir, 116), u32(m_dir, 120));  // the root entry holds the small streams
        return true;
    }

    // Goes through the directory entries in order, without following the links between them, and
    // takes the first stream whose name matches in any case. On Damaged, out may hold part of the
    // stream.
    Found stream(const QString& name, QByteArray& out) const
    {
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128) {
            const int length = u16(m_dir, at + 64);
            if (length < 2 || quint8(m_dir[at + 66]) != 2)  // 2: a stream
                continue;
            // The length counts bytes and includes the terminator: "Workbook" has 18, so the loop
            // takes the 8 characters at 0 to 14. parse() has limited it to 64, which keeps the
            // loop inside the name field.
            QString entry;
            for (int i = 0; i + 2 < length; i += 2)
                entry += QChar(u16(m_dir, at + i));
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32(m_dir, at + 116);
            const quint32 size = u32(m_dir, at + 120);
            if (size > m_size)
                return Found::Damaged;
            // Streams below the cutoff live in the 64-byte sectors and are linked by the other
            // table, so reading one through chain() would give unrelated data.
            out = size < m_cutoff ? miniChain(start, size) : chain(start, size);
            // A chain that stops early leaves fewer bytes than the directory promises, and this
            // comparison is where that shows.
            return out.size() == qint64(size) ? Found::Yes : Found::Damaged;
        }
        return Found::No;
    }

private:
    // The header takes the place of one sector, so sector 0 starts at m_sector: with 512-byte
    // sectors, sector 3 is at 2048.
    qint64 offset(quint32 sector) const { return qint64(sector + 1) * m_sector; }

    // The sectors of a chain, cut to size (a chain never has more links than the file has sectors).
    QByteArray chain(quint32 start, qint64 size = -1) const
    {
        QByteArray out;
        // A size of -1 means the length is unknown and the chain is followed to its end, as for
        // the directory.
        if (size >= 0)
            out.reserve(qMin(size, m_size));
        qint64 runStart = 0, runLength = 0, total = 0;  // sectors that follow each other are read at once
        const auto flush = [&] {
            if (runLength > 0)
                out.append(readAt(runStart, runLength));
            runLength = 0;
        };
        // The end mark is larger than any index in m_fat, so the first test ends a normal chain
        // and the guard ends a circular one.
        for (qint64 guard = 0; start < quint32(m_fat.size()) && guard < m_sectors; ++guard) {
            const qint64 at = offset(start);
            if (at >= m_size)
                break;
            const qint64 n = qMin<qint64>(m_sector, m_size - at);
            // Sectors 5, 6, 7 and 20 of 512 bytes become one read of 1536 bytes at 3072 and one of
            // 512 at 10752.
            if (runLength > 0 && runStart + runLength == at) {
                runLength += n;
            } else {
                flush();
                runStart = at;
                runLength = n;
            }
            total += n;
            // total also counts the run that has not been read yet, so the walk stops as soon as
            // enough sectors are known and does not load the rest of an overlong chain.
            if (size >= 0 && total >= size)
                break;
            start = m_fat.at(start);
        }
        flush();
        if (size >= 0 && out.size() > size)
            out.truncate(size);
        return out;
    }

    // May return fewer bytes than asked for, or none, and gives no error; callers compare sizes or
    // let u16() and u32() read the lack as 0. It moves the file's position, so each read seeks
    // first.
    QByteArray readAt(qint64 at, qint64 length) const
    {
        if (at < 0 || at >= m_size || !m_file.seek(at))
            return QByteArray();
        return m_file.read(qMin(length, m_size - at));
    }

    QByteArray miniChain(quint32 start, qint64 size) const
    {
        QByteArray out;
        // Follows m_miniFat through m_miniStream, which is already in memory. A stream of 100
        // bytes takes two sectors, 128 bytes, and is cut to 100 below.
        for (qint64 guard = 0; start < quint32(m_miniFat.size()) && guard <= m_miniStream.size() / 64; ++guard) {
            const qint64 at = qint64(start) * 64;
            if (at + 64 > m_miniStream.size() || out.size() >= size)
                break;
            out.append(m_miniStream.constData() + at, 64);
            start = m_miniFat.at(start);
        }
        if (out.size() > size)
            out.truncate(size);
        return out;
    }

    // Not owned: the file must stay open for as long as this object is used.
    QFile& m_file;
    qint64 m_size = 0;
    QByteArray m_head;
    int m_sector = 512;
    // Sectors after the header; also the limit on how many links a walk may follow.
    qint64 m_sectors = 0;
    quint32 m_cutoff = 4096;
    // Indexed by sector number; the value is the next sector of the same chain, or a mark.
    QVector<quint32> m_fat;
    // The same kind of links, for the 64-byte sectors of m_miniStream.
    QVector<quint32> m_miniFat;
    QByteArray m_dir;
    QByteArray m_miniStream;
};

struct Record {
    quint16 type = 0;
    qint64 data = 0;  // offset of its data in the stream
    int size = 0;
};

// The data of a record and of the CONTINUE records after it, read as one. A string that runs on into the next
// record starts there again with its option byte (whether its characters take one byte or two); the other
// parts of a string (its formatting runs, its phonetic data) run on without one.
class Segments {
public:
    // The first record is added at once so that m_parts is never empty, which lets the other
    // methods use m_parts.at(m_part) without a test.
    Segments(QByteArrayView stream, const Record& first) : m_stream(stream) { add(first); }
    void add(const Record& r) { m_parts.append({r.data, r.data + r.size}); }

    bool byte(quint8& out)
    {
        if (!next())
            return false;
        out = quint8(m_stream[m_at++]);
        return true;
    }
    bool word(quint16& out)
    {
        // Read byte by byte, since the two bytes may lie in different records.
        quint8 lo, hi;
        if (!byte(lo) || !byte(hi))
            return false;
        out = quint16(lo | (hi << 8));
        return true;
    }
    bool dword(quint32& out)
    {
        quint16 lo, hi;
        if (!word(lo) || !word(hi))
            return false;
        out = quint32(lo) | (quint32(hi) << 16);
        return true;
    }
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (!next())
                return false;
            const qint64 step = qMin(n, m_parts.at(m_part).second - m_at);
            m_at += step;
            n -= step;
        }
        return true;
    }
    // Steps over empty parts on the way, so false means that at least one byte is left to read.
    bool atEnd() { return !next(); }

    // A string of the BIFF8 workbook: its character count (two bytes or one), option byte, characters.
    bool unicode(bool wideCount, QString& out)
    {
        quint16 count = 0;
        quint8 small = 0, options = 0;
        if (!(wideCount ? word(count) : byte(small)) || !byte(options))
            return false;
        if (!wideCount)
            count = small;
        quint16 runs = 0;
        quint32 phonetic = 0;
        // Both lengths stand before the characters, while the data they measure comes after them;
        // they are kept for the skip at the end.
        if (((options & 0x08) && !word(runs)) || ((options & 0x04) && !dword(phonetic)))
            return false;
        out.clear();
        out.reserve(count);
        bool wide = options & 0x01;
        for (int left = count; left > 0;) {
            // The position is tested here directly because next() would move into the following
            // record without a sign, and its option byte would be taken for a character.
            if (m_at == m_parts.at(m_part).second) {  // the characters go on in the next record
                if (m_part + 1 >= m_parts.size())
                    return false;
                m_at = m_parts.at(++m_part).first;
                quint8 again = 0;
                if (!byte(again))
                    return false;
                wide = again & 0x01;
            }
            const qint64 room = m_parts.at(m_part).second - m_at;
            // With 10 two-byte characters left and 8 bytes of room, 4 are taken here and 6 from
            // the next record.
            const int n = int(qMin<qint64>(left, wide ? room / 2 : room));
            if (n == 0)
                return false;  // half a character at the end of a record
            const char* p = m_stream.data() + m_at;
            if (wide) {
                for (int i = 0; i < n; ++i)
                    out.append(QChar(char16_t(quint8(p[2 * i]) | (quint8(p[2 * i + 1]) << 8))));
            } else {
                for (int i = 0; i < n; ++i)
                    out.append(QChar(char16_t(quint8(p[i]))));
            }
            m_at += wide ? 2 * n : n;
            left -= n;
        }
        // A formatting run takes four bytes, so 2 runs and 10 phonetic bytes skip 18. This leaves
        // the position at the start of the next string in the shared table.
        return skip(qint64(runs) * 4 + phonetic);
    }

    // A string of a BIFF5 workbook: its byte count (two bytes or one) and its bytes in the code page.
    bool bytes(bool wideCount, QByteArrayView& out)
    {
        quint16 count = 0;
        quint8 small = 0;
        if (!(wideCount ? word(count) : byte(small)))
            return false;
        if (!wideCount)
            count = small;
        // The result is a view into the stream and not a copy, so the string has to lie within one
        // record and lasts only as long as the stream does.
        out = QByteArrayView();
        if (count == 0)
            return true;
        if (!next() || m_parts.at(m_part).second - m_at < count)
            return false;
        out = m_stream.sliced(m_at, count);
        m_at += count;
        return true;
    }

private:
    // Moves past the end of a part into the next; false at the end of the last.
    bool next()
    {
        // m_at starts at 0, before the first record's data, and is brought up to it on first use.
        if (m_at < m_parts.at(m_part).first)
            m_at = m_parts.at(m_part).first;
        // A loop and not a single step, because a continuation record may be empty.
        while (m_at >= m_parts.at(m_part).second) {
            if (m_part + 1 >= m_parts.size())
                return false;
            m_at = m_parts.at(++m_part).first;
        }
        return true;
    }

    QByteArrayView m_stream;
    QVector<QPair<qint64, qint64>> m_parts;  // [begin, end) in the stream
    // m_at is a position in the whole stream, not in the part; m_part only moves forward.
    int m_part = 0;
    qint64 m_at = 0;
};

QByteArray codePageName(int page)
{
    switch (page) {
    case 367:
        return "US-ASCII";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 10000:
    case 32768:
        return "macintosh";
    default:
        break;
    }
    if (page == 874 || (page >= 1250 && page <= 1258))
        return "windows-" + QByteArray::number(page);
    // Not every number in this range need have a decoder; readGlobals() keeps the one it has when
    // the name is not known.
    if (page >= 437 && page <= 869)
        return "IBM" + QByteArray::number(page);
    return "windows-1252";  // also for the missing record, and for 1200, which has no 8-bit strings
}

// The records of the stream from a place on: a type, a size and that many bytes of data.
class Records {
public:
    Records(QByteArrayView stream, qint64 at) : m_stream(stream), m_at(at) {}

    // False at the end of the stream, or (damaged()) when a record would run past it.
    bool next(Record& r)
    {
        if (m_at + 4 > m_stream.size())
            return false;
        r.type = u16(m_stream, m_at);
        r.size = u16(m_stream, m_at + 2);
        r.data = m_at + 4;
        // The position does not move on a failure, and r already holds the header of the record
        // that did not fit, so callers must not use r after false.
        if (r.data + r.size > m_stream.size()) {
            m_damaged = true;
            return false;
        }
        m_at = r.data + r.size;
        return true;
    }

    // A record and the CONTINUE records that follow it.
    Segments continued(const Record& first)
    {
        // Takes the continuation records out of this reader as well, so the caller's next next()
        // gives the record after them.
        Segments s(m_stream, first);
        Record r;
        for (qint64 at = m_at; at + 4 <= m_stream.size() && u16(m_stream, at) == kContinue; at = m_at) {
            if (!next(r))
                break;
            s.add(r);
        }
        return s;
    }

    bool damaged() const { return m_damaged; }

private:
    QByteArrayView m_stream;
    qint64 m_at;
    bool m_damaged = false;
};

}  // namespace

// The inner block closes the file and frees the container's tables before the records are parsed;
// from there on only m_stream is needed.
bool BiffWorkbook::open(int fd, QString& error)
{
    {
        QFile f;
        // The file takes over the descriptor only if it opens, so on failure it has to be closed
        // by hand.
        if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            error = tr("无法读取文件");
            return false;
        }
        if (f.size() > kMaxFileBytes) {
            error = tr("工作簿过大，无法读取（超过 %1 MB）").arg(kMaxFileBytes / (1024 * 1024));
            return false;
        }
        Compound compound(f);
        if (!compound.parse()) {
            error = damagedText();
            return false;
        }
        // BIFF8 files name the stream "Workbook" and BIFF5 files "Book". A damaged "Workbook" is
        // reported and not replaced by the other.
        Compound::Found found = compound.stream(QStringLiteral("Workbook"), m_stream);
        if (found == Compound::Found::No)
            found = compound.stream(QStringLiteral("Book"), m_stream);
        if (found == Compound::Found::No) {
            error = tr("文件中没有 Excel 工作簿（可能受密码保护）");
            return false;
        }
        if (found == Compound::Found::Damaged) {
            error = damagedText();
            return false;
        }
    }
    return readGlobals(error);
}

// Reads from the start of the stream to the first EOF, which closes the globals, and then checks
// that each listed worksheet can be found.
bool BiffWorkbook::readGlobals(QString& error)
{
    Records records(m_stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof || r.size < 4) {
        error = damagedText();
        return false;
    }
    const quint16 version = u16(m_stream, r.data);
    if (version != 0x0600 && version != 0x0500) {
        error = tr("不支持这种 Excel 版本的工作簿，请另存为 .xls（Excel 97-2003）或 .xlsx 后再导入");
        return false;
    }
    m_biff8 = version == 0x0600;
    // Returns false so that a case can set the message and leave in one statement.
    const auto beyond = [&](const QString& what) {
        error = tr("工作簿超出可导入的范围：%1").arg(what);
        return false;
    };
    // The default until a CODEPAGE record names another. Stateless decoding keeps a string that
    // ends in half a character from affecting the next one.
    m_codepage = QStringDecoder(codePageName(1252).constData(), QStringDecoder::Flag::Stateless);
    bool ended = false;
    qint64& sharedChars = m_sharedChars;
    while (!ended && records.next(r)) {
        switch (r.type) {
        case kEof:
            ended = true;
            break;
        // The records after this one are encrypted, so reading stops here.
        case kFilePass:
            error = tr("工作簿受密码保护，无法读取");
            return false;
        case kCodePage:
            if (!m_biff8 && r.size >= 2) {
                QStringDecoder decoder(codePageName(u16(m_stream, r.data)).constData(),
                                       QStringDecoder::Flag::Stateless);
                if (decoder.isValid())
                    m_codepage = std::move(decoder);
            }
            break;
        case kDateMode:
            m_date1904 = r.size >= 2 && u16(m_stream, r.data) == 1;
            break;
        case kXf:
            if (m_xfFormats.size() >= WorkbookReader::kMaxStyles)
                return beyond(tr("格式超过 %1 个").arg(WorkbookReader::kMaxStyles));
            // Cells refer to an XF by its position, so the order of this list matters.
            if (r.size >= 4)
                m_xfFormats.append(u16(m_stream, r.data + 2));
            break;
        case kFormat: {
            if (m_formats.size() >= WorkbookReader::kMaxStyles)
                return beyond(tr("格式超过 %1 个").arg(WorkbookReader::kMaxStyles));
            Segments s(m_stream, r);
            quint16 id = 0;
            QString code;
            QByteArrayView raw;
            // Format codes have a two-byte count in BIFF8 and a one-byte count in BIFF5. An entry
            // that cannot be read is left out, and its number then falls back to the builtin
            // format.
            const bool ok = s.word(id) && (m_biff8 ? s.unicode(true, code) : s.bytes(false, raw));
            if (ok)
                m_formats.insert(id, m_biff8 ? code : decode(raw));
            break;
        }
        case kBoundSheet: {
            Segments s(m_stream, r);
            quint32 offset = 0;
            quint8 visibility = 0, type = 0;
            QString name;
            QByteArrayView raw;
            if (!s.dword(offset) || !s.byte(visibility) || !s.byte(type)
                || !(m_biff8 ? s.unicode(false, name) : s.bytes(false, raw))) {
                error = damagedText();
                return false;
            }
            if (type == 0 && m_sheets.size() >= WorkbookReader::kMaxSheets)
                return beyond(tr("工作表超过 %1 个").arg(WorkbookReader::kMaxSheets));
            if (type == 0)  // a worksheet; 1 macro sheet, 2 chart, 6 module
                m_sheets.append({m_biff8 ? name : decode(raw), qint64(offset)});
            break;
        }
        case kSst: {
            Segments s = records.continued(r);
            quint32 total = 0, unique = 0;
            if (!s.dword(total) || !s.dword(unique)) {
                error = damagedText();
                return false;
            }
            // Tested before memory is reserved or strings are read. The same test on earlier
            // tables keeps the difference from going below zero.
            if (unique > quint32(WorkbookReader::kMaxSharedStrings - m_shared.size()))
                return beyond(tr("共享字符串超过 %1 个").arg(WorkbookReader::kMaxSharedStrings));
            // A string takes at least three bytes, two for its count and one for its options, so
            // 3000 bytes cannot hold more than 1000 strings, whatever number the record claims.
            m_shared.reserve(int(qMin<qint64>(unique, (m_stream.size() - r.data) / 3)));
            // A table with fewer strings than declared is accepted here; a cell that points past
            // its end is refused in readSheet().
            for (quint32 i = 0; i < unique && !s.atEnd(); ++i) {
                QString text;
                if (!s.unicode(true, text)) {
                    error = tr("工作簿已损坏：共享字符串表不完整");
                    return false;
                }
                sharedChars += text.size();
                if (sharedChars > m_textBudget)
                    return beyond(tr("共享字符串共超过 %1 个字符").arg(m_textBudget));
                m_shared.append(std::move(text));
            }
            break;
        }
        default:
            break;
        }
    }
    if (records.damaged()) {
        error = damagedText();
        return false;
    }
    // Each worksheet's records begin with their own BOF.
    for (const Sheet& sheet : std::as_const(m_sheets)) {
        // Checked for every sheet here, so readSheet() can count on meeting a BOF first.
        if (sheet.offset + 4 > m_stream.size() || u16(m_stream, sheet.offset) != kBof) {
            error = tr("工作簿已损坏：找不到工作表“%1”的数据").arg(sheet.name);
            return false;
        }
    }
    if (m_sheets.isEmpty()) {
        error = tr("工作簿中没有工作表");
        return false;
    }
    return true;
}

QStringList BiffWorkbook::sheetNames() const
{
    QStringList names;
    for (const Sheet& sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

// Not const because decoding is a non-const call on QStringDecoder.
QString BiffWorkbook::decode(QByteArrayView bytes)
{
    return m_codepage.isValid() ? m_codepage.decode(bytes) : QString::fromLatin1(bytes);
}

QString BiffWorkbook::formatCode(int xf) const
{
    if (xf < 0 || xf >= m_xfFormats.size())
        return QString();
    const int id = m_xfFormats.at(xf);
    // The workbook's own definition wins over the builtin format of the same number. An XF out of
    // range gave an empty code above, which shows the number's own text.
    const auto custom = m_formats.constFind(id);
    return custom != m_formats.constEnd() ? *custom : BuiltinFormatCode(id);
}

int BiffWorkbook::dateParts(int xf) const
{
    if (xf < 0 || xf >= m_xfFormats.size())
        return 0;
    const int id = m_xfFormats.at(xf);
    const auto custom = m_formats.constFind(id);
    return custom != m_formats.constEnd() ? FormatCodeDateParts(*custom) : BuiltinFormatDateParts(id);
}

// index must be a position in sheetNames(). Cells go to sink as they are read, so on false the
// caller may already hold part of the sheet and has to discard it.
bool BiffWorkbook::readSheet(int index, const std::function<void(WorkbookCell&&)>& sink, QString& error)
{
    const Sheet& sheet = m_sheets.at(index);
    const auto damaged = [&] {
        error = tr("工作簿已损坏：工作表“%1”的数据不完整").arg(sheet.name);
        return false;
    };
    int count = 0;
    bool tooMany = false;
    // Every text a cell brings is kept by the caller: LABEL cells and formatted numbers count as the shared
    // strings do, so that a sheet of long texts without a shared string table stays within the budget too.
    qint64 chars = m_sharedChars;
    bool tooMuchText = false;
    // Rows and columns are stored from 0 and handed out from 1. MULRK passes its own column, as
    // one record covers several cells.
    const auto cellAt = [&](const Record& r, int column = -1) {
        WorkbookCell cell;
        cell.row = u16(m_stream, r.data) + 1;
        cell.column = (column >= 0 ? column : u16(m_stream, r.data + 2)) + 1;
        return cell;
    };
    // Each cell passes through here on its way to sink. It cannot stop the record loop itself, so
    // it sets a flag that the loop tests; the cell that goes over a limit is not delivered.
    const auto put = [&](WorkbookCell&& cell, bool sharedText = false) {
        if (cell.text.isEmpty())
            return;
        // A shared string was already counted in readGlobals(), so only its formatted text, if it
        // has one, is added.
        chars += (sharedText ? 0 : cell.text.size()) + cell.shown.size();
        if (++count > WorkbookReader::kMaxCellEntries)
            tooMany = true;
        else if (chars > m_textBudget)
            tooMuchText = true;
        else
            sink(std::move(cell));
    };
    const auto number = [&](WorkbookCell&& cell, int xf, double value) {
        cell.number = value;
        const int parts = dateParts(xf);
        cell.type = parts ? WorkbookCell::Type::Date : WorkbookCell::Type::Number;
        cell.text = parts ? DateSerialText(value, parts, m_date1904) : CellNumberText(value);
        if (!parts) {
            cell.shown = NumberShownText(value, formatCode(xf));
            // A formatted text equal to the plain one is dropped, so that it is neither kept nor
            // counted twice.
            if (cell.shown == cell.text)
                cell.shown.clear();
        }
        put(std::move(cell));
    };
    const auto text = [&](Segments& s, bool wideCount, QString& out) {
        QByteArrayView raw;
        if (m_biff8)
            return s.unicode(wideCount, out);
        if (!s.bytes(wideCount, raw))
            return false;
        out = decode(raw);
        return true;
    };

    Records records(m_stream, sheet.offset);
    Record r;
    int depth = 0;               // charts inside the sheet bring their own BOF … EOF
    bool stringPending = false;  // a formula's text result follows it in a STRING record
    WorkbookCell pending;
    while (!tooMany && !tooMuchText && records.next(r)) {
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            // The sheet's BOF makes depth 1, a chart's makes it 2 and its EOF takes it back to 1;
            // only the sheet's own EOF reaches 0.
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        const bool cellRecord = r.type == kLabelSst || r.type == kLabel || r.type == kRString || r.type == kNumber
                                || r.type == kRk || r.type == kMulRk || r.type == kBoolErr || r.type == kFormula;
        if (cellRecord) {
            // Any other cell ends the wait for a formula's text, so a later STRING cannot land in
            // the wrong cell. Records that are not cells may stand in between.
            stringPending = false;
            // Cell records begin with row, column and XF, two bytes each; columns run from 0 to
            // 16383.
            if (r.size < 6 || u16(m_stream, r.data + 2) >= 16384)
                return damaged();
        }
        const int xf = u16(m_stream, r.data + 4);
        switch (r.type) {
        case kLabelSst: {
            const quint32 i = u32(m_stream, r.data + 6);
            if (r.size < 10 || i >= quint32(m_shared.size()))
                return damaged();
            WorkbookCell cell = cellAt(r);
            cell.text = m_shared.at(int(i));
            put(std::move(cell), true);
            break;
        }
        case kLabel:
        case kRString: {
            Segments s(m_stream, r);
            WorkbookCell cell = cellAt(r);
            // Skips row, column and XF to reach the string.
            if (!s.skip(6) || !text(s, true, cell.text))
                return damaged();
            put(std::move(cell));
            break;
        }
        case kNumber:
            if (r.size < 14)
                return damaged();
            number(cellAt(r), xf, f64(m_stream, r.data + 6));
            break;
        case kRk:
            if (r.size < 10)
                return damaged();
            number(cellAt(r), xf, rkValue(u32(m_stream, r.data + 6)));
            break;
        case kMulRk: {
            const int first = u16(m_stream, r.data + 2);
            // The record is the row, the first column, a six-byte XF and RK pair for each cell,
            // and the last column. A size of 24 gives (24 - 6) / 6 = 3 cells; starting at column 2
            // they fill 2, 3 and 4.
            const int cells = (r.size - 6) / 6;
            if (first + cells > 16384)
                return damaged();
            for (int i = 0; i < cells; ++i) {
                const qint64 at = r.data + 4 + i * 6;
                number(cellAt(r, first + i), u16(m_stream, at), rkValue(u32(m_stream, at + 2)));
            }
            break;
        }
        case kBoolErr: {
            if (r.size < 8)
                return damaged();
            WorkbookCell cell = cellAt(r);
            const quint8 value = quint8(m_stream[r.data + 6]);
            // The second byte tells whether the first is an error code or a truth value.
            if (m_stream[r.data + 7]) {
                cell.type = WorkbookCell::Type::Error;
                cell.text = errorText(value);
            } else {
                cell.type = WorkbookCell::Type::Boolean;
                cell.text = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            }
            put(std::move(cell));
            break;
        }
        case kFormula: {
            if (r.size < 20)
                return damaged();
            WorkbookCell cell = cellAt(r);
            // The result takes eight bytes from offset 6. With 0xFFFF on top they would be a NaN
            // as a double, so that pattern marks a result that is not a number, with its kind in
            // the first byte.
            if (u16(m_stream, r.data + 12) != 0xFFFF) {
                number(std::move(cell), xf, f64(m_stream, r.data + 6));
                break;
            }
            const quint8 kind = quint8(m_stream[r.data + 6]);
            const quint8 value = quint8(m_stream[r.data + 8]);
            if (kind == 0) {
                // Keeps the row and column until the STRING record brings the text.
                pending = std::move(cell);
                stringPending = true;
            } else if (kind == 1 || kind == 2) {
                cell.type = kind == 1 ? WorkbookCell::Type::Boolean : WorkbookCell::Type::Error;
                cell.text = kind == 2 ? errorText(value) : value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                put(std::move(cell));
            }
            break;
        }
        case kString:
            // A STRING with no formula waiting for it is ignored.
            if (stringPending) {
                stringPending = false;
                Segments s = records.continued(r);
                if (!text(s, true, pending.text))
                    return damaged();
                put(std::move(pending));
                pending = WorkbookCell();
            }
            break;
        default:
            break;
        }
    }
    if (tooMany) {
        error = tr("工作表太大，无法导入（超过 %1 个单元格）").arg(WorkbookReader::kMaxCellEntries);
        return false;
    }
    if (tooMuchText) {
        error = tr("工作簿超出可导入的范围：工作表的文字共超过 %1 个字符").arg(m_textBudget);
        return false;
    }
    // Comes after the limits, because they end the loop early and have messages of their own.
    if (records.damaged())
        return damaged();
    return true;
}

}  // namespace pw
