/*
 * Finds the results a .xls file stores beside its formulas by walking the file's raw bytes.
 * Compound treats the file as a small file system: it reads the allocation table, then the
 * directory, and follows sector chains to put a named stream together. ReadBiffFormulaResults
 * takes the "Workbook" stream from it, collects the sheets from the leading records and then scans
 * each sheet's own records. CompoundEntryNamesFit stops after the directory. Reads go through
 * bounds checks and chains have a link limit, so damaged input ends a walk early.
 */
#include "exchange/BiffFormulas.h"

#include <QFile>
#include <QVector>
#include <cstring>

namespace pw {

namespace {

// Both entry points read the whole file into memory, so larger files are left unread.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
// Marks the last link of a chain. The code treats all numbers from eight below it upwards as no
// sector.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// Little-endian: the bytes 34 12 give 0x1234. A read outside the data gives 0, so callers can
// follow damaged offsets without testing each one.
quint16 u16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 u32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

// Call parse() before stream(); parseDirectory() alone is enough for entryNamesFit(). The object
// keeps a reference to the file's bytes, which must outlive it.
class Compound {
public:
    explicit Compound(const QByteArray& file) : m_file(file) {}

    bool parse()
    {
        // The field at 0x20 is the mini sector size as a power of two. Only 6, meaning 64 bytes,
        // is accepted, because miniChain() has 64 built in.
        if (!parseDirectory() || u16(m_file, 0x20) != 6)
            return false;
        m_miniFat = QVector<quint32>();
        const QByteArray miniFatBytes = chain(u32(m_file, 0x3C));
        for (qint64 i = 0; i + 4 <= miniFatBytes.size(); i += 4)
            m_miniFat.append(u32(miniFatBytes, i));
        if (m_dir.size() < 128)
            return false;
        m_miniStream = chain(u32(m_dir, 116), u32(m_dir, 120));  // the root entry holds the mini stream
        return true;
    }

