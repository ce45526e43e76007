#pragma once
// A worker's own month as the kiosk (工人查询) shows it, found by the badge: the month's pieces per style and
// procedure with their amounts and days, the total so far, each coupon counted, and the net pay of the last
// closed months from their archived sheets. Priced as the pay run and the piece-work statement price it, so
// the figures agree with the statement to the fen. No widgets.
#include "store/YearMonth.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace pw {

struct WorkerLine {
    QString style;
    QString procedure;  // its number and name
    double quantity = 0;
    double unitPrice = 0;
    double amount = 0;
    QList<int> days;  // the days of the month it was made on, each once, in order
};

struct WorkerCoupon {
    QString style;
    int bundleNo = 0;
    QString procedure;
    int day = 0;
    double quantity = 0;
};

struct ClosedMonthPay {
    QString yearMonth;
    double netPay = 0;
};

struct WorkerView {
    qint64 employeeId = 0;
    QString employeeNo;
    QString employee;
    QString workshop;
    QString yearMonth;
    QVector<WorkerLine> lines;  // by style, then procedure
    double total = 0;           // to the fen, the month's piece-rate wage so far
    QVector<WorkerCoupon> coupons;
    QVector<ClosedMonthPay> closedMonths;  // closed months up to this one with an archived row, the latest first
};

// How many closed months the view shows.
inline constexpr int kWorkerViewClosedMonths = 3;

enum class BadgeRefusal { None, Unreadable, Unknown, Left, Failed };

// The view of the badge's worker for the month. A refusal (with its message for the worker in *message): a
// mistyped badge, a code that is no badge of this data file (a coupon's, another factory's), a worker no longer
// on file, one who has left, or the data cannot be read.
BadgeRefusal LoadWorkerView(QSqlDatabase db, const QString& badge, const YearMonth& month, WorkerView& view,
                            QString* message);

// The same for a worker already known by the key (the badge's check done elsewhere).
BadgeRefusal LoadWorkerViewById(QSqlDatabase db, qint64 employeeId, const YearMonth& month, WorkerView& view,
                                QString* message);

// The view as plain text lines, as the command line prints it.
QString WorkerViewText(const WorkerView& view);

}  // namespace pw
