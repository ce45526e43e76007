#pragma once
// Bundles, tickets, badges and scan entry without a window:
//
//   piecework-cli bundles DATAFILE --style ID --per N [--quantity Q] [--color C] [--size S]
//   piecework-cli tickets DATAFILE --style ID [--bundle NO...] --out FILE.pdf
//   piecework-cli badges DATAFILE [--workshop ID] --out FILE.pdf
//   piecework-cli scan DATAFILE --year Y --month M [--day D] CODE...
//
// Each returns 0 done, 1 refused or failed (the reason on err; scan: any code refused), 2 wrong usage.
// bundles prints one line per bundle made (number, quantity, colour, size); tickets and badges the number of
// sheets or badges and of pages; scan one line per code, as the scan log shows it:
//   "工牌" TAB the worker, "登记" TAB the piece-work row's key TAB the line, or "拒绝" TAB the code TAB why.
#include <QStringList>
#include <QTextStream>

namespace pw {

int RunBundlesCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int RunTicketsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int RunBadgesCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int RunScanCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
