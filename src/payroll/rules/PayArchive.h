#pragma once
// Archive and restore of pay sheets between TPay and TPayBak, by month and workshop. No widgets: the pay
// screen asks for confirmation and re-applies its column setup around the restore.
#include <QSqlDatabase>
#include <QString>

namespace pw {

// The workshop that archive and restore act on until one is chosen: the first workshop of TGroup in
// key order, 0 when there is none.
qint64 FirstWorkshopId(QSqlDatabase db);

struct PayArchiveResult {
    bool ok = false;  // the operation was carried out
    int rows = 0;     // rows copied
    QString message;  // "处理完成：…" with the rows of each workshop, or why nothing changed
};

// Replaces the archive of month year-month (and workshop groupId when above 0; 0 = the whole month)
// with the sheet's rows of that month and workshop, in one transaction. When the sheet holds no such rows
// the archive is left as it is and the operation is refused with a message.
PayArchiveResult ArchivePaySheet(QSqlDatabase db, const QString& year, const QString& month, qint64 groupId);

// Fills the sheet with the archived rows of month year-month (and workshop groupId when above 0), in one
// transaction. When the sheet holds that month (and no other), one workshop's restore replaces only that
// workshop's rows; otherwise the whole sheet is emptied first. A month never archived leaves the sheet
// without those rows and still reports "处理完成" (saying there was no archive).
PayArchiveResult RestorePaySheet(QSqlDatabase db, const QString& year, const QString& month, qint64 groupId);

}  // namespace pw
