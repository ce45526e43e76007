#include "shell/UMain.h"

#include "shell/Pictures.h"
#include "settings/LoginCredentials.h"
#include "settings/RegistryStore.h"
#include "settings/ReportSettings.h"
#include "settings/WindowSettings.h"
#include "shell/ScreenRegistry.h"
#include "shell/ShellHooks.h"
#include "shell/UAboutBox.h"
#include "shell/UPass.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Schema.h"
#include "store/Server.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"
#include "ui/SideBar.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <exception>

namespace {

// Not an owner: set by the constructor, cleared by the destructor, and read through instance() by
// the functions of the screen registry.
TFMainForm* g_instance = nullptr;

// The main window's background: 256 horizontal bands from blue 255 down to blue 0, over the height of
// the main window's client area.
void paintBands(QPainter& p, int width, int height)
{
    // Both edges are computed from k instead of adding up rounded heights, so neighbouring bands
    // meet without gaps. At height 700 a band is 2.73 pixels: k = 0 fills rows 0 to 1, k = 1 rows
    // 2 to 4.
    const double band = height / 256.0;
    for (int k = 0; k < 256; ++k) {
        const int top = int(k * band);
        const int bottom = int((k + 1) * band);
        // Below 256 pixels some bands get no row: at height 128, k = 0 runs from 0 to 0 and is
        // skipped, k = 1 from 0 to 1.
        if (bottom > top)
            p.fillRect(QRect(0, top, width, bottom - top), QColor(0, 0, 255 - k));
    }
}

// The child area: gradient background with the "公司主页" text in a random blue at a random place.
class BackgroundMdiArea : public QMdiArea {
public:
    BackgroundMdiArea(TFMainForm* form, QWidget* parent) : QMdiArea(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The area is a scroll area, whose paint events belong to its viewport, so the painter has
        // to be opened on that.
        QPainter p(viewport());
        const QRect area = viewport()->rect();
        // Measured over the central widget, so the shades still line up with the splitter handle
        // when a horizontal scroll bar shortens the viewport.
        paintBands(p, area.width(), m_form->centralWidget() ? m_form->centralWidget()->height() : area.height());
        // A partial repaint keeps the text where it was, so no second copy is left behind.
        if (event->rect().contains(area) || m_blue < 0) {
            auto* rng = QRandomGenerator::global();
            // bounded() excludes its argument: the shade is 0 to 254, x is 0 to 499 and y is 60 to
            // 559.
            m_blue = rng->bounded(255);
            m_pos = QPoint(rng->bounded(500), rng->bounded(500) + 60);
        }
        QFont f(QStringLiteral("隶书"));
        f.setPointSize(80);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QColor(0, 0, m_blue));
        const QFontMetrics fm(f);
        // drawText takes the baseline; adding the ascent makes m_pos the top of the text.
        p.drawText(m_pos.x(), m_pos.y() + fm.ascent(), m_form->displaySettings().homePage);
    }

private:
    // The form is asked at each paint, because its display settings are read only after this area
    // has been built.
    TFMainForm* m_form;
    // Negative until the first paint has chosen a shade, so even a partial first paint picks
    // colour and place.
    int m_blue = -1;
    QPoint m_pos;
};

// Paints the gap between side bar and child area with the same bands, measured over the same
// height, so the background runs on across it.
class BandedSplitterHandle : public QSplitterHandle {
public:
    BandedSplitterHandle(Qt::Orientation o, QSplitter* parent, TFMainForm* form)
        : QSplitterHandle(o, parent), m_form(form)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintBands(p, width(), m_form->centralWidget() ? m_form->centralWidget()->height() : height());
    }

private:
    TFMainForm* m_form;
};

class BandedSplitter : public QSplitter {
public:
    BandedSplitter(TFMainForm* form, QWidget* parent) : QSplitter(Qt::Horizontal, parent), m_form(form) {}

protected:
    // QSplitter calls this when it takes in a widget, after construction, so m_form is already
    // set. The splitter owns the handle as its parent.
    QSplitterHandle* createHandle() override { return new BandedSplitterHandle(orientation(), this, m_form); }

private:
    TFMainForm* m_form;
};

}  // namespace

// --- side bar layout -------------------------------------------------------------------------------------

