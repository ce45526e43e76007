#pragma once
// Numbering of new employees within their workshop.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace pw {

// The number proposed for a new employee of the workshop: the largest EmployeeNo of the workshop's rows (those
// who have left included) in text order, read as a number, plus 1; "001" for an empty workshop; at least three
// characters ("009" -> "010", "999" -> "1000", "99" and "100" stored -> "100" again).
// Nothing (std::nullopt) when the largest number is not a number ("A12") or the database fails: the new
// employee's number then stays empty, without a message.
std::optional<QString> NextEmployeeNo(QSqlDatabase db, const QVariant& groupId);

// The numbering step on its own: the number that follows largestNo (empty: the workshop has no number yet).
std::optional<QString> EmployeeNoAfter(const QString& largestNo);

}  // namespace pw
