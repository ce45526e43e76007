// Crash safety: each operation of the command-line companion is killed (SIGKILL) at many points of its file
// I/O, and the data file must then pass the integrity check and hold the state before the operation or the
// state after it, never a mix, with no other row changed.
//
// The companion's test build counts the file operations SQLite makes (and the compaction's steps) and kills itself at the
// N-th one when PW_KILL_AT_IO=N is set; a first run with PW_KILL_LOG lists the operations to choose from. The
// compaction rewrites the file in place (VACUUM), its pages going through the log or the journal: killed
// anywhere, the file holds every row, and it never shrinks by losing one.
#include "ReliabilityFixture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <memory>
#include <vector>
#include <QTemporaryDir>
#include <QtTest>

using namespace pwtest;

namespace {

struct Event {
    long index;
    QString kind;
    QString file;
};

QList<Event> readLog(const QString& path)
{
    QList<Event> events;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 3)
            events.append({parts[0].toLong(), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])});
    }
    return events;
}

// The kill points of one operation: every event that changes something on disk or a lock (with evenly spread
// ones when there are very many, always keeping syncs, deletes, truncations and the program's own steps), then
// reads up to the minimum. Reads change nothing, but a kill there still interrupts the operation mid-way.
// A light pass spreads its points from an offset taken from the run's seed, so that light runs over time fall
// on every point a full run covers.
QList<long> chooseKillPoints(const QList<Event>& events, int minimum, int maximum, quint32 seed)
{
    QList<long> must, changing, reads;
    for (const Event& e : events) {
        if (e.kind == QLatin1String("sync") || e.kind == QLatin1String("delete") || e.kind == QLatin1String("truncate")
            || e.kind == QLatin1String("step"))
            must << e.index;
        else if (e.kind == QLatin1String("read"))
            reads << e.index;
        else
            changing << e.index;
    }
    auto spread = [seed](const QList<long>& from, qsizetype count) {
        QList<long> picked;
        if (count <= 0 || from.isEmpty())
            return picked;
        if (count >= from.size())
            return from;
        const qsizetype offset = qsizetype(seed % quint32(from.size()));
        for (qsizetype i = 0; i < count; ++i)
            picked << from.at((i * from.size() + offset) / count);
        return picked;
    };
    QList<long> points = must;
    points += spread(changing, qMax<qsizetype>(0, maximum - points.size()));
    if (points.size() < minimum)
        points += spread(reads, minimum - points.size());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// An import adds its rows one transaction each: after a kill the file may hold the first k of the new employees
// (k from 0 to all), each complete, and nothing else changed.
// (the trail likewise: the entries of the first k rows, whole)
bool isImportPrefix(const Dump& state, const Dump& before, const Dump& after)
{
    for (const QString& t : changedTables(state, before)) {
        if (t != QLatin1String("TEmployee") && t != QLatin1String("sqlite_sequence") && t != QLatin1String("TAudit")
            && t != QLatin1String("(trail)"))
            return false;
    }
    for (const char* table : {"TEmployee", "TAudit"}) {
        const QStringList& had = before.value(QLatin1String(table));
        const QStringList& all = after.value(QLatin1String(table));
        const QStringList& now = state.value(QLatin1String(table));
        if (now.size() < had.size() || now.size() > all.size() || all.mid(0, had.size()) != had
            || now != all.mid(0, now.size()))
            return false;
    }
    return true;
}

// A dump without the trail: an operation run again after it was done records itself once more.
Dump withoutTrail(Dump dump)
{
    dump.remove(QStringLiteral("TAudit"));
    dump.remove(QStringLiteral("(trail)"));
    QStringList& counters = dump[QStringLiteral("sqlite_sequence")];
    counters.removeIf([](const QString& row) { return row.startsWith(QLatin1String("'TAudit'")); });
    return dump;
}

// Kill points of one operation: a hundred in write-ahead-log mode, the one the program opens its files in (each
// deletion of the maintenance screen counting as an operation of its own); a file still in rollback-journal mode
// gets a lighter pass. PW_CRASH_FULL=1 gives every row a hundred. PW_CRASH_SEED=N repeats the light pass of an
// earlier run (its seed is in the report); without it every run picks its own.
const int FullKillPoints = 100;
const int LightKillPoints = 12;
const int RunsAtOnce = 3;

}  // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

    // In memory where the system offers it: a kill loses nothing the kernel already has, so syncing to a disk
    // adds only time here, hundreds of runs of it.
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/pw-crash-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/pw-crash-XXXXXX")};
    QString rollbackTemplate;  // the populated data file, rollback journal (switched at the first open)
    QString walTemplate;       // the same, write-ahead log
    QStringList report;
    quint32 seed = qEnvironmentVariableIsSet("PW_CRASH_SEED") ? quint32(qEnvironmentVariableIntValue("PW_CRASH_SEED"))
                                                              : quint32(QRandomGenerator::system()->bounded(1 << 30));

    QString workPath(const QString& op) const
    {
        const QString folder = dir.filePath(QStringLiteral("work-") + op);
        QDir().mkpath(folder);
        return QDir(folder).filePath(QStringLiteral("data.db"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        QVERIFY(dir.isValid());
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        QVERIFY2(QFileInfo(testCliPath()).isExecutable(), qPrintable(testCliPath()));
        rollbackTemplate = freshDataFile(dir, QStringLiteral("template-rollback.db"));
        QString error;
        QVERIFY2(populate(rollbackTemplate, 500, &error), qPrintable(error));
        // Pages freed at the end of the library: something for the compaction to give back.
        QCOMPARE(runCli({QStringLiteral("query"), rollbackTemplate,
                         QStringLiteral("delete from TProLib where ProID > 4000")})
                     .exitCode,
                 0);
        // A pay sheet of the month and its archive; the sheet then changes so that restoring it changes rows.
        QCOMPARE(
            runCli({QStringLiteral("payrun"), rollbackTemplate, QStringLiteral("2024"), QStringLiteral("5")}).exitCode,
            0);
        QCOMPARE(runCli({QStringLiteral("archive"), rollbackTemplate, QStringLiteral("2024"), QStringLiteral("5"),
                         QStringLiteral("--workshop"), QStringLiteral("0")})
                     .exitCode,
                 0);
        const CliRun change =
            runCli({QStringLiteral("query"), rollbackTemplate,
                    QStringLiteral("update TPay set Pay = Pay + 1, \"1\" = 7 where EmployeeNo % 2 = 0")});
        QVERIFY2(change.exitCode == 0, qPrintable(change.err));
        walTemplate = dir.filePath(QStringLiteral("template-wal.db"));
        QVERIFY(QFile::copy(rollbackTemplate, walTemplate));
        QVERIFY(setJournalMode(walTemplate, QStringLiteral("wal")));
        // A file still in rollback-journal mode, as older files are: the program switches it to the
        // write-ahead log as it opens it, and the kills fall on that switch as well.
        QVERIFY(setJournalMode(rollbackTemplate, QStringLiteral("delete")));
    }

    void killedOperationLeavesBeforeOrAfter_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QStringList>("command");  // "DATA" stands for the data file
        QTest::addColumn<int>("minimumPoints");
        const bool full = qEnvironmentVariableIntValue("PW_CRASH_FULL") > 0;
        // In the sanitizer build (the test command's) every process is several times slower: the light pass there.
        const bool sanitized = qEnvironmentVariableIsSet("ASAN_OPTIONS");
        const QStringList month{QStringLiteral("2024"), QStringLiteral("5")};
        const QList<QPair<const char*, QStringList>> ops = {
            {"add-task",
             {"add-task", "DATA", "--employee", "1", "--style", "1", "--procedure", "1", "--quantity", "5", "--year",
              "2024", "--month", "5"}},
            {"payrun", QStringList{"payrun", "DATA"} + month},
            {"archive", QStringList{"archive", "DATA"} + month + QStringList{"--workshop", "0"}},
            {"restore", QStringList{"restore", "DATA"} + month + QStringList{"--workshop", "0"}},
            {"import-employees",
             {"import-employees", "DATA", "--workshop", "1", "--year", "2024", "--month", "6", "--file",
              importFixture(QStringLiteral("employees.xlsx")), "--sheet", "employees", "--map", "Employee=F2",
              "Salary=F3", "AccountNo=F5"}},
            {"delete pay", QStringList{"delete", "DATA", "pay"} + month},
            {"delete employees", QStringList{"delete", "DATA", "employees"} + month},
            {"delete piecework", QStringList{"delete", "DATA", "piecework"} + month},
            {"delete styles", {"delete", "DATA", "styles"}},
            {"delete library", {"delete", "DATA", "library"}},
            {"delete all", {"delete", "DATA", "all"}},
            {"compact", {"compact", "DATA"}},
        };
        for (const char* journal : {"wal", "rollback"}) {
            for (const auto& op : ops) {
                const bool wal = QLatin1String(journal) == QLatin1String("wal");
                const int points = full || (wal && !sanitized) ? FullKillPoints : LightKillPoints;
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(journal), QLatin1String(op.first))))
                    << QString::fromLatin1(journal) << op.second << points;
            }
        }
    }

    void killedOperationLeavesBeforeOrAfter()
    {
        QFETCH(QString, journal);
        QFETCH(QStringList, command);
        QFETCH(int, minimumPoints);
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString templ = journal == QLatin1String("wal") ? walTemplate : rollbackTemplate;
        const QString data = workPath(tag);
        const QString log = dir.filePath(tag + QStringLiteral(".log"));
        const bool isImport = command.first() == QLatin1String("import-employees");
        const bool addsEachTime = command.first() == QLatin1String("add-task");  // run again, it adds a second row
        const bool isCompaction = command.first() == QLatin1String("compact");
        auto withData = [&](const QString& path) {
            QStringList args = command;
            args.replace(args.indexOf(QStringLiteral("DATA")), path);
            return args;
        };
        QElapsedTimer timer;
        timer.start();

        auto freshCopy = [&](const QString& path) {
            removeDataFileAndSideFiles(path);
            return QFile::copy(templ, path);
        };

        QString problem;
        const Dump before = dumpDataFile(templ, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The whole operation once, listing its file operations.
        QVERIFY(freshCopy(data));
        QFile::remove(log);
        const CliRun full = runCli(withData(data), {{QStringLiteral("PW_KILL_LOG"), log}});
        QVERIFY2(full.exitCode == 0 && !full.killed, qPrintable(full.err));
        const Dump after = dumpDataFile(data, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (isCompaction) {
            QCOMPARE(after, before);
            QVERIFY2(QFileInfo(data).size() < QFileInfo(templ).size(), "the compaction gave nothing back");
        } else
            QVERIFY2(after != before, "the operation changed nothing: the fixture does not exercise it");

        const QList<Event> events = readLog(log);
        const QList<long> points = chooseKillPoints(events, minimumPoints, minimumPoints, seed);
        QVERIFY2(points.size() >= minimumPoints,
                 qPrintable(QStringLiteral("only %1 file operations").arg(events.size())));

        // A few runs at a time: each is mostly waiting for the loaded machine to start a process.
        int beforeStates = 0, afterStates = 0, partialImports = 0, notKilled = 0;
        for (qsizetype first = 0; first < points.size(); first += RunsAtOnce) {
            const qsizetype count = qMin<qsizetype>(RunsAtOnce, points.size() - first);
            std::vector<std::unique_ptr<QProcess>> runs;
            QStringList paths;
            for (qsizetype i = 0; i < count; ++i) {
                const QString path = workPath(tag + QStringLiteral("-%1").arg(i));
                QVERIFY(freshCopy(path));
                paths << path;
                runs.push_back(std::make_unique<QProcess>());
                startCli(*runs.back(), withData(path),
                         {{QStringLiteral("PW_KILL_AT_IO"), QString::number(points.at(first + i))}});
            }
            for (qsizetype i = 0; i < count; ++i) {
                const long point = points.at(first + i);
                const QString& path = paths.at(i);
                const CliRun run = finishCli(*runs.at(size_t(i)));
                if (!run.killed)
                    ++notKilled;  // the operation took another path; the state is checked all the same
                const Dump state = dumpDataFile(path, &problem);
                const Event at = events.value(point - 1);
                QVERIFY2(
                    problem.isEmpty(),
                    qPrintable(QStringLiteral("killed at %1 (%2 %3): %4").arg(point).arg(at.kind, at.file, problem)));
                if (state == before) {
                    ++beforeStates;
                } else if (state == after) {
                    ++afterStates;
                } else if (isImport && isImportPrefix(state, before, after)) {
                    ++partialImports;
                } else {
                    QFAIL(qPrintable(QStringLiteral("killed at %1 (%2 %3): neither before nor after; changed against "
                                                    "before: %4; against after: %5")
                                         .arg(point)
                                         .arg(at.kind, at.file, changedTables(state, before).join(QLatin1Char(',')),
                                              changedTables(state, after).join(QLatin1Char(',')))));
                }
                // Now and then: the program carries on with the file, and repeating the operation finishes it.
                if ((first + i) % 10 == 5) {
                    const CliRun again = runCli(withData(path));
                    QVERIFY2(again.exitCode == 0,
                             qPrintable(QStringLiteral("after a kill at %1: %2").arg(point).arg(again.err)));
                    if (!isImport && !(addsEachTime && state == after)) {
                        const Dump repeated = dumpDataFile(path, &problem);
                        QVERIFY2(problem.isEmpty(), qPrintable(problem));
                        QVERIFY2(state == before ? repeated == after : withoutTrail(repeated) == withoutTrail(after),
                                 qPrintable(QStringLiteral("repeated after a kill at %1").arg(point)));
                    }
                }
            }
        }
        QVERIFY2(notKilled < points.size() / 10,
                 qPrintable(QStringLiteral("%1 of %2 runs were not killed").arg(notKilled).arg(points.size())));
        if (!isCompaction) {
            // Kills fell on both sides of the commit.
            QVERIFY(beforeStates > 0);
            QVERIFY(afterStates > 0);
        }
        report << QStringLiteral("%1: %2 kill points of %3 file operations; before %4, after %5, partial import %6, "
                                 "not killed %7; %8 s")
                      .arg(tag)
                      .arg(points.size())
                      .arg(events.size())
                      .arg(beforeStates)
                      .arg(afterStates)
                      .arg(partialImports)
                      .arg(notKilled)
                      .arg(timer.elapsed() / 1000.0, 0, 'f', 1);
    }

    void cleanupTestCase()
    {
        qInfo().noquote() << QStringLiteral("kill points chosen with PW_CRASH_SEED=%1").arg(seed);
        for (const QString& line : std::as_const(report))
            qInfo().noquote() << line;
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "TestCrashSafety.moc"
