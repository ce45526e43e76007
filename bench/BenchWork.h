#pragma once
// Work the rule benchmarks share on either engine: the piece-work rows saved one after another, and the pay run
// as the single statement its limit runs.
#include "BenchTable.h"

#include "payroll/rules/PayRun.h"
#include "piecework/rules/TaskRules.h"

#include <QSqlQuery>
#include <QString>
#include <cstdio>
#include <functional>

namespace pwbench {

// The n-th row the save benchmarks make: spread over the employees, styles and each style's procedures.
inline pw::TaskRow BenchTaskRow(int n, qint64 employees, qint64 styles, qint64 perStyle, const QString& yearMonth)
{
    pw::TaskRow row;
    row.employeeId = 1 + (n * 7919) % employees;
    row.styleId = 1 + (n * 104729) % styles;
    row.procedureId = (*row.styleId - 1) * perStyle + 1 + n % perStyle;
    row.quantity = 1;
    row.yearMonth = yearMonth;
    row.day = 1 + n % 28;
    return row;
}

// The month's pay sheet in one statement. Parameters: 1 the month's first day, 2 the next month's, 3 the month;
// mark is the engine's sign of a numbered parameter ('?' as in ?1, '$' as in $1).
inline QString PayRunStatement(QChar mark)
{
    return QStringLiteral(
               "INSERT INTO TPay (EmployeeNo, GroupID, GroupName, Employee, Jobs, EmpType, Bank, AccountNo,"
               " Account, dimissionType, DateOfHire, DateOfOver, Salary, Pay, YearMonth)"
               " SELECT row_number() OVER (ORDER BY e.EmployeeNo, e.EmployeeID), e.GroupID, g.GroupName, e.Employee,"
               " e.Jobs, e.EmpType, e.Bank, e.AccountNo, e.Account, e.dimissionType, e.DateOfHire, e.DateOfOver,"
               " e.Salary, COALESCE(p.AllPay, 0), #3"
               " FROM TEmployee e INNER JOIN TGroup g ON g.GroupID = e.GroupID"
               " LEFT JOIN (SELECT t.EmployeeID AS EmployeeID, sum(pr.UnitPrice * t.Quantity) AS AllPay"
               "   FROM TTaskList t INNER JOIN TProcedure pr ON pr.ProcedureID = t.ProcedureID AND pr.StyleID = "
               "t.StyleID"
               "   WHERE t.YearMonth = #3 GROUP BY t.EmployeeID) p ON p.EmployeeID = e.EmployeeID"
               " WHERE COALESCE(e.Availability, 0) <> 0"
               " OR (COALESCE(e.Availability, 0) = 0 AND e.DateOfOver >= #1 AND e.DateOfOver < #2)")
        .replace(QLatin1Char('#'), mark);
}

// The pay run of the month (RunPayRun) in turns with its limit runBare, reps times each; then both once more,
// and the two sheets must agree (rows and net pay to the cent), or the limit is not the same work. Leaves the
// program's own sheet in TPay. rows: the sheet's rows.
struct PayRunTiming {
    Pair pay;
    int rows = 0;
};
inline PayRunTiming TimePayRunBesideLimit(QSqlDatabase db, const QString& year, const QString& month, int reps,
                                          const std::function<void()>& runBare)
{
    PayRunTiming t;
    const auto runOurs = [&] {
        const pw::PayRunResult r = pw::RunPayRun(db, year, month);
        if (!r.ok)
            qFatal("%s", qPrintable(r.message));
        t.rows = r.rows;
    };
    const auto sheet = [&] {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*), round(sum(Pay) * 100) FROM TPay")) || !q.next())
            qFatal("cannot read the pay sheet");
        return QStringLiteral("%1 rows, total %2")
            .arg(q.value(0).toLongLong())
            .arg(q.value(1).toDouble() / 100, 0, 'f', 2);
    };
    t.pay = TimePair(reps, runOurs, runBare);
    runBare();
    const QString limit = sheet();
    runOurs();
    const QString ours = sheet();
    std::printf("pay run: ours %s; one statement %s\n", qPrintable(ours), qPrintable(limit));
    if (ours != limit)
        qFatal("the pay run and its single statement disagree");
    return t;
}

}  // namespace pwbench
