#pragma once
// Input codes as the code columns (py, wb, pyj, wbj of employees, styles, procedures and the library) hold
// them: at most 50 characters each. A long name's full pinyin is cut there; a prefix of it still finds the name.
#include "masterdata/inputcode/InputCode.h"

namespace pw {

inline constexpr int kCodeColumnLength = 50;

QString StoredInputCode(const QString& name, CodeKind kind, NameKind what = NameKind::Thing);
InputCodes StoredInputCodes(const QString& name, NameKind what = NameKind::Thing);

}  // namespace pw
