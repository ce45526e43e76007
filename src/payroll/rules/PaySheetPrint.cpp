/*
 * Turns the pay sheet's data set into a PrintSheet and, for the command line, paints that sheet
 * into a PDF. PaySheetPrint takes columns, rows and totals from one GridContent and adds the title
 * and page header built from the heading it is given. RunPrintPayCommand reads its arguments,
 * opens the data file on a connection of its own, loads the month's rows, and lets the PDF take
 * the place of an earlier file only after painting and writing have succeeded. The connection is
 * closed last, once the objects using it are gone.
 */
#include "payroll/rules/PaySheetPrint.h"

#include "exchange/rules/GridContent.h"
#include "payroll/rules/PayExportCommand.h"
#include "payroll/rules/PayRun.h"
#include "settings/ReportSettings.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/FileInUse.h"
#include "store/WholeFile.h"
#include "store/YearMonth.h"

#include <QPdfWriter>
#include <QSaveFile>

#include <cerrno>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace pw {

namespace {

// Goes by field name, not by title, so that a column keeps repeating after its caption is changed.
// The comparison is exact, including case.
bool isRepeated(const QString& field)
{
    return field == QLatin1String("EmployeeNo") || field == QLatin1String("Employee");
}

}  // namespace

QFont DefaultPayPrintFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setBold(true);
    f.setPixelSize(11);
    return f;
}

QString PaySheetTitle(const QString& factoryName, const QString& year, const QString& month)
{
    // A sheet kept in a drawer outlives its month: the year tells December of one year from the next.
    const QString y = year.trimmed();
    return factoryName.trimmed() + (y.isEmpty() ? QString() : y + QStringLiteral("年")) + month.trimmed()
           + QStringLiteral("月份工资报表");
}

// Empty also when the data set is not open or has no YearMonth field. The scan stops at the first
// month that differs, so found never has to hold more than one.
QString SheetYearMonth(DataSet& ds)
{
    if (!ds.isActive() || !ds.findField(QStringLiteral("YearMonth")))
        return {};
    QString found;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QString ym = ds.valueAt(r, QStringLiteral("YearMonth")).toString().trimmed();
        if (ym.isEmpty())
            continue;  // a row typed in by hand
        // Rows of 2024-03, blank and 2024-03 give 2024-03; a further row of 2024-04 gives an empty
        // text.
        if (!found.isEmpty() && ym != found)
            return {};
        found = ym;
    }
    return found;
}

PrintSheet PaySheetPrint(DataSet& ds, const QVector<DbGridColumn>& columns, const PayPrintHeading& heading,
                         const QFont& font)
{
    const GridContent content = GridContentFromDataSet(ds, columns).visibleOnly();
    PrintSheet sheet;
    // For 2024-03 the dash is at 4: left(4) gives the year 2024 and mid(5) the month 03. Without a
    // dash the whole text stands as the month and the title has no year.
    const int dash = heading.yearMonth.indexOf(QLatin1Char('-'));
    sheet.title =
        dash >= 0 ? PaySheetTitle(heading.factoryName, heading.yearMonth.left(dash), heading.yearMonth.mid(dash + 1))
                  : PaySheetTitle(heading.factoryName, {}, heading.yearMonth);
    QStringList left;
    if (!heading.yearMonth.isEmpty())
        left << QStringLiteral("年月：%1").arg(heading.yearMonth);
    if (!heading.workshop.isEmpty())
        left << QStringLiteral("车间：%1").arg(heading.workshop);
    sheet.headerLeft = left.join(QStringLiteral("    "));
    sheet.headerRight = QStringLiteral("打印日期：%1").arg(heading.printed.toString(QStringLiteral("yyyy-MM-dd")));
    sheet.font = font;
    sheet.titleFont = QFont(QStringLiteral("楷体_GB2312"));
    sheet.titleFont.setBold(true);
    sheet.titleFont.setPointSize(16);
    for (const DbGridColumn& c : content.columns) {
        PrintColumn pc;
        pc.title = c.title;
        pc.alignment = c.alignment;
        pc.repeated = isRepeated(c.fieldName);
        sheet.columns << pc;
    }
    sheet.rows = content.displayTexts;
    // Footer texts that are all empty leave sheet.totals as it was constructed, so that no row of
    // blank cells is handed on as totals.
    bool anyTotal = false;
    for (const QString& t : content.footerTexts)
        anyTotal = anyTotal || !t.isEmpty();
    if (anyTotal)
        sheet.totals = content.footerTexts;
    return sheet;
}

