/*
 * Connects the program's parts by number or name, so that code wanting a screen, a dialog or the
 * main window's services needs no concrete window class. Factories are registered first; screens
 * are then built by code on each request, while dialogs are built once and handed out again as
 * long as they live. Dialogs are either made together in advance or deferred to their first use,
 * and are torn down in reverse order. The remaining functions pass calls on to the main window if
 * there is one, or hold the grid exporter.
 */
#include "shell/ScreenRegistry.h"

#include "shell/UMain.h"
#include "store/DataFile.h"

#include <QFont>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QToolBar>
#include <QWidget>

#include "ui/SideBar.h"

namespace pw {

namespace {

QMap<int, WidgetFactory>& screens()
{
    // Built at the first call, so a registration during static initialisation works whatever the
    // order of the source files.
    static QMap<int, WidgetFactory> map;
    return map;
}

QHash<QString, WidgetFactory>& dialogFactories()
{
    static QHash<QString, WidgetFactory> map;
    return map;
}

QHash<QString, QPointer<QWidget>>& dialogs()
{
    // A QPointer turns null when its dialog is deleted elsewhere, for example by its parent. The
    // name then stays in the map, but counts as not made.
    static QHash<QString, QPointer<QWidget>> map;
    return map;
}

// The window the dialogs are made for at their first use; cleared when they are destroyed, so that none is made
// again while the program shuts down.
QPointer<QWidget>& deferredParent()
{
    static QPointer<QWidget> parent;
    return parent;
}
bool g_deferred = false;

QWidget* createDialog(const QString& name, QWidget* parent)
{
    // With no factory, or one that returns null, nothing is recorded, so a later request tries
    // again.
    const auto it = dialogFactories().constFind(name);
    if (it == dialogFactories().constEnd())
        return nullptr;
    QWidget* w = (*it)(parent);
    if (!w)
        return nullptr;
    w->hide();
    dialogs().insert(name, w);
    return w;
}

}  // namespace

void RegisterScreen(int code, WidgetFactory factory)
{
    if (factory)
        screens().insert(code, std::move(factory));
    else
        screens().remove(code);
}

bool HasScreen(int code)
{
    return screens().contains(code);
}

QWidget* CreateScreen(int code, QWidget* parent)
{
    const auto it = screens().constFind(code);
    if (it == screens().constEnd())
        return nullptr;
    return (*it)(parent);
}

// Names outside this list can be registered but are never built here, as both ways of creation go
// through it.
QStringList LongLivedDialogOrder()
{
    return {QStringLiteral("TPassWord"),     QStringLiteral("TAboutBox"), QStringLiteral("TFindStyle"),
            QStringLiteral("TFFindPro"),     QStringLiteral("TFTitle"),   QStringLiteral("TFFindEmp"),
            QStringLiteral("TFFindProOnly"), QStringLiteral("TFImport"),  QStringLiteral("TFImportEmp"),
            QStringLiteral("TFQuery")};
}

void RegisterLongLivedDialog(const QString& className, WidgetFactory factory)
{
    if (factory)
        dialogFactories().insert(className, std::move(factory));
    else
        dialogFactories().remove(className);
}

void CreateLongLivedDialogs(QWidget* parent)
{
    for (const QString& name : LongLivedDialogOrder()) {
        if (!dialogs().value(name))
            createDialog(name, parent);
    }
}

void DeferLongLivedDialogs(QWidget* parent)
{
    deferredParent() = parent;
    // The flag stays true when the window dies while the pointer turns null, hence the test of
    // both in LongLivedDialog.
    g_deferred = parent != nullptr;
}

QWidget* LongLivedDialog(const QString& className)
{
    if (QWidget* w = dialogs().value(className).data())
        return w;
    // Made at its first use, for the window named when the dialogs were deferred (and only while it lives).
    if (g_deferred && deferredParent() && LongLivedDialogOrder().contains(className))
        return createDialog(className, deferredParent());
    return nullptr;
}

QWidget* ShowLongLivedDialogFor(const QString& className, QWidget* opener)
{
    QWidget* w = LongLivedDialog(className);
    if (!w)
        return nullptr;
    // openFor is optional and found by its exact signature in the meta-object. The direct call
    // finishes before show(), so the dialog is prepared before it appears.
    if (w->metaObject()->indexOfMethod("openFor(QWidget*)") >= 0)
        QMetaObject::invokeMethod(w, "openFor", Qt::DirectConnection, Q_ARG(QWidget*, opener));
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void DestroyLongLivedDialogs()
{
    // Reverse order of creation: the console before the pickers, the login last.
    const QStringList order = LongLivedDialogOrder();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        // Taken out before the delete, so a lookup during destruction cannot return the dying
        // dialog. One already gone gives null, which delete ignores.
        QPointer<QWidget> w = dialogs().take(*it);
        delete w.data();
    }
    dialogs().clear();
    DeferLongLivedDialogs(nullptr);
}

void AttachToMainWindow(DataSet* ds, DbGrid* grid)
{
    if (TFMainForm* f = TFMainForm::instance())
        f->AttachToMainWindow(ds, grid);
}

QSqlDatabase MainConnection()
{
    // The false keeps this lookup from opening a closed connection.
    return QSqlDatabase::database(MainConnectionName, false);
}

bool ChildWindowsClosable()
{
    TFMainForm* f = TFMainForm::instance();
    return f ? f->windowsClosable() : true;
}

QFont DisplayFont()
{
    TFMainForm* f = TFMainForm::instance();
    return f ? f->displayFont() : TFMainForm::InitialDisplayFont();
}

// Without a main window the request is dropped, not kept for later.
void SetSideBarVisible(bool visible)
{
    if (TFMainForm* f = TFMainForm::instance())
        f->dxSideBar1()->setVisible(visible);
}

void SetToolBarVisible(bool visible)
{
    if (TFMainForm* f = TFMainForm::instance())
        f->ToolBar1()->setVisible(visible);
}

namespace {
std::function<void(DbGrid*)>& exporterSlot()
{
    static std::function<void(DbGrid*)> exporter;
    return exporter;
}
}  // namespace

void SetGridExporter(std::function<void(DbGrid*)> exporter)
{
    exporterSlot() = std::move(exporter);
}

// Returns a copy, empty until an exporter is set; test it first, as calling an empty std::function
// throws.
std::function<void(DbGrid*)> GridExporter()
{
    return exporterSlot();
}

QWidget* MainWindow()
{
    return TFMainForm::instance();
}

}  // namespace pw
