#pragma once
// Maintenance commands of the command-line companion:
//
//   piecework-cli compact DATAFILE    compacts the data file in place, as "压缩数据库" does
//   piecework-cli delete DATAFILE WHAT [YEAR MONTH]
//                                     one deletion of the maintenance screen, as confirmed there
//
// Exit status: 0 done, 1 refused or failed (message on err, the data file as it was), 2 wrong usage.
#include "maintenance/rules/Compaction.h"

#include <QStringList>
#include <QTextStream>

namespace pw {

// args are the arguments after "compact". On success prints "处理完毕!" and the file's size before and after.
// hook is passed on to CompactDataFile (the companion's test-only kill points use it).
int RunCompactCommand(const QStringList& args, QTextStream& out, QTextStream& err, const CompactionStepHook& hook = {});

// The names WHAT of the deletions: "pay", "employees", "piecework" (these three need YEAR MONTH), "styles",
// "library", "all".
QStringList DeletionCommandNames();

// args are the arguments after "delete". Prints the deletion's message (or "ok" when it shows none).
int RunDeleteCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
