// BenchServer URL [MONTH_INDEX] [REPETITIONS]: the hot paths of the rules on a server database holding a factory
// made by pw-makefactory (copied there with `piecework-cli copy`), each beside the same SQL sent through bare libpq
// in the same run. Prints one ROW line per figure (see BenchTable.h) and details on other lines.
// The database is changed (saves, pay runs): run it on a copy.
#include "BenchTable.h"
#include "BenchWork.h"
#include "Factory.h"

#include "payroll/rules/PayRun.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "store/DataSet.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <libpq-fe.h>

using namespace pwbench;

namespace {

// Runs a query that must yield a row and returns its first column as text. An SQL error and an
// empty result both end the program, while an SQL NULL comes back as an empty string, which
// toLongLong() in the callers turns into 0.
QString scalar(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qFatal("%s failed", qPrintable(sql));
    return q.value(0).toString();
}

// libpq with statements prepared once and reused, every value of every row read as text (as libpq gives it).
class BarePg {
public:
    // PQconnectdb returns a connection object even when the attempt failed, so success has to be
    // read from the status.
    explicit BarePg(const QString& url) : conn_(PQconnectdb(url.toUtf8().constData()))
    {
        if (PQstatus(conn_) != CONNECTION_OK)
            qFatal("libpq: %s", PQerrorMessage(conn_));
    }
    ~BarePg() { PQfinish(conn_); }
    // The object owns conn_ and the destructor finishes it; a copy would finish the same
    // connection a second time.
    BarePg(const BarePg&) = delete;
    BarePg& operator=(const BarePg&) = delete;

    // Sends the text unprepared and without parameters, which suits BEGIN, COMMIT and the view
    // definitions. The result is freed here, so rows of a query sent this way are not read.
    void exec(const char* sql)
    {
        PGresult* r = PQexec(conn_, sql);
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            qFatal("libpq: %s: %s", sql, PQerrorMessage(conn_));
        PQclear(r);
    }

    // Returns the number of rows, every value read.
    int select(const QByteArray& sql, const QList<QByteArray>& params)
    {
        // The SQL text is the key: its first use prepares it on this connection, later uses go
        // straight to execution. Names come from the number of entries, s0, then s1 and so on, and
        // stay unique because entries are never removed.
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            const QByteArray name = "s" + QByteArray::number(prepared_.size());
            PGresult* r = PQprepare(conn_, name.constData(), sql.constData(), int(params.size()), nullptr);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                qFatal("libpq prepare: %s: %s", sql.constData(), PQerrorMessage(conn_));
            PQclear(r);
            it = prepared_.insert(sql, name);
        }
        std::vector<const char*> values;
        // These pointers borrow the buffers of params, which outlive the call below. Without
        // lengths or formats libpq takes each value as zero-terminated text, and the final 0 asks
        // for text results too.
        for (const QByteArray& p : params)
            values.push_back(p.constData());
        PGresult* r = PQexecPrepared(conn_, it->constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            qFatal("libpq: %s: %s", sql.constData(), PQerrorMessage(conn_));
        const int rows = PQntuples(r), columns = PQnfields(r);
        size_t bytes = 0;
        // Touches each value as a real reader would: a field "12" adds 2 for its length and 1 for
        // its non-empty first byte. For a NULL libpq gives an empty string, so reading byte 0 is
        // valid. A plain INSERT has no rows and the method returns 0.
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c)
                bytes += size_t(PQgetlength(r, i, c)) + (PQgetvalue(r, i, c)[0] != 0);
        PQclear(r);
        read_ += bytes;
        return rows;
    }

private:
    PGconn* conn_;
    QHash<QByteArray, QByteArray> prepared_;
    size_t read_ = 0;  // what was read, kept so that the reading is not left out
};

