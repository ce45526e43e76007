#include "payroll/rules/PayRuleRun.h"

#include "payroll/rules/PaySheet.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Trail.h"

#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace pw {

namespace {

bool fail(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

QString amountColumns()
{
    QStringList c;
    for (int k = 1; k <= kPayColumnCount; ++k)
        c << QStringLiteral("\"%1\"").arg(k);
    return c.join(QStringLiteral(", "));
}

Fen fenOf(const QVariant& v)
{
    return v.isNull() ? 0 : FenFromAmount(v.toDouble());
}

// What a row of a sheet (the month's or an archived one) gives the rules, by the columns' rules and marks.
struct RowFigures {
    Fen typedEarnings = 0, typedIncome = 0, typedDeductions = 0, damagesClaimed = 0;
    Fen ruleIncome = 0;  // the top-up and the premium an archived row was paid
    Fen shares = 0, tax = 0;
};

RowFigures figuresOf(const QSqlQuery& q, int firstAmount, const PayColumnRules& rules, const ColumnSign& signs)
{
    RowFigures f;
    for (int k = 0; k < kPayColumnCount; ++k) {
        const Fen a = fenOf(q.value(firstAmount + k));
        const PayColumnRule& r = rules[size_t(k)];
        switch (r.rule) {
        case PayRule::Typed:
            // Earnings and income are what the column adds to the pay, damages and deductions what it takes off.
            if (signs[size_t(k)] > 0) {
                f.typedEarnings += r.earnings ? a : 0;
                f.typedIncome += r.income ? a : 0;
            } else if (signs[size_t(k)] < 0) {
                f.damagesClaimed += r.damages ? a : 0;
                f.typedDeductions += r.taxDeduction ? a : 0;
            }
            break;
        case PayRule::MinimumTopUp:
        case PayRule::OvertimePremium:
            f.ruleIncome += a;
            break;
        case PayRule::Pension:
        case PayRule::Medical:
        case PayRule::Unemployment:
        case PayRule::HousingFund:
        case PayRule::Shares:
            f.shares += a;
            break;
        case PayRule::IncomeTax:
            f.tax += a;
            break;
        case PayRule::Damages:
            break;
        }
    }
    return f;
}

// The first month of the tax year the worker was employed here: the month of hire in that year, else January.
int firstMonthOf(const QVariant& dateOfHire, int year)
{
    const QDate hired = QDate::fromString(dateOfHire.toString().left(10), Qt::ISODate);
    return hired.isValid() && hired.year() == year ? hired.month() : 1;
}

}  // namespace

bool AnyRuleColumn(const PayColumnRules& rules)
{
    for (const PayColumnRule& r : rules)
        if (r.rule != PayRule::Typed)
            return true;
    return false;
}

Fen RuleColumnAmount(PayRule rule, const PayMonthResult& r)
{
    switch (rule) {
    case PayRule::MinimumTopUp:
        return r.topUp;
    case PayRule::OvertimePremium:
        return r.overtimePremium;
    case PayRule::Pension:
        return r.pension;
    case PayRule::Medical:
        return r.medical;
    case PayRule::Unemployment:
        return r.unemployment;
    case PayRule::HousingFund:
        return r.housingFund;
    case PayRule::IncomeTax:
        return r.incomeTax;
    case PayRule::Damages:
        return r.damagesCut;
    case PayRule::Shares:
        return r.shares;
    case PayRule::Typed:
        break;
    }
    return 0;
}

bool ComputeRuleSheet(QSqlDatabase db, const YearMonth& month, RuleSheet& sheet, QString* message)
{
    sheet = RuleSheet();
    if (!ReadPayColumnRules(db, sheet.rules, message) || !ReadPaySettings(db, month, sheet.settings, message))
        return false;
    const PayRulesOn on = RulesOn(sheet.rules);
    PayColumnSetup setup = PayColumnSetup::initial();
    {
        QString setupMessage;
        // A sheet without a titles row counts nothing by sign, as the pay screen shows it then.
        if (!ApplyColumnSetup(db, setup, &setupMessage) && !setupMessage.isEmpty())
            return fail(message, setupMessage);
    }

    QHash<qint64, Attendance> attendance;
    QHash<qint64, EmployeePayYear> fields;
    if (!ReadAttendance(db, month, attendance, message) || !ReadEmployeePayYear(db, month.year(), fields, message))
        return false;

    // The month's piece work by overtime kind, each row at its amount as the pay run totals it (the price in force
    // in the row's month).
    QHash<qint64, std::array<Fen, kOvertimeKinds>> overtime;
    if (on.overtimePremium) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT v.EmployeeID, k.Kind, sum(v.Amount) FROM VPaidWork v"
                                 " INNER JOIN TTaskKind k ON k.TaskListID = v.TaskListID"
                                 " WHERE v.YearMonth = ? AND k.Kind > 0"
                                 " GROUP BY v.EmployeeID, k.Kind"));
        q.addBindValue(month.text());
        if (!q.exec())
            return fail(message, DatabaseErrorText(q.lastError()));
        while (q.next()) {
            const int kind = q.value(1).toInt();
            if (kind > 0 && kind < kOvertimeKinds)
                overtime[q.value(0).toLongLong()][size_t(kind)] += fenOf(q.value(2));
        }
    }

    // The year to date: the archived sheets of the closed months of the same year before this one, by the
    // worker's key, so that a move of workshop or a namesake keeps one chain each.
    QHash<qint64, TaxYearToDate> ytd;
    {
        QString closedError;
        const QStringList closed = ClosedMonths(db, &closedError);
        if (!closedError.isEmpty())
            return fail(message, closedError);
        QStringList months;
        for (const QString& m : closed)
            if (m.left(4).toInt() == month.year() && m < month.text())
                months << m;
        if (!months.isEmpty()) {
            QStringList marks;
            for (int i = 0; i < months.size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Summed by the engine: the stored amounts are whole fen, so their sum read to the fen is the sum of
            // the amounts as they read.
            QStringList sums;
            for (int k = 1; k <= kPayColumnCount; ++k)
                sums << QStringLiteral("sum(COALESCE(\"%1\", 0))").arg(k);
            q.prepare(
                QStringLiteral("SELECT EmployeeID, sum(COALESCE(Salary, 0)), sum(COALESCE(Pay, 0)), %1 FROM TPayBak"
                               " WHERE EmployeeID IS NOT NULL AND YearMonth IN (%2) GROUP BY EmployeeID")
                    .arg(sums.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            for (const QString& m : months)
                q.addBindValue(m);
            if (!q.exec())
                return fail(message, DatabaseErrorText(q.lastError()));
            while (q.next()) {
                const RowFigures f = figuresOf(q, 3, sheet.rules, setup.columnSign);
                TaxYearToDate& y = ytd[q.value(0).toLongLong()];  // one row per worker
                y.income += fenOf(q.value(1)) + fenOf(q.value(2)) + f.typedIncome + f.ruleIncome;
                y.shares += f.shares;
                y.otherDeductions += f.typedDeductions;
                y.taxWithheld += f.tax;
            }
        }
    }

    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT EmployeeID, EmployeeNo, Employee, GroupName, DateOfHire, Salary, Pay, %1, rowid"
                             " FROM TPay WHERE YearMonth = ? ORDER BY EmployeeNo")
                  .arg(amountColumns()));
    q.addBindValue(month.text());
    if (!q.exec())
        return fail(message, DatabaseErrorText(q.lastError()));
    while (q.next()) {
        if (q.value(0).isNull()) {
            sheet.unmatched << q.value(2).toString();
            continue;
        }
        RuleSheetRow row;
        row.employeeId = q.value(0).toLongLong();
        row.sheetRow = q.value(7 + kPayColumnCount).toLongLong();
        row.rowNo = q.value(1).toInt();
        row.employee = q.value(2).toString();
        row.groupName = q.value(3).toString();
        const RowFigures f = figuresOf(q, 7, sheet.rules, setup.columnSign);
        PayMonthInput& in = row.in;
        in.month = month.month();
        in.firstMonthEmployed = firstMonthOf(q.value(4), month.year());
        in.basePay = fenOf(q.value(5));
        in.pieceWork = fenOf(q.value(6));
        in.overtimeAmounts = overtime.value(row.employeeId);
        in.typedEarnings = f.typedEarnings;
        in.typedIncome = f.typedIncome;
        in.typedDeductions = f.typedDeductions;
        in.damagesClaimed = f.damagesClaimed;
        if (const auto a = attendance.constFind(row.employeeId); a != attendance.constEnd()) {
            in.daysWorkedTenths = a->workedTenths;
            in.daysDueTenths = a->dueTenths;
        }
        if (const auto y = fields.constFind(row.employeeId); y != fields.constEnd()) {
            const EmployeePayFields& now = (*y)[size_t(month.month() - 1)];
            in.siBase = now.siBase;
            in.specialDeduction = now.specialDeduction;
            in.yearlyBasicDeduction = now.deduct60000;
        }
        in.before = ytd.value(row.employeeId);
        // The special deductions of the months employed before this one, as they were in force then.
        in.before.specialDeductions = 0;
        if (const auto y = fields.constFind(row.employeeId); y != fields.constEnd())
            for (int m = in.firstMonthEmployed; m < month.month(); ++m)
                in.before.specialDeductions += (*y)[size_t(m - 1)].specialDeduction;
        row.out = ComputePayMonth(in, sheet.settings, on);
        sheet.rows.push_back(row);
    }
    return true;
}

