/*
 * Looks up the four codes of each name and writes one tab-separated line per name, in argument
 * order.
 */
#include "masterdata/InputCodeCommand.h"

#include "masterdata/InputCode.h"

namespace pw {

int RunInputCodeCommand(const QStringList& names, QTextStream& out)
{
    for (const QString& name : names) {
        const InputCodes c = AllInputCodes(name);
        out << c.py << '\t' << c.wb << '\t' << c.pyj << '\t' << c.wbj << '\n';
    }
    out.flush();
    return 0;
}

}  // namespace pw
