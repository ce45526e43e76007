/*
 * Runs the pay-rule commands of the command-line tool: it reads the arguments, opens the data
 * file, hands the work to the store and run functions, and turns the outcome into an exit status.
 * RunPayRuleCommand picks the command by name; each command splits its arguments with parse,
 * checks their form and month, and only then opens the file through a Connection, which closes it
 * again on return. Errors travel as a message string filled by the failing call and printed on err
 * by the command. The attendance command first turns its input into a list of entries, from
 * options or from a workbook, and stores the list in one call. The tax sheet is computed first,
 * then laid out as a grid in memory and written as a workbook, a path that other code can also
 * take through WriteTaxSheet.
 */
#include "payroll/rules/PayRuleCommands.h"

#include "exchange/rules/ExcelExport.h"
#include "payroll/rules/PayRuleRun.h"
#include "payroll/rules/PayRuleStore.h"
#include "store/DataFile.h"
#include "store/DatabaseError.h"
#include "workbook/WorkbookReader.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace pw {

namespace {

// Usage is returned together with the usage text or a note on a malformed employee ID; Refused
// goes with a message about a month, a value or the data file. Unscoped, so the values convert to
// the int the commands return.
enum ExitCode { Ok = 0, Refused = 1, Usage = 2 };

// Qt finds connections by this name, so two Connection objects alive at once would share one
// database connection. Each command creates a single one.
const QString kConnection = QStringLiteral("pw_pay_rule_command");

// Ties the data file to a scope: whichever return a command takes, the destructor closes what
// open() started. The commands pass db() on as a temporary, so they hold no database handle of
// their own when the destructor runs.
class Connection {
public:
    ~Connection()
    {
        if (opened_)
            CloseDataFile(kConnection);
    }
    bool open(const QString& path, QString* error)
    {
        // Set before the result is known, so that a failed open is followed by CloseDataFile too
        // and leaves nothing registered under the name.
        opened_ = true;
        return OpenDataFile(path, kConnection, error);
    }
    // The false keeps Qt from opening a closed connection as a side effect of the lookup; opening
    // is left to open().
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection, false); }

private:
    bool opened_ = false;
};

// Any name other than the first two gets the attendance text. The tax-sheet command prints its own
// usage line and does not come here.
QString usageText(const QString& name)
{
    if (name == QLatin1String("payrules"))
        return QStringLiteral("用法: payrules DATAFILE [--month YEAR MONTH]\n"
                              "      payrules DATAFILE set NAME VALUE --from YEAR MONTH\n"
                              "      payrules DATAFILE column N RULE\n"
                              "      payrules DATAFILE mark N income|earnings|damages|tax-deduction 0|1\n"
                              "      payrules DATAFILE recompute YEAR MONTH [N]\n");
    if (name == QLatin1String("employee-pay"))
        return QStringLiteral("用法: employee-pay DATAFILE --employee ID [--si-base X] [--special-deduction X] "
                              "[--deduct-60000 0|1] --from YEAR MONTH\n");
    return QStringLiteral("用法: attendance DATAFILE YEAR MONTH --employee ID --days D --of N\n"
                          "      attendance DATAFILE YEAR MONTH --file F --sheet S [--from-row R] "
                          "--map EmployeeNo=COL --map Days=COL (--map Due=COL | --of N)\n");
}

// Options as pairs (--from takes two values); positional arguments in order. false on a malformed line.
struct Parsed {
    // The data file comes first, then the action or the month, in the order typed.
    QStringList positional;
    // Keyed by the option with its dashes, for example "--from" with the two values year and
    // month.
    QHash<QString, QStringList> options;
    QStringList maps;  // every --map value
};

