/*
 * Builds lookup codes for names from two texts, a GBK code table and a UTF-8 list of word
 * readings, each parsed by a constructor into flat buffers with offsets. Coding a name first asks
 * WordReadings for the readings of its surname, given name or words, then walks the characters:
 * ASCII is copied, others take their reading or else the table's field. The GBK maps and the
 * shipped instances are function-local statics, built on first use and shared from then on.
 */
#include "masterdata/inputcode/InputCodeTable.h"

#include <QFile>
#include <QVarLengthArray>
#include <QtGlobal>

#include <iconv.h>

#include <array>
#include <algorithm>
#include <cerrno>

// Q_INIT_RESOURCE must run outside any namespace; the library is static, so nothing else would pull the
// resource's object file in.
static void initInputCodeResource()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(InputCode);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace pw {

namespace {

// The position here is the field index used throughout, the CodeKind value minus 1: 0 full pinyin,
// 1 Wubi, 2 pinyin initials, 3 first Wubi keys.
constexpr std::uint16_t kMarkers[4] = {0xA2D9, 0xA2DA, 0xA2DB, 0xA2DC};  // ① ② ③ ④

// Both directions of GBK for the Basic Multilingual Plane, built once from glibc's converter. Encoding every
// code point (rather than inverting the decoder) keeps characters that GBK folds onto another's code.
struct GbkMaps {
    // In both maps 0 means no counterpart.
    std::vector<std::uint16_t> toGbk = std::vector<std::uint16_t>(0x10000, 0);
    std::vector<char16_t> fromGbk = std::vector<char16_t>(0x10000, 0);
};

GbkMaps buildGbkMaps()
{
    GbkMaps m;
    // ASCII is filled in without the converter, so it still maps when iconv_open fails below.
    for (unsigned c = 0; c < 0x80; ++c) {
        m.toGbk[c] = std::uint16_t(c);
        m.fromGbk[c] = char16_t(c);
    }
    iconv_t enc = iconv_open("GBK", "UTF-16LE");
    iconv_t dec = iconv_open("UTF-16LE", "GBK");
    if (enc == iconv_t(-1) || dec == iconv_t(-1)) {
        qWarning("InputCode: the system has no GBK converter; non-ASCII characters will give \"?\"");
        if (enc != iconv_t(-1))
            iconv_close(enc);
        if (dec != iconv_t(-1))
            iconv_close(dec);
        return m;
    }
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        char in[2] = {char(cp & 0xFF), char(cp >> 8)};
        unsigned char out[4];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 2, ol = sizeof out;
        if (iconv(enc, &ip, &il, &op, &ol) == size_t(-1)) {
            // The call with null buffers puts the converter back in its initial state after a
            // failure; the code point keeps its 0.
            iconv(enc, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        const size_t n = sizeof out - ol;
        // A single byte below 0x80 is not stored, so a non-ASCII character cannot turn into an
        // ASCII code.
        if (n == 1 && out[0] >= 0x80)
            m.toGbk[cp] = out[0];
        else if (n == 2)
            m.toGbk[cp] = std::uint16_t(out[0] << 8 | out[1]);
    }
    for (unsigned code = 0x80; code < 0x10000; ++code) {
        const bool single = code < 0x100;
        if (!single && ((code >> 8) < 0x81 || (code & 0xFF) < 0x40))
            continue;
        char in[2] = {char(single ? code : code >> 8), char(code & 0xFF)};
        char16_t out[2];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = single ? 1 : 2, ol = sizeof out;
        // Accepted when the whole input was consumed and gave exactly one UTF-16 unit (2 bytes),
        // because an entry of fromGbk holds just one.
        if (iconv(dec, &ip, &il, &op, &ol) == size_t(-1) || il != 0 || sizeof out - ol != 2) {
            iconv(dec, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        m.fromGbk[code] = out[0];
    }
    iconv_close(enc);
    iconv_close(dec);
    return m;
}

const GbkMaps& gbkMaps()
{
    static const GbkMaps maps = buildGbkMaps();
    return maps;
}

// Removes leading and trailing characters at or below the space; inner ones stay.
QString trimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// One line of the table as GBK characters: codes of one byte (ASCII, or a stray byte of a damaged line)
// or two (a lead byte 81..FE followed by a trail byte 40..FE other than 7F).
std::vector<std::uint16_t> splitCharacters(const char* p, qsizetype n)
{
    std::vector<std::uint16_t> out;
    out.reserve(size_t(n));
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(p[i]);
        // Code 0 stands for no character in the maps and in fieldsFor, so NUL bytes are dropped.
        if (b == 0) {
            ++i;
            continue;
        }
        // A lead byte without a valid trail byte becomes a code of its own, and reading resumes at
        // the next byte: D6 D0 gives the one code D6D0, D6 20 gives D6 and 20.
        if (b >= 0x81 && b <= 0xFE && i + 1 < n) {
            const auto t = static_cast<unsigned char>(p[i + 1]);
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                out.push_back(std::uint16_t(b << 8 | t));
                i += 2;
                continue;
            }
        }
        out.push_back(b);
        ++i;
    }
    return out;
}

int markerIndex(std::uint16_t code)
{
    for (int k = 0; k < 4; ++k)
        if (kMarkers[k] == code)
            return k;
    return -1;
}

int kindIndex(CodeKind kind)
{
    const int k = int(kind) - 1;
    return (k >= 0 && k < 4) ? k : -1;
}

}  // namespace

namespace gbk {

std::uint16_t encode(char32_t ch)
{
    return ch < 0x10000 ? gbkMaps().toGbk[ch] : 0;
}

char16_t decode(std::uint16_t code)
{
    return gbkMaps().fromGbk[code];
}

}  // namespace gbk

CodeTable::CodeTable() : m_firstLine(0x10000, -1) {}

CodeTable::CodeTable(const QByteArray& gbkText) : CodeTable()
{
    const GbkMaps& maps = gbkMaps();
    const char* data = gbkText.constData();
    const qsizetype size = gbkText.size();
    for (qsizetype pos = 0; pos < size;) {
        // Cutting at the raw byte works because a GBK trail byte is 40 or higher and so cannot be
        // a line feed.
        qsizetype end = gbkText.indexOf('\n', pos);
        if (end < 0)
            end = size;
        qsizetype stop = end;
        if (stop > pos && data[stop - 1] == '\r')
            --stop;
        const std::vector<std::uint16_t> chars = splitCharacters(data + pos, stop - pos);
        pos = end + 1;
        // The first two characters of a line are its keys. Shorter lines are dropped, so an empty
        // line at the end does not become the blank entry that fieldsFor falls back on.
        if (chars.size() < 2)
            continue;

        std::array<QString, 4> fields;
        int current = -1;  // the field being read, -1 before the first marker
        for (size_t i = 2; i < chars.size(); ++i) {
            const int k = markerIndex(chars[i]);
            if (k >= 0) {
                // A repeated marker starts nothing new: its field already has its text.
                current = fields[k].isNull() ? k : -1;
                // Empty but not null: this marks the field as started, which the isNull test above
                // relies on.
                if (current >= 0)
                    fields[k] = QStringLiteral("");
                continue;
            }
            if (current < 0)
                continue;
            const char16_t c = maps.fromGbk[chars[i]];
            fields[current] += c ? QChar(c) : QChar(u'?');
        }
        Fields placed;
        for (int k = 0; k < 4; ++k) {
            const QString f = trimControls(fields[k]);
            // Offsets rather than pointers, since m_text may reallocate as later lines are added.
            placed.offset[k] = std::uint32_t(m_text.size());
            placed.length[k] = std::uint32_t(f.size());
            m_text.insert(m_text.end(), f.utf16(), f.utf16() + f.size());
        }

        const auto line = std::int32_t(m_lines.size());
        m_lines.push_back(placed);
        // Both keys lead to this line, but a key that an earlier line has claimed stays with that
        // line.
        for (int i = 0; i < 2; ++i)
            if (m_firstLine[chars[i]] < 0)
                m_firstLine[chars[i]] = line;
    }
}

QByteArray CodeTable::shippedText()
{
    initInputCodeResource();
    QFile f(QStringLiteral(":/TXT/MYWB"));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("InputCode: the code table resource is missing");
        // An empty text gives a table without lines: fieldsFor then returns nullptr and the table
        // contributes nothing to a code.
        return {};
    }
    return f.readAll();
}

const CodeTable& CodeTable::shipped()
{
    static const CodeTable table(shippedText());
    return table;
}

const CodeTable::Fields* CodeTable::fieldsFor(std::uint16_t gbkCode) const
{
    // Code 0 and codes that no line lists fall through to the last line; nullptr comes back only
    // from a table without lines.
    std::int32_t line = gbkCode ? m_firstLine[gbkCode] : -1;
    if (line < 0)
        line = std::int32_t(m_lines.size()) - 1;  // the blank entry
    return line >= 0 ? &m_lines[size_t(line)] : nullptr;
}

QString CodeTable::charCode(char32_t ch, CodeKind kind) const
{
    const int k = kindIndex(kind);
    if (k < 0)
        return {};
    // ASCII is looked up in the table here, whereas inputCode copies it unchanged.
    const Fields* f = fieldsFor(ch < 0x80 ? std::uint16_t(ch) : gbk::encode(ch));
    return f ? field(*f, k).toString() : QString();
}

namespace {

// Walks a name as GBK sees it: ASCII goes to ascii() as it stands, and so does "?" for a character GBK
// cannot hold (an emoji - one "?" for its surrogate pair - or a lone surrogate); every other character goes
// to other() with its GBK code and its place in the name.
template <typename Ascii, typename Other>
void walkName(const QString& name, Ascii ascii, Other other)
{
    const std::vector<std::uint16_t>& toGbk = gbkMaps().toGbk;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name.at(i).unicode();
        if (u < 0x80) {
            ascii(QChar(u));
            continue;
        }
        // u still holds the high surrogate after the second half is skipped, so the code below is
        // 0 and the pair gives one "?". The index passed to other() is therefore always the
        // character's own.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode()))
            ++i;
        const std::uint16_t code = QChar::isSurrogate(u) ? 0 : toGbk[u];
        if (code)
            other(code, i);
        else
            ascii(QLatin1Char('?'));
    }
}

}  // namespace

