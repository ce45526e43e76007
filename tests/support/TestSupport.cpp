/*
 * Gives tests private settings, a fresh database on request and ways to read back what a program
 * wrote. The environment picks the kind of database: freshDataFile() copies the initial file or,
 * when PW_TEST_SERVER_STATE is set, creates a database on the cluster described by that state
 * file. The names of created databases collect in one process-wide list, which a routine run at
 * application exit drops. Failures while making a database end the run through qFatal, whereas the
 * readers and program runners report theirs in the return value.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <zip.h>

namespace pwtest {

void isolateSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir settingsDir;  // lives as long as the test process
    QVERIFY2(settingsDir.isValid(), "no temporary folder for settings");
    qputenv("PW_SETTINGS_DIR", settingsDir.path().toUtf8());
}

QString initialDatabasePath()
{
    return qEnvironmentVariable("PW_INIDATA");
}

bool onServer()
{
    return !qEnvironmentVariableIsEmpty("PW_TEST_SERVER_STATE");
}

QString TestServer::url(const QString& database, const QString& role) const
{
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4").arg(role, database, host).arg(port);
}

TestServer testServer()
{
    TestServer s;
    QFile f(qEnvironmentVariable("PW_TEST_SERVER_STATE"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the test cluster's state file %s cannot be read: %s", qPrintable(f.fileName()),
               qPrintable(f.errorString()));
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Splits at the first equals sign, so a value may contain more of them: "port=5433" gives
        // eq 4, key "port" and value "5433". Unknown keys are ignored.
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            s.host = QString::fromUtf8(value);
        else if (key == "port")
            s.port = value.toInt();
        else if (key == "secret")
            s.lockedRolePassword = QString::fromUtf8(value);
    }
    // A port that is not a number became 0 in toInt(), so it ends here too.
    if (s.host.isEmpty() || s.port == 0)
        qFatal("the test cluster's state file %s names no socket folder or port", qPrintable(f.fileName()));
    return s;
}

namespace {

// Runs statements on the test cluster as the owner of its test databases; false with *error when one fails.
bool onTestCluster(const TestServer& server, const QStringList& statements, QString* error)
{
    const QString connection = QStringLiteral("pwtest_admin");
    bool ok = true;
    {
        // The inner block destroys the query and the database handle before removeDatabase(),
        // which needs the connection to be out of use. The session goes to "postgres" because a
        // server refuses to drop the database a session is connected to.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(QStringLiteral("pw_owner"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        ok = admin.open();
        if (!ok)
            *error = admin.lastError().text();
        QSqlQuery q(admin);
        for (const QString& statement : statements) {
            if (!ok)
                break;
            // Statements run one by one without a transaction, as CREATE DATABASE and DROP
            // DATABASE are not allowed inside one. The first failure stops the rest; earlier
            // statements keep their effect.
            ok = q.exec(statement);
            if (!ok)
                *error = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

QStringList& databasesMade()
{
    static QStringList made;
    return made;
}

// The databases this test process made are dropped as it ends (with the connections still open to them), so that
// the cluster holds only those of the tests still running; one left by a crashed test goes with the cluster.
void dropDatabasesMade()
{
    QStringList drops;
    for (const QString& database : std::as_const(databasesMade()))
        drops << QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database);
    QString error;
    if (!drops.isEmpty() && !onTestCluster(testServer(), drops, &error))
        qWarning("the test databases could not be dropped: %s", qPrintable(error));
}

// A fresh database on the test cluster, copied from the template the cluster's start made ready.
QString freshServerDatabase()
{
    const TestServer server = testServer();
    // The process id keeps tests running side by side apart, the running number the databases of
    // one process. Process 4120 making its first database with random part 731 gets t4120_1_731.
    const QString database = QStringLiteral("t%1_%2_%3")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(databasesMade().size() + 1)
                                 .arg(QRandomGenerator::global()->generate() % 100000);
    QString error;
    if (!onTestCluster(server, {QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE pw_template").arg(database)}, &error))
        qFatal("cannot make a test database: %s", qPrintable(error));
    // Tested before the name is appended, so the clean-up is registered once, with the first
    // database. Post routines run while the application object is being destroyed, before static
    // objects such as the list go.
    if (databasesMade().isEmpty())
        qAddPostRoutine(dropDatabasesMade);
    databasesMade() << database;
    return server.url(database);
}

}  // namespace

QByteArray readAsAnotherProgram(const QString& path)
{
    // On POSIX systems, closing any descriptor of a file drops the process's locks on it, the
    // engine's included; a child process avoids that. Failure and an empty file both give an empty
    // result.
    QProcess cat;
    cat.start(QStringLiteral("cat"), {QStringLiteral("--"), path});
    if (!cat.waitForFinished(60000) || cat.exitStatus() != QProcess::NormalExit || cat.exitCode() != 0)
        return QByteArray();
    return cat.readAllStandardOutput();
}

bool copyAsAnotherProgram(const QString& from, const QString& to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("--"), from, to}) == 0;
}

QString freshDataFile(const QTemporaryDir& dir, const QString& name)
{
    if (onServer())
        return freshServerDatabase();
    const QString target = dir.filePath(name);
    // QFile::copy() refuses to overwrite, so an earlier file of that name has to go first.
    QFile::remove(target);
    if (!QFile::copy(initialDatabasePath(), target))
        qFatal("cannot copy the initial database from %s", qPrintable(initialDatabasePath()));
    // The copy takes over the source's permissions, so a read-only source would otherwise give a
    // database that cannot be written.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

namespace {

bool runTool(const QString& program, const QStringList& args, QString* out, QString* error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed (%2): %3 (poppler-utils, installed by scripts/install-deps.sh)")
                     .arg(program, p.errorString(), QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

}  // namespace

PdfContent readPdf(const QString& path)
{
    PdfContent c;
    QString info;
    if (!runTool(QStringLiteral("pdfinfo"),
                 {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9999"), path}, &info,
                 &c.error))
        return c;
    // With a page range pdfinfo prints one numbered size line per page, which is what the pattern
    // needs.
    static const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    for (auto m = size.globalMatch(info); m.hasNext();) {
        const auto hit = m.next();
        c.pageSizes << QSizeF(hit.captured(1).toDouble(), hit.captured(2).toDouble());
    }
    QString text;
    if (!runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &text, &c.error))
        return c;
    c.pageTexts = text.split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so "A\fB\f" splits into "A", "B" and an empty
    // rest. One entry at most is removed, which keeps the entry of a blank last page.
    if (!c.pageTexts.isEmpty() && c.pageTexts.last().trimmed().isEmpty())
        c.pageTexts.removeLast();
    QString boxes;
    if (!runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}, &boxes, &c.error))
        return c;
    // Matches page starts and words in document order, so the loop can count pages as it goes and
    // give each word the current number. A word from yMin 100.5 to yMax 112.5 has height 12.
    static const QRegularExpression word(
        QStringLiteral("<page |<word [^>]*yMin=\"([0-9.]+)\"[^>]*yMax=\"([0-9.]+)\">([^<]*)</word>"));
    int pageNo = 0;
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const auto hit = m.next();
        if (hit.captured(0).startsWith(QLatin1String("<page"))) {
            ++pageNo;
            continue;
        }
        PdfWord w;
        w.page = pageNo;
        w.text = hit.captured(3);
        w.height = hit.captured(2).toDouble() - hit.captured(1).toDouble();
        c.words << w;
    }
    c.ok = !c.pageSizes.isEmpty();
    if (!c.ok)
        c.error = QStringLiteral("no pages in %1").arg(path);
    return c;
}

QByteArray zipMember(const QString& path, const char* name)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return {};
    QByteArray data;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[8192];
        zip_int64_t n;
        // Zero means the end of the member and a negative value a read error; both end the loop.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, int(n));
        zip_fclose(f);
    }
    // Closes the archive without writing anything back and frees the handle.
    zip_discard(z);
    return data;
}

ProgramRun runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ProgramRun r;
    // A program that could not start or ran out of time leaves rc at -1 and both texts empty;
    // destroying the QProcess kills one still running. After a crash rc is -1 too, but the output
    // is kept.
    if (!p.waitForFinished(120000))
        return r;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ProgramRun runCompanion(const QStringList& args)
{
    return runProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli"), args);
}

}  // namespace pwtest