// Splits args into p; known gives the number of values each option takes. On false, *why holds the
// reason and p keeps what was read so far. On true, *why is untouched, which is how the callers
// tell a malformed line from a well-formed one that fits no form of the command.
bool parse(const QStringList& args, const QHash<QString, int>& known, Parsed& p, QString* why)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Only a double dash marks an option, so a value such as -5 stays positional.
        if (!a.startsWith(QLatin1String("--"))) {
            p.positional << a;
            continue;
        }
        const auto k = known.constFind(a);
        if (k == known.constEnd()) {
            *why = QStringLiteral("未知的参数: %1").arg(a);
            return false;
        }
        // The last value sits at i + *k and must be inside the list. With 5 arguments and --from
        // at index 3, the values would be at 4 and 5, and 5 is past the end.
        if (i + *k >= args.size()) {
            *why = QStringLiteral("参数缺少值: %1").arg(a);
            return false;
        }
        const QStringList values = args.mid(i + 1, *k);
        // Steps over the values; the loop's own ++i then moves to the next argument. With --from
        // at 3, i becomes 5 and the loop goes on at 6.
        i += *k;
        // --map may be repeated, so it is gathered apart and skips the duplicate check below. It
        // therefore does not count in options.size(), which the attendance command relies on.
        if (a == QLatin1String("--map")) {
            p.maps << values.first();
            continue;
        }
        if (p.options.contains(a)) {
            *why = QStringLiteral("参数重复: %1").arg(a);
            return false;
        }
        p.options.insert(a, values);
    }
    return true;
}

// Prints the reason itself when the month is not accepted, so the caller only has to return
// Refused. Missing values are read as empty strings.
std::optional<YearMonth> monthOf(const QStringList& values, QTextStream& err)
{
    QString message;
    const std::optional<YearMonth> m = YearMonth::parse(values.value(0), values.value(1), &message);
    if (!m)
        err << message << '\n';
    return m;
}

// Prints tab-separated lines led by "column", "setting" or "in-force". Rules and settings are both
// read before the first line is written, so a read failure leaves out empty.
int listRules(QSqlDatabase db, const std::optional<YearMonth>& month, QTextStream& out, QTextStream& err)
{
    QString message;
    PayColumnRules rules;
    QVector<PaySettingRow> rows;
    if (!ReadPayColumnRules(db, rules, &message) || !ListPaySettings(db, rows, &message)) {
        err << message << '\n';
        return Refused;
    }
    // Columns are numbered from 1, the array from 0: column 1 is rules[0].
    for (int k = 1; k <= kPayColumnCount; ++k) {
        const PayColumnRule& r = rules[size_t(k - 1)];
        QStringList marks;
        if (r.income)
            marks << PayMarkName(PayMark::Income);
        if (r.earnings)
            marks << PayMarkName(PayMark::Earnings);
        if (r.damages)
            marks << PayMarkName(PayMark::Damages);
        if (r.taxDeduction)
            marks << PayMarkName(PayMark::TaxDeduction);
        // A typed column without marks is the plain case and is left out of the list.
        if (r.rule != PayRule::Typed || !marks.isEmpty())
            out << QStringLiteral("column\t%1\t%2\t%3\n").arg(k).arg(PayRuleName(r.rule), marks.join(QLatin1Char(',')));
    }
    for (const PaySettingRow& row : rows)
        out << QStringLiteral("setting\t%1\t%2\t%3\n").arg(row.name, row.fromMonth, row.value);
    // In force: the month asked, else the latest month any setting starts.
    std::optional<YearMonth> at = month;
    for (const PaySettingRow& row : rows)
        if (!month) {
            // The stored month is four characters of year, a separator and the month: "2024-03"
            // gives "2024" and "03". A row whose month does not parse is passed over. Here and
            // below months are compared as text, which needs the year first and the month padded
            // to two digits.
            const std::optional<YearMonth> m = YearMonth::parse(row.fromMonth.left(4), row.fromMonth.mid(5));
            if (m && (!at || m->text() > at->text()))
                at = m;
        }
    // Reached only when no month was asked and no setting gave a readable one. The column lines
    // above have been printed by then.
    if (!at) {
        out << QStringLiteral("没有设置任何工资规则：每一项都不计算。\n");
        return Ok;
    }
    // The value per name at the month `at`. With a setting of 5 from 2023-01 and 6 from 2024-01,
    // month 2023-06 takes only the first row and gives 5; month 2024-03 takes both, the second
    // insert replaces the first, and the result is 6. This depends on the rows' order.
    QHash<QString, QString> inForce;
    for (const PaySettingRow& row : rows)
        if (row.fromMonth <= at->text())
            inForce.insert(row.name, row.value);  // rows come in month order: the latest stays
    // Happens when the month asked lies before the first setting, or when there are no settings at
    // all.
    if (inForce.isEmpty())
        out << QStringLiteral("%1 还没有生效的工资规则设置（最早的设置晚于这个月）。\n").arg(at->text());
    // Walks the known settings rather than the hash, which has no fixed order, so the output order
    // is stable.
    for (const PaySettingInfo& info : PaySettingInfos())
        if (inForce.contains(info.name))
            out << QStringLiteral("in-force\t%1\t%2\t%3\t%4\n")
                       .arg(at->text(), info.name, inForce.value(info.name), info.caption);
    return Ok;
}

