// piecework-cli: the command-line companion of the program, sharing its data-file code.
//
//   piecework-cli init DATAFILE        a new data file, made as the first run makes it (run without
//                                      arguments for every command)
//   piecework-cli query DATAFILE SQL   one statement on a data file opened exactly as the program opens it
//
// Exit codes: 0 done, 1 refused or failed (message on stderr), 2 wrong usage.
// Commands are rows of the table in commands(); a new command is one function and one row.
#include "app/CliHooks.h"
#include "exchange/rules/ExcelExport.h"
#include "exchange/rules/GridContent.h"
#include "exchange/rules/ImportCommands.h"
#include "maintenance/rules/DataCopy.h"
#include "maintenance/rules/MaintenanceCommands.h"
#include "maintenance/rules/TrailCommand.h"
#include "masterdata/inputcode/InputCodeCommand.h"
#include "payroll/rules/PayCommands.h"
#include "payroll/rules/PayExportCommand.h"
#include "payroll/rules/PayRuleCommands.h"
#include "payroll/rules/PaySheetPrint.h"
#include "payroll/rules/PriceCommand.h"
#include "payroll/slips/SlipCommands.h"
#include "piecework/bundles/BundleCommands.h"
#include "piecework/rules/TaskCommand.h"
#include "shopfloor/rules/ShopfloorCommands.h"
#include "store/DataFileOnly.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/DatabaseError.h"
#include "store/DriverMessages.h"
#include "store/Progress.h"
#include "store/Server.h"
#include "workbook/TypedValue.h"
#include "ui/core/FontFallback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace {

// What a finished process returns. A runner may also return a negative number, which is not listed
// here: main turns it into the usage text and exit code 2.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

