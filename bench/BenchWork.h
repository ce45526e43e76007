#pragma once
// Work the rule benchmarks share on either engine: the piece-work rows saved one after another, and the pay run
// as the single statement its limit runs.
#include "piecework/rules/TaskRules.h"

#include <QString>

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

}  // namespace pwbench
