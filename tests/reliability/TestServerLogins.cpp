// Logins on a server, as an office sets them up (README, docs/server-grants.sql): one login per person in the
// accountants' or the clerks' group of the database. Each may do the work of the group and nothing more, even with
// psql in hand: what is refused changes nothing. A login without rights, a refused login and a password file are
// each one clear message, no password ever shown. Runs in the suite's server pass only.
#include "ReliabilityFixture.h"

#include "piecework/bundles/ScanCodes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pwtest;

namespace {

// Picks the highest installed version. Sorting by number matters: as text "9" would come after
// "16". A name that isn't a whole number converts to 0 and sorts first, so 9.6, 13 and 16 give 16.
QString psqlPath()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(versions.value(versions.size() - 1));
}

// Outcome of one psql run. Both texts are trimmed, so they can be compared without a trailing
// newline.
struct PsqlRun {
    bool ok = false;
    QString out;
    QString err;
};

// psql as a person at the server would run it: one statement list, stopping at the first error.
PsqlRun psql(const QString& url, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    // -X keeps a personal psqlrc from changing the behaviour, and -At prints bare rows.
    // ON_ERROR_STOP matters for scripts run with -f: without it psql carries on past a failed
    // statement and still exits with 0.
    p.start(psqlPath(), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")}
                            + args + QStringList{QStringLiteral("-d"), url});
    p.write(input);
    // Closing the channel gives psql an end of input after the buffered bytes, so it can't sit
    // waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    PsqlRun r;
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

QString databaseOf(const QString& url)
{
    // Split at slashes, the scheme is field 0, the empty text between the double slash field 1,
    // user and host field 2, so the database starts at field 3. Options after a question mark are
    // cut off: f1?x=1 gives f1.
    return url.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
}

}  // namespace