bool WriteRuleColumns(QSqlDatabase db, const YearMonth& month, int onlyColumn, QString* message, int* rows)
{
    if (rows)
        *rows = 0;
    Savepoint tx(db, QStringLiteral("pw_rule_columns"));
    if (!tx.isActive())
        return fail(message, tx.error());
    RuleSheet sheet;
    if (!ComputeRuleSheet(db, month, sheet, message))
        return false;
    QList<int> columns;
    for (int k = 1; k <= kPayColumnCount; ++k)
        if (sheet.rules[size_t(k - 1)].rule != PayRule::Typed && (onlyColumn == 0 || onlyColumn == k))
            columns << k;
    if (columns.isEmpty())
        return true;
    QStringList sets;
    for (int k : columns)
        sets << QStringLiteral("\"%1\" = ?").arg(k);
    QSqlQuery up(db);
    // By the row's key: TPay has no index, a search by worker would read the sheet once per row.
    if (!up.prepare(QStringLiteral("UPDATE TPay SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", ")))))
        return fail(message, DatabaseErrorText(up.lastError()));
    for (const RuleSheetRow& r : sheet.rows) {
        for (int k : columns)
            up.addBindValue(AmountFromFen(RuleColumnAmount(sheet.rules[size_t(k - 1)].rule, r.out)));
        up.addBindValue(r.sheetRow);
        if (!up.exec())
            return fail(message, DatabaseErrorText(up.lastError()));
    }
    if (!tx.commit())
        return fail(message, tx.error());
    if (rows)
        *rows = int(sheet.rows.size());
    return true;
}

bool RecomputeRuleColumns(QSqlDatabase db, const YearMonth& month, int onlyColumn, QString* message, int* rows)
{
    Savepoint tx(db, QStringLiteral("pw_recompute_rules"));
    if (!tx.isActive())
        return fail(message, tx.error());
    if (RefuseIfClosed(db, month, message))
        return false;
    {
        // Computed columns: one trail entry for the sheet, not one per row.
        const TrailQuiet quiet(db, TrailQuiet::PaySheet);
        if (!WriteRuleColumns(db, month, onlyColumn, message, rows))
            return false;
    }
    if (!RecordTrailEvent(db,
                          {QStringLiteral("TPay"),
                           month.text(),
                           QStringLiteral("规则计算"),
                           month.text(),
                           {},
                           {},
                           {},
                           onlyColumn > 0 ? QStringLiteral("第 %1 列").arg(onlyColumn) : QStringLiteral("规则列")},
                          message))
        return false;
    return tx.commit() || fail(message, tx.error());
}

}  // namespace pw
