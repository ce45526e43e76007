// Compaction of the data file: it shrinks a file with many deleted rows and keeps every remaining row and key
// counter; a failure at any step leaves the data file exactly as it was and the program's connections open;
// another program acting at any step either goes before it or waits; files beside the data file are never
// touched; a file that is no data file of this program is refused; a link is followed, not replaced.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "TestSql.h"
#include "TestSupport.h"
#include "maintenance/rules/Compaction.h"
#include "store/DataFile.h"
#include "store/Trail.h"
#include "store/KeyCounters.h"

using pw::CompactionStep;
using pwtest::exec;
using pwtest::scalar;

Q_DECLARE_METATYPE(pw::CompactionStep)

namespace {

const QString Direct = QStringLiteral("compaction_direct");  // a second connection of the program

// Read by another program: the data file and its log are open in this one.
QByteArray fileHash(const QString& path)
{
    return QCryptographicHash::hash(pwtest::readAsAnotherProgram(path), QCryptographicHash::Sha256);
}

}  // namespace

class TestCompactionRules : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    static QSqlDatabase main() { return QSqlDatabase::database(pw::MainConnectionName, false); }

    // Every row the file holds and its key counters, as one text: what a compaction must keep.
    static QString contents(QSqlDatabase db)
    {
        QStringList all;
        for (const char* sql : {"select ProcedureID, ProName, UnitPrice from TProcedure order by ProcedureID",
                                "select EmployeeID, Employee from TEmployee order by EmployeeID",
                                "select count(*) from TTitle", "select count(*) from tDicDtl"}) {
            for (const QVariantList& row : pwtest::rows(db, QString::fromLatin1(sql))) {
                QStringList values;
                for (const QVariant& v : row)
                    values << v.toString();
                all << values.join(QLatin1Char(':'));
            }
        }
        QMap<QString, qint64> counters;
        QString error;
        if (!pw::ReadKeyCounters(db, &counters, &error))
            return error;
        for (auto it = counters.cbegin(); it != counters.cend(); ++it)
            all << it.key() + QLatin1Char(':') + QString::number(it.value());
        return all.join(QLatin1Char('\n'));
    }

    // Both connections of the program are open and see the data file (views included).
    void verifyConnectionsWork()
    {
        for (const QString& name : {pw::MainConnectionName, Direct}) {
            QVERIFY2(QSqlDatabase::contains(name), qPrintable(name));
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QVERIFY2(db.isOpen(), qPrintable(name));
            QVERIFY2(scalar(db, "select count(*) from TProcedure").isValid(), qPrintable(name));
            QVERIFY2(scalar(db, "select count(*) from VTaskList").isValid(), qPrintable(name));
        }
    }

    QString inFolder(const QString& name) const { return QDir(m_dir->path()).filePath(name); }

    // Every file of the folder with its hash: what the compaction must leave alone.
    static QMap<QString, QByteArray> folderFiles(const QString& folder)
    {
        QMap<QString, QByteArray> files;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            files.insert(f.fileName(), f.isFile() ? fileHash(f.filePath()) : QByteArray("(folder)"));
        return files;
    }

    // The server checks its own pages.
    static bool integrityOk(QSqlDatabase db)
    {
        return pwtest::onServer() || scalar(db, "pragma integrity_check").toString() == "ok";
    }