namespace {

// A code being built: appended to in place, turned into a QString once, trimmed on the way.
class CodeBuffer {
public:
    void add(QChar c) { m_buf.append(c.unicode()); }
    void add(QStringView s) { m_buf.append(s.utf16(), s.size()); }
    QString trimmed() const
    {
        qsizetype b = 0, e = m_buf.size();
        while (b < e && m_buf[b] <= 0x20)
            ++b;
        while (e > b && m_buf[e - 1] <= 0x20)
            --e;
        return QString(reinterpret_cast<const QChar*>(m_buf.constData() + b), e - b);
    }

private:
    QVarLengthArray<char16_t, 64> m_buf;
};

}  // namespace

QString CodeTable::inputCode(const QString& name, CodeKind kind, const WordReadings* words, NameKind what) const
{
    const int k = kindIndex(kind);
    if (k < 0)
        return {};
    std::vector<QStringView> said;
    // Readings apply to the two pinyin kinds, fields 0 and 2. said has elements only when
    // readingsOf returned true, so byWords must be tested before said is indexed.
    const bool byWords = (k == 0 || k == 2) && words && words->readingsOf(name, what, said);
    CodeBuffer out;
    walkName(
        name, [&](QChar c) { out.add(c); },
        [&](std::uint16_t code, qsizetype i) {
            // A null view means no reading was found for this character. In 银行卡 the reading HANG
            // adds HANG to the full pinyin and H to the initials.
            if (byWords && !said[size_t(i)].isNull())
                out.add(k == 0 ? said[size_t(i)] : said[size_t(i)].left(1));
            else if (const Fields* f = fieldsFor(code))
                out.add(field(*f, k));
        });
    return out.trimmed();
}

