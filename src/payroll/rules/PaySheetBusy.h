#pragma once
// The pay sheet's busy guard: one pay run, archive or restore at a time within the program.
#include "store/Savepoint.h"
#include "store/YearMonth.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace pw {

// Set while a pay run, archive or restore is under way. The run lets the screen process events from its
// progress callback; a second run, archive or restore started from there is refused instead of nesting
// inside the first one's transaction.
class PaySheetBusy {
public:
    PaySheetBusy() : acquired_(!flag())
    {
        if (acquired_)
            flag() = true;
    }
    ~PaySheetBusy()
    {
        if (acquired_)
            flag() = false;
    }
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

// The opening of every change of the pay sheet (the run, the archive, the restore), in this order: the busy
// guard, the month read from its two texts, and the savepoint the change is written under (taken last, so that
// a refused month waits for no lock). Not ready(): message() says why, and nothing was begun.
class PaySheetChange {
public:
    PaySheetChange(QSqlDatabase db, const QString& year, const QString& month, const QString& savepointName)
    {
        if (!busy_.acquired()) {
            message_ = PaySheetBusy::message();
            return;
        }
        month_ = YearMonth::parse(year, month, &message_);
        if (!month_)
            return;
        tx_.emplace(db, savepointName);
        if (!tx_->isActive())
            message_ = tx_->error();
    }
    PaySheetChange(const PaySheetChange&) = delete;
    PaySheetChange& operator=(const PaySheetChange&) = delete;

    bool ready() const { return tx_ && tx_->isActive(); }
    QString message() const { return message_; }
    const YearMonth& month() const { return *month_; }  // when ready()
    Savepoint& tx() { return *tx_; }                    // when ready()

private:
    const PaySheetBusy busy_;
    std::optional<YearMonth> month_;
    std::optional<Savepoint> tx_;
    QString message_;
};

}  // namespace pw