QList<SideBarEntry> TFMainForm::SideBarLayout()
{
    const QString basic = QStringLiteral("基本数据");
    const auto code = [](int screen) { return QString::number(screen); };
    return {
        {basic, QStringLiteral("车间录入"), code(pw::screen::Workshops), {}},
        {basic, QStringLiteral("员工录入"), code(pw::screen::Employees), {}},
        {basic, QStringLiteral("数字字典"), code(pw::screen::Dictionary), {}},
        {basic, QStringLiteral("工序名录入"), code(pw::screen::ProcessNames), {}},
        {basic, QString(), QString(), {}},  // the fifth item has neither caption, picture nor code
        {QStringLiteral("工序录入"), QStringLiteral("工序录入"), code(pw::screen::Styles), {}},
        {QStringLiteral("计件录入"), QStringLiteral("工件录入"), code(pw::screen::PieceWork), {}},
        {QStringLiteral("计件录入"), QStringLiteral("扎票"), code(pw::screen::Bundles), {}},
        {QStringLiteral("统计"), QStringLiteral("计件加工校对"), code(pw::screen::Verification), {}},
        {QStringLiteral("统计"), QStringLiteral("员工产品工钱统计"), code(pw::screen::Earnings),
         QStringLiteral("员工产品工钱统计")},
        {QStringLiteral("统计"), QStringLiteral("生产看板"), code(pw::screen::Board), {}},
        {QStringLiteral("工资录入"), QStringLiteral("月工资录入"), code(pw::screen::Pay), {}},
        {QStringLiteral("系统管理"), QStringLiteral("系统管理"), code(pw::screen::Maintenance), {}},
        {QStringLiteral("系统管理"), QStringLiteral("操作记录"), code(pw::screen::Trail), {}},
    };
}

QFont TFMainForm::InitialDisplayFont()
{
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(14);
    return f;
}

// --- creation and shutdown ----------------------------------------------------------------------------------

TFMainForm::TFMainForm(const QString& programDir, QWidget* parent)
    : QMainWindow(parent), m_programDir(programDir), m_displayFont(InitialDisplayFont())
{
    setObjectName(QStringLiteral("FMainForm"));
    setWindowTitle(QStringLiteral("鞋业计件工资系统"));
    setWindowIcon(pw::ProgramIcon());
    resize(1024, 700);
    // The size and state the user left the window in, within the screen it opens on.
    const pw::WindowPlacement placement = pw::ReadMainWindowPlacement();
    if (placement.size.isValid()) {
        // Raised to the minimum first, then cut to the screen: a stored 200 x 3000 with 1920 x
        // 1040 available becomes 320 x 1040.
        QSize size = placement.size.expandedTo(QSize(320, 240));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableSize());
        resize(size);
    }
    // The size set above stays the normal size beneath the maximised state, so restoring the
    // window returns to it.
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    // Set before anything is built, so registry functions called during the rest of the
    // construction already find this window.
    g_instance = this;

    buildCentralArea();
    buildMenus();
    buildToolBar();
    // "导入excel" exports what the navigator works on, so it is usable exactly when the navigator is: also when
    // the attached data set opens, closes or is freed after the screen attached.
    connect(m_dbnMain, &pw::DbNavigator::enabledChanged, m_excel1, &QAction::setEnabled);
    setStatusBar(new MainStatusBar(this));
    // Installed on the application, so the filter also sees the mouse enter and leave widgets of
    // screens created later.
    qApp->installEventFilter(this);

    FormCreate();
}

