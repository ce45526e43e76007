// Locating the data file, the first-run copy, opening it, and the
// failures that must leave every file as it was.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "store/DatabaseError.h"
#include "store/DataFile.h"
#include "store/FileInUse.h"
#include "store/Schema.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace storetest;

namespace {

// The tests share this connection name and the folder dir_. A typical test puts a file under its
// own name into dir_, opens it as Conn with pw::OpenDataFile, then checks the result by SQL, by
// the error text or by comparing bytes. cleanup() drops Conn between tests, so no test starts with
// a connection left by the one before. Where a second program is needed, a raw connection or
// another OpenDataFile under a different name plays it, and the test removes that name itself.
const QString Conn = QStringLiteral("datafile");

// A file of `size` bytes whose header region (offset 64) begins with the given two marker bytes.
QByteArray headerFile(unsigned char m0, unsigned char m1, int size = 256)
{
    QByteArray b(size, '\0');
    // Since 7 is odd, 256 bytes in a row take 256 different values, so a byte that is moved or
    // wrongly changed shows in a comparison. Byte 0 is 3, which is not how a SQLite file begins.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    // Both marker bytes must fit: offset 65 needs a size of at least 66. The 100-byte files used
    // below still carry the marker although their 64-byte region is cut short.
    if (size >= 66) {
        b[64] = char(m0);
        b[65] = char(m1);
    }
    return b;
}

// XORs the 64 bytes from offset 64 with the program's own table. XOR is its own inverse, so
// applying the table a second time gives the normal bytes back, which is what the restore tests
// rely on.
QByteArray toggledRegion(const QByteArray& file)
{
    QByteArray b = file;
    const auto& t = pw::DataFileHeaderToggleTable();
    // Touches offsets 64 to 127, so the input needs at least 128 bytes. Shorter toggled files are
    // made by toggling a full one and cutting it afterwards.
    for (int i = 0; i < 64; ++i)
        b[64 + i] = char(static_cast<unsigned char>(b[64 + i]) ^ t[size_t(i)]);
    return b;
}

}  // namespace

class TestDataFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // mkpath also succeeds when the folder exists, so two tests can ask for the same name, as the
    // first two do with "prog".
    QString sub(const QString& name)
    {
        const QString p = dir_.filePath(name);
        QDir().mkpath(p);
        return p;
    }

    // The false keeps QSqlDatabase::database() from opening a closed connection, which it does by
    // default. A connection that is registered but closed therefore counts as not open.
    bool connectionOpen() { return QSqlDatabase::contains(Conn) && QSqlDatabase::database(Conn, false).isOpen(); }

