#pragma once
// Widgets that edit a data set's current record (grid cell editors, inspector rows) may hold typed text
// that is not yet in the record. Before a record command (post, move, insert, refresh) acts on a data
// set, commitPendingEdits() asks every such widget to hand its text over, as a data grid's editor does
// when its data set is about to save.
#include <QObject>
#include <functional>

class QWidget;

namespace pw {

class DataSet;

// Registers (or, with dataSet nullptr, unregisters) owner as an editor of dataSet. The entry goes away
// with owner. commit returns false when the text was refused (the message has been shown).
void registerPendingEdits(QObject* owner, DataSet* dataSet, std::function<bool()> commit);
// true when every registered editor of dataSet accepted its text.
bool commitPendingEdits(DataSet* dataSet);

// Before a screen closes: the rows typed on it and not yet saved (its data sets in editing with changes)
// are saved, discarded or kept as the clerk answers "是" / "否" / "取消". Returns true when the screen may
// close: nothing was pending, everything saved, or discarded. false: cancelled, or a save was refused (its
// message shown; the row stays for correction).
bool SettlePendingRows(QWidget* screen);

}  // namespace pw
