/*
 * Runs four commands of piecework-cli: making a style's bundles, writing bundle tickets and
 * employee badges as PDF, and booking a series of scanned codes. Each command checks its words
 * first and calls WithDataFile after that, so a mistyped command ends before the data file is
 * touched. The work itself sits in a lambda that gets the database, prints results to out, and
 * returns the exit code. Three commands share one option parser; scanning reads its words in its
 * own loop, because it takes a list of codes whose order matters.
 */
#include "piecework/bundles/BundleCommands.h"

#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/TicketDocuments.h"
#include "store/DataFile.h"
#include "store/FieldText.h"
#include "store/YearMonth.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>

#include <functional>

namespace pw {

namespace {

// Usage means the words could not be understood; Refused means they were understood but the work,
// a month or an output file was turned down. A script can tell the two apart by the exit code.
enum ExitCode { Ok = 0, Refused = 1, Usage = 2 };

// Options of the form "--name value"; a name in multi takes every value up to the next option. Words that
// are not options land in positional. False, with *why, for an unknown, repeated or valueless option.
bool parseOptions(const QStringList& args, const QStringList& known, const QStringList& multi,
                  QHash<QString, QStringList>* options, QStringList* positional, QString* why)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Just the double dash marks an option, so "-5" counts as a value or a positional word,
        // and a number option then refuses it in readInt.
        if (!arg.startsWith(QLatin1String("--"))) {
            *positional << arg;
            continue;
        }
        if (!known.contains(arg)) {
            *why = QStringLiteral("未知的参数: %1").arg(arg);
            return false;
        }
        // This holds for multi options too: "--bundle 3 5" is accepted, while "--bundle 3 --bundle
        // 5" is refused as repeated.
        if (options->contains(arg)) {
            *why = QStringLiteral("参数重复: %1").arg(arg);
            return false;
        }
        QStringList values;
        // A single-value option stops after one word, so in "--per 20 data.db" the file stays
        // positional. A multi option runs on to the next "--" word: "--bundle 3 5 data.db" would
        // take the file as a third bundle, so the file has to stand before it or after another
        // option's value.
        while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"))) {
            values << args.at(++i);
            if (!multi.contains(arg))
                break;
        }
        // Reached with nothing when the option is the last word or another option follows at once.
        // Refusing here means a stored list has at least one entry, which the callers' first()
        // relies on.
        if (values.isEmpty()) {
            *why = QStringLiteral("参数缺少值: %1").arg(arg);
            return false;
        }
        options->insert(arg, values);
    }
    return true;
}

// A whole number from min up; false with *why naming the option.
bool readInt(const QString& option, const QString& text, qint64 min, qint64* value, QString* why)
{
    // Read as every typed number is ("1,000" is 1000; "12,5" is refused with the advice to use ".").
    const NumberReading n = ReadNumber(text, NumberKind::Integer);
    // The upper limit lies below the largest 32-bit int (2147483647), so callers can narrow the
    // result with int(v) without overflow. It applies to IDs as well. On refusal *value keeps what
    // it had.
    if (!n.value || *n.value < double(min) || *n.value > 2000000000.0) {
        *why = QStringLiteral("%1 必须是不小于 %2 的整数: %3").arg(option).arg(min).arg(text);
        const QString advice = NumberAdvice(n.problem);
        if (n.problem == NumberProblem::DecimalComma)
            *why += QStringLiteral("（%1）").arg(advice);
        return false;
    }
    *value = qint64(*n.value);
    return true;
}

// An empty why prints just the synopsis, which is how a missing required word is answered. The
// code is returned so that a caller can report and leave in one statement.
int usage(QTextStream& err, const QString& why, const QString& synopsis)
{
    if (!why.isEmpty())
        err << why << '\n';
    err << QStringLiteral("用法: piecework-cli ") << synopsis << '\n';
    err.flush();
    return Usage;
}

// The output must not be the data file, whatever name it is given by (also before it is opened).
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    // Both files must exist because canonicalFilePath() is empty for a missing one, and two
    // missing files would compare equal. An output file still to be created therefore counts as
    // different. Canonical paths also match relative names and symbolic links to the same file.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

int RunBundlesCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString synopsis =
        QStringLiteral("bundles DATAFILE --style ID --per N [--quantity Q] [--color C] [--size S]");
    QHash<QString, QStringList> o;
    QStringList positional;
    QString why;
    if (!parseOptions(args,
                      {QStringLiteral("--style"), QStringLiteral("--per"), QStringLiteral("--quantity"),
                       QStringLiteral("--color"), QStringLiteral("--size")},
                      {}, &o, &positional, &why))
        return usage(err, why, synopsis);
    // Past this check the required options are present, so first() on their lists below has
    // something to return.
    if (positional.size() != 1 || !o.contains(QStringLiteral("--style")) || !o.contains(QStringLiteral("--per")))
        return usage(err, QString(), synopsis);
    BundleRun run;
    qint64 v = 0;
    if (!readInt(QStringLiteral("--style"), o.value(QStringLiteral("--style")).first(), 1, &v, &why))
        return usage(err, why, synopsis);
    run.styleId = v;
    if (!readInt(QStringLiteral("--per"), o.value(QStringLiteral("--per")).first(), 1, &v, &why))
        return usage(err, why, synopsis);
    run.perBundle = int(v);
    // Without the option run.quantity keeps the default BundleRun gives it, and MakeBundles gets
    // that.
    if (o.contains(QStringLiteral("--quantity"))) {
        if (!readInt(QStringLiteral("--quantity"), o.value(QStringLiteral("--quantity")).first(), 1, &v, &why))
            return usage(err, why, synopsis);
        run.quantity = int(v);
    }
    // Unlike first(), value(0) copes with an absent option: the hash yields an empty list and the
    // list yields a null string, so no contains() check is needed.
    run.color = o.value(QStringLiteral("--color")).value(0);
    run.size = o.value(QStringLiteral("--size")).value(0);
    return WithDataFile(positional.first(), QStringLiteral("pw_bundles_cli"), err, [&](QSqlDatabase db) {
        const MakeBundlesResult r = MakeBundles(db, run);
        if (!r.ok) {
            err << r.message << '\n';
            return int(Refused);
        }
        // One tab-separated line per bundle, with the summary message last; a refusal goes to err
        // instead, leaving out empty.
        for (const Bundle& b : r.bundles)
            out << b.bundleNo << '\t' << b.quantity << '\t' << b.color << '\t' << b.size << '\n';
        out << r.message << '\n';
        out.flush();
        return int(Ok);
    });
}

int RunTicketsCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString synopsis = QStringLiteral("tickets DATAFILE --style ID [--bundle NO...] --out FILE.pdf");
    QHash<QString, QStringList> o;
    QStringList positional;
    QString why;
    if (!parseOptions(args, {QStringLiteral("--style"), QStringLiteral("--bundle"), QStringLiteral("--out")},
                      {QStringLiteral("--bundle")}, &o, &positional, &why))
        return usage(err, why, synopsis);
    if (positional.size() != 1 || !o.contains(QStringLiteral("--style")) || !o.contains(QStringLiteral("--out")))
        return usage(err, QString(), synopsis);
    qint64 styleId = 0;
    if (!readInt(QStringLiteral("--style"), o.value(QStringLiteral("--style")).first(), 1, &styleId, &why))
        return usage(err, why, synopsis);
    QList<int> bundleNos;
    // Without --bundle the loop does not run and ReadTicketSheets gets an empty list. Numbers keep
    // the order typed, and repeats are passed on too.
    for (const QString& text : o.value(QStringLiteral("--bundle"))) {
        qint64 no = 0;
        if (!readInt(QStringLiteral("--bundle"), text, 1, &no, &why))
            return usage(err, why, synopsis);
        bundleNos << int(no);
    }
    const QString outFile = o.value(QStringLiteral("--out")).first();
    // Checked before the data file is opened, since writing the PDF to that path would replace the
    // user's data.
    if (sameFile(outFile, positional.first())) {
        err << QStringLiteral("不能写入数据文件本身：%1\n").arg(outFile);
        err.flush();
        return Refused;
    }
    return WithDataFile(positional.first(), QStringLiteral("pw_tickets_cli"), err, [&](QSqlDatabase db) {
        TicketSheets sheets;
        QString message;
        int pages = 0;
        TerminalProgress progress;
        // The && keeps the order: no PDF is begun when reading the sheets fails, and message then
        // holds the reason from whichever step failed.
        const bool written = ReadTicketSheets(db, styleId, bundleNos, &sheets, &message)
                             && WriteTicketSheetsPdf(outFile, sheets, &message, &pages, &progress);
        // Ended on success and failure alike, before the message or the totals are printed.
        progress.end();
        if (!written) {
            err << message << '\n';
            return int(Refused);
        }
        out << QStringLiteral("%1 扎\t%2 页\n").arg(sheets.bundles.size()).arg(pages);
        out.flush();
        return int(Ok);
    });
}

int RunBadgesCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString synopsis = QStringLiteral("badges DATAFILE [--workshop ID] --out FILE.pdf");
    QHash<QString, QStringList> o;
    QStringList positional;
    QString why;
    if (!parseOptions(args, {QStringLiteral("--workshop"), QStringLiteral("--out")}, {}, &o, &positional, &why))
        return usage(err, why, synopsis);
    if (positional.size() != 1 || !o.contains(QStringLiteral("--out")))
        return usage(err, QString(), synopsis);
    // Stays empty when no workshop is given, which ReadBadges can tell from a chosen one; an ID of
    // 0 cannot be typed because readInt starts at 1 here.
    std::optional<qint64> workshop;
    if (o.contains(QStringLiteral("--workshop"))) {
        qint64 id = 0;
        if (!readInt(QStringLiteral("--workshop"), o.value(QStringLiteral("--workshop")).first(), 1, &id, &why))
            return usage(err, why, synopsis);
        workshop = id;
    }
    const QString outFile = o.value(QStringLiteral("--out")).first();
    if (sameFile(outFile, positional.first())) {
        err << QStringLiteral("不能写入数据文件本身：%1\n").arg(outFile);
        err.flush();
        return Refused;
    }
    return WithDataFile(positional.first(), QStringLiteral("pw_badges_cli"), err, [&](QSqlDatabase db) {
        QList<EmployeeBadge> badges;
        QString message;
        int pages = 0;
        TerminalProgress progress;
        // As with the tickets, a failed read skips the PDF and leaves its reason in message.
        const bool written =
            ReadBadges(db, workshop, &badges, &message) && WriteBadgesPdf(outFile, badges, &message, &pages, &progress);
        progress.end();
        if (!written) {
            err << message << '\n';
            return int(Refused);
        }
        out << QStringLiteral("%1 张工牌\t%2 页\n").arg(badges.size()).arg(pages);
        out.flush();
        return int(Ok);
    });
}

int RunScanCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString synopsis = QStringLiteral("scan DATAFILE --year Y --month M [--day D] CODE...");
    // Codes never start with "--"; everything else after the options is a code.
    QStringList rest = args;
    QString year, month;
    std::optional<int> day;  // the day of the rows; without it today's (cut to the month's last)
    QStringList positional;
    for (int i = 0; i < rest.size(); ++i) {
        const QString& arg = rest.at(i);
        if (arg == QLatin1String("--year") || arg == QLatin1String("--month")) {
            if (i + 1 >= rest.size())
                return usage(err, QStringLiteral("参数缺少值: %1").arg(arg), synopsis);
            QString& target = arg == QLatin1String("--year") ? year : month;
            // A null string means "not given yet", so the same test catches a repeat here and a
            // missing option after the loop.
            if (!target.isNull())
                return usage(err, QStringLiteral("参数重复: %1").arg(arg), synopsis);
            target = rest.at(++i);
        } else if (arg == QLatin1String("--day")) {
            bool ok = false;
            const int d = i + 1 < rest.size() ? rest.at(i + 1).trimmed().toInt(&ok) : 0;
            // ok stays false when no word follows, so this one condition covers a missing value, a
            // non-number, a day out of range and a second --day. The length of the chosen month is
            // not looked at here.
            if (!ok || d < 1 || d > 31 || day)
                return usage(err, QStringLiteral("--day 要一个 1 到 31 的日子（只能给一次）"), synopsis);
            day = d;
            ++i;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage(err, QStringLiteral("未知的参数: %1").arg(arg), synopsis);
        } else {
            positional << arg;
        }
    }
    // At least two words are needed: the data file, which is taken off the front below, and one
    // code. In "a.db --year 2026 --month 3 X Y" the codes are X and Y.
    if (positional.size() < 2 || year.isNull() || month.isNull())
        return usage(err, QString(), synopsis);
    QString message;
    const std::optional<YearMonth> ym = YearMonth::parse(year, month, &message);
    if (!ym) {
        err << message << '\n';
        err.flush();
        return Refused;
    }
    const QString path = positional.takeFirst();
    return WithDataFile(path, QStringLiteral("pw_scan_cli"), err, [&](QSqlDatabase db) {
        // One session serves the whole run because it remembers the worker of the last badge. With
        // badge A, coupon 1, coupon 2, badge B, coupon 3, the first two coupons go to A and the
        // third to B, so the codes must be scanned in the order typed.
        ScanSession session(db, *ym);
        if (day)
            session.setDay(day);
        // A refused code does not stop the run: the remaining codes are still scanned, and one
        // refusal is enough to make the final exit code Refused.
        int rc = Ok;
        for (const QString& code : positional) {
            const ScanOutcome r = session.scan(code);
            switch (r.kind) {
            case ScanOutcome::Kind::Worker:
                out << QStringLiteral("工牌\t") << r.line << '\n';
                break;
            case ScanOutcome::Kind::Counted:
                out << QStringLiteral("登记\t") << r.taskListId << '\t' << r.line << '\n';
                break;
            case ScanOutcome::Kind::Refused:
                out << QStringLiteral("拒绝\t") << code << '\t' << r.line << '\n';
                rc = Refused;
                break;
            }
            // Flushed per code, so a program reading the output sees each result before the next
            // code is scanned.
            out.flush();
        }
        return rc;
    });
}

}  // namespace pw
