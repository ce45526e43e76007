// An import killed half-way and run again: the next run says where the killed one stopped, skips the rows it
// had imported and adds the rest, so that every employee of the sheet is there exactly once.
#include "ReliabilityFixture.h"
#include "workbook/SheetBuilder.h"

#include <QtTest>

using namespace pwtest;

// The cases here are one chain of runs over a single workbook, tied together by dir_: the
// workbook, both data files and the progress record live there, so what the killed run leaves
// behind is still present for the runs after it.
class TestImportRerun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    static constexpr int kRows = 200;

    // Each run gets the same arguments apart from the data file, so a rerun asks for exactly the
    // import that was killed. F1 to F3 are the three columns the test writes into the sheet.
    QStringList importArgs(const QString& data, const QString& book) const
    {
        return {QStringLiteral("import-employees"),
                data,
                QStringLiteral("--workshop"),
                QStringLiteral("2"),
                QStringLiteral("--year"),
                "2024",
                QStringLiteral("--month"),
                QStringLiteral("6"),
                QStringLiteral("--file"),
                book,
                QStringLiteral("--sheet"),
                QStringLiteral("employees"),
                QStringLiteral("--map"),
                "EmployeeNo=F1",
                "Employee=F2",
                "Salary=F3"};
    }

    // The import's progress record goes to a folder of the test's own.
    QMap<QString, QString> hooks(const QMap<QString, QString>& more = {}) const
    {
        QMap<QString, QString> h = more;
        // Inserted after the copy of more, so this folder wins over an entry of the same name.
        // Every run must share it, or the rerun could not find the killed run's record.
        h.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("xdg")));
        return h;
    }

    // Gives the first column of the first row as a number, or -1 if opening or querying fails,
    // which no expected count can match.
    static int count(const QString& path, const QString& sql)
    {
        int n = -1;
        {
            // The inner scope destroys the query and the handle before removeDatabase, which Qt
            // requires to drop a connection no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rerun-count"));
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery q(db);
            if (db.open() && q.exec(sql) && q.next())
                n = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rerun-count"));
        return n;
    }

private slots:
    void killedImportRunAgainAddsEachRowOnce()
    {
        const QString book = dir_.filePath(QStringLiteral("employees.xlsx"));
        pw::SheetBuilder sheet;
        for (int r = 1; r <= kRows; ++r) {
            // Numbers run from E001 to E200, one per row, so a row imported twice shows up as a
            // repeated EmployeeNo.
            sheet.setText(r, 1, QStringLiteral("E%1").arg(r, 3, 10, QLatin1Char('0')));
            sheet.setText(r, 2, QStringLiteral("工人%1").arg(r));
            sheet.setNumber(r, 3, 1500 + r);
        }
        QString error;
        QVERIFY2(sheet.save(book, QStringLiteral("employees"), &error), qPrintable(error));

        // A first run on a copy lists the file operations; the kill falls in the middle of them.
        const QString probe = populatedDataFile(dir_, QStringLiteral("probe.db"), 0, 0, &error);
        QVERIFY2(!probe.isEmpty(), qPrintable(error));
        const QString log = dir_.filePath(QStringLiteral("io.log"));
        const CliRun listed = runCli(importArgs(probe, book), hooks({{QStringLiteral("PW_KILL_LOG"), log}}));
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        QCOMPARE(listed.out.trimmed(), QString::number(kRows));
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        // One line of the log is taken as one operation. With 1000 lines, the later run would be
        // killed at operation 500.
        const int operations = int(logFile.readAll().count('\n'));
        QVERIFY(operations > kRows);

        // Built with the same arguments as the probe, so that the operation number counted there
        // falls at a comparable point here.
        const QString data = populatedDataFile(dir_, QStringLiteral("data.db"), 0, 0, &error);
        QVERIFY2(!data.isEmpty(), qPrintable(error));
        const CliRun killed =
            runCli(importArgs(data, book), hooks({{QStringLiteral("PW_KILL_AT_IO"), QString::number(operations / 2)}}));
        QVERIFY2(killed.killed, qPrintable(killed.out + killed.err));
        const QString inWorkshop = QStringLiteral("select count(*) from TEmployee where GroupID = 2");
        const int before = count(data, inWorkshop);
        // Strictly between: with 0 or 200 rows present the rerun would not have to both skip and
        // add. A failed count of -1 is refused too.
        QVERIFY2(before > 0 && before < kRows, qPrintable(QString::number(before)));

        const CliRun again = runCli(importArgs(data, book), hooks());
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY2(again.err.startsWith(QStringLiteral("上次导入这个工作表没有结束，停在第")), qPrintable(again.err));
        QVERIFY2(again.err.contains(QStringLiteral("跳过 %1 行：已经导入过").arg(before)), qPrintable(again.err));
        // If 90 rows survived the kill, this run must report 110.
        QCOMPARE(again.out.trimmed(), QString::number(kRows - before));
        QCOMPARE(count(data, inWorkshop), kRows);
        // The plain count alone would still pass with one employee missing and another there
        // twice.
        QCOMPARE(count(data, QStringLiteral("select count(distinct EmployeeNo) from TEmployee where GroupID = 2")),
                 kRows);

        // Ended, the run leaves no record: a third run says nothing of an earlier one and adds nothing.
        const CliRun third = runCli(importArgs(data, book), hooks());
        QCOMPARE(third.out.trimmed(), QStringLiteral("0"));
        // Compared whole, not searched, so any extra line about an unfinished import fails the
        // test.
        QCOMPARE(third.err, QStringLiteral("跳过 %1 行：已经导入过\n").arg(kRows));
    }
};

QTEST_MAIN(TestImportRerun)
#include "TestImportRerun.moc"
