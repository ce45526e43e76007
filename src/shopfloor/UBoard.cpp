/*
 * Reads a board's figures in a worker thread and shows them as charts, in a window with its
 * choices and exports or on a full-screen wall. Both windows hand a BoardRequest to their own
 * BoardLoader and get a BoardResult back by the loaded signal, which they keep as m_shown and pass
 * to their BoardPanel. Exports and the money switch work from m_shown, so they read nothing again.
 * Connections to loaded have to be made before load is called, because the loader can answer at
 * once.
 */
#include "shopfloor/UBoard.h"

#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "shopfloor/BoardCharts.h"
#include "shopfloor/rules/BoardSettings.h"
#include "store/DataFile.h"
#include "ui/PeriodBar.h"
#include "ui/Prompter.h"

#include <QAtomicInt>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace pw {

namespace {

// Reads in the calling thread, so db has to be a connection opened in that thread. The request
// travels back in the result, which tells the receiver what the figures belong to.
BoardResult loadOn(QSqlDatabase db, const BoardRequest& request)
{
    BoardResult r;
    r.request = request;
    r.ok = request.style ? LoadStyleBoard(db, request.id, request.month, r.styleBoard, &r.message)
                         : LoadWorkshopBoard(db, request.id, request.month, request.today, r.workshopBoard, &r.message);
    return r;
}

// Makes new charts at each call, and the caller has to delete them or give them to a view. A
// failed result gives none.
QList<QChart*> chartsOf(const BoardResult& result, bool showMoney)
{
    if (!result.ok)
        return {};
    return result.request.style ? MakeBoardCharts(result.styleBoard) : MakeBoardCharts(result.workshopBoard, showMoney);
}

// Numbers the connection names, so loads of several loaders running together never share one. Only
// uniqueness counts, hence the relaxed order.
QAtomicInt g_loads;

}  // namespace

// A failed load uses its message as title, so the panel's heading tells the reason where the
// charts would be.
QString BoardResult::title() const
{
    if (!ok)
        return message;
    return request.style ? BoardTitle(styleBoard) : BoardTitle(workshopBoard);
}

// --- loader -------------------------------------------------------------------------------------------------

BoardLoader::BoardLoader(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<pw::BoardResult>("pw::BoardResult");
}

BoardLoader::~BoardLoader()
{
    // A request still waiting is dropped; nobody is left to receive it.
    m_waiting = false;
    // Waiting keeps the loader alive while the thread still posts its result to it. The posted
    // call is then discarded together with the loader.
    if (m_thread) {
        // Its finished() would reach a loader that is gone: the thread is deleted here instead.
        m_thread->wait();
        delete m_thread;
    }
}

// With A running, requests B and C leave only C in m_next: loaded comes for A and then for C, and
// never for B.
void BoardLoader::load(const BoardRequest& request)
{
    if (m_thread) {
        m_next = request;
        m_waiting = true;
        return;
    }
    start(request);
}

void BoardLoader::start(const BoardRequest& request)
{
    // Without a data file to open again the read blocks here, and loaded is emitted before load
    // returns.
    const QString dataFile = DataFileOf(MainConnection());
    if (dataFile.isEmpty()) {
        // A connection made otherwise (none to open again): read on it, here.
        Q_EMIT loaded(loadOn(MainConnection(), request));
        return;
    }
    // The thread works on copies of the file name and the request, and opens its own connection,
    // since a Qt SQL connection may be used only in the thread that made it.
    QPointer<BoardLoader> self(this);
    QThread* thread = QThread::create([self, dataFile, request] {
        const QString name = QStringLiteral("pw_board_%1").arg(g_loads.fetchAndAddRelaxed(1));
        BoardResult r;
        // Set before opening, so that a failed open also reports what was asked; ok then stays
        // false and message holds the reason.
        r.request = request;
        {
            // The block ends the life of every QSqlDatabase handle used for the read, because a
            // connection must not be in use when it is closed and removed.
            if (OpenDataFile(dataFile, name, &r.message))
                r = loadOn(QSqlDatabase::database(name, false), request);
        }
        CloseDataFile(name, false);
        // Back on the loader's thread; dropped when the loader is gone.
        QMetaObject::invokeMethod(
            self.data(),
            [self, r] {
                if (self)
                    Q_EMIT self->loaded(r);
            },
            Qt::QueuedConnection);
    });
    m_thread = thread;
    // Runs in the loader's thread, after the result posted earlier to the same loader. While
    // loaded is being handled busy() is therefore still true, and a load asked for there waits and
    // is started from here.
    connect(thread, &QThread::finished, this, [this, thread] {
        thread->deleteLater();
        if (m_thread == thread)
            m_thread = nullptr;
        if (m_waiting) {
            m_waiting = false;
            // m_thread and m_waiting are reset before this, as start may set a new thread or emit
            // loaded at once, and a handler may call load again.
            start(m_next);
        }
    });
    thread->start();
}