private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        pw::SetDataFileBusyTimeout(300);
    }

    // A data file with 3000 procedures and 50 employees, of which most procedures were deleted again.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = pwtest::freshDataFile(*m_dir);
        QString error;
        QVERIFY2(pw::OpenDataFile(m_path, pw::MainConnectionName, &error), qPrintable(error));
        QVERIFY2(pw::OpenDataFile(m_path, Direct, &error), qPrintable(error));
        QSqlDatabase db = main();
        // The rows are the fixture, not the point: without their trail entries the deletions free their pages.
        const pw::TrailQuiet quiet(db, pw::TrailQuiet::Everything);
        QVERIFY(db.transaction());
        {
            // One statement: a row at a time would cost a round trip each on a server.
            QVERIFY(exec(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                             "insert into TProcedure (StyleID, ProID, ProName, UnitPrice) "
                             "select i % 7, i, '工序名称很长很长很长很长很长很长很长很长' || i, i * 0.125 from n")
                        .isActive());
            QSqlQuery q(db);
            QVERIFY(q.prepare("insert into TEmployee (EmployeeNo, Employee, GroupID) values (?, ?, 1)"));
            for (int i = 1; i <= 50; ++i) {
                q.addBindValue(QString::number(i));
                q.addBindValue(QStringLiteral("员工%1").arg(i));
                QVERIFY(q.exec());
            }
        }
        QVERIFY(db.commit());
        QVERIFY(exec(db, "delete from TProcedure where ProcedureID % 10 <> 0 or ProcedureID > 2900").isActive());
        QVERIFY(exec(db, "delete from TEmployee where EmployeeID > 40").isActive());
        // Everything into the data file itself, so that its bytes tell whether a compaction changed it.
        if (!pwtest::onServer())
            QVERIFY(exec(db, "pragma wal_checkpoint(truncate)").isActive());
    }

    void cleanup()
    {
        pw::CloseDataFile(pw::MainConnectionName);
        pw::CloseDataFile(Direct);
        m_dir.reset();
    }

    void shrinksAndKeepsEveryRow()
    {
        const QString before = contents(main());
        QCOMPARE(scalar(main(), "select count(*) from TProcedure").toInt(), 290);
        const qint64 sizeBefore = QFileInfo(m_path).size();

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(r.compacted);
        QVERIFY(r.reopened);
        if (pwtest::onServer()) {
            // The server's upkeep of every table of the program, told as such.
            QVERIFY2(r.message.startsWith(QStringLiteral("处理完毕! 已整理数据库服务器上的"))
                         && r.message.contains(QStringLiteral("VACUUM")),
                     qPrintable(r.message));
        } else {
            QCOMPARE(r.message, QStringLiteral("处理完毕!"));
            QVERIFY2(QFileInfo(m_path).size() < sizeBefore / 2,
                     qPrintable(QString("%1 -> %2").arg(sizeBefore).arg(QFileInfo(m_path).size())));
        }
        verifyConnectionsWork();
        QCOMPARE(contents(main()), before);
        QVERIFY(integrityOk(main()));

        // Deleted keys are not handed out again.
        QVERIFY(exec(main(), "insert into TEmployee (Employee) values ('新人')").isActive());
        QCOMPARE(scalar(main(), "select max(EmployeeID) from TEmployee").toInt(), 51);
        QCOMPARE(scalar(QSqlDatabase::database(Direct, false), "select count(*) from TEmployee").toInt(), 41);
    }

    void failureAtEachStepLeavesTheDataFile_data()
    {
        QTest::addColumn<CompactionStep>("step");
        QTest::newRow("check") << CompactionStep::CheckDataFile;
        QTest::newRow("close connections") << CompactionStep::CloseConnections;
        QTest::newRow("lock") << CompactionStep::LockDataFile;
        QTest::newRow("vacuum") << CompactionStep::Compact;
    }
    void failureAtEachStepLeavesTheDataFile()
    {
        QFETCH(CompactionStep, step);
        if (pwtest::onServer() && step != CompactionStep::Compact)
            QSKIP("a data file's own steps");
        const QByteArray hash = fileHash(m_path);
        const QString before = contents(main());
        QList<CompactionStep> reached;

        const auto r =
            pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct}, [&](CompactionStep s, const QString&) {
                reached << s;
                return s != step;
            });
        QVERIFY(!r.ok);
        QVERIFY(!r.compacted);
        QCOMPARE(r.failedStep, step);
        QCOMPARE(reached.last(), step);
        QVERIFY2(r.message.contains("保持原样"), qPrintable(r.message));
        QVERIFY(r.reopened);

        QCOMPARE(fileHash(m_path), hash);
        verifyConnectionsWork();
        QCOMPARE(contents(main()), before);

        // And the next compaction works.
        QVERIFY(pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct}).ok);
        QCOMPARE(contents(main()), before);
    }

    // Another program acting at each step of the compaction: a save before the lock goes in and is kept; while
    // the compaction holds the file no other program reads or writes it (a save waits, here until it gives up).
    void anotherProgramAtEachStep_data()
    {
        QTest::addColumn<CompactionStep>("step");
        QTest::addColumn<bool>("saveGoesIn");
        QTest::newRow("check") << CompactionStep::CheckDataFile << true;
        QTest::newRow("close connections") << CompactionStep::CloseConnections << true;
        QTest::newRow("lock") << CompactionStep::LockDataFile << true;
        QTest::newRow("vacuum") << CompactionStep::Compact << false;
        QTest::newRow("fold log") << CompactionStep::FoldLog << false;
    }
    void anotherProgramAtEachStep()
    {
        QFETCH(CompactionStep, step);
        QFETCH(bool, saveGoesIn);
        if (pwtest::onServer()) {
            // The server's upkeep keeps nobody off: a save beside it goes in.
            if (step != CompactionStep::Compact)
                QSKIP("a data file's own steps");
            saveGoesIn = true;
        }
        const QString before = contents(main());
        bool saved = false;
        QString error;
        const auto r =
            pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct}, [&](CompactionStep s, const QString& path) {
                if (s != step)
                    return true;
                {
                    QSqlDatabase other;
                    if (pwtest::onServer()) {
                        if (pw::OpenDataFile(path, "other", &error))
                            other = QSqlDatabase::database("other");
                    } else {
                        other = QSqlDatabase::addDatabase("QSQLITE", "other");
                        other.setDatabaseName(path);
                        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=200");
                        other.open();
                    }
                    QSqlQuery q(other);
                    saved = other.isOpen()
                            && q.exec("insert into TPay (EmployeeNo, Employee, YearMonth, GroupID)"
                                      " values ('7', '夜班', '2024-05', 1)");
                    error += q.lastError().text();
                }
                pw::CloseDataFile("other");
                return true;
            });
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY2(saved == saveGoesIn, qPrintable(error));
        QVERIFY(integrityOk(main()));
        QCOMPARE(scalar(main(), "select count(*) from TPay where Employee = '夜班'").toInt(), saved ? 1 : 0);
        QCOMPARE(contents(main()), before);
        verifyConnectionsWork();
    }

    // Nothing beside the data file is made, removed or changed: a user's "data1.db" (a backup, a second data
    // file) stays as it is, and so does a folder of that name.
    void filesBesideTheDataFileAreLeftAlone()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own behaviour");
        QVERIFY(pwtest::copyAsAnotherProgram(m_path, inFolder("data1.db")));
        QVERIFY(QDir(m_dir->path()).mkpath("data2.db/keep"));
        QFile note(inFolder("data.db.bak"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("a backup the user made");
        note.close();
        QMap<QString, QByteArray> before = folderFiles(m_dir->path());
        before.remove("data.db");

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY2(r.ok, qPrintable(r.message));
        QMap<QString, QByteArray> after = folderFiles(m_dir->path());
        after.remove("data.db");
        // The open connections' log and shared memory are the engine's, emptied or not.
        for (auto* m : {&before, &after}) {
            m->remove("data.db-wal");
            m->remove("data.db-shm");
        }
        QCOMPARE(after.keys(), before.keys());
        QCOMPARE(after, before);
    }

    // Refused with a message naming the file, and the file left exactly as it was, nothing made beside it.
    void refusesFilesThatAreNotDataFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty file") << "empty"
                                    << "文件是空的";
        QTest::newRow("database of another program") << "foreign"
                                                     << "缺少表";
        QTest::newRow("not a database") << "text"
                                        << "";
    }
    void refusesFilesThatAreNotDataFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        if (pwtest::onServer())
            QSKIP("a data file's own bytes (a server database of another program: databaseOfAnotherProgram)");
        QTemporaryDir folder;
        const QString path = folder.filePath("data.db");
        if (kind == "foreign") {
            {
                QSqlDatabase f = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                f.setDatabaseName(path);
                QVERIFY(f.open());
                QVERIFY(exec(f, "create table notes (id integer primary key, text)").isActive());
                QVERIFY(exec(f, "insert into notes (text) values ('别人的数据')").isActive());
                QVERIFY(exec(f, "delete from notes").isActive());
                f.close();
            }
            QSqlDatabase::removeDatabase("foreign");
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "text")
                f.write(QByteArray("这不是数据库\n").repeated(500));
        }
        const QMap<QString, QByteArray> before = folderFiles(folder.path());

        for (const auto& r : {pw::CheckCompaction(path), pw::CompactDataFile(path, {})}) {
            QVERIFY(!r.ok);
            QVERIFY(!r.compacted);
            QCOMPARE(r.failedStep, CompactionStep::CheckDataFile);
            QVERIFY2(r.message.contains(QDir::toNativeSeparators(path) + " 不是本程序的数据文件"),
                     qPrintable(r.message));
            QVERIFY2(r.message.contains(detail), qPrintable(r.message));
            QCOMPARE(folderFiles(folder.path()), before);
        }
    }

    // On a server, a database without the program's tables is refused as on opening, and nothing is done in it.
    void databaseOfAnotherProgram()
    {
        if (!pwtest::onServer())
            QSKIP("a server database (a data file of another program: refusesFilesThatAreNotDataFiles)");
        const QString url = pwtest::freshDataFile(*m_dir);
        {
            QSqlDatabase foreign = QSqlDatabase::addDatabase("QPSQL", "foreign");
            const pwtest::TestServer server = pwtest::testServer();
            foreign.setHostName(server.host);
            foreign.setPort(server.port);
            foreign.setUserName("pw_owner");
            foreign.setDatabaseName(url.section('/', 3).section('?', 0, 0));
            QVERIFY2(foreign.open(), qPrintable(foreign.lastError().text()));
            QSqlQuery q(foreign);
            QVERIFY2(q.exec("DROP SCHEMA public CASCADE") && q.exec("CREATE SCHEMA public")
                         && q.exec("CREATE TABLE notes (id serial PRIMARY KEY, text text)")
                         && q.exec("INSERT INTO notes (text) VALUES ('别人的数据')"),
                     qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase("foreign");

        for (const auto& r : {pw::CheckCompaction(url), pw::CompactDataFile(url, {})}) {
            QVERIFY(!r.ok);
            QVERIFY(!r.compacted);
            QVERIFY2(r.message.contains("没有本程序的表"), qPrintable(r.message));
        }
    }

    // A data file reached through a link: the file it points to is compacted, the link stays a link.
    void compactsTheFileALinkPointsTo()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own behaviour");
        QVERIFY(QDir(m_dir->path()).mkpath("real"));
        QVERIFY(QDir(m_dir->path()).mkpath("program"));
        const QString real = inFolder("real/data.db");
        const QString link = inFolder("program/data.db");
        pw::CloseDataFile(pw::MainConnectionName);
        pw::CloseDataFile(Direct);
        QVERIFY(QFile::rename(m_path, real));
        QVERIFY(QFile::link(real, link));
        QString error;
        QVERIFY2(pw::OpenDataFile(link, pw::MainConnectionName, &error), qPrintable(error));
        QVERIFY2(pw::OpenDataFile(link, Direct, &error), qPrintable(error));
        const QString before = contents(main());
        const qint64 sizeBefore = QFileInfo(real).size();

        const auto r = pw::CompactDataFile(link, {pw::MainConnectionName, Direct});
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(real).canonicalFilePath());
        QVERIFY2(QFileInfo(real).size() < sizeBefore / 2, qPrintable(QString::number(QFileInfo(real).size())));
        QCOMPARE(QDir(inFolder("program")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"data.db"});
        verifyConnectionsWork();
        QCOMPARE(contents(main()), before);
    }

    void dataFileBusyInAnotherProgram()
    {
        if (pwtest::onServer()) {
            // The server's upkeep runs beside another program in the middle of a change; both go through.
            QString error;
            QVERIFY2(pw::OpenDataFile(m_path, "other_program", &error), qPrintable(error));
            QSqlDatabase other = QSqlDatabase::database("other_program");
            QVERIFY(other.transaction());
            QVERIFY(exec(other, "insert into TGroup (GroupName) values ('二车间')").isActive());
            const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
            QVERIFY2(r.ok, qPrintable(r.message));
            QVERIFY(other.commit());
            other = QSqlDatabase();
            pw::CloseDataFile("other_program");
            QCOMPARE(scalar(main(), "select count(*) from TGroup where GroupName='二车间'").toInt(), 1);
            verifyConnectionsWork();
            return;
        }
        // Another program in the middle of a change holds the write lock: refused with a message, file unchanged.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other_program");
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
        QVERIFY(exec(other, "begin immediate").isActive());
        QVERIFY(exec(other, "insert into TGroup (GroupName) values ('二车间')").isActive());
        const QByteArray hash = fileHash(m_path);

        for (const auto& r :
             {pw::CheckCompaction(m_path), pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct})}) {
            QVERIFY(!r.ok);
            QCOMPARE(r.failedStep, CompactionStep::LockDataFile);
            QVERIFY2(r.message.contains("其他程序"), qPrintable(r.message));
        }
        QCOMPARE(fileHash(m_path), hash);
        verifyConnectionsWork();

        QVERIFY(exec(other, "commit").isActive());
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other_program");
        QVERIFY(pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct}).ok);
        QCOMPARE(scalar(main(), "select count(*) from TGroup where GroupName='二车间'").toInt(), 1);
    }

    void dataFileOpenInAnotherProgram()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own behaviour");
        // Another program that merely has the file open could hold rows the compaction renumbers: refused.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other_program");
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
        QCOMPARE(scalar(other, "select count(*) from TEmployee").toInt(), 40);
        const QByteArray hash = fileHash(m_path);

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY(!r.ok);
        QCOMPARE(r.failedStep, CompactionStep::LockDataFile);
        QVERIFY2(r.message.contains("其他程序"), qPrintable(r.message));
        QCOMPARE(fileHash(m_path), hash);
        verifyConnectionsWork();
        QVERIFY(exec(other, "insert into TGroup (GroupName) values ('二车间')").isActive());

        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other_program");
        const auto again = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(scalar(main(), "select count(*) from TGroup where GroupName='二车间'").toInt(), 1);
    }

    void logOfAKilledProgramIsKept()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own behaviour");
        // The data file and its write-ahead log as a killed program leaves them: the last saves are only in the
        // log. The compaction takes them into the compacted file and leaves no log behind.
        QVERIFY(exec(main(), "pragma wal_autocheckpoint = 0").isActive());
        QVERIFY(exec(main(), "insert into TEmployee (EmployeeNo, Employee, GroupID) values ('99', '最后保存', 1)")
                    .isActive());
        const QString before = contents(main());
        QVERIFY(QFileInfo(m_path + "-wal").size() > 0);
        QTemporaryDir killed;
        const QString path = killed.filePath("data.db");
        QVERIFY(pwtest::copyAsAnotherProgram(m_path, path));
        QVERIFY(pwtest::copyAsAnotherProgram(m_path + "-wal", path + "-wal"));

        const auto r = pw::CompactDataFile(path, {});
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(!QFileInfo::exists(path + "-wal"));
        const QString conn = QStringLiteral("after_kill");
        QString error;
        QVERIFY2(pw::OpenDataFile(path, conn, &error), qPrintable(error));
        QCOMPARE(contents(QSqlDatabase::database(conn, false)), before);
        pw::CloseDataFile(conn);
    }

    void readOnlyFolder()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own behaviour");
        // Nothing can be made beside the file: the compaction either manages in place or is refused with a
        // message; every row is kept either way.
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        const QByteArray hash = fileHash(m_path);
        const QString before = contents(main());
        const QFile::Permissions perms = QFile::permissions(m_dir->path());
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QFile::setPermissions(m_dir->path(), perms);
        QVERIFY(!r.message.isEmpty());
        if (!r.compacted)
            QCOMPARE(fileHash(m_path), hash);
        pw::CloseDataFile(pw::MainConnectionName);
        pw::CloseDataFile(Direct);
        QString error;
        QVERIFY2(pw::OpenDataFile(m_path, pw::MainConnectionName, &error), qPrintable(error));
        QCOMPARE(contents(main()), before);
    }

    void missingDataFile()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own behaviour");
        const auto r = pw::CompactDataFile(inFolder("nowhere.db"), {});
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("nowhere.db 不存在"), qPrintable(r.message));
        QVERIFY(!QFileInfo::exists(inFolder("nowhere.db")));
    }
};

QTEST_GUILESS_MAIN(TestCompactionRules)
#include "TestCompactionRules.moc"