InputCodes CodeTable::allInputCodes(const QString& name, const WordReadings* words, NameKind what) const
{
    std::vector<QStringView> said;
    const bool byWords = words && words->readingsOf(name, what, said);
    CodeBuffer out[4];
    walkName(
        name,
        [&](QChar c) {
            for (CodeBuffer& b : out)
                b.add(c);
        },
        [&](std::uint16_t code, qsizetype i) {
            const Fields* f = fieldsFor(code);
            // A reading replaces just the two pinyin codes; the Wubi codes still come from the
            // character's table line.
            if (byWords && !said[size_t(i)].isNull()) {
                out[0].add(said[size_t(i)]);
                out[2].add(said[size_t(i)].left(1));
                if (f) {
                    out[1].add(field(*f, 1));
                    out[3].add(field(*f, 3));
                }
            } else if (f) {
                for (int k = 0; k < 4; ++k)
                    out[k].add(field(*f, k));
            }
        });
    return {out[0].trimmed(), out[1].trimmed(), out[2].trimmed(), out[3].trimmed()};
}

WordReadings::WordReadings(const QByteArray& utf8Text)
{
    const QString text = QString::fromUtf8(utf8Text);
    // The keys of the maps are views into m_keyText, so it must not reallocate while lines are
    // added. Reserving the length of the whole text is enough, since the keys are parts of it.
    m_keyText.reserve(size_t(text.size()));
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> cols = line.split(u'\t');
        if (cols.size() != 3 || cols[1].isEmpty())
            continue;
        const QList<QStringView> readings = cols[2].split(u' ', Qt::SkipEmptyParts);
        if (readings.size() != cols[1].size())
            continue;  // one reading per character, or the line is damaged
        if (cols[0] == u"w" && cols[1].size() >= 2) {
            add(m_words, cols[1], readings);
            // Lets readingsOf pass over characters at which no word begins.
            m_startsWord[cols[1].front().unicode()] = true;
            m_longestWord = std::max(m_longestWord, int(cols[1].size()));
        } else if (cols[0] == u"n" && cols[1].size() >= 2) {
            add(m_names, cols[1], readings);
        } else if (cols[0] == u"s") {
            add(m_surnames, cols[1], readings);
            m_longestSurname = std::max(m_longestSurname, int(cols[1].size()));
        }
    }
    m_wordCount = int(m_words.size());
}

