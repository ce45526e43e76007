/*
 * Turns a grid, a data set or prepared content into an Excel file and shows it. The overloads
 * reduce their input to a GridContent and end in exportWorkbook, which names the file, runs the
 * writer it is given and reports failures to the user. An empty path means nothing was exported,
 * either because the source wasn't open or because an error was already shown. The Word export
 * only passes its content on.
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
#include <QGuiApplication>
#include <functional>

namespace pw {

namespace {

// Shows the wait cursor for the object's lifetime, so each way out of a function restores it.
class BusyCursor {
public:
    BusyCursor()
    {
        // Without a GUI application there is no cursor to change. Qt stacks override cursors, so
        // the destructor must restore only if one was set.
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

// The writer returns false and fills in the error text on failure; it is called once, with the
// path of the new file.
QString exportWorkbook(const QString& title, const std::function<bool(const QString&, QString*)>& write)
{
    BusyCursor busy;
    const QString path = NewExportFile(title, QStringLiteral("xlsx"));
    if (path.isEmpty()) {
        Prompter::instance().message(QObject::tr("无法在临时文件夹中创建文件"), QString(), Prompter::Icon::Critical);
        return QString();
    }
    QString error;
    if (!write(path, &error)) {
        // Whatever the failed writer left behind is removed before the user reads the message.
        QFile::remove(path);
        Prompter::instance().message(error, QString(), Prompter::Icon::Critical);
        return QString();
    }
    ShowExportedFile(path);
    return path;
}

// Takes the data set as it stands. A missing grid, or one without an open data set, gives a
// default GridContent.
GridContent contentOf(const DbGrid* grid)
{
    if (!grid || !grid->dataSet() || !grid->dataSet()->isActive())
        return GridContent();
    DataSet& ds = *grid->dataSet();
    // A grid without columns of its own gets them from the data set's fields.
    const QVector<DbGridColumn> columns = grid->columns().isEmpty() ? DbGrid::columnsFromFields(ds) : grid->columns();
    return GridContentFromDataSet(ds, columns);
}

}  // namespace

QString ExportGridToExcel(const GridContent& grid, const QString& title)
{
    if (!grid.open)
        return QString();
    return exportWorkbook(
        title, [&](const QString& path, QString* error) { return WriteGridWorkbook(path, grid, title, error); });
}

QString ExportGridToExcel(const GridContent& grid, const QString& title, const GridContent& second,
                          const QString& secondTitle)
{
    if (!grid.open)
        return QString();
    // Only the first grid decides whether there is an export; the second is passed on without a
    // test of its state. Capturing by reference works because the writer runs before this call
    // returns.
    return exportWorkbook(title, [&](const QString& path, QString* error) {
        return WriteGridWorkbook(path, grid, title, error, &second, secondTitle);
    });
}

QString ExportGridToExcel(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title)
{
    // Checked before the content is built, so a missing or closed data set is never read.
    if (!ds || !ds->isActive())
        return QString();
    return ExportGridToExcel(GridContentFromDataSet(*ds, columns), title);
}

QString ExportWorkbook(const QString& title, const std::function<bool(const QString& path, QString* error)>& write)
{
    return exportWorkbook(title, write);
}

QString ExportPaySheet(const GridContent& grid, const QString& title)
{
    if (!grid.open)
        return QString();
    return exportWorkbook(
        title, [&](const QString& path, QString* error) { return WritePaySheetWorkbook(path, grid, title, error); });
}

QString ExportPaySheet(DataSet* ds, const QVector<DbGridColumn>& columns, const QString& title)
{
    if (!ds || !ds->isActive())
        return QString();
    return ExportPaySheet(GridContentFromDataSet(*ds, columns), title);
}

QString ExportProcedureSheet(const ProcedureSheetInput& input)
{
    // The style's name serves as the file's title; a style without one gets a general title.
    const QString stem = input.styleName.isEmpty() ? QStringLiteral("工序表") : input.styleName;
    return exportWorkbook(
        stem, [&](const QString& path, QString* error) { return WriteProcedureSheetWorkbook(path, input, error); });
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
