/*
 * Reads the trail of a data file and prints it as tab-separated lines, writes it as a workbook, or
 * checks it. RunAuditCommand gathers the options into a TrailFilter, opens the data file under its
 * own connection name, lets VerifyTrail or ReadTrail do the work and then closes the connection.
 * TrailEntryCells supplies the cells for both the printed lines and the workbook, in the order of
 * TrailColumnCaptions, so those two lists must change together.
 */
#include "maintenance/rules/TrailCommand.h"

#include "store/DataFile.h"
#include "store/YearMonth.h"
#include "workbook/SheetBuilder.h"

namespace pw {

namespace {

const QString AuditConnectionName = QStringLiteral("pw_audit");

}  // namespace

QString TrailTableCaption(const QString& table)
{
    // The keys must be lower case because the lookup lowers the name first: "TTaskList" is looked
    // up as "ttasklist" and gives "计件". A name without an entry comes back in its own spelling.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("ttasklist"), QStringLiteral("计件")},
        {QStringLiteral("tbundlecoupon"), QStringLiteral("扎票")},
        {QStringLiteral("tprocedure"), QStringLiteral("工序单价")},
        {QStringLiteral("temployee"), QStringLiteral("员工")},
        {QStringLiteral("tpay"), QStringLiteral("工资表")},
        {QStringLiteral("tpaybak"), QStringLiteral("工资备份")},
        {QStringLiteral("taudit"), QStringLiteral("操作记录")},
        {QStringLiteral("ttitle"), QStringLiteral("工资项目")},
        {QStringLiteral("tmonthclose"), QStringLiteral("结账")},
        {QStringLiteral("tpayrule"), QStringLiteral("工资规则")},
        {QStringLiteral("tpaysetting"), QStringLiteral("规则设置")},
        {QStringLiteral("temployeepay"), QStringLiteral("员工社保个税")},
        {QStringLiteral("tattendance"), QStringLiteral("出勤")},
        {QStringLiteral("ttaskkind"), QStringLiteral("加班类别")},
        {QStringLiteral("tcalendar"), QStringLiteral("日历")},
        {QStringLiteral("tprocedureprice"), QStringLiteral("工序单价")},
        {QStringLiteral("tbackpay"), QStringLiteral("补差")},
    };
    return captions.value(table.toLower(), table);
}

QStringList TrailColumnCaptions()
{
    return {QStringLiteral("编号"),   QStringLiteral("时间"), QStringLiteral("登录名"), QStringLiteral("操作人"),
            QStringLiteral("计算机"), QStringLiteral("内容"), QStringLiteral("键"),     QStringLiteral("操作"),
            QStringLiteral("月份"),   QStringLiteral("员工"), QStringLiteral("款号"),   QStringLiteral("改动")};
}

// A null employee or style becomes an empty cell explicitly, because a null variant of a number
// type can convert to "0", which would read as an id.
QStringList TrailEntryCells(const TrailEntry& e)
{
    return {QString::number(e.id),
            e.at,
            e.login,
            e.person,
            e.computer,
            TrailTableCaption(e.table),
            e.key,
            e.action,
            e.yearMonth,
            e.employeeId.isNull() ? QString() : e.employeeId.toString(),
            e.styleId.isNull() ? QString() : e.styleId.toString(),
            TrailChangeText(e.before, e.after)};
}

bool WriteTrailWorkbook(const QVector<TrailEntry>& entries, const QString& path, QString* error)
{
    SheetBuilder sheet;
    const QStringList captions = TrailColumnCaptions();
    for (int c = 0; c < captions.size(); ++c)
        sheet.setText(1, c + 1, captions.at(c));
    sheet.setBold(1, 1, 1, int(captions.size()));
    // The sheet counts rows and columns from 1 and row 1 holds the captions, so the first entry
    // goes to row 2 and its cell 11 to column 12.
    int row = 2;
    for (const TrailEntry& e : entries) {
        const QStringList cells = TrailEntryCells(e);
        for (int c = 0; c < cells.size(); ++c) {
            if (c == 0)
                sheet.setNumber(row, 1, double(e.id));
            else
                sheet.setText(row, c + 1, cells.at(c));  // as recorded: a key or a month is no number
        }
        ++row;
    }
    return sheet.save(path, QStringLiteral("操作记录"), error);
}

int RunAuditCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    auto usage = [&]() {
        err << "usage: piecework-cli audit DATAFILE [--year Y --month M] [--employee ID] [--style ID] [--person NAME] "
               "[--out F.xlsx] | --verify\n";
        return 2;
    };
    if (args.isEmpty())
        return usage();
    TrailFilter filter;
    QString year, month, outPath;
    bool verify = false;
    // Argument 0 is the data file. Except for --verify, an option takes the next argument whatever
    // it looks like: "--year --month" makes "--month" the year. When an option is repeated, the
    // last value stands.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--verify")) {
            verify = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage();
        const QString v = args.at(++i);
        if (a == QLatin1String("--year"))
            year = v;
        else if (a == QLatin1String("--month"))
            month = v;
        else if (a == QLatin1String("--out"))
            outPath = v;
        else if (a == QLatin1String("--person"))
            filter.person = v;
        else if (a == QLatin1String("--employee") || a == QLatin1String("--style")) {
            bool ok = false;
            const qlonglong id = v.toLongLong(&ok);
            // A value that is no positive whole number, such as "abc" or "0", is answered with a
            // message and status 1, unlike a missing value, which is wrong usage and gives 2.
            if (!ok || id <= 0) {
                err << QStringLiteral("%1 后应是一个编号，而不是“%2”\n").arg(a, v);
                return 1;
            }
            (a == QLatin1String("--employee") ? filter.employeeId : filter.styleId) = id;
        } else
            return usage();
    }
    // The check takes no filter and writes no workbook, so "--verify --style 5" is wrong usage. A
    // text option given as an empty string counts as not given.
    if (verify
        && (!year.isEmpty() || !month.isEmpty() || !outPath.isEmpty() || filter.employeeId.isValid()
            || filter.styleId.isValid() || !filter.person.isEmpty()))
        return usage();
    // A year without a month, or the reverse, is wrong usage; with neither, the filter keeps no
    // month.
    if (year.isEmpty() != month.isEmpty())
        return usage();
    if (!year.isEmpty()) {
        const std::optional<YearMonth> ym = YearMonth::parse(year, month);
        if (!ym) {
            err << QStringLiteral("请输入正确的年份和月份（如 2001 年 10 月）\n");
            return 1;
        }
        filter.yearMonth = ym->text();
    }
    int rc = 1;
    {
        QString error;
        if (!OpenDataFile(args.at(0), AuditConnectionName, &error)) {
            err << error << '\n';
        } else if (verify) {
            QString finding;
            // After a failed check, finding is printed when it has text, otherwise error.
            if (VerifyTrail(QSqlDatabase::database(AuditConnectionName, false), &finding, &error)) {
                out << finding << '\n';
                rc = 0;
            } else {
                err << (finding.isEmpty() ? error : finding) << '\n';
            }
        } else {
            QVector<TrailEntry> entries;
            if (!ReadTrail(QSqlDatabase::database(AuditConnectionName, false), filter, &entries, &error)) {
                err << error << '\n';
            } else if (!outPath.isEmpty()) {
                if (WriteTrailWorkbook(entries, outPath, &error)) {
                    out << entries.size() << '\n';
                    rc = 0;
                } else {
                    err << error << '\n';
                }
            } else {
                // When no entry matches, nothing is printed and the status is still 0.
                for (const TrailEntry& e : entries)
                    out << TrailEntryCells(e).join(QLatin1Char('\t')) << '\n';
                rc = 0;
            }
        }
    }
    // Reached on every path after the open attempt, also when opening failed.
    CloseDataFile(AuditConnectionName);
    return rc;
}

}  // namespace pw
