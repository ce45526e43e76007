// BenchPayRules DATAFILE [MONTH_INDEX] [REPETITIONS]: the pay run of one month of a data file made by
// pw-makefactory with every pay rule on, beside its limit: the bare pay-run statement and one bare SQL statement
// per rule column, written out below, through the C API in one transaction. The earlier months of the same year
// are archived and closed first (their sheets as copies of this month's), so that the year to date is read.
// Prints one ROW line (see BenchTable.h) and details on other lines. The data file is changed: run it on a copy.
#include "BareWork.h"
#include "BenchTable.h"
#include "BenchWork.h"
#include "Factory.h"

#include "payroll/rules/PayRuleStore.h"
#include "payroll/rules/PayRun.h"
#include "store/DataFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

using namespace pwbench;

namespace {

void exec(QSqlDatabase db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Rule columns beside the default typed ones; 3 (扣电费) is marked as damages.
enum Column { TopUp = 11, Premium, Pension, Medical, Unemployment, Housing, Tax, GivenBack };

// The settings, as the bare statements take them.
const double kMinimum = 2000, kFloor = 3000, kCap = 20000, kPension = 0.08, kMedical = 0.02, kUnemployment = 0.005,
             kHousing = 0.07, kExtended = 1.5, kRestDay = 2, kHoliday = 3, kDamagesCap = 0.2;

// The cumulative tax of a taxable income as SQL over the expression x (the annual table).
QString taxOf(const QString& x)
{
    return QStringLiteral("(CASE WHEN %1 <= 0 THEN 0 WHEN %1 <= 36000 THEN round(%1 * 0.03, 2)"
                          " WHEN %1 <= 144000 THEN round(%1 * 0.10, 2) - 2520"
                          " WHEN %1 <= 300000 THEN round(%1 * 0.20, 2) - 16920"
                          " WHEN %1 <= 420000 THEN round(%1 * 0.25, 2) - 31920"
                          " WHEN %1 <= 660000 THEN round(%1 * 0.30, 2) - 52920"
                          " WHEN %1 <= 960000 THEN round(%1 * 0.35, 2) - 85920"
                          " ELSE round(%1 * 0.45, 2) - 181920 END)")
        .arg(x);
}

// One statement per rule column, in the rules' order; ?1 is the month, ?2 its year.
QStringList bareRuleStatements()
{
    const QString share = QStringLiteral(
        "UPDATE TPay SET \"%1\" = COALESCE((SELECT round(min(max(e.SiBase, %2), %3) * %4, 2) FROM TEmployeePay e"
        " WHERE e.EmployeeID = TPay.EmployeeID AND e.SiBase IS NOT NULL AND e.FromMonth <= ?1"
        " ORDER BY e.FromMonth DESC LIMIT 1), 0) WHERE YearMonth = ?1");
    const QString income =
        QStringLiteral("(COALESCE(Salary, 0) + COALESCE(Pay, 0) + \"%1\" + \"%2\")").arg(TopUp).arg(Premium);
    const QString months =
        QStringLiteral("max(1, CAST(substr(?1, 6, 2) AS INTEGER) - (CASE WHEN substr(DateOfHire, 1, 4) = ?2 THEN"
                       " CAST(substr(DateOfHire, 6, 2) AS INTEGER) ELSE 1 END) + 1)");
    // The year to date of every worker, aggregated once (materialized) and looked up by key.
    const QString ytd =
        QStringLiteral("WITH y AS MATERIALIZED (SELECT b.EmployeeID AS EmployeeID,"
                       " sum(COALESCE(b.Salary, 0) + COALESCE(b.Pay, 0) + b.\"%1\" + b.\"%2\") AS income,"
                       " sum(b.\"%3\" + b.\"%4\" + b.\"%5\" + b.\"%6\") AS shares, sum(b.\"%7\") AS tax FROM TPayBak b"
                       " WHERE substr(b.YearMonth, 1, 4) = ?2 AND b.YearMonth < ?1 GROUP BY b.EmployeeID) ")
            .arg(TopUp)
            .arg(Premium)
            .arg(Pension)
            .arg(Medical)
            .arg(Unemployment)
            .arg(Housing)
            .arg(Tax);
    const QString special = QStringLiteral(
        "COALESCE((SELECT e.SpecialDeduction FROM TEmployeePay e WHERE e.EmployeeID = TPay.EmployeeID"
        " AND e.SpecialDeduction IS NOT NULL AND e.FromMonth <= ?1 ORDER BY e.FromMonth DESC LIMIT 1), 0)");
    return {
        // minimum-wage top-up: the minimum for the days worked, less base and piece-rate pay
        QStringLiteral("UPDATE TPay SET \"%1\" = max(0, round(%2 * COALESCE((SELECT a.DaysWorked / a.DaysDue FROM"
                       " TAttendance a WHERE a.EmployeeID = TPay.EmployeeID AND a.YearMonth = ?1), 1), 2)"
                       " - (COALESCE(Salary, 0) + COALESCE(Pay, 0))) WHERE YearMonth = ?1")
            .arg(TopUp)
            .arg(kMinimum),
        // overtime premium: the part above 100 % of each kind's rows
        QStringLiteral("UPDATE TPay SET \"%1\" = COALESCE((SELECT sum(round(s.amount * s.extra, 2)) FROM (SELECT"
                       " sum(v.Amount) AS amount, CASE k.Kind WHEN 1 THEN %2 WHEN 2 THEN %3 ELSE %4 END - 1 AS extra"
                       " FROM VTaskPay v JOIN TTaskKind k ON k.TaskListID = v.TaskListID WHERE v.EmployeeID ="
                       " TPay.EmployeeID AND v.YearMonth = ?1 AND v.StyleID = v.ProcedureStyleID AND k.Kind > 0"
                       " GROUP BY k.Kind) s), 0) WHERE YearMonth = ?1")
            .arg(Premium)
            .arg(kExtended)
            .arg(kRestDay)
            .arg(kHoliday),
        share.arg(Pension).arg(kFloor).arg(kCap).arg(kPension),
        share.arg(Medical).arg(kFloor).arg(kCap).arg(kMedical),
        share.arg(Unemployment).arg(kFloor).arg(kCap).arg(kUnemployment),
        share.arg(Housing).arg(kFloor).arg(kCap).arg(kHousing),
        // income tax: the year's tax on the cumulative taxable income less what the closed months withheld
        ytd
            + QStringLiteral("UPDATE TPay SET \"%1\" = (SELECT max(0, %2 - COALESCE(y.tax, 0)) FROM (SELECT 1)"
                             " LEFT JOIN y ON y.EmployeeID = TPay.EmployeeID) WHERE YearMonth = ?1")
                  .arg(Tax)
                  .arg(taxOf(QStringLiteral("max(0, COALESCE(y.income, 0) + %1 - 5000 * %2 - COALESCE(y.shares, 0)"
                                            " - (\"%3\" + \"%4\" + \"%5\" + \"%6\") - %7 * %2)")
                                 .arg(income, months)
                                 .arg(Pension)
                                 .arg(Medical)
                                 .arg(Unemployment)
                                 .arg(Housing)
                                 .arg(special))),
        // damages: what their share of the month's wage and the minimum leave of the fine, given back
        QStringLiteral("UPDATE TPay SET \"%1\" = COALESCE(\"3\", 0) - min(COALESCE(\"3\", 0), round(%2 * %3, 2),"
                       " max(0, %2 - %4)) WHERE YearMonth = ?1")
            .arg(GivenBack)
            .arg(income)
            .arg(kDamagesCap)
            .arg(kMinimum),
    };
}

QString scalarText(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.value(0).toString();
}

// The sums of the rule columns, to the fen.
QString ruleTotals(QSqlDatabase db)
{
    QStringList sums;
    for (int k = TopUp; k <= GivenBack; ++k)
        sums << QStringLiteral("round(sum(\"%1\"), 2)").arg(k);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*), %1 FROM TPay").arg(sums.join(QStringLiteral(", ")))) || !q.next())
        qFatal("cannot read the sheet");
    QStringList out;
    for (int i = 0; i <= GivenBack - TopUp + 1; ++i)
        out << QString::number(q.value(i).toDouble(), 'f', 2);
    return out.join(QLatin1Char(' '));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchPayRules DATAFILE [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString yearMonth = FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    const int reps = std::max(3, args.value(3, QStringLiteral("5")).toInt());
    const QString year = yearMonth.left(4), month = yearMonth.mid(5);
    QString error;
    if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);

    // Every rule on: settings from January, the columns, a base and a deduction for every worker, half the
    // workers' attendance, every tenth piece-work row of the month overtime.
    const pw::YearMonth january(year.toInt(), 1);
    const QList<std::pair<const char*, double>> settings{
        {"minimum-wage", kMinimum},      {"si-base-floor", kFloor},        {"si-base-cap", kCap},
        {"pension-rate", kPension},      {"medical-rate", kMedical},       {"unemployment-rate", kUnemployment},
        {"housing-fund-rate", kHousing}, {"overtime-extended", kExtended}, {"overtime-restday", kRestDay},
        {"overtime-holiday", kHoliday},  {"damages-cap", kDamagesCap}};
    for (const auto& [name, value] : settings)
        if (!pw::StorePaySetting(db, QLatin1String(name), QString::number(value), january, &error))
            qFatal("%s", qPrintable(error));
    const QList<std::pair<int, pw::PayRule>> rules{{TopUp, pw::PayRule::MinimumTopUp},
                                                   {Premium, pw::PayRule::OvertimePremium},
                                                   {Pension, pw::PayRule::Pension},
                                                   {Medical, pw::PayRule::Medical},
                                                   {Unemployment, pw::PayRule::Unemployment},
                                                   {Housing, pw::PayRule::HousingFund},
                                                   {Tax, pw::PayRule::IncomeTax},
                                                   {GivenBack, pw::PayRule::Damages}};
    for (const auto& [column, rule] : rules)
        if (!pw::StorePayColumnRule(db, column, rule, &error))
            qFatal("%s", qPrintable(error));
    if (!pw::StorePayColumnMark(db, 3, pw::PayMark::Damages, true, &error))
        qFatal("%s", qPrintable(error));
    exec(db, QStringLiteral("BEGIN"));
    // Base pay raised so that the year's income passes the basic deduction and the tax is computed for real.
    exec(db, QStringLiteral("UPDATE TEmployee SET Salary = COALESCE(Salary, 0) + 6000 + (EmployeeID % 50) * 200"));
    exec(db,
         QStringLiteral("INSERT INTO TEmployeePay (EmployeeID, FromMonth, SiBase, SpecialDeduction)"
                        " SELECT EmployeeID, ?, 2500 + (EmployeeID % 40) * 500, (EmployeeID % 3) * 1000"
                        " FROM TEmployee"),
         {january.text()});
    exec(db,
         QStringLiteral("INSERT INTO TAttendance (EmployeeID, YearMonth, DaysWorked, DaysDue)"
                        " SELECT EmployeeID, ?, 11 + EmployeeID % 11, 22 FROM TEmployee WHERE EmployeeID % 2 = 0"),
         {yearMonth});
    exec(db,
         QStringLiteral("INSERT INTO TTaskKind (TaskListID, Kind) SELECT TaskListID, 1 + TaskListID % 3"
                        " FROM TTaskList WHERE YearMonth = ? AND TaskListID % 10 = 0"),
         {yearMonth});
    exec(db, QStringLiteral("COMMIT"));

    // The earlier months of the year closed, each with this month's sheet as its archive.
    {
        const pw::PayRunResult r = pw::RunPayRun(db, year, month);
        if (!r.ok)
            qFatal("%s", qPrintable(r.message));
        exec(db, QStringLiteral("UPDATE TPay SET \"3\" = (EmployeeID % 7) * 100"));
        QStringList columns = pw::PayTableColumns();
        for (QString& c : columns)
            c = QLatin1Char('"') + c + QLatin1Char('"');
        const QString list = columns.join(QStringLiteral(", "));
        exec(db, QStringLiteral("BEGIN"));
        for (int m = 1; m < month.toInt(); ++m) {
            const QString earlier = pw::YearMonth(year.toInt(), m).text();
            exec(db,
                 QStringLiteral("INSERT INTO TPayBak (%1) SELECT %2 FROM TPay")
                     .arg(list, QString(list).replace(QStringLiteral("\"YearMonth\""), QStringLiteral("?"))),
                 {earlier});
            exec(db, QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy) VALUES (?, 1, ?, ?)"),
                 {earlier, QStringLiteral("2027-01-03T09:00:00"), QStringLiteral("bench")});
        }
        exec(db, QStringLiteral("COMMIT"));
    }
    std::printf("data file %s: %s employees on the sheet of %s, %s overtime rows, %d closed months before it\n",
                qPrintable(path), qPrintable(scalarText(db, QStringLiteral("SELECT count(*) FROM TPay"))),
                qPrintable(yearMonth), qPrintable(scalarText(db, QStringLiteral("SELECT count(*) FROM TTaskKind"))),
                month.toInt() - 1);