// Writes UTF-8 whatever the locale, and by length, so a NUL character inside a value does not cut
// the output short.
void out(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

// The same for stderr, which keeps messages out of the tab-separated rows a script reads from
// stdout.
void err(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

// The initial database beside the program; PW_INIDATA names another one (tests).
QString initialDatabase()
{
    // An empty PW_INIDATA counts as unset, so the file beside the program is used then.
    const QString env = qEnvironmentVariable("PW_INIDATA");
    if (!env.isEmpty())
        return env;
    // applicationDirPath needs the application object, so this may be called only after main has
    // made it.
    return QDir(QCoreApplication::applicationDirPath()).filePath(pw::InitialDatabaseName);
}

// A server's password asked on the terminal with echo off; none when no terminal is there (a script gets the
// login refused message instead of hanging).
bool askPasswordOnTerminal(const QString& question, QString* password)
{
    // The controlling terminal is opened by name rather than through stdin, so the question still
    // reaches the user when stdin or stdout is redirected. Without a terminal the open fails and
    // no password is given.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return false;
    const int fd = fileno(tty);
    termios saved{};
    // The saved settings are put back only if they could be read; otherwise the terminal's mode is
    // left alone throughout.
    const bool quiet = tcgetattr(fd, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops what was typed before the question, so stray earlier keys do not
        // become part of the password.
        tcsetattr(fd, TCSAFLUSH, &noEcho);
    }
    const QByteArray q = question.toUtf8();
    std::fwrite(q.constData(), 1, size_t(q.size()), tty);
    // The stream is open for both reading and writing, and C requires a flush between a write and
    // the following read. It also makes the question appear before the wait.
    std::fflush(tty);
    QByteArray line;
    // Bytes are collected up to the newline or end of input and decoded together afterwards, so a
    // character of several UTF-8 bytes stays whole.
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';)
        line.append(char(c));
    if (quiet)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // With echo off the user's own Enter did not move the cursor, so the line is ended here.
    std::fputc('\n', tty);
    std::fclose(tty);
    *password = QString::fromUtf8(line);
    // Overwrites the typed bytes before the buffer is released. The decoded copy in *password
    // belongs to the caller.
    line.fill('\0');
    // An empty answer counts as no password given.
    return !password->isEmpty();
}

// NULL as an empty field; numbers in their shortest exact form (Qt's QVariant text of a double).
// A value as the screens show it: a real number in plain digits, to 15 significant ones.
QString cell(const QVariant& v)
{
    // Tested before the type, since a NULL of a real-number column still carries the type Double
    // and would otherwise print as 0.
    if (v.isNull())
        return QString();
    // Only floating-point values go through NumberText; integers, text and the rest take Qt's own
    // conversion below.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return pw::NumberText(v.toDouble());
    return v.toString();
}

// A server database (created empty by its administrator, owned by the role of the URL) made ready: the
// tables and rows of the initial database; then opened as the program opens it.
int initServer(const QString& url)
{
    // The set-up runs on a connection of its own name, apart from the main connection that is
    // opened afterwards as a check.
    const QString name = QStringLiteral("pw_init");
    QString error;
    bool ok;
    {
        // The block ends the life of this handle before CloseDataFile is called: Qt expects no
        // handle or query to be in use when a connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The tables are made only if the connection succeeded, and error then holds the message
        // of whichever step failed.
        ok = pw::ConnectToServer(db, url, &error) && pw::InitServerDatabase(db, &error);
    }
    pw::CloseDataFile(name);
    // Tries the prepared database the way the program will open it, and only if the set-up
    // succeeded, so an earlier error message is not overwritten.
    ok = ok && pw::OpenDataFile(url, pw::MainConnectionName, &error);
    pw::CloseDataFile(pw::MainConnectionName);
    if (!ok) {
        err(error + QLatin1Char('\n'));
        return Failed;
    }
    pw::ServerAddress address;
    // The error argument is null because this same URL has already served to connect twice;
    // parsing it here only yields the text to display.
    pw::ParseServerUrl(url, &address, nullptr);
    out(address.display() + QLatin1Char('\n'));
    return Ok;
}

// Chooses between the two targets: a server URL goes to initServer, anything else is taken as a
// file path. On success both print what was made ready, on one line.
int cmdInit(const QStringList& args)
{
    const QString path = args.at(0);
    if (pw::IsServerUrl(path))
        return initServer(path);
    // An existing file is refused before anything is written, so running init twice on one path
    // leaves the first data file as it was and exits 1.
    if (QFileInfo::exists(path)) {
        err(QStringLiteral("%1 已存在，未作改动\n").arg(path));
        return Failed;
    }
    QString message;
    if (!pw::EnsureDataFile(path, initialDatabase(), &message)) {
        err(message + QLatin1Char('\n'));
        return Failed;
    }
    QString error;
    // The new file is opened once and closed again, so init reports success only for a file that
    // the program's own opening code accepts.
    const bool ok = pw::OpenDataFile(path, pw::MainConnectionName, &error);
    pw::CloseDataFile(pw::MainConnectionName);
    if (!ok) {
        err(error + QLatin1Char('\n'));
        return Failed;
    }
    out(path + QLatin1Char('\n'));
    return Ok;
}

// Runs one statement and prints by its kind: a select gives a header line and rows, any other
// statement the number of rows affected. Every path closes the main connection, also after a
// failed opening.
int cmdQuery(const QStringList& args)
{
    QString error;
    if (!pw::OpenDataFile(args.at(0), pw::MainConnectionName, &error)) {
        pw::CloseDataFile(pw::MainConnectionName);
        err(error + QLatin1Char('\n'));
        return Failed;
    }
    int rc = Ok;
    {
        QSqlQuery q(QSqlDatabase::database(pw::MainConnectionName));
        // Rows are read once, from first to last, so Qt need not keep earlier ones in memory. This
        // has to be set before exec to take effect.
        q.setForwardOnly(true);
        bool done = false;
        {
            // The guard exists for the exec call alone; done is declared outside the block so that
            // the outcome outlives it. A statement refused under the guard is recognised below and
            // gets its own message instead of the engine's.
            const pw::DataFileOnly dataFileOnly(QSqlDatabase::database(pw::MainConnectionName));
            done = q.exec(args.at(1));
        }
        if (!done) {
            const QSqlError e = q.lastError();
            err((pw::IsRefusedOutsideDataFile(e) ? pw::RefusedOutsideDataFileMessage() : pw::DatabaseErrorText(e))
                + QLatin1Char('\n'));
            rc = Failed;
        } else if (q.isSelect()) {
            // Taken from the record rather than from a row, so the header is printed even when the
            // select finds nothing.
            const QSqlRecord rec = q.record();
            QStringList header;
            // PostgreSQL folds unquoted column names to lower case, so a server's names go through
            // ResultColumnCase with the text of the statement. A data file's names are printed as
            // they come.
            const bool server = pw::IsServerConnection(QSqlDatabase::database(pw::MainConnectionName));
            for (int i = 0; i < rec.count(); ++i)
                header << (server ? pw::ResultColumnCase(rec.fieldName(i), args.at(1)) : rec.fieldName(i));
            out(header.join(QLatin1Char('\t')) + QLatin1Char('\n'));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < rec.count(); ++i)
                    row << cell(q.value(i));
                out(row.join(QLatin1Char('\t')) + QLatin1Char('\n'));
            }
            // next() returns false at the end of the rows and also on an error, so the two are
            // told apart here. Rows already printed stay on stdout; exit code 1 tells a script
            // that the result is incomplete.
            if (q.lastError().isValid()) {
                const QSqlError e = q.lastError();
                err(pw::DatabaseErrorText(e) + QLatin1Char('\n'));
                rc = Failed;
            }
        } else {
            out(QString::number(q.numRowsAffected()) + QLatin1Char('\n'));
        }
    }
    // Called after the block above, when the query that used the connection has been destroyed.
    pw::CloseDataFile(pw::MainConnectionName);
    return rc;
}

