// Moving a factory between databases: a data file into a new database (a server one in the server pass) and
// back into a new file keeps every row, key and key counter and each month's totals; a target that holds data,
// or one of another program, is refused with nothing changed and nothing left behind.
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSql.h"
#include "TestSupport.h"
#include "maintenance/rules/DataCopy.h"
#include "store/DataFile.h"

using pwtest::exec;
using pwtest::rows;
using pwtest::scalar;

namespace {

// Builds a small factory in a data file, runs the copy command on it and compares what comes out
// with what went in. factoryFile() prepares the source, copy() runs the command inside the test
// process and catches its exit code and both texts, and contents() flattens a database into one
// list that QCOMPARE can check. The tests go from file to target and on to a second file, then
// through the cases that must be refused with exit code 1. Database handles live in inner scopes
// that end before their connection is closed.
struct Run {
    int rc = -1;
    QString out, err;
};

// The command writes to streams laid over r.out and r.err, so a test can check its messages as
// plain strings. A refusal comes back as an exit code, not as a test failure, which lets the
// caller decide what is expected.
Run copy(const QString& src, const QString& dst)
{
    Run r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = pw::RunCopyCommand({src, dst}, pwtest::initialDatabasePath(), out, err);
    return r;
}

// What a copy must keep, read the same way from either engine.
QList<QVariantList> contents(const QString& dataFile)
{
    // The name is reused on every call, so each call has to close the connection before the next
    // one opens it.
    const QString conn = QStringLiteral("copy_contents");
    QList<QVariantList> all;
    {
        QString error;
        if (!pw::OpenDataFile(dataFile, conn, &error))
            qFatal("cannot open %s: %s", qPrintable(dataFile), qPrintable(error));
        // With false, Qt hands out the connection as it is and does not try to open it;
        // OpenDataFile has done that.
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        // Each query has a fixed order, because the two lists are compared position by position
        // and an engine may return unordered rows in any sequence. For tDicDtl only the number of
        // rows is compared.
        for (const char* sql : {
                 "select GroupID, GroupName from TGroup order by GroupID",
                 "select EmployeeID, EmployeeNo, Employee, Availability, GroupID, Salary, Birthday from TEmployee"
                 " order by EmployeeID",
                 "select StyleID, StyleName, TotalQuantity, Enable from TStyle order by StyleID",
                 "select ProcedureID, StyleID, ProName, UnitPrice from TProcedure order by ProcedureID",
                 "select TaskListID, EmployeeID, ProcedureID, Quantity, YearMonth, Day from TTaskList order by "
                 "TaskListID",
                 "select EmployeeNo, Employee, Pay, \"1\", YearMonth, EmployeeID from TPayBak"
                 " order by YearMonth, EmployeeNo",
                 "select CloseID, YearMonth, Closed, DoneAt, DoneBy, Reason from TMonthClose order by CloseID",
                 "select count(*) from tDicDtl",
             }) {
            // The row is taken by value, since its cells are rewritten before it is stored.
            for (QVariantList row : rows(db, QString::fromLatin1(sql))) {
                // A quantity of 100 read as an integer from one engine and as a real from the
                // other becomes "100" on both sides. A null stays an empty QVariant and does not
                // turn into text.
                for (QVariant& v : row)  // the engines may type a number differently: compare what it says
                    v = v.isNull() ? QVariant() : QVariant(v.toString());
                all << row;
            }
        }
    }
    // Runs after the inner scope, when no QSqlDatabase handle or query of this connection is alive
    // any more.
    pw::CloseDataFile(conn);
    return all;
}

}  // namespace

