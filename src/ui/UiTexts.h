#pragma once
// Texts the widgets show themselves.
#include <QString>

namespace pw::texts {

inline QString warningCaption()
{
    return QStringLiteral("警告");
}
inline QString confirmDelete()
{
    return QStringLiteral("删除当前记录吗？");
}

}  // namespace pw::texts
