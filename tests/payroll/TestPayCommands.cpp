// The pay commands of the command-line companion on a fresh data file: payrun, archive, restore and
// export-pay, their output, exit status and refusals.
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayCommands.h"
#include "payroll/rules/PayExportCommand.h"
#include "store/DataFile.h"
#include "workbook/WorkbookReader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// The commands are given only the data file's path or URL; the tests set up and check the tables
// through this connection.
const QString kConn = QStringLiteral("pay_commands_test");

// The exit status starts at -1, which no test expects, so a status that was never set cannot pass.
struct Result {
    int rc = -1;
    QString out;
    QString err;
};

// Runs a command inside the test process, with strings in place of the output and error streams.
// Names other than export-pay go to RunPayCommand, unknown ones too, which is how the "unknown"
// row reaches its usage error.
Result command(const QString& name, const QStringList& args)
{
    Result r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.rc =
        name == QLatin1String("export-pay") ? RunExportPayCommand(args, out, err) : RunPayCommand(name, args, out, err);
    return r;
}

}  // namespace

class TestPayCommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Set anew by init() and passed to the commands as their first argument.
    QString file_;
    qint64 g1_ = 0, g2_ = 0;

    QSqlDatabase db() { return QSqlDatabase::database(kConn); }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        file_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        g1_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        g2_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')"));
        const QString emp = QStringLiteral(
            "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary) VALUES (?, ?, ?, 1, ?)");
        // Two employees in the first workshop and one in the second, which gives the counts 3, 2
        // and 1 that the commands print.
        exec(db(), emp, {QStringLiteral("1"), QStringLiteral("张三"), g1_, 1000});
        exec(db(), emp, {QStringLiteral("2"), QStringLiteral("李四"), g2_, 800});
        exec(db(), emp, {QStringLiteral("3"), QStringLiteral("王五"), g1_, 900});
    }

    void cleanup() { CloseDataFile(kConn); }

    void payrunArchiveRestore()
    {
        // The month is given as "3" on purpose: the rows must still be stored under 2024-03, as
        // the count below checks. Standard output is the bare row count and a line end, so the
        // comparison is exact.
        Result r = command(QStringLiteral("payrun"), {file_, QStringLiteral("2024"), QStringLiteral("3")});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.out, QStringLiteral("3\n"));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay WHERE YearMonth = '2024-03'")).toInt(), 3);

        // Without --workshop: the first workshop, as the screen starts.
        r = command(QStringLiteral("archive"), {file_, QStringLiteral("2024"), QStringLiteral("03")});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.out, QStringLiteral("2\n"));
        r = command(QStringLiteral("archive"), {file_, QStringLiteral("2024"), QStringLiteral("03"),
                                                QStringLiteral("--workshop"), QString::number(g2_)});
        QCOMPARE(r.out, QStringLiteral("1\n"));
        // 2 rows from the first archive and 1 from the second: archiving 二车间 kept what was
        // archived for 一车间.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak")).toInt(), 3);

        r = command(QStringLiteral("restore"), {file_, QStringLiteral("2024"), QStringLiteral("03"),
                                                QStringLiteral("--workshop"), QString::number(g2_)});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.out, QStringLiteral("1\n"));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay")).toInt(),
                 3);  // the sheet's month: only 二车间 replaced
        // An explicit 0 means all workshops, which is not the same as leaving the option out.
        r = command(QStringLiteral("restore"), {file_, QStringLiteral("2024"), QStringLiteral("03"),
                                                QStringLiteral("--workshop"), QStringLiteral("0")});
        QCOMPARE(r.out, QStringLiteral("3\n"));
    }

    // Status 1 is for a well-formed command that is refused because of its values, the file or the
    // sheet; status 2 is for a wrong command line. FILE stands in for the path because Qt Test
    // calls the data function before init() has made the file for the row.
    void refusalsAndUsage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::newRow("month 13") << "payrun" << QStringList{"FILE", "2024", "13"} << 1;
        QTest::newRow("month ab") << "archive" << QStringList{"FILE", "2024", "ab"} << 1;
        QTest::newRow("year 20x6") << "restore" << QStringList{"FILE", "20x6", "03"} << 1;
        QTest::newRow("missing file") << "payrun" << QStringList{"/nonexistent/x.db", "2024", "03"} << 1;
        QTest::newRow("archive of an empty sheet") << "archive" << QStringList{"FILE", "2024", "05"} << 1;
        QTest::newRow("too few") << "payrun" << QStringList{"FILE", "2024"} << 2;
        QTest::newRow("bad workshop") << "archive" << QStringList{"FILE", "2024", "03", "--workshop", "x"} << 2;
        QTest::newRow("unknown") << "pay" << QStringList{"FILE"} << 2;
        QTest::newRow("export without out") << "export-pay" << QStringList{"FILE", "--title", "T"} << 2;
    }
    void refusalsAndUsage()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        // One row of 2024-02 shows that a refused command leaves the sheet alone. It also makes
        // the 2024-05 archive a case of a month that is not on the sheet, although the sheet has a
        // row.
        exec(db(), QStringLiteral("INSERT INTO TPay (EmployeeNo, Employee, YearMonth) VALUES (1, '旧', '2024-02')"));
        args.replaceInStrings(QStringLiteral("FILE"), file_);
        const Result r = command(name, args);
        QCOMPARE(r.rc, rc);
        QVERIFY(!r.err.isEmpty());
        // Nothing may reach the output stream on failure, so a caller that reads the count there
        // never takes a message for it.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay")).toInt(), 1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak")).toInt(), 0);
    }

    // export-pay: visible columns per TTitle, the net pay computed with the signs, workshop narrowing.
    void exportPay()
    {
        QVERIFY(command(QStringLiteral("payrun"), {file_, QStringLiteral("2024"), QStringLiteral("03")}).rc == 0);
        // One amount that is added, one that is deducted, and 999 in a hidden column, large enough
        // to show up in the net pay if it were counted.
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 50, \"3\" = 12.5, \"5\" = 999 WHERE Employee = '张三'"));
        const QString out = dir_.filePath(QStringLiteral("pay.xlsx"));
        Result r = command(QStringLiteral("export-pay"),
                           {file_, QStringLiteral("--title"), QStringLiteral("三月工资"), QStringLiteral("--workshop"),
                            QString::number(g1_), QStringLiteral("--out"), out});
        QCOMPARE(r.rc, 0);
        // 张三 and 王五; the totals row is not part of the count.
        QCOMPARE(r.out, QStringLiteral("2\n"));
        WorkbookReader reader;
        QVERIFY(reader.open(out));
        WorksheetCells cells;
        QVERIFY(reader.readCells(QStringLiteral("Sheet1"), cells));
        QCOMPARE(cells.at(1, 2)->text, QStringLiteral("三月工资"));
        QStringList captions;
        // Row 2 holds the captions, and the loop stops at the first missing cell. The list counts
        // from 0 and sheet columns from 1, so the caption at index i belongs to column i + 1.
        for (int c = 1; cells.at(2, c); ++c)
            captions << cells.at(2, c)->text;
        QCOMPARE(captions.first(), QStringLiteral("序号"));
        QVERIFY(captions.contains(QStringLiteral("扣电费")));
        QVERIFY(!captions.contains(QStringLiteral("加班费")));  // column 5 is hidden
        QCOMPARE(captions.at(captions.size() - 3), QStringLiteral("实发工资"));
        // Net pay is third from the end, at index size - 3, which is column size - 2. With 10
        // captions that would be index 7 and column 8.
        const int truePay = int(captions.size()) - 2;
        QCOMPARE(cells.at(3, 2)->text, QStringLiteral("张三"));
        QCOMPARE(cells.at(3, truePay)->text, QStringLiteral("1037.5"));  // 1000 + 0 + 50 − 12.5
        // Rows 1 and 2 are title and captions, rows 3 and 4 the two employees, so the totals fall
        // on row 5.
        QCOMPARE(cells.at(5, 2)->text, QStringLiteral("合计"));
    }
};

// As in the command-line companion: no GUI application.
QTEST_GUILESS_MAIN(TestPayCommands)
#include "TestPayCommands.moc"
