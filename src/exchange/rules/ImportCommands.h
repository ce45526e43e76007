#pragma once
// The imports from the command line, with the same rules as the windows:
//   piecework-cli import-employees DATAFILE --workshop ID --year Y --month M --file F --sheet NAME --map FIELD=COLUMN...
//   piecework-cli import-procedures DATAFILE --style ID --file F --sheet NAME --map FIELD=COLUMN...
// FIELD is a target field (EmployeeNo, Employee, Salary, Bank, AccountNo, Jobs, MobilePhone; ProID, ProName,
// Color, UnitPrice, Unitlayer, sec, TestPrice), COLUMN a worksheet column F1, F2, …; several FIELD=COLUMN may
// follow one --map. Prints the number of rows added; each row not added gets one line on err, and so does the
// number of rows skipped because an earlier run imported them (the same 代号 in the workshop, the same 部件名称
// in the style). A run that finds the record of an unfinished earlier one says where that one stopped.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace pw {

QStringList ImportCommandNames();  // "import-employees", "import-procedures"

// 0 done (rows may have been refused), 1 failed (nothing imported; message on err), 2 wrong usage.
int RunImportCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
