// Archive and restore of pay sheets by month and workshop.
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PaySheet.h"
#include "store/DataFile.h"
#include "store/KeyCounters.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// Checks archiving and restoring of a month's pay rows against a real data file, one fresh file
// for each test. The init step opens the file under this connection name and fills the sheet table
// TPay with three rows of one month. Each test then archives into TPayBak or restores from it and
// compares whole tables through dump, so a lost, doubled or altered row shows. The helpers reach
// the database by this name alone, so they work only between init, which opens it, and cleanup,
// which closes it.
const QString kConn = QStringLiteral("pay_archive_rules");

// Looks the connection up by name at each call, so no test holds a handle past CloseDataFile in
// cleanup.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// Takes the table name as a parameter so that the same row can be put on the sheet or straight
// into the archive, without running an archive first. EmployeeID is 100 + no: number 3 gets key
// 103, so key and number cannot be mistaken for each other in a comparison. When amount1 is left
// out, column "1" is stored as NULL, which a copy has to keep apart from 0.
void addPayRow(const QString& table, int no, const QString& name, qint64 group, const QString& ym,
               const QVariant& amount1 = QVariant())
{
    // Column names made of digits need their double quotes here; a bare 1 would be read as a
    // number. The six bound values follow the question marks, with the literals 1000, 12.5, -3 and
    // the memo standing between them.
    exec(db(),
         QStringLiteral("INSERT INTO %1 (EmployeeNo, Employee, GroupID, YearMonth, Salary, Pay, \"1\", \"30\", Memo,"
                        " EmployeeID) VALUES (?, ?, ?, ?, 1000, 12.5, ?, -3, '备注', ?)")
             .arg(table),
         {no, name, group, ym, amount1, 100 + no});
}

// Reads a table as a list of rows that QCOMPARE can compare in one step. The fixed sort order
// makes two tables equal whatever order their rows were inserted in. The where text is a complete
// clause with its keyword, or empty for the whole table.
QList<QVariantList> dump(const QString& table, const QString& where = QString())
{
    // The pay columns, which are what an archive copies, the worker's key among them (a server's table also
    // has its hidden key).
    QStringList columns;
    for (const QString& c : pw::PayTableColumns())
        columns << pw::SqlName(c);
    // Giving all three texts to a single arg call replaces them in one pass, so a percent sign
    // inside the clause would not be taken for a placeholder.
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT %3 FROM %1 %2 ORDER BY YearMonth, GroupID, EmployeeNo")
                    .arg(table, where, columns.join(QStringLiteral(", ")))))
        qFatal("%s", qPrintable(q.lastError().text()));
    // Values are kept as QVariant, so a NULL amount stays different from a number when two dumps
    // are compared.
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        rows << r;
    }
    return rows;
}

}  // namespace

