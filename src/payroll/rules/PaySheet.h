#pragma once
// The pay sheet's columns, the setup of its thirty numbered pay columns (titles, signs, visibility) from
// the one row of TTitle, and the net pay TruePay. No widgets: the pay screen applies the setup to its grid.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <array>

namespace pw {

inline constexpr int kPayColumnCount = 30;

// One column of the pay grid, in grid order.
struct PaySheetColumn {
    QString field;  // column of TPay ("TruePay" is derived, not stored)
    QString caption;
    int width = 0;  // characters; 0 = the grid's default
    bool widthInPixels = false;
    QString displayFormat;  // kMoneyFormat for every amount
    bool centred = false;
    int payColumn = 0;      // 1..30 for the numbered pay columns, else 0
    bool stored = true;     // false for TruePay
    bool computed = false;  // not typed on the sheet: the piece-rate wage and the net pay
    bool money = false;     // an amount: shown to the fen and totalled
};

// Every amount of the sheet, its prints, exports and strips is shown to the fen.
inline const QString kMoneyFormat = QStringLiteral("0.00");

// An amount rounded to the fen as it is shown (half away from zero on the decimal digits: 1.005 is 1.01,
// whatever its binary form), so that the net pay and every total are sums of the amounts as they read.
double RoundToFen(double amount);

// The 46 columns of the pay grid in order: 序号 … 计件工资, the pay columns "1" … "30" captioned with their
// field names, 实发工资, 备注, 签名.
const QVector<PaySheetColumn>& PaySheetColumns();

// Every column of TPay (and TPayBak) in table order; whole rows are copied between the two by these names.
const QStringList& PayTableColumns();

// The sign of each numbered pay column in the net pay: 1 added, -1 subtracted, 0 not counted.
using ColumnSign = std::array<int, kPayColumnCount>;

// Captions, signs and visibility of the numbered pay columns 1..30 (index k-1).
struct PayColumnSetup {
    std::array<QString, kPayColumnCount> captions;
    ColumnSign columnSign{};
    std::array<bool, kPayColumnCount> visible{};

    // As the screen starts: captions "1" … "30", every sign 0, every column shown.
    static PayColumnSetup initial();
};

// Reads the first row of TTitle into setup: caption k from column k, the sign from column k+30, the
// visibility from column k+60. Returns false and changes nothing when TTitle has no row (or cannot be
// read; *message then says why). An empty sign counts as 0. A sign other than -1, 0 or 1 (or one that is
// not a number) also counts as 0, so the column is not counted, and *message names the columns
// concerned for the user; the rest of the row is applied. An empty visibility hides the column.
bool ApplyColumnSetup(QSqlDatabase db, PayColumnSetup& setup, QString* message = nullptr);

// The setup used by the restore when TTitle has no row: columns 1 to 4 "杂工", "奖金", "扣电费", "厂牌"
// with signs 1, 1, -1, -1, shown; columns 5 to 10 sign 0, hidden; 11 to 30 unchanged.
void DefaultColumnSetup(PayColumnSetup& setup);

// Amounts of the numbered pay columns 1..30 of one row (index k-1), as read from TPay or the grid.
using PayAmounts = std::array<QVariant, kPayColumnCount>;

// The net pay of a row: Salary + Pay, then for k = 1..30 amount k times its sign added in that order.
// Each amount counts as it reads, to the fen, and the sum is kept in whole fen, so the net pay is exactly
// the sum of the amounts shown beside it. Empty values count as 0; visibility plays no part. A value that is
// not a number stops the sum there: the amount summed so far is the result.
double TruePay(const QVariant& salary, const QVariant& pay, const PayAmounts& amounts, const ColumnSign& columnSign);

// Before a row of TPay is saved: every empty numbered amount becomes 0. An amount that is not a number, or
// one finer than the fen, refuses the save: false, and *message names the column by its caption.
bool PreparePayAmountsForSave(PayAmounts& amounts, const PayColumnSetup& setup, QString* message);

}  // namespace pw
