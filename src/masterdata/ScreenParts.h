#pragma once
// The parts the master-data screens build alike: the one tab page that fills the window, the grid
// "DBGridEh1" with the screens' cell colours, the record inspector "dxDBInspector1" with its hint, grid
// columns, and the set-up of key fields.
#include <QString>

#include "masterdata/rules/RuleMessage.h"
#include "ui/core/DbGridColumn.h"

class QTabWidget;
class QWidget;

namespace pw {

class DataSet;
class DbGrid;
class RecordInspector;

// Tooltip of the record inspectors of the master-data screens.
QString InspectorHint();

// A tab widget "PageControl1" filling screen, holding one page "TabSheet1" with the caption; returns the page.
QWidget* AddScreenPage(QWidget* screen, const QString& caption, QTabWidget** tabs);

// The grid "DBGridEh1" of a master-data screen, its cells coloured by DBGridEh1GetCellParams.
DbGrid* NewScreenGrid(QWidget* parent);

// The record inspector "dxDBInspector1" of a master-data screen, with InspectorHint() as its tooltip.
RecordInspector* NewScreenInspector(QWidget* parent);

// A grid column width pixels wide; a column with a number format is aligned right.
DbGridColumn GridColumn(const QString& field, const QString& title, int width, const QString& format = {});

// Grid and inspector on the one field a screen shows: the grid's only column fills its panel.
void ShowOneField(DbGrid* grid, RecordInspector* inspector, DataSet* ds, const DbGridColumn& column);

// A key column: not shown and not editable.
void HideKeyField(DataSet& ds, const QString& name);

// Shows a message of the data set rules through the Prompter (the sink the screens give the rules).
void ShowRuleMessage(const RuleMessage& message);

}  // namespace pw
