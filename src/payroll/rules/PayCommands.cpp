/*
 * Runs one pay command from the command line: it sorts the arguments into options and three
 * positional values, opens the data file on a connection of its own, and calls the matching rule
 * function. Wrong usage returns 2 before the file is touched. From then on the status is 1 unless
 * the rule function reports ok. Results go to out and refusals to err, and both are flushed before
 * returning.
 */
#include "payroll/rules/PayCommands.h"

#include "payroll/rules/MonthClosing.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "store/DataFile.h"

#include <QSqlDatabase>

#include <optional>

namespace pw {

namespace {

const QString kConnection = QStringLiteral("pw_pay_command");

QString usageText(const QString& name)
{
    if (name == QLatin1String("payrun") || name == QLatin1String("close"))
        return QStringLiteral("usage: piecework-cli %1 DATAFILE YEAR MONTH\n").arg(name);
    if (name == QLatin1String("reopen"))
        return QStringLiteral("usage: piecework-cli reopen DATAFILE YEAR MONTH --reason TEXT\n");
    return QStringLiteral("usage: piecework-cli %1 DATAFILE YEAR MONTH [--workshop ID]\n").arg(name);
}

}  // namespace

QStringList PayCommandNames()
{
    return {QStringLiteral("payrun"), QStringLiteral("archive"), QStringLiteral("restore"), QStringLiteral("close"),
            QStringLiteral("reopen")};
}

int RunPayCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (!PayCommandNames().contains(name)) {
        err << QStringLiteral("unknown command: %1\n").arg(name);
        err.flush();
        return 2;
    }
    const bool isRun = name == QLatin1String("payrun");
    const bool isClosing = name == QLatin1String("close") || name == QLatin1String("reopen");
    QStringList positional;
    qint64 workshop = -1;  // -1: the first workshop, as the screen starts
    std::optional<QString> reason;
    // An option counts only for the commands that have it and only with a value after it.
    // Otherwise it falls through to the "--" branch, so "close" with --reason prints the usage and
    // returns 2. The value is taken whatever it looks like, even if it starts with "--".
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (name == QLatin1String("reopen") && a == QLatin1String("--reason") && i + 1 < args.size()) {
            reason = args.at(++i);
        } else if (!isRun && !isClosing && a == QLatin1String("--workshop") && i + 1 < args.size()) {
            bool ok = false;
            workshop = args.at(++i).trimmed().toLongLong(&ok);
            // 0 is let through as the whole month. Refusing negative numbers also keeps -1 free to
            // mean that no workshop was named.
            if (!ok || workshop < 0) {
                err << QStringLiteral("车间编号必须是整数: %1\n").arg(args.at(i));
                err.flush();
                return 2;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            err << usageText(name);
            err.flush();
            return 2;
        } else {
            positional << a;
        }
    }
    // Only a missing --reason is wrong usage. A blank one passes here and is refused by
    // ReopenMonth, which makes the status 1 and not 2.
    if (positional.size() != 3 || (name == QLatin1String("reopen") && !reason)) {
        err << usageText(name);
        err.flush();
        return 2;
    }
    const QString& path = positional.at(0);
    const QString year = positional.at(1);
    const QString month = positional.at(2);

    int rc = 1;
    {
        // The inner block ends the life of db before CloseDataFile: Qt expects no QSqlDatabase
        // copy to be in use when its connection is removed.
        QString error;
        if (!OpenDataFile(path, kConnection, &error)) {
            err << error << '\n';
        } else {
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            if (isClosing) {
                // Who closed or reopened: the operating-system user running the command.
                const QString who = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
                const MonthCloseResult r = name == QLatin1String("close")
                                               ? CloseMonth(db, year, month, who)
                                               : ReopenMonth(db, year, month, who, reason.value_or(QString()));
                if (r.ok) {
                    out << r.message << '\n';
                    rc = 0;
                } else {
                    err << r.message << '\n';
                }
            } else if (isRun) {
                const PayRunResult r = RunPayRun(db, year, month);
                if (r.ok) {
                    // Prints the bare number of rows, without the message, so a script can read
                    // it; the closing commands have no count and print their message.
                    out << r.rows << '\n';
                    rc = 0;
                } else {
                    err << r.message << '\n';
                }
            } else {
                // FirstWorkshopId needs the open database, which is why the default is settled
                // here and not while the arguments are read.
                const qint64 group = workshop < 0 ? FirstWorkshopId(db) : workshop;
                const PayArchiveResult r = name == QLatin1String("archive") ? ArchivePaySheet(db, year, month, group)
                                                                            : RestorePaySheet(db, year, month, group);
                if (r.ok) {
                    out << r.rows << '\n';
                    rc = 0;
                } else {
                    err << r.message << '\n';
                }
            }
        }
    }
    // Also reached when OpenDataFile failed, so the connection name is given back on that path
    // too.
    CloseDataFile(kConnection);
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
