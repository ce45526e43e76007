#include "maintenance/rules/DataDeletion.h"

#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Trail.h"
#include "store/YearMonth.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace pw {

namespace {

// A scope named here needs exactly one "?" in each of its statements; the others must have none,
// because nothing is bound for them.
bool isMonthBound(DeletionScope scope)
{
    return scope == DeletionScope::PayOfMonth || scope == DeletionScope::EmployeesOfMonth
           || scope == DeletionScope::PieceWorkOfMonth;
}

// The statements of a scope, in the order they run. Month-bound ones carry one "?" for the month.
QStringList statementsOf(DeletionScope scope)
{
    switch (scope) {
    case DeletionScope::PayOfMonth:
        return {QStringLiteral("delete from TPay where YearMonth=?"),
                QStringLiteral("delete from TPayBak where YearMonth=?")};
    case DeletionScope::EmployeesOfMonth:
        return {QStringLiteral("delete from TEmployee where YearMonth=?")};
    case DeletionScope::PieceWorkOfMonth:
        return {QStringLiteral("delete from TTaskList where YearMonth=?")};
    case DeletionScope::AllStyles:
        // A style's bundles and their counted coupons go with it: they mean nothing without it.
        return {QStringLiteral("delete from TBundleCoupon"), QStringLiteral("delete from TBundle"),
                QStringLiteral("delete from TProcedure"), QStringLiteral("delete from TStyle")};
    case DeletionScope::ProcessLibrary:
        return {QStringLiteral("delete from TProLib")};
    case DeletionScope::AllWorkingData: {
        QStringList list;
        for (const QString& table : WorkingTables())
            list << QStringLiteral("delete from ") + table;
        // The bundles of the styles deleted with them; the key of the printed codes stays with the data file.
        list << QStringLiteral("delete from TBundleCoupon") << QStringLiteral("delete from TBundle");
        return list;
    }
    }
    return {};
}

// An empty text is a success with nothing to show, not an error; callers must look at ok.
QString messageAfter(DeletionScope scope)
{
    switch (scope) {
    case DeletionScope::EmployeesOfMonth:
    case DeletionScope::PieceWorkOfMonth:
        return QStringLiteral("删除成功");
    case DeletionScope::AllWorkingData:
        return QStringLiteral("ok!");
    default:
        return {};
    }
}

}  // namespace

const QStringList& WorkingTables()
{
    // Built once on first use, so the returned reference stays valid. statementsOf puts these
    // names into SQL as they stand.
    static const QStringList tables{QStringLiteral("TEmployee"),  QStringLiteral("TPay"),    QStringLiteral("TPayBak"),
                                    QStringLiteral("TProcedure"), QStringLiteral("TProLib"), QStringLiteral("TStyle"),
                                    QStringLiteral("TTaskList")};
    return tables;
}

QString DeletionYearMonth(const QString& year, const QString& month)
{
    const std::optional<YearMonth> ym = YearMonth::parse(year, month);
    return ym ? ym->text() : QString();
}

bool IsDeletionYearMonth(const QString& yearMonth)
{
    // \z is the very end of the text, whereas $ would also accept a trailing line break. "2001-10"
    // passes; "2001-1" and "2001-13" do not.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])\\z"));
    return form.match(yearMonth).hasMatch();
}

MaintenanceOutcome RunDeletion(QSqlDatabase db, DeletionScope scope, const QString& yearMonth)
{
    const bool monthBound = isMonthBound(scope);
    if (monthBound && !IsDeletionYearMonth(yearMonth))
        return {false, QStringLiteral("请输入正确的年份和月份（如 2001 年 10 月）")};
    if (!db.isOpen())
        return {false, QStringLiteral("数据库没有打开")};

    Savepoint tx(db, QStringLiteral("pw_deletion"));
    if (!tx.isActive())
        return {false, tx.error()};
    // A closed month's rows are what was paid: none of them goes, and a deletion of everything waits until no
    // month is closed.
    if (QString refusal; monthBound ? RefuseIfClosed(db, yearMonth, &refusal)
                                    : scope == DeletionScope::AllWorkingData && RefuseIfAnyClosed(db, &refusal))
        return {false, refusal};
    for (const QString& sql : statementsOf(scope)) {
        QSqlQuery q(db);
        bool ok = q.prepare(sql);
        if (ok && monthBound)
            q.addBindValue(yearMonth);
        ok = ok && q.exec();
        if (!ok)
            return {false, DatabaseErrorText(q.lastError())};
        // Each row has its own entry; the deletion as a whole one more, with how many rows it took.
        const QString table = sql.section(QLatin1Char(' '), 2, 2);
        QString error;
        if (!RecordTrailEvent(db,
                              {table,
                               monthBound ? yearMonth : QStringLiteral("全部"),
                               QStringLiteral("维护删除"),
                               monthBound ? yearMonth : QString(),
                               {},
                               {},
                               {},
                               QStringLiteral("%1 行").arg(q.numRowsAffected())},
                              &error))
            return {false, error};
    }
    if (!tx.commit())
        return {false, tx.error()};
    return {true, messageAfter(scope)};
}

}  // namespace pw
