/*
 * Thin front for the shared code table: each function forwards to CodeTable::shipped(), and the
 * two that take whole names pass the shared word readings along.
 */
#include "masterdata/inputcode/InputCode.h"

#include "masterdata/inputcode/InputCodeTable.h"

namespace pw {

QString InputCode(const QString& name, CodeKind kind, NameKind what)
{
    return CodeTable::shipped().inputCode(name, kind, &WordReadings::shipped(), what);
}

InputCodes AllInputCodes(const QString& name, NameKind what)
{
    return CodeTable::shipped().allInputCodes(name, &WordReadings::shipped(), what);
}

QString CharCode(char32_t ch, CodeKind kind)
{
    return CodeTable::shipped().charCode(ch, kind);
}

}  // namespace pw