// export DATAFILE SQL --title TITLE --out FILE.xlsx: the grid export of a query, written and not opened.
int cmdExport(const QStringList& args)
{
    // Options come in pairs after the data file and the statement, hence the start at index 2.
    // Their order is free, a repeated option takes its last value, and an unknown one returns -1
    // before the data file is opened.
    QString title, outPath;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--title"))
            title = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--out"))
            outPath = args.at(i + 1);
        else
            return -1;
    }
    // Catches an option without its value. With five arguments the loop reads the pair at 2 and 3,
    // then stops at 4 because 5 < 5 is false; the odd count reveals the leftover. A missing title
    // is accepted and stays empty, a missing --out is not.
    if (outPath.isEmpty() || args.size() % 2 != 0)
        return -1;
    QString error;
    if (!pw::OpenDataFile(args.at(0), pw::MainConnectionName, &error)) {
        pw::CloseDataFile(pw::MainConnectionName);
        err(error + QLatin1Char('\n'));
        return Failed;
    }
    int rc = Ok;
    {
        // The data set lives inside this block so that it is gone before the connection is closed
        // below.
        pw::DataSet ds(QSqlDatabase::database(pw::MainConnectionName));
        ds.setQuery(args.at(1));
        if (!ds.open()) {
            err(ds.lastError() + QLatin1Char('\n'));
            rc = Failed;
        } else {
            // Progress is shown during the writing and ended before either the error message or
            // the row count is printed, so that they do not mix.
            pw::TerminalProgress shown;
            const bool written =
                pw::WriteGridWorkbook(outPath, pw::GridContentFromDataSet(ds, {}), title, &error, nullptr, {}, &shown);
            shown.end();
            if (!written) {
                err(error + QLatin1Char('\n'));
                rc = Failed;
            } else {
                out(QString::number(ds.recordCount()) + QLatin1Char('\n'));
            }
        }
    }
    pw::CloseDataFile(pw::MainConnectionName);
    return rc;
}

// Commands of the other folders write to streams; init and query write straight to stdout/stderr.
QTextStream& stdOut()
{
    // Made on first use and shared by the streamed commands. It has a buffer of its own, separate
    // from the one behind out(), so a command should keep to one of the two ways; cmdExport and
    // usage() use out() and err() as well.
    static QTextStream stream(stdout);
    return stream;
}

// The counterpart for messages, flushed together with stdOut() by streamed().
QTextStream& stdErr()
{
    static QTextStream stream(stderr);
    return stream;
}

using Runner = std::function<int(const QStringList& args)>;

// One row of the command table. main checks the argument count against minArgs and maxArgs before
// calling run, so a runner may index the first minArgs arguments without a test. A negative result
// from run means wrong usage.
struct Command {
    const char* name;
    int minArgs;  // arguments after the command name
    int maxArgs;  // -1: any number
    const char* synopsis;
    const char* help;
    Runner run;
};

