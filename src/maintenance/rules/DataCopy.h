#pragma once
// Moving a whole factory between two databases: a data file to a server, a server to a data file, or one file to
// another. Every table's rows with their keys, and the key counters, so that no key is ever handed out twice.
#include "store/Progress.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace pw {

// Copies every table of src into dst. dst must hold no working data yet (no workshop, employee, style, process,
// piece work or pay row: a new data file or a server database just made ready); its dictionary and pay titles
// are replaced by src's. Reads src in one snapshot and writes dst in one transaction that commits only when the
// copy agrees with src: the row count of every table, the key counters, and each month's piece-work and pay
// totals. False with *error (dst unchanged) otherwise. progress gets one line per table as it is copied; job hears
// of every batch of rows, and cancelled there the copy stops with dst unchanged (*error is CancelledText()).
bool CopyData(QSqlDatabase src, QSqlDatabase dst, QString* error,
              const std::function<void(const QString&)>& progress = {}, Progress* job = nullptr);

// piecework-cli copy SRC DST: SRC and DST are data files or server URLs; a DST file that does not exist yet is
// made from the initial database (initialDbPath) first, a server database must have been made ready by `init`.
int RunCopyCommand(const QStringList& args, const QString& initialDbPath, QTextStream& out, QTextStream& err);

}  // namespace pw