// --- panel --------------------------------------------------------------------------------------------------

BoardPanel::BoardPanel(int titlePixels, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(titlePixels);
    f.setBold(true);
    m_title->setFont(f);
    layout->addWidget(m_title);
    m_grid = new QGridLayout;
    layout->addLayout(m_grid, 1);
}

// Replaces all the charts of the last result. It may be called again with the same result, as the
// money switch does.
void BoardPanel::showBoard(const BoardResult& result, bool showMoney)
{
    m_title->setText(result.title());
    // A layout does not own the widgets in it, so the view, with its chart, and the layout item
    // are deleted separately.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A failed result gives an empty list: the panel then shows the title alone and counts 0
    // charts.
    const QList<QChart*> charts = chartsOf(result, showMoney);
    m_views = int(charts.size());
    for (int i = 0; i < charts.size(); ++i) {
        auto* view = new QChartView(charts.at(i), this);  // the view owns its chart
        view->setObjectName(QStringLiteral("chart%1").arg(i + 1));
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(320, 200);
        // Two to a row: the third chart, i = 2, goes to row 1, column 0.
        m_grid->addWidget(view, i / 2, i % 2);
    }
}

// --- the screen ---------------------------------------------------------------------------------------------

TFBoard::TFBoard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FBoard"));
    setWindowTitle(QStringLiteral("生产看板"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 720);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_cbKind = new QComboBox(this);
    m_cbKind->setObjectName(QStringLiteral("cbKind"));
    m_cbKind->addItems({QStringLiteral("款号"), QStringLiteral("车间")});
    m_cbTarget = new QComboBox(this);
    m_cbTarget->setObjectName(QStringLiteral("cbTarget"));
    m_cbTarget->setMinimumWidth(160);
    m_period = new PeriodBar(QStringLiteral("meYear"), QStringLiteral("cbMonth"), this);
    const WorkingPeriod period = ReadWorkingPeriod();
    m_period->setPeriod(period.year, period.month);
    m_cbMoney = new QCheckBox(QStringLiteral("显示金额"), this);
    m_cbMoney->setObjectName(QStringLiteral("cbMoney"));
    // The stored values are put in before the signals are connected below, so opening the window
    // does not store them back.
    m_cbMoney->setChecked(ReadBoardShowMoney());
    m_cbMoney->setToolTip(QStringLiteral("全屏看板是否显示金额（默认不显示）"));
    m_seRefresh = new QSpinBox(this);
    m_seRefresh->setObjectName(QStringLiteral("seRefresh"));
    m_seRefresh->setRange(kBoardRefreshMin, kBoardRefreshMax);
    m_seRefresh->setValue(ReadBoardRefreshSeconds());
    m_seRefresh->setSuffix(QStringLiteral(" 秒"));
    m_seRefresh->setToolTip(QStringLiteral("全屏看板每隔多少秒刷新"));
    top->addWidget(m_cbKind);
    top->addWidget(m_cbTarget);
    top->addWidget(m_period);
    top->addWidget(m_cbMoney);
    m_cbChart = new QComboBox(this);
    m_cbChart->setObjectName(QStringLiteral("cbChart"));
    m_cbChart->setToolTip(QStringLiteral("导出图片、导出PDF：全部图表，或其中一张"));
    top->addWidget(m_cbChart);
    top->addWidget(new QLabel(QStringLiteral("刷新间隔"), this));
    top->addWidget(m_seRefresh);
    const auto button = [this, top](const char* name, const QString& caption, void (TFBoard::*slot)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
        return b;
    };
    button("bbRefresh", QStringLiteral("刷新"), &TFBoard::bbRefreshClick);
    button("bbFullScreen", QStringLiteral("全屏看板"), &TFBoard::bbFullScreenClick);
    button("bbPng", QStringLiteral("导出图片"), &TFBoard::bbPngClick);
    button("bbPdf", QStringLiteral("导出PDF"), &TFBoard::bbPdfClick);
    button("bbExcel", QStringLiteral("导出Excel"), &TFBoard::bbExcelClick);
    top->addStretch(1);
    layout->addLayout(top);
    m_panel = new BoardPanel(22, this);
    layout->addWidget(m_panel, 1);

    m_loader = new BoardLoader(this);
    // m_shown has to be set first, because fillCharts reads it. refreshed comes last, when the
    // panel and the chart list both match the new result.
    connect(m_loader, &BoardLoader::loaded, this, [this](const BoardResult& r) {
        m_shown = r;
        m_panel->showBoard(r, m_cbMoney->isChecked());
        fillCharts();
        Q_EMIT refreshed();
    });
    // This signal also comes when code sets the kind, which choose relies on to have the right
    // list filled.
    connect(m_cbKind, &QComboBox::currentIndexChanged, this, [this] { fillTargets(); });
    // activated comes from the user's choice alone, so refilling the list does not start a load.
    connect(m_cbTarget, &QComboBox::activated, this, &TFBoard::bbRefreshClick);
    connect(m_period, &PeriodBar::monthChosen, this, &TFBoard::bbRefreshClick);
    connect(m_cbMoney, &QCheckBox::toggled, this, [this](bool on) {
        StoreBoardShowMoney(on);
        m_panel->showBoard(m_shown, on);
        fillCharts();
    });
    // A wall takes the stored seconds when it is constructed, so a change counts from the next
    // wall opened.
    connect(m_seRefresh, &QSpinBox::valueChanged, this, [](int s) { StoreBoardRefreshSeconds(s); });
    fillTargets();
}

