#pragma once
// Scan entry: what a barcode scanner sends, one code at a time. A badge chooses the worker; each coupon then
// saves a piece-work row (that worker, the bundle's style, the coupon's procedure, the bundle's pieces of that
// procedure - its quantity × the procedure's 组成个数 -, the working month, the day given or today's) through the
// same stamps, save and allocation check as a typed row, and marks the coupon counted in the same transaction. No
// widgets: the scan box of the piece-work screen and the command
// line feed it.
#include "store/YearMonth.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace pw {

struct ScanOutcome {
    enum class Kind { Worker, Counted, Refused };
    Kind kind = Kind::Refused;
    QString line;  // the scan log's line, or the refusal with its reason

    // Worker and Counted
    qint64 employeeId = 0;
    QString employeeNo;
    QString employee;
    // Counted
    qint64 taskListId = 0;
    QString styleName;
    int bundleNo = 0;
    QString procedure;  // its number and name
    double quantity = 0;
    double unitPrice = 0;
    double amount = 0;
};

class ScanSession {
public:
    // today gives the day of the saved rows (the working month's last day when it has fewer days).
    ScanSession(QSqlDatabase db, YearMonth month, QDate today = QDate::currentDate());

    ScanOutcome scan(const QString& code);

    // The month of the rows saved from now on; the worker stays chosen.
    void setMonth(YearMonth month) { month_ = month; }
    // The day of the month of the rows saved from now on (the scan box's day). Empty: none was given, and
    // only a month that is today's takes today's day; a coupon of another month is refused. A day the month
    // does not have is refused. Before the first call, rows take today's day cut to the month's last.
    void setDay(std::optional<int> day)
    {
        day_ = day;
        dayChosen_ = true;
    }

    // The worker chosen by the last badge; empty before one.
    std::optional<qint64> workerId() const { return worker_; }
    QString workerName() const { return workerName_; }

private:
    ScanOutcome badge(qint64 employeeId);
    ScanOutcome coupon(qint64 bundleId, qint64 procedureId, const QString& code);

    QSqlDatabase db_;
    YearMonth month_;
    QDate today_;
    std::optional<int> day_;
    bool dayChosen_ = false;
    std::optional<qint64> worker_;
    QString workerNo_;
    QString workerName_;
};

}  // namespace pw