    QStringList views;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE type = 'view' ORDER BY rowid"));
        while (q.next())
            views << q.value(0).toString();
    }
    BareDb bare(path);
    bare.copyViews(views);
    const QDate start(year.toInt(), month.toInt(), 1);
    // The bench's pay-run statement, with the worker's key the sheet carries.
    const QString payRun =
        QString(PayRunStatement(QLatin1Char('?')))
            .replace(QStringLiteral("Pay, YearMonth)"), QStringLiteral("Pay, YearMonth, EmployeeID)"))
            .replace(QStringLiteral("COALESCE(p.AllPay, 0), ?3"),
                     QStringLiteral("COALESCE(p.AllPay, 0), ?3, e.EmployeeID"));
    const QStringList ruleStatements = bareRuleStatements();
    // The bare run fills the sheet and then the rule columns, one statement each.
    const auto runBare = [&] {
        bare.exec(QStringLiteral("BEGIN IMMEDIATE; DELETE FROM TPay"));
        bare.select(payRun, {start.toString(Qt::ISODate), start.addMonths(1).toString(Qt::ISODate), yearMonth});
        for (const QString& s : ruleStatements)
            bare.select(s, {yearMonth, year});
        bare.exec(QStringLiteral("COMMIT"));
    };
    const PayRunTiming pay = TimePayRunBesideLimit(db, year, month, reps, runBare);
    if (const int ms = bare.takeBusyWaits())
        std::printf("    the limit waited %d ms for the program's locks\n", ms);
    const QString ours = ruleTotals(db);
    runBare();
    const QString limit = ruleTotals(db);
    std::printf("rule columns (rows, then the sums of columns %d..%d): ours %s; bare SQL %s\n", TopUp, GivenBack,
                qPrintable(ours), qPrintable(limit));
    RatioRow(QStringLiteral("pay run for one month with every pay rule on, %1 employees").arg(pay.rows), pay.pay.ours,
             pay.pay.limit);
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