private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
        // Set before the first opening so that the tests that run into a lock give up after 200
        // ms. opensWithViewsAndBusyTimeout reads the same 200 back from the connection.
        pw::SetDataFileBusyTimeout(200);
    }

    // Runs after a failed test too. A failing QVERIFY returns from the slot at once, so the
    // closing calls at the end of a test cannot be relied on for Conn.
    void cleanup() { dropConnection(Conn); }

    // The engine takes paths of up to 512 bytes, the journal's ("-journal" after the data file's name) among them:
    // a longer data file's path is refused with the reason before the engine is asked (it said "unable to open
    // database file").
    void longPathsAreRefusedInWords_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("504 bytes") << 504 << true;
        QTest::newRow("505 bytes") << 505 << false;
        QTest::newRow("508 bytes") << 508 << false;
        QTest::newRow("600 bytes") << 600 << false;
    }
    void longPathsAreRefusedInWords()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own path");
        QFETCH(int, bytes);
        QFETCH(bool, opens);
        QString folder = QFileInfo(dir_.path()).canonicalFilePath() + QStringLiteral("/long");
        while (folder.toUtf8().size() + 1 + 100 < bytes)
            folder += QStringLiteral("/") + QString(90, QLatin1Char('d'));
        QVERIFY(QDir().mkpath(folder));
        const int nameBytes = bytes - int(folder.toUtf8().size()) - 1;
        const QString path =
            folder + QLatin1Char('/') + QString(nameBytes - 3, QLatin1Char('n')) + QStringLiteral(".db");
        QCOMPARE(path.toUtf8().size(), bytes);
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        QCOMPARE(pw::OpenDataFile(path, Conn, &error), opens);
        if (!opens)
            QVERIFY2(error.contains(QStringLiteral("路径太长")), qPrintable(error));
        dropConnection(Conn);
        QVERIFY(QDir(dir_.filePath(QStringLiteral("long"))).removeRecursively());
    }

    // --- LocateDataFile ------------------------------------------------------------------------------------

    void locateUsesTheSetting()
    {
        // The path from the setting comes back unchanged even though nothing exists there and the
        // program folder could take a file. Whether the file can be used is decided later, by
        // EnsureDataFile and OpenDataFile.
        QCOMPARE(pw::LocateDataFile(sub(QStringLiteral("prog")), QStringLiteral("/elsewhere/my.db")),
                 QStringLiteral("/elsewhere/my.db"));
    }

    void locateBesideTheProgram()
    {
        const QString prog = sub(QStringLiteral("prog"));
        QCOMPARE(pw::LocateDataFile(prog, QString()), prog + QStringLiteral("/data.db"));
        // A trailing slash is not doubled, and a setting of blanks counts as no setting.
        QCOMPARE(pw::LocateDataFile(prog + QLatin1Char('/'), QStringLiteral("   ")), prog + QStringLiteral("/data.db"));
        // The probe for writability leaves nothing behind.
        QCOMPARE(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void locateInTheUserFolderWhenTheProgramFolderIsReadOnly()
    {
        // Test mode is what turns QStandardPaths away from the user's own folders, so the test
        // stops here if it is off.
        QVERIFY(QStandardPaths::isTestModeEnabled());
        const QString expected = pw::UserDataFolder() + QStringLiteral("/data.db");
        // A folder that cannot take a file: missing...
        QCOMPARE(pw::LocateDataFile(dir_.filePath(QStringLiteral("no/such/folder")), QString()), expected);
        // The folder has to exist by now, because EnsureDataFile refuses a path whose folder is
        // missing, as settingPointsIntoAMissingFolder shows.
        QVERIFY(QFileInfo(pw::UserDataFolder()).isDir());
        // ... or write-protected.
        const QString prog = sub(QStringLiteral("readonly-prog"));
        // The marker is written before the folder loses its write permission, since afterwards no
        // file could be created in it. It serves to find out whether permissions have any effect.
        const QString marker = prog + QStringLiteral("/marker");
        writeBytes(marker, "x");
        QFile::setPermissions(marker, QFile::ReadOwner);
        // ExeOwner stays set because on Unix a folder without it cannot be entered, and even the
        // marker would be out of reach.
        QFile::setPermissions(prog, QFile::ReadOwner | QFile::ExeOwner);
        {
            PermissionsEnforced enforced;
            // For some users, root on Unix for one, permission bits do not stop a write. The
            // folder would then rightly count as writable, so the check is left out with a
            // warning.
            if (PermissionsEnforced::readOnlyHolds(marker))
                QCOMPARE(pw::LocateDataFile(prog, QString()), expected);
            else
                qWarning("file permissions are not enforced for this user: write-protected folder not checked");
        }
        // Write permission comes back so that dir_ can delete the folder's contents at the end.
        QFile::setPermissions(prog, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // --- EnsureDataFile --------------------------------------------------------------------------------------

    void firstRunCopiesTheInitialDatabase()
    {
        // Even a write-protected initial database gives a writable data file.
        const QString ini = dir_.filePath(QStringLiteral("ini-ro.db"));
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), ini));
        // QFile::copy carries the permissions over to the copy, so a plain copy of this file would
        // be read-only as well. The check for WriteOwner below covers that.
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const QString path = sub(QStringLiteral("first")) + QStringLiteral("/data.db");
        QString message;
        QVERIFY(pw::EnsureDataFile(path, ini, &message));
        QVERIFY(message.isEmpty());
        // Compared before the first opening, because opening switches the file to write-ahead-log
        // mode and so changes its header.
        QCOMPARE(fileBytes(path), fileBytes(pwtest::initialDatabasePath()));
        QVERIFY(QFileInfo(path).permissions() & QFile::WriteOwner);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
    }

    // An initial database last closed by a killed program holds rows in its log: the copy has them too.
    void firstRunCopyTakesTheInitialDatabasesLog()
    {
        const QString folder = sub(QStringLiteral("ini-wal"));
        const QString ini = folder + QStringLiteral("/inidata.db");
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), ini));
        QString error;
        // Opened as a data file to bring it into write-ahead-log mode, so that the next row goes
        // to a log beside it.
        QVERIFY2(pw::OpenDataFile(ini, Conn, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(Conn);
        // Without automatic checkpoints the row stays in the log and is not moved into the
        // database file.
        exec(db, QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        QCOMPARE(failure(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('样板车间')")), QString());
        // Makes sure the row's log exists. If it were empty, the test would pass without the log
        // being copied at all.
        QVERIFY(QFileInfo(ini + QStringLiteral("-wal")).size() > 0);

        const QString path = folder + QStringLiteral("/data.db");
        QString message;
        // Conn is still open here on purpose: closing the last connection would fold the log into
        // the file and delete it, and there would be no leftover log to copy.
        QVERIFY(pw::EnsureDataFile(path, ini, &message));
        // The local handle is let go before the connection is removed, since Qt warns about
        // removing a connection that is still in use.
        db = QSqlDatabase();
        pw::CloseDataFile(Conn);
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT GroupName FROM TGroup")).toString(),
                 QStringLiteral("样板车间"));
    }

    void existingFileIsKept()
    {
        const QString path = dir_.filePath(QStringLiteral("existing.db"));
        // The content is no database at all, which shows that an existing file is kept without a
        // look at what is in it.
        writeBytes(path, "my own data");
        QString message;
        QVERIFY(pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message));
        QCOMPARE(fileBytes(path), QByteArray("my own data"));
    }

    void settingPointsIntoAMissingFolder()
    {
        const QString path = dir_.filePath(QStringLiteral("missing-folder/data.db"));
        QString message;
        QVERIFY(!pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message));
        QCOMPARE(message, path + QStringLiteral(" 不存在！"));
        // The missing folder is not created along the way, so a mistyped setting leaves nothing on
        // disk.
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("missing-folder"))));
    }

    void settingPointsIntoAnotherExistingFolder()
    {
        // The folder exists but the file does not, so the initial database is copied under the
        // file name from the setting, here one outside ASCII, and not as data.db.
        const QString path = sub(QStringLiteral("other")) + QStringLiteral("/公司数据.db");
        QString message;
        QVERIFY(pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message));
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
    }

    void noInitialDatabase()
    {
        const QString path = dir_.filePath(QStringLiteral("never.db"));
        QString message;
        QVERIFY(!pw::EnsureDataFile(path, dir_.filePath(QStringLiteral("no-inidata.db")), &message));
        // The message names the data file the user expects, although what is missing here is the
        // initial database as well.
        QCOMPARE(message, path + QStringLiteral(" 不存在！"));
        QVERIFY(!QFileInfo::exists(path));
    }

    // --- OpenDataFile --------------------------------------------------------------------------------------

    void opensWithViewsAndBusyTimeout()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("open.db"));
        const QByteArray before = fileDigest(path);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(Conn);
        QVERIFY(db.isOpen());
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA busy_timeout")).toInt(), 200);
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA foreign_keys")).toInt(), 0);
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM VAllPay")).toInt(), 0);
        // Not held exclusively: a second connection reads and writes meanwhile.
        {
            // A plain connection stands in for another program. It writes while db is open, which
            // would fail after the busy timeout if OpenDataFile kept an exclusive lock.
            QSqlDatabase other = rawConnection(path, QStringLiteral("other"));
            QCOMPARE(failure(other, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')")), QString());
            other.close();
        }
        // Called outside the block so that the handle is already gone, as
        // QSqlDatabase::removeDatabase requires.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT GroupName FROM TGroup")).toString(), QStringLiteral("二车间"));
        // OpenDataFile is about to replace the connection of this name, so no copy of the old one
        // may still be held.
        db = QSqlDatabase();
        // Opening again closes the previous connection first and works the same.
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        Q_UNUSED(before);
    }

    void openingChangesNothing()
    {
        // The first opening puts the file into write-ahead-log mode (a flag in its header); from then on
        // opening and closing leave every byte as it was, and no side file stays behind.
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("same.db"));
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        pw::CloseDataFile(Conn);
        // Taken only after one full open and close. Before the first opening the header does not
        // yet carry the journal mode, and the comparison would fail for that reason alone.
        const QByteArray before = fileDigest(path);
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        pw::CloseDataFile(Conn);
        QVERIFY(!QSqlDatabase::contains(Conn));
        QCOMPARE(fileDigest(path), before);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    }

    // A save is durable when it returns: the log is synced at every commit, and a program killed right after
    // leaves data file + log from which the next opening recovers the row.
    void committedSaveSurvivesAKill()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("kill.db"));
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(Conn);
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA synchronous")).toInt(), 2);  // FULL
        QCOMPARE(failure(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('刚保存')")), QString());
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

        // The files as a kill leaves them: the connection never closed, the row only in the log.
        const QString crashed = sub(QStringLiteral("crashed"));
        QVERIFY(pwtest::copyAsAnotherProgram(path, crashed + QStringLiteral("/data.db")));
        QVERIFY(pwtest::copyAsAnotherProgram(path + QStringLiteral("-wal"), crashed + QStringLiteral("/data.db-wal")));
        db = QSqlDatabase();
        const QString other = QStringLiteral("after-kill");
        QVERIFY2(pw::OpenDataFile(crashed + QStringLiteral("/data.db"), other, &error), qPrintable(error));
        QCOMPARE(scalar(QSqlDatabase::database(other), QStringLiteral("SELECT GroupName FROM TGroup")).toString(),
                 QStringLiteral("刚保存"));
        pw::CloseDataFile(other);
        // A clean close folds the log into the data file and removes it.
        pw::CloseDataFile(Conn);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 1);
    }

    // An import's rows commit one by one without a sync each; when the run ends the setting is back and the
    // checkpoint has put them into the data file itself.
    void deferredSyncForARunOfCommits()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("bulk.db"));
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        {
            QSqlDatabase db = QSqlDatabase::database(Conn);
            {
                pw::DeferredSync oneSync(db);
                QCOMPARE(scalar(db, QStringLiteral("PRAGMA synchronous")).toInt(), 1);  // NORMAL
                for (int i = 0; i < 20; ++i)
                    QCOMPARE(failure(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('车间%1')").arg(i)),
                             QString());
            }
            QCOMPARE(scalar(db, QStringLiteral("PRAGMA synchronous")).toInt(), 2);  // FULL
        }
        // The data file alone, without its log, holds every row.
        const QString copy = sub(QStringLiteral("bulk-copy")) + QStringLiteral("/data.db");
        QVERIFY(pwtest::copyAsAnotherProgram(path, copy));
        const QString other = QStringLiteral("bulk-copy");
        QVERIFY2(pw::OpenDataFile(copy, other, &error), qPrintable(error));
        QCOMPARE(scalar(QSqlDatabase::database(other), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 20);
        pw::CloseDataFile(other);
        pw::CloseDataFile(Conn);
    }

    // Two copies of the program on one file: one reading (a list half fetched, a report) never blocks the
    // other's save, and each sees what the other saved.
    void twoProgramsOnOneFile()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("two.db"));
        const QString second = QStringLiteral("second-program");
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        // Two connections in one process lock against each other as two programs would, so no
        // second process is needed.
        QVERIFY2(pw::OpenDataFile(path, second, &error), qPrintable(error));
        {
            QSqlDatabase a = QSqlDatabase::database(Conn);
            QSqlDatabase b = QSqlDatabase::database(second);
            QCOMPARE(failure(a, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')")), QString());
            // The transaction keeps b's read snapshot open from the SELECT until the commit, like
            // a report that is still running.
            QVERIFY(b.transaction());
            QSqlQuery reading(b);
            QVERIFY(reading.exec(QStringLiteral("SELECT GroupName FROM TGroup")));
            QVERIFY(reading.next());
            // With a rollback journal this commit would wait for the reader and fail after 200 ms.
            // In write-ahead-log mode it is appended to the log beside the open snapshot.
            QCOMPARE(failure(a, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')")), QString());
            // The SELECT is ended before the commit. An active statement would keep the old
            // snapshot alive, and the count below could miss the second row.
            reading.finish();
            QVERIFY(b.commit());
            QCOMPARE(scalar(b, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 2);
            QCOMPARE(failure(b, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('三车间')")), QString());
            QCOMPARE(scalar(a, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 3);
        }
        // cleanup() only knows Conn, so any other name is closed by the test that opened it.
        pw::CloseDataFile(second);
    }

    void missingFileIsNotCreated()
    {
        const QString path = dir_.filePath(QStringLiteral("absent.db"));
        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        // The number after "ii:" tells the kind of failure. In these tests it is 1 when there is
        // no file at the path, 2 when it cannot be written, 4 when the content does not fit and 5
        // when the upgrade fails.
        QVERIFY2(error.endsWith(QStringLiteral(" ii:1")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("不存在")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!connectionOpen());
        // The connection stays registered, and using it fails with a message instead of crashing.
        QSqlQuery q(QSqlDatabase::database(Conn, false));
        QVERIFY(!q.exec(QStringLiteral("SELECT * FROM TGroup")));
    }

    void missingFolder()
    {
        const QString path = dir_.filePath(QStringLiteral("gone/data.db"));
        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QVERIFY2(error.endsWith(QStringLiteral(" ii:1")), qPrintable(error));
        // A missing folder shares the number 1 with a missing file, so only the text tells the
        // user which of the two it is.
        QVERIFY2(error.contains(QStringLiteral("文件夹")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("gone"))));
    }

    void aFolderInsteadOfAFile()
    {
        // sub() creates a folder with the name of a data file. The path exists, so a test for
        // existence alone would let it through.
        const QString path = sub(QStringLiteral("folder.db"));
        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QVERIFY2(error.endsWith(QStringLiteral(" ii:1")), qPrintable(error));
    }

    void notADatabase()
    {
        const QString path = dir_.filePath(QStringLiteral("text.db"));
        const QByteArray content = QByteArray("这不是数据库\n").repeated(40);
        writeBytes(path, content);
        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QCOMPARE(error, pw::NotADataFileMessage() + QStringLiteral("\n数据库的提示：file is not a database ii:4"));
        QCOMPARE(fileBytes(path), content);
        QVERIFY(!connectionOpen());
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("text.db*")}), QStringList({QStringLiteral("text.db")}));
    }

    // A data file without a table or column the program reads is refused by name before anything in it changes
    // (a pay sheet without column "30" was archived with the text "30" as the value).
    void missingTablesAndColumnsAreNamed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");  // empty: the whole table is missing
        QTest::addColumn<QString>("named");
        QTest::newRow("pay column") << "TPay"
                                    << "30"
                                    << "TPay.30";
        QTest::newRow("archive pay column") << "TPayBak"
                                            << "1"
                                            << "TPayBak.1";
        QTest::newRow("employee of the pay sheet") << "TPay"
                                                   << "Employee"
                                                   << "TPay.Employee";
        QTest::newRow("indexed quantity") << "TTaskList"
                                          << "Quantity"
                                          << "TTaskList.Quantity";
        QTest::newRow("title layout") << "TTitle"
                                      << "90"
                                      << "TTitle.90";
        QTest::newRow("whole table") << "TTitle"
                                     << ""
                                     << "TTitle";
    }
    void missingTablesAndColumnsAreNamed()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString path = pwtest::freshDataFile(dir, QStringLiteral("partial.db"));
        {
            QSqlDatabase raw = rawConnection(path, QStringLiteral("raw"));
            if (column.isEmpty()) {
                exec(raw, QStringLiteral("DROP TABLE \"%1\"").arg(table));
            } else {
                // Rebuilt without the column (a plain DROP COLUMN refuses indexed ones).
                QStringList kept;
                for (const QString& c : columns(raw, table))
                    if (c != column)
                        kept << QLatin1Char('"') + c + QLatin1Char('"');
                exec(raw,
                     QStringLiteral("CREATE TABLE pw_rebuilt AS SELECT %1 FROM \"%2\"").arg(kept.join(','), table));
                exec(raw, QStringLiteral("DROP TABLE \"%1\"").arg(table));
                // Triggers of other tables name this one: the rename leaves them be, as while it was missing.
                exec(raw, QStringLiteral("PRAGMA legacy_alter_table = ON"));
                exec(raw, QStringLiteral("ALTER TABLE pw_rebuilt RENAME TO \"%1\"").arg(table));
            }
            raw.close();
        }
        dropConnection(QStringLiteral("raw"));
        const QByteArray before = fileDigest(path);

        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QVERIFY2(error.startsWith(QStringLiteral("数据文件缺少程序所需的表或列：") + named), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral(" ii:4")), qPrintable(error));
        QVERIFY(!connectionOpen());
        QCOMPARE(fileDigest(path), before);
    }

    // No export may overwrite the data file, its log, or any file the program holds open, under any name.
    void filesInUseAreRecognised()
    {
        QTemporaryDir dir;
        const QString path = pwtest::freshDataFile(dir, QStringLiteral("data.db"));
        QString error;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        // Opened for writing and kept open to the end of the test, so this file is in use without
        // being part of the database.
        QFile held(dir.filePath(QStringLiteral("held.xlsx")));
        QVERIFY(held.open(QIODevice::WriteOnly));
        QFile closed(dir.filePath(QStringLiteral("closed.xlsx")));
        // Opened only to create it. A file that exists but is closed must remain a permitted
        // target.
        QVERIFY(closed.open(QIODevice::WriteOnly));
        closed.close();
        QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("link.xlsx"))));
        QVERIFY(QFile::link(path + QStringLiteral("-wal"), dir.filePath(QStringLiteral("wallink.xlsx"))));