    // The header, the sector allocation table and the directory's sectors.
    bool parseDirectory()
    {
        if (m_file.size() < 512 || std::memcmp(m_file.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return false;
        // The sector size as a power of two: 9 gives 512 bytes and 12 gives 4096.
        const int shift = u16(m_file, 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sector = 1 << shift;
        m_cutoff = u32(m_file, 0x38);
        // An upper bound for the links of a chain, counting the header's sector too: 5120 bytes in
        // sectors of 512 give (5120 - 512) / 512 + 1 = 10.
        const qint64 sectors = (m_file.size() - m_sector) / m_sector + 1;
        m_sectors = sectors;

        // The FAT sectors: 109 in the header, more in the DIFAT chain when the header counts more.
        const quint32 fatCount = u32(m_file, 0x2C);
        QVector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(m_file, 0x4C + i * 4);
            if (s < kEndOfChain - 8)
                fatSectors.append(s);
        }
        quint32 difat = u32(m_file, 0x44);
        // Each DIFAT sector lists further FAT sectors and ends with the number of the next DIFAT
        // sector, so 512 bytes hold 127 entries and one link. The guard ends a chain that loops
        // back on itself.
        for (qint64 guard = 0; difat < kEndOfChain - 8 && guard < sectors && quint32(fatSectors.size()) < fatCount; ++guard) {
            const qint64 at = offset(difat);
            for (int i = 0; i < m_sector / 4 - 1; ++i) {
                const quint32 s = u32(m_file, at + i * 4);
                if (s < kEndOfChain - 8)
                    fatSectors.append(s);
            }
            difat = u32(m_file, at + m_sector - 4);
        }
        for (quint32 s : fatSectors) {
            // More FAT sectors than the file has sectors can only be damage; refusing here keeps
            // m_fat from growing far beyond the file.
            if (fatSectors.size() > sectors)
                return false;
            // The tables are joined in list order, so that m_fat.at(n) is the sector after sector
            // n.
            const qint64 at = offset(s);
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.append(u32(m_file, at + i * 4));
        }
        // May come out empty when the start is bad; parse() and entryNamesFit() test the size
        // themselves.
        m_dir = chain(u32(m_file, 0x30));
        return true;
    }

    // Whether there is a directory and every entry's name length fits the 64 bytes the entry has for its name.
    bool entryNamesFit() const
    {
        if (m_dir.size() < 128)
            return false;
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128)
            if (u16(m_dir, at + 64) > 64)
                return false;
        return true;
    }

    // Searches all directory entries in stored order, ignoring the storage tree, and returns the
    // first stream of that name, or nothing.
    QByteArray stream(const QString& name) const
    {
        for (qint64 at = 0; at + 128 <= m_dir.size(); at += 128) {
            // The length is in bytes and includes the closing zero: "Workbook" has 18, and the
            // loop below reads 8 characters from it. Type 2 is a stream; storages and unused
            // entries are skipped.
            const int len = u16(m_dir, at + 64);
            if (len < 2 || len > 64 || quint8(m_dir[at + 66]) != 2)
                continue;
            QString entry;
            for (int i = 0; i + 2 < len; i += 2)
                entry += QChar(u16(m_dir, at + i));
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32(m_dir, at + 116);
            const quint32 size = u32(m_dir, at + 120);
            // Streams below the cutoff live in 64-byte pieces of the mini stream; one of exactly
            // the cutoff size already has sectors of its own.
            return size < m_cutoff ? miniChain(start, size) : chain(start, size);
        }
        return QByteArray();
    }

private:
    // The header fills the first sector's place, so with 512-byte sectors sector 0 starts at 512
    // and sector 2 at 1536.
    qint64 offset(quint32 sector) const { return qint64(sector + 1) * m_sector; }

    // Joins the sectors of a chain. Without a size it returns whole sectors; with one it stops
    // early and trims, so 1000 bytes take two sectors of 512 cut back from 1024. A broken or
    // looping chain yields what was gathered, possibly less than size.
    QByteArray chain(quint32 start, qint64 size = -1) const
    {
        QByteArray out;
        for (qint64 guard = 0; start < kEndOfChain - 8 && start < quint32(m_fat.size()) && guard < m_sectors; ++guard) {
            const qint64 at = offset(start);
            if (at + m_sector > m_file.size())
                break;
            out.append(m_file.constData() + at, m_sector);
            if (size >= 0 && out.size() >= size)
                break;
            start = m_fat.at(start);
        }
        if (size >= 0 && out.size() > size)
            out.truncate(int(size));
        return out;
    }

    // The same walk inside the mini stream, whose piece n starts at n * 64 with no header before
    // it.
    QByteArray miniChain(quint32 start, qint64 size) const
    {
        QByteArray out;
        for (qint64 guard = 0; start < kEndOfChain - 8 && start < quint32(m_miniFat.size()) && guard <= m_miniStream.size() / 64; ++guard) {
            const qint64 at = qint64(start) * 64;
            if (at + 64 > m_miniStream.size())
                break;
            out.append(m_miniStream.constData() + at, 64);
            if (out.size() >= size)
                break;
            start = m_miniFat.at(start);
        }
        if (out.size() > size)
            out.truncate(int(size));
        return out;
    }

    const QByteArray& m_file;
    int m_sector = 512;
    qint64 m_sectors = 0;  // a chain never has more links than the file has sectors
    quint32 m_cutoff = 4096;
    QVector<quint32> m_fat;
    QVector<quint32> m_miniFat;
    QByteArray m_dir;
    QByteArray m_miniStream;
};

// A BIFF8 unicode string: character count (8 or 16 bits as given), option flags, characters.
quint8 byteAt(const QByteArray& b, qint64 at)
{
    return at >= 0 && at < b.size() ? quint8(b[at]) : 0;
}

QString biffString(const QByteArray& b, qint64 at, bool wideCount)
{
    // Sheet names carry an 8-bit count, STRING records a 16-bit one.
    const int count = wideCount ? u16(b, at) : byteAt(b, at);
    at += wideCount ? 2 : 1;
    const quint8 flags = byteAt(b, at++);
    if (flags & 0x08)
        at += 2;  // rich-text run count
    if (flags & 0x04)
        at += 4;  // phonetic size
    QString s;
    // The stored count isn't trusted beyond the data: the text ends where the bytes do.
    for (int i = 0; i < count && at < b.size(); ++i) {
        // Flag 0x01 means two bytes per character; otherwise one byte stands for the code point of
        // the same value.
        if (flags & 0x01) {
            s += QChar(u16(b, at));
            at += 2;
        } else {
            s += QChar(quint8(b[at]));
            at += 1;
        }
    }
    return s;
}

}  // namespace

bool CompoundEntryNamesFit(const QString& path)
{
    QFile f(path);
    // A file that can't be opened or is too large isn't judged here and counts as fitting.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return true;
    const QByteArray file = f.readAll();
    Compound cfb(file);
    return cfb.parseDirectory() && cfb.entryNamesFit();
}

BiffFormulaResults ReadBiffFormulaResults(const QString& path)
{
    BiffFormulaResults results;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return results;
    const QByteArray file = f.readAll();
    Compound cfb(file);
    if (!cfb.parse())
        return results;
    QByteArray wb = cfb.stream(QStringLiteral("Workbook"));
    if (wb.isEmpty())
        return results;

    // The globals name each sheet and the offset of its records.
    QVector<QPair<QString, qint64>> sheets;
    for (qint64 at = 0; at + 4 <= wb.size();) {
        const quint16 type = u16(wb, at);
        const quint16 len = u16(wb, at + 2);
        // A sheet's entry holds the offset of its records in 4 bytes and 2 bytes of options, then
        // its name.
        if (type == 0x0085 && len >= 8)
            sheets.append({biffString(wb, at + 4 + 6, false), qint64(u32(wb, at + 4))});
        if (type == 0x000A)  // end of the globals
            break;
        // Even an empty record moves on by its 4-byte head, so the walk always ends.
        at += 4 + len;
    }
    for (const auto& sheet : sheets) {
        auto& cells = results[sheet.first];
        qint64 pending = -1;  // a string result follows its formula in a STRING record
        for (qint64 at = sheet.second; at >= 0 && at + 4 <= wb.size();) {
            const quint16 type = u16(wb, at);
            const quint16 len = u16(wb, at + 2);
            const qint64 data = at + 4;
            // A record cut off by the end of the stream ends this sheet; results found so far are
            // kept.
            if (data + len > wb.size())
                break;
            if (type == 0x0006 && len >= 20) {
                // Row 2, column 3 gives 2 * 65536 + 3 = 131075.
                const qint64 key = (qint64(u16(wb, data)) << 16) | u16(wb, data + 2);
                BiffFormulaResult r;
                pending = -1;
                // The 8-byte result is a double unless its last two bytes are 0xFFFF; then its
                // first byte gives the kind.
                if (u16(wb, data + 12) == 0xFFFF) {
                    const quint8 kind = quint8(wb[data + 6]);
                    if (kind == 0)
                        pending = key;
                    else if (kind == 1)
                        r.text = wb[data + 8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    else if (kind == 2)
                        r.text = QStringLiteral("#ERROR");
                    // A string cell is added only when its STRING record arrives. Other kinds are
                    // added now, with empty text for a kind not listed above.
                    if (kind != 0)
                        cells.insert(key, r);
                } else {
                    r.isNumber = true;
                    std::memcpy(&r.number, wb.constData() + data + 6, 8);
                    cells.insert(key, r);
                }
            } else if (type == 0x0207 && pending >= 0) {
                BiffFormulaResult r;
                r.text = biffString(wb, data, true);
                cells.insert(pending, r);
                pending = -1;
            } else if (type == 0x000A) {
                break;
            }
            at = data + len;
        }
    }
    return results;
}

}  // namespace pw
