/*
 * Computes the input codes in full and shortens them afterwards, one kind or all four.
 */
#include "masterdata/rules/StoredCodes.h"

namespace pw {

QString StoredInputCode(const QString& name, CodeKind kind, NameKind what)
{
    return InputCode(name, kind, what).left(kCodeColumnLength);
}

InputCodes StoredInputCodes(const QString& name, NameKind what)
{
    InputCodes codes = AllInputCodes(name, what);
    // Pointers, so that truncate changes codes itself and not copies.
    for (QString* code : {&codes.py, &codes.wb, &codes.pyj, &codes.wbj})
        code->truncate(kCodeColumnLength);
    return codes;
}

}  // namespace pw
