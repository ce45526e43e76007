/*
 * Runs the board and worker commands: arguments are parsed, the data file is read, and the result
 * goes to a file or to the output stream. The parsing helpers return -1 to go on, or an exit code
 * that the command passes back unchanged. Once a board's arguments are accepted, the output format
 * decides the path: a workbook is loaded and written here, while pictures go to the chart writer
 * supplied by the caller. Messages go to the error stream, and both commands flush before
 * returning.
 */
#include "shopfloor/rules/ShopfloorCommands.h"

#include "shopfloor/rules/Board.h"
#include "shopfloor/rules/WorkerView.h"
#include "store/DataFile.h"

#include <QFileInfo>
#include <QSqlDatabase>

namespace pw {

namespace {

enum ExitCode { Ok = 0, Refused = 1, Usage = 2 };

const char* const kBoardUsage =
    "usage: piecework-cli board DATAFILE --style ID | --workshop ID [--year Y --month M] [--day D] [--money] "
    "--out FILE.png|FILE.pdf|FILE.xlsx\n";
const char* const kWorkerUsage = "usage: piecework-cli worker DATAFILE BADGE [--year Y --month M]\n";

// Year and month given as a pair, else the current month; -1 when fine.
int readMonth(const QString& year, const QString& month, YearMonth* result, QTextStream& err, const char* usage)
{
    // Only one of the two was given. The current year or month is not filled in for the other.
    if (year.isEmpty() != month.isEmpty()) {
        err << QString::fromUtf8(usage);
        return Usage;
    }
    if (year.isEmpty()) {
        const QDate today = QDate::currentDate();
        *result = YearMonth(today.year(), today.month());
        return -1;
    }
    QString message;
    const std::optional<YearMonth> ym = YearMonth::parse(year, month, &message);
    if (!ym) {
        err << message << '\n';
        return Refused;
    }
    *result = *ym;
    return -1;
}

}  // namespace

// Collects the options first and checks them afterwards, so their order does not matter. The
// fields of a may be partly filled when an exit code is returned.
int ParseBoardArgs(const QStringList& args, BoardArgs& a, QTextStream& err)
{
    const QString usage = QString::fromUtf8(kBoardUsage);
    QStringList positional;
    QString year, month, day;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Handled before the test for a following value, because this option takes none and may
        // stand last.
        if (arg == QLatin1String("--money")) {
            a.showMoney = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            positional << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            err << usage;
            return Usage;
        }
        const QString value = args.at(++i);
        if (arg == QLatin1String("--style") || arg == QLatin1String("--workshop")) {
            bool ok = false;
            const qint64 id = value.trimmed().toLongLong(&ok);
            // Zero is refused because the later checks take an id above 0 to mean that the option
            // was given.
            if (!ok || id <= 0) {
                err << QStringLiteral("%1 必须是正整数: %2\n").arg(arg, value);
                return Usage;
            }
            (arg == QLatin1String("--style") ? a.styleId : a.workshopId) = id;
        } else if (arg == QLatin1String("--year")) {
            year = value;
        } else if (arg == QLatin1String("--month")) {
            month = value;
        } else if (arg == QLatin1String("--day")) {
            day = value;
        } else if (arg == QLatin1String("--out")) {
            a.outFile = value;
        } else {
            err << QStringLiteral("未知的参数: %1\n").arg(arg) << usage;
            return Usage;
        }
    }
    // The comparison is true when both ids are given and when neither is, so exactly one of style
    // and workshop passes.
    if (positional.size() != 1 || a.outFile.isEmpty() || (a.styleId > 0) == (a.workshopId > 0)) {
        err << usage;
        return Usage;
    }
    a.dataFile = positional.at(0);
    // The month has to be settled before the day, which is checked against its length: day 31 is
    // refused for April.
    const int bad = readMonth(year, month, &a.month, err, kBoardUsage);
    if (bad >= 0)
        return bad;
    // Without a day the real date is used even if another month was asked for; the workshop loader
    // then leaves the today figures at 0.
    a.today = QDate::currentDate();
    if (!day.isEmpty()) {
        bool ok = false;
        const int d = day.trimmed().toInt(&ok);
        if (!ok || d < 1 || d > a.month.start().daysInMonth()) {
            err << QStringLiteral("%1 没有第 %2 日\n").arg(a.month.text(), day);
            return Refused;
        }
        a.today = QDate(a.month.year(), a.month.month(), d);
    }
    // Lower-cased first, so "Board.PNG" is accepted as a picture.
    const QString suffix = QFileInfo(a.outFile).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        a.format = BoardArgs::Format::Xlsx;
    else if (suffix == QLatin1String("png"))
        a.format = BoardArgs::Format::Png;
    else if (suffix == QLatin1String("pdf"))
        a.format = BoardArgs::Format::Pdf;
    else {
        err << QStringLiteral("输出文件必须是 .png、.pdf 或 .xlsx: %1\n").arg(a.outFile);
        return Usage;
    }
    // The data file is never overwritten, whatever name it is given by.
    if (QFileInfo::exists(a.outFile)
        && QFileInfo(a.outFile).canonicalFilePath() == QFileInfo(a.dataFile).canonicalFilePath()) {
        // Canonical paths resolve relative names and symbolic links, so those lead here too. The
        // output must exist before the comparison, since a missing file has an empty canonical
        // path and two missing files would look the same.
        err << QStringLiteral("不能写入数据文件本身：%1\n").arg(a.outFile);
        return Refused;
    }
    return -1;
}

