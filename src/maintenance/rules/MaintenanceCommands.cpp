#include "maintenance/rules/MaintenanceCommands.h"

#include "maintenance/rules/Compaction.h"

#include <QFileInfo>

namespace pw {

int RunCompactCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1 || args.at(0).trimmed().isEmpty()) {
        err << "usage: piecework-cli compact DATAFILE\n";
        return 2;
    }
    const QString path = args.at(0);
    if (!QFileInfo(path).isFile()) {
        err << path << QStringLiteral(" 不存在") << '\n';
        return 1;
    }
    const qint64 before = QFileInfo(path).size();
    // The command holds no connection of its own: nothing to close or reopen.
    const CompactionOutcome outcome = CompactDataFile(path, {});
    if (!outcome.ok) {
        err << outcome.message << '\n';
        return 1;
    }
    out << outcome.message << '\n' << before << " -> " << QFileInfo(path).size() << '\n';
    return 0;
}

}  // namespace pw