// Decides which of the five forms was typed, checks its arguments, and opens the data file last,
// so a mistyped line never touches the file. recompute is handled in a block of its own; the other
// forms share the checks and the single open at the end.
int payrules(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Parsed p;
    QString why;
    if (!parse(args, {{QStringLiteral("--from"), 2}, {QStringLiteral("--month"), 2}}, p, &why)
        || p.positional.isEmpty()) {
        err << why << (why.isEmpty() ? QString() : QStringLiteral("\n")) << usageText(QStringLiteral("payrules"));
        return Usage;
    }
    // Empty when only the data file was given, which is the listing form.
    const QString action = p.positional.value(1);
    const auto usage = [&] {
        err << usageText(QStringLiteral("payrules"));
        return int(Usage);
    };
    // parse knows just --from and --month here, so with --from ruled out the listing takes --month
    // or nothing.
    const bool list = p.positional.size() == 1 && !p.options.contains(QStringLiteral("--from"));
    // The option count of 1 together with --from rules out a --month beside it.
    const bool set = action == QLatin1String("set") && p.positional.size() == 4
                     && p.options.contains(QStringLiteral("--from")) && p.options.size() == 1;
    const bool column = action == QLatin1String("column") && p.positional.size() == 4 && p.options.isEmpty();
    const bool mark = action == QLatin1String("mark") && p.positional.size() == 5 && p.options.isEmpty();
    const bool recompute = action == QLatin1String("recompute")
                           && (p.positional.size() == 4 || p.positional.size() == 5) && p.options.isEmpty();
    if (!list && !set && !column && !mark && !recompute)
        return usage();
    if (recompute) {
        QString message;
        const std::optional<YearMonth> ym = YearMonth::parse(p.positional.at(2), p.positional.at(3), &message);
        // Starts true because without a column argument nothing is converted; `only` then stays 0,
        // meaning no single column was picked.
        bool ok = true;
        const int only = p.positional.size() == 5 ? p.positional.at(4).trimmed().toInt(&ok) : 0;
        if (!ym || !ok || only < 0 || only > kPayColumnCount) {
            // message was filled by the month's parse if that failed; otherwise the column number
            // is at fault and gets its own text.
            err << (ym ? QStringLiteral("工资项目列号必须是 1 到 %1 的整数：%2")
                             .arg(kPayColumnCount)
                             .arg(p.positional.value(4))
                       : message)
                << '\n';
            return Refused;
        }
        Connection c;
        int rows = 0;
        // The order matters: the recompute runs only once the file is open, and either failure
        // leaves its reason in the same message.
        if (!c.open(p.positional.first(), &message) || !RecomputeRuleColumns(c.db(), *ym, only, &message, &rows)) {
            err << message << '\n';
            return Refused;
        }
        out << rows << '\n';
        return Ok;
    }

    // Filled whenever the form is set, since that form requires --from and a bad month returns
    // here. It stays empty for a listing without --month, which listRules takes as the latest
    // month.
    std::optional<YearMonth> month;
    if (p.options.contains(QStringLiteral("--from")) || p.options.contains(QStringLiteral("--month"))) {
        month = monthOf(p.options.value(set ? QStringLiteral("--from") : QStringLiteral("--month")), err);
        if (!month)
            return Refused;
    }
    // Used by column and mark only, and within 1 to kPayColumnCount once this check is passed.
    int columnNo = 0;
    if (column || mark) {
        bool ok = false;
        columnNo = p.positional.at(2).trimmed().toInt(&ok);
        if (!ok || columnNo < 1 || columnNo > kPayColumnCount) {
            err << QStringLiteral("工资项目列号必须是 1 到 %1 的整数：%2\n")
                       .arg(kPayColumnCount)
                       .arg(p.positional.at(2));
            return Refused;
        }
    }
    // Converted before the file is opened; an unknown name is answered with the list of names that
    // are accepted.
    std::optional<PayRule> rule;
    if (column) {
        rule = PayRuleFromName(p.positional.at(3));
        if (!rule) {
            err << QStringLiteral("没有名为“%1”的规则，可用的有：%2\n")
                       .arg(p.positional.at(3), PayRuleNames().join(QStringLiteral("、")));
            return Refused;
        }
    }
    std::optional<PayMark> markKind;
    if (mark) {
        markKind = PayMarkFromName(p.positional.at(3));
        // Exactly 0 or 1 after trimming. The store call below tests for "1" alone and can treat
        // the rest as off because of this check.
        const QString on = p.positional.at(4).trimmed();
        if (!markKind || (on != QLatin1String("0") && on != QLatin1String("1"))) {
            err << QStringLiteral("标记是 income、earnings、damages 或 tax-deduction，值为 0 或 1\n");
            return Refused;
        }
    }

    Connection c;
    QString message;
    if (!c.open(p.positional.first(), &message)) {
        err << message << '\n';
        return Refused;
    }
    if (list)
        return listRules(c.db(), month, out, err);
    // The dereferences below rest on the checks above: month is filled for set, rule for column
    // and markKind for mark.
    bool ok = false;
    if (set)
        ok = StorePaySetting(c.db(), p.positional.at(2), p.positional.at(3), *month, &message);
    else if (column)
        ok = StorePayColumnRule(c.db(), columnNo, *rule, &message);
    else
        ok = StorePayColumnMark(c.db(), columnNo, *markKind, p.positional.at(4).trimmed() == QLatin1String("1"),
                                &message);
    if (!ok) {
        err << message << '\n';
        return Refused;
    }
    return Ok;
}

