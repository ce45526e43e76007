#pragma once
// A savepoint for the multi-statement operations of the pay sheet: opens a transaction when none is open
// and nests inside the caller's otherwise. Rolled back on destruction unless committed.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace pw {

// Set while a pay run, archive or restore is under way. The run lets the screen process events from its
// progress callback; a second run, archive or restore started from there is refused instead of nesting
// inside the first one's transaction.
class PaySheetBusy {
public:
    PaySheetBusy() : acquired_(!flag()) { if (acquired_) flag() = true; }
    ~PaySheetBusy() { if (acquired_) flag() = false; }
    PaySheetBusy(const PaySheetBusy&) = delete;
    PaySheetBusy& operator=(const PaySheetBusy&) = delete;
    bool acquired() const { return acquired_; }
    static QString message() { return QStringLiteral("工资计算正在进行，请稍候再操作。"); }

private:
    static bool& flag()
    {
        thread_local bool busy = false;
        return busy;
    }
    bool acquired_;
};

class PaySavepoint {
public:
    PaySavepoint(QSqlDatabase db, QString name) : db_(db), name_(std::move(name))
    {
        QSqlQuery q(db_);
        active_ = q.exec(QStringLiteral("SAVEPOINT ") + name_);
        if (!active_)
            error_ = q.lastError().text();
    }
    ~PaySavepoint()
    {
        if (!active_)
            return;
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK TO ") + name_);
        q.exec(QStringLiteral("RELEASE ") + name_);
    }
    PaySavepoint(const PaySavepoint&) = delete;
    PaySavepoint& operator=(const PaySavepoint&) = delete;

    bool isActive() const { return active_; }
    QString error() const { return error_; }
    bool commit()
    {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("RELEASE ") + name_)) {
            error_ = q.lastError().text();
            return false;
        }
        active_ = false;
        return true;
    }

private:
    QSqlDatabase db_;
    QString name_;
    bool active_ = false;
    QString error_;
};

}  // namespace pw
