/*
 * Runs a dated price change of one procedure from command-line arguments and prints what it did.
 * RunRateCommand collects the arguments into a PriceChange, picks the month that takes the back
 * pay when none is named, and leaves the rules and the writing to ChangeProcedurePrice. The
 * outcome is then printed: a summary, a tab-separated line per month reached, the back pay and the
 * sheets to calculate again. Wrong arguments end with 2 before the data file is opened; later
 * failures end with 1.
 */
#include "payroll/rules/PriceCommand.h"

#include "payroll/rules/PriceHistory.h"
#include "store/ClosedMonths.h"
#include "store/DataFile.h"

#include <QSqlDatabase>

namespace pw {

namespace {

const QString kConnection = QStringLiteral("pw_rate_command");

QString usageText()
{
    return QStringLiteral("usage: piecework-cli rate DATAFILE --procedure ID --price P --from YEAR MONTH"
                          " [--backpay-column N [--into YEAR MONTH]]\n");
}

// For amounts, with two decimals; the unit price is printed with three.
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

}  // namespace

int RunRateCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    auto usage = [&err] {
        err << usageText();
        err.flush();
        return 2;
    };
    QStringList positional;
    PriceChange change;
    // A price of 0 is allowed, so the value of change.price cannot show whether --price was given.
    bool havePrice = false;
    std::optional<YearMonth> from, into;
    QString problem;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        bool ok = true;
        if (a == QLatin1String("--procedure") && i + 1 < args.size()) {
            change.procedureId = args.at(++i).trimmed().toLongLong(&ok);
            ok = ok && change.procedureId > 0;
        } else if (a == QLatin1String("--price") && i + 1 < args.size()) {
            // A negative price or nan still passes as a number here; ChangeProcedurePrice refuses
            // it, which ends with 1 and not 2.
            change.price = args.at(++i).trimmed().toDouble(&ok);
            havePrice = ok;
        } else if (a == QLatin1String("--backpay-column") && i + 1 < args.size()) {
            change.backPayColumn = args.at(++i).trimmed().toInt(&ok);
            ok = ok && change.backPayColumn > 0;
        } else if ((a == QLatin1String("--from") || a == QLatin1String("--into")) && i + 2 < args.size()) {
            // The month options take two values, hence the i + 2 test and the jump by 2; with
            // fewer values left the option ends in the usage text.
            const std::optional<YearMonth> m = YearMonth::parse(args.at(i + 1), args.at(i + 2), &problem);
            i += 2;
            if (!m) {
                err << problem << '\n';
                err.flush();
                return 2;
            }
            (a == QLatin1String("--from") ? from : into) = m;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            positional << a;
        }
        if (!ok) {
            // i already stands on the value, so the message shows the option and the text that
            // could not be used.
            err << QStringLiteral("%1 后面的数字不对：%2\n").arg(a, args.at(i));
            err.flush();
            return 2;
        }
    }
    // --into without --backpay-column is wrong usage, as there would be no column to put the
    // difference in.
    if (positional.size() != 1 || change.procedureId <= 0 || !havePrice || !from || (into && !change.backPayColumn))
        return usage();
    change.from = *from;

    // The block lets db go before CloseDataFile is called on its connection.
    int rc = 1;
    {
        QString error;
        if (!OpenDataFile(positional.at(0), kConnection, &error)) {
            err << error << '\n';
        } else {
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            const QStringList closed = ClosedMonths(db);
            if (into) {
                change.payMonth = into->text();
            } else if (change.backPayColumn > 0 && !closed.isEmpty()) {
                // The open month after the latest closed one takes the difference.
                const QString& last = closed.last();
                // With 2024-12 as the latest closed month this gives 2025-01. It relies on
                // ClosedMonths listing the months in ascending order. When no month is closed
                // payMonth stays empty, which ChangeProcedurePrice accepts because no back pay
                // arises then.
                change.payMonth = YearMonth(last.left(4).toInt(), last.mid(5).toInt())
                                      .start()
                                      .addMonths(1)
                                      .toString(QStringLiteral("yyyy-MM"));
            }
            const PriceChangeOutcome r = ChangeProcedurePrice(db, change);
            if (!r.ok) {
                err << r.message << '\n';
            } else {
                rc = 0;
                out << QStringLiteral("%1：单价 %2，%3")
                           .arg(r.procedure, QString::number(change.price, 'f', 3),
                                PriceFromCaption(change.from.text()));
                if (!r.untilMonth.isEmpty())
                    out << QStringLiteral("，至 %1 前").arg(MonthCaption(r.untilMonth));
                out << '\n';
                // datedFrom is empty when no open month lies in the range of the new price. With a
                // start of 2024-01, January and February closed and no later price, it is 2024-03
                // and the second text is printed.
                if (r.datedFrom.isEmpty())
                    out << QStringLiteral("所及的月份都已结账：各月不改，只补差\n");
                else if (r.datedFrom != change.from.text())
                    out << QStringLiteral("已结账的月份不改：新单价从%1起计，之前的差额补差\n")
                               .arg(MonthCaption(r.datedFrom));
                for (const ReachedMonth& m : r.months) {
                    out << m.month << '\t' << (m.closed ? QStringLiteral("已结账") : QStringLiteral("未结账")) << '\t'
                        << QStringLiteral("数量 %1").arg(QString::number(m.quantity, 'f', 1)) << '\t'
                        << QStringLiteral("原 %1").arg(money(m.oldAmount)) << '\t'
                        << QStringLiteral("新 %1").arg(money(m.newAmount));
                    if (m.closed)
                        out << '\t' << QStringLiteral("补差 %1").arg(money(m.backPay));
                    out << '\n';
                }
                // Without a sheet for the pay month the rows wait in TBackPay, and the line says
                // so.
                if (r.backPayRows > 0)
                    out << QStringLiteral("补差 %1 行，合计 %2，记入 %3 工资表第 %4 栏%5\n")
                               .arg(r.backPayRows)
                               .arg(money(r.backPay), MonthCaption(change.payMonth))
                               .arg(change.backPayColumn)
                               .arg(r.paySheetTouched ? QString() : QStringLiteral("（计算工资时填入）"));
                for (const QString& m : r.sheetsToRedo)
                    out << QStringLiteral("%1的工资表是按原单价计算的，请重新计算工资。\n").arg(MonthCaption(m));
            }
        }
    }
    CloseDataFile(kConnection);
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
