/*
 * Shows a worker their own piecework for a month after a badge scan, on a window that the login
 * password closes. Key presses collect in m_typed until Enter passes them to scan, which loads the
 * worker's figures and either fills the worker page or returns to the prompt with a refusal. Each
 * scan restarts one timer that leads back to the prompt and clears the figures. Leaving goes
 * through askToLeave, which sets the flag that closeEvent checks.
 */
#include "shopfloor/UKiosk.h"

#include "settings/LoginCredentials.h"
#include "shopfloor/BoardCharts.h"
#include "shell/ScreenRegistry.h"
#include "ui/Prompter.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pw {

namespace {

// Rounds to two decimals and always prints both: 3.14159 becomes 314.159, then 314, and shows as
// 3.14; 5 shows as 5.00.
QString money(double v)
{
    return QString::number(std::round(v * 100.0) / 100.0, 'f', 2);
}

// Whole numbers go without decimals, others with one: 12 shows as 12 and 12.5 as 12.5.
QString quantity(double v)
{
    return QString::number(v, 'f', v == std::trunc(v) ? 0 : 1);
}

// Makes an empty read-only table. In gridLines the first two columns fit their contents; in
// gridCoupons column 0 is the day and stretches, so only column 1 does.
QTableWidget* grid(const QStringList& headers, QWidget* parent, const char* name)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->setFont(BoardFont(26));
    t->horizontalHeader()->setFont(BoardFont(24, true));
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The names whole; the numbers share what is left.
    for (int c : {0, 1})
        if (c < headers.size() && headers.at(c) != QStringLiteral("日"))
            t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(40);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    // The table must not take the focus, or the scanner's keys would go to it instead of the
    // kiosk's keyPressEvent.
    t->setFocusPolicy(Qt::NoFocus);
    return t;
}

// Fills a row that must exist already, so callers set the row count first. numbers holds the
// column indexes to align right. setItem takes the item over and deletes the one it replaces.
void setRow(QTableWidget* t, int row, const QStringList& texts, const QList<int>& numbers)
{
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts.at(c));
        if (numbers.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row, c, item);
    }
}

// Takes four digits of year, one separator and the month: 2024-05 gives 2024年05月.
QString monthText(const QString& yearMonth)
{
    return QStringLiteral("%1年%2月").arg(yearMonth.left(4), yearMonth.mid(5));
}

}  // namespace

