/*
 * Decides whether a month may be closed or reopened and writes each decision as a new row of
 * TMonthClose. CloseMonth and ReopenMonth take the same path: parse the month, open a savepoint,
 * ask for the present state, then hand the savepoint to record(), which inserts and commits.
 * Closing also needs PayMonthArchived to find TPay and TPayBak in agreement for that month. A
 * refusal returns before record(), so it writes nothing and only carries a message for the user.
 */
#include "payroll/rules/MonthClosing.h"

#include "payroll/rules/PaySheet.h"
#include "store/ClosedMonths.h"
#include "store/DataFile.h"
#include "store/DatabaseError.h"
#include "store/KeyCounters.h"
#include "store/Savepoint.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace pw {

namespace {

QString monthName(const YearMonth& ym)
{
    return QStringLiteral("%1年%2月").arg(ym.yearText(), ym.monthText());
}

// Inserts the row and commits the caller's savepoint, so every check has to be finished before the
// call. An earlier row of the month is not updated: closing and then reopening leaves two rows,
// the second with Closed = 0.
MonthCloseResult record(QSqlDatabase& db, Savepoint& tx, const YearMonth& ym, bool closed, const QString& who,
                        const QString& reason)
{
    MonthCloseResult result;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy, Reason) VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(ym.text());
    q.addBindValue(closed ? 1 : 0);
    q.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    // The login is cut to 50 characters, whereas ReopenMonth refuses a reason that is too long.
    q.addBindValue(who.trimmed().left(50));
    // CloseMonth passes no reason; it is stored as a NULL of text type and not as an empty text.
    q.addBindValue(reason.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(reason));
    if (!q.exec()) {
        result.message = DatabaseErrorText(q.lastError());
        return result;
    }
    if (!tx.commit()) {
        result.message = tx.error();
        return result;
    }
    result.ok = true;
    result.message = closed ? QStringLiteral("%1已结账：这个月的计件、工资计算和备份从此不能再改，"
                                             "备份的工资表仍可恢复来查看和打印。")
                                  .arg(monthName(ym))
                            : QStringLiteral("%1已反结账（原因：%2），这个月又可以修改了。").arg(monthName(ym), reason);
    if (!tx.note().isEmpty())
        result.message += QLatin1Char('\n') + tx.note();
    return result;
}

}  // namespace

bool PayMonthArchived(QSqlDatabase db, const YearMonth& ym, QString* why)
{
    QString error;
    const qint64 archived =
        CountOf(db, QStringLiteral("SELECT count(*) FROM TPayBak WHERE YearMonth = ?"), {ym.text()}, &error);
    // CountOf signals a database error with a negative number, so this test comes before the one
    // for zero; otherwise a failed query would pass as "some rows".
    if (archived < 0) {
        *why = error;
        return false;
    }
    if (archived == 0) {
        *why = QStringLiteral("%1的工资表还没有备份，不能结账：请先计算、核对并备份这个月全部车间的工资表。")
                   .arg(monthName(ym));
        return false;
    }
    // The sheet of the month against its archive, row for row in both directions (every column the archive
    // copies; NULLs match NULLs).
    QStringList names;
    for (const QString& c : PayTableColumns())
        names << SqlName(c);
    const QString columns = names.join(QStringLiteral(", "));
    // %1 is the column list for both SELECTs, %2 the table whose rows are counted and %3 the table
    // they are looked up in. One amount changed on the sheet after archiving makes that row differ
    // both ways, so the refusal names 1 row on each side.
    const QString differ =
        QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM %2 WHERE YearMonth = ? EXCEPT SELECT %1 FROM %3"
                       " WHERE YearMonth = ?) d");
    const QVariantList months{ym.text(), ym.text()};
    const qint64 notArchived =
        CountOf(db, differ.arg(columns, QStringLiteral("TPay"), QStringLiteral("TPayBak")), months, &error);
    if (notArchived < 0) {
        *why = error;
        return false;
    }
    const qint64 onSheet =
        CountOf(db, QStringLiteral("SELECT count(*) FROM TPay WHERE YearMonth = ?"), {ym.text()}, &error);
    if (onSheet < 0) {
        *why = error;
        return false;
    }
    // A sheet without rows of this month is no contradiction, since it may hold another month by
    // now. Comparing anyway would count every archived row as missing from the sheet and block the
    // closing.
    const qint64 notOnSheet =
        onSheet == 0
            ? 0
            : CountOf(db, differ.arg(columns, QStringLiteral("TPayBak"), QStringLiteral("TPay")), months, &error);
    if (notOnSheet < 0) {
        *why = error;
        return false;
    }
    if (notArchived > 0 || notOnSheet > 0) {
        *why = QStringLiteral("%1的工资表与备份不一致（工资表上有 %2 行不在备份中，备份中有 %3 行不在工资表上），"
                              "不能结账：请备份这个月全部车间的工资表（或从备份恢复）后再结账。")
                   .arg(monthName(ym))
                   .arg(notArchived)
                   .arg(notOnSheet);
        return false;
    }
    return true;
}

MonthCloseResult CloseMonth(QSqlDatabase db, const QString& year, const QString& month, const QString& who)
{
    MonthCloseResult result;
    const std::optional<YearMonth> ym = YearMonth::parse(year, month, &result.message);
    if (!ym)
        return result;
    // Opened before the state is read, so that the checks and the insert belong to one
    // transaction.
    Savepoint tx(db, QStringLiteral("pw_close_month"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    QString error;
    // RefuseIfClosed can also answer true when MonthIsClosed does not confirm it; its own error
    // text is then shown in place of "already closed".
    if (RefuseIfClosed(db, *ym, &error)) {
        result.message = MonthIsClosed(db, *ym) ? QStringLiteral("%1已经结账了。").arg(monthName(*ym)) : error;
        return result;
    }
    if (!PayMonthArchived(db, *ym, &result.message))
        return result;
    return record(db, tx, *ym, true, who, {});
}

MonthCloseResult ReopenMonth(QSqlDatabase db, const QString& year, const QString& month, const QString& who,
                             const QString& reason)
{
    MonthCloseResult result;
    const std::optional<YearMonth> ym = YearMonth::parse(year, month, &result.message);
    if (!ym)
        return result;
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        result.message = QStringLiteral("反结账必须写明原因，没有反结账。");
        return result;
    }
    // Measured after trimming, so blanks around the reason do not count: 255 characters pass, 256
    // are refused before any savepoint is opened.
    if (why.size() > 255) {
        result.message = QStringLiteral("反结账的原因最多 255 个字（现在 %1 个），没有反结账。").arg(why.size());
        return result;
    }
    Savepoint tx(db, QStringLiteral("pw_reopen_month"));
    if (!tx.isActive()) {
        result.message = tx.error();
        return result;
    }
    QString error;
    if (!RefuseIfClosed(db, *ym, &error)) {
        result.message = QStringLiteral("%1没有结账，不用反结账。").arg(monthName(*ym));
        return result;
    }
    // Reopening needs a definite yes: RefuseIfClosed alone is not enough, and without
    // MonthIsClosed agreeing its error is returned and no row is written.
    if (!MonthIsClosed(db, *ym)) {
        result.message = error;
        return result;
    }
    return record(db, tx, *ym, false, who, why);
}

}  // namespace pw
