#pragma once
// Input codes: the four lookup codes of a Chinese name (full pinyin, Wubi, pinyin initials, first Wubi keys),
// built character by character from the code table the program carries (resource ":/TXT/MYWB"). Where a word
// of the name, or a person's surname, is read otherwise than its characters alone (银行卡 YIN HANG KA, not
// YIN XING KA; 曾 as a surname ZENG), the pinyin codes take that reading (resource ":/TXT/WORDS"); the Wubi codes
// go by the characters alone.
//
// The table is loaded and parsed once, on first use, from any thread. Every function here is safe to call
// concurrently and never fails: characters the table does not know contribute nothing, characters that GBK
// cannot hold become "?".
#include <QString>

namespace pw {

// The values are those stored and passed around as numbers (1 full pinyin ... 4 first Wubi keys).
enum class CodeKind { FullPinyin = 1, Wubi = 2, PinyinInitials = 3, WubiInitials = 4 };

// All four codes of one name; the members are named after the columns that hold them.
struct InputCodes {
    QString py;   // CodeKind::FullPinyin
    QString wb;   // CodeKind::Wubi
    QString pyj;  // CodeKind::PinyinInitials
    QString wbj;  // CodeKind::WubiInitials

    bool operator==(const InputCodes&) const = default;
};

// What a name names: a person's name starts with a surname, which may be read otherwise (单 SHAN, not DAN).
enum class NameKind { Thing, Person };

// The code of one kind for a name: ASCII copied as it stands, every other character replaced by its code,
// leading and trailing characters at or below the space removed. "车间" -> "CHEJIAN" / "LGUJ" / "CJ" / "LU".
// A kind outside 1..4 gives an empty code.
QString InputCode(const QString& name, CodeKind kind, NameKind what = NameKind::Thing);

// The four codes at once (one walk over the name; what the before-save handlers want).
InputCodes AllInputCodes(const QString& name, NameKind what = NameKind::Thing);

// The field of one kind for one character, as the code table gives it (trimmed); the blank entry's field
// (empty) for a character the table does not list or GBK cannot hold.
QString CharCode(char32_t ch, CodeKind kind);

}  // namespace pw
