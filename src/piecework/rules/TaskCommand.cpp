/*
 * Runs two console commands on a data file: one adds a single task row, the other lists the
 * calendar or marks a day in it. Both check the form of their arguments before the file is opened,
 * then work through a short-lived Connection that closes it on return. Results go to out and
 * messages to err, and the exit code tells a malformed command line from a refusal. A new row
 * passes through StampTaskRowByEmployee and SaveTaskWithAllocationCheck; nothing is inserted here
 * directly.
 */
#include "piecework/rules/TaskCommand.h"

#include "piecework/rules/TaskKinds.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "store/DatabaseError.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace pw {

namespace {

// Usage is for a command line that cannot be read, such as an unknown option or an id that is no
// integer. Refused is for a value, a data file or a rule that stands in the way.
enum ExitCode { Ok = 0, Refused = 1, Usage = 2 };

// Both commands use this one name, so only one Connection may be alive at a time: a second would
// share it and close it for the first.
const QString kConnection = QStringLiteral("piecework-cli-add-task");

// Whether a row with this key exists; *error set when the statement fails.
bool exists(QSqlDatabase db, const QString& sql, const QVariantList& params, QString* error)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        *error = DatabaseErrorText(q.lastError());
        return false;
    }
    // False stands for no row as well as for a failed statement; callers tell them apart by
    // whether *error is filled.
    return q.next();
}

// The employee, style and procedure must be rows that exist, and the procedure one of the style's:
// a row pointing elsewhere would be counted by no allocation check and paid by no pay run.
QString checkReferences(QSqlDatabase db, const TaskRow& row)
{
    // The style is looked up before the pair of procedure and style, so an unknown style is
    // reported as such and not as a missing procedure. All three ids must be set, as they are
    // dereferenced without a test.
    QString error;
    if (!exists(db, QStringLiteral("SELECT 1 FROM TEmployee WHERE EmployeeID = ?"), {*row.employeeId}, &error))
        return error.isEmpty() ? QStringLiteral("员工不存在: %1").arg(*row.employeeId) : error;
    if (!exists(db, QStringLiteral("SELECT 1 FROM TStyle WHERE StyleID = ?"), {*row.styleId}, &error))
        return error.isEmpty() ? QStringLiteral("款号不存在: %1").arg(*row.styleId) : error;
    if (!exists(db, QStringLiteral("SELECT 1 FROM TProcedure WHERE ProcedureID = ? AND StyleID = ?"),
                {*row.procedureId, *row.styleId}, &error))
        return error.isEmpty() ? QStringLiteral("该款号没有这个工序: %1").arg(*row.procedureId) : error;
    return {};
}

// Closes the data file on every return path of a command. Callers use the handle from db() within
// one call and keep no copy, so none is left when the destructor runs.
class Connection {
public:
    ~Connection()
    {
        if (opened_)
            CloseDataFile(kConnection);
    }
    bool open(const QString& path, QString* error)
    {
        // Set before the attempt, so that whatever a failed OpenDataFile leaves under the name is
        // closed as well.
        opened_ = true;
        return OpenDataFile(path, kConnection, error);
    }
    // The false keeps Qt from opening the connection again on its own.
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection, false); }

private:
    bool opened_ = false;
};

}  // namespace

QString AddTaskUsage()
{
    return QStringLiteral("add-task DATAFILE --employee ID --style ID --procedure ID --quantity Q --year Y "
                          "--month M [--day D] [--kind normal|extended|restday|holiday]");
}

