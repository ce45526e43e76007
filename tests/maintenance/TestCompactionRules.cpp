// Compaction of the data file: it shrinks a file with many deleted rows and keeps every remaining row and key
// counter; a failure at any step, or a copy that does not check out, leaves the data file exactly as it was and
// the program's connections open.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "TestSupport.h"
#include "maintenance/rules/Compaction.h"
#include "store/DataFile.h"

using pw::CompactionStep;

Q_DECLARE_METATYPE(pw::CompactionStep)

namespace {

const QString Direct = QStringLiteral("compaction_direct");  // a second connection of the program

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

}  // namespace

class TestCompactionRules : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    static QSqlDatabase main() { return QSqlDatabase::database(pw::MainConnectionName, false); }

    static bool exec(QSqlDatabase db, const QString& sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            qWarning() << q.lastError().text() << sql;
            return false;
        }
        return true;
    }

    static QVariant scalar(QSqlDatabase db, const QString& sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }

    // Every row the file holds, as one text: what a compaction must keep.
    static QString contents(QSqlDatabase db)
    {
        QString all;
        for (const char* sql :
             {"select group_concat(ProcedureID || ':' || ProName || ':' || ifnull(UnitPrice, ''), '|') from "
              "(select * from TProcedure order by ProcedureID)",
              "select group_concat(EmployeeID || ':' || Employee, '|') from (select * from TEmployee order by EmployeeID)",
              "select group_concat(name || ':' || seq, '|') from (select * from sqlite_sequence order by name)",
              "select count(*) from TTitle", "select count(*) from tDicDtl"})
            all += scalar(db, QString::fromLatin1(sql)).toString() + QLatin1Char('\n');
        return all;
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

    QString copyPath() const { return QDir(m_dir->path()).filePath("data1.db"); }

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
        QVERIFY(db.transaction());
        {
            QSqlQuery q(db);
            QVERIFY(q.prepare("insert into TProcedure (StyleID, ProID, ProName, UnitPrice) values (?, ?, ?, ?)"));
            for (int i = 1; i <= 3000; ++i) {
                q.addBindValue(i % 7);
                q.addBindValue(i);
                q.addBindValue(QStringLiteral("工序名称很长很长很长很长很长很长很长很长%1").arg(i));
                q.addBindValue(i * 0.125);
                QVERIFY(q.exec());
            }
            QVERIFY(q.prepare("insert into TEmployee (EmployeeNo, Employee, GroupID) values (?, ?, 1)"));
            for (int i = 1; i <= 50; ++i) {
                q.addBindValue(QString::number(i));
                q.addBindValue(QStringLiteral("员工%1").arg(i));
                QVERIFY(q.exec());
            }
        }
        QVERIFY(db.commit());
        QVERIFY(exec(db, "delete from TProcedure where ProcedureID % 10 <> 0 or ProcedureID > 2900"));
        QVERIFY(exec(db, "delete from TEmployee where EmployeeID > 40"));
        // Everything into the data file itself, so that its bytes tell whether a compaction changed it.
        QVERIFY(exec(db, "pragma wal_checkpoint(truncate)"));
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
        QCOMPARE(r.message, QStringLiteral("处理完毕!"));
        QVERIFY(r.compacted);
        QVERIFY(r.reopened);

        QVERIFY2(QFileInfo(m_path).size() < sizeBefore / 2,
                 qPrintable(QString("%1 -> %2").arg(sizeBefore).arg(QFileInfo(m_path).size())));
        QVERIFY(!QFileInfo::exists(copyPath()));
        verifyConnectionsWork();
        QCOMPARE(contents(main()), before);

        // Deleted keys are not handed out again.
        QVERIFY(exec(main(), "insert into TEmployee (Employee) values ('新人')"));
        QCOMPARE(scalar(main(), "select max(EmployeeID) from TEmployee").toInt(), 51);
        QCOMPARE(scalar(QSqlDatabase::database(Direct, false), "select count(*) from TEmployee").toInt(), 41);
    }

    void failureAtEachStepLeavesTheDataFile_data()
    {
        QTest::addColumn<CompactionStep>("step");
        QTest::newRow("remove leftover") << CompactionStep::RemoveLeftover;
        QTest::newRow("close connections") << CompactionStep::CloseConnections;
        QTest::newRow("lock") << CompactionStep::LockDataFile;
        QTest::newRow("copy") << CompactionStep::CopyIntoTemporary;
        QTest::newRow("verify") << CompactionStep::VerifyCopy;
        QTest::newRow("replace") << CompactionStep::ReplaceDataFile;
    }
    void failureAtEachStepLeavesTheDataFile()
    {
        QFETCH(CompactionStep, step);
        const QByteArray hash = fileHash(m_path);
        const QString before = contents(main());
        QList<CompactionStep> reached;

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct},
                                           [&](CompactionStep s, const QString&) {
                                               reached << s;
                                               return s != step;
                                           });
        QVERIFY(!r.ok);
        QVERIFY(!r.compacted);
        QCOMPARE(r.failedStep, step);
        QCOMPARE(reached.last(), step);
        QVERIFY2(r.message.contains("数据文件保持原样"), qPrintable(r.message));
        QVERIFY(r.reopened);

        QCOMPARE(fileHash(m_path), hash);
        QVERIFY(!QFileInfo::exists(copyPath()));
        verifyConnectionsWork();
        QCOMPARE(contents(main()), before);

        // And the next compaction works.
        QVERIFY(pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct}).ok);
        QCOMPARE(contents(main()), before);
    }

    // The check is real: a copy that lost rows, or is not a database at all, never replaces the data file.
    void damagedCopyIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("rows lost") << "rows";
        QTest::newRow("key counter changed") << "sequence";
        QTest::newRow("table dropped") << "table";
        QTest::newRow("bytes overwritten") << "bytes";
    }
    void damagedCopyIsRefused()
    {
        QFETCH(QString, damage);
        const QByteArray hash = fileHash(m_path);
        const auto r = pw::CompactDataFile(
            m_path, {pw::MainConnectionName, Direct}, [&](CompactionStep s, const QString& copy) {
                if (s != CompactionStep::VerifyCopy)
                    return true;
                if (damage == "bytes") {
                    QFile f(copy);
                    if (f.open(QIODevice::ReadWrite)) {
                        f.seek(f.size() / 2);
                        f.write(QByteArray(8192, '\x5a'));
                    }
                    return true;
                }
                {
                    QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "damage");
                    c.setDatabaseName(copy);
                    c.open();
                    if (damage == "rows")
                        exec(c, "delete from TEmployee where EmployeeID = 3");
                    else if (damage == "sequence")
                        exec(c, "update sqlite_sequence set seq = 3 where name = 'TEmployee'");
                    else
                        exec(c, "drop table TProLib");
                    c.close();
                }
                QSqlDatabase::removeDatabase("damage");
                return true;
            });
        QVERIFY(!r.ok);
        QCOMPARE(r.failedStep, CompactionStep::VerifyCopy);
        QCOMPARE(fileHash(m_path), hash);
        QVERIFY(!QFileInfo::exists(copyPath()));
        verifyConnectionsWork();
    }

    void leftoverCopyIsRemovedFirst()
    {
        QFile leftover(copyPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("half a database from an earlier attempt");
        leftover.close();
        const QString before = contents(main());

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(!QFileInfo::exists(copyPath()));
        QCOMPARE(contents(main()), before);
    }

    void leftoverThatCannotBeRemoved()
    {
        // A folder in the way of the copy: the compaction stops before touching anything.
        QVERIFY(QDir(m_dir->path()).mkdir("data1.db"));
        QVERIFY(QFile::copy(m_path, copyPath() + "/keep.db"));
        const QByteArray hash = fileHash(m_path);

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY(!r.ok);
        QCOMPARE(r.failedStep, CompactionStep::RemoveLeftover);
        QCOMPARE(fileHash(m_path), hash);
        QVERIFY(QFileInfo::exists(copyPath() + "/keep.db"));
        verifyConnectionsWork();
    }

    void dataFileNamedLikeTheCopy()
    {
        // A data file called "data1.db" is never taken for a leftover copy.
        const QString other = QDir(m_dir->path()).filePath("data1.db");
        pw::CloseDataFile(Direct);
        QVERIFY(QFile::copy(m_path, other));
        QString error;
        QVERIFY2(pw::OpenDataFile(other, Direct, &error), qPrintable(error));
        const int rows = scalar(QSqlDatabase::database(Direct, false), "select count(*) from TProcedure").toInt();

        QCOMPARE(pw::CompactionCopyPath(other), QDir(m_dir->path()).filePath("data2.db"));
        const auto r = pw::CompactDataFile(other, {Direct});
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(scalar(QSqlDatabase::database(Direct, false), "select count(*) from TProcedure").toInt(), rows);
        QVERIFY(!QFileInfo::exists(QDir(m_dir->path()).filePath("data2.db")));
    }

    void dataFileBusyInAnotherProgram()
    {
        // Another program in the middle of a change holds the write lock: refused with a message, file unchanged.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other_program");
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
        QVERIFY(exec(other, "begin immediate"));
        QVERIFY(exec(other, "insert into TGroup (GroupName) values ('二车间')"));
        const QByteArray hash = fileHash(m_path);

        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY(!r.ok);
        QCOMPARE(r.failedStep, CompactionStep::LockDataFile);
        QVERIFY2(r.message.contains("其他程序"), qPrintable(r.message));
        QCOMPARE(fileHash(m_path), hash);
        verifyConnectionsWork();

        QVERIFY(exec(other, "commit"));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other_program");
        QVERIFY(pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct}).ok);
        QCOMPARE(scalar(main(), "select count(*) from TGroup where GroupName='二车间'").toInt(), 1);
    }

    void dataFileOpenInAnotherProgram()
    {
        // Another program that merely has the file open would go on saving into the replaced file: refused.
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
        QVERIFY(exec(other, "insert into TGroup (GroupName) values ('二车间')"));

        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other_program");
        const auto again = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(scalar(main(), "select count(*) from TGroup where GroupName='二车间'").toInt(), 1);
    }

    void logOfAKilledProgramIsKept()
    {
        // The data file and its write-ahead log as a killed program leaves them: the last saves are only in the
        // log. The compaction takes them into the compacted file and leaves no log behind.
        QVERIFY(exec(main(), "pragma wal_autocheckpoint = 0"));
        QVERIFY(exec(main(), "insert into TEmployee (EmployeeNo, Employee, GroupID) values ('99', '最后保存', 1)"));
        const QString before = contents(main());
        QVERIFY(QFileInfo(m_path + "-wal").size() > 0);
        QTemporaryDir killed;
        const QString path = killed.filePath("data.db");
        QVERIFY(QFile::copy(m_path, path));
        QVERIFY(QFile::copy(m_path + "-wal", path + "-wal"));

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
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        const QByteArray hash = fileHash(m_path);
        const QFile::Permissions perms = QFile::permissions(m_dir->path());
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        const auto r = pw::CompactDataFile(m_path, {pw::MainConnectionName, Direct});
        QFile::setPermissions(m_dir->path(), perms);
        QVERIFY(!r.ok);
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(fileHash(m_path), hash);
        verifyConnectionsWork();
    }

    void missingDataFile()
    {
        const auto r = pw::CompactDataFile(QDir(m_dir->path()).filePath("nowhere.db"), {});
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("nowhere.db"), qPrintable(r.message));
        QVERIFY(!QFileInfo::exists(QDir(m_dir->path()).filePath("nowhere.db")));
    }
};

QTEST_GUILESS_MAIN(TestCompactionRules)
#include "TestCompactionRules.moc"
