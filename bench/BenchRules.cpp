// BenchRules DATAFILE [MONTH_INDEX]: timings of the hot paths on a data file made by pw-makefactory.
// Each figure is the median (and where it matters the 99th percentile) over repetitions.
// The data file is changed (saves, pay run): run it on a copy.
#include "Factory.h"

#include "exchange/ExcelExport.h"
#include "exchange/GridContent.h"
#include "masterdata/InputCode.h"
#include "payroll/rules/PayRun.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "store/DataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Figures {
    double median;
    double p99;
};

Figures measure(int repetitions, const std::function<void()>& work)
{
    std::vector<double> ms;
    ms.reserve(size_t(repetitions));
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.99)};
}

void report(const char* what, const Figures& f, int repetitions)
{
    std::printf("%-52s median %9.2f ms   p99 %9.2f ms   (n=%d)\n", what, f.median, f.p99, repetitions);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchRules DATAFILE [MONTH_INDEX]\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString yearMonth = pwbench::FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    QString error;

    report("open the data file (upgrade probes, views)", measure(5, [&] {
               if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
                   qFatal("%s", qPrintable(error));
               pw::CloseDataFile(pw::MainConnectionName);
           }), 5);
    if (!pw::OpenDataFile(path, pw::MainConnectionName, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database(pw::MainConnectionName);

    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT max(EmployeeID), max(ProcedureID) FROM TEmployee, TProcedure"));
    q.next();
    const qint64 employees = q.value(0).toLongLong();
    q.exec(QStringLiteral("SELECT count(*) FROM TProcedure WHERE StyleID = 1"));
    q.next();
    const qint64 perStyle = std::max<qint64>(1, q.value(0).toLongLong());
    q.finish();

    int n = 0;
    report("one piece-work save with its allocation check", measure(1000, [&] {
               pw::TaskRow row;
               row.employeeId = 1 + n % employees;
               row.styleId = 1 + n % 50;
               row.procedureId = (*row.styleId - 1) * perStyle + 1 + n % perStyle;
               row.quantity = 1;
               row.yearMonth = yearMonth;
               row.day = 1;
               ++n;
               if (!pw::SaveTaskWithAllocationCheck(db, row).saved)
                   qFatal("save failed");
           }), 1000);

    const QString year = yearMonth.left(4), month = yearMonth.mid(5);
    int paid = 0;
    report("pay run for one month", measure(5, [&] {
               const pw::PayRunResult r = pw::RunPayRun(db, year, month);
               if (!r.ok)
                   qFatal("%s", qPrintable(r.message));
               paid = r.rows;
           }), 5);
    std::printf("    (%d employees paid)\n", paid);

    int listed = 0;
    report("earnings: one month of VEmpPro into a data set", measure(5, [&] {
               pw::DataSet ds(db);
               ds.setQuery(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ?"), {yearMonth});
               if (!ds.open())
                   qFatal("%s", qPrintable(ds.lastError()));
               listed = ds.recordCount();
           }), 5);
    std::printf("    (%d rows)\n", listed);

    report("verification: Vcheck and VEmpProStyle of one style", measure(20, [&] {
               pw::DataSet check(db);
               check.setQuery(QStringLiteral("SELECT * FROM Vcheck WHERE StyleID = ?"), {7});
               check.open();
               pw::DataSet who(db);
               who.setQuery(QStringLiteral("SELECT * FROM VEmpProStyle WHERE StyleID = ? AND ProID = ?"), {7, 3});
               who.open();
           }), 20);

    QTemporaryDir out;
    {
        pw::GridContent grid;
        grid.open = true;
        for (int c = 0; c < 15; ++c) {
            pw::DbGridColumn col;
            col.fieldName = QStringLiteral("F%1").arg(c);
            col.title = QStringLiteral("列%1").arg(c);
            col.displayFormat = c % 2 ? QStringLiteral("0.000") : QString();
            grid.columns << col;
            grid.types << (c % 2 ? QMetaType::Double : QMetaType::QString);
        }
        for (int r = 0; r < 10000; ++r) {
            QStringList texts;
            QVector<QVariant> values;
            for (int c = 0; c < 15; ++c) {
                if (c % 2) {
                    texts << QString::number(r * 0.125 + c, 'f', 3);
                    values << r * 0.125 + c;
                } else {
                    texts << QStringLiteral("文本%1").arg(r);
                    values << texts.last();
                }
            }
            grid.displayTexts << texts;
            grid.values << values;
        }
        report("grid export 10,000 x 15 cells (.xlsx written)", measure(3, [&] {
                   if (!pw::WriteGridWorkbook(out.filePath(QStringLiteral("grid.xlsx")), grid, QStringLiteral("导出"),
                                              &error))
                       qFatal("%s", qPrintable(error));
               }), 3);
    }
    report("pay-sheet export of the whole month", measure(3, [&] {
               pw::DataSet pay(db);
               pay.setTable(QStringLiteral("TPay"), QStringLiteral("rowid"));
               pay.open();
               const pw::GridContent grid = pw::GridContentFromDataSet(pay, {});
               if (!pw::WritePaySheetWorkbook(out.filePath(QStringLiteral("pay.xlsx")), grid, QStringLiteral("工资"),
                                              &error))
                   qFatal("%s", qPrintable(error));
           }), 3);

    QStringList names;
    q.exec(QStringLiteral("SELECT Employee FROM TEmployee"));
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    while (names.size() < 100000)
        names += names.mid(0, std::min<qsizetype>(names.size(), 100000 - names.size()));
    pw::AllInputCodes(names.first());  // the table loads once
    report("input codes for 100,000 names", measure(3, [&] {
               for (const QString& name : names)
                   pw::AllInputCodes(name);
           }), 3);

    db = QSqlDatabase();
    pw::CloseDataFile(pw::MainConnectionName);
    return 0;
}
