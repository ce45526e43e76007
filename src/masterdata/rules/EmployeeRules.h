#pragma once
// The employee rows of one workshop and what every new or changed row goes through, without widgets. The
// employees screen and the command-line import set up their employee data sets here, so that typed and
// imported rows are numbered, checked, stamped and coded alike.
#include <QString>
#include <QVariant>
#include <functional>

#include "masterdata/rules/RuleMessage.h"

namespace pw {

class DataSet;

// Later updates and deletes of the data set's rows locate each row by its key alone. Every write of a
// DataSet already works that way (UPDATE/DELETE ... WHERE key = old key), so there is nothing left to switch:
// the call only reports whether ds is a data set that writes rows of a table (true), or one that writes
// nothing (false, and it is left unchanged).
bool UseKeyUpdateCriteria(DataSet* ds);

// The stamp "YYYY-MM" of the working period typed as year and month: a four-digit year and a month 1 to 12,
// written with two digits ("2024", "3" -> "2024-03"). False with the message to show otherwise.
bool EmployeePeriodStamp(const QString& yearText, const QString& monthText, QString* stamp, QString* message);

// Where the rules read the workshop and the working period at the moment a row is started or saved.
struct EmployeeRowContext {
    std::function<QVariant()> groupId;  // the current workshop's key; null: there is none
    std::function<QString()> yearText;  // the working period as typed
    std::function<QString()> monthText;
    std::function<void(DataSet&)> rowStarted;  // optional: runs first when a new row has been started
    RuleMessageSink message;                   // the messages of the rules (a screen shows them)
};

// Puts ds on TEmployee, sorted by EmployeeNo, Employee, Availability (ListEmployees chooses the workshop), and
// installs the rules of its rows:
// - a new row gets NextEmployeeNo of the workshop; when none can be worked out it stays empty, silently;
// - before a save, new and changed rows alike: an empty name shows "请输入姓名" and refuses the save; a bad
//   working period refuses it with its message; without a workshop it is refused silently; otherwise YearMonth,
//   GroupID and the input codes PY, wb, PYJ, wbj of the name are set;
// - after a save: UseKeyUpdateCriteria.
// Messages go to context.message. The data set keeps the handlers until they are replaced.
void SetUpEmployeeDataSet(DataSet& ds, EmployeeRowContext context);

// The rows of workshop groupId; only those still in service unless showLeft. Takes effect at the next open().
void ListEmployees(DataSet& ds, const QVariant& groupId, bool showLeft);

}  // namespace pw
