/*
 * Takes a grid, a data set or a prepared input from the request to export it to a workbook opened
 * on the desktop. The overloads for a widget or a data set first turn it into a GridContent and
 * hand that to the overload that exports it. The workbook exports end in exportWorkbook, which
 * asks for the path, lets a callback write the file, reports a failure and shows the result; the
 * callback is what differs between them. An empty path as the result stands for a cancelled
 * dialog, a closed data set or a failed write alike.
 */
#include "exchange/DbGridExport.h"

#include "exchange/DocumentOpener.h"
#include "exchange/WordExport.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QMetaObject>
#include <QWidget>
#include <QGuiApplication>
#include <functional>

namespace pw {

namespace {

using ProgressWrite = std::function<bool(const QString& path, QString* error, Progress* progress)>;

// Shows the wait cursor for as long as the object lives. Without a QGuiApplication, as in a
// console program, it does nothing, because the cursor calls need one. Qt keeps override cursors
// on a stack, so m_active remembers whether there is one to take off again.
class BusyCursor {
public:
    BusyCursor()
    {
        m_active = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_active = false;
};

// write is given the progress dialog of the export. A failed or cancelled write leaves the file as it was (the
// writers write whole files or none): an earlier file of the chosen name is never removed.
QString exportWorkbook(const QString& title, const ProgressWrite& write)
{
    const QString path = AskExportPath(title, QStringLiteral("xlsx"), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return QString();  // cancelled: nothing written
    // Created after the save dialog has returned, so the user picks a name under the normal
    // cursor.
    BusyCursor busy;
    QString error;
    const auto progress = Prompter::instance().progress(title);
    if (!write(path, &error, progress.get())) {
        // Ended before the message comes up. cancelled() is still asked of the object afterwards,
        // so it has to outlive its end().
        progress->end();
        if (!progress->cancelled())  // the user who stopped it needs no message
            Prompter::instance().message(error, QString(), Prompter::Icon::Critical);
        return QString();
    }
    progress->end();
    // The result is not used: the workbook is written even when no program opens it, and
    // ShowExportedFile has then told the user where it is.
    ShowExportedFile(path);
    return path;
}

// A null grid, a grid without a data set and one whose data set is closed all give a default
// GridContent, so the widget overloads need no checks of their own; the GridContent overloads test
// its open flag.
GridContent contentOf(const DbGrid* grid)
{
    if (!grid || !grid->dataSet() || !grid->dataSet()->isActive())
        return GridContent();
    DataSet& ds = *grid->dataSet();
    const QVector<DbGridColumn> columns = grid->columns().isEmpty() ? DbGrid::columnsFromFields(ds) : grid->columns();
    return GridContentFromDataSet(ds, columns);
}

}  // namespace

QString ExportToolTip(bool document)
{
    return document ? QStringLiteral("导出为文档（.odt）：先选择保存位置，保存后打开")
                    : QStringLiteral("导出为 Excel 工作簿（.xlsx）：先选择保存位置，保存后打开");
}

// Climbs from the data set through its QObject parents and takes the first title found, so the
// nearest owner wins. A data set owned by an untitled panel in a window captioned "工资" gives "工资".
// A null grid, or a chain without a title, gives "导出".
QString ExportTitleOf(const DbGrid* grid)
{
    const QObject* ds = grid ? grid->dataSet() : nullptr;
    for (const QObject* o = ds; o; o = o->parent()) {
        // Looked up first because invokeMethod prints a warning when the method does not exist,
        // and many parents may lack it.
        if (o->metaObject()->indexOfMethod("exportTitle()") >= 0) {
            QString title;
            // The direct connection runs the method before invokeMethod returns, so title is
            // filled when it is tested. A blank title is passed over: the same object's caption is
            // tried next, then its parent.
            if (QMetaObject::invokeMethod(const_cast<QObject*>(o), "exportTitle", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, title))
                && !title.trimmed().isEmpty())
                return title;
        }
        if (const auto* w = qobject_cast<const QWidget*>(o); w && !w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return QStringLiteral("导出");
}

QString ExportGridToExcel(const GridContent& grid, const QString& title)
{
    // Tested before the dialog, so nobody is asked to name a file for a grid that is not open.
    if (!grid.open)
        return QString();
    return exportWorkbook(title, [&](const QString& path, QString* error, Progress* progress) {
        return WriteGridWorkbook(path, grid, title, error, nullptr, {}, progress);
    });
}

QString ExportGridToExcel(const GridContent& grid, const QString& title, const GridContent& second,
                          const QString& secondTitle)
{
    if (!grid.open)
        return QString();
    // The first grid alone decides whether there is an export; second goes to the writer whatever
    // its state. Capturing by reference works because exportWorkbook calls the callback before it
    // returns.
    return exportWorkbook(title, [&](const QString& path, QString* error, Progress* progress) {
        return WriteGridWorkbook(path, grid, title, error, &second, secondTitle, progress);
    });
}

QString ExportGridToExcel(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title)
{
    if (!ds || !ds->isActive())
        return QString();
    return ExportGridToExcel(GridContentFromDataSet(*ds, columns), title);
}

QString ExportWorkbook(const QString& title, const std::function<bool(const QString& path, QString* error)>& write)
{
    return exportWorkbook(title, [&](const QString& path, QString* error, Progress*) { return write(path, error); });
}

QString ExportWorkbook(const QString& title, const ProgressWrite& write)
{
    return exportWorkbook(title, write);
}

QString ExportPaySheet(const GridContent& grid, const QString& title)
{
    if (!grid.open)
        return QString();
    return exportWorkbook(title, [&](const QString& path, QString* error, Progress* progress) {
        return WritePaySheetWorkbook(path, grid, title, error, progress);
    });
}

QString ExportPaySheet(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title)
{
    if (!ds || !ds->isActive())
        return QString();
    return ExportPaySheet(GridContentFromDataSet(*ds, columns), title);
}

QString ExportProcedureSheet(const ProcedureSheetInput& input)
{
    // Blank parts drop out of the title: style "A12" without a group gives "A12 计件登记表".
    const QString title = ExportTitle({input.styleName, input.groupName, QStringLiteral("计件登记表")});
    return exportWorkbook(title, [&](const QString& path, QString* error, Progress*) {
        return WriteProcedureSheetWorkbook(path, input, error);
    });
}

QString ExportGridToExcel(const DbGrid* grid, const QString& title)
{
    return ExportGridToExcel(contentOf(grid), title);
}

QString ExportGridToExcel(const DbGrid* grid, const QString& title, const DbGrid* second, const QString& secondTitle)
{
    return ExportGridToExcel(contentOf(grid), title, contentOf(second), secondTitle);
}

bool ExportGridToWord(const DbGrid* grid, const QString& title, bool withTotals)
{
    return ExportGridToWord(contentOf(grid), title, withTotals);
}

QString ExportPaySheet(const DbGrid* grid, const QString& title)
{
    return ExportPaySheet(contentOf(grid), title);
}

}  // namespace pw
