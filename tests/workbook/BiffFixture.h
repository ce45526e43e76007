#pragma once
// Builds small .xls files record by record, for reader tests that need exact (or broken) content: BIFF
// records packed into one stream of a compound file (sector table, one directory sector, the stream).
#include <QByteArray>
#include <QFile>
#include <QPair>
#include <QString>
#include <QVector>
#include <cstring>

namespace pwtest::biff {

inline QByteArray u16(quint16 v)
{
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}
inline QByteArray u32(quint32 v)
{
    return u16(quint16(v & 0xFFFF)) + u16(quint16(v >> 16));
}
inline QByteArray f64(double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);  // the test machines are little-endian, as the format is
    return b;
}

inline QByteArray record(quint16 type, const QByteArray& data)
{
    return u16(type) + u16(quint16(data.size())) + data;
}

// Row, column and cell format: the first six bytes of every cell record.
inline QByteArray at(int row, int column, int xf = 0)
{
    return u16(quint16(row)) + u16(quint16(column)) + u16(quint16(xf));
}

// Characters as BIFF8 stores them: one byte each (Latin-1) or two.
inline QByteArray chars(const QString& s, bool wide)
{
    QByteArray b;
    for (QChar c : s)
        b += wide ? u16(c.unicode()) : QByteArray(1, char(c.unicode()));
    return b;
}

// A BIFF8 string: its character count (two bytes, or one), option byte and characters.
inline QByteArray text(const QString& s, bool wideCount = true)
{
    bool wide = false;
    for (QChar c : s)
        wide = wide || c.unicode() > 0xFF;
    return (wideCount ? u16(quint16(s.size())) : QByteArray(1, char(s.size()))) + char(wide ? 1 : 0) + chars(s, wide);
}

inline QByteArray labelSst(int row, int column, quint32 index, int xf = 0)
{
    return record(0x00FD, at(row, column, xf) + u32(index));
}
inline QByteArray number(int row, int column, double value, int xf = 0)
{
    return record(0x0203, at(row, column, xf) + f64(value));
}
inline QByteArray rk(int row, int column, quint32 value, int xf = 0)
{
    return record(0x027E, at(row, column, xf) + u32(value));
}
inline QByteArray xf(int format)
{
    return record(0x00E0, u16(0) + u16(quint16(format)) + QByteArray(16, '\0'));
}
// A formula whose stored result is the eight bytes given; the formula's own tokens are left out.
inline QByteArray formula(int row, int column, const QByteArray& result, int xf = 0)
{
    return record(0x0006, at(row, column, xf) + result + u16(0) + u32(0) + u16(0));
}
inline QByteArray specialResult(quint8 kind, quint8 value = 0)  // 0 text, 1 boolean, 2 error, 3 empty text
{
    return QByteArray(1, char(kind)) + char(0) + char(value) + QByteArray(3, '\0') + u16(0xFFFF);
}

// A workbook stream: the globals (BOF, the records given, one BOUNDSHEET per sheet, EOF), then each sheet.
struct Book {
    quint16 version = 0x0600;  // 0x0500 for BIFF5
    QByteArray globals;
    struct Sheet {
        QByteArray name;  // as BOUNDSHEET stores it (count byte included)
        QByteArray records;
        quint8 type = 0;  // 0 worksheet, 2 chart
    };
    QVector<Sheet> sheets;

    void addSheet(const QString& name, const QByteArray& records, quint8 type = 0)
    {
        sheets.append({text(name, false), records, type});
    }

    QByteArray bof(quint16 type) const { return record(0x0809, u16(version) + u16(type) + QByteArray(4, '\0')); }

    QByteArray stream() const
    {
        qint64 size = bof(0x0005).size() + globals.size() + 4;
        for (const Sheet& s : sheets)
            size += 4 + 6 + s.name.size();
        QByteArray head = bof(0x0005) + globals;
        QByteArray body;
        for (const Sheet& s : sheets) {
            head += record(0x0085, u32(quint32(size + body.size())) + char(0) + char(s.type) + s.name);
            body += bof(s.type == 2 ? 0x0020 : 0x0010) + s.records + record(0x000A, {});
        }
        return head + record(0x000A, {}) + body;
    }
};

// A compound file holding one stream of that name. Streams under 4096 bytes are padded to it, so that they
// sit in ordinary sectors.
inline QByteArray compoundFile(QByteArray stream, const QString& name = QStringLiteral("Workbook"))
{
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kTable = 0xFFFFFFFD;
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const int streamSectors = int((stream.size() + 511) / 512);
    int tableSectors = 1;
    while (tableSectors * 128 < tableSectors + 1 + streamSectors)
        ++tableSectors;
    Q_ASSERT(tableSectors <= 109);

    QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0') + u16(0x3E) + u16(3)
                        + u16(0xFFFE) + u16(9) + u16(6) + QByteArray(6, '\0') + u32(0) + u32(quint32(tableSectors))
                        + u32(quint32(tableSectors)) + u32(0) + u32(4096) + u32(kEnd) + u32(0) + u32(kEnd) + u32(0);
    for (int i = 0; i < 109; ++i)
        header += u32(i < tableSectors ? quint32(i) : kFree);

    QVector<quint32> table(tableSectors * 128, kFree);
    for (int i = 0; i < tableSectors; ++i)
        table[i] = kTable;
    table[tableSectors] = kEnd;  // the directory
    const int first = tableSectors + 1;
    for (int i = 0; i < streamSectors; ++i)
        table[first + i] = i + 1 < streamSectors ? quint32(first + i + 1) : kEnd;
    QByteArray tableBytes;
    for (quint32 v : table)
        tableBytes += u32(v);

    const auto entry = [](const QString& entryName, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = chars(entryName, true) + u16(0);
        const int nameBytes = e.size();
        e.append(QByteArray(64 - e.size(), '\0'));
        e += u16(quint16(nameBytes)) + char(type) + char(1) + u32(kFree) + u32(kFree) + u32(child)
             + QByteArray(16 + 4 + 16, '\0') + u32(start) + u32(size) + u32(0);
        return e;
    };
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0)
                           + entry(name, 2, kFree, quint32(first), quint32(stream.size()));
    directory.append(QByteArray(512 - directory.size(), '\0'));

    stream.append(QByteArray(streamSectors * 512 - stream.size(), '\0'));
    return header + tableBytes + directory + stream;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace pwtest::biff