void TFMainForm::FormCreate()
{
    if (m_programDir.isEmpty())
        m_programDir = pw::ProgramDirectory();
    if (!m_programDir.endsWith(QLatin1Char('/')))
        m_programDir += QLatin1Char('/');

    m_display = pw::DisplaySettings::read(m_programDir);
    setWindowTitle(m_display.title);
    m_loginDone = false;

    // Written only when it changed: writing the settings file at every start costs more than the whole check.
    const QString exe = QCoreApplication::applicationFilePath();
    if (pw::ReadRegString(QStringLiteral("ExeFileName"), pw::regkeys::Mostrel) != exe)
        pw::WriteRegString(QStringLiteral("ExeFileName"), exe, pw::regkeys::Mostrel);

    const QString setting = pw::ReadRegString(QStringLiteral("DataFileName"), pw::regkeys::Mostrel);
    m_dataFilePath = pw::LocateDataFile(m_programDir, setting);

    QString message;
    if (!pw::EnsureDataFile(m_dataFilePath, m_programDir + QStringLiteral("inidata.db"), &message)) {
        m_dataError = message;
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return;
    }
    // A server that wants a password the password file does not hold: asked here, kept in memory only.
    pw::SetServerPasswordPrompt([](const QString& question, QString* password) {
        QString typed;
        if (!pw::Prompter::instance().password(QStringLiteral("数据库密码"), question, typed))
            return false;
        *password = typed;
        return true;
    });
    QString error, warning;
    m_dataOpen = pw::OpenDataFile(m_dataFilePath, pw::MainConnectionName, &error, &warning);
    if (!m_dataOpen) {
        m_dataError = error;
        pw::Prompter::instance().message(error, {}, pw::Prompter::Icon::Critical);
    } else if (!warning.isEmpty()) {
        // The data file is open and the program works with it; what failed is said once.
        pw::Prompter::instance().message(QStringLiteral("数据文件已打开，但升级没有完成（下次启动时再试）：\n")
                                             + warning,
                                         {}, pw::Prompter::Icon::Warning);
    }
    // What the upgrade found (pay rows without their worker) is said once, when it was done.
    if (const QStringList notes = pw::TakeSchemaUpgradeNotes(); m_dataOpen && !notes.isEmpty())
        pw::Prompter::instance().message(notes.join(QLatin1Char('\n')), {}, pw::Prompter::Icon::Information);
}

TFMainForm::~TFMainForm()
{
    // Taken off first, so events sent while the children are being deleted no longer reach
    // eventFilter.
    qApp->removeEventFilter(this);
    // Everything that reads through the shared connection goes before the connection does.
    m_dbnMain->setDataSet(nullptr);
    m_DBGridEh1->setDataSet(nullptr);
    // All of them, also those closed and waiting for their deferred deletion (the area no longer lists those);
    // each only if no other one took it along.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* sub : m_mdiArea->findChildren<QMdiSubWindow*>())
        children.append(sub);
    for (const QPointer<QMdiSubWindow>& sub : children)
        delete sub.data();
    // Dialogs parented to this window would otherwise be deleted by the base class, after this
    // body has closed the connection.
    pw::DestroyLongLivedDialogs();
    pw::CloseDataFile(pw::MainConnectionName);
    // A window created later may have taken the place over; its entry is left alone.
    if (g_instance == this)
        g_instance = nullptr;
}

TFMainForm* TFMainForm::instance()
{
    return g_instance;
}

QSqlDatabase TFMainForm::adoConn() const
{
    return QSqlDatabase::database(pw::MainConnectionName, false);
}

// --- building -------------------------------------------------------------------------------------------------

void TFMainForm::buildCentralArea()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_splitter = new BandedSplitter(this, central);
    m_splitter->setObjectName(QStringLiteral("Splitter2"));
    m_splitter->setHandleWidth(4);
    // Dragging the handle stops at a side's minimum size instead of folding that side away.
    m_splitter->setChildrenCollapsible(false);

    m_dxSideBar1 = new pw::SideBar(m_splitter);
    m_dxSideBar1->setObjectName(QStringLiteral("dxSideBar1"));
    m_dxSideBar1->setToolTip(QStringLiteral("请选择"));
    // The side bar paints its own gradient (RGB 34,116,176 to black) and white captions.
    const auto items = SideBarLayout();
    // Maps a group's text to its index. The first five entries share one text, so addGroup runs
    // once for them and the other four find the index here.
    QHash<QString, int> groups;
    for (const SideBarEntry& item : items) {
        if (!groups.contains(item.group))
            groups.insert(item.group, m_dxSideBar1->addGroup(item.group));
        const int group = groups.value(item.group);
        const QIcon icon = item.code.isEmpty() ? QIcon() : pw::SideBarIcon(item.caption, group);
        const int index = m_dxSideBar1->addItem(group, item.caption, item.code, icon);
        if (!item.hint.isEmpty())
            if (QListWidgetItem* li = m_dxSideBar1->groupList(group)->item(index))
                li->setToolTip(item.hint);
    }
    m_dxSideBar1->setIconSize(32);  // lays the items out again now that all are there
    m_dxSideBar1->setCurrentGroup(0);
    connect(m_dxSideBar1, &pw::SideBar::itemTriggered, this, &TFMainForm::dxSideBar1ItemClick);

    m_mdiArea = new BackgroundMdiArea(this, m_splitter);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Adding the side bar first gives it index 0 and the child area index 1, which the stretch
    // factors and sizes below refer to.
    m_splitter->addWidget(m_dxSideBar1);
    m_splitter->addWidget(m_mdiArea);
    // Extra width goes to the child area, while the side bar keeps the width the user gave it.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Start values that the splitter fits to the real width. A side bar with a minimum of 90 asks
    // for 110, one with a minimum of 130 asks for 130.
    m_splitter->setSizes({qMax(110, m_dxSideBar1->minimumWidth()), 900});
    layout->addWidget(m_splitter);

    // Never shown: what "导入excel" exports, bound to the attached data set.
    m_DBGridEh1 = new pw::DbGrid(central);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->hide();

    // Until this call centralWidget() is null, which is why the painting code has a fallback
    // height.
    setCentralWidget(central);
}