// Turns a command that writes to two streams into a Runner. Both streams are flushed before the
// result is returned, so the output is already out when main announces the "finished" step.
Runner streamed(std::function<int(const QStringList&, QTextStream&, QTextStream&)> run)
{
    return [run](const QStringList& args) {
        const int rc = run(args, stdOut(), stdErr());
        stdOut().flush();
        stdErr().flush();
        return rc;
    };
}

// The compaction's steps as the kill log names them.
const char* CompactionStepName(pw::CompactionStep step)
{
    // There is no default case; a step not listed here falls through to the general name after the
    // switch, so the caller gets a valid string for any value.
    switch (step) {
    case pw::CompactionStep::CheckDataFile:
        return "compaction-check";
    case pw::CompactionStep::CloseConnections:
        return "compaction-close";
    case pw::CompactionStep::LockDataFile:
        return "compaction-lock";
    case pw::CompactionStep::Compact:
        return "compaction-vacuum";
    case pw::CompactionStep::FoldLog:
        return "compaction-fold-log";
    }
    return "compaction-step";
}

// Lets several table rows share RunPayCommand, which is told the command by name. Only the pointer
// is captured, so the name must outlive the table; the rows pass string literals.
Runner payCommand(const char* name)
{
    return streamed([name](const QStringList& args, QTextStream& o, QTextStream& e) {
        return pw::RunPayCommand(QString::fromLatin1(name), args, o, e);
    });
}

// The same binding for RunPayRuleCommand, which serves payrules, employee-pay, attendance and
// tax-sheet. The name passed must match the row's own, since main's lookup and this dispatch are
// separate.
Runner payRuleCommand(const char* name)
{
    return streamed([name](const QStringList& args, QTextStream& o, QTextStream& e) {
        return pw::RunPayRuleCommand(QString::fromLatin1(name), args, o, e);
    });
}

// The same binding for the two import commands.
Runner importCommand(const char* name)
{
    return streamed([name](const QStringList& args, QTextStream& o, QTextStream& e) {
        return pw::RunImportCommand(QString::fromLatin1(name), args, o, e);
    });
}

// The board's pictures come from the charting program beside this one (it links the widgets, this one never
// does), run with the same arguments.
int drawBoardCharts(const pw::BoardArgs&, const QStringList& args, QTextStream& o, QTextStream& e)
{
    // The parsed board arguments are left unused: the charting program receives the raw ones and
    // reads them itself, so both programs have to accept the same syntax.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("piecework-board"));
    // Tested beforehand so that a missing program gives a message with its path.
    if (!QFileInfo(program).isExecutable()) {
        e << QStringLiteral("找不到绘图程序 %1：看板图片由它绘制（.xlsx 不需要它）\n").arg(program);
        return 1;
    }
    QProcess p;
    p.start(program, args);
    // Waits without a time limit, as a large drawing may exceed Qt's default of 30 seconds. A
    // program that could not be started also makes the wait return false and ends up here.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) {
        e << QStringLiteral("绘图程序没有正常结束：%1\n").arg(p.errorString());
        return 1;
    }
    // The output is passed on in one go after the program has ended, and its exit code becomes
    // that of the board command.
    o << QString::fromUtf8(p.readAllStandardOutput());
    e << QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

