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
#include "masterdata/InputCode.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace pw {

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
    QString inputCode(const QString& name, CodeKind kind) const;
    InputCodes allInputCodes(const QString& name) const;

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