void TFMainForm::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* openData = file->addAction(QStringLiteral("打开数据文件..."), this, &TFMainForm::OpenDataFileClick);
    openData->setObjectName(QStringLiteral("OpenDataFile1"));
    QAction* newData = file->addAction(QStringLiteral("新建数据文件..."), this, &TFMainForm::NewDataFileClick);
    newData->setObjectName(QStringLiteral("NewDataFile1"));
    file->addSeparator();
    m_excel1 = file->addAction(QStringLiteral("导入excel"), this, &TFMainForm::excel1Click);
    m_excel1->setObjectName(QStringLiteral("excel1"));
    m_excel1->setEnabled(false);
    m_excel1->setStatusTip(QStringLiteral("把当前窗口的数据导出为 Excel 工作簿：先选择保存位置，保存后打开"));
    m_excel1->setToolTip(m_excel1->statusTip());
    QAction* exit = file->addAction(QStringLiteral("退出(&Q)"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("Exit1"));

    QMenu* settings = bar->addMenu(QStringLiteral("系统设置"));
    settings->setObjectName(QStringLiteral("N4"));
    QAction* font = settings->addAction(QStringLiteral("字体设置"), this, &TFMainForm::N5Click);
    font->setObjectName(QStringLiteral("N5"));
    QAction* calc = settings->addAction(QStringLiteral("计算器"), this, &TFMainForm::N6Click);
    calc->setObjectName(QStringLiteral("N6"));
    calc->setShortcut(QKeySequence(Qt::Key_F3));
    QAction* factory = settings->addAction(QStringLiteral("工厂名称..."), this, &TFMainForm::FactoryNameClick);
    factory->setObjectName(QStringLiteral("FactoryName1"));
    QAction* kiosk = settings->addAction(QStringLiteral("工人查询..."), this, &TFMainForm::KioskClick);
    kiosk->setObjectName(QStringLiteral("Kiosk1"));
    kiosk->setVisible(pw::HasScreen(pw::screen::Kiosk));
    m_N1 = settings->addAction(QStringLiteral("窗口是否可关闭"), this, &TFMainForm::N1Click);
    m_N1->setObjectName(QStringLiteral("N1"));
    m_N1->setCheckable(true);
    m_N1->setChecked(true);
    // The check mark flips in N1Click only, after the open windows were asked to close under the old state.
    disconnect(m_N1, &QAction::triggered, nullptr, nullptr);
    connect(m_N1, &QAction::triggered, this, [this](bool) {
        m_N1->setChecked(!m_N1->isChecked());  // undo the automatic toggle
        N1Click();
    });

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* helpItem = help->addAction(QStringLiteral("帮助"));
    helpItem->setObjectName(QStringLiteral("Help2"));
    helpItem->setShortcut(QKeySequence(Qt::Key_F1));
    help->addSeparator();
    QAction* home = help->addAction(QStringLiteral("主页"), this, &TFMainForm::HomePageClick);
    home->setObjectName(QStringLiteral("HomePage1"));
    QAction* about = help->addAction(QStringLiteral("关于..."), this, &TFMainForm::AboutClick);
    about->setObjectName(QStringLiteral("About1"));
}

