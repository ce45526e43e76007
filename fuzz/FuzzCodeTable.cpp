// The input-code table parser and the lookups on a parsed table. Input: GBK table text, a NUL byte, then a
// name in UTF-8 whose codes are looked up in that table. The same table bytes are also read as a word list.
#include "FuzzSupport.h"
#include "masterdata/inputcode/InputCodeTable.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwfuzz::quietQt();
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t tableSize = nul ? size_t(static_cast<const char*>(nul) - bytes) : size;
    const pw::CodeTable table(QByteArray(bytes, qsizetype(tableSize)));
    const QString name = tableSize < size ? QString::fromUtf8(bytes + tableSize + 1, qsizetype(size - tableSize - 1))
                                          : QStringLiteral("张三");

    // All four codes at once must agree with each code asked for alone.
    const pw::InputCodes all = table.allInputCodes(name);
    const pw::CodeKind kinds[] = {pw::CodeKind::FullPinyin, pw::CodeKind::Wubi, pw::CodeKind::PinyinInitials,
                                  pw::CodeKind::WubiInitials};
    const QString* fields[] = {&all.py, &all.wb, &all.pyj, &all.wbj};
    for (int k = 0; k < 4; ++k)
        if (table.inputCode(name, kinds[k]) != *fields[k])
            std::abort();
    for (const QChar c : name)
        (void)table.charCode(c.unicode(), pw::CodeKind::Wubi);
    // With words (the bytes read as a word list), for both kinds of name: again all four agree with each one.
    const pw::WordReadings words(QByteArray(bytes, qsizetype(tableSize)));
    for (const pw::NameKind what : {pw::NameKind::Thing, pw::NameKind::Person}) {
        const pw::InputCodes withWords = table.allInputCodes(name, &words, what);
        const QString* wordFields[] = {&withWords.py, &withWords.wb, &withWords.pyj, &withWords.wbj};
        for (int k = 0; k < 4; ++k)
            if (table.inputCode(name, kinds[k], &words, what) != *wordFields[k])
                std::abort();
        if (withWords.wb != all.wb || withWords.wbj != all.wbj)
            std::abort();
    }
    (void)table.charCode(0x1F600, pw::CodeKind::FullPinyin);
    // And the name against the table the program ships.
    const pw::CodeTable& shipped = pw::CodeTable::shipped();
    if (shipped.allInputCodes(name).py != shipped.inputCode(name, pw::CodeKind::FullPinyin))
        std::abort();
    return 0;
}