#ifdef Q_OS_UNIX
        // A hard link is an equal name for the same file, with no link to resolve, so comparing
        // resolved paths would not find it.
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("hard.xlsx"))).constData()),
                 0);
#endif
        // Pairs of target and expected answer. The true ones reach a file in use by its own name,
        // by a detour through "/./" or by a link. The last one, data.db.xlsx, only begins like the
        // data file and must stay allowed.
        const QList<QPair<QString, bool>> cases = {
            {path, true},
            {dir.path() + QStringLiteral("/./data.db"), true},
            {path + QStringLiteral("-wal"), true},
            {path + QStringLiteral("-shm"), true},
            {path + QStringLiteral("-journal"), true},  // not there now, but the engine's name
            {dir.filePath(QStringLiteral("link.xlsx")), true},
            {dir.filePath(QStringLiteral("wallink.xlsx")), true},
#ifdef Q_OS_UNIX
            {dir.filePath(QStringLiteral("hard.xlsx")), true},
#endif
            {held.fileName(), true},
            {closed.fileName(), false},
            {dir.filePath(QStringLiteral("new.xlsx")), false},
            {dir.filePath(QStringLiteral("data.db.xlsx")), false},
        };
        for (const auto& [target, inUse] : cases) {
            QVERIFY2(pw::IsFileInUse(target) == inUse, qPrintable(target));
            QString message;
            // The two functions must agree: an export is refused exactly when its target is in
            // use, and the refusal says why.
            QCOMPARE(pw::CheckExportTarget(target, &message), !inUse);
            if (inUse)
                QVERIFY2(message.contains(QStringLiteral("程序正在使用的文件")), qPrintable(message));
        }
        dropConnection(Conn);
        QVERIFY(!pw::IsFileInUse(path));  // closed: an ordinary file again
    }

    void emptyFileIsNotADatabase()
    {
        const QString path = dir_.filePath(QStringLiteral("empty.db"));
        writeBytes(path, QByteArray());
        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QCOMPARE(error, pw::NotADataFileMessage() + QStringLiteral("\n数据库的提示：file is not a database ii:4"));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void readOnlyFile()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("readonly.db"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const QByteArray before = fileDigest(path);
        {
            PermissionsEnforced enforced;
            // Where permissions have no effect the opening would succeed, so the test is skipped
            // rather than failed.
            if (!PermissionsEnforced::readOnlyHolds(path))
                QSKIP("file permissions are not enforced for this user");
            QString error;
            QVERIFY(!pw::OpenDataFile(path, Conn, &error));
            QVERIFY2(error.endsWith(QStringLiteral(" ii:2")), qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("读写")), qPrintable(error));
        }
        QVERIFY(!connectionOpen());
        QCOMPARE(fileDigest(path), before);
        // Some platforms do not delete a read-only file, so write permission is given back for the
        // removal of dir_.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void readOnlyFolder()
    {
        const QString folder = sub(QStringLiteral("ro-folder"));
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("ro-folder/data.db"));
        // Only the folder is protected and the file stays writable. That is still not enough, as
        // SQLite must create its log and other side files next to it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // The marker lies outside the protected folder, which can no longer take a new file.
        const QString marker = dir_.filePath(QStringLiteral("marker-ro"));
        writeBytes(marker, "x");
        QFile::setPermissions(marker, QFile::ReadOwner);
        {
            PermissionsEnforced enforced;
            if (PermissionsEnforced::readOnlyHolds(marker)) {
                QString error;
                QVERIFY(!pw::OpenDataFile(path, Conn, &error));
                QVERIFY2(error.endsWith(QStringLiteral(" ii:2")), qPrintable(error));
            } else {
                qWarning("file permissions are not enforced for this user: write-protected folder not checked");
            }
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void lockedByAnotherProgram()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("locked.db"));
        QString error;
        // Another program in the middle of a save does not keep this one out, and its row only shows once saved.
        {
            QSqlDatabase other = rawConnection(path, QStringLiteral("writer"));
            // BEGIN IMMEDIATE takes the write lock at once but leaves reading open to others, so
            // OpenDataFile has to manage without writing.
            QCOMPARE(failure(other, QStringLiteral("BEGIN IMMEDIATE")), QString());
            QCOMPARE(failure(other, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('写入中')")), QString());
            QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
            QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 0);
            QCOMPARE(failure(other, QStringLiteral("COMMIT")), QString());
            QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 1);
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        // Closed first so that the locker below can get the file entirely for itself.
        pw::CloseDataFile(Conn);

        // A program holding the file for itself (a compaction does): refused with the engine's message.
        QSqlDatabase other = rawConnection(path, QStringLiteral("locker"));
        // In write-ahead-log mode BEGIN EXCLUSIVE alone still lets readers in. The exclusive
        // locking mode is what keeps other connections out altogether.
        QCOMPARE(failure(other, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")), QString());
        QCOMPARE(failure(other, QStringLiteral("BEGIN EXCLUSIVE")), QString());
        QCOMPARE(failure(other, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('锁')")), QString());
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QVERIFY2(error.contains(QStringLiteral("database is locked")), qPrintable(error));
        // Only the presence of a number is checked, not which one, so the test does not depend on
        // the step at which the lock is met.
        QVERIFY2(error.contains(QStringLiteral(" ii:")), qPrintable(error));
        QVERIFY(!connectionOpen());
        // Undoes the locker's row, so the count at the end is 1: only the row the first writer
        // committed.
        failure(other, QStringLiteral("ROLLBACK"));
        // In exclusive locking mode SQLite keeps its lock after the transaction ends, so only
        // closing the connection frees the file.
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        // Once the other program lets go, the file opens as usual and nothing of the lock's work remains.
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 1);
    }

    // Another program saving just when an old file's upgrade runs: the program keeps its connection and works
    // on (the upgrade is tried again at the next start); the commands, which need the upgraded file, refuse.
    void upgradeBlockedKeepsTheConnection()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("blocked.db"));
        {
            QSqlDatabase raw = rawConnection(path, QStringLiteral("raw"));
            QString error;
            // Takes the upgrade's columns out again to get an old file. Without this OpenDataFile
            // would have nothing to upgrade and would not need the write lock.
            QVERIFY2(pw::RemoveUpgradeColumns(raw, &error), qPrintable(error));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        {
            QSqlDatabase other = rawConnection(path, QStringLiteral("writer"));
            QCOMPARE(failure(other, QStringLiteral("BEGIN IMMEDIATE")), QString());
            QCOMPARE(failure(other, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('写入中')")), QString());

            QString error, warning;
            // Called without a place for a warning, as the commands do: a failed upgrade is then
            // an error, and the connection is closed.
            QVERIFY(!pw::OpenDataFile(path, Conn, &error));
            QVERIFY2(error.contains(QStringLiteral("database is locked")) && error.endsWith(QStringLiteral(" ii:5")),
                     qPrintable(error));
            QVERIFY(!connectionOpen());

            error.clear();
            // The same situation with a warning passed in: now the opening succeeds, error stays
            // empty and the upgrade's failure is reported in warning.
            QVERIFY2(pw::OpenDataFile(path, Conn, &error, &warning), qPrintable(error));
            QVERIFY(error.isEmpty());
            QVERIFY2(warning.contains(QStringLiteral("database is locked"))
                         && warning.contains(QStringLiteral(" ii:5")),
                     qPrintable(warning));
            QVERIFY(connectionOpen());
            // The connection works although the upgrade did not run. The writer's row is not
            // committed yet, so the count is 0, and 1 after its COMMIT.
            QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 0);
            QCOMPARE(failure(other, QStringLiteral("COMMIT")), QString());
            QCOMPARE(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 1);
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        pw::CloseDataFile(Conn);
        // The next opening upgrades it.
        QString error, warning;
        QVERIFY2(pw::OpenDataFile(path, Conn, &error, &warning), qPrintable(error));
        QCOMPARE(warning, QString());
        // A count gives a row even when nothing matches, so a valid result means the query ran and
        // the column Seq is there. The number itself does not matter.
        QVERIFY(scalar(QSqlDatabase::database(Conn), QStringLiteral("SELECT count(*) FROM TStyle WHERE Seq = 0"))
                    .isValid());
    }

    // --- RestoreDataFileHeader --------------------------------------------------------------------------------

    void toggleTableIsUsable()
    {
        const auto& t = pw::DataFileHeaderToggleTable();
        // If both entries were zero, toggling would leave the marker as it is, and the restore
        // could not tell the two states apart.
        QVERIFY(t[0] != 0 || t[1] != 0);  // the toggled marker differs from the normal one
    }

    void restoreMissingFile()
    {
        // The three results of RestoreDataFileHeader appear in these tests: -1 for a file that is
        // not there, 0 for one left as it is and 1 for one put back.
        QCOMPARE(pw::RestoreDataFileHeader(dir_.filePath(QStringLiteral("nothing-here"))), -1);
    }

    void restoreToggledHeader()
    {
        const QString path = dir_.filePath(QStringLiteral("toggled.bin"));
        const QByteArray normal = headerFile(0xBC, 0x4E);
        const QByteArray toggled = toggledRegion(normal);
        // Without a difference here the comparison after the restore would prove nothing.
        QVERIFY(toggled != normal);
        writeBytes(path, toggled);
        QCOMPARE(pw::RestoreDataFileHeader(path), 1);
        QCOMPARE(fileBytes(path), normal);             // only the 64 bytes changed, and back to the normal state
        QCOMPARE(pw::RestoreDataFileHeader(path), 0);  // a second run leaves it
        QCOMPARE(fileBytes(path), normal);
    }

    void restoreLeavesOtherStates()
    {
        const QString path = dir_.filePath(QStringLiteral("neither.bin"));
        // Four files to be left alone: one already normal, one with an unrelated marker, and two
        // of 100 bytes. The last one has the toggled marker, but its region would reach to byte
        // 127, so it is incomplete.
        for (const QByteArray& content : {headerFile(0xBC, 0x4E), headerFile(0x12, 0x34), headerFile(0xBC, 0x4E, 100),
                                          toggledRegion(headerFile(0xBC, 0x4E)).left(100)}) {
            writeBytes(path, content);
            QCOMPARE(pw::RestoreDataFileHeader(path), 0);
            QCOMPARE(fileBytes(path), content);
        }
    }

    // A toggled non-SQLite file is put back at the open; a SQLite file is never touched by the restore.
    void openRestoresOnlyNonSqliteFiles()
    {
        const QString path = dir_.filePath(QStringLiteral("toggled.db"));
        const QByteArray normal = headerFile(0xBC, 0x4E, 4096);
        writeBytes(path, toggledRegion(normal));
        QString error;
        QVERIFY(!pw::OpenDataFile(path, Conn, &error));
        QCOMPARE(error, pw::NotADataFileMessage() + QStringLiteral("\n数据库的提示：file is not a database ii:4"));
        QCOMPARE(fileBytes(path), normal);

        // A SQLite file whose bytes 64-65 look like the toggled marker keeps them: the restore is not applied.
        const QString db = pwtest::freshDataFile(dir_, QStringLiteral("sqlite-toggled.db"));
        QByteArray bytes = fileBytes(db);
        const auto& t = pw::DataFileHeaderToggleTable();
        bytes[64] = char(0xBC ^ t[0]);
        bytes[65] = char(0x4E ^ t[1]);
        writeBytes(db, bytes);
        QVERIFY(pw::IsSqliteDatabaseFile(db));
        QVERIFY(!pw::IsSqliteDatabaseFile(path));
        // Bytes 64-91 are header fields no opening writes (92 on are counters the journal-mode switch updates).
        const QByteArray before = bytes.mid(64, 28);
        pw::OpenDataFile(db, Conn, &error);  // whatever SQLite makes of that header field
        pw::CloseDataFile(Conn);
        QCOMPARE(fileBytes(db).mid(64, 28), before);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDataFile)
#include "TestDataFile.moc"
