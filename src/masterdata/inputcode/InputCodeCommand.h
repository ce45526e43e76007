#pragma once
// The "inputcode" command of the command-line companion: `piecework-cli inputcode [--employee] NAME...`.
#include <QStringList>
#include <QTextStream>

namespace pw {

// Writes one line per name: py, wb, pyj, wbj separated by tabs, in that order, as the screens store them
// ("--employee" first: as the employee screen does, the first character read as a surname). Returns the exit
// status (0).
int RunInputCodeCommand(const QStringList& args, QTextStream& out);

}  // namespace pw
