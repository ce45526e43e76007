// piecework-cli add-task: a row saved as the page "计件录入" saves it, printed key and stored quantity,
// the page's messages for refused rows, nothing stored by a refused or mistyped command.
#include "piecework/rules/TaskCommand.h"
#include "store/DataFile.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QtTest>

using namespace pw;
using pwtest::insert;
using pwtest::scalar;

namespace {
// The name is the only link between init(), db() and cleanup(): each of them reaches the open data
// file through Qt's registry of connections under it.
const QString kConn = QStringLiteral("add_task_fixture");

// Looks the connection up at each call, so that the fixture keeps no handle of its own past
// cleanup().
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}
}  // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row of
// refusedRows, so every run starts on its own file with an empty TTaskList. The sum of 200 and the
// count of 0 checked below rely on that.
class TestTaskListCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void savesAndCutsAsThePageDoes();
    void refusedRows_data();
    void refusedRows();

private:
    int run(const QStringList& args);
    QStringList argsFor(const QString& quantity, const QString& month = QStringLiteral("03")) const;

    QTemporaryDir m_dir;
    QString m_path;
    // Output of the latest run() only.
    QString m_out, m_err;
    // Keys of the rows init() inserts. m_proc belongs to m_style, m_otherProc to the second style.
    qint64 m_emp = 0, m_style = 0, m_proc = 0, m_otherProc = 0;
};

void TestTaskListCommand::initTestCase()
{
    pwtest::isolateSettings();
}

void TestTaskListCommand::init()
{
    // The files share m_dir, so a counter keeps their names apart: cli1.db, cli2.db and so on.
    static int n = 0;
    m_path = pwtest::freshDataFile(m_dir, QStringLiteral("cli%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(m_path, kConn, &error), qPrintable(error));
    m_emp =
        insert(db(),
               QStringLiteral(
                   "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability) VALUES ('001', '安', 1, 1)"),
               {});
    // A plan of 100 and a UnitNumber of 2 allow 200 pieces of the procedure in all.
    m_style = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 100)"), {});
    const qint64 other =
        insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K2', 100)"), {});
    // Both styles get a procedure with the same ProID and name, so only the key tells them apart
    // when a row pairs m_style with m_otherProc.
    const QString proc = QStringLiteral(
        "INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber) VALUES (?, 1, '车面', 1.5, 2)");
    m_proc = insert(db(), proc, {m_style});
    m_otherProc = insert(db(), proc, {other});
}

void TestTaskListCommand::cleanup()
{
    CloseDataFile(kConn);
}

int TestTaskListCommand::run(const QStringList& args)
{
    m_out.clear();
    m_err.clear();
    QTextStream out(&m_out);
    QTextStream err(&m_err);
    return RunAddTaskCommand(args, out, err);
}

// A complete, acceptable command line: the file first, then options each followed directly by its
// value, an order refusedRows() needs to replace values. There is no --day, which leaves the
// default day to be tested.
QStringList TestTaskListCommand::argsFor(const QString& quantity, const QString& month) const
{
    return {m_path,
            QStringLiteral("--employee"),
            QString::number(m_emp),
            QStringLiteral("--style"),
            QString::number(m_style),
            QStringLiteral("--procedure"),
            QString::number(m_proc),
            QStringLiteral("--quantity"),
            quantity,
            QStringLiteral("--year"),
            QStringLiteral("2024"),
            QStringLiteral("--month"),
            month};
}

void TestTaskListCommand::savesAndCutsAsThePageDoes()
{
    // 100 planned x 2 units: 150 stands, 60 is cut to 50, then 12.7 to 0.
    QCOMPARE(run(argsFor(QStringLiteral("150"))), 0);
    // One line on stdout: the key of the new row, a tab, the quantity as stored.
    const QStringList first = m_out.trimmed().split(QLatin1Char('\t'));
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(1), QStringLiteral("150"));
    QVERIFY(m_err.isEmpty());

    QStringList args = argsFor(QStringLiteral("60"));
    args << QStringLiteral("--day") << QStringLiteral("9");
    QCOMPARE(run(args), 0);
    const QStringList second = m_out.trimmed().split(QLatin1Char('\t'));
    QCOMPARE(second.at(1), QStringLiteral("50"));
    QVERIFY2(m_err.startsWith(QStringLiteral("分配数量太大了！\n该工序只剩 50 件可分配")), qPrintable(m_err));
    QVERIFY2(m_err.contains(QStringLiteral("输入的 60 件已改为 50 件保存")), qPrintable(m_err));
    QSqlQuery q(QSqlDatabase::database(kConn));
    q.prepare(QStringLiteral("SELECT Quantity, YearMonth, Day, EmployeeID FROM TTaskList WHERE TaskListID = ?"));
    // Reading the row back by the printed key proves that the key is the right one.
    q.addBindValue(second.at(0).toLongLong());
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toDouble(), 50.0);
    QCOMPARE(q.value(1).toString(), QStringLiteral("2024-03"));
    QCOMPARE(q.value(2).toInt(), 9);
    QCOMPARE(q.value(3).toLongLong(), m_emp);
    q.finish();  // a reader left open would keep the command's write waiting

    // Nothing is left of the 200: the sum 212.7 rounds to 213, and 12.7 - 213 + 200 is below 0, so
    // the row is kept with 0. The month is given as "4" here to see it stored with two digits.
    QVERIFY2(run(argsFor(QStringLiteral("12.7"), QStringLiteral("4"))) == 0, qPrintable(m_err));
    QCOMPARE(m_out.trimmed().split(QLatin1Char('\t')).at(1), QStringLiteral("0"));
    QCOMPARE(scalar(db(), QStringLiteral("SELECT YearMonth FROM TTaskList ORDER BY TaskListID DESC")).toString(),
             QStringLiteral("2024-04"));  // the month the pay run looks up
    // No --day was given, so the day is 1.
    QCOMPARE(scalar(db(), QStringLiteral("SELECT Day FROM TTaskList ORDER BY TaskListID DESC")).toInt(), 1);
    QCOMPARE(scalar(db(), QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toDouble(), 200.0);
}

