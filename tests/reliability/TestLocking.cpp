// Two copies of the program on one data file: saves of both are kept and checked against each other, a file
// held by another program longer than the busy timeout gives a clear message and changes nothing, and compactions
// beside saves, or beside another compaction in the same folder, lose nothing.
#include "ReliabilityFixture.h"
#include "../workbook/XlsxFixture.h"

#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/DatabaseError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace pwtest;

namespace {

// Another process holding the write lock of a data file (the sqlite3 shell, told what to do on its input).
class LockHolder {
public:
    // waitMs: how long it waits for a program that holds the lock already.
    explicit LockHolder(const QString& path, int waitMs = 0)
    {
        process.start(QStringLiteral("sqlite3"), {path});
        if (!process.waitForStarted())
            return;
        if (waitMs > 0)
            process.write(".timeout " + QByteArray::number(waitMs) + "\n");
        // A real write under the lock: the other program's pending change must never be seen or lost.
        process.write("begin immediate;\n"
                      "insert into TGroup (GroupName) values ('锁');\n"
                      "select 'locked';\n");
        process.waitForReadyRead(10000);
        held = process.readAllStandardOutput().contains("locked");
    }
    ~LockHolder() { release(true); }

    void release(bool commit)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write(commit ? "commit;\n.quit\n" : "rollback;\n.quit\n");
        process.closeWriteChannel();
        process.waitForFinished(10000);
    }

    QProcess process;
    bool held = false;
};

}  // namespace