TFBoard::~TFBoard()
{
    // The wall has no parent to delete it. The QPointer is null when the wall was closed already,
    // and deleting null does nothing.
    delete m_wall.data();
}

// Builds the charts just for their titles and deletes them again. Entry 0 stands for all, entry n
// for chart n - 1. The chosen position is kept while the new list still has it, else it returns to
// 0.
void TFBoard::fillCharts()
{
    const int was = m_cbChart->currentIndex();
    m_cbChart->clear();
    m_cbChart->addItem(QStringLiteral("全部图表"));
    const QList<QChart*> charts = chartsOf(m_shown, m_cbMoney->isChecked());
    for (QChart* c : charts)
        m_cbChart->addItem(c->title());
    qDeleteAll(charts);
    m_cbChart->setCurrentIndex(was > 0 && was < m_cbChart->count() ? was : 0);
}

// The name is shown and the key kept as the item's data, which request reads. When the query fails
// the list stays empty, and refresh and full screen then ask for a choice.
void TFBoard::fillTargets()
{
    m_cbTarget->clear();
    QSqlQuery q(MainConnection());
    const bool style = m_cbKind->currentIndex() == 0;
    if (!q.exec(style ? QStringLiteral("SELECT StyleID, StyleName FROM TStyle ORDER BY StyleName, StyleID")
                      : QStringLiteral("SELECT GroupID, GroupName FROM TGroup ORDER BY GroupID"))) {
        Prompter::instance().message(q.lastError().text(), {}, Prompter::Icon::Critical);
        return;
    }
    while (q.next())
        m_cbTarget->addItem(q.value(1).toString(), q.value(0));
}

bool TFBoard::choose(int kind, qint64 id)
{
    // Set first, as a change of kind refills the targets searched next. True means the key was
    // listed, not that its board has loaded.
    m_cbKind->setCurrentIndex(kind);
    const int i = m_cbTarget->findData(QVariant(id));
    if (i < 0)
        return false;
    m_cbTarget->setCurrentIndex(i);
    bbRefreshClick();
    return true;
}

BoardRequest TFBoard::request() const
{
    BoardRequest r;
    r.style = m_cbKind->currentIndex() == 0;
    r.id = m_cbTarget->currentData().toLongLong();
    const std::optional<YearMonth> ym = YearMonth::parse(m_period->yearText(), m_period->monthText());
    const QDate today = QDate::currentDate();
    // A month that cannot be parsed becomes the current one. bbRefreshClick refuses such a month
    // beforehand; bbFullScreenClick does not, so the fallback serves the wall.
    r.month = ym ? *ym : YearMonth(today.year(), today.month());
    r.today = today;
    return r;
}