// Stores a worker's pay data from a month on. Success prints nothing, hence the unnamed output
// stream.
int employeePay(const QStringList& args, QTextStream&, QTextStream& err)
{
    Parsed p;
    QString why;
    const QHash<QString, int> known{{QStringLiteral("--employee"), 1},
                                    {QStringLiteral("--si-base"), 1},
                                    {QStringLiteral("--special-deduction"), 1},
                                    {QStringLiteral("--deduct-60000"), 1},
                                    {QStringLiteral("--from"), 2}};
    // Neither of the amounts nor --deduct-60000 is required: a line with just --employee and
    // --from goes on to the store call.
    if (!parse(args, known, p, &why) || p.positional.size() != 1 || !p.options.contains(QStringLiteral("--employee"))
        || !p.options.contains(QStringLiteral("--from"))) {
        err << why << (why.isEmpty() ? QString() : QStringLiteral("\n")) << usageText(QStringLiteral("employee-pay"));
        return Usage;
    }
    bool ok = false;
    const qint64 employee = p.options.value(QStringLiteral("--employee")).first().trimmed().toLongLong(&ok);
    if (!ok) {
        err << QStringLiteral("--employee 必须是整数: %1\n").arg(p.options.value(QStringLiteral("--employee")).first());
        return Usage;
    }
    const std::optional<YearMonth> from = monthOf(p.options.value(QStringLiteral("--from")), err);
    if (!from)
        return Refused;
    // Only the options given are assigned, as typed text; a field whose option is missing keeps
    // its initial state. The values are not checked here but left to StoreEmployeePay.
    EmployeePayChange change;
    if (p.options.contains(QStringLiteral("--si-base")))
        change.siBase = p.options.value(QStringLiteral("--si-base")).first();
    if (p.options.contains(QStringLiteral("--special-deduction")))
        change.specialDeduction = p.options.value(QStringLiteral("--special-deduction")).first();
    if (p.options.contains(QStringLiteral("--deduct-60000")))
        change.deduct60000 = p.options.value(QStringLiteral("--deduct-60000")).first();
    Connection c;
    QString message;
    if (!c.open(p.positional.first(), &message) || !StoreEmployeePay(c.db(), employee, change, *from, &message)) {
        err << message << '\n';
        return Refused;
    }
    return Ok;
}