// Every test starts from the same sheet for 2024-03: 甲 (50) and 丙 (no amount) in 一车间, 乙 (60) in
// 二车间. The row counts expected below follow from this: 2 for the first workshop, 1 for the second,
// 3 for both.
class TestPayArchiveRules : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both keys are assigned anew by init, because each test gets its own file.
    qint64 g1_ = 0;
    qint64 g2_ = 0;

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        QString error;
        QVERIFY2(OpenDataFile(pwtest::freshDataFile(dir_), kConn, &error), qPrintable(error));
        // Must come before the inserts: with no workshop in the file the answer is 0, the same
        // value the archive calls take as all workshops.
        QCOMPARE(FirstWorkshopId(db()), 0);
        g1_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        g2_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')"));
        addPayRow(QStringLiteral("TPay"), 1, QStringLiteral("甲"), g1_, QStringLiteral("2024-03"), 50.0);
        addPayRow(QStringLiteral("TPay"), 2, QStringLiteral("乙"), g2_, QStringLiteral("2024-03"), 60.0);
        addPayRow(QStringLiteral("TPay"), 3, QStringLiteral("丙"), g1_, QStringLiteral("2024-03"));
    }

    // Closing the connection also drops any temp trigger a test made on it, so an injected failure
    // cannot reach the next test.
    void cleanup() { CloseDataFile(kConn); }

    // Removing the first workshop makes the next key the answer, which shows that the value is
    // looked up and not remembered.
    void firstWorkshopIsTheFirstByKey()
    {
        QCOMPARE(FirstWorkshopId(db()), g1_);
        exec(db(), QStringLiteral("DELETE FROM TGroup WHERE GroupID = ?"), {g1_});
        QCOMPARE(FirstWorkshopId(db()), g2_);
    }

    // Archiving twice keeps one copy of each row; whole rows are copied, typed amounts included.
    void archiveTwiceKeepsOneCopy()
    {
        PayArchiveResult r = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g1_);
        QVERIFY2(r.ok, qPrintable(r.message));
        // Two rows and not three, since 乙 belongs to the other workshop.
        QCOMPARE(r.message, QStringLiteral("处理完成：备份了 2024-03 月 2 行（一车间 2 行）。"));
        QCOMPARE(r.rows, 2);
        // Changing 50 to 77 between the two runs makes the old copy differ from the new one, so
        // the comparison below proves the second archive replaced the first.
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 77 WHERE Employee = '甲'"));
        r = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g1_);
        QVERIFY(r.ok);
        const QString g1 = QStringLiteral("WHERE GroupID = %1").arg(g1_);
        // TPayBak is dumped without a filter on purpose: a second copy of 甲 or 丙, or a row of the
        // other workshop, would break the equality.
        QCOMPARE(dump(QStringLiteral("TPayBak")), dump(QStringLiteral("TPay"), g1));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"1\" FROM TPayBak WHERE Employee = '甲'")).toInt(), 77);
    }

    // The workshop scope: archiving one workshop leaves the other's archive of the month alone; 0 = all.
    void archiveScope()
    {
        // Two older archive rows test one limit each: 旧二 has the same month but the other
        // workshop, 旧一 the same workshop but an earlier month.
        addPayRow(QStringLiteral("TPayBak"), 9, QStringLiteral("旧二"), g2_, QStringLiteral("2024-03"));
        addPayRow(QStringLiteral("TPayBak"), 9, QStringLiteral("旧一"), g1_, QStringLiteral("2024-02"));
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g1_).ok);
        // Four rows are the two planted ones plus 甲 and 丙.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak")).toInt(), 4);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak WHERE Employee = '旧二'")).toInt(), 1);

        PayArchiveResult r = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0);
        QVERIFY(r.ok);
        QCOMPARE(r.rows, 3);
        // With scope 0 the whole month is replaced, so 旧二 goes although the sheet has no such
        // worker, while 旧一 of February stays.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak WHERE Employee = '旧二'")).toInt(), 0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPayBak WHERE Employee = '旧一'")).toInt(), 1);
        // The month filter is needed because 旧一 is still in the archive.
        QCOMPARE(dump(QStringLiteral("TPayBak"), QStringLiteral("WHERE YearMonth = '2024-03'")),
                 dump(QStringLiteral("TPay")));
    }

    // The sheet holds nothing of the month (the boxes show another month): the archive is not emptied.
    void archiveOfAMonthNotOnTheSheetIsRefused()
    {
        // The sheet holds March only, so an archive of April that cleared first and copied
        // afterwards would lose this row.
        addPayRow(QStringLiteral("TPayBak"), 1, QStringLiteral("四月"), g1_, QStringLiteral("2024-04"), 9.0);
        const QList<QVariantList> before = dump(QStringLiteral("TPayBak"));
        PayArchiveResult r = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("04"), g1_);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("2024-04")), qPrintable(r.message));
        QCOMPARE(dump(QStringLiteral("TPayBak")), before);

        exec(db(), QStringLiteral("DELETE FROM TPay WHERE GroupID = ?"), {g2_});  // the month, but not this workshop
        r = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g2_);
        QVERIFY(!r.ok);
        QCOMPARE(dump(QStringLiteral("TPayBak")), before);
    }

    // Restore empties the whole sheet and brings back the archived month of the chosen workshop only.
    void restoreScopedToTheFirstWorkshopByDefault()
    {
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0).ok);
        // Taken before the amounts are overwritten, as this is the state the restore has to bring
        // back.
        const QList<QVariantList> firstWorkshop =
            dump(QStringLiteral("TPay"), QStringLiteral("WHERE GroupID = %1").arg(g1_));
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 0"));
        // This row of another month is what makes the restore empty the whole sheet. With March
        // alone on it, 乙 would stay, as the next test shows.
        addPayRow(QStringLiteral("TPay"), 1, QStringLiteral("别的月"), g1_, QStringLiteral("2024-05"));

        PayArchiveResult r = RestorePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), FirstWorkshopId(db()));
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("处理完成：恢复了 2024-03 月 2 行（一车间 2 行）。"));
        QCOMPARE(r.rows, 2);
        QCOMPARE(dump(QStringLiteral("TPay")), firstWorkshop);

        // The archive holds nothing but March, so restoring all workshops must make both tables
        // equal without a filter.
        r = RestorePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0);
        QVERIFY(r.ok);
        QCOMPARE(dump(QStringLiteral("TPay")), dump(QStringLiteral("TPayBak")));
    }

    // A month of two workshops restored one workshop at a time comes back complete: restoring one
    // workshop into a sheet of the same month replaces only that workshop's rows.
    void restoreWorkshopByWorkshopIntoTheSameMonth()
    {
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g1_).ok);
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g2_).ok);
        const QList<QVariantList> archived = dump(QStringLiteral("TPayBak"));
        // Clearing amounts and memos lets the checks tell a restored row (memo filled) from one of
        // the new run (memo NULL).
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = NULL, Memo = NULL"));  // a new run of the month

        PayArchiveResult r = RestorePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g1_);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.rows, 2);
        // Three rows are the two restored ones and 乙, whose row is untouched.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay")).toInt(), 3);
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT count(*) FROM TPay WHERE Employee = '乙' AND Memo IS NULL")).toInt(),
            1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"1\" FROM TPay WHERE Employee = '甲'")).toInt(), 50);

        r = RestorePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), g2_);
        QVERIFY(r.ok);
        QCOMPARE(dump(QStringLiteral("TPay")), archived);
    }

    // Having no archive is not an error: the call succeeds with 0 rows and a message that says so.
    // The March rows go too, 乙 of the other workshop included, because the sheet held a different
    // month.
    void restoreOfANeverArchivedMonthEmptiesTheSheet()
    {
        PayArchiveResult r = RestorePaySheet(db(), QStringLiteral("2023"), QStringLiteral("11"), g1_);
        QVERIFY(r.ok);
        QCOMPARE(r.rows, 0);
        QCOMPARE(r.message, QStringLiteral("处理完成：恢复了 2023-11 月 0 行（这个车间这个月没有备份）。"));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay")).toInt(), 0);
    }

    // A failure while copying rolls the restore back: the sheet is as it was.
    void failedRestoreLeavesTheSheet()
    {
        if (pwtest::onServer())
            QSKIP("the failure is injected by a file's temp trigger");
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0).ok);
        // Makes the sheet differ from its archive, so rows restored before the failure could not
        // pass for the old ones.
        exec(db(), QStringLiteral("UPDATE TPay SET Memo = '改过'"));
        const QList<QVariantList> before = dump(QStringLiteral("TPay"));
        // In SQLite, RAISE(ABORT) undoes only the statement that failed. The rows removed earlier
        // come back only if the restore rolls back its transaction, and that is what the final
        // comparison proves.
        exec(db(), QStringLiteral("CREATE TEMP TRIGGER fail_restore BEFORE INSERT ON main.TPay WHEN NEW.Employee = '乙'"
                                  " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        PayArchiveResult r = RestorePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("disk full")), qPrintable(r.message));
        QCOMPARE(dump(QStringLiteral("TPay")), before);
    }

    // A failure while archiving leaves the earlier archive.
    void failedArchiveLeavesTheArchive()
    {
        if (pwtest::onServer())
            QSKIP("the failure is injected by a file's temp trigger");
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0).ok);
        const QList<QVariantList> before = dump(QStringLiteral("TPayBak"));
        // Gives the sheet other amounts than the archive has, so a partly renewed archive would be
        // noticed.
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 1"));
        // Only the insert of 丙 fails, so the failure belongs to a row with nothing wrong in it and
        // the refusal comes from the copying itself.
        exec(db(),
             QStringLiteral("CREATE TEMP TRIGGER fail_archive BEFORE INSERT ON main.TPayBak WHEN NEW.Employee = '丙'"
                            " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        PayArchiveResult r = ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0);
        QVERIFY(!r.ok);
        QCOMPARE(dump(QStringLiteral("TPayBak")), before);
    }

    // A bad year or month is refused before anything is deleted.
    void badMonthChangesNothing_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::newRow("month 13") << QStringLiteral("2024") << QStringLiteral("13");
        QTest::newRow("month ab") << QStringLiteral("2024") << QStringLiteral("ab");
        QTest::newRow("year 20x6") << QStringLiteral("20x6") << QStringLiteral("03");
    }
    void badMonthChangesNothing()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        // Fills the archive first, so that both tables have rows to lose when the bad month is
        // passed to restore and to archive.
        QVERIFY(ArchivePaySheet(db(), QStringLiteral("2024"), QStringLiteral("03"), 0).ok);
        const QList<QVariantList> sheet = dump(QStringLiteral("TPay"));
        const QList<QVariantList> archive = dump(QStringLiteral("TPayBak"));
        PayArchiveResult r = RestorePaySheet(db(), year, month, 0);
        QVERIFY(!r.ok);
        QVERIFY(!r.message.isEmpty());
        r = ArchivePaySheet(db(), year, month, 0);
        QVERIFY(!r.ok);
        QCOMPARE(dump(QStringLiteral("TPay")), sheet);
        QCOMPARE(dump(QStringLiteral("TPayBak")), archive);
    }
};

// No widgets are involved, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestPayArchiveRules)
#include "TestPayArchiveRules.moc"
