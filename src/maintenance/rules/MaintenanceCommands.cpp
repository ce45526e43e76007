/*
 * Turns command-line arguments into one deletion or one compaction, and the result into text and
 * an exit status. The delete command checks the shape of its arguments before it opens anything,
 * then opens the data file under its own connection name, hands the chosen scope to RunDeletion
 * and closes the connection again. The compact command leaves all access to the data to
 * CompactDataFile and only adds the file sizes.
 */
#include "maintenance/rules/MaintenanceCommands.h"

#include "maintenance/rules/Compaction.h"
#include "store/Progress.h"
#include "maintenance/rules/DataDeletion.h"
#include "store/DataFile.h"

#include <QFileInfo>
#include <QSqlDatabase>

namespace pw {

namespace {

const QString DeleteConnectionName = QStringLiteral("pw_delete_command");

struct DeletionName {
    const char* name;
    DeletionScope scope;
};

// The usage text, the accepted words and their scopes all come from this list; a new scope that
// needs a month must also be added to monthBound in RunDeleteCommand.
const DeletionName deletionNames[] = {
    {"pay", DeletionScope::PayOfMonth},
    {"employees", DeletionScope::EmployeesOfMonth},
    {"piecework", DeletionScope::PieceWorkOfMonth},
    {"styles", DeletionScope::AllStyles},
    {"library", DeletionScope::ProcessLibrary},
    {"all", DeletionScope::AllWorkingData},
};

}  // namespace

QStringList DeletionCommandNames()
{
    QStringList names;
    for (const DeletionName& d : deletionNames)
        names << QString::fromLatin1(d.name);
    return names;
}

int RunDeleteCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    auto usage = [&]() {
        err << "usage: piecework-cli delete DATAFILE " << DeletionCommandNames().join(QLatin1Char('|'))
            << " [YEAR MONTH]\n";
        return 2;
    };
    if (args.size() != 2 && args.size() != 4)
        return usage();
    const DeletionName* chosen = nullptr;
    for (const DeletionName& d : deletionNames) {
        if (args.at(1) == QLatin1String(d.name))
            chosen = &d;
    }
    if (!chosen)
        return usage();
    const bool monthBound = chosen->scope == DeletionScope::PayOfMonth
                            || chosen->scope == DeletionScope::EmployeesOfMonth
                            || chosen->scope == DeletionScope::PieceWorkOfMonth;
    // Scope and argument count must agree: "pay" with two arguments and "styles" with four both
    // end in the usage text. Texts that name no month pass this test, become an empty yearMonth
    // and are refused by RunDeletion with status 1.
    if (monthBound != (args.size() == 4))
        return usage();
    const QString yearMonth = monthBound ? DeletionYearMonth(args.at(2), args.at(3)) : QString();

    int rc = 1;
    {
        QString error;
        if (!OpenDataFile(args.at(0), DeleteConnectionName, &error)) {
            err << error << '\n';
        } else {
            // The handle is a temporary, so none is left here when CloseDataFile runs; false keeps
            // database() from opening the connection itself.
            const MaintenanceOutcome outcome =
                RunDeletion(QSqlDatabase::database(DeleteConnectionName, false), chosen->scope, yearMonth);
            if (outcome.ok) {
                out << (outcome.message.isEmpty() ? QStringLiteral("ok") : outcome.message) << '\n';
                rc = 0;
            } else {
                err << outcome.message << '\n';
            }
        }
    }
    CloseDataFile(DeleteConnectionName);
    return rc;
}

int RunCompactCommand(const QStringList& args, QTextStream& out, QTextStream& err, const CompactionStepHook& hook)
{
    if (args.size() != 1 || args.at(0).trimmed().isEmpty()) {
        err << "usage: piecework-cli compact DATAFILE\n";
        return 2;
    }
    const QString path = args.at(0);
    TerminalProgress progress;
    // A server address is no file on disk, so the existence test and the sizes below do not apply.
    if (IsServerUrl(path)) {
        const CompactionOutcome outcome = CompactDataFile(path, {}, hook, &progress);
        (outcome.ok ? out : err) << outcome.message << '\n';
        return outcome.ok ? 0 : 1;
    }
    if (!QFileInfo(path).isFile()) {
        err << path << QStringLiteral(" 不存在") << '\n';
        return 1;
    }
    const qint64 before = QFileInfo(path).size();
    // The command holds no connection of its own: nothing to close or reopen.
    const CompactionOutcome outcome = CompactDataFile(path, {}, hook, &progress);
    if (!outcome.ok) {
        err << outcome.message << '\n';
        return 1;
    }
    out << outcome.message << '\n' << before << " -> " << QFileInfo(path).size() << '\n';
    return 0;
}

}  // namespace pw
