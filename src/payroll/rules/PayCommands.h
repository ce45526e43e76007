#pragma once
// Pay-sheet commands of the command-line companion, on the same rules as the pay screen:
//
//   piecework-cli payrun DATAFILE YEAR MONTH                     prints the number of rows written
//   piecework-cli archive DATAFILE YEAR MONTH [--workshop ID]    prints the number of rows archived
//   piecework-cli restore DATAFILE YEAR MONTH [--workshop ID]    prints the number of rows restored
//   piecework-cli close DATAFILE YEAR MONTH                      closes the month (结账) once it is archived
//   piecework-cli reopen DATAFILE YEAR MONTH --reason TEXT       reopens it (反结账), the reason recorded
//
// Archive and restore act, like the pay screen when it opens, on the first workshop unless --workshop names
// one; --workshop 0 means the whole month. Exit status: 0 done, 1 refused or failed (message on err),
// 2 wrong usage or unknown command.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace pw {

// The names RunPayCommand knows: "payrun", "archive", "restore", "close", "reopen".
QStringList PayCommandNames();

// Runs the named command; args are the arguments after the command name.
int RunPayCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
