#pragma once
// The "inputcode" command of the command-line companion: `piecework-cli inputcode NAME...`.
#include <QStringList>
#include <QTextStream>

namespace pw {

// Writes one line per name: py, wb, pyj, wbj separated by tabs, in that order. Returns the exit status (0).
int RunInputCodeCommand(const QStringList& names, QTextStream& out);

}  // namespace pw
