#pragma once
// The imports from the command line, with the same rules as the windows:
//   piecework-cli import-employees DATAFILE --workshop ID --year Y --month M --file F --sheet NAME --map FIELD=COLUMN...
//   piecework-cli import-procedures DATAFILE --style ID --file F --sheet NAME --map FIELD=COLUMN...
// FIELD is a target field (EmployeeNo, Employee, Salary, Bank, AccountNo, Jobs, MobilePhone; ProID, ProName,
// Color, UnitPrice, Unitlayer, sec, TestPrice), COLUMN a worksheet column F1, F2, …; several FIELD=COLUMN may
// follow one --map. Prints the number of rows added; each row not added gets one line on err.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace pw {

class DataSet;

QStringList ImportCommandNames();  // "import-employees", "import-procedures"

// 0 done (rows may have been refused), 1 failed (nothing imported; message on err), 2 wrong usage.
int RunImportCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err);

// The employee list of one workshop set up with the rules the employees screen applies to a new row: the next
// number of the workshop when appended; before a save the name required ("请输入姓名", through the Prompter),
// YearMonth = yearMonth, GroupID, input codes. ds must be on an open data file; call open() afterwards.
void SetUpEmployeeImportTarget(DataSet& ds, const QVariant& groupId, const QString& yearMonth);
// The procedure list of one style with the styles screen's procedure rules: an empty name drops the row, input
// codes, UnitPrice 0, numbering at the end of the list, StyleID, UnitNumber 1; after the save a name the style
// already has is reported (name + "已经存在!") and the new row deleted again.
void SetUpProcedureImportTarget(DataSet& ds, const QVariant& styleId);

}  // namespace pw