void TFMainForm::buildToolBar()
{
    m_ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    m_ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    m_ToolBar1->setMovable(false);
    m_ToolBar1->setFixedHeight(24);
    m_ToolBar1->setIconSize(QSize(16, 16));
    m_ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: rgb(225,225,225); border: none; spacing: 0px; }"));
    m_ToolBar1->addSeparator();

    m_dbnMain = new pw::DbNavigator(m_ToolBar1);
    m_dbnMain->setObjectName(QStringLiteral("dbnMain"));
    m_ToolBar1->addWidget(m_dbnMain);

    QAction* close = m_ToolBar1->addAction(pw::CloseIcon(), QStringLiteral("关闭"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("tbClose"));
    close->setToolTip(QStringLiteral("关闭"));
    // The button made for the action is an object of its own, so it needs the name as well to be
    // found by it.
    if (QWidget* w = m_ToolBar1->widgetForAction(close)) {
        w->setObjectName(QStringLiteral("tbClose"));
        w->setToolTip(QStringLiteral("关闭"));
    }
}

// --- shared objects ---------------------------------------------------------------------------------------------

bool TFMainForm::windowsClosable() const
{
    // The check mark itself is the state; no second variable has to be kept in step with it.
    return m_N1->isChecked();
}

void TFMainForm::AttachToMainWindow(pw::DataSet* ds, pw::DbGrid* grid)
{
    // The short way needs a grid: a call without one always rebuilds the export grid, even for the
    // same data set.
    if (ds && ds == m_attached && grid && grid == m_attachedGrid && m_DBGridEh1) {
        // The same screen again (a click, every new row of an import): the export grid stays, with the screen's
        // columns as they are now.
        if (m_DBGridEh1->columns() != grid->columns())
            m_DBGridEh1->setColumns(grid->columns());
        m_excel1->setEnabled(m_dbnMain->isEnabled());
        return;
    }
    // Without this, switching back and forth between the same data sets would pile up one more
    // handler at each attachment.
    if (m_attached)
        disconnect(m_attached, &QObject::destroyed, this, nullptr);
    m_attached = ds;
    m_attachedGrid = grid;
    m_dbnMain->setDataSet(ds);
    // A fresh export grid each time: without a screen grid it follows the data set's visible fields.
    auto* exportGrid = new pw::DbGrid(centralWidget());
    exportGrid->setObjectName(QStringLiteral("DBGridEh1"));
    exportGrid->hide();
    exportGrid->setDataSet(ds);
    // After the data set is bound, so the screen's column layout has the last word.
    if (grid)
        exportGrid->setColumns(grid->columns());
    // The old grid goes only when its successor is complete, and the pointer is replaced right
    // after.
    delete m_DBGridEh1;
    m_DBGridEh1 = exportGrid;
    if (ds) {
        // Freed with its screen: the navigator and the export grid let go of it.
        connect(ds, &QObject::destroyed, this, [this](QObject* gone) {
            // Qt clears a QPointer before it emits destroyed, so m_attached is normally null by
            // now. If another data set has been attached meanwhile, its binding stays.
            if (m_attached.isNull() || m_attached.data() == gone) {
                m_dbnMain->setDataSet(nullptr);
                m_DBGridEh1->setDataSet(nullptr);
            }
        });
    }
    // Set directly as well, so the item is right even when attaching did not change the
    // navigator's state and no signal came.
    m_excel1->setEnabled(m_dbnMain->isEnabled());
}

// --- handlers ------------------------------------------------------------------------------------------------

bool TFMainForm::closeChildWindows()
{
    // Every window is asked, also after one stayed open, as each closes on its own.
    bool allClosed = true;
    const auto windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (!(*it)->close())
            allClosed = false;
    return allClosed;
}

