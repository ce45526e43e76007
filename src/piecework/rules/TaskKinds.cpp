/*
 * Keeps overtime kinds in two side tables, TTaskKind for piece-work rows and TCalendar for marked
 * days. In both, a missing record reads as normal. PresetTaskKind joins the two: it takes the
 * row's date, asks CalendarKind for that day and passes a rest day or holiday on to StoreTaskKind.
 * Failures come back as false or an empty optional, with the text in message when the caller gave
 * one. StoreCalendarDay opens its own savepoint, while the writers of TTaskKind rely on the
 * caller's transaction.
 */
#include "piecework/rules/TaskKinds.h"

#include "store/DatabaseError.h"
#include "store/Savepoint.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

namespace {

// Values bind by position, so the order of params must follow the question marks in sql.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& params, QString* message)
{
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (q.exec())
        return true;
    if (message)
        *message = DatabaseErrorText(q.lastError());
    return false;
}

// The range test comes before the cast, so a stored -1, or kOvertimeKinds itself, reads as Normal
// instead of becoming an enum value that does not exist.
OvertimeKind kindOf(const QVariant& v)
{
    const int k = v.toInt();
    return k >= 0 && k < kOvertimeKinds ? OvertimeKind(k) : OvertimeKind::Normal;
}

// The ISO form, such as 2027-03-05, sorts as text in date order, which the range and the ORDER BY
// in ReadCalendar need when days are compared as text.
QString dayText(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

}  // namespace

// Tries the update first and inserts only when it touched no record. Between the two statements
// the record is missing, which is why both belong in the caller's transaction.
bool StoreTaskKind(QSqlDatabase db, qint64 taskListId, OvertimeKind kind, QString* message)
{
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("UPDATE TTaskKind SET Kind = ? WHERE TaskListID = ?"), {int(kind), taskListId}, message))
        return false;
    if (q.numRowsAffected() > 0)
        return true;
    QSqlQuery ins(db);
    return run(ins, QStringLiteral("INSERT INTO TTaskKind (TaskListID, Kind) VALUES (?, ?)"), {taskListId, int(kind)},
               message);
}

bool PresetTaskKind(QSqlDatabase db, qint64 taskListId, QString* message)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The LEFT JOIN returns the piece-work row even when it has no kind. The test below looks at
    // the record's key and not at Kind, so a stored normal also counts as given.
    if (!run(q,
             QStringLiteral("SELECT t.YearMonth, t.Day, k.TaskKindID FROM TTaskList t"
                            " LEFT JOIN TTaskKind k ON k.TaskListID = t.TaskListID WHERE t.TaskListID = ?"),
             {taskListId}, message))
        return false;
    if (!q.next() || !q.value(2).isNull())
        return true;  // no such row, or its kind was given
    const QString ym = q.value(0).toString();
    // The month is cut by position: "2027-03" gives 2027 from the first four characters and 3 from
    // the two after the separator. An empty day becomes 0 and makes the date invalid, as does day
    // 31 in April; such a row is left without a kind.
    const QDate day(ym.left(4).toInt(), ym.mid(5, 2).toInt(), q.value(1).toInt());
    if (!day.isValid())
        return true;
    const std::optional<OvertimeKind> kind = CalendarKind(db, day, message);
    if (!kind)
        return false;
    // An ordinary day stays without a row, so that marking the day later still presets the row's next save.
    return *kind == OvertimeKind::Normal || StoreTaskKind(db, taskListId, *kind, message);
}

// An empty optional means that the query failed, not that the row has no kind.
std::optional<OvertimeKind> TaskKindOf(QSqlDatabase db, qint64 taskListId, QString* message)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT Kind FROM TTaskKind WHERE TaskListID = ?"), {taskListId}, message))
        return std::nullopt;
    return q.next() ? kindOf(q.value(0)) : OvertimeKind::Normal;
}

bool StoreCalendarDay(QSqlDatabase db, const QDate& day, OvertimeKind kind, QString* message)
{
    if (!day.isValid()) {
        if (message)
            *message = QStringLiteral("日期无效，未作改动。");
        return false;
    }
    if (kind == OvertimeKind::Extended) {
        if (message)
            *message = QStringLiteral("日历只标记休息日和法定节假日；延长工作时间在计件记录上标明，未作改动。");
        return false;
    }
    // The early returns below leave the savepoint uncommitted, so a failed insert after the update
    // leaves the calendar as it was.
    Savepoint tx(db, QStringLiteral("pw_calendar_day"));
    if (!tx.isActive()) {
        if (message)
            *message = tx.error();
        return false;
    }
    QSqlQuery q(db);
    // Normal is stored as the absence of a mark. Removing a mark that does not exist deletes
    // nothing and still succeeds.
    if (kind == OvertimeKind::Normal) {
        if (!run(q, QStringLiteral("DELETE FROM TCalendar WHERE Day = ?"), {dayText(day)}, message))
            return false;
    } else {
        if (!run(q, QStringLiteral("UPDATE TCalendar SET DayKind = ? WHERE Day = ?"), {int(kind), dayText(day)},
                 message))
            return false;
        if (q.numRowsAffected() == 0) {
            QSqlQuery ins(db);
            if (!run(ins, QStringLiteral("INSERT INTO TCalendar (Day, DayKind) VALUES (?, ?)"),
                     {dayText(day), int(kind)}, message))
                return false;
        }
    }
    if (!tx.commit()) {
        if (message)
            *message = tx.error();
        return false;
    }
    return true;
}

bool ReadCalendar(QSqlDatabase db, const QDate& from, const QDate& to, QVector<CalendarDay>& days, QString* message)
{
    // Cleared before the query, so a failed read leaves an empty list and not the days of an
    // earlier call.
    days.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT Day, DayKind FROM TCalendar WHERE Day >= ? AND Day <= ? ORDER BY Day"),
             {dayText(from), dayText(to)}, message))
        return false;
    while (q.next())
        days.push_back({QDate::fromString(q.value(0).toString().left(10), Qt::ISODate), kindOf(q.value(1))});
    return true;
}

std::optional<OvertimeKind> CalendarKind(QSqlDatabase db, const QDate& day, QString* message)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT DayKind FROM TCalendar WHERE Day = ?"), {dayText(day)}, message))
        return std::nullopt;
    return q.next() ? kindOf(q.value(0)) : OvertimeKind::Normal;
}

}  // namespace pw
