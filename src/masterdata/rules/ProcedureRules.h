#pragma once
// The procedures of one style and what every saved procedure goes through, without widgets. The styles screen
// and the command-line import set up their procedure data sets here, so that typed and imported procedures are
// coded, numbered and checked for duplicate names alike.
#include <QVariant>
#include <functional>

#include "masterdata/rules/RuleMessage.h"

namespace pw {

class DataSet;

// Installs the rules of procedure rows on ds; styleId gives the style whose procedures ds lists (ListProcedures):
// - before editing, the stored values of the row are kept;
// - before a save, new and changed rows alike: an empty name drops the row's changes (a new row disappears)
//   and the save; otherwise the input codes py, pyj, wbj of the name, then UnitPrice 0 when empty, the
//   numbering (a new row at the end of the style's list), StyleID and UnitNumber 1 (PrepareProcedureForSave);
//   when the style's procedures cannot be counted, the database's message and no save;
// - after a save: a name the style now has twice is reported (the name and "已经存在!") and the save undone
//   (a new row deleted again, a changed row given back the values kept before editing), and ds re-read.
// Messages go to message (a screen shows them).
void SetUpProcedureDataSet(DataSet& ds, std::function<QVariant()> styleId, RuleMessageSink message);

// Puts ds on the procedures of style styleId, in the table's order. Takes effect at the next open().
void ListProcedures(DataSet& ds, const QVariant& styleId);

}  // namespace pw
