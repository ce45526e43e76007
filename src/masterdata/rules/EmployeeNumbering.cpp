#include "masterdata/rules/EmployeeNumbering.h"

#include <QSqlQuery>

#include <limits>

namespace pw {

std::optional<QString> EmployeeNoAfter(const QString& largestNo)
{
    QString number;
    if (largestNo.isEmpty()) {
        number = QStringLiteral("01");
    } else {
        // Digits only: a sign, a fraction or letters make it "not a number", and so does a number too large
        // to add 1 to.
        for (const QChar c : largestNo) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const qulonglong value = largestNo.toULongLong(&ok);
        if (!ok || value == std::numeric_limits<qulonglong>::max())
            return std::nullopt;
        number = QString::number(value + 1);
    }
    while (number.size() < 3)
        number.prepend(QLatin1Char('0'));
    return number;
}

std::optional<QString> NextEmployeeNo(QSqlDatabase db, const QVariant& groupId)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select Max(EmployeeNo) As EmployeeNoMax from TEmployee where GroupID=?")))
        return std::nullopt;
    q.addBindValue(groupId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return EmployeeNoAfter(q.value(0).toString());
}

}  // namespace pw
