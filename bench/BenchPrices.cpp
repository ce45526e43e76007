// BenchPrices DATAFILE [MONTH_INDEX] [REPETITIONS]: piece rates dated by month on a data file made by
// pw-makefactory. Every fifth procedure gets a dated price from the month before the benchmark's month on (and
// keeps its old one before), then the pay run and the earnings list of the month are timed beside the same SQL
// through bare SQLite (the price in force found by the same correlated lookup). Detail lines give what the dated
// prices cost: the same bare SQL with every procedure's one price, as before prices had dates; and one price change
// through the rule (ChangeProcedurePrice) with the months it reaches.
// The data file is changed (prices, pay runs): run it on a copy.
#include "BareWork.h"
#include "BenchTable.h"
#include "BenchWork.h"
#include "Factory.h"

#include "payroll/rules/PriceHistory.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Savepoint.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

using namespace pwbench;

namespace {

QString scalar(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qFatal("%s failed: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.value(0).toString();
}

void exec(QSqlDatabase db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("%s failed: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

QStringList temporaryViews(QSqlDatabase db)
{
    QStringList sql;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE type = 'view' ORDER BY rowid"));
    while (q.next())
        sql << q.value(0).toString();
    if (sql.isEmpty())
        qFatal("the program's views are missing");
    return sql;
}

// The earnings list as it was before prices had dates: every row at its procedure's one price.
const char* const UndatedEarnings =
    "CREATE TEMP VIEW VEmpProUndated AS SELECT e.EmployeeNo AS EmployeeNo, e.Employee AS Employee, "
    "g.GroupName AS GroupName, s.StyleName AS StyleName, s.Color AS StyleColor, s.OfContract AS OfContract, "
    "s.TotalQuantity AS TotalQuantity, p.ProID AS ProID, p.ProName AS ProName, p.Color AS Color, "
    "p.UnitPrice AS UnitPrice, t.Quantity AS Quantity, p.UnitPrice * t.Quantity AS QuantityPrice, "
    "t.YearMonth AS YearMonth, t.Day AS Day FROM TTaskList AS t "
    "INNER JOIN TProcedure AS p ON t.ProcedureID = p.ProcedureID INNER JOIN TStyle AS s ON s.StyleID = t.StyleID "
    "LEFT OUTER JOIN TEmployee AS e ON t.EmployeeID = e.EmployeeID LEFT OUTER JOIN TGroup AS g ON e.GroupID = "
    "g.GroupID ORDER BY t.YearMonth NULLS FIRST, t.Day NULLS FIRST, e.Employee NULLS FIRST, s.StyleName NULLS "
    "FIRST, s.OfContract NULLS FIRST, p.ProID NULLS FIRST";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchPrices DATAFILE [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString yearMonth = FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    const int reps = std::max(3, args.value(3, QStringLiteral("7")).toInt());
    const QString year = yearMonth.left(4), month = yearMonth.mid(5);
    const QDate start(year.toInt(), month.toInt(), 1);
    const QString before = start.addMonths(-1).toString(QStringLiteral("yyyy-MM"));
    QString error;
    if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);

    // Every fifth procedure repriced by a tenth from the month before on, as the rule stores it: its old price
    // since the start, the new one from then on, the current price the new one.
    if (scalar(db, QStringLiteral("SELECT count(*) FROM TProcedurePrice")).toLongLong() == 0) {
        pw::Savepoint tx(db, QStringLiteral("bench_prices"));
        if (!tx.isActive())
            qFatal("%s", qPrintable(tx.error()));
        exec(db,
             QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice)"
                            " SELECT ProcedureID, ?, UnitPrice FROM TProcedure WHERE ProcedureID % 5 = 0"),
             {QString::fromLatin1(pw::kPriceSinceStart)});
        exec(db,
             QStringLiteral("INSERT INTO TProcedurePrice (ProcedureID, FromMonth, UnitPrice)"
                            " SELECT ProcedureID, ?, round(UnitPrice * 1.1, 2) FROM TProcedure"
                            " WHERE ProcedureID % 5 = 0"),
             {before});
        exec(db,
             QStringLiteral("UPDATE TProcedure SET UnitPrice = round(UnitPrice * 1.1, 2) WHERE ProcedureID % 5 = 0"));
        if (!tx.commit())
            qFatal("%s", qPrintable(tx.error()));
    }
    std::printf("data file %s: %s piece-work rows, %s dated prices; month %s\n", qPrintable(path),
                qPrintable(scalar(db, QStringLiteral("SELECT count(*) FROM TTaskList"))),
                qPrintable(scalar(db, QStringLiteral("SELECT count(*) FROM TProcedurePrice"))), qPrintable(yearMonth));

    BareDb bare(path);
    bare.copyViews(temporaryViews(db));
    bare.exec(QString::fromLatin1(UndatedEarnings));

    // --- the pay run --------------------------------------------------------------------------------------------
    {
        const QVariantList binds{start.toString(Qt::ISODate), start.addMonths(1).toString(Qt::ISODate), yearMonth};
        const QString undated = PayRunStatement(QLatin1Char('?'));
        QString dated = undated;
        dated.replace(QStringLiteral("pr.UnitPrice * t.Quantity"),
                      QStringLiteral("COALESCE((SELECT h.UnitPrice FROM TProcedurePrice h WHERE h.ProcedureID ="
                                     " pr.ProcedureID AND h.FromMonth <= t.YearMonth ORDER BY h.FromMonth DESC"
                                     " LIMIT 1), pr.UnitPrice) * t.Quantity"));
        const auto runBare = [&](const QString& statement) {
            return [&bare, &binds, statement] {
                bare.exec(QStringLiteral("BEGIN IMMEDIATE; DELETE FROM TPay"));
                bare.select(statement, binds);
                bare.exec(QStringLiteral("COMMIT"));
            };
        };
        const PayRunTiming pay = TimePayRunBesideLimit(db, year, month, reps, runBare(dated));
        RatioRow(QStringLiteral("pay run for one month with dated prices, %1 employees").arg(pay.rows), pay.pay.ours,
                 pay.pay.limit);
        const Pair cost = TimePair(reps, runBare(dated), runBare(undated));
        std::printf("    dated prices cost the bare pay run %.2f× (%s with, %s without)\n",
                    cost.limit.median > 0 ? cost.ours.median / cost.limit.median : 0.0,
                    qPrintable(Ms(cost.ours.median)), qPrintable(Ms(cost.limit.median)));
    }

    // --- the earnings list ----------------------------------------------------------------------------------
    {
        int listed = 0, limitRows = 0;
        const Pair earnings = TimePair(
            reps,
            [&] {
                pw::DataSet ds(db);
                ds.setQuery(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth});
                if (!ds.open())
                    qFatal("%s", qPrintable(ds.lastError()));
                listed = ds.recordCount();
            },
            [&] { limitRows = bare.select(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth}); });
        if (listed != limitRows)
            qFatal("earnings: %d rows listed, %d selected", listed, limitRows);
        RatioRow(QStringLiteral("earnings list of one month with dated prices (VEmpPro), %1 rows").arg(listed),
                 earnings.ours, earnings.limit);
        const Pair cost = TimePair(
            reps, [&] { bare.select(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth}); },
            [&] { bare.select(QStringLiteral("SELECT * FROM VEmpProUndated WHERE YearMonth = ?"), {yearMonth}); });
        std::printf("    dated prices cost the bare earnings list %.2f× (%s with, %s without)\n",
                    cost.limit.median > 0 ? cost.ours.median / cost.limit.median : 0.0,
                    qPrintable(Ms(cost.ours.median)), qPrintable(Ms(cost.limit.median)));
    }

    // --- one price change through the rule -------------------------------------------------------------------------
    {
        const qint64 procedure =
            scalar(db,
                   QStringLiteral("SELECT ProcedureID FROM TTaskList WHERE YearMonth = '%1' LIMIT 1").arg(yearMonth))
                .toLongLong();
        int reached = 0;
        double price = 1;
        const Timing change = Time(reps, [&] {
            pw::PriceChange c;
            c.procedureId = procedure;
            c.price = (price += 0.01);
            c.from = pw::YearMonth(start.year(), start.month());
            const pw::PriceChangeOutcome r = pw::ChangeProcedurePrice(db, c);
            if (!r.ok)
                qFatal("%s", qPrintable(r.message));
            reached = int(r.months.size());
        });
        BoundRow(QStringLiteral("one dated price change (ChangeProcedurePrice), %1 months reached (n=%2)")
                     .arg(reached)
                     .arg(change.count),
                 change.median, Ms(change.median), 100, QStringLiteral("< 100 ms"));
    }
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