// Reads the options, fills a TaskRow, has it stamped and only then opens the file, so a bad
// argument never touches it. The employee id is handed to the stamping in the page, not set in the
// row here.
int RunAddTaskCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const auto usage = [&](const QString& why) {
        err << why << '\n' << QStringLiteral("用法: ") << AddTaskUsage() << '\n';
        err.flush();
        return int(Usage);
    };
    // A first argument with leading dashes means the file was left out; taken as a path, it would
    // shift the pairs after it.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("缺少数据文件"));
    const QString path = args.first();
    static const QStringList known = {QStringLiteral("--employee"),  QStringLiteral("--style"),
                                      QStringLiteral("--procedure"), QStringLiteral("--quantity"),
                                      QStringLiteral("--year"),      QStringLiteral("--month"),
                                      QStringLiteral("--day"),       QStringLiteral("--kind")};
    QHash<QString, QString> options;
    // Names and values come in pairs, and a value is taken as it stands, even with leading dashes.
    // In "--quantity --year 2027" the quantity becomes --year, and 2027 is then turned down as an
    // unknown option.
    for (int i = 1; i < args.size(); i += 2) {
        const QString& name = args.at(i);
        if (!known.contains(name))
            return usage(QStringLiteral("未知的参数: %1").arg(name));
        if (options.contains(name))
            return usage(QStringLiteral("参数重复: %1").arg(name));
        if (i + 1 >= args.size())
            return usage(QStringLiteral("参数缺少值: %1").arg(name));
        options.insert(name, args.at(i + 1));
    }
    // The first six entries of known are the required ones, so a new optional name belongs after
    // them.
    for (const QString& name : known.mid(0, 6))
        if (!options.contains(name))
            return usage(QStringLiteral("缺少参数: %1").arg(name));

    std::optional<qint64> ids[3];
    const QString idOptions[3] = {QStringLiteral("--employee"), QStringLiteral("--style"),
                                  QStringLiteral("--procedure")};
    // ids and idOptions share the order employee, style, procedure, and the uses of ids below
    // count on it.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qint64 v = options.value(idOptions[i]).trimmed().toLongLong(&ok);
        if (!ok)
            return usage(QStringLiteral("%1 必须是整数: %2").arg(idOptions[i], options.value(idOptions[i])));
        ids[i] = v;
    }

    const auto refuse = [&](const QString& message) {
        err << message << '\n';
        err.flush();
        return int(Refused);
    };

    TaskRow row;
    row.styleId = ids[1];
    row.procedureId = ids[2];
    const QString quantityMessage = ParseTaskQuantity(options.value(QStringLiteral("--quantity")), &row.quantity);
    if (!quantityMessage.isEmpty())
        return refuse(quantityMessage);
    if (options.contains(QStringLiteral("--day"))) {
        const QString dayText = options.value(QStringLiteral("--day")).trimmed();
        // A blank value counts as no day given and leaves row.day alone.
        if (!dayText.isEmpty()) {
            bool ok = false;
            const qint64 day = dayText.toLongLong(&ok);
            if (!ok || day < 1 || day > 31)
                return refuse(QStringLiteral("日期必须是 1 到 31 的数字!"));
            row.day = day;
        }
    }

    if (options.contains(QStringLiteral("--kind"))) {
        row.kind = OvertimeKindFromName(options.value(QStringLiteral("--kind")));
        if (!row.kind)
            return refuse(QStringLiteral("加班类别只能是 normal、extended（延长工作时间）、restday（休息日）或 holiday"
                                         "（法定节假日）: %1")
                              .arg(options.value(QStringLiteral("--kind"))));
    }

    // Year and month go in as typed, without a check here; a message from the stamping refuses the
    // row.
    ByEmployeePage page;
    page.currentEmployeeId = ids[0];
    page.year = options.value(QStringLiteral("--year"));
    page.month = options.value(QStringLiteral("--month"));
    page.rememberedStyleId = *ids[1];
    const QString stampMessage = StampTaskRowByEmployee(row, page);
    if (!stampMessage.isEmpty())
        return refuse(stampMessage);

    Connection connection;
    QString error;
    if (!connection.open(path, &error))
        return refuse(error);
    const QString referenceMessage = checkReferences(connection.db(), row);
    if (!referenceMessage.isEmpty())
        return refuse(referenceMessage);

    const SaveTaskResult result = SaveTaskWithAllocationCheck(connection.db(), row);
    if (!result.saved)
        return refuse(result.message);
    // Prints the stored quantity, not the typed one, to at most 15 significant digits, so a sum
    // such as 0.1 + 0.2 shows as 0.3.
    out << result.taskListId << '\t' << QString::number(result.storedQuantity, 'g', 15) << '\n';
    out.flush();
    // A saved row can still carry a message. It goes to err, so out holds just the id and quantity
    // for a script to read, and the exit code stays Ok.
    if (!result.message.isEmpty()) {
        err << result.message << '\n';
        err.flush();
    }
    return Ok;
}

QString CalendarUsage()
{
    return QStringLiteral("calendar DATAFILE [YEAR] | calendar DATAFILE set YYYY-MM-DD restday|holiday|normal");
}

// The number of arguments picks the form: one lists everything, two list a year, four with set
// store a day. "DATAFILE set" alone has two, so set is read as a year and refused.
int RunCalendarCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const auto usage = [&] {
        err << QStringLiteral("用法: ") << CalendarUsage() << '\n';
        err.flush();
        return int(Usage);
    };
    const auto refuse = [&](const QString& message) {
        err << message << '\n';
        err.flush();
        return int(Refused);
    };
    const bool set = args.size() == 4 && args.at(1) == QLatin1String("set");
    if (!set && args.size() != 1 && args.size() != 2)
        return usage();
    // Without a year the listing spans these outermost dates.
    QDate from(1, 1, 1), to(9999, 12, 31), day;
    std::optional<OvertimeKind> kind;
    if (set) {
        day = QDate::fromString(args.at(2).trimmed(), Qt::ISODate);
        if (!day.isValid())
            return refuse(QStringLiteral("日期要写成如 2027-10-01 的形式: %1").arg(args.at(2)));
        kind = OvertimeKindFromName(args.at(3));
        // Extended describes longer working hours, not a kind of day, so the calendar refuses it
        // although add-task takes it.
        if (!kind || *kind == OvertimeKind::Extended)
            return refuse(QStringLiteral("日历的日子只能标为 restday（休息日）、holiday（法定节假日）或 normal: %1")
                              .arg(args.at(3)));
    } else if (args.size() == 2) {
        bool ok = false;
        const int year = args.at(1).trimmed().toInt(&ok);
        if (!ok || year < 1 || year > 9999)
            return refuse(QStringLiteral("年份必须是四位数字!"));
        from = QDate(year, 1, 1);
        to = QDate(year, 12, 31);
    }
    Connection connection;
    QString error;
    if (!connection.open(args.first(), &error))
        return refuse(error);
    // kind has a value whenever set is true, as the checks above returned otherwise. Success
    // prints nothing.
    if (set)
        return StoreCalendarDay(connection.db(), day, *kind, &error) ? int(Ok) : refuse(error);
    QVector<CalendarDay> days;
    if (!ReadCalendar(connection.db(), from, to, days, &error))
        return refuse(error);
    // Each day is one line, with tabs between the ISO date, the kind's name and its caption; an
    // empty calendar prints nothing and is still Ok.
    for (const CalendarDay& d : days)
        out << d.day.toString(Qt::ISODate) << '\t' << OvertimeKindName(d.kind) << '\t' << OvertimeKindCaption(d.kind)
            << '\n';
    out.flush();
    return Ok;
}

}  // namespace pw
