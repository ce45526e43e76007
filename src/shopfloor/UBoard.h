#pragma once
// The production board (生产看板): a style's or a workshop's charts for a month, exported as a picture, a PDF
// or the figures' workbook, and a full-screen board for a TV by the line that reads the figures again every so
// many seconds. The figures are read on a connection of their own in another thread, so a refresh never holds
// the window up.
#include "shopfloor/rules/Board.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;

class QTimer;

namespace pw {

class PeriodBar;

// What one load asked for and what it found.
struct BoardRequest {
    bool style = true;  // a style's board, else a workshop's
    qint64 id = 0;
    YearMonth month{2000, 1};
    QDate today;
};
struct BoardResult {
    BoardRequest request;
    bool ok = false;
    QString message;
    StyleBoard styleBoard;
    WorkshopBoard workshopBoard;
    QString title() const;
};

// Loads boards off the GUI thread, one at a time: a request made while one runs waits for it and only the
// latest waiting one is read.
class BoardLoader : public QObject {
    Q_OBJECT
public:
    explicit BoardLoader(QObject* parent = nullptr);
    ~BoardLoader() override;  // waits for a load that is running
    void load(const BoardRequest& request);
    bool busy() const { return m_thread != nullptr; }

Q_SIGNALS:
    void loaded(const pw::BoardResult& result);

private:
    void start(const BoardRequest& request);
    QPointer<QThread> m_thread;
    bool m_waiting = false;
    BoardRequest m_next;
};

// The charts of one board under its heading, two to a row.
class BoardPanel : public QWidget {
    Q_OBJECT
public:
    explicit BoardPanel(int titlePixels, QWidget* parent = nullptr);
    void showBoard(const BoardResult& result, bool showMoney);
    int chartCount() const { return m_views; }
    QLabel* title() const { return m_title; }

private:
    QLabel* m_title;
    QGridLayout* m_grid;
    int m_views = 0;
};

class TFBoardWall;

class TFBoard : public QWidget {
    Q_OBJECT
public:
    explicit TFBoard(QWidget* parent = nullptr);
    ~TFBoard() override;

    QComboBox* cbKind() const { return m_cbKind; }
    QComboBox* cbTarget() const { return m_cbTarget; }
    PeriodBar* period() const { return m_period; }
    QCheckBox* cbMoney() const { return m_cbMoney; }
    QComboBox* cbChart() const { return m_cbChart; }  // what the picture exports take: every chart, or one
    QSpinBox* seRefresh() const { return m_seRefresh; }
    BoardPanel* panel() const { return m_panel; }
    TFBoardWall* wall() const { return m_wall; }
    const BoardResult& shown() const { return m_shown; }

    // Chooses the style (kind 0) or workshop (kind 1) with that key; false when it is not listed.
    bool choose(int kind, qint64 id);

public Q_SLOTS:
    void bbRefreshClick();     // 刷新
    void bbFullScreenClick();  // 全屏看板
    void bbPngClick();         // 导出图片
    void bbPdfClick();         // 导出PDF
    void bbExcelClick();       // 导出Excel

Q_SIGNALS:
    void refreshed();  // the charts show what the last load found

private:
    void fillTargets();
    BoardRequest request() const;
    void exportTo(const QString& filter, const QString& suffix);

    QComboBox* m_cbKind = nullptr;
    QComboBox* m_cbTarget = nullptr;
    PeriodBar* m_period = nullptr;
    QCheckBox* m_cbMoney = nullptr;
    QComboBox* m_cbChart = nullptr;
    void fillCharts();
    QSpinBox* m_seRefresh = nullptr;
    BoardPanel* m_panel = nullptr;
    BoardLoader* m_loader = nullptr;
    BoardResult m_shown;
    QPointer<TFBoardWall> m_wall;
};

// The full-screen board: the same charts in large type, read again every ReadBoardRefreshSeconds(); money only
// when the office turned it on. Esc or a double click closes it.
class TFBoardWall : public QWidget {
    Q_OBJECT
public:
    explicit TFBoardWall(const BoardRequest& request, QWidget* parent = nullptr);
    QTimer* tmRefresh() const { return m_timer; }
    BoardPanel* panel() const { return m_panel; }
    const BoardResult& shown() const { return m_shown; }

Q_SIGNALS:
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    BoardRequest m_request;
    BoardResult m_shown;
    BoardPanel* m_panel;
    BoardLoader* m_loader;
    QTimer* m_timer;
};

}  // namespace pw
