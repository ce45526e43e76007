#pragma once
// The pay sheet's busy guard: one pay run, archive or restore at a time within the program.
#include <QString>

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

}  // namespace pw
