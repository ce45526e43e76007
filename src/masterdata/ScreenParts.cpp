/*
 * Builds and configures the widgets that master-data screens have in common. A screen first gets
 * its tab page, then puts a grid and an inspector on it, and finally ties both to one data set, so
 * that they show the same records. The functions keep no state of their own; the widgets they
 * create belong to the Qt parent passed in.
 */
#include "masterdata/ScreenParts.h"

#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"
#include "ui/RecordInspector.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pw {

QString InspectorHint()
{
    return QStringLiteral("请单击我一下才能(F9 增加、F10 修改 F11存盘)");
}

// The layout is installed on the screen itself, so the screen must not have one yet. The returned
// page has no layout; the caller adds its own. Pass null for tabs when the tab widget is not
// needed.
QWidget* AddScreenPage(QWidget* screen, const QString& caption, QTabWidget** tabs)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tabWidget = new QTabWidget(screen);
    tabWidget->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(tabWidget);
    auto* page = new QWidget(tabWidget);
    page->setObjectName(QStringLiteral("TabSheet1"));
    tabWidget->addTab(page, caption);
    if (tabs)
        *tabs = tabWidget;
    return page;
}

DbGrid* NewScreenGrid(QWidget* parent)
{
    auto* grid = new DbGrid(parent);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setCellParamsHook(DBGridEh1GetCellParams);
    return grid;
}

RecordInspector* NewScreenInspector(QWidget* parent)
{
    auto* inspector = new RecordInspector(parent);
    inspector->setObjectName(QStringLiteral("dxDBInspector1"));
    inspector->setToolTip(InspectorHint());
    return inspector;
}

DbGridColumn GridColumn(const QString& field, const QString& title, int width, const QString& format)
{
    DbGridColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    c.displayFormat = format;
    // Without a format the column keeps its default alignment, as with the dictionary's DictName
    // column.
    if (!format.isEmpty())
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

void ShowOneField(DbGrid* grid, RecordInspector* inspector, DataSet* ds, const DbGridColumn& column)
{
    grid->setColumns({column});
    // The only column is also the last, so it stretches past its given width, for example 160, to
    // fill the grid.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setDataSet(ds);
    inspector->setFieldNames({column.fieldName});
    inspector->setDataSet(ds);
}

void HideKeyField(DataSet& ds, const QString& name)
{
    // A name the data set does not have is skipped silently.
    if (Field* f = ds.findField(name)) {
        f->visible = false;
        f->readOnly = true;
    }
}

void ShowRuleMessage(const RuleMessage& message)
{
    // Any severity other than Warning or Critical is shown as Information.
    Prompter::Icon icon = Prompter::Icon::Information;
    if (message.severity == RuleMessage::Severity::Warning)
        icon = Prompter::Icon::Warning;
    else if (message.severity == RuleMessage::Severity::Critical)
        icon = Prompter::Icon::Critical;
    Prompter::instance().message(message.text, {}, icon);
}

}  // namespace pw
