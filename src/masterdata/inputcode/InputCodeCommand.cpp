/*
 * Turns each command-line name into a line of its four input codes through AllInputCodes.
 */
#include "masterdata/inputcode/InputCodeCommand.h"

#include "masterdata/inputcode/InputCode.h"

namespace pw {

int RunInputCodeCommand(const QStringList& args, QTextStream& out)
{
    QStringList names = args;
    NameKind what = NameKind::Thing;
    // Tested in first place only; further on the same text is coded as a name.
    if (!names.isEmpty() && names.first() == QLatin1String("--employee")) {
        names.removeFirst();
        what = NameKind::Person;
    }
    for (const QString& name : names) {
        const InputCodes c = AllInputCodes(name, what);
        out << c.py << '\t' << c.wb << '\t' << c.pyj << '\t' << c.wbj << '\n';
    }
    out.flush();
    return 0;
}

}  // namespace pw
