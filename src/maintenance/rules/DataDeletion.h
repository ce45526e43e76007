#pragma once
// The deletions of the maintenance screen, without the screen: the screen asks for confirmation, and only
// when the user confirmed it calls RunDeletion with the chosen scope and shows the returned message.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pw {

enum class DeletionScope {
    PayOfMonth,        // "删除工资信息": TPay and TPayBak rows of the month, one transaction
    EmployeesOfMonth,  // "删除员工": TEmployee rows whose month of entry is the month
    PieceWorkOfMonth,  // "删除员工计件": TTaskList rows of the month
    AllStyles,  // "删除款号": every bundle and counted coupon, TProcedure row, then TStyle row, one transaction
    ProcessLibrary,  // "删除工序": every TProLib row
    AllWorkingData,  // "初始化所有数据": the seven working tables and the bundles, one transaction
};

// What a maintenance operation reports. ok false: nothing was changed, message says why.
// ok true: message is what to show afterwards; empty when nothing is shown.
struct MaintenanceOutcome {
    bool ok = false;
    QString message;
};

// The tables "初始化所有数据" empties, in this order. TGroup, tDicDtl and TTitle are kept.
const QStringList& WorkingTables();

// The month the deletions work on, in the stored form (YearMonth); empty when the texts name no month.
QString DeletionYearMonth(const QString& year, const QString& month);

// Whether a month text has the form the screens store, four-digit year, "-", month "01" to "12".
bool IsDeletionYearMonth(const QString& yearMonth);

// Runs one confirmed deletion. yearMonth (a DeletionYearMonth) is bound as a parameter of the month-bound
// scopes and ignored by the others; a month-bound scope refuses a malformed month with a message and deletes
// nothing. Every scope runs in one transaction: a failure leaves every table as it was and returns the
// database's message.
MaintenanceOutcome RunDeletion(QSqlDatabase db, DeletionScope scope, const QString& yearMonth = {});

}  // namespace pw
