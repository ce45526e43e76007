#pragma once
// What the main window offers the working screens and dialogs of the other folders.
//
// Screens register a factory per side-bar code; the main window creates a new child window from it at each
// choice and frees it when it is closed. Long-lived dialogs register a factory under their class name; they
// are created once at start, in the fixed order of LongLivedDialogOrder(), and reused.
// Registration functions are called explicitly from main() (static libraries drop self-registration).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QFont;

namespace pw {

class DataSet;
class DbGrid;

using WidgetFactory = std::function<QWidget*(QWidget* parent)>;

// --- working screens -----------------------------------------------------------------------------------
// Side-bar codes: the code a side-bar item carries names the screen it opens.
namespace screen {
constexpr int Workshops = 0;      // 车间录入
constexpr int Employees = 1;      // 员工录入
constexpr int ProcessNames = 2;   // 工序名录入
constexpr int Dictionary = 5;     // 数字字典
constexpr int Styles = 20;        // 工序录入: styles and their procedures
constexpr int PieceWork = 30;     // 工件录入
constexpr int Bundles = 31;       // 扎票: bundles, ticket sheets, badges
constexpr int Verification = 41;  // 计件加工校对
constexpr int Earnings = 42;      // 员工产品工钱统计
constexpr int Board = 43;         // 生产看板: charts of a style or a workshop
constexpr int Kiosk = 44;         // 工人查询: a full-screen window of its own, from the menu (no side-bar item)
constexpr int Pay = 50;           // 月工资录入
constexpr int Maintenance = 60;   // 系统管理
constexpr int Trail = 61;         // 操作记录: who changed what
}  // namespace screen
// A later registration for the same code replaces the earlier one.
void RegisterScreen(int code, WidgetFactory factory);
bool HasScreen(int code);
// Creates the screen of that code (nullptr when none is registered). Used by the main window.
QWidget* CreateScreen(int code, QWidget* parent);

// --- long-lived dialogs --------------------------------------------------------------------------------
// The order in which they are created at start: TPassWord, TAboutBox, TFindStyle, TFFindPro, TFTitle,
// TFFindEmp, TFFindProOnly, TFImport, TFImportEmp, TFQuery.
QStringList LongLivedDialogOrder();
void RegisterLongLivedDialog(const QString& className, WidgetFactory factory);
// Creates every registered dialog once, in the order above, as children of parent (hidden). Names that are
// not registered are skipped; dialogs already created are kept.
void CreateLongLivedDialogs(QWidget* parent);
// From now on each registered dialog not yet created is made at its first LongLivedDialog() call, as a child of
// parent (hidden); nullptr stops that. The program's start uses this so that the window shows first.
void DeferLongLivedDialogs(QWidget* parent);
// The created instance, made now when deferred and not yet made; nullptr when not registered, or not created and
// not deferred (also after DestroyLongLivedDialogs()).
QWidget* LongLivedDialog(const QString& className);
// Shows the created instance for the screen whose button opened it, raised and active: a dialog with a slot
// "openFor(QWidget*)" (the import windows) is first bound to that screen, every time. nullptr when not created.
QWidget* ShowLongLivedDialogFor(const QString& className, QWidget* opener);
// Deletes the created instances and ends deferral (the main window calls this before closing the shared
// connection).
void DestroyLongLivedDialogs();

// --- the main window's shared objects ------------------------------------------------------------------
// Points the tool bar's navigator and the hidden export grid at ds (nullptr detaches) and enables
// "导入excel" exactly when the navigator is enabled. grid, when given, lends its column layout to the export.
// Nothing happens when no main window exists.
void AttachToMainWindow(DataSet* ds, DbGrid* grid = nullptr);
// The shared connection ("adoConn"); invalid when the data file could not be opened.
QSqlDatabase MainConnection();
// The child-window policy "窗口是否可关闭" (N1): true when on (the state at every start).
// Screens that follow the policy refuse to close while it is off.
bool ChildWindowsClosable();
// The display font chosen with "字体设置" (initially "楷体_GB2312", 14 pixels).
QFont DisplayFont();
void SetSideBarVisible(bool visible);
void SetToolBarVisible(bool visible);
// The export of "导入excel": called with the hidden grid DBGridEh1 when the menu item is chosen and a data
// set is attached. May be set before the main window exists.
void SetGridExporter(std::function<void(DbGrid*)> exporter);
std::function<void(DbGrid*)> GridExporter();
// The main window (nullptr when none exists), e.g. as a parent for message boxes.
QWidget* MainWindow();

}  // namespace pw
