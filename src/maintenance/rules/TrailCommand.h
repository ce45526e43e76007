#pragma once
// The trail without a window:
//
//   piecework-cli audit DATAFILE [--year Y --month M] [--employee ID] [--style ID] [--person NAME] [--out F.xlsx]
//       one line per entry (or the entries as a workbook); --verify instead checks every seal and exits 1
//       naming the first entry changed outside the program.
#include "store/Trail.h"

#include <QStringList>
#include <QTextStream>

namespace pw {

// What a table's entries are about, as the office calls it ("TTaskList" → "计件"); other names as given.
QString TrailTableCaption(const QString& table);

// The entries as the screen and the workbook show them: the columns' captions, and one entry's cells.
QStringList TrailColumnCaptions();
QStringList TrailEntryCells(const TrailEntry& entry);

// Writes the entries as a workbook of one sheet; false with *error.
bool WriteTrailWorkbook(const QVector<TrailEntry>& entries, const QString& path, QString* error);

// args are the arguments after "audit". Exit status: 0 done (the trail whole), 1 refused, failed or altered,
// 2 wrong usage.
int RunAuditCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