void WordReadings::add(Entries& to, QStringView text, const QList<QStringView>& readings)
{
    // This view is taken at the end of m_keyText before its characters exist; the append below
    // fills them in within the reserved space. Until then key must not be read, so the lookup uses
    // text itself.
    const std::u16string_view key(m_keyText.data() + m_keyText.size(), size_t(text.size()));
    if (to.count(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))))
        return;  // the first line of a text decides
    m_keyText.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    // The value is the index of the first reading. The readings of one text are stored in a row,
    // so character j has that index plus j.
    to.emplace(key, std::uint32_t(m_offset.size()));
    for (QStringView r : readings) {
        m_offset.push_back(std::uint32_t(m_text.size()));
        m_length.push_back(std::uint32_t(r.size()));
        m_text.insert(m_text.end(), r.utf16(), r.utf16() + r.size());
    }
}

QByteArray WordReadings::shippedText()
{
    initInputCodeResource();
    QFile f(QStringLiteral(":/TXT/WORDS"));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("InputCode: the word readings resource is missing");
        return {};
    }
    return f.readAll();
}

const WordReadings& WordReadings::shipped()
{
    static const WordReadings words(shippedText());
    return words;
}

// out must come in empty. It stays so until the first match and then holds one view per UTF-16
// unit of the name, null where nothing matched.
bool WordReadings::readingsOf(QStringView name, NameKind what, std::vector<QStringView>& out) const
{
    const qsizetype n = name.size();
    const auto* chars = reinterpret_cast<const char16_t*>(name.utf16());
    auto find = [&](const Entries& in, qsizetype at, qsizetype length) {
        const auto it = in.find(std::u16string_view(chars + at, size_t(length)));
        return it == in.end() ? -1 : qint64(it->second);
    };
    auto take = [&](qsizetype at, qsizetype length, qint64 first) {
        if (out.empty())
            out.assign(size_t(n), QStringView());
        for (qsizetype j = 0; j < length; ++j)
            out[size_t(at + j)] = reading(std::uint32_t(first + j));
    };

    // A person's name starts with the surname, read as one; the given name after it is read as a whole or
    // character by character, never through the words of things.
    qsizetype from = 0;
    if (what == NameKind::Person) {
        while (from < n && chars[from] <= 0x20)
            ++from;
        // Longest first, so a surname of two characters wins over its first character alone.
        for (qsizetype length = std::min<qsizetype>(m_longestSurname, n - from); length >= 1; --length)
            if (const qint64 first = find(m_surnames, from, length); first >= 0) {
                take(from, length, first);
                from += length - 1;
                break;
            }
        // Steps past the surname's last character, or past the first character when no surname
        // matched. A two-character surname at 0 moves from to 1 above and to 2 here. For a blank
        // name from ends at n + 1, which fails the conditions below.
        ++from;
        while (from < n && chars[from] <= 0x20)
            ++from;
        qsizetype end = n;
        while (end > from && chars[end - 1] <= 0x20)
            --end;
        // A given name of a single character is left to the code table.
        if (end - from >= 2)
            if (const qint64 first = find(m_names, from, end - from); first >= 0)
                take(from, end - from, first);
        return !out.empty();
    }

    // Most names hold no character that starts a word: find that out before anything else.
    qsizetype starts = 0;
    for (qsizetype i = from; i + 1 < n; ++i)
        starts += m_startsWord[chars[i]];
    if (starts == 0)
        return !out.empty();

    // Longer words are placed first across the whole name, then shorter ones fill what is left;
    // among overlapping matches of equal length the leftmost wins.
    for (qsizetype length = std::min<qsizetype>(m_longestWord, n - from); length >= 2; --length) {
        for (qsizetype i = from; i + length <= n; ++i) {
            if (!m_startsWord[chars[i]])
                continue;
            // A word may not overlap one already placed. While out is empty nothing has been
            // placed and there is nothing to index.
            bool free = true;
            for (qsizetype j = 0; free && !out.empty() && j < length; ++j)
                free = out[size_t(i + j)].isNull();
            if (!free)
                continue;
            if (const qint64 first = find(m_words, i, length); first >= 0) {
                take(i, length, first);
                // Together with the loop's own step this goes on right after the word: a match of
                // length 2 at 3 continues at 5.
                i += length - 1;
            }
        }
    }
    return !out.empty();
}

}  // namespace pw
