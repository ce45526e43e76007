#pragma once
// The overtime kind of a piece-work row (normal, 延长工作时间, 休息日, 法定节假日) and the office's calendar of rest
// days and holidays that presets it. Kept beside TTaskList (TTaskKind, TCalendar): a row without a kind of its own
// is normal. No widgets.
#include "payroll/rules/PayRules.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

namespace pw {

// Within the caller's transaction: the row's kind as given (kept also when normal, so that a later save does not
// preset it again).
bool StoreTaskKind(QSqlDatabase db, qint64 taskListId, OvertimeKind kind, QString* message);
// Within the caller's transaction: a row without a kind of its own gets its day's kind from the calendar (a rest
// day or a holiday); a row of an ordinary day, or one whose kind was given, is left as it is.
bool PresetTaskKind(QSqlDatabase db, qint64 taskListId, QString* message);
// The row's kind; normal when none is kept.
std::optional<OvertimeKind> TaskKindOf(QSqlDatabase db, qint64 taskListId, QString* message);

// The calendar: a day marked rest day or holiday, or normal again (the mark removed).
bool StoreCalendarDay(QSqlDatabase db, const QDate& day, OvertimeKind kind, QString* message);
struct CalendarDay {
    QDate day;
    OvertimeKind kind = OvertimeKind::Normal;
};
// The marked days from `from` to `to` inclusive, in order.
bool ReadCalendar(QSqlDatabase db, const QDate& from, const QDate& to, QVector<CalendarDay>& days, QString* message);
// The kind the calendar gives a day: rest day, holiday, or normal when the day is not marked.
std::optional<OvertimeKind> CalendarKind(QSqlDatabase db, const QDate& day, QString* message);

}  // namespace pw