// rc starts as 1 and becomes 0 only after the PDF is committed, so a branch that merely writes a
// message ends as a failure. Wrong arguments return 2 and an unreadable month returns 1, both
// before the data file is opened.
int RunPrintPayCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString usage =
        QStringLiteral("usage: piecework-cli print-pay DATAFILE YEAR MONTH [--workshop ID] --out FILE.pdf\n");
    QStringList positional;
    QString outFile;
    qint64 workshop = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // An option given last, without its value, falls through to the branch for unknown options
        // and ends in the usage text.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--out") && hasValue) {
            outFile = args.at(++i);
        } else if (a == QLatin1String("--workshop") && hasValue) {
            bool ok = false;
            workshop = args.at(++i).trimmed().toLongLong(&ok);
            // 0 is let through and means the same as no --workshop: the rows are narrowed only for
            // a number above 0.
            if (!ok || workshop < 0) {
                err << QStringLiteral("车间编号必须是整数: %1\n").arg(args.at(i));
                return 2;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            err << usage;
            return 2;
        } else {
            positional << a;
        }
    }
    if (positional.size() != 3 || outFile.isEmpty()) {
        err << usage;
        return 2;
    }
    QString message;
    const std::optional<YearMonth> pm = YearMonth::parse(positional.at(1), positional.at(2), &message);
    if (!pm) {
        err << message << '\n';
        return 1;
    }

    const QString conn = QStringLiteral("pw_print_pay");
    // The block ends the life of db, the data set and the queries before CloseDataFile is called:
    // Qt expects nothing to be using a connection when it is removed.
    int rc = 1;
    {
        QString error;
        if (!OpenDataFile(positional.at(0), conn, &error)) {
            err << error << '\n';
        } else {
            QSqlDatabase db = QSqlDatabase::database(conn, false);
            PayColumnSetup setup = PayColumnSetup::initial();
            // The result is not looked at: a message is shown, but the sheet is still printed with
            // what setup then holds.
            ApplyColumnSetup(db, setup, &message);
            if (!message.isEmpty())
                err << message << '\n';
            PayPrintHeading heading;
            heading.factoryName = ReadReportFactoryName();
            heading.yearMonth = pm->text();
            DataSet ds(db);
            if (workshop > 0) {
                PreparePayDataSet(ds, &setup, QStringLiteral("YearMonth = ? AND GroupID = ?"),
                                  {heading.yearMonth, workshop});
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT GroupName FROM TGroup WHERE GroupID = ?"));
                q.addBindValue(workshop);
                // A workshop that cannot be looked up is named by its number, e.g. 车间 7, so that
                // the header and the message about an empty month still tell which one was asked
                // for.
                heading.workshop =
                    q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("车间 %1").arg(workshop);
            } else {
                PreparePayDataSet(ds, &setup, QStringLiteral("YearMonth = ?"), {heading.yearMonth});
            }
            if (!ds.open()) {
                err << ds.lastError() << '\n';
            } else if (ds.isEmpty()) {
                // A month without rows counts as a failure: no file is made and the exit status
                // stays 1.
                err << QStringLiteral("工资表中没有 %1 月%2的数据，没有打印（先计算或恢复这个月）。\n")
                           .arg(heading.yearMonth, heading.workshop.isEmpty() ? QString() : heading.workshop);
            } else {
                LabelPayFields(ds);
                const PrintSheet sheet = PaySheetPrint(ds, PayGridColumns(setup), heading, DefaultPayPrintFont());
                // Never over the data file or its log; an earlier file of that name is replaced only by a whole one.
                int pages = 0;
                // QSaveFile collects the output in a temporary file until commit; the target is
                // checked before that file is opened.
                QSaveFile file(outFile);
                if (!CheckExportTarget(outFile, &error)) {
                    err << error << '\n';
                } else if (file.open(QIODevice::WriteOnly)) {
                    // QPdfWriter does not report a failed write itself, so it writes through
                    // checked, which is asked afterwards.
                    CheckedWrites checked(&file);
                    {
                        // The writer has a block of its own, so that whatever it writes up to its
                        // destruction has gone through checked before failed() is asked.
                        QPdfWriter writer(&checked);
                        writer.setTitle(sheet.title);
                        writer.setCreator(QStringLiteral("piecework"));
                        writer.setPageLayout(SheetPageLayout(sheet));
                        TerminalProgress shown;
                        pages = PaintSheet(&writer, sheet, &shown);
                    }
                    if (pages == 0 || checked.failed()) {
                        if (checked.failed())
                            error =
                                WriteFailureText(outFile, file.error() == QFileDevice::ResourceError ? ENOSPC : EIO);
                        // After cancelWriting, commit discards the temporary file and returns
                        // false; outFile stays as it was.
                        file.cancelWriting();
                        file.commit();
                        pages = 0;
                        if (!error.isEmpty())
                            err << error << '\n';
                    } else if (!CommitWholeFile(&file, &error)) {
                        err << error << '\n';
                        pages = 0;
                    }
                }
                // pages is 0 after a failure of either the painting or the writing. Where a branch
                // above has already written its reason, error is not empty and nothing is added;
                // the general text covers a file that would not open and a painting that gave no
                // pages.
                if (pages == 0) {
                    if (error.isEmpty())
                        err << QStringLiteral("无法写入 %1\n").arg(outFile);
                } else {
                    out << pages << '\n';
                    rc = 0;
                }
            }
        }
    }
    CloseDataFile(conn);
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