void TFMainForm::dxSideBar1ItemClick(const QString& codeText)
{
    try {
        // "导入excel" follows the navigator: disabled once the closing screens took their data sets along.
        // A screen kept open for its unsaved rows ("取消"): the clerk goes on there, nothing new opens.
        if (windowsClosable() && !closeChildWindows())
            return;

        bool ok = false;
        const int code = codeText.trimmed().toInt(&ok);
        if (!ok) {
            // An item of the bar with no screen number (the empty one of 基本数据) opens nothing.
            pw::Prompter::instance().message(
                codeText.trimmed().isEmpty()
                    ? QStringLiteral("这一项还没有对应的功能，没有打开任何窗口。请选择侧边栏的其他项目。")
                    : QStringLiteral("这一项的功能编号“%1”不是数字，没有打开任何窗口。请选择侧边栏的其他项目。")
                          .arg(codeText.trimmed()),
                {}, pw::Prompter::Icon::Warning);
            return;
        }
        if (!pw::HasScreen(code)) {
            setHint(QStringLiteral("该功能尚未提供"));
            return;
        }
        // Without its data a screen has nothing to show or keep: each says why instead of opening empty.
        if (!m_dataOpen) {
            pw::Prompter::instance().message(DataFileNotOpenMessage(m_dataError), {}, pw::Prompter::Icon::Warning);
            return;
        }
        if (!serverReadyFor(code))
            return;
        QWidget* screen = pw::CreateScreen(code, nullptr);
        if (!screen)
            return;
        QMdiSubWindow* sub = m_mdiArea->addSubWindow(screen);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(windowIcon());
        sub->showMaximized();
    } catch (const std::exception& e) {
        pw::Prompter::instance().message(QString::fromLocal8Bit(e.what()), {}, pw::Prompter::Icon::Critical);
    }
}

void TFMainForm::KioskClick()
{
    // This PC becomes the kiosk: the main window goes until the office's password closes the kiosk.
    QWidget* kiosk = pw::CreateScreen(pw::screen::Kiosk, nullptr);
    if (!kiosk)
        return;
    connect(kiosk, &QObject::destroyed, this, [this] { show(); });
    hide();
    kiosk->showFullScreen();
    kiosk->activateWindow();
    kiosk->setFocus();
}

bool TFMainForm::serverReadyFor(int code)
{
    QSqlDatabase db = adoConn();
    if (!pw::IsServerConnection(db))
        return true;
    // A connection lost since the last screen: said here once, for every screen, with the offer to reconnect.
    if (pw::ServerConnectionLost(db)) {
        if (pw::Prompter::instance().ask(pw::ConnectionLostQuestion(), QStringLiteral("数据库服务器"),
                                         {pw::Prompter::Button::Yes, pw::Prompter::Button::No},
                                         pw::Prompter::Icon::Warning, pw::Prompter::Button::Yes)
            != pw::Prompter::Button::Yes)
            return false;
        QString why;
        if (!pw::ReconnectToServer(db, &why)) {
            pw::Prompter::instance().message(QStringLiteral("没有连上数据库服务器，这个窗口没有打开：\n") + why, {},
                                             pw::Prompter::Icon::Critical);
            return false;
        }
    }
    // Screens whose whole work is the accountant's: a clerk is told so before the screen asks anything.
    const char* refused = nullptr;
    if (code == pw::screen::Pay && !pw::RoleMay(db, QStringLiteral("TPay"), pw::TableRight::Read))
        refused = "打开“月工资录入”";
    else if (code == pw::screen::Maintenance && !pw::RoleMayChangeMany(db))
        refused = "打开“系统管理”";
    if (refused) {
        pw::Prompter::instance().message(pw::NoRightMessage(QString::fromUtf8(refused)), {},
                                         pw::Prompter::Icon::Warning);
        return false;
    }
    return true;
}

void TFMainForm::FactoryNameClick()
{
    // The box starts with the stored name. Cancelling stores nothing; a confirmed empty text is
    // stored like any other.
    QString name = pw::ReadReportFactoryName();
    if (pw::Prompter::instance().input(QStringLiteral("工厂名称"),
                                       QStringLiteral("打印和导出的工资表以工厂名称开头（可以留空）："), name))
        pw::StoreReportFactoryName(name);
}

void TFMainForm::N1Click()
{
    // Has to come before the change, because screens ask for the policy while closing. Switching
    // off finds it still on, so they may close; switching on finds it still off, so those that
    // follow it stay open.
    closeChildWindows();
    const bool newState = !m_N1->isChecked();
    pw::WriteRegBool(QStringLiteral("WindowsType"), newState, pw::regkeys::Pay);
    m_N1->setChecked(newState);
}

void TFMainForm::excel1Click()
{
    // Without an exporter, or with no data set attached, the choice has no effect.
    const auto exporter = pw::GridExporter();
    if (!exporter || !m_DBGridEh1->dataSet())
        return;
    exporter(m_DBGridEh1);
}

// --- the data file ------------------------------------------------------------------------------------------------