TFKiosk::TFKiosk(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FKiosk"));
    setWindowTitle(QStringLiteral("工人查询"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The window itself takes the keyboard focus, since the scanner's characters arrive as key
    // presses.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_pages);

    auto* promptPage = new QWidget(m_pages);
    auto* pl = new QVBoxLayout(promptPage);
    m_prompt = new QLabel(QStringLiteral("请扫描工牌"), promptPage);
    m_prompt->setObjectName(QStringLiteral("lbPrompt"));
    m_prompt->setFont(BoardFont(96, true));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_refusal = new QLabel(promptPage);
    m_refusal->setObjectName(QStringLiteral("lbRefusal"));
    m_refusal->setFont(BoardFont(40, true));
    m_refusal->setAlignment(Qt::AlignCenter);
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #c0392b"));
    pl->addStretch(2);
    pl->addWidget(m_prompt);
    pl->addWidget(m_refusal);
    pl->addStretch(3);
    // Added first, so it is page 0 and the worker page is 1; showWorker and backToPrompt switch by
    // these numbers.
    m_pages->addWidget(promptPage);

    auto* workerPage = new QWidget(m_pages);
    auto* wl = new QVBoxLayout(workerPage);
    m_worker = new QLabel(workerPage);
    m_worker->setObjectName(QStringLiteral("lbWorker"));
    m_worker->setFont(BoardFont(44, true));
    m_total = new QLabel(workerPage);
    m_total->setObjectName(QStringLiteral("lbTotal"));
    m_total->setFont(BoardFont(44, true));
    m_total->setStyleSheet(QStringLiteral("color: #1a5276"));
    m_lines = grid({QStringLiteral("款号"), QStringLiteral("工序"), QStringLiteral("数量"), QStringLiteral("单价"),
                    QStringLiteral("金额"), QStringLiteral("日")},
                   workerPage, "gridLines");
    auto* couponTitle = new QLabel(QStringLiteral("已计工票"), workerPage);
    couponTitle->setFont(BoardFont(30, true));
    m_coupons = grid({QStringLiteral("日"), QStringLiteral("款号"), QStringLiteral("扎号"), QStringLiteral("工序"),
                      QStringLiteral("数量")},
                     workerPage, "gridCoupons");
    m_closed = new QLabel(workerPage);
    m_closed->setObjectName(QStringLiteral("lbClosed"));
    m_closed->setFont(BoardFont(30));
    wl->addWidget(m_worker);
    wl->addWidget(m_total);
    wl->addWidget(m_lines, 3);
    wl->addWidget(couponTitle);
    wl->addWidget(m_coupons, 2);
    wl->addWidget(m_closed);
    m_pages->addWidget(workerPage);

    m_back = new QTimer(this);
    m_back->setObjectName(QStringLiteral("tmBack"));
    // Single shot: it fires once after the last scan, and start during a countdown begins it anew.
    m_back->setSingleShot(true);
    m_back->setInterval(kKioskShowSeconds * 1000);
    connect(m_back, &QTimer::timeout, this, &TFKiosk::backToPrompt);
}

void TFKiosk::scan(const QString& code)
{
    const QDate today = QDate::currentDate();
    // m_month, when set, stands in for the current month.
    const YearMonth month = m_month ? *m_month : YearMonth(today.year(), today.month());
    WorkerView view;
    QString message;
    if (LoadWorkerView(MainConnection(), code, month, view, &message) == BadgeRefusal::None) {
        showWorker(view);
    } else {
        backToPrompt();
        // Set after backToPrompt, which clears the refusal along with the last worker's figures.
        m_refusal->setText(message);
    }
    // Started for a refusal too, so that its message also disappears after the same time.
    m_back->start();
}

// Fills every field before turning to the page, so the last worker's figures are never seen under
// the new name.
void TFKiosk::showWorker(const WorkerView& view)
{
    m_refusal->clear();
    m_worker->setText(
        QStringLiteral("%1  %2  %3  %4").arg(view.employeeNo, view.employee, view.workshop, monthText(view.yearMonth)));
    m_total->setText(QStringLiteral("本月计件合计：%1 元").arg(money(view.total)));
    m_lines->setRowCount(int(view.lines.size()));
    for (int r = 0; r < view.lines.size(); ++r) {
        const WorkerLine& l = view.lines.at(r);
        QStringList days;
        // The days worked are joined into one cell, as in 1,3,7.
        for (int d : l.days)
            days << QString::number(d);
        // Quantity, unit price and amount are the columns aligned right. The unit price is printed
        // without rounding to cents, unlike the amount.
        setRow(m_lines, r,
               {l.style, l.procedure, quantity(l.quantity), QString::number(l.unitPrice), money(l.amount),
                days.join(QLatin1Char(','))},
               {2, 3, 4});
    }
    m_coupons->setRowCount(int(view.coupons.size()));
    for (int r = 0; r < view.coupons.size(); ++r) {
        const WorkerCoupon& c = view.coupons.at(r);
        setRow(m_coupons, r,
               {QString::number(c.day), c.style, QString::number(c.bundleNo), c.procedure, quantity(c.quantity)},
               {2, 4});
    }
    QStringList closed;
    for (const ClosedMonthPay& m : view.closedMonths)
        closed << QStringLiteral("%1 实发 %2 元").arg(monthText(m.yearMonth), money(m.netPay));
    m_closed->setText(closed.isEmpty() ? QStringLiteral("已结工资：暂无")
                                       : QStringLiteral("已结工资：") + closed.join(QStringLiteral("；")));
    m_pages->setCurrentIndex(1);
}

// Reached from the timer and from a refused scan. m_typed is left alone, so a code being typed
// when the time runs out is not lost.
void TFKiosk::backToPrompt()
{
    m_pages->setCurrentIndex(0);
    m_refusal->clear();
    // Nothing of the last worker stays behind the prompt.
    m_worker->clear();
    m_total->clear();
    m_closed->clear();
    m_lines->setRowCount(0);
    m_coupons->setRowCount(0);
}

void TFKiosk::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Taken and cleared before the scan, so the next badge starts from nothing whatever the
        // result. A blank code is ignored and leaves the page and the countdown as they are.
        const QString code = m_typed;
        m_typed.clear();
        if (!code.trimmed().isEmpty())
            scan(code);
        return;
    }
    case Qt::Key_Escape:
        // Half a code must not remain in front of the next scan when the kiosk goes on after the
        // question.
        m_typed.clear();
        askToLeave();
        return;
    case Qt::Key_Backspace:
        m_typed.chop(1);
        return;
    default:
        break;
    }
    // A scanner types the code's characters; anything else is dropped. A runaway input is cut.
    const QString text = event->text();
    // The length is tested before adding; once 64 characters are held the rest is dropped, and
    // Enter looks up what was kept. Control characters from key combinations are not printable and
    // do not get in.
    if (!text.isEmpty() && text.at(0).isPrint() && m_typed.size() < 64)
        m_typed += text;
}

// A dialog given up or a wrong password returns early, and the kiosk goes on as before.
void TFKiosk::askToLeave()
{
    QString typed;
    if (!Prompter::instance().password(QStringLiteral("退出工人查询"), QStringLiteral("请输入办公室的登录密码："),
                                       typed))
        return;
    if (!VerifyLoginPassword(typed)) {
        Prompter::instance().message(QStringLiteral("密码不对，工人查询继续。"), QStringLiteral("退出工人查询"),
                                     Prompter::Icon::Warning);
        return;
    }
    // Set before close, because closeEvent refuses while it is false. unlocked is emitted first,
    // while the window is still open.
    m_unlocked = true;
    Q_EMIT unlocked();
    close();
}

// An accepted close also deletes the window, through WA_DeleteOnClose; an ignored one leaves it
// standing with its page and timer.
void TFKiosk::closeEvent(QCloseEvent* event)
{
    if (m_unlocked)
        event->accept();
    else
        event->ignore();  // Alt+F4 and the like: only the office leaves the kiosk
}

}  // namespace pw
