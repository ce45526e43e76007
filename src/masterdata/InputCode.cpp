/*
 * Answers each code request from the one shipped CodeTable, which is parsed on first use and then
 * shared.
 */
#include "masterdata/InputCode.h"

#include "masterdata/InputCodeTable.h"

namespace pw {

QString InputCode(const QString& name, CodeKind kind)
{
    return CodeTable::shipped().inputCode(name, kind);
}

InputCodes AllInputCodes(const QString& name)
{
    return CodeTable::shipped().allInputCodes(name);
}

QString CharCode(char32_t ch, CodeKind kind)
{
    return CodeTable::shipped().charCode(ch, kind);
}

}  // namespace pw