namespace {

const QString kDataFileFilter = QStringLiteral("数据文件 (*.db);;所有文件 (*)");

QString dataFolderOf(const QString& path)
{
    return pw::IsServerUrl(path) || path.isEmpty() ? QDir::homePath() : QFileInfo(path).absolutePath();
}

}  // namespace

bool TFMainForm::switchDataFile(const QString& path)
{
    pw::Prompter& prompter = pw::Prompter::instance();
    const QString shown = QDir::toNativeSeparators(path);
    if (m_dataOpen && QFileInfo(path).absoluteFilePath() == QFileInfo(m_dataFilePath).absoluteFilePath()) {
        prompter.message(QStringLiteral("%1 就是正在使用的数据文件。").arg(shown), {}, pw::Prompter::Icon::Information);
        return false;
    }
    // Checked on a connection of its own first: a file the program cannot use never replaces the one open.
    const QString probe = QStringLiteral("pw_switch_probe");
    QString error;
    const bool usable = pw::OpenDataFile(path, probe, &error);
    pw::CloseDataFile(probe);
    if (!usable) {
        prompter.message(QStringLiteral("不能使用这个数据文件，仍然使用原来的数据文件。\n%1\n%2").arg(shown, error), {},
                         pw::Prompter::Icon::Warning);
        return false;
    }
    // Every screen reads through the shared connection: they close first (each may keep its unsaved edits by
    // refusing), and their rows go with them.
    closeChildWindows();
    if (!m_mdiArea->subWindowList().isEmpty()) {
        prompter.message(QStringLiteral("请先关闭所有窗口，再换数据文件。"), {}, pw::Prompter::Icon::Warning);
        return false;
    }
    AttachToMainWindow(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString previous = m_dataFilePath;
    pw::CloseDataFile(pw::MainConnectionName);
    QString warning;
    if (!pw::OpenDataFile(path, pw::MainConnectionName, &error, &warning)) {
        QString again;
        m_dataOpen = !previous.isEmpty() && pw::OpenDataFile(previous, pw::MainConnectionName, &again);
        if (!m_dataOpen)
            m_dataError = again.isEmpty() ? error : again;
        prompter.message(QStringLiteral("不能打开数据文件 %1：\n%2").arg(shown, error), {},
                         pw::Prompter::Icon::Critical);
        return false;
    }
    m_dataFilePath = path;
    m_dataOpen = true;
    m_dataError.clear();
    pw::WriteRegString(QStringLiteral("DataFileName"), path, pw::regkeys::Mostrel);
    prompter.message(
        QStringLiteral("现在使用的数据文件：\n%1").arg(shown)
            + (warning.isEmpty() ? QString() : QStringLiteral("\n\n升级没有完成（下次打开时再试）：\n") + warning),
        {}, pw::Prompter::Icon::Information);
    return true;
}

void TFMainForm::OpenDataFileClick()
{
    // The program's own file dialog (through the Prompter): it never opens the files it lists.
    const QString path = pw::Prompter::instance().openFileName(QStringLiteral("打开数据文件"),
                                                               dataFolderOf(m_dataFilePath), kDataFileFilter);
    if (!path.isEmpty())
        switchDataFile(path);
}

void TFMainForm::NewDataFileClick()
{
    pw::Prompter& prompter = pw::Prompter::instance();
    QString path = prompter.saveFileName(QStringLiteral("新建数据文件"),
                                         QDir(dataFolderOf(m_dataFilePath)).filePath(QStringLiteral("新数据.db")),
                                         kDataFileFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".db");
    // A new file only: an existing one (another factory's data, say) is never replaced.
    if (QFileInfo::exists(path)) {
        prompter.message(QStringLiteral("%1 已经存在。新建数据文件请换一个名字；要使用它，请选“打开数据文件...”。")
                             .arg(QDir::toNativeSeparators(path)),
                         {}, pw::Prompter::Icon::Warning);
        return;
    }
    QString message;
    if (!pw::EnsureDataFile(path, m_programDir + pw::InitialDatabaseName, &message)) {
        prompter.message(message, {}, pw::Prompter::Icon::Critical);
        return;
    }
    if (!switchDataFile(path))
        QFile::remove(path);  // made here and not taken: nothing is left behind
}

void TFMainForm::N5Click()
{
    // The chooser works on a copy, so a cancelled choice leaves the current font unchanged.
    QFont font = m_displayFont;
    if (pw::Prompter::instance().chooseFont(font))
        m_displayFont = font;
}

void TFMainForm::N6Click()
{
    pw::StartCalculator();
}

void TFMainForm::HomePageClick()
{
    // Opens introUrl, whereas the about box and the background text use homePage.
    pw::OpenExternalUrl(m_display.introUrl);
}

void TFMainForm::AboutClick()
{
    QWidget* w = pw::LongLivedDialog(QStringLiteral("TAboutBox"));
    if (auto* dlg = qobject_cast<QDialog*>(w)) {
        // exec() only hides the shared box at its end, so the next choice finds it again.
        dlg->exec();
        return;
    }
    pw::TAboutBox box(m_display, this);
    box.exec();
}

// --- first showing: the login ---------------------------------------------------------------------------------

void TFMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden, too; the flag limits the login to the first
    // time.
    if (!m_loginDone)
        FormShow();
}

