#pragma once
// Maintenance commands of the command-line companion:
//
//   piecework-cli compact DATAFILE    compacts the data file in place, as "压缩数据库" does
//
// Exit status: 0 done, 1 refused or failed (message on err, the data file as it was), 2 wrong usage.
#include <QStringList>
#include <QTextStream>

namespace pw {

// args are the arguments after "compact". On success prints "处理完毕!" and the file's size before and after.
int RunCompactCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
