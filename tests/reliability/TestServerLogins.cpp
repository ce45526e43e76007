// Logins on a server, as an office sets them up (README, docs/server-grants.sql): the clerks' role with data rights
// only does the day's work; a role without rights, a refused login and a password file are each one clear message,
// no password ever shown, nothing changed. Runs in the suite's server pass only.
#include "ReliabilityFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pwtest;

// Runs the program's commands against a server, as the owner of a database and as a lesser role,
// and judges each run by its exit code, output and error text. Each case asks for a fresh database
// and fills it as the owner; the grants script then runs, except where missing rights are the
// point, before the lesser role logs in. Both roles' URLs name the same database, so what the
// clerk saved, or failed to save, is counted through the owner's login.
class TestServerLogins : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static QString database(const QString& url)
    {
        return url.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
    }

    // The office's grants, as the README has the owner run them.
    static bool grant(const QString& ownerUrl, const QString& role, QString* output)
    {
        const QString grants = QStringLiteral(PW_FIXTURES_DIR "/../../docs/server-grants.sql");
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Compares as numbers because as text "16" sorts before "9". The newest version ends up
        // last, where the start call below picks it.
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QProcess psql;
        // -X keeps a personal psqlrc from changing the run. ON_ERROR_STOP makes psql end with a
        // failing exit code at the first bad statement; without it a half-applied script would
        // count as success. The role reaches the script as the psql variable "clerks".
        psql.start(QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(versions.value(versions.size() - 1)),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-v"), QStringLiteral("clerks=") + role, QStringLiteral("-f"), grants, ownerUrl});
        psql.waitForFinished(60000);
        *output = QString::fromUtf8(psql.readAllStandardError());
        return psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
    }

    // Takes the second line of the output, the first row below the headings. With fewer lines it
    // gives an empty string, so a comparison fails instead of reading past the end.
    static QString rows(const CliRun& r) { return r.out.split(QLatin1Char('\n')).value(1); }

    // A little factory made by the owner: a workshop, an employee, a style with one procedure.
    static void fill(const QString& ownerUrl)
    {
        // The order matters: the employee names group 1 and the procedure names style 1, so the
        // numbering must start at 1 in an empty database. The cases pass the same ids on the
        // command line.
        for (const char* sql : {"insert into TGroup (GroupName) values ('针车')",
                                "insert into TEmployee (EmployeeNo, Employee, Availability, GroupID, Salary)"
                                " values ('001', '张三', 1, 1, 1500)",
                                "insert into TStyle (StyleName, TotalQuantity, Enable) values ('S1', 100, 1)",
                                "insert into TProcedure (StyleID, ProName, UnitPrice) values (1, '车缝', 0.5)"}) {
            const CliRun r = runCli({QStringLiteral("query"), ownerUrl, QString::fromUtf8(sql)});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips all the cases of the class, so none of them needs its own
        // check for a server.
        if (!onServer())
            QSKIP("logins are a server's");
        isolateSettings();
    }

    void clerkWithDataRightsDoesTheDaysWork()
    {
        const QString owner = freshDataFile(dir);
        fill(owner);
        QString psqlSaid;
        QVERIFY2(grant(owner, QStringLiteral("pw_clerk"), &psqlSaid), qPrintable(psqlSaid));
        const QString clerk = testServer().url(database(owner), QStringLiteral("pw_clerk"));

        // The ids are those made by fill. 30 pieces at its unit price of 0.5 give the pay of 15
        // compared below.
        const CliRun save =
            runCli({QStringLiteral("add-task"), clerk, QStringLiteral("--employee"), QStringLiteral("1"),
                    QStringLiteral("--style"), QStringLiteral("1"), QStringLiteral("--procedure"), QStringLiteral("1"),
                    QStringLiteral("--quantity"), QStringLiteral("30"), QStringLiteral("--year"),
                    QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("12")});
        QVERIFY2(save.exitCode == 0, qPrintable(save.err));
        const CliRun pay = runCli({QStringLiteral("payrun"), clerk, QStringLiteral("2026"), QStringLiteral("12")});
        QVERIFY2(pay.exitCode == 0, qPrintable(pay.err));
        // Columns are parted by a tab. The employee's Salary of 1500 does not enter Pay, which is
        // the piecework alone: 30 × 0.5 = 15.
        QCOMPARE(rows(runCli({QStringLiteral("query"), clerk, QStringLiteral("select Employee, Pay from TPay")})),
                 QStringLiteral("张三\t15"));
        const CliRun archive = runCli({QStringLiteral("archive"), clerk, QStringLiteral("2026"), QStringLiteral("12"),
                                       QStringLiteral("--workshop"), QStringLiteral("0")});
        QVERIFY2(archive.exitCode == 0, qPrintable(archive.err));

        // The schema is the owner's: the clerk cannot change it.
        const CliRun ddl = runCli({QStringLiteral("query"), clerk, QStringLiteral("drop table TTaskList")});
        QCOMPARE(ddl.exitCode, 1);
        QVERIFY2(ddl.err.contains(QStringLiteral("权限")), qPrintable(ddl.err));
        // Counted as the owner: the one saved task is still there, so neither the archive run nor
        // the refused drop removed it.
        QCOMPARE(rows(runCli({QStringLiteral("query"), owner, QStringLiteral("select count(*) from TTaskList")})),
                 QStringLiteral("1"));
    }

    void roleWithoutRightsIsOneClearMessage()
    {
        const QString owner = freshDataFile(dir);
        fill(owner);
        // There is no grant call here. PostgreSQL keeps table rights per database, so those given
        // to the same role in another case's database do not count in this one.
        const QString clerk = testServer().url(database(owner), QStringLiteral("pw_clerk"));
        const CliRun r =
            runCli({QStringLiteral("add-task"), clerk, QStringLiteral("--employee"), QStringLiteral("1"),
                    QStringLiteral("--style"), QStringLiteral("1"), QStringLiteral("--procedure"), QStringLiteral("1"),
                    QStringLiteral("--quantity"), QStringLiteral("3"), QStringLiteral("--year"), QStringLiteral("2026"),
                    QStringLiteral("--month"), QStringLiteral("12")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("权限")), qPrintable(r.err));
        // The final line break is trimmed first, so a count of zero means the whole message is a
        // single line.
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
        QCOMPARE(rows(runCli({QStringLiteral("query"), owner, QStringLiteral("select count(*) from TTaskList")})),
                 QStringLiteral("0"));
    }

    // The password comes from the PostgreSQL password file; a wrong one, or none where no one can be asked, is
    // refused with a message that shows neither.
    void passwordFromThePasswordFileOnly()
    {
        const QString owner = freshDataFile(dir);
        fill(owner);
        QString psqlSaid;
        QVERIFY2(grant(owner, QStringLiteral("pw_locked"), &psqlSaid), qPrintable(psqlSaid));
        const TestServer server = testServer();
        const QString url = server.url(database(owner), QStringLiteral("pw_locked"));
        const QString passFile = dir.filePath(QStringLiteral("pgpass"));
        // Writes one entry in the order host, port, database, user, password, where a star matches
        // anything. The mode must be owner-only: on Unix libpq ignores a password file that group
        // or others can read, and then even the right password would not be found.
        auto writePassFile = [&](const QString& password) {
            QFile f(passFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("*:*:*:pw_locked:%1\n").arg(password).toUtf8());
            f.close();
            QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
        };
        const QMap<QString, QString> env{{QStringLiteral("PGPASSFILE"), passFile}};
        const QStringList count{QStringLiteral("query"), url, QStringLiteral("select count(*) from TEmployee")};

        writePassFile(QStringLiteral("wrong-password-42"));
        const CliRun wrong = runCli(count, env);
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY(!wrong.err.trimmed().isEmpty());
        QVERIFY2(!wrong.err.contains(QStringLiteral("wrong-password-42")), qPrintable(wrong.err));

        QFile::remove(passFile);
        // With the file gone there is no password to find, and the run must end with an error
        // instead of waiting for someone to type one.
        const CliRun none = runCli(count, env);
        QCOMPARE(none.exitCode, 1);
        QVERIFY(!none.err.trimmed().isEmpty());

        writePassFile(server.lockedRolePassword);
        // The command and URL are those refused twice above; only the file differs. The answer 1
        // is the one employee made by fill.
        const CliRun right = runCli(count, env);
        QVERIFY2(right.exitCode == 0, qPrintable(right.err));
        QCOMPARE(rows(right), QStringLiteral("1"));
        QVERIFY(!right.out.contains(server.lockedRolePassword) && !right.err.contains(server.lockedRolePassword));
    }
};

QTEST_GUILESS_MAIN(TestServerLogins)
#include "TestServerLogins.moc"
