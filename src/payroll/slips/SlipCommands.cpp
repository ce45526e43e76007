/*
 * Runs the two command-line exports, pay strips and piece-work statements, from the argument list
 * to the written file. Both commands first pass their arguments through parseArgs, which fills a
 * SlipArgs or ends the run with an exit code. They then load the month inside the callback given
 * to WithDataFile, write a PDF or a workbook according to the pdf flag, and print the number of
 * documents on out. Messages, warnings and usage go to err, so out carries nothing but that
 * number.
 */
#include "payroll/slips/SlipCommands.h"

#include "payroll/slips/SlipDocuments.h"
#include "store/DataFile.h"
#include "store/YearMonth.h"

#include <QFileInfo>
#include <QSqlDatabase>

#include <functional>

namespace pw {

namespace {

struct SlipArgs {
    QString dataFile;
    QString yearMonth;
    QString outFile;
    bool pdf = false;
    // Zero stands for an option that was not given. parseArgs refuses ids below 1, so a typed id
    // cannot be mistaken for it.
    qint64 workshop = 0;
    qint64 employee = 0;
};

// Reads the arguments; returns -1 when they are fine, else the exit code (message on err).
int parseArgs(const QStringList& args, bool allowEmployee, const QString& usage, SlipArgs& a, QTextStream& err)
{
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        // An option that needs a value but comes last falls through to the "--" branch below and
        // ends in the usage text.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--out") && hasValue) {
            a.outFile = args.at(++i);
        } else if ((arg == QLatin1String("--workshop") || (allowEmployee && arg == QLatin1String("--employee")))
                   && hasValue) {
            bool ok = false;
            const qint64 id = args.at(++i).trimmed().toLongLong(&ok);
            if (!ok || id <= 0) {
                // The index has already moved on to the value, so args.at(i) quotes what was typed
                // after the option.
                err << (arg == QLatin1String("--workshop") ? QStringLiteral("车间编号必须是正整数: %1\n")
                                                           : QStringLiteral("员工编号必须是正整数: %1\n"))
                           .arg(args.at(i));
                return 2;
            }
            (arg == QLatin1String("--workshop") ? a.workshop : a.employee) = id;
        } else if (arg.startsWith(QLatin1String("--"))) {
            err << usage;
            return 2;
        } else {
            positional << arg;
        }
    }
    // Data file, year and month must be what remains, and one run may be narrowed to a workshop or
    // to an employee, not to both.
    if (positional.size() != 3 || a.outFile.isEmpty() || (a.workshop > 0 && a.employee > 0)) {
        err << usage;
        return 2;
    }
    // The data file is never overwritten, whatever name it is given by.
    if (QFileInfo(a.outFile).exists()
        && QFileInfo(a.outFile).canonicalFilePath() == QFileInfo(positional.at(0)).canonicalFilePath()) {
        // canonicalFilePath() resolves links and relative parts but is empty for a missing file.
        // The exists() test keeps a new output from matching a missing data file on two empty
        // strings.
        err << QStringLiteral("不能写入数据文件本身：%1\n").arg(a.outFile);
        return 1;
    }
    // Lower-casing lets "May.PDF" count as a PDF.
    const QString suffix = QFileInfo(a.outFile).suffix().toLower();
    if (suffix != QLatin1String("pdf") && suffix != QLatin1String("xlsx")) {
        err << QStringLiteral("输出文件必须是 .pdf 或 .xlsx: %1\n").arg(a.outFile);
        return 2;
    }
    a.pdf = suffix == QLatin1String("pdf");
    QString message;
    const std::optional<YearMonth> ym = YearMonth::parse(positional.at(1), positional.at(2), &message);
    if (!ym) {
        err << message << '\n';
        return 1;
    }
    a.dataFile = positional.at(0);
    a.yearMonth = ym->text();
    return -1;
}

}  // namespace

int RunPayslipsCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    SlipArgs a;
    const int bad = parseArgs(
        args, false,
        QStringLiteral("usage: piecework-cli payslips DATAFILE YEAR MONTH [--workshop ID] --out FILE.pdf|FILE.xlsx\n"),
        a, err);
    if (bad >= 0) {
        err.flush();
        return bad;
    }
    const int rc = WithDataFile(a.dataFile, QStringLiteral("pw_payslips"), err, [&](QSqlDatabase db) {
        PayStrips strips;
        QString message, warning;
        if (!LoadPayStrips(db, a.yearMonth, a.workshop, strips, &message, &warning)) {
            err << message << '\n';
            return 1;
        }
        // A warning is passed on without stopping the run or changing the exit code.
        if (!warning.isEmpty())
            err << warning << '\n';
        TerminalProgress progress;
        const bool ok = a.pdf ? WritePayStripsPdf(a.outFile, strips, &message, nullptr, &progress)
                              : WritePayStripsWorkbook(a.outFile, strips, &message);
        progress.end();
        if (!ok) {
            err << message << '\n';
            return 1;
        }
        out << strips.strips.size() << '\n';
        return 0;
    });
    out.flush();
    err.flush();
    return rc;
}

int RunStatementCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    SlipArgs a;
    const int bad = parseArgs(args, true,
                              QStringLiteral("usage: piecework-cli statement DATAFILE YEAR MONTH [--employee ID | "
                                             "--workshop ID] --out FILE.pdf|FILE.xlsx\n"),
                              a, err);
    if (bad >= 0) {
        err.flush();
        return bad;
    }
    const int rc = WithDataFile(a.dataFile, QStringLiteral("pw_statement"), err, [&](QSqlDatabase db) {
        PieceStatements statements;
        QString message;
        // At most one of the two ids is non-zero here, because parseArgs refuses them together.
        if (!LoadPieceStatements(db, a.yearMonth, StatementScope{a.employee, a.workshop}, statements, &message)) {
            err << message << '\n';
            return 1;
        }
        TerminalProgress progress;
        const bool ok = a.pdf ? WriteStatementsPdf(a.outFile, statements, &message, nullptr, &progress)
                              : WriteStatementsWorkbook(a.outFile, statements, &message, &progress);
        progress.end();
        if (!ok) {
            err << message << '\n';
            return 1;
        }
        // A statement enters at most one count: a worker missing from the sheet is counted in
        // notOnSheet and never in changed, even if stale. The file is already written, so both
        // remarks leave the exit code at 0.
        int changed = 0, notOnSheet = 0;
        for (const PieceStatement& s : statements.statements) {
            changed += s.onSheet && s.stale() ? 1 : 0;
            notOnSheet += s.onSheet ? 0 : 1;
        }
        if (changed > 0)
            err << QStringLiteral("%1 人的计件在工资计算之后有改动，明细与工资表不符（请重新计算工资）。\n")
                       .arg(changed);
        if (notOnSheet > 0)
            err << QStringLiteral("%1 人有本月计件，但不在工资表上。\n").arg(notOnSheet);
        out << statements.statements.size() << '\n';
        return 0;
    });
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
