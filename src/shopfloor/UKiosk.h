#pragma once
// The kiosk (工人查询): one full-screen window on a PC by the line, "请扫描工牌" until a badge is scanned, then
// that worker's own month in large type, and back to "请扫描工牌" after 30 s or at the next badge. A scanner types
// the code and Enter, which the window reads itself: there is no box, menu or side bar to reach anything else,
// and the window closes only for the office's password (Esc asks for it).
#include "shopfloor/rules/WorkerView.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace pw {

inline constexpr int kKioskShowSeconds = 30;

class TFKiosk : public QWidget {
    Q_OBJECT
public:
    explicit TFKiosk(QWidget* parent = nullptr);

    QStackedWidget* pages() const { return m_pages; }  // 0: 请扫描工牌, 1: a worker's month
    QLabel* lbPrompt() const { return m_prompt; }
    QLabel* lbRefusal() const { return m_refusal; }
    QLabel* lbWorker() const { return m_worker; }
    QLabel* lbTotal() const { return m_total; }
    QLabel* lbClosed() const { return m_closed; }
    QTableWidget* gridLines() const { return m_lines; }
    QTableWidget* gridCoupons() const { return m_coupons; }
    QTimer* tmBack() const { return m_back; }

    // The month shown; the current one unless set (tests).
    void setMonth(const YearMonth& month) { m_month = month; }
    // What a scanner sends, then its Enter.
    void scan(const QString& code);

Q_SIGNALS:
    void unlocked();  // the office's password was given: the window closes

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showWorker(const WorkerView& view);
    void backToPrompt();
    void askToLeave();

    QStackedWidget* m_pages;
    QLabel* m_prompt;
    QLabel* m_refusal;
    QLabel* m_worker;
    QLabel* m_total;
    QLabel* m_closed;
    QTableWidget* m_lines;
    QTableWidget* m_coupons;
    QTimer* m_back;
    QString m_typed;
    std::optional<YearMonth> m_month;
    bool m_unlocked = false;
};

}  // namespace pw
