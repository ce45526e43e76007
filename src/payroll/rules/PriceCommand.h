#pragma once
// The dated price of one procedure from the command line, on the rules of the styles screen:
//
//   piecework-cli rate DATAFILE --procedure ID --price P --from YEAR MONTH [--backpay-column N [--into YEAR MONTH]]
//
// Prints the procedure and its new price, then one line per month whose piece work the price reaches (its
// quantity, the amounts at the old and the new price, and for a closed month its back pay). A closed month is
// reached only with --backpay-column N: the difference goes to pay column N of the open month (--into, by default
// the month after the latest closed one). Exit status: 0 done, 1 refused or failed, 2 wrong usage.
#include <QStringList>
#include <QTextStream>

namespace pw {

int RunRateCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
