// The data on a PostgreSQL server: the address, opening and its refusals, the schema made from schema.sql,
// the record engine's names, hidden key and case-insensitive text, and writers taking turns.
// The server tests run in the suite's server pass (PW_TEST_SERVER_STATE names the test cluster's state file: its
// socket folder, port, and the password of its role pw_locked; roles pw_owner, pw_clerk, pw_locked), or when
// PW_TEST_SERVER names a server URL of a superuser (roles are then made here). Each test case makes a database
// of its own and drops it; the address tests always run.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/DatabaseError.h"
#include "store/KeptStatement.h"
#include "store/Savepoint.h"
#include "store/Schema.h"
#include "store/Server.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

using namespace storetest;

namespace {

// Connection names. cleanup() closes Conn and Other after each test function; Admin stays open
// from initTestCase to cleanupTestCase, because databases and roles are made and dropped through
// it.
const QString Conn = QStringLiteral("server");
const QString Other = QStringLiteral("server2");
const QString Admin = QStringLiteral("server_admin");

// The URL of the test server with another database (and optionally another user) in it.
QString withDatabase(const QString& base, const QString& database, const QString& user = {})
{
    QUrl u(base);
    u.setPath(QLatin1Char('/') + database);
    if (!user.isEmpty()) {
        // An address may carry its user as an option too. That option goes first, so that the new
        // name is the only one in the URL.
        QUrlQuery query(u);
        query.removeAllQueryItems(QStringLiteral("user"));
        u.setQuery(query);
        u.setUserName(user);
    }
    return u.toString();
}

// A statement the server will not prepare (databases, roles, grants).
void ddl(QSqlDatabase db, const QString& sql)
{
    // exec() with the text given directly sends it without a prepare. QVERIFY2 returns from this
    // helper only: a failure marks the test as failed, but the caller goes on.
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql + QLatin1String(": ") + q.lastError().text()));
}

}  // namespace

// Skips the calling test function when no test server is named.
#define NEED_SERVER()                                                                                                  \
    if (base_.isEmpty())                                                                                               \
    QSKIP("no test server (PW_TEST_SERVER_STATE or PW_TEST_SERVER)")

class TestServer : public QObject {
    Q_OBJECT

    QString base_;    // a URL of the test server whose role may create databases
    QString clerk_;   // a role without rights
    QString locked_;  // a role that must give a password, and that password
    QString lockedPassword_;
    bool ownRoles_ = false;  // the roles are made (and dropped) here
    QString database_;       // this test case's database
    QString url_;

    // This connection is on the database named in base_, never on the test's own, since PostgreSQL
    // does not drop a database from a session inside it.
    QSqlDatabase admin() { return QSqlDatabase::database(Admin); }

    // A database of its own for the running test case: made empty, and made ready when asked.
    void makeDatabase(bool ready)
    {
        // The random number stays below 1000000000, so runs that share a server hardly meet. Small
        // letters, digits and underscores need no quoting in the SQL below.
        database_ = QStringLiteral("pw_test_%1").arg(QRandomGenerator::global()->generate() % 1000000000);
        ddl(admin(), QStringLiteral("CREATE DATABASE %1").arg(database_));
        url_ = withDatabase(base_, database_);
        if (!ready)
            return;
        {
            // The block ends the handle before the connection is closed by name: Qt wants no
            // QSqlDatabase left on a connection that is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("init"));
            QString error;
            QVERIFY2(pw::ConnectToServer(db, url_, &error), qPrintable(error));
            QVERIFY2(pw::InitServerDatabase(db, &error), qPrintable(error));
        }
        pw::CloseDataFile(QStringLiteral("init"));
    }

