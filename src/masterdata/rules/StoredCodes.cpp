#include "masterdata/rules/StoredCodes.h"

namespace pw {

QString StoredInputCode(const QString& name, CodeKind kind)
{
    return InputCode(name, kind).left(kCodeColumnLength);
}

InputCodes StoredInputCodes(const QString& name)
{
    InputCodes codes = AllInputCodes(name);
    for (QString* code : {&codes.py, &codes.wb, &codes.pyj, &codes.wbj})
        code->truncate(kCodeColumnLength);
    return codes;
}

}  // namespace pw