void TFMainForm::closeEvent(QCloseEvent* event)
{
    // Rows typed and not yet saved on any screen: saved, discarded, or the program stays open.
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!pw::SettlePendingRows(sub->widget())) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    pw::WindowPlacement placement;
    placement.maximized = isMaximized();
    placement.size = placement.maximized && normalGeometry().isValid() ? normalGeometry().size() : size();
    pw::StoreMainWindowPlacement(placement);
}

void TFMainForm::FormShow()
{
    const QString userId = pw::ReadLoginUserId();
    // On a server the server's login is the login (each person's own, made when the connection opened): a
    // password of this PC would be a second one that protects nothing.
    if (!userId.isEmpty() && !m_loginDone && !pw::IsServerUrl(m_dataFilePath)) {
        m_loginDone = true;  // set first: the dialog's own showing must not ask again
        auto* dlg = qobject_cast<pw::TPassWord*>(pw::LongLivedDialog(QStringLiteral("TPassWord")));
        if (dlg) {
            dlg->exec();
        } else {
            pw::TPassWord own(this);
            own.exec();
        }
    }
    m_loginDone = true;
}

// --- status bar ---------------------------------------------------------------------------------------------------

void TFMainForm::setHint(const QString& hint)
{
    // Moving between widgets with the same tooltip causes no repaint.
    if (m_hint == hint)
        return;
    m_hint = hint;
    if (statusBar())
        statusBar()->update();
}

QString TFMainForm::statusPanelText() const
{
    if (!m_hint.isEmpty())
        return m_hint;
    // Taken at each paint, so after midnight the next repaint shows the new date.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

bool TFMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The application's hint: the tooltip of the control under the mouse, or a menu item's status tip.
    switch (event->type()) {
    case QEvent::Enter:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this)
            setHint(w->toolTip());
        break;
    case QEvent::Leave:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this && w->toolTip() == m_hint)
            setHint(QString());
        break;
    case QEvent::StatusTip:
        if (watched == this)
            setHint(static_cast<QStatusTipEvent*>(event)->tip());
        break;
    case QEvent::Close:
        // A screen closing (its own button, the window policy, the policy switched): its unsaved rows first.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub->mdiArea() == m_mdiArea) {
            if (!pw::SettlePendingRows(sub->widget())) {
                event->ignore();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

MainStatusBar::MainStatusBar(TFMainForm* form) : QStatusBar(form), m_form(form)
{
    setObjectName(QStringLiteral("sbMain"));
    setSizeGripEnabled(false);
    setFixedHeight(25);
}

// Paints the whole bar without QStatusBar's own painting, so a text given to showMessage would not
// appear; hints have to go through setHint.
void MainStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(51, 79, 73));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    p.setFont(f);
    p.setPen(QColor(0, 255, 0));
    const QFontMetrics fm(f);

    // The first panel takes the side bar's present width, so it follows a moved splitter at the
    // next repaint.
    const int panel0 = m_form->dxSideBar1() ? m_form->dxSideBar1()->width() : 90;
    const QRect r0(0, 0, panel0, height());
    p.fillRect(r0, Qt::black);
    // A long hint is cut at the panel's edge instead of running into the status text beside it.
    p.setClipRect(r0);
    p.drawText(2, 3 + fm.ascent(), m_form->statusPanelText());
    p.setClipping(false);
    p.drawText(panel0 + 2, 3 + fm.ascent(), m_form->displaySettings().statusText);
}