// The workbook's rows as attendance entries: 代号 read to the one worker of that number.
bool entriesFromWorkbook(QSqlDatabase db, const Parsed& p, QVector<AttendanceEntry>& entries, QString* message)
{
    // Field name in lower case to column title. If a field is mapped twice, the later --map
    // replaces the earlier.
    QHash<QString, QString> maps;
    for (const QString& m : p.maps) {
        // The split is at the first '=', so the title may contain one itself: "Days=A=B" maps days
        // to "A=B". Without an '=' eq is -1, and with nothing before it 0; both are refused.
        const int eq = m.indexOf(QLatin1Char('='));
        const QString field = m.left(eq).trimmed().toLower();
        if (eq <= 0
            || (field != QLatin1String("employeeno") && field != QLatin1String("days")
                && field != QLatin1String("due"))) {
            *message = QStringLiteral("--map 的字段是 EmployeeNo、Days 或 Due：%1").arg(m);
            return false;
        }
        maps.insert(field, m.mid(eq + 1).trimmed());
    }
    const QString of = p.options.value(QStringLiteral("--of")).value(0);
    // The equality asks for exactly one source of the due days: it is true, and refused, both when
    // Due is mapped and --of is given and when neither is.
    if (!maps.contains(QStringLiteral("employeeno")) || !maps.contains(QStringLiteral("days"))
        || maps.contains(QStringLiteral("due")) == p.options.contains(QStringLiteral("--of"))) {
        *message = QStringLiteral("需要 --map EmployeeNo=列 和 --map Days=列，以及 --map Due=列 或 --of 天数之一");
        return false;
    }
    // Stays true when --from-row is missing, as the default of 1 needs no conversion.
    bool fromOk = true;
    const int fromRow = p.options.contains(QStringLiteral("--from-row"))
                            ? p.options.value(QStringLiteral("--from-row")).first().trimmed().toInt(&fromOk)
                            : 1;
    if (!fromOk || fromRow < 1) {
        *message = QStringLiteral("--from-row 必须是正整数");
        return false;
    }
    WorkbookReader reader;
    WorksheetTable table;
    if (!reader.open(p.options.value(QStringLiteral("--file")).first())
        || !reader.readSheet(p.options.value(QStringLiteral("--sheet")).first(), table)) {
        *message = reader.errorString();
        return false;
    }
    // Index of the first column whose title matches the mapped one, ignoring case, or -1 if there
    // is none.
    const auto columnOf = [&](const QString& field) {
        const QString name = maps.value(field);
        for (int i = 0; i < table.columnNames.size(); ++i)
            if (table.columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int noColumn = columnOf(QStringLiteral("employeeno"));
    const int daysColumn = columnOf(QStringLiteral("days"));
    // -2 stands for "not mapped" and -1 for "mapped but not found". Only -1 is an error in the
    // loop below; with -2 the row loop takes the due days from --of.
    const int dueColumn = maps.contains(QStringLiteral("due")) ? columnOf(QStringLiteral("due")) : -2;
    for (const auto& [field, column] :
         {std::pair{QStringLiteral("employeeno"), noColumn}, std::pair{QStringLiteral("days"), daysColumn},
          std::pair{QStringLiteral("due"), dueColumn}})
        if (column == -1) {
            *message = QStringLiteral("工作表没有列 %1").arg(maps.value(field));
            return false;
        }
    // Turns the sheet's row number into an index of the table. With firstRow 2, --from-row 5
    // starts at index 3; --from-row 1 would give -1, which qMax raises to 0.
    for (int r = qMax(0, fromRow - table.firstRow); r < table.rows.size(); ++r) {
        const QStringList& row = table.rows.at(r);
        const QString where = QStringLiteral("第 %1 行").arg(table.sheetRow(r));
        // value() gives an empty string where a row is shorter than the column index. A line is
        // skipped only if number and days are both empty; one with days but no number goes on to
        // the lookup.
        const QString number = row.value(noColumn).trimmed();
        const QString days = row.value(daysColumn).trimmed();
        if (number.isEmpty() && days.isEmpty())
            continue;  // a blank line of the sheet
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT EmployeeID FROM TEmployee WHERE EmployeeNo = ? ORDER BY EmployeeID"));
        q.addBindValue(number);
        if (!q.exec()) {
            *message = DatabaseErrorText(q.lastError());
            return false;
        }
        // Exactly one worker must match. None or several ends the reading with a message naming
        // the sheet row. entries may hold earlier rows by then, but the caller does not store them
        // after a false return.
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        if (ids.size() != 1) {
            *message = ids.isEmpty() ? QStringLiteral("%1：没有代号为“%2”的员工，未作改动。").arg(where, number)
                                     : QStringLiteral("%1：代号“%2”有 %3 名员工，分不清是谁，未作改动。")
                                           .arg(where, number)
                                           .arg(ids.size());
            return false;
        }
        // `where` travels with the entry, so that a later message can name its sheet row.
        entries.push_back({ids.first(), days, dueColumn >= 0 ? row.value(dueColumn) : of, where});
    }
    return true;
}

// Takes one typed worker or a whole worksheet, and stores the month's entries in a single
// StoreAttendance call. Prints the number of entries handed over.
int attendance(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Parsed p;
    QString why;
    const QHash<QString, int> known{{QStringLiteral("--employee"), 1}, {QStringLiteral("--days"), 1},
                                    {QStringLiteral("--of"), 1},       {QStringLiteral("--file"), 1},
                                    {QStringLiteral("--sheet"), 1},    {QStringLiteral("--from-row"), 1},
                                    {QStringLiteral("--map"), 1}};
    // Kept in a variable because the flags below read p even after a failed parse; the combined
    // check then turns the line away.
    const bool parsed = parse(args, known, p, &why);
    const bool typed = p.options.contains(QStringLiteral("--employee"));
    const bool workbook = p.options.contains(QStringLiteral("--file"));
    // Exactly the three options and no --map. The count of 3 shuts out --file, --sheet and
    // --from-row; maps is tested apart because options does not contain it.
    const bool typedComplete = typed && p.options.contains(QStringLiteral("--days"))
                               && p.options.contains(QStringLiteral("--of")) && p.maps.isEmpty()
                               && p.options.size() == 3;
    // Looser than the typed form: --of, --from-row and the maps are judged in entriesFromWorkbook,
    // so a wrong mapping ends as Refused with a message instead of the usage text.
    const bool workbookComplete = workbook && p.options.contains(QStringLiteral("--sheet")) && !typed
                                  && !p.options.contains(QStringLiteral("--days"));
    if (!parsed || p.positional.size() != 3 || !(typedComplete || workbookComplete)) {
        err << why << (why.isEmpty() ? QString() : QStringLiteral("\n")) << usageText(QStringLiteral("attendance"));
        return Usage;
    }
    QString message;
    const std::optional<YearMonth> month = YearMonth::parse(p.positional.at(1), p.positional.at(2), &message);
    if (!month) {
        err << message << '\n';
        return Refused;
    }
    QVector<AttendanceEntry> entries;
    if (typed) {
        bool ok = false;
        const qint64 employee = p.options.value(QStringLiteral("--employee")).first().trimmed().toLongLong(&ok);
        if (!ok) {
            err << QStringLiteral("--employee 必须是整数: %1\n")
                       .arg(p.options.value(QStringLiteral("--employee")).first());
            return Usage;
        }
        // The place is left empty, as there is no sheet row to name.
        entries.push_back({employee, p.options.value(QStringLiteral("--days")).first(),
                           p.options.value(QStringLiteral("--of")).first(), QString()});
    }
    // Evaluated left to right: the file must be open before the workbook is read, because worker
    // numbers are looked up in it, and the store is reached only when every row was resolved.
    Connection c;
    if (!c.open(p.positional.first(), &message) || (workbook && !entriesFromWorkbook(c.db(), p, entries, &message))
        || !StoreAttendance(c.db(), *month, entries, &message)) {
        err << message << '\n';
        return Refused;
    }
    out << entries.size() << '\n';
    return Ok;
}

// Text of an amount with two decimals, for the cells' display texts and the footer.
QString money(Fen fen)
{
    return QString::number(AmountFromFen(fen), 'f', 2);
}

// The month's tax sheet: per worker the month's income, shares and deductions, the year's cumulative figures and
// the tax, as the pay run computes them; the contribution base and each share beside them.
int taxSheet(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Parsed p;
    QString why;
    if (!parse(args, {{QStringLiteral("--out"), 1}}, p, &why) || p.positional.size() != 3
        || !p.options.contains(QStringLiteral("--out"))) {
        err << why << (why.isEmpty() ? QString() : QStringLiteral("\n"))
            << QStringLiteral("用法: tax-sheet DATAFILE YEAR MONTH --out FILE.xlsx\n");
        return Usage;
    }
    QString message;
    const std::optional<YearMonth> month = YearMonth::parse(p.positional.at(1), p.positional.at(2), &message);
    if (!month) {
        err << message << '\n';
        return Refused;
    }
    Connection c;
    int rows = 0;
    QStringList unmatched;
    if (!c.open(p.positional.first(), &message)
        || !WriteTaxSheet(c.db(), *month, p.options.value(QStringLiteral("--out")).first(), &rows, &unmatched,
                          &message)) {
        err << message << '\n';
        return Refused;
    }
    // A note only: the workbook has been written without these pay rows, and the status stays Ok.
    if (!unmatched.isEmpty())
        err << QStringLiteral("下列工资行没有对应的员工，未列入：%1\n").arg(unmatched.join(QStringLiteral("、")));
    out << rows << '\n';
    return Ok;
}

}  // namespace

// Computes the month's sheet, builds a grid of three leading columns and the amount columns, and
// writes it. *rows and *unmatched are set only after the file is written; either pointer may be
// null.
bool WriteTaxSheet(QSqlDatabase db, const YearMonth& month, const QString& path, int* rows, QStringList* unmatched,
                   QString* message)
{
    RuleSheet sheet;
    if (!ComputeRuleSheet(db, month, sheet, message))
        return false;
    if (sheet.rows.isEmpty()) {
        if (message)
            *message = QStringLiteral("工资表中没有 %1 的工资，请先计算工资。").arg(month.text());
        return false;
    }
    // Keeps a title and the way to get its amount together, so the header, cells and totals, which
    // all follow this list, cannot get out of step. A new column is one more entry here.
    struct Column {
        const char* title;
        std::function<Fen(const RuleSheetRow&)> amount;
    };
    std::vector<Column> columns{
        {"本月收入", [](const RuleSheetRow& r) { return r.out.income; }},
        {"缴费基数", [](const RuleSheetRow& r) { return r.out.siBase; }},
        {"养老保险", [](const RuleSheetRow& r) { return r.out.pension; }},
        {"医疗保险", [](const RuleSheetRow& r) { return r.out.medical; }},
        {"失业保险", [](const RuleSheetRow& r) { return r.out.unemployment; }},
        {"住房公积金", [](const RuleSheetRow& r) { return r.out.housingFund; }},
        {"专项附加扣除", [](const RuleSheetRow& r) { return r.in.specialDeduction; }},
        {"其他扣除", [](const RuleSheetRow& r) { return r.in.typedDeductions; }},
        {"累计收入", [](const RuleSheetRow& r) { return r.out.after.income; }},
        {"累计减除费用",
         [](const RuleSheetRow& r) {
             // The allowance is not part of the row's results, so it is worked out here: the whole
             // year's amount, or the monthly amount times the months employed so far. First month
             // 3 and sheet month 5 give 5 - 3 + 1 = 3 months; max keeps at least one month if the
             // first month is later than the sheet's.
             return r.in.yearlyBasicDeduction
                        ? kYearlyBasicDeduction
                        : kMonthlyBasicDeduction * std::max(1, r.in.month - r.in.firstMonthEmployed + 1);
         }},
        {"累计社保公积金", [](const RuleSheetRow& r) { return r.out.after.shares; }},
        {"累计专项附加扣除", [](const RuleSheetRow& r) { return r.out.after.specialDeductions; }},
        {"累计其他扣除", [](const RuleSheetRow& r) { return r.out.after.otherDeductions; }},
        {"累计应纳税所得额", [](const RuleSheetRow& r) { return r.out.cumulativeTaxable; }},
        {"累计应纳税额", [](const RuleSheetRow& r) { return r.out.cumulativeTax; }},
        {"已预扣税额", [](const RuleSheetRow& r) { return r.in.before.taxWithheld; }},
        {"本月应预扣税额", [](const RuleSheetRow& r) { return r.out.incomeTax; }},
    };
    // The employer's shares beside the worker's, when the office gave their rates.
    const PayRuleSettings& set = sheet.settings;
    // Runs parallel to employerTitles: the same index must mean the same insurance in both arrays.
    const Ppm rates[4] = {set.employerPensionRate, set.employerMedicalRate, set.employerUnemploymentRate,
                          set.employerHousingFundRate};
    const char* const employerTitles[4] = {"单位养老保险", "单位医疗保险", "单位失业保险", "单位住房公积金"};
    // A rate of zero adds no column, so the sheet's width varies between 17 and 21 amount columns.
    // Each lambda keeps its own copy of the rate.
    for (int i = 0; i < 4; ++i)
        if (rates[i] > 0)
            columns.push_back({employerTitles[i], [rate = rates[i]](const RuleSheetRow& r) {
                                   // Without a contribution base the employer's share is zero.
                                   return r.out.siBase > 0 ? ApplyRate(r.out.siBase, rate) : Fen(0);
                               }});
    // columns and types grow side by side, one type per column, and the rows and footer below must
    // have the same length and order.
    GridContent grid;
    grid.open = true;
    for (const char* head : {"序号", "姓名", "车间"}) {
        DbGridColumn col;
        col.fieldName = QString::fromUtf8(head);
        col.title = col.fieldName;
        grid.columns << col;
        grid.types << QMetaType::QString;
    }
    grid.columns[0].footer = DbGridColumn::Footer::Text;
    grid.columns[0].footerText = QStringLiteral("合计");
    // The footer is declared as a sum, and the text it shows is supplied through footerTexts
    // further down.
    for (const Column& column : columns) {
        DbGridColumn col;
        col.fieldName = QString::fromUtf8(column.title);
        col.title = col.fieldName;
        col.displayFormat = QStringLiteral("0.00");
        col.footer = DbGridColumn::Footer::Sum;
        grid.columns << col;
        grid.types << QMetaType::Double;
    }
    // One total per amount column, without the three leading ones. Adding is done in Fen, before
    // the conversion used for the cell values.
    QVector<Fen> totals(int(columns.size()), 0);
    for (const RuleSheetRow& r : sheet.rows) {
        // Each row is built twice in the same column order: as display text and as values that
        // stay numbers.
        QStringList texts{QString::number(r.rowNo), r.employee, r.groupName};
        QVector<QVariant> values{r.rowNo, r.employee, r.groupName};
        for (size_t i = 0; i < columns.size(); ++i) {
            const Fen f = columns[i].amount(r);
            totals[int(i)] += f;
            texts << money(f);
            values << AmountFromFen(f);
        }
        grid.displayTexts << texts;
        grid.values << values;
    }
    // One label and two blanks stand under the leading columns, so the totals start at the fourth.
    // With 17 amount columns the footer has 20 texts.
    grid.footerTexts << QStringLiteral("合计") << QString() << QString();
    for (const Fen f : totals)
        grid.footerTexts << money(f);
    if (!WriteGridWorkbook(path, grid,
                           QStringLiteral("%1年%2月 个人所得税累计预扣").arg(month.yearText(), month.monthText()),
                           message))
        return false;
    if (rows)
        *rows = int(sheet.rows.size());
    if (unmatched)
        *unmatched = sheet.unmatched;
    return true;
}

// These names must match the comparisons in RunPayRuleCommand; a name added to one place alone is
// either not listed or answered as unknown.
QStringList PayRuleCommandNames()
{
    return {QStringLiteral("payrules"), QStringLiteral("employee-pay"), QStringLiteral("attendance"),
            QStringLiteral("tax-sheet")};
}

// Runs the command of that name and returns its exit status; args start after the command's name.
// An unknown name is reported on err and keeps the initial status, Usage.
int RunPayRuleCommand(const QString& name, const QStringList& args, QTextStream& out, QTextStream& err)
{
    int rc = Usage;
    if (name == QLatin1String("payrules"))
        rc = payrules(args, out, err);
    else if (name == QLatin1String("employee-pay"))
        rc = employeePay(args, out, err);
    else if (name == QLatin1String("attendance"))
        rc = attendance(args, out, err);
    else if (name == QLatin1String("tax-sheet"))
        rc = taxSheet(args, out, err);
    else
        err << QStringLiteral("unknown command: %1\n").arg(name);
    // Both streams are buffered, so they are flushed here for every command before the status is
    // returned.
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