class TestDataCopy : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class, so each uses file names of its own; only factory.db is
    // made anew each time.
    QTemporaryDir m_dir;

    // A data file with a bit of everything, keys with gaps (deleted rows) and counters past the last row.
    QString factoryFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("factory.db"));
        // QFile::copy does not overwrite, so the file left by an earlier test has to go first.
        QFile::remove(path);
        if (!QFile::copy(pwtest::initialDatabasePath(), path))
            qFatal("no initial database");
        // QFile::copy takes over the permissions of the source, and a read-only initial database
        // would give a copy that refuses the inserts below.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString conn = QStringLiteral("copy_factory");
        {
            QString error;
            if (!pw::OpenDataFile(path, conn, &error))
                qFatal("cannot open %s: %s", qPrintable(path), qPrintable(error));
            QSqlDatabase db = QSqlDatabase::database(conn, false);
            exec(db, "insert into TGroup (GroupName) values ('一车间'), ('二车间')");
            // For i = 3 this gives number 3, salary 3001.5 and birthday 1990-05-03. The day is
            // built by appending i to a 0, which holds only while i is a single digit.
            for (int i = 1; i <= 5; ++i)
                exec(db,
                     "insert into TEmployee (EmployeeNo, Employee, Availability, GroupID, Salary, Birthday)"
                     " values (?, ?, 1, 1, ?, '1990-05-0' || ?)",
                     {QString::number(i), QStringLiteral("工人%1").arg(i), 1000.5 * i, i});
            // Keys 1, 3 and 4 remain, a gap inside and one at the end.
            exec(db, "delete from TEmployee where EmployeeID in (2, 5)");  // the counter stays at 5
            exec(db, "insert into TStyle (StyleName, TotalQuantity, Enable) values ('S1', 100, 1)");
            exec(db, "insert into TProcedure (StyleID, ProName, UnitPrice) values (1, '裁断', 0.35), (1, '车缝', 1.2)");
            // Two months with three workers each make six rows. The procedure is 2 for workers 1
            // and 3 and 1 for worker 4; the quantities are 2.5, 7.5 and 10.
            for (const char* ym : {"2026-11", "2026-12"})
                for (int e : {1, 3, 4})
                    exec(db,
                         "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                         " values (?, 1, ?, ?, ?, 3)",
                         {e, 1 + e % 2, 2.5 * e, QString::fromLatin1(ym)});
            // Goes in before November is closed, like the work rows above, because a closed month
            // refuses changes to its rows.
            exec(db, "insert into TPayBak (EmployeeNo, Employee, Pay, \"1\", YearMonth, GroupID, EmployeeID)"
                     " values (1, '工人1', 1234.56, 10, '2026-11', 1, 1), (2, '工人3', 99.99, 0, '2026-11', 1, 3)");
            // November is paid and closed (after a reopening): its rows go over with it, and stay closed there.
            exec(db, "insert into TMonthClose (YearMonth, Closed, DoneAt, DoneBy, Reason) values"
                     " ('2026-11', 1, '2026-12-05T09:00:00', 'kj', null),"
                     " ('2026-11', 0, '2026-12-06T09:00:00', 'kj', '漏记'),"
                     " ('2026-11', 1, '2026-12-06T10:00:00', 'kj', null)");
        }
        pw::CloseDataFile(conn);
        return path;
    }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void roundTripKeepsRowsKeysAndCounters()
    {
        const QString file = factoryFile();
        const QString target = pwtest::freshDataFile(m_dir, QStringLiteral("target.db"));
        const Run there = copy(file, target);
        QVERIFY2(there.rc == 0, qPrintable(there.err));
        // Six is the two months times three workers entered by factoryFile().
        QVERIFY2(there.out.contains(QStringLiteral("TTaskList: 6 行")), qPrintable(there.out));
        QCOMPARE(contents(target), contents(file));

        const QString back = m_dir.filePath(QStringLiteral("back.db"));
        // Unlike the first target, this path holds no file at all, so the command has to create
        // one.
        QFile::remove(back);
        const Run home = copy(target, back);
        QVERIFY2(home.rc == 0, qPrintable(home.err));
        QCOMPARE(contents(back), contents(file));
        for (const QString& db : {target, back}) {
            const QString conn = QStringLiteral("copy_closed");
            {
                QString error;
                QVERIFY2(pw::OpenDataFile(db, conn, &error), qPrintable(error));
                QSqlDatabase d = QSqlDatabase::database(conn, false);
                // Here an error is the wanted result: a copy that kept the rows but lost the close
                // would let the delete through.
                QVERIFY(!pwtest::failure(d, "delete from TTaskList where YearMonth = '2026-11'").isEmpty());
            }
            pw::CloseDataFile(conn);
        }

        // The next employee gets key 6 in both copies: the deleted 5 is not handed out again.
        for (const QString& db : {target, back}) {
            // This comes after the comparisons, since it adds a row to both copies.
            const QString conn = QStringLiteral("copy_next_key");
            {
                QString error;
                QVERIFY2(pw::OpenDataFile(db, conn, &error), qPrintable(error));
                QSqlDatabase d = QSqlDatabase::database(conn, false);
                exec(d, "insert into TEmployee (Employee) values ('新人')");
                // The highest key among the copied rows is 4, so a counter rebuilt from the rows
                // would hand out 5.
                QCOMPARE(scalar(d, "select max(EmployeeID) from TEmployee").toInt(), 6);
            }
            pw::CloseDataFile(conn);
        }
    }

    void targetWithDataIsRefusedUnchanged()
    {
        const QString file = factoryFile();
        const QString target = pwtest::freshDataFile(m_dir, QStringLiteral("busy.db"));
        QVERIFY(copy(file, target).rc == 0);
        // Read between the two runs: the first copy filled the target, the second must not touch
        // it.
        const QList<QVariantList> before = contents(target);
        const Run again = copy(file, target);
        QCOMPARE(again.rc, 1);
        QVERIFY2(again.err.contains(QStringLiteral("目标已有数据")), qPrintable(again.err));
        QCOMPARE(contents(target), before);
    }

    void refusalsLeaveNothingBehind()
    {
        const QString file = factoryFile();
        // A source of another program: the target file made for the copy is removed again.
        const QString foreign = m_dir.filePath(QStringLiteral("foreign.db"));
        {
            QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            f.setDatabaseName(foreign);
            QVERIFY(f.open());
            // SQLite writes the file with this first table, which is not one of the factory's.
            exec(f, "create table Orders (id integer primary key, what text)");
            f.close();
        }
        // The handle f went out of scope above; Qt warns when a connection is removed while a
        // handle still uses it.
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        const QString made = m_dir.filePath(QStringLiteral("never.db"));
        const Run r = copy(foreign, made);
        QCOMPARE(r.rc, 1);
        // The message has to put the blame on the source, not on the target.
        QVERIFY2(r.err.startsWith(QStringLiteral("源：")), qPrintable(r.err));
        QVERIFY(!QFile::exists(made));

        // One file as both source and target is refused too.
        QCOMPARE(copy(file, file).rc, 1);
    }
};

// No widget is used, so the test runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestDataCopy)
#include "TestDataCopy.moc"