// Code 2 is expected for a key that is not an integer and for an unknown option, code 1 for the
// other rows, a month of "ab" included.
void TestTaskListCommand::refusedRows_data()
{
    QTest::addColumn<QStringList>("replace");  // option, value pairs put in place of the defaults
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // first line of stderr

    QTest::newRow("no procedure") << QStringList{"--procedure", "0"} << 1 << "请选择工序!";
    QTest::newRow("empty quantity") << QStringList{"--quantity", ""} << 1 << "请输入数量!";
    QTest::newRow("quantity text") << QStringList{"--quantity", "abc"} << 1 << "数量必须是数字!";
    QTest::newRow("quantity with a decimal comma")
        << QStringList{"--quantity", "12,5"} << 1 << "数量必须是数字：小数点请用“.”，逗号只用作千位分隔（如 12,500）!";
    // Text that does parse as a number, so it is the range that refuses it.
    QTest::newRow("quantity beyond a factory")
        << QStringList{"--quantity", "1e17"} << 1 << "数量必须在 -100000000 到 100000000 之间!";
    QTest::newRow("month 13") << QStringList{"--month", "13"} << 1 << "月份必须是 1 到 12 的数字!";
    QTest::newRow("month ab") << QStringList{"--month", "ab"} << 1 << "月份必须是 1 到 12 的数字!";
    QTest::newRow("year 24") << QStringList{"--year", "24"} << 1 << "年份必须是四位数字!";
    QTest::newRow("unknown employee") << QStringList{"--employee", "999"} << 1 << "员工不存在: 999";
    // Qt Test calls this function before init(), when the key of the other procedure does not
    // exist yet. OTHER stands in for it until refusedRows() puts the key in.
    QTest::newRow("procedure of another style")
        << QStringList{"--procedure", "OTHER"} << 1 << "该款号没有这个工序: OTHER";
    QTest::newRow("employee not a number") << QStringList{"--employee", "x"} << 2 << "--employee 必须是整数: x";
    QTest::newRow("unknown option") << QStringList{"--colour", "red"} << 2 << "未知的参数: --colour";
}

void TestTaskListCommand::refusedRows()
{
    QFETCH(QStringList, replace);
    QFETCH(int, code);
    QFETCH(QString, message);
    // 5 is well inside the allowance of 200, so a refusal can only come from the replaced value.
    QStringList args = argsFor(QStringLiteral("5"));
    const QString otherProc = QString::number(m_otherProc);
    for (int i = 0; i + 1 < replace.size(); i += 2) {
        const QString value = replace.at(i + 1) == QLatin1String("OTHER") ? otherProc : replace.at(i + 1);
        // An option among the defaults has its value overwritten in place; one that is not there,
        // such as --colour, is appended with its value.
        const int at = args.indexOf(replace.at(i));
        if (at < 0)
            args << replace.at(i) << value;
        else
            args[at + 1] = value;
    }
    message.replace(QStringLiteral("OTHER"), otherProc);
    QCOMPARE(run(args), code);
    // Only the first line is compared, so further text on stderr does not matter.
    QCOMPARE(m_err.split(QLatin1Char('\n')).first(), message);
    QVERIFY(m_out.isEmpty());
    QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), 0);
}

QTEST_MAIN(TestTaskListCommand)
#include "TestTaskListCommand.moc"
