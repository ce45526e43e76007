#pragma once
// The command "add-task" of piecework-cli: one piece-work row saved through the same steps as on the page
// "计件录入" (the stamps before the save, the write and the allocation check in one transaction), with the
// given employee, style and month in place of the page's selections.
//
//   add-task DATAFILE --employee ID --style ID --procedure ID --quantity Q --year Y --month M [--day D]
//            [--kind normal|extended|restday|holiday]
//
// Without --kind the row takes its day's kind from the calendar (a rest day or holiday), else normal.
// args are the words after "add-task". On success prints the row's TaskListID and its stored quantity,
// separated by a tab, and returns 0; a cut quantity also prints "分配数量太大了！" on err, with how much was
// left and what was kept (an unchecked plan its own note). A refused row prints the page's message on err and returns 1; wrong usage returns 2.
#include <QStringList>

class QTextStream;

namespace pw {

int RunAddTaskCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The usage line of the command.
QString AddTaskUsage();

// The command "calendar": lists the days marked rest day or holiday (of one year), or marks one day
// (normal removes the mark). 0 done, 1 refused (message on err), 2 wrong usage.
//   calendar DATAFILE [YEAR]
//   calendar DATAFILE set YYYY-MM-DD restday|holiday|normal
int RunCalendarCommand(const QStringList& args, QTextStream& out, QTextStream& err);
QString CalendarUsage();

}  // namespace pw
