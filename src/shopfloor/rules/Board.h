#pragma once
// The production board (生产看板) as figures, no widgets: how far a style is, and what a workshop made. The
// board screen draws them as charts, the command line writes them to a workbook; the verification and
// earnings screens show the same sums row by row.
#include "store/YearMonth.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace pw {

struct BoardProcedure {
    qint64 procedureId = 0;
    int proId = 0;  // its number within the style
    QString name;
    double plan = 0;  // the style's planned quantity × the procedure's 组成个数, as the allocation check allows
    double done = 0;  // allocated over every month and employee, as the verification screen adds it up
};

struct BoardDay {
    int day = 0;  // 1 … the month's last day
    double pieces = 0;
    double amount = 0;
};

struct StyleBoard {
    qint64 styleId = 0;
    QString styleName;
    QString color;
    double planned = 0;  // the style's planned quantity
    QString yearMonth;
    QVector<BoardProcedure> procedures;  // every procedure of the style, by number
    QVector<BoardDay> days;              // every day of the month, its pieces of this style
    // Bundles (扎): made; started (a coupon counted); done (every procedure's coupon counted).
    int bundlesMade = 0;
    int bundlesStarted = 0;
    int bundlesDone = 0;
};

struct BoardWorker {
    qint64 employeeId = 0;
    QString employeeNo;
    QString employee;
    double todayPieces = 0;
    double todayAmount = 0;
    double monthPieces = 0;
    double monthAmount = 0;
};

struct WorkshopBoard {
    qint64 groupId = 0;
    QString groupName;
    QString yearMonth;
    QDate today;                   // the day of the "today" figures; invalid when it is not in the month
    QVector<BoardWorker> workers;  // in service or with work in the month, by number
    QVector<BoardDay> days;        // every day of the month
    double monthPieces() const;
    double monthAmount() const;
};

// false with a message for the user: an unknown style or workshop, or the data cannot be read.
bool LoadStyleBoard(QSqlDatabase db, qint64 styleId, const YearMonth& month, StyleBoard& board, QString* message);
// today: the day whose figures count as today's (ignored when it is not in the month).
bool LoadWorkshopBoard(QSqlDatabase db, qint64 groupId, const YearMonth& month, const QDate& today,
                       WorkshopBoard& board, QString* message);

// The board's headings: "款号 A100 2027年03月 生产看板", "一车间 2027年03月 生产看板".
QString BoardTitle(const StyleBoard& board);
QString BoardTitle(const WorkshopBoard& board);

// The figures behind the charts as a workbook of one sheet: a block per chart, each under its heading. The
// amounts only with showMoney. false with a message when it cannot be written.
bool WriteBoardWorkbook(const QString& path, const StyleBoard& board, QString* error);
bool WriteBoardWorkbook(const QString& path, const WorkshopBoard& board, bool showMoney, QString* error);

}  // namespace pw
