#pragma once
// The parsed code table behind InputCode.
//
// Format (GBK text, CR LF line ends, no header): every line is two characters - a character and its
// traditional form - then four fields, each introduced by a marker: "①" full pinyin, "②" Wubi code,
// "③" pinyin initial, "④" first Wubi key. A field runs from its marker to the next marker or the end of the
// line. Markers are whole GBK characters: the byte pair A2 DB that straddles two characters (邰邰 = DB A2 DB A2)
// is not "③". NUL bytes are ignored. The last line is the blank entry "  ① ② ③ ④ ", whose fields a
// character gets that matches no line.
//
// A character takes the first line (in file order) whose character 1 or character 2 it is; the table is
// indexed once so that a lookup costs the same as a hash probe while giving exactly that first match.
#include "masterdata/inputcode/InputCode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw {

// Readings that words and surnames give to their characters.
//
// Format (UTF-8 text, LF or CR LF, "#" starts a comment line): one entry a line, three fields separated by
// tabs - the kind ("w" a word, "s" a surname, "n" a given name), the text (Chinese characters), and one
// reading per character separated by spaces ("w\t银行卡\tYIN HANG KA"). A damaged line is ignored.
//
// A thing's name is read by the words, the longest first and, among words of one length, the leftmost
// first, each only where none of its characters is read yet; the rest goes by the code table.
// A person's name is its surname (the longest surname the name starts with, else its first character) and
// the given name after it. The words are for things: a given name is read character by character (高一行 is
// GAO YI XING, not through the word 一行), unless the whole given name is a given name of the list (朝阳
// ZHAO YANG).
class WordReadings {
public:
    WordReadings() = default;
    explicit WordReadings(const QByteArray& utf8Text);

    // The list shipped as resource ":/TXT/WORDS", parsed on first use (thread-safe, once).
    static const WordReadings& shipped();
    static QByteArray shippedText();

    int wordCount() const { return m_wordCount; }
    int surnameCount() const { return int(m_surnames.size()); }
    int givenNameCount() const { return int(m_names.size()); }

    // For each place of the name the reading a word or surname gives it (a null view where none does).
    // Returns false, leaving out untouched, when nothing in the name has one.
    bool readingsOf(QStringView name, NameKind what, std::vector<QStringView>& out) const;

private:
    using Entries = std::unordered_map<std::u16string_view, std::uint32_t>;  // text -> its first reading
    void add(Entries& to, QStringView text, const QList<QStringView>& readings);
    QStringView reading(std::uint32_t i) const { return QStringView(m_text.data() + m_offset[i], m_length[i]); }

    std::vector<char16_t> m_text;  // the readings, one after another
    std::vector<std::uint32_t> m_offset, m_length;
    std::u16string m_keyText;  // the texts the keys point into: reserved once for the whole input, never moved
    Entries m_words, m_surnames, m_names;
    std::vector<bool> m_startsWord = std::vector<bool>(0x10000, false);
    int m_wordCount = 0;
    int m_longestWord = 0, m_longestSurname = 0;
};

class CodeTable {
public:
    CodeTable();  // an empty table: every non-ASCII character contributes nothing
    // Parses GBK text in the format above. Damaged lines never fail the parse: a line shorter than two
    // characters is ignored, a missing marker gives an empty field.
    explicit CodeTable(const QByteArray& gbkText);

    // The table shipped as resource ":/TXT/MYWB", parsed on first use (thread-safe, once).
    static const CodeTable& shipped();
    // The raw bytes of that resource.
    static QByteArray shippedText();

    int lineCount() const { return int(m_lines.size()); }

    QString charCode(char32_t ch, CodeKind kind) const;
    // With words, the pinyin codes take the readings they give (see WordReadings); Wubi stays per character.
    QString inputCode(const QString& name, CodeKind kind, const WordReadings* words = nullptr,
                      NameKind what = NameKind::Thing) const;
    InputCodes allInputCodes(const QString& name, const WordReadings* words = nullptr,
                             NameKind what = NameKind::Thing) const;

private:
    // The four fields of a line, as places in m_text (one block, so that a lookup touches little memory).
    struct Fields {
        std::uint32_t offset[4];
        std::uint32_t length[4];
    };
    const Fields* fieldsFor(std::uint16_t gbkCode) const;
    QStringView field(const Fields& f, int k) const { return QStringView(m_text.data() + f.offset[k], f.length[k]); }

    std::vector<Fields> m_lines;
    std::vector<char16_t> m_text;
    std::vector<std::int32_t> m_firstLine;  // GBK code (one or two bytes) -> first matching line, -1 if none
};

// GBK as the conversion of names sees it (glibc's GBK, which is code page 936).
namespace gbk {
// The GBK code of a character: one byte (< 0x100) or two (lead << 8 | trail); 0 when GBK cannot hold it.
// ASCII maps to itself; characters outside the Basic Multilingual Plane are never in GBK.
std::uint16_t encode(char32_t ch);
// The character of a GBK code; 0 for a code that is no character.
char16_t decode(std::uint16_t code);
}  // namespace gbk

}  // namespace pw
