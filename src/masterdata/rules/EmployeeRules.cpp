#include "masterdata/rules/EmployeeRules.h"

#include "masterdata/rules/EmployeeNumbering.h"
#include "masterdata/rules/StoredCodes.h"
#include "store/DataSet.h"
#include "store/YearMonth.h"

namespace pw {

bool UseKeyUpdateCriteria(DataSet* ds)
{
    // A DataSet locates the rows it updates and deletes by key alone, always; only whether it writes a table
    // at all is left to tell.
    return ds && !ds->isReadOnly() && !ds->updateTable().isEmpty();
}

bool EmployeePeriodStamp(const QString& yearText, const QString& monthText, QString* stamp, QString* message)
{
    const std::optional<YearMonth> ym = YearMonth::parse(yearText, monthText, message);
    if (!ym)
        return false;
    *stamp = ym->text();
    return true;
}

void SetUpEmployeeDataSet(DataSet& ds, EmployeeRowContext context)
{
    ds.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"),
                QStringLiteral("GroupID = ? AND (? <> 0 OR Availability <> 0)"), {QVariant(), 0},
                QStringLiteral("EmployeeNo, Employee, Availability"));

    // Someone being entered works here: a new row starts ticked "在职" (a default, not a change of its own).
    ds.onNewRecord = [](DataSet& d) { d.setValue(QStringLiteral("Availability"), 1); };
    ds.afterInsert = [context](DataSet& d) {
        if (context.rowStarted)
            context.rowStarted(d);
        // A number that cannot be worked out (no number stored as the largest, a database error) stays empty
        // for the user to fill in, without a message.
        if (const std::optional<QString> next = NextEmployeeNo(d.database(), context.groupId()))
            d.setValue(QStringLiteral("EmployeeNo"), *next);
    };
    ds.beforePost = [context](DataSet& d) {
        const QString name = d.value(QStringLiteral("Employee")).toString();
        if (name.isEmpty()) {
            if (context.message)
                context.message({QStringLiteral("请输入姓名"), RuleMessage::Severity::Information});
            return false;
        }
        QString stamp, message;
        if (!EmployeePeriodStamp(context.yearText(), context.monthText(), &stamp, &message)) {
            if (context.message)
                context.message({message, RuleMessage::Severity::Warning});
            return false;
        }
        const QVariant groupId = context.groupId();
        if (groupId.isNull())
            return false;
        d.setValue(QStringLiteral("YearMonth"), stamp);
        d.setValue(QStringLiteral("GroupID"), groupId);
        const InputCodes codes = StoredInputCodes(name, NameKind::Person);
        d.setValue(QStringLiteral("wb"), codes.wb);
        d.setValue(QStringLiteral("PY"), codes.py);
        d.setValue(QStringLiteral("PYJ"), codes.pyj);
        d.setValue(QStringLiteral("wbj"), codes.wbj);
        return true;
    };
    ds.afterPost = [](DataSet& d) { UseKeyUpdateCriteria(&d); };
}

void ListEmployees(DataSet& ds, const QVariant& groupId, bool showLeft)
{
    // Only the stored key of the workshop goes into the statement, as a parameter.
    ds.setParams({groupId, showLeft ? 1 : 0});
}

}  // namespace pw
