#pragma once
// What each worker is handed on pay day, as data (no widgets): the pay strips (工资条), one per row of the
// month's pay sheet with the sheet's visible column titles, and the piece-work statements (计件明细), every
// paid piece-work row of a worker's month with its totals and the tie to the sheet's piece-rate wage.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "payroll/rules/PaySheet.h"
#include "payroll/rules/PriceHistory.h"

namespace pw {

class DataSet;

// --- pay strips ------------------------------------------------------------------------------------------------
struct PayStripColumn {
    QString title;
    bool numeric = false;
    QString numberFormat;  // as the sheet shows the number ("0.00"); empty: as stored
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

struct PayStrip {
    QString employee;
    QStringList texts;         // each column as the sheet shows it
    QVector<QVariant> values;  // each column's value (numbers for the amounts)
};

struct PayStrips {
    QString factoryName;
    QString yearMonth;                // "2024-03"
    QString workshop;                 // the workshop the strips are narrowed to; empty: all
    QVector<PayStripColumn> columns;  // the sheet's visible columns, net pay included
    QVector<PayStrip> strips;         // in sheet order

    // "华丰鞋厂 2024年03月 工资条" (and the workshop when narrowed).
    QString heading() const;
};

// The strips of what ds holds (the pay sheet's data set, opened, its filter in force), through the columns
// the sheet shows with setup.
PayStrips PayStripsFromDataSet(DataSet& ds, const PayColumnSetup& setup);

// The month's pay sheet read from the data file, narrowed to one workshop when workshop > 0. false with a
// message for the user when the month has no pay sheet (or the workshop no row on it) or it cannot be read.
// The column set-up comes from TTitle; a warning about it lands in *warning.
bool LoadPayStrips(QSqlDatabase db, const QString& yearMonth, qint64 workshop, PayStrips& strips, QString* message,
                   QString* warning = nullptr);

// --- piece-work statements ----------------------------------------------------------------------------------
struct StatementLine {
    int day = 0;
    qint64 styleId = 0;
    QString style;
    QString colour;
    QString procedure;
    double quantity = 0;
    double unitPrice = 0;
    double amount = 0;  // unit price × quantity, as the pay run counts it
};

struct StyleTotal {
    qint64 styleId = 0;
    QString style;
    double quantity = 0;
    double amount = 0;
};

struct PieceStatement {
    qint64 employeeId = 0;
    QString employeeNo;  // the employee's own number
    QString employee;
    QString workshop;
    QVector<StatementLine> lines;  // by style, then day and procedure
    QVector<StyleTotal> styleTotals;
    double total = 0;      // to the fen, as the pay run writes the month's piece-rate wage
    bool onSheet = false;  // the month's pay sheet has this worker's row
    double sheetPay = 0;   // that row's piece-rate wage (计件工资)
    // Back pay of dated prices paid in this month (each for a closed month, in a pay column, not in 计件工资).
    QVector<BackPayLine> backPay;
    std::array<QString, kPayColumnCount> columnTitles;  // the pay columns' captions, for the back-pay lines
    // One line per back-pay row: how it was made and which column pays it.
    QStringList backPayTexts() const;

    // The piece work no longer gives the sheet's piece-rate wage: it changed after the pay run (or the
    // worker has no row on the sheet). Amounts count as equal to the cent.
    bool stale() const;
    // The line under the totals: the sheet's wage and whether it agrees.
    QString tieText() const;
};

struct PieceStatements {
    QString factoryName;
    QString yearMonth;
    QVector<PieceStatement> statements;  // in the order of the employees' numbers
};

// Whose statements: one employee (TEmployee.EmployeeID), one workshop, the worker of one row of the pay
// sheet (its number, TPay.EmployeeNo), or everyone (all 0).
struct StatementScope {
    qint64 employeeId = 0;
    qint64 workshop = 0;
    qint64 sheetRow = 0;
};

// The statements of the month: for the scope, every worker with a row on the month's pay sheet or with
// paid piece work in the month. false with a message when the month has no pay sheet, the employee or
// workshop is unknown, or nothing can be read.
bool LoadPieceStatements(QSqlDatabase db, const QString& yearMonth, const StatementScope& scope,
                         PieceStatements& statements, QString* message);

// "2024-03" → "2024年03月"; anything else as it stands.
QString MonthHeading(const QString& yearMonth);

}  // namespace pw