// Each test that needs data calls setUp for an Office of its own, acts through the URLs of its
// logins, and looks at the result through the owner's URL, whose reading rights are not in
// question. The temporary directory is shared by the tests, so a file written there needs a name
// that won't clash.
class TestServerLogins : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A factory set up as the README says: made ready by the owner, the roles by the server's administrator, a
    // login for one accountant and two clerks.
    struct Office {
        // Also the prefix of the login names. PostgreSQL roles belong to the whole server, not to
        // one database, so without it the logins of two offices would collide.
        QString db;
        QString owner, accountant, clerk, otherClerk;  // URLs
        // Bare role names, kept beside the URLs for use in SQL and for building a URL to another
        // office's database.
        QString clerkRole, otherClerkRole;
    };

    static QString admin(const QString& db) { return testServer().url(db, QStringLiteral("pw_admin")); }

    // Fills the Office in a fixed order: data as the owner, then the grants script, then the
    // logins, which can only join group roles that exist by then. On failure it returns false with
    // the error text in said, for the calling test to show in its own QVERIFY2.
    bool setUp(Office* o, QString* said)
    {
        o->owner = freshDataFile(dir);  // each office its own database
        o->db = databaseOf(o->owner);
        // Parents come before the rows that refer to them, and the literal ids of 1 rely on a new
        // database numbering from 1. Later tests count on these rows: one employee, and two tasks
        // with TaskListID 1 and 2 and quantities 5 and 6.
        for (const char* sql :
             {"insert into TGroup (GroupName) values ('针车')",
              "insert into TEmployee (EmployeeNo, Employee, Availability, GroupID, Salary)"
              " values ('001', '张三', 1, 1, 1500)",
              "insert into TStyle (StyleName, TotalQuantity, Enable) values ('S1', 100, 1)",
              "insert into TProcedure (StyleID, ProName, UnitPrice, UnitNumber) values (1, '车缝', 0.5, 1)",
              "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
              " values (1, 1, 1, 5, '2026-12', 1), (1, 1, 1, 6, '2026-12', 2)"}) {
            const CliRun r = runCli({QStringLiteral("query"), o->owner, QString::fromUtf8(sql)});
            if (r.exitCode != 0) {
                *said = r.err;
                return false;
            }
        }
        // Runs the very script the documentation gives to an office, so a mistake in it fails
        // these tests too.
        const PsqlRun grants =
            psql(admin(o->db), {QStringLiteral("-f"), QStringLiteral(PW_FIXTURES_DIR "/../../docs/server-grants.sql")});
        if (!grants.ok) {
            *said = grants.err;
            return false;
        }
        o->clerkRole = o->db + QStringLiteral("_wang");
        o->otherClerkRole = o->db + QStringLiteral("_li");
        const QString accountant = o->db + QStringLiteral("_zhao");
        // With a database f1, f1_zhao joins f1_accountant, while f1_wang and f1_li join f1_clerk.
        // The three statements go in one -c string, which the server runs as one transaction, so a
        // failure leaves none of the roles behind.
        const PsqlRun logins =
            psql(admin(o->db),
                 {QStringLiteral("-c"), QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2_accountant;"
                                                       "CREATE ROLE %3 LOGIN IN ROLE %2_clerk;"
                                                       "CREATE ROLE %4 LOGIN PASSWORD 'li-secret' IN ROLE %2_clerk")
                                            .arg(accountant, o->db, o->clerkRole, o->otherClerkRole)});
        if (!logins.ok) {
            *said = logins.err;
            return false;
        }
        o->accountant = testServer().url(o->db, accountant);
        o->clerk = testServer().url(o->db, o->clerkRole);
        o->otherClerk = testServer().url(o->db, o->otherClerkRole);
        return true;
    }

    // Returns the second line of the output, which holds the first row of the answer, or an empty
    // string if there is none. It suits queries with a single row and column.
    static QString rows(const CliRun& r) { return r.out.split(QLatin1Char('\n')).value(1); }

    // The same valid save for whichever login the URL names: 3 pieces for employee, style and
    // procedure 1, as made by setUp. The result is returned unjudged, since some callers expect a
    // refusal.
    static CliRun addTask(const QString& url)
    {
        return runCli({QStringLiteral("add-task"), url, QStringLiteral("--employee"), QStringLiteral("1"),
                       QStringLiteral("--style"), QStringLiteral("1"), QStringLiteral("--procedure"),
                       QStringLiteral("1"), QStringLiteral("--quantity"), QStringLiteral("3"), QStringLiteral("--year"),
                       QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("12")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so the tests below don't have to ask for a
        // server themselves.
        if (!onServer())
            QSKIP("logins are a server's");
        isolateSettings();
    }

    // What each group may do, done the way a person would try it: the program's commands, or psql with the
    // person's own login. A refusal says so and leaves the data as it was.
    void eachRoleDoesItsWorkOnly_data()
    {
        QTest::addColumn<QString>("how");  // "cli" or "sql"
        // For "cli" the first item is the command and the login's URL is put in after it: payrun,
        // 2026, 12 runs as payrun, URL, 2026, 12. For "sql" the first item is the whole text given
        // to psql -c.
        QTest::addColumn<QStringList>("what");
        // Left empty where both groups may do the work, and for some refusals that have nothing to
        // compare; then the refusal alone is tested.
        QTest::addColumn<QString>("check");  // a query (as the owner) whose answer a refusal leaves unchanged
        // The next two columns say whether each group may do it. The owner has no column because
        // the test expects success from it on each row.
        QTest::addColumn<bool>("clerk");
        QTest::addColumn<bool>("accountant");
        // Count and sum together catch both kinds of damage: deleting rows lowers the count, while
        // zeroing them turns 2 rows with sum 11 into 2 rows with sum 0.
        const QString tasks = QStringLiteral("select count(*), sum(Quantity) from TTaskList");
        auto sql = [](const char* s) { return QStringList{QString::fromUtf8(s)}; };
        QTest::newRow("enter piece work")
            << "cli" << QStringList{QStringLiteral("add-task")} << QString() << true << true;
        QTest::newRow("change one piece-work row")
            << "sql" << sql("update TTaskList set Quantity = 7 where TaskListID = 1") << QString() << true << true;
        // The clerk goes first and removes the row. The accountant and the owner then match no
        // row, which SQL still counts as success.
        QTest::newRow("delete one piece-work row")
            << "sql" << sql("delete from TTaskList where TaskListID = 2") << QString() << true << true;
        // lastval() works only in the session that drew the key, so the insert and the select
        // share one psql call. It also needs a right on the sequence, apart from the right to
        // insert.
        QTest::newRow("read the key of the row it added")
            << "sql"
            << sql("insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                   " values (1, 1, 1, 1, '2026-11', 1); select lastval()")
            << QString() << true << true;
        // A sequence has rights of its own, so drawing a key can be refused separately from
        // inserting. The column name must be in lower case here, because pg_get_serial_sequence
        // doesn't fold it.
        QTest::newRow("take a key of a table it may not add to")
            << "sql" << sql("select nextval(pg_get_serial_sequence('tgroup', 'groupid'))")
            << QStringLiteral("select count(*) from TGroup") << false << true;
        QTest::newRow("delete a month of piece work")
            << "sql" << sql("delete from TTaskList where YearMonth = '2026-12'") << tasks << false << true;
        // The same kind of statement as the single-row update above, but over both seeded rows.
        // Together they show that a clerk is held back by how much is changed, not by the table.
        QTest::newRow("zero a month of piece work")
            << "sql" << sql("update TTaskList set Quantity = 0 where YearMonth = '2026-12'") << tasks << false << true;
        QTest::newRow("delete a month (maintenance)")
            << "cli"
            << QStringList{QStringLiteral("delete"), QStringLiteral("piecework"), QStringLiteral("2026"),
                           QStringLiteral("12")}
            << tasks << false << true;
        QTest::newRow("change a piece rate") << "sql" << sql("update TProcedure set UnitPrice = 9")
                                             << QStringLiteral("select UnitPrice from TProcedure") << false << true;
        // A column name starting with a digit must be quoted. The check orders by ID because SQL
        // promises no row order without it, and an unchanged table could otherwise compare as
        // different.
        QTest::newRow("change a pay title") << "sql" << sql("update TTitle set \"1\" = 'x'")
                                            << QStringLiteral("select \"1\" from TTitle order by ID") << false << true;
        QTest::newRow("add an employee")
            << "sql" << sql("insert into TEmployee (EmployeeNo, Employee, GroupID) values ('002', '李四', 1)")
            << QStringLiteral("select count(*) from TEmployee") << false << true;
        QTest::newRow("run the pay") << "cli"
                                     << QStringList{QStringLiteral("payrun"), QStringLiteral("2026"),
                                                    QStringLiteral("12")}
                                     << QStringLiteral("select count(*) from TPay") << false << true;
        QTest::newRow("set a pay rule")
            << "cli"
            << QStringList{QStringLiteral("payrules"), QStringLiteral("set"),    QStringLiteral("minimum-wage"),
                           QStringLiteral("2000"),     QStringLiteral("--from"), QStringLiteral("2026"),
                           QStringLiteral("12")}
            << QStringLiteral("select count(*) from TPaySetting") << false << true;
        // A clerk may not read the key, yet must still be able to scan with it on the server;
        // scansAreCheckedByTheServer covers that side.
        QTest::newRow("read the coupon key")
            << "sql" << sql("select KeyText from TScanKey") << QString() << false << true;
        QTest::newRow("delete the coupon key") << "sql" << sql("delete from TScanKey")
                                               << QStringLiteral("select count(*) from TScanKey") << false << false;
        // The accountant and then the owner insert the same row, so "on conflict do nothing" keeps
        // the second attempt from failing as a duplicate.
        QTest::newRow("mark a coupon by hand")
            << "sql"
            << sql("insert into TBundleCoupon (BundleID, ProcedureID, TaskListID) values (1, 1, 1)"
                   " on conflict do nothing")
            << QStringLiteral("select count(*) from TBundleCoupon") << false << true;
        // Locking the row directly is refused to both groups, although a clerk can take the lock
        // through pw_write_lock(), as anIdleHolderOfTheLockIsEnded does.
        QTest::newRow("take the writers' lock by hand")
            << "sql" << sql("begin; select * from pw_writer for update; commit") << QString() << false << false;
        // Only the owner may succeed here, so the column is added once. The catalog stores
        // unquoted names in lower case, hence 'ttasklist' in the check.
        QTest::newRow("change the schema")
            << "sql" << sql("alter table TTaskList add column x integer")
            << QStringLiteral("select count(*) from information_schema.columns where table_name = 'ttasklist'") << false
            << false;
    }

    void eachRoleDoesItsWorkOnly()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, what);
        QFETCH(QString, check);
        QFETCH(bool, clerk);
        QFETCH(bool, accountant);
        Office o;
        QString said;
        // A new office for each data row, so what one row changes can't affect the next. Within a
        // row the three people share the same data.
        QVERIFY2(setUp(&o, &said), qPrintable(said));
        // The coupon key exists once the accountant printed tickets.
        QVERIFY(!runCli({QStringLiteral("query"), o.owner,
                         QStringLiteral("insert into TScanKey (KeyText) values ('00ff')")})
                     .exitCode);
        // Asks as the owner, so that a person's missing right to read can't be mistaken for
        // changed data.
        auto answer = [&] {
            return check.isEmpty() ? QString() : runCli({QStringLiteral("query"), o.owner, check}).out;
        };
        // The owner, last, may do each of them.
        const QList<std::tuple<QString, QString, bool>> people{{QStringLiteral("clerk"), o.clerk, clerk},
                                                               {QStringLiteral("accountant"), o.accountant, accountant},
                                                               {QStringLiteral("owner"), o.owner, true}};
        for (const auto& [who, url, may] : people) {
            // Taken again for each person, because someone earlier in the list may have been
            // allowed to change the answer.
            const QString before = answer();
            bool done;
            QString message;
            if (how == QLatin1String("cli")) {
                // add-task is listed without its options, so it goes through addTask, which
                // supplies them.
                const CliRun r = what.value(0) == QLatin1String("add-task")
                                     ? addTask(url)
                                     : runCli(QStringList{what.value(0), url} + what.mid(1));
                done = r.exitCode == 0;
                message = r.err;
                // A command that fails must say that permission is missing. A failure for another
                // reason stops the test here with its own error text.
                if (!done)
                    QVERIFY2(r.err.contains(QStringLiteral("没有权限")),
                             qPrintable(who + QStringLiteral(": ") + r.err));
            } else {
                const PsqlRun r = psql(url, {QStringLiteral("-c"), what.value(0)});
                done = r.ok;
                message = r.err;
            }
            // The text is shown only when the outcome is the wrong one, so "refused" goes with a
            // person who may do it and "allowed" with one who may not.
            QVERIFY2(done == may,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(who, may ? "refused" : "allowed", message)));
            if (!may)
                QCOMPARE(answer(), before);
        }
    }

    // The key stays on the server: a clerk's scan is checked there, a badge made with another key is refused, and
    // the coupon is counted once.
    void scansAreCheckedByTheServer()
    {
        Office o;
        QString said;
        QVERIFY2(setUp(&o, &said), qPrintable(said));
        // The style's quantity of 100 is split into bundles of 10, which is why the last query of
        // this test looks for a task with Quantity 10.
        const CliRun made = runCli({QStringLiteral("bundles"), o.accountant, QStringLiteral("--style"),
                                    QStringLiteral("1"), QStringLiteral("--per"), QStringLiteral("10")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const CliRun printed = runCli({QStringLiteral("badges"), o.accountant, QStringLiteral("--out"),
                                       dir.filePath(o.db + QStringLiteral(".pdf"))});
        QVERIFY2(printed.exitCode == 0, qPrintable(printed.err));
        // The key is stored as hex text and the code functions take raw bytes: "00ff" becomes the
        // two bytes 0x00 and 0xff. If no key row exists the result is empty, which the next check
        // catches.
        const QByteArray key = QByteArray::fromHex(
            rows(runCli({QStringLiteral("query"), o.owner, QStringLiteral("select KeyText from TScanKey")}))
                .toLatin1());
        QVERIFY(!key.isEmpty());
        // The codes are built from the key rather than read from the printed PDF, for the same ids
        // as the forged ones below. The key is then the only difference between them.
        const QString badge = pw::BadgeCode(key, 1);
        const QString coupon = pw::CouponCode(key, 1, 1);
        auto scan = [&](const QStringList& codes) {
            return runCli(QStringList{QStringLiteral("scan"), o.clerk, QStringLiteral("--year"), QStringLiteral("2026"),
                                      QStringLiteral("--month"), QStringLiteral("12"), QStringLiteral("--day"),
                                      QStringLiteral("3")}
                          + codes);
        };
        const CliRun forged = scan({pw::BadgeCode(QByteArray(32, 'k'), 1), pw::CouponCode(QByteArray(32, 'k'), 1, 1)});
        QCOMPARE(forged.exitCode, 1);
        QVERIFY2(forged.out.contains(QStringLiteral("无法识别")) || forged.err.contains(QStringLiteral("无法识别")),
                 qPrintable(forged.out + forged.err));

        // The kiosk's badge check is the same rule: a made-up badge is told apart without the key.
        const CliRun kiosk = runCli({QStringLiteral("worker"), o.clerk, pw::BadgeCode(QByteArray(32, 'k'), 1)});
        QCOMPARE(kiosk.exitCode, 1);
        QVERIFY2(kiosk.err.contains(QStringLiteral("无法识别的工牌")), qPrintable(kiosk.err));

        const CliRun counted = scan({badge, coupon});
        QVERIFY2(counted.exitCode == 0, qPrintable(counted.out + counted.err));
        // The same badge and coupon once more: the command must now fail, and the count below must
        // stay at 1 instead of reaching 2.
        const CliRun again = scan({badge, coupon});
        QCOMPARE(again.exitCode, 1);
        // Going from the coupon to its task proves that the two are linked. The seeded tasks, with
        // quantities 5 and 6, can't match.
        QCOMPARE(rows(runCli({QStringLiteral("query"), o.owner,
                              QStringLiteral("select count(*) from TBundleCoupon c join TTaskList t"
                                             " on t.TaskListID = c.TaskListID where t.Quantity = 10")})),
                 QStringLiteral("1"));
    }

    // A session that takes the writers' lock, or locks the piece work against writers, and stands idle (even with
    // its idle bound set back to none) is ended by the next writer: the save goes through.
    void anIdleHolderOfTheLockIsEnded_data()
    {
        QTest::addColumn<QByteArray>("hold");
        // The bound is set to 0 after the lock is taken, so it is the last setting in force while
        // the session idles. The transaction is left open, which keeps the lock.
        QTest::newRow("the writers' lock, bound set back")
            << QByteArray("begin;\nselect pw_write_lock();\nset idle_in_transaction_session_timeout = 0;\n");
        // This holder doesn't call pw_write_lock(). Access exclusive mode conflicts with every
        // other use of the table, so the save can't get past it while the session lives.
        QTest::newRow("the piece-work table locked")
            << QByteArray("begin;\nset idle_in_transaction_session_timeout = 0;\n"
                          "lock table ttasklist in access exclusive mode;\n");
    }

    void anIdleHolderOfTheLockIsEnded()
    {
        QFETCH(QByteArray, hold);
        Office o;
        QString said;
        QVERIFY2(setUp(&o, &said), qPrintable(said));
        // Started directly because psql() closes the input and waits for the end, whereas this
        // session must stay open and idle while another login saves.
        QProcess holder;
        holder.start(psqlPath(), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), o.clerk});
        // Statements run in order, and after an error in a transaction PostgreSQL rejects the
        // rest. The marker therefore appears only if the hold succeeded, followed by the session's
        // process id.
        holder.write(hold + "select 'held' || pg_backend_pid();\n");
        QString out;
        // Output can arrive in pieces, after the replies to the earlier statements, so it is
        // collected until the marker shows up or 30 seconds pass without any.
        while (!out.contains(QLatin1String("held")) && holder.waitForReadyRead(30000))
            out += QString::fromUtf8(holder.readAllStandardOutput());
        QVERIFY2(out.contains(QLatin1String("held")),
                 qPrintable(out + QString::fromUtf8(holder.readAllStandardError())));
        // The process id is what follows the marker: held4711 gives 4711.
        const QString pid = out.section(QLatin1String("held"), 1).trimmed();

        const CliRun save = addTask(o.accountant);
        QVERIFY2(save.exitCode == 0, qPrintable(save.err));
        // A successful save alone wouldn't show that the holder was ended. pg_stat_activity has
        // one row per live session, so 0 means it is gone.
        QCOMPARE(rows(runCli({QStringLiteral("query"), o.owner,
                              QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)})),
                 QStringLiteral("0"));
        // psql itself is still waiting for input after losing its session; the end of input lets
        // it exit.
        holder.closeWriteChannel();
        holder.waitForFinished(30000);
    }

    // Each person's login reaches this factory's database only, and changes no one's password but their own.
    void aLoginIsOnePersonsOnOneDatabase()
    {
        Office one, two;
        QString said;
        QVERIFY2(setUp(&one, &said), qPrintable(said));
        QVERIFY2(setUp(&two, &said), qPrintable(said));
        // The role exists on the whole server, so it is known to the second database too. What
        // must stop it is the missing right to connect.
        const PsqlRun elsewhere =
            psql(testServer().url(two.db, one.clerkRole), {QStringLiteral("-c"), QStringLiteral("select 1")});
        QVERIFY(!elsewhere.ok);
        // PostgreSQL names the CONNECT privilege in this refusal, which tells it apart from an
        // unknown role or a failed password.
        QVERIFY2(elsewhere.err.contains(QLatin1String("CONNECT")), qPrintable(elsewhere.err));
        const CliRun cli =
            runCli({QStringLiteral("query"), testServer().url(two.db, one.clerkRole), QStringLiteral("select 1")});
        QCOMPARE(cli.exitCode, 1);
        // No newline inside the trimmed text means the message is a single line.
        QCOMPARE(cli.err.trimmed().count(QLatin1Char('\n')), 0);

        const PsqlRun others =
            psql(one.clerk,
                 {QStringLiteral("-c"), QStringLiteral("alter role %1 password 'taken'").arg(one.otherClerkRole)});
        QVERIFY(!others.ok);
        // The counterpart to the refusal above: the same statement on the login's own role must
        // work, so the refusal was about whose password it is.
        QVERIFY(
            psql(one.clerk, {QStringLiteral("-c"), QStringLiteral("alter role %1 password 'mine'").arg(one.clerkRole)})
                .ok);
    }

    // A login that is in no group of the database is refused with one clear line, nothing written.
    void roleWithoutRightsIsOneClearMessage()
    {
        Office o;
        QString said;
        QVERIFY2(setUp(&o, &said), qPrintable(said));
        // CONNECT is granted directly because the login leaves its group. It can then still get
        // in, and the refusal tested is about rights on the data rather than about connecting.
        QVERIFY(
            psql(admin(o.db),
                 {QStringLiteral("-c"),
                  QStringLiteral("REVOKE %1_clerk FROM %2; GRANT CONNECT ON DATABASE %1 TO %2").arg(o.db, o.clerkRole)})
                .ok);
        const CliRun r = addTask(o.clerk);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("权限")), qPrintable(r.err));
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
        // The two tasks from setUp, so the refused save added nothing.
        QCOMPARE(rows(runCli({QStringLiteral("query"), o.owner, QStringLiteral("select count(*) from TTaskList")})),
                 QStringLiteral("2"));
    }

    // The password comes from the PostgreSQL password file; a wrong one, or none where no one can be asked, is
    // refused with a message that shows neither.
    void passwordFromThePasswordFileOnly()
    {
        Office o;
        QString said;
        QVERIFY2(setUp(&o, &said), qPrintable(said));
        const TestServer server = testServer();
        // Membership in the clerks' group gives this login the right to read, so that the password
        // alone decides between failure and success below.
        QVERIFY(psql(admin(o.db), {QStringLiteral("-c"), QStringLiteral("GRANT %1_clerk TO pw_locked").arg(o.db)}).ok);
        const QString url = server.url(o.db, QStringLiteral("pw_locked"));
        const QString passFile = dir.filePath(QStringLiteral("pgpass"));
        auto writePassFile = [&](const QString& password) {
            QFile f(passFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The fields are host, port, database, user and password; the three stars match any
            // server and database.
            f.write(QStringLiteral("*:*:*:pw_locked:%1\n").arg(password).toUtf8());
            f.close();
            // On Unix, libpq ignores a password file that group or others can access, so without
            // this even the right password would not be used.
            QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
        };
        const QMap<QString, QString> env{{QStringLiteral("PGPASSFILE"), passFile}};
        const QStringList count{QStringLiteral("query"), url, QStringLiteral("select count(*) from TEmployee")};

        writePassFile(QStringLiteral("wrong-password-42"));
        const CliRun wrong = runCli(count, env);
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY(!wrong.err.trimmed().isEmpty());
        QVERIFY2(!wrong.err.contains(QStringLiteral("wrong-password-42")), qPrintable(wrong.err));

        // PGPASSFILE still names the file, but it is gone, so the run has no password to offer and
        // must fail instead of waiting for one.
        QFile::remove(passFile);
        const CliRun none = runCli(count, env);
        QCOMPARE(none.exitCode, 1);
        QVERIFY(!none.err.trimmed().isEmpty());

        // The same command and file now succeed, which shows that the two refusals came from the
        // password. The answer 1 is the single employee added by setUp.
        writePassFile(server.lockedRolePassword);
        const CliRun right = runCli(count, env);
        QVERIFY2(right.exitCode == 0, qPrintable(right.err));
        QCOMPARE(rows(right), QStringLiteral("1"));
        QVERIFY(!right.out.contains(server.lockedRolePassword) && !right.err.contains(server.lockedRolePassword));
    }
};

QTEST_GUILESS_MAIN(TestServerLogins)
#include "TestServerLogins.moc"
