#pragma once
// The production board and a worker's own month without a window:
//
//   piecework-cli board DATAFILE --style ID | --workshop ID [--year Y --month M] [--day D] [--money]
//                       --out FILE.png|FILE.pdf|FILE.xlsx
//   piecework-cli worker DATAFILE BADGE [--year Y --month M]
//
// The board's figures go to a workbook here; its charts (.png, .pdf) are drawn by the charting program
// piecework-board, which takes the same arguments: drawing charts needs the widget library, which the
// command-line companion never loads. --day names today's day (default: today); --money adds the amounts.
#include "store/YearMonth.h"

#include <QDate>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace pw {

struct BoardArgs {
    QString dataFile;
    qint64 styleId = 0;
    qint64 workshopId = 0;
    YearMonth month{2000, 1};
    QDate today;
    bool showMoney = false;
    QString outFile;
    enum class Format { Xlsx, Png, Pdf } format = Format::Xlsx;
};

// Returns -1 when the arguments are fine, else the exit code (message on err).
int ParseBoardArgs(const QStringList& args, BoardArgs& a, QTextStream& err);

// Draws the charts of the parsed arguments into a.outFile; returns the exit code.
using BoardChartWriter =
    std::function<int(const BoardArgs& a, const QStringList& args, QTextStream& out, QTextStream& err)>;

// Return 0 done, 1 refused or failed (message on err), 2 wrong usage. The workbook is written here; pictures go
// to drawCharts.
int RunBoardCommand(const QStringList& args, QTextStream& out, QTextStream& err, const BoardChartWriter& drawCharts);
int RunWorkerCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace pw