class TestLocking : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString templ;
    int serial = 0;

    // A workbook of new employees: names 新人1 … 新人<rows> in column A, a salary in B, from sheet row 1.
    QString employeesWorkbook(int rows)
    {
        QByteArray data;
        for (int r = 1; r <= rows; ++r)
            data += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                    + "\" t=\"inlineStr\"><is><t>新人" + QByteArray::number(r) + "</t></is></c><c r=\"B"
                    + QByteArray::number(r) + "\"><v>1600</v></c></row>";
        const QString path = dir.filePath(QStringLiteral("new-%1.xlsx").arg(++serial));
        return pwtest::writeZip(path, pwtest::workbookParts(pwtest::sheetXml(data), {}, {}, "employees")) ? path
                                                                                                          : QString();
    }

    static QStringList importArgs(const QString& data, const QString& book)
    {
        return {QStringLiteral("import-employees"),
                data,
                QStringLiteral("--workshop"),
                QStringLiteral("2"),
                QStringLiteral("--year"),
                QStringLiteral("2024"),
                QStringLiteral("--month"),
                QStringLiteral("6"),
                QStringLiteral("--file"),
                book,
                QStringLiteral("--sheet"),
                QStringLiteral("employees"),
                QStringLiteral("--map"),
                QStringLiteral("Employee=F1"),
                QStringLiteral("Salary=F2")};
    }

    // "rows<TAB>distinct names" of the imported employees, read beside the writers (a reader never waits).
    static QString newEmployees(const QString& data)
    {
        QString counts;
        {
            QSqlDatabase db;
            if (onServer()) {
                QString error;
                if (pw::OpenDataFile(data, QStringLiteral("pw_locking_count"), &error))
                    db = QSqlDatabase::database(QStringLiteral("pw_locking_count"), false);
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pw_locking_count"));
                db.setDatabaseName(data);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                db.open();
            }
            QSqlQuery q(db);
            if (db.isOpen()
                && q.exec(QStringLiteral("select count(*), count(distinct Employee) from TEmployee"
                                         " where Employee like '新人%'"))
                && q.next())
                counts = q.value(0).toString() + QLatin1Char('\t') + q.value(1).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pw_locking_count"));
        return counts;
    }

    // What a started program gave, whether it has ended already or not.
    static CliRun collect(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning)
            return finishCli(p);
        CliRun r;
        r.killed = p.exitStatus() == QProcess::CrashExit;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A copy of the populated template: a file, or in the server pass a fresh server database it is copied into.
    QString freshCopy()
    {
        if (onServer()) {
            const QString url = freshDataFile(dir);
            const CliRun r = runCli({QStringLiteral("copy"), templ, url});
            if (r.exitCode != 0)
                qFatal("cannot copy the template to the server: %s", qPrintable(r.err));
            return url;
        }
        const QString path = dir.filePath(QStringLiteral("data-%1.db").arg(++serial));
        QFile::copy(templ, path);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        QVERIFY(dir.isValid());
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        QVERIFY2(QFileInfo(testCliPath()).isExecutable(), qPrintable(testCliPath()));
        // Always a file: the server pass copies it into a fresh server database for each test.
        templ = dir.filePath(QStringLiteral("template.db"));
        QVERIFY(QFile::copy(initialDatabasePath(), templ));
        QFile::setPermissions(templ, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        QVERIFY2(populate(templ, 60, &error), qPrintable(error));
        QCOMPARE(runCli({QStringLiteral("payrun"), templ, QStringLiteral("2024"), QStringLiteral("5")}).exitCode, 0);
        QCOMPARE(runCli({QStringLiteral("archive"), templ, QStringLiteral("2024"), QStringLiteral("5"),
                         QStringLiteral("--workshop"), QStringLiteral("0")})
                     .exitCode,
                 0);
    }

    void busyFileGivesClearMessageAndChangesNothing_data()
    {
        QTest::addColumn<QStringList>("command");  // "DATA" stands for the data file
        QTest::addColumn<QString>("message");
        const QString busy = pw::DataFileBusyMessage();
        QTest::newRow("add-task") << QStringList{"add-task", "DATA",        "--employee", "1",          "--style",
                                                 "1",        "--procedure", "1",          "--quantity", "3",
                                                 "--year",   "2024",        "--month",    "05"}
                                  << busy;
        QTest::newRow("payrun") << QStringList{"payrun", "DATA", "2024", "5"} << busy;
        QTest::newRow("archive") << QStringList{"archive", "DATA", "2024", "5", "--workshop", "0"} << busy;
        QTest::newRow("restore") << QStringList{"restore", "DATA", "2024", "5", "--workshop", "0"} << busy;
        QTest::newRow("delete pay") << QStringList{"delete", "DATA", "pay", "2024", "5"} << busy;
        QTest::newRow("delete all") << QStringList{"delete", "DATA", "all"} << busy;
        QTest::newRow("import-employees") << QStringList{"import-employees",
                                                         "DATA",
                                                         "--workshop",
                                                         "1",
                                                         "--year",
                                                         "2024",
                                                         "--month",
                                                         "6",
                                                         "--file",
                                                         importFixture(QStringLiteral("employees.xlsx")),
                                                         "--sheet",
                                                         "employees",
                                                         "--map",
                                                         "Employee=F2",
                                                         "Salary=F3"}
                                          << busy;
        QTest::newRow("compact") << QStringList{"compact", "DATA"}
                                 << QStringLiteral("数据文件正被其他程序使用，请关闭其他程序后再压缩");
    }

    void busyFileGivesClearMessageAndChangesNothing()
    {
        if (onServer())
            QSKIP("the other program holding the lock is the sqlite3 shell on a data file; the store's tests hold a "
                  "server's");
        QFETCH(QStringList, command);
        QFETCH(QString, message);
        const QString data = freshCopy();
        command.replace(command.indexOf(QStringLiteral("DATA")), data);
        QString problem;
        const Dump before = dumpDataFile(data, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        CliRun refused;
        {
            LockHolder lock(data);
            QVERIFY2(lock.held, qPrintable(QString::fromUtf8(lock.process.readAllStandardError())));
            refused = runCli(command, {{QStringLiteral("PW_BUSY_TIMEOUT_MS"), QStringLiteral("300")}});
            lock.release(false);
        }
        QVERIFY2(refused.exitCode != 0 || command.first() == QLatin1String("import-employees"),
                 qPrintable(refused.out));
        QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
        QVERIFY2(!refused.err.contains(QLatin1String("database is locked")), qPrintable(refused.err));
        const Dump after = dumpDataFile(data, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(changedTables(after, before), QStringList());

        // Once the other program is done, the same command goes through.
        const CliRun again = runCli(command);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    }

    // The other program's committed change survives, and the waiting one goes through after it.
    void waitingSaveFollowsTheOtherProgramsSave()
    {
        if (onServer())
            QSKIP("the other program holding the lock is the sqlite3 shell on a data file; the store's tests hold a "
                  "server's");
        const QString data = freshCopy();
        QProcess waiting;
        {
            LockHolder lock(data);
            QVERIFY(lock.held);
            startCli(waiting,
                     {QStringLiteral("add-task"), data, QStringLiteral("--employee"), QStringLiteral("2"),
                      QStringLiteral("--style"), QStringLiteral("1"), QStringLiteral("--procedure"),
                      QStringLiteral("1"), QStringLiteral("--quantity"), QStringLiteral("4"), QStringLiteral("--year"),
                      QStringLiteral("2024"), QStringLiteral("--month"), QStringLiteral("08")},
                     {{QStringLiteral("PW_BUSY_TIMEOUT_MS"), QStringLiteral("20000")}});
            QVERIFY(waiting.waitForStarted());
            QTest::qWait(300);
            lock.release(true);
        }
        const CliRun r = finishCli(waiting);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const CliRun rows = runCli({QStringLiteral("query"), data,
                                    QStringLiteral("select (select count(*) from TGroup where GroupName = '锁'),"
                                                   " (select count(*) from TTaskList where YearMonth = '2024-08')")});
        QCOMPARE(rows.out.split(QLatin1Char('\n')).value(1), QStringLiteral("1\t1"));
    }

    // Three copies saving to one procedure at once, a fourth running the pay meanwhile: every save is kept, and
    // together they never exceed the style's plan (the check of one sees the saves of the others).
    void concurrentSavesKeepTheAllocation()
    {
        const QString data = freshCopy();
        QVERIFY(runCli({QStringLiteral("query"), data,
                        QStringLiteral("update TStyle set TotalQuantity = 20 where StyleID = 30")})
                    .exitCode
                == 0);
        const QString procedure = QStringLiteral("%1").arg(29 * 25 + 1);  // first procedure of style 30
        const int savesEach = 12;
        QStringList failures;
        for (int round = 0; round < savesEach; ++round) {
            std::vector<std::unique_ptr<QProcess>> batch;
            for (int w = 1; w <= 3; ++w) {
                batch.push_back(std::make_unique<QProcess>());
                startCli(*batch.back(),
                         {QStringLiteral("add-task"), data, QStringLiteral("--employee"), QString::number(w),
                          QStringLiteral("--style"), QStringLiteral("30"), QStringLiteral("--procedure"), procedure,
                          QStringLiteral("--quantity"), QStringLiteral("1"), QStringLiteral("--year"),
                          QStringLiteral("2024"), QStringLiteral("--month"), QStringLiteral("09")});
            }
            auto payrun = std::make_unique<QProcess>();
            if (round % 4 == 0)
                startCli(*payrun, {QStringLiteral("payrun"), data, QStringLiteral("2024"), QStringLiteral("5")});
            for (auto& p : batch) {
                const CliRun r = finishCli(*p);
                if (r.exitCode != 0)
                    failures << r.err;
            }
            if (round % 4 == 0) {
                const CliRun r = finishCli(*payrun);
                if (r.exitCode != 0)
                    failures << r.err;
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        const CliRun sums = runCli({QStringLiteral("query"), data,
                                    QStringLiteral("select count(*), sum(Quantity) from TTaskList"
                                                   " where StyleID = 30 and YearMonth = '2024-09'")});
        QCOMPARE(sums.out.split(QLatin1Char('\n')).value(1), QStringLiteral("%1\t20").arg(3 * savesEach));
        if (!onServer()) {
            QString problem;
            dumpDataFile(data, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // An import while another program keeps saving piece work: every row waits for the other's saves
    // instead of being refused as busy (each row's transaction takes the write lock first).
    void importBesideSavesAddsEveryRow()
    {
        const QString data = freshCopy();
        const QString book = employeesWorkbook(1000);
        QVERIFY(!book.isEmpty());
        QProcess import;
        startCli(import, importArgs(data, book));
        QVERIFY(import.waitForStarted());
        int saves = 0;
        QStringList failures;
        while (!import.waitForFinished(1)) {
            const CliRun r = runCli({QStringLiteral("add-task"), data, QStringLiteral("--employee"),
                                     QStringLiteral("1"), QStringLiteral("--style"), QStringLiteral("1"),
                                     QStringLiteral("--procedure"), QStringLiteral("1"), QStringLiteral("--quantity"),
                                     QStringLiteral("1"), QStringLiteral("--year"), QStringLiteral("2024"),
                                     QStringLiteral("--month"), QStringLiteral("06")});
            if (r.exitCode == 0)
                ++saves;
            else
                failures << r.err;
        }
        const CliRun r = collect(import);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("1000"));
        QVERIFY2(!r.err.contains(pw::DataFileBusyMessage()), qPrintable(r.err));
        QCOMPARE(newEmployees(data), QStringLiteral("1000\t1000"));
        QVERIFY(saves > 0);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // A copy of the data while another program keeps saving into it: the copy is of one moment (every row up to a
    // key, none after it), its own check agrees, and every save the other program made is in the source.
    void copyBesideSavesIsOfOneMoment()
    {
        const QString data = freshCopy();
        {
            QString error;
            QVERIFY2(pw::OpenDataFile(data, QStringLiteral("pw_locking_grow"), &error), qPrintable(error));
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("pw_locking_grow"), false);
            for (int i = 0; i < 8; ++i)  // 240 rows doubled to 61,440: long enough to save beside
                QVERIFY(QSqlQuery(db).exec(QStringLiteral(
                    "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                    " select EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day from TTaskList")));
        }
        pw::CloseDataFile(QStringLiteral("pw_locking_grow"));
        const QString target = dir.filePath(QStringLiteral("copied-%1.db").arg(++serial));
        QProcess copy;
        startCli(copy, {QStringLiteral("copy"), data, target});
        QVERIFY(copy.waitForStarted());
        QStringList keys, failures;
        while (!copy.waitForFinished(1)) {
            const CliRun r = runCli({QStringLiteral("add-task"), data, QStringLiteral("--employee"),
                                     QStringLiteral("1"), QStringLiteral("--style"), QStringLiteral("60"),
                                     QStringLiteral("--procedure"), QStringLiteral("1476"),
                                     QStringLiteral("--quantity"), QStringLiteral("1"), QStringLiteral("--year"),
                                     QStringLiteral("2024"), QStringLiteral("--month"), QStringLiteral("06")});
            if (r.exitCode == 0)
                keys << r.out.split(QLatin1Char('\t')).value(0).trimmed();
            else
                failures << r.err;
        }
        const CliRun r = collect(copy);
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("核对无误")), qPrintable(r.out + r.err));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY(!keys.isEmpty());

        // Row count and quantity of the rows up to a key, as numbers (the engines print them differently).
        const auto figures = [](const QString& file, const QString& upTo) {
            const QStringList f = runCli({QStringLiteral("query"), file,
                                          QStringLiteral("select count(*), sum(Quantity) from TTaskList"
                                                         " where TaskListID <= ")
                                              + upTo})
                                      .out.split(QLatin1Char('\n'))
                                      .value(1)
                                      .split(QLatin1Char('\t'));
            return std::pair(f.value(0).toLongLong(), f.value(1).toDouble());
        };
        const QString last =
            runCli({QStringLiteral("query"), target, QStringLiteral("select max(TaskListID) from TTaskList")})
                .out.split(QLatin1Char('\n'))
                .value(1);
        QVERIFY2(last.toLongLong() >= 61440, qPrintable(last));
        QCOMPARE(figures(target, last), figures(data, last));
        QCOMPARE(figures(target, QStringLiteral("1e18")), figures(data, last));              // nothing after that key
        QCOMPARE(figures(data, QStringLiteral("1e18")).first, qint64(61440 + keys.size()));  // every save kept
        keys.removeDuplicates();
        QCOMPARE(figures(data, QStringLiteral("1e18")).first, qint64(61440 + keys.size()));
    }

    // Held longer than the busy timeout, the file stops the import at a row: it exits 1, says how many rows
    // it added and where to go on from, and going on from there adds the rest once.
    void importStoppedByABusyFileGoesOnFromItsRow()
    {
        if (onServer())
            QSKIP("the other program holding the lock is the sqlite3 shell on a data file; the store's tests hold a "
                  "server's");
        const QString data = freshCopy();
        const int rows = 3000;
        const QString book = employeesWorkbook(rows);
        QVERIFY(!book.isEmpty());
        QProcess import;
        // Pausing two milliseconds after each row, so that the import is still going when the other program
        // steps in, however the two processes are scheduled.
        startCli(import, importArgs(data, book),
                 {{QStringLiteral("PW_BUSY_TIMEOUT_MS"), QStringLiteral("300")},
                  {QStringLiteral("PW_PAUSE_AFTER_WRITE_US"), QStringLiteral("2000")}});
        QVERIFY(import.waitForStarted());
        // Some rows in, the other program takes the file and keeps it until the import has ended.
        QDeadlineTimer deadline(60000);
        while (!import.waitForFinished(1) && !deadline.hasExpired()
               && newEmployees(data).section(QLatin1Char('\t'), 0, 0).toInt() < 20)
            QTest::qWait(20);
        CliRun r;
        {
            LockHolder lock(data, 10000);
            QVERIFY(lock.held);
            r = collect(import);
            lock.release(false);
        }
        QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(pw::DataFileBusyMessage()), qPrintable(r.err));
        const int added = r.out.trimmed().toInt();
        QVERIFY2(added >= 20 && added < rows, qPrintable(r.out));
        QCOMPARE(newEmployees(data), QStringLiteral("%1\t%1").arg(added));
        const QString resume = QStringLiteral("--from-row %1").arg(added + 1);
        QVERIFY2(r.err.contains(QStringLiteral("已导入 %1 行").arg(added)) && r.err.contains(resume),
                 qPrintable(r.err));

        const CliRun again =
            runCli(importArgs(data, book) << QStringLiteral("--from-row") << QString::number(added + 1));
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(again.out.trimmed().toInt(), rows - added);
        QCOMPARE(newEmployees(data), QStringLiteral("%1\t%1").arg(rows));
    }

    // Saves of one program beside compactions of another, both in a loop: every save that printed its key is in
    // the file, which stays sound. A save waits for a compaction; a compaction waits for a save, or refuses.
    void compactionsBesideSaves()
    {
        if (onServer())
            QSKIP("compaction of a data file");
        const QString data = freshCopy();
        const QString compactBusy = QStringLiteral("数据文件正被其他程序使用，请关闭其他程序后再压缩");
        QStringList keys, saveFailures, compactFailures;
        int compacted = 0;
        std::atomic<bool> saving = true;
        std::thread saves([&] {
            for (int i = 0; i < 40; ++i) {
                const CliRun r = runCli({QStringLiteral("add-task"), data, QStringLiteral("--employee"),
                                         QString::number(i % 5 + 1), QStringLiteral("--style"), QStringLiteral("2"),
                                         QStringLiteral("--procedure"), QStringLiteral("26"),
                                         QStringLiteral("--quantity"), QStringLiteral("1"), QStringLiteral("--year"),
                                         QStringLiteral("2024"), QStringLiteral("--month"), QStringLiteral("11")});
                if (r.exitCode == 0)
                    keys << r.out.split(QLatin1Char('\t')).value(0).trimmed();
                else if (!r.err.contains(pw::DataFileBusyMessage()))
                    saveFailures << r.err;
            }
            saving = false;
        });
        do {
            const CliRun r = runCli({QStringLiteral("compact"), data});
            if (r.exitCode == 0)
                ++compacted;
            else if (!r.err.contains(compactBusy))
                compactFailures << r.err;
        } while (saving);
        saves.join();

        QVERIFY2(saveFailures.isEmpty(), qPrintable(saveFailures.join(QLatin1Char('\n'))));
        QVERIFY2(compactFailures.isEmpty(), qPrintable(compactFailures.join(QLatin1Char('\n'))));
        QVERIFY(!keys.isEmpty());
        QVERIFY2(compacted > 0, "no compaction ran beside the saves");
        QString problem;
        const Dump after = dumpDataFile(data, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const CliRun stored = runCli({QStringLiteral("query"), data,
                                      QStringLiteral("select TaskListID from TTaskList where YearMonth = '2024-11'"
                                                     " order by TaskListID")});
        QStringList rows = stored.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
        std::sort(keys.begin(), keys.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        QCOMPARE(rows, keys);
        qInfo("%lld saves, %d compactions", qlonglong(keys.size()), compacted);
    }

    // Two data files in one folder (two factories), each compacted in a loop at the same time: neither takes the
    // other's work for its own, both keep every row.
    void compactionsSideBySideInOneFolder()
    {
        if (onServer())
            QSKIP("compaction of a data file");
        QTemporaryDir folder;
        const QStringList files{folder.filePath(QStringLiteral("data.db")),
                                folder.filePath(QStringLiteral("data2.db"))};
        QString problem;
        const Dump before = dumpDataFile(templ, &problem);
        for (const QString& f : files)
            QVERIFY(QFile::copy(templ, f));
        QStringList failures[2];
        std::vector<std::thread> loops;
        for (int i = 0; i < 2; ++i) {
            loops.emplace_back([&, i] {
                for (int round = 0; round < 8; ++round) {
                    const CliRun r = runCli({QStringLiteral("compact"), files.at(i)});
                    if (r.exitCode != 0)
                        failures[i] << r.err;
                }
            });
        }
        for (std::thread& t : loops)
            t.join();
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(failures[i].isEmpty(), qPrintable(failures[i].join(QLatin1Char('\n'))));
            const Dump after = dumpDataFile(files.at(i), &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(changedTables(after, before), QStringList());
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"data.db", "data2.db"}));
    }

    // The record engine under every screen: a save refused by a busy file says so, and the record stays in
    // editing for a later try.
    void busySaveOfAScreenSaysSo()
    {
        if (onServer())
            QSKIP("the other program holding the lock is the sqlite3 shell on a data file; the store's tests hold a "
                  "server's");
        const QString data = freshCopy();
        pw::SetDataFileBusyTimeout(300);
        QString error;
        QVERIFY2(pw::OpenDataFile(data, QStringLiteral("pw_locking_screen"), &error), qPrintable(error));
        {
            pw::DataSet ds(QSqlDatabase::database(QStringLiteral("pw_locking_screen")));
            ds.setTable(QStringLiteral("TProLib"), QStringLiteral("ProID"));
            QVERIFY2(ds.open(), qPrintable(ds.lastError()));
            LockHolder lock(data);
            QVERIFY(lock.held);
            QVERIFY(ds.append());
            QVERIFY(ds.setValue(QStringLiteral("ProName"), QStringLiteral("新工序")));
            QVERIFY(!ds.post());
            QCOMPARE(ds.lastError(), pw::DataFileBusyMessage());
            QVERIFY(ds.state() != pw::DataSet::State::Browse);
            lock.release(false);
            QVERIFY2(ds.post(), qPrintable(ds.lastError()));
        }
        pw::CloseDataFile(QStringLiteral("pw_locking_screen"));
    }
};

QTEST_GUILESS_MAIN(TestLocking)
#include "TestLocking.moc"
