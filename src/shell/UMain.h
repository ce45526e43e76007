#pragma once
// TFMainForm: the program's main window. A multiple-document frame holding the working screens as child
// windows, opened from the side bar; it owns the shared connection, the tool bar's record navigator with the
// hidden export grid behind "导入excel", the display font and the child-window policy "窗口是否可关闭".
#include "shell/DisplaySettings.h"
#include "store/DataSet.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QSqlDatabase>
#include <QStatusBar>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QSplitter;
class QToolBar;

namespace pw {
class DbGrid;
class DbNavigator;
class SideBar;
}  // namespace pw

// One item of the side bar: its group, caption, code as text (empty for the item without code) and hint.
struct SideBarEntry {
    QString group;
    QString caption;
    QString code;
    QString hint;
};

class TFMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up steps: display settings, caption, "ExeFileName", the data file located, copied on
    // first run and opened as the shared connection. Failures are shown through the Prompter; the window
    // then works without data. programDir empty: ProgramDirectory().
    explicit TFMainForm(const QString& programDir = {}, QWidget* parent = nullptr);
    // Shutdown: frees the child windows and long-lived dialogs, then closes the shared connection.
    ~TFMainForm() override;

    static TFMainForm* instance();
    static QList<SideBarEntry> SideBarLayout();
    static QFont InitialDisplayFont();

    // --- run state --------------------------------------------------------------------------------------
    QString programDir() const { return m_programDir; }
    const pw::DisplaySettings& displaySettings() const { return m_display; }
    QString dataFilePath() const { return m_dataFilePath; }
    bool dataFileOpen() const { return m_dataOpen; }
    // What a screen says when it is asked for while the data file is not open.
    static QString DataFileNotOpenMessage(const QString& reason)
    {
        return QStringLiteral("数据文件没有打开，这个窗口不能使用：\n%1").arg(reason);
    }
    bool loginDone() const { return m_loginDone; }
    QSqlDatabase adoConn() const;

    // --- shared objects -----------------------------------------------------------------------------------
    pw::DbNavigator* dbnMain() const { return m_dbnMain; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    pw::SideBar* dxSideBar1() const { return m_dxSideBar1; }
    QToolBar* ToolBar1() const { return m_ToolBar1; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    QAction* excel1() const { return m_excel1; }
    QAction* N1() const { return m_N1; }
    bool windowsClosable() const;
    QFont displayFont() const { return m_displayFont; }
    void setDisplayFont(const QFont& font) { m_displayFont = font; }

    void AttachToMainWindow(pw::DataSet* ds, pw::DbGrid* grid = nullptr);
    pw::DataSet* attachedDataSet() const { return m_attached; }

    // The text shown in the left status panel: the current hint, else today's date as yyyy-mm-dd.
    QString statusPanelText() const;
    void setHint(const QString& hint);

public Q_SLOTS:
    // A side-bar item was chosen: codeText is the item's code ("" for the item without one).
    void dxSideBar1ItemClick(const QString& codeText);
    void N1Click();            // policy switched
    void excel1Click();        // export of the attached data
    void OpenDataFileClick();  // 文件 → 打开数据文件...: another data file, kept in "DataFileName"
    void NewDataFileClick();   // 文件 → 新建数据文件...: a fresh copy of the initial database, then opened
    void N5Click();            // font dialog
    void KioskClick();         // 工人查询: this PC shows the kiosk until the office's password
    void FactoryNameClick();   // the factory name heading printed and exported pay sheets
    void N6Click();            // calculator
    void HomePageClick();      // "主页"
    void AboutClick();         // "关于..."

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // remembers the window's size and maximised state
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildMenus();
    void buildToolBar();
    void buildCentralArea();
    // On a server: the connection is there (else the user may reconnect) and the role may do the screen's work;
    // false, with the reason said, when the screen should not open.
    bool serverReadyFor(int code);
    bool closeChildWindows();  // false when one stayed open (its unsaved rows kept, or it refuses to close)
    // Closes the screens and opens path as the shared connection; the old file stays open when that fails.
    bool switchDataFile(const QString& path);

    QString m_programDir;
    pw::DisplaySettings m_display;
    QString m_dataFilePath;
    bool m_dataOpen = false;
    QString m_dataError;  // why the data file is not open
    bool m_loginDone = false;
    QFont m_displayFont;
    QString m_hint;

    pw::DbNavigator* m_dbnMain = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    pw::SideBar* m_dxSideBar1 = nullptr;
    QToolBar* m_ToolBar1 = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QSplitter* m_splitter = nullptr;
    QAction* m_excel1 = nullptr;
    QAction* m_N1 = nullptr;
    QPointer<pw::DataSet> m_attached;
    QPointer<pw::DbGrid> m_attachedGrid;  // the screen grid whose columns the export grid copies
};

// The status bar sbMain: two panels drawn by the main window (hint or date; the "状态栏" text).
class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit MainStatusBar(TFMainForm* form);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TFMainForm* m_form;
};
