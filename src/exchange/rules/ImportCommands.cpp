/*
 * Imports the rows of a worksheet into a data file from the command line. The arguments are parsed
 * and checked first, then the workbook is read and the mapped column names are turned into
 * indexes; only after that is the data file opened and the workshop or style looked up. The rows
 * then go one by one through a data set that carries the screens' rules, and messages raised by
 * those rules are collected and printed with the row they belong to.
 */
#include "exchange/rules/ImportCommands.h"

#include "exchange/rules/ImportRules.h"
#include "masterdata/rules/EmployeeRules.h"
#include "masterdata/rules/ProcedureRules.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Progress.h"
#include "workbook/WorkbookReader.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

namespace pw {

namespace {

// The import has a connection name of its own; RunImportCommand opens the data file under it and
// closes it by the same name.
const QString kConnection = QStringLiteral("pw_import_command");
// The data set forgets the rows it has added every so many rows: a long sheet then costs no more memory at
// its end than at its start.
constexpr int kRowsHeld = 256;

// Any name other than import-employees gets the procedures text, so the name has to be checked
// before this is called.
QString usageText(const QString& name)
{
    if (name == QLatin1String("import-employees"))
        return QStringLiteral("usage: piecework-cli import-employees DATAFILE --workshop ID --year Y --month M "
                              "--file F --sheet NAME [--from-row N] --map FIELD=COLUMN...\n");
    return QStringLiteral("usage: piecework-cli import-procedures DATAFILE --style ID --file F --sheet NAME "
                          "[--from-row N] --map FIELD=COLUMN...\n");
}

// True only when the query runs and finds a row; a query that fails counts as not found.
bool keyExists(QSqlDatabase db, const QString& sql, qint64 key)
{
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(key);
    return q.exec() && q.next();
}

}  // namespace

QStringList ImportCommandNames()
{
    return {QStringLiteral("import-employees"), QStringLiteral("import-procedures")};
}

// Returns 2 for arguments it cannot accept, 1 when the workbook, a mapped column, the data file or
// the key is not usable or the import stopped part-way, and 0 when it reached the end of the
// sheet. Refused rows do not change the result: they are only reported on err.
int RunImportCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err)
{
    const auto usage = [&] {
        err << usageText(name);
        err.flush();
        return 2;
    };
    if (!ImportCommandNames().contains(name)) {
        err << QStringLiteral("unknown command: %1\n").arg(name);
        err.flush();
        return 2;
    }
    const bool employees = name == QLatin1String("import-employees");
    const ImportTargetKind kind = employees ? ImportTargetKind::Employees : ImportTargetKind::Procedures;
    const QVector<ImportFieldInfo> fields = ImportFields(kind);

    QStringList positional;
    QString keyText, year, month, file, sheet, fromRowText;
    QHash<QString, QString> maps;  // field -> column name
    // The option whose value is expected next. It is cleared once the value is taken, so a further
    // bare word is positional; --map keeps it, so several pairs may follow one --map.
    QString option;
    for (const QString& a : args) {
        // Whatever begins with two dashes is taken as an option, so a value cannot begin that way.
        // In "--file --sheet S" the file stays empty, which the check after the loop turns into
        // the usage text.
        if (a.startsWith(QLatin1String("--"))) {
            option = a;
            const QStringList known =
                employees ? QStringList{"--workshop", "--year", "--month", "--file", "--sheet", "--from-row", "--map"}
                          : QStringList{"--style", "--file", "--sheet", "--from-row", "--map"};
            if (!known.contains(option))
                return usage();
            continue;
        }
        if (option.isEmpty()) {
            positional << a;
        } else if (option == QLatin1String("--map")) {
            // Splits at the first equals sign, so a column name may contain more of them: Name=A=B
            // maps Name to "A=B". A missing sign or an empty field name is refused.
            const int eq = a.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return usage();
            const QString field = a.left(eq).trimmed();
            bool known = false;
            for (const ImportFieldInfo& f : fields)
                known = known || f.field.compare(field, Qt::CaseInsensitive) == 0;
            if (!known) {
                err << QStringLiteral("unknown field: %1\n").arg(field);
                err.flush();
                return 2;
            }
            // Stored in lower case because the lookup below lowers the field name too; a field
            // mapped twice keeps the later column.
            maps.insert(field.toLower(), a.mid(eq + 1).trimmed());
        } else {
            if (option == QLatin1String("--workshop") || option == QLatin1String("--style"))
                keyText = a;
            else if (option == QLatin1String("--year"))
                year = a.trimmed();
            else if (option == QLatin1String("--month"))
                month = a.trimmed();
            else if (option == QLatin1String("--file"))
                file = a;
            else if (option == QLatin1String("--sheet"))
                sheet = a;
            else if (option == QLatin1String("--from-row"))
                fromRowText = a;
            option.clear();
        }
    }
    // Stays false for an empty text, so a missing --workshop or --style is caught together with
    // one that is not a number.
    bool keyOk = false;
    const qint64 key = keyText.trimmed().toLongLong(&keyOk);
    bool fromRowOk = true;
    const int fromRow = fromRowText.isEmpty() ? 1 : fromRowText.trimmed().toInt(&fromRowOk);
    if (positional.size() != 1 || !keyOk || file.isEmpty() || sheet.isEmpty() || maps.isEmpty() || !fromRowOk
        || fromRow < 1)
        return usage();
    if (employees) {
        // Checked before anything is read: otherwise every row would be refused with the same message.
        QString stamp, message;
        if (!EmployeePeriodStamp(year, month, &stamp, &message)) {
            err << message << '\n';
            err.flush();
            return 2;
        }
    }

    WorkbookReader reader;
    WorksheetTable table;
    if (!reader.open(file) || !reader.readSheet(sheet, table)) {
        err << reader.errorString() << '\n';
        err.flush();
        return 1;
    }
    // Follows the order of ImportFields, not that of the command line; fields that were not mapped
    // are left out.
    QVector<ColumnMapping> mapping;
    for (const ImportFieldInfo& f : fields) {
        const auto it = maps.constFind(f.field.toLower());
        if (it == maps.constEnd())
            continue;
        const int column = MappedColumnIndex(table.columnNames, *it);
        if (column < 0) {
            err << QStringLiteral("工作表没有列 %1\n").arg(*it);
            err.flush();
            return 1;
        }
        mapping.push_back({f.field, column, f.kind});
    }

    // Failure is assumed until the row loop is over, so the branches that only print an error need
    // not set it.
    int rc = 1;
    {
        // The database handle and the data set live inside this block, so they are gone before
        // CloseDataFile; Qt expects no handle or query in use when a connection is removed.
        QString error;
        if (!OpenDataFile(positional.at(0), kConnection, &error)) {
            err << error << '\n';
        } else {
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            const bool exists = employees
                                    ? keyExists(db, QStringLiteral("select 1 from TGroup where GroupID = ?"), key)
                                    : keyExists(db, QStringLiteral("select 1 from TStyle where StyleID = ?"), key);
            if (!exists) {
                err << (employees ? QStringLiteral("车间 %1 不存在\n") : QStringLiteral("款号 %1 不存在\n")).arg(key);
            } else {
                // The same rules as the employees and styles screens apply to every row; their messages are
                // reported with the row.
                QStringList messages;
                // Writes into messages by reference, so messages is declared before the data set
                // and outlives it.
                const RuleMessageSink collect = [&messages](const RuleMessage& m) { messages << m.text; };
                DataSet ds(db);
                // Nothing is shown here, so the data set lists no rows (no workshop or style has a null key):
                // it holds only the rows being added, and the rules read the data file for the rest.
                if (employees) {
                    SetUpEmployeeDataSet(ds, {[key] { return QVariant(key); },
                                              [year] { return year; },
                                              [month] { return month; },
                                              {},
                                              collect});
                    ListEmployees(ds, QVariant(), true);
                } else {
                    SetUpProcedureDataSet(
                        ds, [key] { return QVariant(key); }, collect);
                    ListProcedures(ds, QVariant());
                }
                if (!ds.open()) {
                    err << ds.lastError() << '\n';
                } else {
                    int added = 0;
                    int skipped = 0;    // imported by an earlier run
                    int stoppedAt = 0;  // the sheet row the file could not take; the rest is not tried
                    ImportProgress progress(positional.at(0), kind, key, file, sheet);
                    // Asked before progress.start below, while it can still tell of the earlier
                    // run.
                    if (!progress.unfinishedText().isEmpty())
                        err << progress.unfinishedText() << '\n';
                    {
                        // Destroyed at the end of this scope, before progress.finish and the trail
                        // entry.
                        DeferredSync oneSync(db);
                        QHash<QString, QString> labels;
                        for (const ImportFieldInfo& f : fields)
                            labels.insert(f.field, f.label);
                        // Turns a sheet row into an index: with the table's first row at 2,
                        // --from-row 5 gives 3, and the default 1 gives -1, raised to 0.
                        const int first = qMax(0, fromRow - table.firstRow);
                        progress.start(table.sheetRow(first));
                        const EarlierImports earlier(db, kind, key, mapping);
                        // Not to be stopped: each row is saved as it is read, so a stop would leave half the sheet.
                        TerminalProgress shown;
                        // A start beyond the last row would make this negative: 10 rows from index
                        // 12 count as 0, the loop does not run and the result is 0 rows added.
                        const qint64 rows = qMax<qint64>(0, table.rows.size() - first);
                        shown.begin(QStringLiteral("正在导入 %1 行").arg(rows), rows, false);
                        for (int r = first; r < table.rows.size(); ++r) {
                            shown.step(r - first);
                            // Noted before the row is tried, so the row in hand is on record
                            // whatever happens to it.
                            progress.reached(table.sheetRow(r));
                            if (earlier.contains(table.rows.at(r), table.shown.value(r))) {
                                ++skipped;
                                continue;
                            }
                            // Runs before the row is imported, so when the refresh fails this row
                            // has not been tried and is the right one to go on from.
                            if (ds.recordCount() >= kRowsHeld && !ds.refresh()) {
                                err << ds.lastError() << '\n';
                                stoppedAt = table.sheetRow(r);
                                break;
                            }
                            RowOutcome o = ImportRow(ds, mapping, table.rows.at(r), table.shown.value(r));
                            // Takes what the rules said during this row; the list is then emptied
                            // so that the next row does not repeat it.
                            o.messages = messages;
                            messages.clear();
                            if (o.kind == RowOutcome::Kind::Added) {
                                ++added;
                            } else {
                                // A refused row is reported and the loop goes on; only an
                                // interrupted one ends it.
                                err << OutcomeText(table.sheetRow(r), o, labels.value(o.field)) << '\n';
                                if (o.kind == RowOutcome::Kind::Interrupted) {
                                    stoppedAt = table.sheetRow(r);
                                    break;
                                }
                            }
                        }
                        // The full count is shown only after a complete pass; after a stop the
                        // display stays at the row reached.
                        if (stoppedAt == 0)
                            shown.step(rows);
                    }
                    progress.finish();
                    // Each added row has its entry; the run one more, saying where the rows came from.
                    if (QString error; added > 0 && !RecordImportInTrail(db, kind, file, sheet, added, &error))
                        err << error << '\n';
                    // The one thing written to out, so a script can read the number; all other
                    // text goes to err.
                    out << added << '\n';
                    if (skipped > 0)
                        err << QStringLiteral("跳过 %1 行：已经导入过\n").arg(skipped);
                    rc = 0;
                    // For a stop at row 40 the hint names row 40 itself, since that row was not
                    // added.
                    if (stoppedAt > 0) {
                        // The rows before it are added or refused for what they hold: going on from this row
                        // adds each row once.
                        err << QStringLiteral("已导入 %1 行；从第%2行起没有导入。数据文件可用后，加上 --from-row %2 "
                                              "再次导入其余的行。\n")
                                   .arg(added)
                                   .arg(stoppedAt);
                        rc = 1;
                    }
                }
            }
        }
    }
    // Reached whether or not the data file could be opened; the returns further up all come before
    // the opening.
    CloseDataFile(kConnection);
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