// The program's writers take turns through this lock of the database (the store's write lock).
const QByteArray WriteLock = "SELECT pg_advisory_xact_lock(123657685787499)";

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchServer URL [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    const QString url = args.at(1);
    const QString yearMonth = FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    const int reps = std::max(3, args.value(3, QStringLiteral("7")).toInt());
    const QString year = yearMonth.left(4), month = yearMonth.mid(5);
    QString error;

    // The stored queries the program makes for each connection (temp views), as statements a bare connection
    // can run too.
    QList<QByteArray> views;
    {
        if (!pw::OpenDataFile(url, pw::MainConnectionName, &error))
            qFatal("%s", qPrintable(error));
        {
            QSqlQuery q(QSqlDatabase::database(pw::MainConnectionName));
            if (!q.exec(QStringLiteral(
                    "SELECT 'CREATE TEMP VIEW ' || quote_ident(c.relname) || ' AS ' || pg_get_viewdef(c.oid)"
                    " FROM pg_class c WHERE c.relkind = 'v' AND c.relnamespace = pg_my_temp_schema() ORDER BY c.oid")))
                qFatal("cannot read the program's views");
            while (q.next())
                views << q.value(0).toString().toUtf8();
        }
        pw::CloseDataFile(pw::MainConnectionName);
    }

    // --- opening: the program's checks and views against a bare connection doing the same ----------------------
    {
        const Pair open = TimePair(
            reps * 3,
            [&] {
                if (!pw::OpenDataFile(url, pw::MainConnectionName, &error))
                    qFatal("%s", qPrintable(error));
                pw::CloseDataFile(pw::MainConnectionName);
            },
            [&] {
                // The same work: the columns the program needs, the upgrade's three probes, the views.
                BarePg bare(url);
                bare.select("SELECT table_name, column_name FROM information_schema.columns"
                            " WHERE table_schema = current_schema()",
                            {});
                bare.select("SELECT Seq FROM TStyle LIMIT 1", {});
                bare.select("SELECT ProCode FROM TProLib LIMIT 1", {});
                bare.select("SELECT ProCode FROM TProcedure LIMIT 1", {});
                for (const QByteArray& v : views)
                    bare.exec(v.constData());
            });
        BoundRow(QStringLiteral("server: open the database (n=%1)").arg(open.ours.count), open.ours.median,
                 Ms(open.ours.median), 200, QStringLiteral("< 200 ms"), open.limit.median, Ms(open.limit.median));
    }

    if (!pw::OpenDataFile(url, pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);
    BarePg bare(url);
    for (const QByteArray& v : views)
        bare.exec(v.constData());

    const qint64 employees = scalar(db, QStringLiteral("SELECT max(EmployeeID) FROM TEmployee")).toLongLong();
    const qint64 styles = scalar(db, QStringLiteral("SELECT max(StyleID) FROM TStyle")).toLongLong();
    const qint64 perStyle = std::max<qint64>(
        1, scalar(db, QStringLiteral("SELECT count(*) FROM TProcedure WHERE StyleID = 1")).toLongLong());
    std::printf("server database: %s piece-work rows, %lld employees, %lld styles; month %s\n",
                qPrintable(scalar(db, QStringLiteral("SELECT count(*) FROM TTaskList"))), employees, styles,
                qPrintable(yearMonth));

    // --- one save with its allocation check --------------------------------------------------------------------
    {
        int n = 0;
        const auto next = [&] { return BenchTaskRow(n, employees, styles, perStyle, yearMonth); };
        const Pair save = TimePair(
            1000,
            [&] {
                if (!pw::SaveTaskWithAllocationCheck(db, next()).saved)
                    qFatal("save failed");
            },
            [&] {
                const pw::TaskRow row = next();
                ++n;
                // The same statements as the program's save: its write lock, the insert, the two check queries.
                bare.exec("BEGIN");
                bare.select(WriteLock, {});
                bare.select("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                            " VALUES ($1, $2, $3, $4, $5, $6)",
                            {num(*row.employeeId), num(*row.styleId), num(*row.procedureId), "1",
                             row.yearMonth.toUtf8(), num(*row.day)});
                bare.select("SELECT TotalQuantity FROM TStyle WHERE StyleID = $1", {num(*row.styleId)});
                bare.select("SELECT sum(Quantity) AS SumQuantity, UnitNumber FROM VTaskList"
                            " WHERE StyleID = $1 AND ProcedureID = $2 GROUP BY StyleID, ProcedureID, UnitNumber",
                            {num(*row.styleId), num(*row.procedureId)});
                bare.exec("COMMIT");
            });
        BoundRow(QStringLiteral("server: one piece-work save with its allocation check, p99 (n=1000)"), save.ours.p99,
                 Ms(save.ours.p99), 5, QStringLiteral("p99 < 5 ms"), save.limit.p99, Ms(save.limit.p99));
        RatioRow(QStringLiteral("server: one piece-work save with its allocation check, median"), save.ours,
                 save.limit);
    }

    // --- the pay run -------------------------------------------------------------------------------------------
    {
        const QDate start(year.toInt(), month.toInt(), 1);
        const QList<QByteArray> binds{start.toString(Qt::ISODate).toUtf8(),
                                      start.addMonths(1).toString(Qt::ISODate).toUtf8(), yearMonth.toUtf8()};
        const QByteArray payRun = PayRunStatement(QLatin1Char('$')).toUtf8();
        const auto runBare = [&] {
            bare.exec("BEGIN");
            bare.select(WriteLock, {});
            bare.exec("DELETE FROM TPay");
            bare.select(payRun, binds);
            bare.exec("COMMIT");
        };
        const PayRunTiming pay = TimePayRunBesideLimit(db, year, month, reps, runBare);
        RatioRow(QStringLiteral("server: pay run for one month, %1 employees").arg(pay.rows), pay.pay.ours,
                 pay.pay.limit);
        BoundRow(QStringLiteral("server: pay run for one month"), pay.pay.ours.median, Ms(pay.pay.ours.median), 1000,
                 QStringLiteral("< 1 s"), pay.pay.limit.median, Ms(pay.pay.limit.median));
    }

    // --- the earnings list -----------------------------------------------------------------------------------------
    {
        int listed = 0, limitRows = 0;
        const Pair earnings = TimePair(
            reps,
            [&] {
                pw::DataSet ds(db);
                ds.setKeepStatement(true);  // as the earnings screen lists
                ds.setQuery(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth});
                if (!ds.open())
                    qFatal("%s", qPrintable(ds.lastError()));
                listed = ds.recordCount();
            },
            [&] { limitRows = bare.select("SELECT * FROM VEmpPro WHERE YearMonth = $1", {yearMonth.toUtf8()}); });
        if (listed != limitRows)
            qFatal("earnings: %d rows listed, %d selected", listed, limitRows);
        RatioRow(QStringLiteral("server: earnings list of one month (VEmpPro), %1 rows").arg(listed), earnings.ours,
                 earnings.limit);
    }
    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