    QSqlDatabase open(const QString& name = Conn)
    {
        // A failed opening only warns here, so the handle may come back closed and tests check
        // isOpen() where it matters.
        QString error;
        if (!pw::OpenDataFile(url_, name, &error))
            qWarning("%s", qPrintable(error));
        // With false Qt does not try to open the connection itself, so a refusal by OpenDataFile
        // stays visible to the caller.
        return QSqlDatabase::database(name, false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        // The tests for busy writers run holder and waiter in one thread, so each wait lasts its
        // full time; a short limit keeps them quick.
        pw::SetDataFileBusyTimeout(200);
        base_ = qEnvironmentVariable("PW_TEST_SERVER");
        // The state file wins when both variables are set: base_ is then overwritten further down.
        if (const QString state = qEnvironmentVariable("PW_TEST_SERVER_STATE"); !state.isEmpty()) {
            QFile f(state);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(state));
            QString host, port;
            // Each line is name=value, in free order; other names are passed over. mid(5) cuts
            // "host=" or "port=", mid(7) cuts "secret=".
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QString text = QString::fromUtf8(line);
                if (text.startsWith(QLatin1String("host=")))
                    host = text.mid(5);
                else if (text.startsWith(QLatin1String("port=")))
                    port = text.mid(5);
                else if (text.startsWith(QLatin1String("secret=")))
                    lockedPassword_ = text.mid(7);
            }
            // The socket folder is a path, which cannot stand in the host part of a URL, so it
            // travels as the host option. arg() with both values replaces them in one pass.
            base_ = QStringLiteral("postgresql://pw_owner@/postgres?host=%1&port=%2").arg(host, port);
            clerk_ = QStringLiteral("pw_clerk");
            locked_ = QStringLiteral("pw_locked");
        } else if (!base_.isEmpty()) {
            // Marks the roles as ours, so that cleanupTestCase drops them; the roles of the state
            // file's cluster are left alone.
            ownRoles_ = true;
            clerk_ = QStringLiteral("pw_test_clerk");
            locked_ = QStringLiteral("pw_test_locked");
            lockedPassword_ = QStringLiteral("Se-cret-42");
        }
        // Returning instead of skipping matters: a QSKIP in initTestCase would skip the whole
        // class, and the address tests need no server.
        if (base_.isEmpty())
            return;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Admin);
        QString error;
        QVERIFY2(pw::ConnectToServer(db, base_, &error), qPrintable(error));
        if (ownRoles_) {
            // A run that broke off may have left its roles behind, and CREATE ROLE fails on a name
            // that exists.
            for (const QString& role : {clerk_, locked_})
                ddl(db, QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
            ddl(db, QStringLiteral("CREATE ROLE %1 LOGIN").arg(clerk_));
            ddl(db, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(locked_, lockedPassword_));
        }
    }

    void cleanup()
    {
        // PostgreSQL refuses to drop a database while sessions are on it, so the test's
        // connections go first. Qt Test calls this after each test function and data row, also
        // after a failed or skipped one.
        pw::CloseDataFile(Conn);
        pw::CloseDataFile(Other);
        if (!database_.isEmpty()) {
            // The server's own workers may still be on it for a moment (they are sent away by the drop).
            QSqlQuery q(admin());
            // IF EXISTS covers a test whose CREATE DATABASE failed after database_ was set.
            const QString drop = QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database_);
            // Up to 20 tries with 100 ms after each failure, about two seconds in all. The check
            // below sees the error of the last try only, so earlier refusals do not count.
            for (int attempt = 0; attempt < 20 && !q.exec(drop); ++attempt)
                QTest::qWait(100);
            QVERIFY2(!q.lastError().isValid(), qPrintable(q.lastError().text()));
        }
        // Emptied so that a following test without a database of its own has nothing to drop.
        database_.clear();
    }

    void cleanupTestCase()
    {
        // Admin is missing when initTestCase stopped before adding it. The roles can be dropped
        // now because rights granted in a test went away with that test's database; a role that
        // still holds rights somewhere cannot be dropped.
        if (ownRoles_ && QSqlDatabase::contains(Admin))
            for (const QString& role : {clerk_, locked_})
                ddl(admin(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        // Last, since the drops above run on this connection.
        pw::CloseDataFile(Admin);
    }

    // --- the address ------------------------------------------------------------------------------------

    void parsesAddresses_data()
    {
        // In the expected values -1 means that the address names no port, and options is the
        // remaining list joined with semicolons. Refused rows fill host to options with blanks
        // that are not compared.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("message");  // part of the message of a refused address

        // Host, port, database and user each come from their usual place in the URL; sslmode has
        // no field of its own and stays in the options.
        QTest::newRow("full") << "postgresql://clerk@db.factory.lan:5433/shoes?sslmode=require" << true
                              << "db.factory.lan" << 5433 << "shoes"
                              << "clerk"
                              << "sslmode=require"
                              << "";
        QTest::newRow("short scheme, defaults") << "postgres://server/pay" << true << "server" << -1 << "pay"
                                                << ""
                                                << ""
                                                << "";
        // host and user given as options end up in their fields and not in the options list; only
        // connect_timeout remains there.
        QTest::newRow("socket folder") << "postgresql:///pay?host=/run/pg&user=clerk&connect_timeout=3" << true
                                       << "/run/pg" << -1 << "pay"
                                       << "clerk"
                                       << "connect_timeout=3"
                                       << "";
        // The port option fills the port field: 6000, with no option left over.
        QTest::newRow("port as option") << "postgresql://h/d?port=6000" << true << "h" << 6000 << "d"
                                        << ""
                                        << ""
                                        << "";
        // A password in the address is refused in either spelling, and the message points to the
        // password file instead.
        QTest::newRow("password in the user part") << "postgresql://clerk:secret@h/d" << false << "" << -1 << ""
                                                   << ""
                                                   << ""
                                                   << "密码文件";
        QTest::newRow("password as option") << "postgresql://clerk@h/d?password=secret" << false << "" << -1 << ""
                                            << ""
                                            << ""
                                            << "密码文件";
        // The address has no path at all, so there is no database name to take.
        QTest::newRow("no database") << "postgresql://h" << false << "" << -1 << ""
                                     << ""
                                     << ""
                                     << "缺少数据库名";
        // 99999 lies above 65535, the highest TCP port.
        QTest::newRow("bad port") << "postgresql://h:99999/d" << false << "" << -1 << ""
                                  << ""
                                  << ""
                                  << "无效";
        // An option name that is not known is refused by the parser, before a connection is tried.
        QTest::newRow("unknown option") << "postgresql://h/d?colour=red" << false << "" << -1 << ""
                                        << ""
                                        << ""
                                        << "不认识的选项";
        // The name of this option is a real one; it is the %20, a blank once decoded, that is
        // refused.
        QTest::newRow("option with a blank") << "postgresql://h/d?application_name=a%20b" << false << "" << -1 << ""
                                             << ""
                                             << ""
                                             << "不能含空格";
        // A file path is no address; the message shows the beginning that is expected.
        QTest::newRow("not a server") << "/home/office/data.db" << false << "" << -1 << ""
                                      << ""
                                      << ""
                                      << "postgresql://";
    }

    void parsesAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        pw::ServerAddress a;
        QString error;
        // Compared with the expected value, so a bad address that is accepted fails as surely as a
        // good one that is refused.
        QCOMPARE(pw::ParseServerUrl(url, &a, &error), valid);
        if (!valid) {
            QFETCH(QString, message);
            QVERIFY2(error.contains(message), qPrintable(error));
            // Two of the rows carry the password "secret"; the error text may say what is wrong
            // but must not repeat it. The check runs for every refused row.
            QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
            return;
        }
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, options);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.database, database);
        QCOMPARE(a.user, user);
        // Joined to one string, so that the order of the options is checked as well as their
        // content.
        QCOMPARE(a.options.join(QLatin1Char(';')), options);
    }

    void urlsAreNoFiles()
    {
        // A blank in front and capital letters in the scheme still make a server address; a name
        // that merely begins with postgresql, without "://", is a file.
        QVERIFY(pw::IsServerUrl(QStringLiteral(" postgresql://h/d")));
        QVERIFY(pw::IsServerUrl(QStringLiteral("POSTGRES://h/d")));
        QVERIFY(!pw::IsServerUrl(QStringLiteral("postgresql.db")));
        QTemporaryDir dir;
        const QString url = QStringLiteral("postgresql://h/d");
        // The URL must come back unchanged, not joined to the folder as a relative file name would
        // be.
        QCOMPARE(pw::LocateDataFile(dir.path(), url), url);
        QString message;
        // For a server address there is no file to make: the call succeeds, and the folder is
        // still empty afterwards.
        QVERIFY(pw::EnsureDataFile(url, pwtest::initialDatabasePath(), &message));
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // --- the schema, from schema.sql ------------------------------------------------------------------------

    void schemaComesFromTheScript()
    {
        // The order counts as well as the number: TGroup has to be the first table, with the key
        // column read from the script.
        const QList<pw::DataTable>& tables = pw::DataTables();
        QVERIFY(tables.size() >= 11);
        QCOMPARE(tables.first().name, QStringLiteral("TGroup"));
        QCOMPARE(tables.first().key, QStringLiteral("GroupID"));
        // TPay is the table without a key, and it has columns whose names are plain numbers, such
        // as 30. Both need special care in the engine and are tried again in
        // recordEngineOnTheServer.
        const auto pay = std::find_if(tables.begin(), tables.end(), [](auto& t) { return t.name == "TPay"; });
        QVERIFY(pay != tables.end());
        QVERIFY(pay->key.isEmpty());
        QVERIFY(pay->columns.contains(QStringLiteral("30")));
        // The same small letters stand for PY in one table and py in another, so the table must be
        // given where spellings differ; dimissiontype is found without one.
        QCOMPARE(pw::SchemaCase(QStringLiteral("py"), QStringLiteral("TEmployee")), QStringLiteral("PY"));
        QCOMPARE(pw::SchemaCase(QStringLiteral("py"), QStringLiteral("TStyle")), QStringLiteral("py"));
        QCOMPARE(pw::SchemaCase(QStringLiteral("dimissiontype")), QStringLiteral("dimissionType"));
        const QString all = pw::ServerSchemaStatements().join(QLatin1Char('\n'));
        // The limit's constraint carries the readable text as its name. PostgreSQL names the
        // violated constraint in its error, which is how the user gets to read which column is too
        // long.
        QVERIFY(all.contains(
            QStringLiteral("CONSTRAINT \"TEmployee.Employee 最多 10 个字符\" CHECK (length(\"employee\") <= 10)")));
        // A table without a key gets a rowid column counted by the server. Names are created in
        // small letters because PostgreSQL folds unquoted names that way, so TPay in a query finds
        // tpay.
        QVERIFY(all.contains(
            QStringLiteral("CREATE TABLE \"tpay\" (\n  \"rowid\" bigint GENERATED BY DEFAULT AS IDENTITY")));
        // NOCASE is an SQLite collation that PostgreSQL does not know; any left in a statement
        // would make it fail.
        QVERIFY(!all.contains(QStringLiteral("NOCASE")));
    }

    // --- opening --------------------------------------------------------------------------------------------

    void opensAReadyDatabase()
    {
        // Has to stand before makeDatabase(): without a server there is no admin connection. QSKIP
        // returns from the test function itself, which is why this is a macro.
        NEED_SERVER();
        makeDatabase(true);
        QSqlDatabase db = open();
        QVERIFY(db.isOpen());
        QVERIFY(pw::IsServerConnection(db));
        // A prepared database is not bare: it already holds starting rows, 12 of them in tDicDtl.
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM tDicDtl")).toInt(), 12);
        // The quotes make "1" the column of that name; without them the query would return the
        // number 1.
        QCOMPARE(scalar(db, QStringLiteral("SELECT \"1\" FROM TTitle")).toString(), QStringLiteral("杂工"));
        // Selecting from each view proves that it exists and runs on the server; with no records
        // yet, each counts 0 rows.
        for (const QString& view : pw::StoredQueryNames())
            QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(view)).toInt(), 0);
        // Keys are counted by the server, and a deleted key is not handed out again.
        exec(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断')"));
        // The first group had key 1. Deleting it does not set the counter back, so the next insert
        // gets 2.
        exec(db, QStringLiteral("DELETE FROM TGroup"));
        exec(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT GroupID FROM TGroup")).toInt(), 2);
        QString error;
        // Made once: a second preparation is refused, nothing changed.
        QVERIFY(!pw::InitServerDatabase(db, &error));
        QVERIFY2(error.contains(QStringLiteral("已有表")), qPrintable(error));
    }

    void refusalsSayWhat_data()
    {
        // The short word picks the branch in refusalsSayWhat that builds the address; the message
        // is the part of the refusal that must appear.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such database") << "nodb"
                                          << "没有数据库";
        QTest::newRow("no such role") << "norole"
                                      << "拒绝了登录";
        QTest::newRow("nobody listens") << "noserver"
                                        << "无法连接数据库服务器";
        QTest::newRow("another program's database") << "foreign"
                                                    << "不是本程序的数据库";
        QTest::newRow("an empty database") << "empty"
                                           << "没有本程序的表";
    }

    void refusalsSayWhat()
    {
        NEED_SERVER();
        QFETCH(QString, what);
        QFETCH(QString, message);
        QString url;
        if (what == QLatin1String("nodb")) {
            url = withDatabase(base_, QStringLiteral("pw_no_such_database"));
        } else if (what == QLatin1String("norole")) {
            // The postgres database exists, so the unknown role is the only thing that can be
            // refused.
            url = withDatabase(base_, QStringLiteral("postgres"), QStringLiteral("pw_no_such_role"));
        } else if (what == QLatin1String("noserver")) {
            // The socket folder does not exist, so no server can answer; the timeout keeps the row
            // from hanging.
            url = QStringLiteral("postgresql:///d?host=/nonexistent-folder&connect_timeout=2");
        } else {
            // Both remaining cases start from an empty database. The foreign one then gets a
            // TGroup with other columns, so a matching table name alone must not be enough to
            // pass.
            makeDatabase(false);
            url = url_;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Other);
            QString error;
            QVERIFY2(pw::ConnectToServer(db, url_, &error), qPrintable(error));
            if (what == QLatin1String("foreign"))
                ddl(db, QStringLiteral("CREATE TABLE TGroup (id int, name text)"));
            pw::CloseDataFile(Other);
        }
        QString error;
        // Opening must fail before any table is made, which the count further down checks.
        QVERIFY(!pw::OpenDataFile(url, Conn, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        if (what == QLatin1String("foreign") || what == QLatin1String("empty")) {
            // Nothing was written: the database holds what it held.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Other);
            QVERIFY(pw::ConnectToServer(db, url_, &error));
            // One table for the foreign database, the one made above, and none for the empty one.
            QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")).toInt(),
                     what == QLatin1String("foreign") ? 1 : 0);
        }
    }

    // A role without rights on the tables gets the rights message; the data stays as it was.
    void roleWithoutRights()
    {
        NEED_SERVER();
        makeDatabase(true);
        {
            QSqlDatabase owner = open(Other);
            ddl(owner, QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(clerk_));
        }
        pw::CloseDataFile(Other);
        url_ = withDatabase(base_, database_, clerk_);
        QSqlDatabase db = open();
        QVERIFY(db.isOpen());
        pw::DataSet ds(db);
        ds.setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
        QVERIFY(ds.open());
        // Refused before anything is typed: the role's rights were read when the connection opened.
        QVERIFY(!ds.append());
        QVERIFY2(ds.lastError().startsWith(QStringLiteral("没有权限新增记录")), qPrintable(ds.lastError()));
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 0);
    }

    // A password comes from the password file or is asked; it shows in no message, also not when refused.
    void passwordIsAskedNeverShown()
    {
        NEED_SERVER();
        const QString secret = lockedPassword_;
        const QString wrong = QStringLiteral("wr0ng-guess");
        // The postgres database is enough, since only the login is tested; no database is made and
        // cleanup() drops none.
        url_ = withDatabase(base_, QStringLiteral("postgres"), locked_);
        QStringList asked;
        QStringList answers;
        // The prompt notes each question and hands out the prepared answers in turn; with none
        // left it returns false, as if the user had cancelled. It holds references to local
        // variables, so it must be taken away before the test ends, on the skip path too.
        pw::SetServerPasswordPrompt([&](const QString& question, QString* password) {
            asked << question;
            if (answers.isEmpty())
                return false;
            *password = answers.takeFirst();
            return true;
        });
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Other);
        QString error;
        // With no answer prepared, success means that the server lets this role in without a
        // password, and the rest would prove nothing.
        const bool needsPassword = !pw::ConnectToServer(probe, url_, &error);
        pw::CloseDataFile(Other);
        if (!needsPassword) {
            pw::SetServerPasswordPrompt({});
            QSKIP("the test server lets the role in without a password");
        }
        QVERIFY2(error.contains(QStringLiteral("拒绝了登录")), qPrintable(error));
        // A cancelled question ends the attempt; the user is not asked a second time.
        QCOMPARE(asked.size(), 1);

        // Wrong answers: asked again, then refused; the message quotes none of them.
        asked.clear();
        // All four begin with the same text, so the single search for it in the message covers
        // each of them.
        answers = {wrong, wrong + QLatin1Char('x'), wrong + QLatin1Char('y'), wrong + QLatin1Char('z')};
        probe = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Other);
        QVERIFY(!pw::ConnectToServer(probe, url_, &error));
        // The handle is let go before the connection is closed by name, here and at each later
        // step.
        probe = QSqlDatabase();
        pw::CloseDataFile(Other);
        // More than one question is required, but the exact number of tries is left open.
        QVERIFY(asked.size() > 1);
        QVERIFY2(error.contains(QStringLiteral("拒绝了登录")) && !error.contains(wrong), qPrintable(error));

        // The right one opens; further connections of the process are not asked again.
        asked.clear();
        // Only one answer is ready for two connections. If the second asked again, it would get no
        // password, and the count of questions would be 2.
        answers = {secret};
        probe = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Other);
        QVERIFY2(pw::ConnectToServer(probe, url_, &error), qPrintable(error));
        // The password must not stay readable in the connection object after login.
        QVERIFY(probe.password().isEmpty());
        probe = QSqlDatabase();
        pw::CloseDataFile(Other);
        probe = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Other);
        QVERIFY2(pw::ConnectToServer(probe, url_, &error), qPrintable(error));
        QCOMPARE(asked.size(), 1);
        // A statement's failure does not quote it either.
        QSqlQuery q(probe);
        QVERIFY(!q.exec(QStringLiteral("SELECT * FROM no_such_table")));
        QVERIFY(!pw::DatabaseErrorText(q.lastError()).contains(secret));
        // A query keeps its connection in use, so it is released first, then the handle, and only
        // then is the connection closed.
        q = QSqlQuery();
        probe = QSqlDatabase();
        pw::CloseDataFile(Other);
        pw::SetServerPasswordPrompt({});
    }

    // Compaction on a server is the server's own upkeep, and says so; a role that may not tidy is told that the
    // server does it itself.
    void compactionTidiesTheServer()
    {
        NEED_SERVER();
        makeDatabase(true);
        QString report;
        // Takes an address and not an open connection, so nothing has to be opened or closed here.
        QVERIFY2(pw::MaintainServerDatabase(url_, &report), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("%1 张表").arg(pw::DataTables().size())), qPrintable(report));
        // The clerk has no grants in this database, yet the call succeeds: lacking the right to
        // tidy is reported as information, not as an error.
        QVERIFY(pw::MaintainServerDatabase(withDatabase(base_, database_, clerk_), &report));
        QVERIFY2(report.contains(QStringLiteral("autovacuum")), qPrintable(report));
    }

    // --- the record engine on the server ----------------------------------------------------------------------

    void recordEngineOnTheServer()
    {
        NEED_SERVER();
        makeDatabase(true);
        QSqlDatabase db = open();
        QVERIFY(db.isOpen());

        // Names come back in the schema's case; new keys are read back.
        pw::DataSet employees(db);
        employees.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"));
        QVERIFY2(employees.open(), qPrintable(employees.lastError()));
        // PostgreSQL returns employeeid, employeeno and employee; the engine has to turn these
        // back into the spelling of the schema.
        QCOMPARE(employees.fieldNames().mid(0, 3),
                 (QStringList{QStringLiteral("EmployeeID"), QStringLiteral("EmployeeNo"), QStringLiteral("Employee")}));
        QVERIFY(employees.fieldNames().contains(QStringLiteral("PY")));
        QVERIFY(employees.append());
        employees.setValue(QStringLiteral("Employee"), QStringLiteral("Zhang San"));
        // The truth value is stored as a number: the query below reads it as 1.
        employees.setValue(QStringLiteral("Marry"), true);
        QVERIFY2(employees.post(), qPrintable(employees.lastError()));
        // The server assigned the key. The data set must fetch it after the insert, or later edits
        // could not find the row; the first row of a new table gets 1.
        QCOMPARE(employees.value(QStringLiteral("EmployeeID")).toInt(), 1);
        QCOMPARE(scalar(db, QStringLiteral("SELECT Marry FROM TEmployee")).toInt(), 1);

        // A length check names its column.
        employees.setValue(QStringLiteral("Employee"), QStringLiteral("十一个字的名字太长了啊啊"));
        QVERIFY(!employees.post());
        QVERIFY2(employees.lastError().contains(QStringLiteral("TEmployee.Employee 最多 10 个字符")),
                 qPrintable(employees.lastError()));
        // Drops the refused edit. The stored name is still Zhang San, which the searches below
        // rely on.
        employees.cancel();

        // Text compares and searches without regard to case, also with LIKE and bound values.
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM TEmployee WHERE Employee = ?"),
                        {QStringLiteral("zhang SAN")})
                     .toInt(),
                 1);
        // "%ANG s%" matches the "ang S" inside Zhang San; a search that minds case would find
        // nothing.
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM TEmployee WHERE Employee LIKE ? ESCAPE '\\'"),
                        {QStringLiteral("%ANG s%")})
                     .toInt(),
                 1);

        // Aliases and stored queries keep the case the program writes.
        pw::DataSet q(db);
        // Unquoted, AllCount would come back from PostgreSQL as allcount, and code that looks the
        // field up by its written name would miss it.
        q.setQuery(QStringLiteral("SELECT count(*) AS AllCount, max(Employee) FROM TEmployee"));
        QVERIFY2(q.open(), qPrintable(q.lastError()));
        QCOMPARE(q.fieldNames().first(), QStringLiteral("AllCount"));
        pw::DataSet v(db);
        // For a view the spelling has to be restored as well, since its columns are stored in
        // small letters.
        v.setQuery(QStringLiteral("SELECT * FROM vCheck"));
        QVERIFY2(v.open(), qPrintable(v.lastError()));
        QVERIFY(v.fieldNames().contains(QStringLiteral("AllQuantity")));

        // A table without a key is written by its hidden key, which is never shown.
        exec(db, QStringLiteral("INSERT INTO TPay (EmployeeNo, Employee, YearMonth) VALUES (1, 'A', '2026-12'), "
                                "(2, 'B', '2026-12')"));
        pw::DataSet pay(db);
        // rowid serves as the key for writing, though the schema gives the table none. The rows
        // stand by EmployeeNo: last() reaches B with 2, first() reaches A with 1.
        pay.setTable(QStringLiteral("TPay"), QStringLiteral("rowid"), {}, {}, QStringLiteral("EmployeeNo"));
        QVERIFY2(pay.open(), qPrintable(pay.lastError()));
        QVERIFY(!pay.field(QStringLiteral("rowid")).visible);
        pay.last();
        // The field name is the text "1"; in SQL it has to be quoted to be read as a column.
        pay.setValue(QStringLiteral("1"), 12.5);
        QVERIFY2(pay.post(), qPrintable(pay.lastError()));
        QCOMPARE(scalar(db, QStringLiteral("SELECT \"1\" FROM TPay WHERE Employee = 'B'")).toDouble(), 12.5);
        // A is still null, so the update reached the row with B's hidden key and no other.
        QVERIFY(scalar(db, QStringLiteral("SELECT \"1\" FROM TPay WHERE Employee = 'A'")).isNull());
        pay.first();
        QVERIFY2(pay.remove(), qPrintable(pay.lastError()));
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM TPay")).toInt(), 1);
        // SELECT * brings the hidden key along, so the field exists in the result, but it must be
        // marked as not visible here too.
        pw::DataSet all(db);
        all.setQuery(QStringLiteral("SELECT * FROM tDic"));
        QVERIFY(all.open());
        QVERIFY(!all.field(QStringLiteral("rowid")).visible);
    }

    // --- writers take turns ------------------------------------------------------------------------------------

    void busyWhileAnotherWrites()
    {
        NEED_SERVER();
        makeDatabase(true);
        // Two connections in one thread stand for two users. Nothing here can let go of a lock
        // while the other side waits, so each conflict runs to its time limit.
        QSqlDatabase first = open(Conn);
        QSqlDatabase second = open(Other);
        QVERIFY(first.isOpen() && second.isOpen());
        QVERIFY(!pw::ServerInTransaction(first));
        {
            // An outermost Savepoint opens a transaction, and its end closes it again; the checks
            // before, inside and after show that none is left open.
            pw::Savepoint probe(first, QStringLiteral("probe"));
            QVERIFY(pw::ServerInTransaction(first));
        }
        QVERIFY(!pw::ServerInTransaction(first));
        {
            // Keeps the write turn until the end of this block. It is never committed, so its
            // insert is undone there.
            pw::Savepoint holding(first, QStringLiteral("holding"));
            QVERIFY2(holding.isActive(), qPrintable(holding.error()));
            exec(first, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断')"));

            // The second writer does not start a transaction: isActive() is false and the error is
            // the busy message, not the server's raw text.
            pw::Savepoint waiting(second, QStringLiteral("waiting"));
            QVERIFY(!waiting.isActive());
            QCOMPARE(waiting.error(), pw::DataFileBusyMessage());
            QSqlError e;
            // The probe reports the same state through a QSqlError, which must translate to the
            // same message.
            QVERIFY(!pw::ProbeWriteLock(second, &e));
            QCOMPARE(pw::DatabaseErrorText(e), pw::DataFileBusyMessage());

            pw::DataSet groups(second);
            groups.setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
            // Reading is not held up by the writer; only the post() below is.
            QVERIFY(groups.open());
            QVERIFY(groups.isEmpty());  // the save under way is not seen
            groups.append();
            groups.setValue(QStringLiteral("GroupName"), QStringLiteral("针车"));
            QVERIFY(!groups.post());
            QCOMPARE(groups.lastError(), pw::DataFileBusyMessage());
        }
        // The first rolled back; the second saves now, and a failed statement inside its transaction leaves the
        // transaction usable, as on a file.
        pw::Savepoint tx(second, QStringLiteral("after"));
        QVERIFY2(tx.isActive(), qPrintable(tx.error()));
        {
            // In PostgreSQL a failed statement blocks the whole transaction until a rollback. The
            // inner savepoint limits that to its own part: leaving the block goes back to it, and
            // tx can carry on.
            pw::Savepoint inner(second, QStringLiteral("inner"));
            QVERIFY2(inner.isActive(), qPrintable(inner.error()));
            // Eleven characters, over the column's length check, so the server refuses the insert.
            QVERIFY(!failure(second, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('十一个字太长了太长了啊')"))
                         .isEmpty());
        }
        exec(second, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
        QVERIFY(tx.commit());
        // The other connection sees the committed group, and the one rolled back earlier has left
        // nothing.
        QCOMPARE(scalar(first, QStringLiteral("SELECT GroupName FROM TGroup")).toString(), QStringLiteral("针车"));
    }

    // A connection the server dropped is told as such, and the save under way is not half made.
    void lostConnection()
    {
        NEED_SERVER();
        makeDatabase(true);
        QSqlDatabase db = open();
        // The number of the server process behind this connection, needed to end exactly that one
        // from outside.
        const int pid = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
        pw::DataSet groups(db);
        groups.setTable(QStringLiteral("TGroup"), QStringLiteral("GroupID"));
        QVERIFY(groups.open());
        groups.append();
        groups.setValue(QStringLiteral("GroupName"), QStringLiteral("裁断"));
        // Ended from the admin connection while the new row waits to be posted, so the loss shows
        // first at post().
        scalar(admin(), QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        QVERIFY(!groups.post());
        QCOMPARE(groups.lastError(), pw::ConnectionLostMessage());
        // A fresh connection, since the old one is dead; it proves that the row did not reach the
        // table.
        QSqlDatabase other = open(Other);
        QCOMPARE(scalar(other, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 0);
    }

    // The connection cut exactly at COMMIT: the server is asked what became of the transaction. Committed before
    // the cut, the save is told saved (and the connection works again); cut before, told not saved; when the server
    // cannot be asked, told that the outcome is unknown, never that nothing was done.
    void lostCommitIsSettled_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("answer lost after the commit") << "after" << 1 << QString();
        QTest::newRow("cut before the commit") << "before" << 0 << pw::LostCommitNotSavedMessage();
        QTest::newRow("server out of reach") << "unreachable" << 0 << pw::LostCommitUnknownMessage();
    }
    void lostCommitIsSettled()
    {
        NEED_SERVER();
        QFETCH(QString, cut);
        QFETCH(int, rows);
        QFETCH(QString, message);
        makeDatabase(true);
        QSqlDatabase db = open();
        const int pid = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
        pw::SetLostCommitSettleWindow(300);
        pw::SetServerCommitHook([&](QSqlDatabase c) {
            if (cut == QLatin1String("after"))
                QVERIFY(QSqlQuery(c).exec(QStringLiteral("COMMIT")));
            if (cut == QLatin1String("unreachable"))
                c.driver()->setProperty("pwServerUrl",
                                        QStringLiteral("postgresql://pw_owner@/%1?host=/nonexistent").arg(database_));
            scalar(admin(), QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid});
        });
        bool committed = false;
        QString error, note;
        {
            pw::Savepoint tx(db, QStringLiteral("pw_test"));
            QVERIFY(tx.isActive());
            exec(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断')"));
            committed = tx.commit();
            error = tx.error();
            note = tx.note();
        }
        pw::SetServerCommitHook({});
        pw::SetLostCommitSettleWindow(20000);
        QCOMPARE(committed, rows == 1);
        if (committed) {
            QCOMPARE(note, pw::LostCommitSavedNote());
            QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM VTaskList")).toInt(), 0);  // views made again
        } else {
            QCOMPARE(error, message);
        }
        QVERIFY(!error.contains(QStringLiteral("没有完成")));
        QSqlDatabase other = open(Other);
        QCOMPARE(scalar(other, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), rows);
    }

    // A statement of the hot paths is prepared once per connection: used again, after a rolled-back transaction
    // and nested in itself, it gives the right rows; the statements do not pile up, and a closed connection leaves
    // none behind.
    void keptStatementsPreparedOnce()
    {
        NEED_SERVER();
        makeDatabase(true);
        QSqlDatabase db = open(Conn);
        const QString sql = QStringLiteral("SELECT count(*) FROM TGroup WHERE GroupName = ?");
        // pg_prepared_statements lists the statements of the asking session only, so this counts
        // what db itself has prepared. It runs on db for that reason.
        const auto prepared = [&] {
            // (the pattern bound, so that this statement does not count itself)
            return scalar(db,
                          QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE strpos(statement, ?) > 0"),
                          {QStringLiteral("FROM TGroup WHERE GroupName")})
                .toInt();
        };
        // The kept statement is taken and given back within one call, so each call may reuse the
        // last one's. -1 marks a failure and cannot be mistaken for a count.
        const auto count = [&](const QString& name) {
            pw::KeptStatement kept(db, sql);
            kept.query().addBindValue(name);
            return kept.query().exec() && kept.query().next() ? kept.query().value(0).toInt() : -1;
        };
        exec(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断')"));
        QCOMPARE(count(QStringLiteral("裁断")), 1);
        // The second use with another value must give that value's count, not rows or bindings
        // left over from the first.
        QCOMPARE(count(QStringLiteral("针车")), 0);
        QCOMPARE(prepared(), 1);
        {
            pw::Savepoint tx(db, QStringLiteral("undone"));
            exec(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('针车')"));
            QCOMPARE(count(QStringLiteral("针车")), 1);
            // Division by zero puts the transaction into the failed state, after the kept
            // statement was used in it.
            QVERIFY(!failure(db, QStringLiteral("SELECT 1/0")).isEmpty());
        }  // rolled back, the transaction failed
        // The row is gone with the rollback, but the prepared statement is not: in PostgreSQL it
        // belongs to the session, not the transaction.
        QCOMPARE(count(QStringLiteral("针车")), 0);
        {
            pw::KeptStatement outer(db, sql);  // in use: the nested one is a second statement
            QCOMPARE(count(QStringLiteral("裁断")), 1);
            QCOMPARE(prepared(), 2);
        }
        // The extra statement made for the nested use is dropped again; only one stays for later
        // calls.
        QCOMPARE(prepared(), 1);
        // The handle is let go before closing. The lambdas hold db by reference, so after the next
        // open() they work on the new connection.
        db = QSqlDatabase();
        pw::CloseDataFile(Conn);
        db = open(Conn);
        QCOMPARE(prepared(), 0);
        // The name Conn is the same but the server session is new. Reusing the statement of the
        // old session would fail here; it has to be prepared afresh.
        QCOMPARE(count(QStringLiteral("裁断")), 1);
    }

    // A list that keeps its select lists each month's rows on the one statement, and one whose table changed
    // under it lists the new columns: prepared anew rather than failing.
    void listKeepsItsStatement()
    {
        NEED_SERVER();
        makeDatabase(true);
        QSqlDatabase db = open(Conn);
        exec(db, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断'), ('针车'), ('针车')"));
        const auto prepared = [&] {
            return scalar(db,
                          QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE strpos(statement, ?) > 0"),
                          {QStringLiteral("FROM TGroup WHERE GroupName")})
                .toInt();
        };
        pw::DataSet ds(db);
        ds.setKeepStatement(true);
        const auto listed = [&](const QString& name) {
            ds.close();
            ds.setQuery(QStringLiteral("SELECT * FROM TGroup WHERE GroupName = ?"), {name});
            if (!ds.open())
                qWarning("%s", qPrintable(ds.lastError()));
            return ds.isActive() ? ds.recordCount() : -1;
        };
        QCOMPARE(listed(QStringLiteral("裁断")), 1);
        QCOMPARE(listed(QStringLiteral("针车")), 2);
        QCOMPARE(listed(QStringLiteral("包装")), 0);
        QCOMPARE(prepared(), 1);
        exec(db, QStringLiteral("ALTER TABLE TGroup ADD COLUMN Note text"));
        QCOMPARE(listed(QStringLiteral("针车")), 2);
        QVERIFY(ds.findField(QStringLiteral("Note")));
        QCOMPARE(prepared(), 1);
        ds.close();
        db = QSqlDatabase();
        pw::CloseDataFile(Conn);
    }

    // A read snapshot does not see a save committed after it began.
    void snapshotSeesOneState()
    {
        NEED_SERVER();
        makeDatabase(true);
        QSqlDatabase reader = open(Conn);
        QSqlDatabase writer = open(Other);
        {
            pw::ReadSnapshot snapshot(reader);
            // This count comes before the write on purpose: PostgreSQL fixes what a snapshot sees
            // at its first query.
            QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 0);
            // Outside a transaction the insert is committed at once, and the open reader does not
            // hold it up.
            exec(writer, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('裁断')"));
            QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 0);
        }
        // With the snapshot ended the new row shows, so the 0 above came from the snapshot and not
        // from a missing insert.
        QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM TGroup")).toInt(), 1);
    }
};

// Runs with a QCoreApplication: there is an event loop for the waits in cleanup(), and no display
// is needed.
QTEST_GUILESS_MAIN(TestServer)
#include "TestServer.moc"