// The table is built on the first call and kept for the life of the process. main compares names
// from the top and takes the first match, so a name should occur once. The texts contain Chinese
// and are read as UTF-8 in usage().
const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"init", 1, 1, "init DATAFILE|URL",
         "makes a new data file from the initial database, as the first run does; or makes an empty server "
         "database (postgresql://…) ready",
         cmdInit},
        {"query", 2, 2, "query DATAFILE SQL",
         "runs one statement; prints a tab-separated header and rows, or the number of rows changed", cmdQuery},
        {"export", 4, 6, "export DATAFILE SQL --title TITLE --out FILE.xlsx",
         "writes the query's columns and rows as the grid export does; prints the number of rows", cmdExport},
        {"inputcode", 1, -1, "inputcode [--employee] NAME...",
         "prints the four input codes of each name (py, wb, pyj, wbj); --employee: as an employee's name",
         streamed(
             [](const QStringList& args, QTextStream& o, QTextStream&) { return pw::RunInputCodeCommand(args, o); })},
        {"add-task", 1, -1,
         "add-task DATAFILE --employee ID --style ID --procedure ID --quantity Q --year Y --month M [--day D] "
         "[--kind normal|extended|restday|holiday]",
         "saves one piece-work row with the allocation check (of the overtime kind given, else the calendar's for "
         "its day); prints its key and stored quantity",
         streamed(pw::RunAddTaskCommand)},
        {"calendar", 1, 4, "calendar DATAFILE [YEAR] | calendar DATAFILE set YYYY-MM-DD restday|holiday|normal",
         "lists the days marked rest day (休息日) or holiday (法定节假日), or marks one; piece work of a marked day "
         "takes its overtime kind",
         streamed(pw::RunCalendarCommand)},
        {"compact", 1, 1, "compact DATAFILE",
         "compacts the data file in place, in one transaction of the database engine; refused while another "
         "program has it open",
         streamed([](const QStringList& args, QTextStream& o, QTextStream& e) {
             // Each compaction step is only reported to the hook under its log name; the callback
             // answers true every time.
             return pw::RunCompactCommand(args, o, e, [](pw::CompactionStep step, const QString&) {
                 pw::CliStep(CompactionStepName(step));
                 return true;
             });
         })},
        {"copy", 2, 2, "copy SRC DST",
         "copies a whole factory between data files and server databases (keys and counters as they are), checked "
         "before it is kept; DST holds no data yet",
         streamed([](const QStringList& args, QTextStream& o, QTextStream& e) {
             // The path is looked up when the command runs, not when the table is built.
             return pw::RunCopyCommand(args, initialDatabase(), o, e);
         })},
        {"delete", 2, 4, "delete DATAFILE pay|employees|piecework|styles|library|all [YEAR MONTH]",
         "one deletion of the maintenance screen (pay, employees and piecework of one month need YEAR MONTH)",
         streamed(pw::RunDeleteCommand)},
        {"import-employees", 1, -1,
         "import-employees DATAFILE --workshop ID --year Y --month M --file F --sheet NAME [--from-row N] "
         "--map FIELD=COLUMN...",
         "adds employees from a worksheet (from sheet row N on) with the employee screen's rules; prints the number "
         "added; exits 1 when the data file could not take a row, naming the row to go on from",
         importCommand("import-employees")},
        {"import-procedures", 1, -1,
         "import-procedures DATAFILE --style ID --file F --sheet NAME [--from-row N] --map FIELD=COLUMN...",
         "adds procedures of a style from a worksheet (from sheet row N on) with the style screen's rules; prints "
         "the number added; exits 1 when the data file could not take a row, naming the row to go on from",
         importCommand("import-procedures")},
        {"payrun", 3, 3, "payrun DATAFILE YEAR MONTH", "runs the month's pay; prints the number of rows written",
         payCommand("payrun")},
        {"archive", 3, 5, "archive DATAFILE YEAR MONTH [--workshop ID]",
         "archives the month's pay sheet (first workshop unless named; 0 = all)", payCommand("archive")},
        {"restore", 3, 5, "restore DATAFILE YEAR MONTH [--workshop ID]",
         "restores the month's pay sheet from the archive", payCommand("restore")},
        {"close", 3, 3, "close DATAFILE YEAR MONTH",
         "closes the month (结账) once its pay sheet is wholly archived; its data can no longer change",
         payCommand("close")},
        {"reopen", 5, 5, "reopen DATAFILE YEAR MONTH --reason TEXT", "reopens a closed month (反结账), the reason kept",
         payCommand("reopen")},
        {"payrules", 1, -1,
         "payrules DATAFILE [--month YEAR MONTH] | set NAME VALUE --from YEAR MONTH | column N RULE | mark N MARK 0|1 "
         "| recompute YEAR MONTH [N]",
         "lists the pay columns' rules and marks and the dated settings (and those in force); or sets one setting "
         "from a month on, one column's rule (typed, minimum-topup, overtime-premium, pension, medical, "
         "unemployment, housing-fund, income-tax, damages, shares) or one mark of a typed column (income, earnings, "
         "damages, tax-deduction); or computes the month's rule columns again (typed columns untouched)",
         payRuleCommand("payrules")},
        {"employee-pay", 1, -1,
         "employee-pay DATAFILE --employee ID [--si-base X] [--special-deduction X] [--deduct-60000 0|1] "
         "--from YEAR MONTH",
         "sets a worker's contribution base, monthly special additional deduction or yearly 60,000 option from "
         "the month on",
         payRuleCommand("employee-pay")},
        {"attendance", 3, -1,
         "attendance DATAFILE YEAR MONTH --employee ID --days D --of N | --file F --sheet S [--from-row R] "
         "--map EmployeeNo=COL --map Days=COL (--map Due=COL | --of N)",
         "stores days worked of days due for the month, typed or from a worksheet by 代号 (all rows or none); "
         "prints the number of workers",
         payRuleCommand("attendance")},
        {"rate", 1, -1,
         "rate DATAFILE --procedure ID --price P --from YEAR MONTH [--backpay-column N [--into YEAR MONTH]]",
         "dates a procedure's unit price from a month on; prints the months whose piece work it reaches; a closed "
         "month only with --backpay-column N (the difference goes to pay column N of the open month)",
         streamed(pw::RunRateCommand)},
        {"tax-sheet", 5, 5, "tax-sheet DATAFILE YEAR MONTH --out FILE.xlsx",
         "writes the month's income tax by cumulative withholding per worker (income, shares, deductions, the "
         "year's cumulative figures, tax) to a workbook; prints the number of workers",
         payRuleCommand("tax-sheet")},
        {"export-pay", 3, -1, "export-pay DATAFILE --title TITLE [--workshop ID] --out FILE.xlsx",
         "writes the pay sheet's visible columns with the net pay to a workbook", streamed(pw::RunExportPayCommand)},
        {"print-pay", 4, -1, "print-pay DATAFILE YEAR MONTH [--workshop ID] --out FILE.pdf",
         "prints the month's pay sheet to a PDF as the print preview does; prints the number of pages",
         streamed(pw::RunPrintPayCommand)},
        {"payslips", 4, -1, "payslips DATAFILE YEAR MONTH [--workshop ID] --out FILE.pdf|FILE.xlsx",
         "writes the month's pay strips (工资条), one per row of the pay sheet; prints the number of strips",
         streamed(pw::RunPayslipsCommand)},
        {"statement", 4, -1, "statement DATAFILE YEAR MONTH [--employee ID | --workshop ID] --out FILE.pdf|FILE.xlsx",
         "writes the month's piece-work statements (计件明细), one per worker, tied to the pay sheet; prints the "
         "number of statements",
         streamed(pw::RunStatementCommand)},
        {"bundles", 1, -1, "bundles DATAFILE --style ID --per N [--quantity Q] [--color C] [--size S]",
         "splits the style's planned quantity not yet bundled (or Q pieces) into bundles (扎) of N pieces, "
         "numbered after its bundles; prints number, quantity, colour and size of each",
         streamed(pw::RunBundlesCommand)},
        {"tickets", 1, -1, "tickets DATAFILE --style ID [--bundle NO...] --out FILE.pdf",
         "prints the ticket sheets (扎票) of the style's bundles, or of the numbered ones, to a PDF",
         streamed(pw::RunTicketsCommand)},
        {"badges", 1, -1, "badges DATAFILE [--workshop ID] --out FILE.pdf",
         "prints the badges of the employees in service (of one workshop) to a PDF", streamed(pw::RunBadgesCommand)},
        {"scan", 1, -1, "scan DATAFILE --year Y --month M [--day D] CODE...",
         "scan entry: a badge code chooses the worker, each coupon code then saves its piece work (on day D, else "
         "today's); one line per code; exits 1 when any code was refused",
         streamed(pw::RunScanCommand)},
        {"board", 1, -1,
         "board DATAFILE --style ID | --workshop ID [--year Y --month M] [--day D] [--money] "
         "--out FILE.png|FILE.pdf|FILE.xlsx",
         "the production board (生产看板) of a style or a workshop: its charts as a picture or PDF (drawn by "
         "piecework-board), or the figures behind them as a workbook; amounts only with --money",
         streamed([](const QStringList& args, QTextStream& o, QTextStream& e) {
             return pw::RunBoardCommand(args, o, e, drawBoardCharts);
         })},
        {"worker", 2, -1, "worker DATAFILE BADGE [--year Y --month M]",
         "a worker's own month as the kiosk (工人查询) shows it, found by the badge code: pieces and amounts per "
         "style and procedure, the total, the coupons counted, the net pay of the last closed months",
         streamed(pw::RunWorkerCommand)},
        {"audit", 1, -1,
         "audit DATAFILE [--year Y --month M] [--employee ID] [--style ID] [--person NAME] [--out F.xlsx] | --verify",
         "the trail of changes: one line per entry (or a workbook); --verify checks every seal and exits 1 naming "
         "the first entry changed outside the program",
         streamed(pw::RunAuditCommand)},
    };
    return table;
}

