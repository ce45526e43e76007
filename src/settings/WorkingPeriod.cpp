/*
 * Keeps year and month as strings under the Pay key and fills blank ones from today's date on
 * reading, without writing the filled-in text back.
 */
#include "settings/WorkingPeriod.h"

#include "settings/RegistryStore.h"

#include <QDate>

namespace pw {

WorkingPeriod ReadWorkingPeriod()
{
    CreateRegKey(regkeys::Pay);  // the key is created by reading as well
    WorkingPeriod p;
    p.year = ReadRegString(QStringLiteral("Year"), regkeys::Pay);
    p.month = ReadRegString(QStringLiteral("Month"), regkeys::Pay);
    // Taken once, so both parts come from the same day: "2024-03-15" gives "2024" at 0 and "03" at
    // 5.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (p.year.trimmed().isEmpty())
        p.year = today.mid(0, 4);
    if (p.month.trimmed().isEmpty())
        p.month = today.mid(5, 2);
    return p;
}

void StoreWorkingPeriod(const QString& year, const QString& month)
{
    QString m = month;
    if (m.trimmed().size() == 1)
        m.prepend(QLatin1Char('0'));  // "3" -> "03"; " 3" -> "0 3", a blank padded like any other character
    if (!CreateRegKey(regkeys::Pay))
        return;
    WriteRegString(QStringLiteral("Year"), year, regkeys::Pay);
    WriteRegString(QStringLiteral("Month"), m, regkeys::Pay);
}

}  // namespace pw
