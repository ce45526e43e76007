#pragma once
// Piece rates dated by month, and the back pay (补差) of a price dated into closed months. No widgets.
//
// A procedure's dated prices live in TProcedurePrice, each in force from its FromMonth until the next one; the
// stored query VTaskPay prices every piece-work row with the one in force in its month. A procedure never
// repriced has no entry and is paid its TProcedure.UnitPrice in every month. TProcedure.UnitPrice stays the
// procedure's current price (the latest entry's), so that pickers, tickets and older callers read it as before.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

#include "store/YearMonth.h"

namespace pw {

// FromMonth of the price a procedure had before its first dated change: in force since the earliest month.
inline constexpr const char* kPriceSinceStart = "0000-00";

struct DatedPrice {
    QString fromMonth;  // "yyyy-mm", or kPriceSinceStart
    double unitPrice = 0;
};

// The dated prices of a procedure, oldest first; empty when it was never repriced. false with *error when they
// cannot be read.
bool ProcedurePriceHistory(QSqlDatabase db, qint64 procedureId, QVector<DatedPrice>& prices, QString* error);

// "2027年03月起", or "最早起" for kPriceSinceStart.
QString PriceFromCaption(const QString& fromMonth);

// "2026年12月".
QString MonthCaption(const QString& yearMonth);

// A month as typed into a box: "2027-03", "2027-3", "2027/3", "2027年3月", "202703" (digits may be full-width).
std::optional<YearMonth> ReadMonthText(const QString& text);

struct PriceChange {
    qint64 procedureId = 0;
    double price = 0;
    YearMonth from{0, 0};
    // The open month's pay column (1..30) that takes the difference of the closed months the price reaches;
    // 0: none, and a price that reaches a closed month's piece work is refused.
    int backPayColumn = 0;
    QString payMonth;  // the open month ("yyyy-mm") whose pay sheet gets the back pay
};

// A month whose paid piece work of the procedure the change reprices.
struct ReachedMonth {
    QString month;
    double quantity = 0;
    double oldPrice = 0;
    double newPrice = 0;
    double oldAmount = 0;  // the rows at the price in force before the change
    double newAmount = 0;
    bool closed = false;  // its difference goes to the open month as back pay
    double backPay = 0;   // of a closed month: the sum of the workers' differences, each to the fen
};

struct PriceChangeOutcome {
    bool ok = false;
    QString message;     // why nothing changed (for the user)
    QString procedure;   // "款号 A100 工序 3 裁片"
    QString untilMonth;  // the procedure's next dated price ("yyyy-mm"); empty: none, the price holds on
    // The month the new price is dated from: the first open month from the one asked for; empty when every month
    // up to untilMonth is closed (then only back pay is made).
    QString datedFrom;
    QVector<ReachedMonth> months;  // oldest first
    QStringList closedReached;     // closed months whose piece work the price reaches ("yyyy-mm")
    double backPay = 0;            // sum of the back-pay rows written
    int backPayRows = 0;
    bool paySheetTouched = false;  // the open month's pay sheet got the back pay at once
    QStringList sheetsToRedo;      // months with a pay sheet in TPay whose piece-rate wage the change alters
};

// What the change would do, written nowhere (the screen shows it before asking).
PriceChangeOutcome PreviewPriceChange(QSqlDatabase db, const PriceChange& change);

// Dates the procedure's price from change.from on, until its next dated price: all in one transaction, the
// entry, TProcedure.UnitPrice (the latest entry's price), and for closed months reached the back-pay rows
// (TBackPay, per worker, closed month and procedure, to the fen) and the open month's pay-sheet column when the
// sheet is in TPay. A closed month keeps the price it was paid: the entry is dated from the first open month, and
// the closed months before it are made up by the back pay. Refused, with nothing written and the message naming
// the month, when the price reaches a closed month without a back-pay column, when the pay month is closed or not
// after them, or when a closed month follows an open one in the months reached.
PriceChangeOutcome ChangeProcedurePrice(QSqlDatabase db, const PriceChange& change);

// Puts the back pay of month payMonth into the pay sheet TPay (its column ColumnNo, per worker: the sum of the
// worker's back-pay rows), where the sheet holds that month. The pay run calls it after filling the sheet.
bool ApplyBackPayToSheet(QSqlDatabase db, const QString& payMonth, QString* error);

// One line of a statement for back pay paid in a month.
struct BackPayLine {
    QString workMonth;  // the closed month it makes up
    QString style;
    QString procedure;
    int column = 0;
    double quantity = 0;
    double oldPrice = 0;
    double newPrice = 0;
    double amount = 0;
    // "补差 2026年12月 A100 裁片：100.0 × (1.700 − 1.200) = 50.00"
    QString text() const;
};
// The back pay paid to employeeId in payMonth, by closed month, style and procedure.
bool BackPayLines(QSqlDatabase db, const QString& payMonth, qint64 employeeId, QVector<BackPayLine>& lines,
                  QString* error);

}  // namespace pw