void TFBoard::bbRefreshClick()
{
    QString message;
    if (!YearMonth::parse(m_period->yearText(), m_period->monthText(), &message)) {
        Prompter::instance().message(message, {}, Prompter::Icon::Warning);
        return;
    }
    if (m_cbTarget->currentIndex() < 0) {
        Prompter::instance().message(m_cbKind->currentIndex() == 0 ? QStringLiteral("请先选择款号")
                                                                   : QStringLiteral("请先选择车间"),
                                     {}, Prompter::Icon::Warning);
        return;
    }
    // The month is stored for the program only once both it and the target have passed the checks.
    StoreWorkingPeriod(m_period->yearText(), m_period->monthText());
    m_loader->load(request());
}

void TFBoard::bbFullScreenClick()
{
    if (m_cbTarget->currentIndex() < 0) {
        Prompter::instance().message(QStringLiteral("请先选择款号或车间"), {}, Prompter::Icon::Warning);
        return;
    }
    // There is one wall at a time: the old one goes first, together with its timer and loader.
    delete m_wall.data();
    m_wall = new TFBoardWall(request());
    m_wall->showFullScreen();
}

// Exports the board on show, even if another target or month has been picked since without a
// refresh.
void TFBoard::exportTo(const QString& filter, const QString& suffix)
{
    if (!m_shown.ok) {
        Prompter::instance().message(QStringLiteral("没有可导出的看板：请先选择款号或车间并刷新"), {},
                                     Prompter::Icon::Warning);
        return;
    }
    QString path = Prompter::instance().saveFileName(QStringLiteral("导出看板"), m_shown.title() + suffix, filter);
    if (path.isEmpty())
        return;
    // Only a name without a suffix gets one. A typed suffix stays, and for pictures it decides the
    // format: board.pdf typed under the PNG filter gives a PDF.
    if (QFileInfo(path).suffix().isEmpty())
        path += suffix;
    QString error;
    bool ok;
    if (suffix == QLatin1String(".xlsx")) {
        ok = m_shown.request.style ? WriteBoardWorkbook(path, m_shown.styleBoard, &error)
                                   : WriteBoardWorkbook(path, m_shown.workshopBoard, m_cbMoney->isChecked(), &error);
    } else {
        // charts owns all of them and chosen only points into it, so charts alone is deleted,
        // after the picture is written. Entry 2 of the list gives one = 1, the second chart.
        QList<QChart*> charts = chartsOf(m_shown, m_cbMoney->isChecked());
        QList<QChart*> chosen = charts;
        const int one = m_cbChart->currentIndex() - 1;  // 0 is every chart
        if (one >= 0 && one < charts.size())
            chosen = {charts.at(one)};
        ok = WriteBoardPicture(path, m_shown.title(), chosen, &error);
        qDeleteAll(charts);
    }
    if (!ok)
        Prompter::instance().message(error, {}, Prompter::Icon::Warning);
}

void TFBoard::bbPngClick()
{
    exportTo(QStringLiteral("PNG 图片 (*.png)"), QStringLiteral(".png"));
}

void TFBoard::bbPdfClick()
{
    exportTo(QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral(".pdf"));
}

void TFBoard::bbExcelClick()
{
    exportTo(QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral(".xlsx"));
}

// --- the full-screen board -----------------------------------------------------------------------------------

TFBoardWall::TFBoardWall(const BoardRequest& request, QWidget* parent) : QWidget(parent, Qt::Window), m_request(request)
{
    setObjectName(QStringLiteral("FBoardWall"));
    setWindowTitle(QStringLiteral("生产看板"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_panel = new BoardPanel(40, this);
    layout->addWidget(m_panel);
    m_loader = new BoardLoader(this);
    connect(m_loader, &BoardLoader::loaded, this, [this](const BoardResult& r) {
        m_shown = r;
        // The money setting is read at every load, so a change made in the office reaches an open
        // wall at its next refresh.
        m_panel->showBoard(r, ReadBoardShowMoney());
        Q_EMIT refreshed();
    });
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmRefresh"));
    // The setting is in seconds and the timer in milliseconds: 30 becomes 30000.
    m_timer->setInterval(ReadBoardRefreshSeconds() * 1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Today moves on past midnight while the month stays the one the wall was opened with. If
        // a load outlasts the interval, the loader keeps just one request waiting.
        m_request.today = QDate::currentDate();
        m_loader->load(m_request);
    });
    m_timer->start();
    // The first load starts now; the timer alone would leave the wall empty for a whole interval.
    m_loader->load(m_request);
}

void TFBoardWall::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TFBoardWall::mouseDoubleClickEvent(QMouseEvent*)
{
    close();
}

}  // namespace pw
