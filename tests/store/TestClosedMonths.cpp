// Closed months: the check every writer asks, the database's own guard against any other writer (another program
// on the file, a clerk's own SQL session on a server), the history that is never changed, and the upgrade that
// gives an older file the closing table and its pay rows the worker's key.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "store/ClosedMonths.h"
#include "store/DataFile.h"
#include "store/Schema.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace storetest;

namespace {

const QString Conn = QStringLiteral("closed");
const QString Raw = QStringLiteral("closed_raw");

void closeMonth(QSqlDatabase db, const QString& ym, bool closed, const QString& reason = {})
{
    exec(db,
         QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, DoneAt, DoneBy, Reason) VALUES (?, ?, ?, ?, ?)"),
         {ym, closed ? 1 : 0, QStringLiteral("2027-01-02T10:00:00"), QStringLiteral("会计"),
          reason.isEmpty() ? QVariant() : QVariant(reason)});
}

}  // namespace

class TestClosedMonths : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    QSqlDatabase db_;

    void closeAll()
    {
        db_ = QSqlDatabase();
        dropConnection(Conn);
        dropConnection(Raw);
    }

private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
    }

    void init()
    {
        closeAll();
        path_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(pw::OpenDataFile(path_, Conn, &error), qPrintable(error));
        db_ = QSqlDatabase::database(Conn);
    }

    void cleanup() { closeAll(); }

    // The latest row of a month decides, months are told apart, and the message names the month as the office
    // reads it.
    void latestRowDecides()
    {
        const pw::YearMonth dec(2026, 12), nov(2026, 11), jan(2027, 1);
        QString error;
        QVERIFY(!pw::MonthIsClosed(db_, dec));
        QVERIFY(!pw::RefuseIfClosed(db_, dec, &error));
        QVERIFY(error.isEmpty());

        closeMonth(db_, QStringLiteral("2026-11"), true);
        closeMonth(db_, QStringLiteral("2026-12"), true);
        QVERIFY(pw::MonthIsClosed(db_, dec));
        QVERIFY(pw::RefuseIfClosed(db_, dec, &error));
        QCOMPARE(error, QStringLiteral("2026年12月已结账：更正请记入本月，或由会计反结账"));
        QVERIFY(pw::RefuseIfClosed(db_, QStringLiteral("2026-11"), &error));
        QCOMPARE(error, QStringLiteral("2026年11月已结账：更正请记入本月，或由会计反结账"));
        QVERIFY(!pw::MonthIsClosed(db_, jan));
        QVERIFY(!pw::RefuseIfClosed(db_, QStringLiteral("not a month"), &error));
        QCOMPARE(pw::ClosedMonths(db_), (QStringList{QStringLiteral("2026-11"), QStringLiteral("2026-12")}));

        closeMonth(db_, QStringLiteral("2026-12"), false, QStringLiteral("补录漏记的计件"));
        QVERIFY(!pw::MonthIsClosed(db_, dec));
        QVERIFY(pw::MonthIsClosed(db_, nov));
        QVERIFY(pw::RefuseIfAnyClosed(db_, &error));
        QVERIFY2(error.startsWith(QStringLiteral("2026年11月已结账")), qPrintable(error));
        closeMonth(db_, QStringLiteral("2026-12"), true);
        QVERIFY(pw::MonthIsClosed(db_, dec));
        QVERIFY(pw::RefuseIfAnyClosed(db_, &error));
        QVERIFY2(error.contains(QStringLiteral("2026-11、2026-12")), qPrintable(error));
    }

    // A file whose upgrade could not run yet (another program held it) has no closing table: no month of it can
    // be closed, and writers go on. A closing table that cannot be read refuses.
    void withoutTheClosingTable()
    {
        if (pwtest::onServer())
            QSKIP("a file's upgrade");
        exec(db_, QStringLiteral("DROP TRIGGER pw_closed_TTaskList_insert"));
        exec(db_, QStringLiteral("DROP TRIGGER pw_closed_TTaskList_update"));
        exec(db_, QStringLiteral("DROP TRIGGER pw_closed_TTaskList_delete"));
        exec(db_, QStringLiteral("DROP TRIGGER pw_closed_TPayBak_insert"));
        exec(db_, QStringLiteral("DROP TRIGGER pw_closed_TPayBak_update"));
        exec(db_, QStringLiteral("DROP TRIGGER pw_closed_TPayBak_delete"));
        exec(db_, QStringLiteral("ALTER TABLE TMonthClose RENAME TO TMonthCloseGone"));
        QString error;
        QVERIFY(!pw::RefuseIfClosed(db_, pw::YearMonth(2026, 12), &error));
        exec(db_, QStringLiteral("CREATE VIEW TMonthClose AS SELECT 1 AS Other"));
        QVERIFY(pw::RefuseIfClosed(db_, pw::YearMonth(2026, 12), &error));
        QVERIFY(!error.isEmpty());
    }

    // A reopening says why; the history keeps every row as it was written.
    void historyIsKeptAndReopeningSaysWhy()
    {
        closeMonth(db_, QStringLiteral("2026-12"), true);
        for (const char* reason : {"", "   "}) {
            const QString refused = failure(
                db_, QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed, Reason) VALUES ('2026-12', 0, ?)"),
                {QString::fromUtf8(reason)});
            QVERIFY2(refused.contains(QStringLiteral("反结账必须写明原因")), qPrintable(refused));
        }
        QVERIFY(failure(db_, QStringLiteral("INSERT INTO TMonthClose (YearMonth, Closed) VALUES ('2026-12', 0)"))
                    .contains(QStringLiteral("反结账必须写明原因")));
        for (const char* sql : {"UPDATE TMonthClose SET Closed = 0", "DELETE FROM TMonthClose"}) {
            const QString refused = failure(db_, QString::fromUtf8(sql));
            QVERIFY2(refused.contains(QStringLiteral("结账记录不能修改或删除")), qPrintable(refused));
        }
        QCOMPARE(pwtest::count(db_, QStringLiteral("TMonthClose")), 1);
        QVERIFY(pw::MonthIsClosed(db_, pw::YearMonth(2026, 12)));
    }

    // Another program (a plain connection, none of the program's checks) cannot write a closed month's piece
    // work or archived pay sheets, nor move a row into or out of it; other months stay writable.
    void databaseRefusesOtherWriters()
    {
        exec(db_, QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                                 " VALUES (1, 1, 1, 10, '2026-12', 3), (1, 1, 1, 5, '2027-01', 4)"));
        exec(db_, QStringLiteral("INSERT INTO TPayBak (EmployeeNo, Employee, YearMonth, GroupID, Pay)"
                                 " VALUES (1, '张三', '2026-12', 1, 100), (1, '张三', '2027-01', 1, 50)"));
        closeMonth(db_, QStringLiteral("2026-12"), true);

        QSqlDatabase raw = rawConnection(path_, Raw);
        const char* refused[] = {
            "INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth) VALUES (1, 1, 1, 1, "
            "'2026-12')",
            "UPDATE TTaskList SET Quantity = 99 WHERE YearMonth = '2026-12'",
            "UPDATE TTaskList SET YearMonth = '2026-12' WHERE YearMonth = '2027-01'",
            "UPDATE TTaskList SET YearMonth = '2027-01' WHERE YearMonth = '2026-12'",
            "DELETE FROM TTaskList WHERE YearMonth = '2026-12'",
            "DELETE FROM TTaskList",
            "INSERT INTO TPayBak (EmployeeNo, Employee, YearMonth) VALUES (2, '李四', '2026-12')",
            "UPDATE TPayBak SET Pay = 1 WHERE YearMonth = '2026-12'",
            "DELETE FROM TPayBak WHERE YearMonth = '2026-12'",
        };
        // A server's guard names the month; a file's triggers say it without the month (the program names it
        // before it writes).
        const QString said = pwtest::onServer() ? QStringLiteral("2026年12月已结账：更正请记入本月，或由会计反结账")
                                                : QStringLiteral("该月已结账：更正请记入本月，或由会计反结账");
        for (const char* sql : refused) {
            const QString error = failure(raw, QString::fromUtf8(sql));
            QVERIFY2(error.contains(said), qPrintable(QString::fromUtf8(sql) + QStringLiteral(": ") + error));
        }
        QCOMPARE(scalar(raw, QStringLiteral("SELECT sum(Quantity) FROM TTaskList WHERE YearMonth = '2026-12'")).toInt(),
                 10);
        QCOMPARE(scalar(raw, QStringLiteral("SELECT sum(Pay) FROM TPayBak WHERE YearMonth = '2026-12'")).toInt(), 100);
        // The open month is as writable as ever; the working sheet TPay stays free (a closed month's archive is
        // restored into it to be looked at and printed).
        exec(raw, QStringLiteral("UPDATE TTaskList SET Quantity = 6 WHERE YearMonth = '2027-01'"));
        exec(raw, QStringLiteral("DELETE FROM TPayBak WHERE YearMonth = '2027-01'"));
        exec(raw, QStringLiteral("INSERT INTO TPay (EmployeeNo, Employee, YearMonth) VALUES (1, '张三', '2026-12')"));

        // Reopened with a reason, the month takes corrections again.
        closeMonth(db_, QStringLiteral("2026-12"), false, QStringLiteral("漏记"));
        exec(raw, QStringLiteral("UPDATE TTaskList SET Quantity = 11 WHERE YearMonth = '2026-12'"));
    }

    // On a server the rule holds for a clerk with data rights working in SQL of their own: the guard is the
    // owner's and the clerk can neither pass it nor rewrite the history.
    void clerkOnServerIsRefused()
    {
        if (!pwtest::onServer())
            QSKIP("a server's roles");
        exec(db_, QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth)"
                                 " VALUES (1, 1, 1, 10, '2026-12')"));
        closeMonth(db_, QStringLiteral("2026-12"), true);
        const QString database = path_.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
        for (const QString& sql :
             {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public"
                             " TO pw_clerk"),
              QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO pw_clerk"),
              QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE \"%1\" TO pw_clerk").arg(database)}) {
            QSqlQuery q(db_);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        // Held by the guard even where the clerk may not read the closing table.
        QVERIFY(QSqlQuery(db_).exec(QStringLiteral("REVOKE SELECT ON tmonthclose FROM pw_clerk")));
        QSqlDatabase clerk = rawConnection(pwtest::testServer().url(database, QStringLiteral("pw_clerk")), Raw);
        QVERIFY(clerk.isOpen());
        {
            const QString error = failure(clerk, QStringLiteral("UPDATE TTaskList SET Quantity = 2"));
            QVERIFY2(error.contains(QStringLiteral("2026年12月已结账")), qPrintable(error));
        }
        for (const char* sql : {"DELETE FROM TTaskList", "UPDATE TTaskList SET Quantity = 1",
                                "INSERT INTO TTaskList (Quantity, YearMonth) VALUES (1, '2026-12')",
                                "ALTER TABLE TTaskList DISABLE TRIGGER pw_closed_ttasklist",
                                "DROP TRIGGER pw_closed_ttasklist ON TTaskList", "DELETE FROM TMonthClose",
                                "UPDATE TMonthClose SET Closed = 0"}) {
            QSqlQuery q(clerk);
            QVERIFY2(!q.exec(QString::fromUtf8(sql)), sql);
        }
        // A table of the clerk's own session cannot stand in for the closing table.
        exec(clerk, QStringLiteral("CREATE TEMP TABLE tmonthclose (closeid int, yearmonth text, closed int)"));
        const QString shadowed = failure(clerk, QStringLiteral("DELETE FROM public.ttasklist"));
        QVERIFY2(shadowed.contains(QStringLiteral("2026年12月已结账")), qPrintable(shadowed));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT sum(Quantity) FROM TTaskList")).toInt(), 10);
    }

    // An older file (or server database) gets the closing table with its guard, and its pay rows the worker's
    // key by the best match: the name within the workshop, namesakes in the order of their numbers. Rows no
    // worker can be matched to are named once, in the upgrade's notes.
    void upgradeMatchesPayRowsToWorkers()
    {
        closeAll();
        const QString old = pwtest::freshDataFile(dir_, QStringLiteral("old.db"));
        {
            QSqlDatabase raw = rawConnection(old, Raw);
            QString error;
            QVERIFY2(pw::RemoveUpgradeColumns(raw, &error), qPrintable(error));
            QVERIFY(!columns(raw, QStringLiteral("TPay")).contains(QStringLiteral("EmployeeID")));
            exec(raw, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车'), ('裁床')"));
            // Two 王芳 in 针车 (numbers 002 and 005), one in 裁床; 张三 in 针车.
            exec(raw,
                 QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID) VALUES"
                                " ('005', '王芳', 1), ('001', '张三', 1), ('002', '王芳', 1), ('001', '王芳', 2)"));
            // The sheet numbers rows in employee-number order: the first 王芳 of 针车 is 002 (key 3), the second 005.
            exec(raw, QStringLiteral("INSERT INTO TPayBak (EmployeeNo, Employee, GroupID, GroupName, YearMonth) VALUES"
                                     " (1, '张三', 1, '针车', '2026-11'), (2, '王芳', 1, '针车', '2026-11'),"
                                     " (3, '王芳', 1, '针车', '2026-11'), (4, '王芳', 1, '针车', '2026-11'),"
                                     " (1, '王芳', 2, '裁床', '2026-11'), (2, '赵六', 2, '裁床', '2026-11')"));
            exec(raw, QStringLiteral("INSERT INTO TPay (EmployeeNo, Employee, GroupID, GroupName, YearMonth) VALUES"
                                     " (1, '张三', 1, '针车', '2026-12'), (2, '王芳', 2, '裁床', '2026-12')"));
            raw.close();
        }
        dropConnection(Raw);
        pw::TakeSchemaUpgradeNotes();

        QString error;
        QVERIFY2(pw::OpenDataFile(old, Conn, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(Conn);
        QCOMPARE(columns(db, QStringLiteral("TPay")).last(), QStringLiteral("EmployeeID"));
        QCOMPARE(columns(db, QStringLiteral("TPayBak")).last(), QStringLiteral("EmployeeID"));
        const auto keys = [&](const QString& table) {
            QStringList out;
            for (const QVariantList& r : pwtest::rows(
                     db, QStringLiteral("SELECT Employee, EmployeeID FROM %1 ORDER BY GroupID, EmployeeNo").arg(table)))
                out << r.at(0).toString() + QLatin1Char('=')
                           + (r.at(1).isNull() ? QStringLiteral("-") : r.at(1).toString());
            return out.join(QLatin1Char(' '));
        };
        QCOMPARE(keys(QStringLiteral("TPayBak")), QStringLiteral("张三=2 王芳=3 王芳=1 王芳=- 王芳=4 赵六=-"));
        QCOMPARE(keys(QStringLiteral("TPay")), QStringLiteral("张三=2 王芳=4"));
        const QStringList notes = pw::TakeSchemaUpgradeNotes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("2 行")), qPrintable(notes.first()));
        QVERIFY2(notes.first().contains(QStringLiteral("TPayBak 2026-11 针车 王芳")), qPrintable(notes.first()));
        QVERIFY2(notes.first().contains(QStringLiteral("TPayBak 2026-11 裁床 赵六")), qPrintable(notes.first()));

        // The guard came with the table.
        closeMonth(db, QStringLiteral("2026-11"), true);
        QVERIFY(!failure(db, QStringLiteral("DELETE FROM TPayBak WHERE YearMonth = '2026-11'")).isEmpty());
        QVERIFY(!failure(db, QStringLiteral("INSERT INTO TTaskList (Quantity, YearMonth) VALUES (1, '2026-11')"))
                     .isEmpty());
        QVERIFY(!failure(db, QStringLiteral("DELETE FROM TMonthClose")).isEmpty());
        if (!pwtest::onServer()) {
            QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"
                                               " AND name LIKE 'pw_closed_%'"))
                         .toInt(),
                     8);
        }
        db = QSqlDatabase();
        dropConnection(Conn);

        // Opened again: nothing more to match, nothing said again.
        QVERIFY2(pw::OpenDataFile(old, Conn, &error), qPrintable(error));
        QVERIFY(pw::TakeSchemaUpgradeNotes().isEmpty());
        QCOMPARE(pwtest::count(QSqlDatabase::database(Conn), QStringLiteral("TMonthClose")), 1);
    }
};

QTEST_GUILESS_MAIN(TestClosedMonths)
#include "TestClosedMonths.moc"
