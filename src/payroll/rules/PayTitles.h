#pragma once
// The one row of TTitle seen as thirty pay columns, each with its title, sign and whether it is shown
// (columns k, k+30 and k+60 of the row). No widgets: the titles dialog edits these and stores them here.
#include <QSqlDatabase>
#include <QString>
#include <array>

#include "payroll/rules/PaySheet.h"

namespace pw {

struct PayTitle {
    QString title;  // at most 50 characters
    int sign = 0;   // 1 added, -1 subtracted, 0 not counted
    bool shown = false;

    bool operator==(const PayTitle&) const = default;
};
using PayTitles = std::array<PayTitle, kPayColumnCount>;

// The pay columns a new data file starts with: 杂工, 奖金, 扣电费, 厂牌 shown and counted (1, 1, -1, -1),
// the rest titled and hidden, not counted.
PayTitles DefaultPayTitles();

// Reads the first row of TTitle as the pay sheet does (ApplyColumnSetup): a sign the sheet does not count
// is 0. Without a row: the defaults of a new data file, and *exists false. false and *message when it
// cannot be read.
bool ReadPayTitles(QSqlDatabase db, PayTitles& titles, bool* exists, QString* message);

// Writes what changed from `before` (as read) to `after` into the first row of TTitle, column by column, so
// that a change made meanwhile by another program to another column stays; creates the row, with every
// column of `after`, when there is none. A sign other than 1, -1 or 0, or a title longer than 50 characters, refuses the whole save with
// *message naming the pay column. All or nothing.
bool StorePayTitles(QSqlDatabase db, const PayTitles& before, const PayTitles& after, QString* message);

}  // namespace pw