// Prints every row of the table to stderr, so a new command shows up here without further work,
// and returns exit code 2 for main to pass on.
int usage()
{
    QString text = QStringLiteral("usage:\n");
    // Both texts are filled in by a single arg() call, so a percent sign followed by a digit in a
    // synopsis would not be taken for a placeholder.
    for (const Command& c : commands())
        text += QStringLiteral("  piecework-cli %1\n      %2\n")
                    .arg(QString::fromUtf8(c.synopsis), QString::fromUtf8(c.help));
    err(text);
    return Usage;
}

// Commands that paint text need fonts, hence a GUI application object; they draw into files, so no
// display is needed.
bool paints(int argc, char** argv)
{
    // Reads argv directly because the answer decides which application object is made. A new
    // command that paints text in this process must be added here; board is absent because its
    // charts are drawn by another program.
    return argc > 1
           && (qstrcmp(argv[1], "print-pay") == 0 || qstrcmp(argv[1], "payslips") == 0
               || qstrcmp(argv[1], "statement") == 0 || qstrcmp(argv[1], "tickets") == 0
               || qstrcmp(argv[1], "badges") == 0);
}

}  // namespace

// Prepares the application, hooks and password prompt, then finds the command by its first
// argument and runs it. The set-up comes first because commands open connections and ask for the
// application's folder.
int main(int argc, char** argv)
{
    // The application sees the program's name alone: a GUI application takes options of its own out of the
    // arguments ("--style 3" of the tickets command vanished into it).
    QStringList args;
    // Copied from argv before the application exists, so an option such as "--style" reaches the
    // command untouched.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Qt keeps a reference to this count for as long as the application lives, so it must not go
    // away earlier. The value 1 hides everything after the program's name.
    static int appArgc = 1;
    std::unique_ptr<QCoreApplication> application;
    if (paints(argc, argv)) {
        // A platform chosen by the user is kept. The variable has to be set before the
        // QGuiApplication is constructed, because its constructor loads the platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(appArgc, argv);
        pw::InstallFontSubstitutions();
    } else {
        application = std::make_unique<QCoreApplication>(appArgc, argv);
    }
    // Placed ahead of any command, since the hooks must be in place before the first connection
    // opens.
    pw::InstallCliHooks();
    pw::KeepDriverMessagesQuiet();
    pw::SetServerPasswordPrompt(askPasswordOnTerminal);
    if (args.isEmpty())
        return usage();
    // Takes the command's name off the list, so index 0 in every runner is the first argument
    // after it.
    const QString name = args.takeFirst();
    for (const Command& c : commands()) {
        if (name == QLatin1String(c.name)) {
            // With query, which has 2 and 2, a single argument prints the usage and nothing is
            // opened. A maxArgs of -1 skips the upper test.
            if (args.size() < c.minArgs || (c.maxArgs >= 0 && args.size() > c.maxArgs))
                return usage();
            const int rc = c.run(args);
            pw::CliStep("finished");  // after the last write, before the process ends
            // Exit codes 0 and 1 pass through; a runner's -1, as from cmdExport on an unknown
            // option, becomes the usage text and 2.
            return rc < 0 ? usage() : rc;
        }
    }
    // Reached when no row bears the given name.
    return usage();
}