int RunBoardCommand(const QStringList& args, QTextStream& out, QTextStream& err, const BoardChartWriter& drawCharts)
{
    BoardArgs a;
    int rc = ParseBoardArgs(args, a, err);
    if (rc < 0) {
        if (a.format != BoardArgs::Format::Xlsx) {
            // The writer gets the raw arguments besides the parsed ones, so it can pass the same
            // command on to another program.
            rc = drawCharts(a, args, out, err);
        } else {
            rc = ReadDataFile(a.dataFile, QStringLiteral("pw_board"), err, [&](QSqlDatabase db) {
                QString message;
                bool ok = false;
                if (a.styleId > 0) {
                    StyleBoard board;
                    // The workbook is written only after a successful load, so an unknown style
                    // leaves an existing output file untouched.
                    ok = LoadStyleBoard(db, a.styleId, a.month, board, &message)
                         && WriteBoardWorkbook(a.outFile, board, &message);
                } else {
                    WorkshopBoard board;
                    ok = LoadWorkshopBoard(db, a.workshopId, a.month, a.today, board, &message)
                         && WriteBoardWorkbook(a.outFile, board, a.showMoney, &message);
                }
                if (!ok) {
                    err << message << '\n';
                    return int(Refused);
                }
                out << a.outFile << '\n';
                return int(Ok);
            });
        }
    }
    out.flush();
    err.flush();
    return rc;
}

int RunWorkerCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QStringList positional;
    QString year, month;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // A month option standing last has no value, fails this test and ends in the usage message
        // below. A lone "--" or a text with a single dash is kept as a positional argument.
        if ((arg == QLatin1String("--year") || arg == QLatin1String("--month")) && i + 1 < args.size())
            (arg == QLatin1String("--year") ? year : month) = args.at(++i);
        else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            err << QString::fromUtf8(kWorkerUsage);
            err.flush();
            return Usage;
        } else
            positional << arg;
    }
    if (positional.size() != 2) {
        err << QString::fromUtf8(kWorkerUsage);
        err.flush();
        return Usage;
    }
    // Only a starting value: readMonth replaces it whenever it returns -1, and otherwise it is not
    // used.
    YearMonth ym(2000, 1);
    int rc = readMonth(year, month, &ym, err, kWorkerUsage);
    if (rc < 0)
        rc = ReadDataFile(positional.at(0), QStringLiteral("pw_worker"), err, [&](QSqlDatabase db) {
            WorkerView view;
            QString message;
            // Every kind of refusal ends the same way here, with its message and exit code 1; the
            // view is printed only when there is none.
            if (LoadWorkerView(db, positional.at(1), ym, view, &message) != BadgeRefusal::None) {
                err << message << '\n';
                return int(Refused);
            }
            out << WorkerViewText(view);
            return int(Ok);
        });
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
