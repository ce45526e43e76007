#pragma once
// Shared helpers of the reliability tests: a populated data file, a dump of every table, and running the
// command-line companion as a separate process.
#include "TestSupport.h"
#include "store/Server.h"
#include "store/Trail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace pwtest {

inline QString cliPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("piecework-cli"));
}

// The companion's test build (tests/app): the same commands, plus the test hooks it alone reads from the
// environment (PW_KILL_AT_IO, PW_KILL_LOG, PW_BUSY_TIMEOUT_MS).
inline QString testCliPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("piecework-cli-test"));
}

inline QString importFixture(const QString& name)
{
    return QStringLiteral(PW_FIXTURES_DIR "/import/") + name;
}

struct CliRun {
    int exitCode = -1;
    bool killed = false;  // ended by a signal
    QString out;
    QString err;
};

// Runs the installed companion; a run given test hooks runs the test build with them in its environment.
inline void startCli(QProcess& p, const QStringList& args, const QMap<QString, QString>& hooks = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = hooks.cbegin(); it != hooks.cend(); ++it)
        e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(hooks.isEmpty() ? cliPath() : testCliPath(), args);
}

inline CliRun finishCli(QProcess& p, int timeoutMs = 60000)
{
    CliRun r;
    if (!p.waitForStarted(timeoutMs) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("piecework-cli did not finish: ") + p.errorString();
        return r;
    }
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline CliRun runCli(const QStringList& args, const QMap<QString, QString>& hooks = {}, int timeoutMs = 60000)
{
    QProcess p;
    startCli(p, args, hooks);
    return finishCli(p, timeoutMs);
}

// Every table of a data file, each as its rows in rowid order (one text line per row), plus the schema.
using Dump = QMap<QString, QStringList>;

// A server database dumped the same way: its tables and columns from the catalogue, each row in the order of
// its key (the first column: the table's own or the hidden one).
inline Dump dumpServerDatabase(const QString& url, QString* problem)
{
    // One connection per database, kept for the next dump: the tests dump before and after every case.
    const QString name = QStringLiteral("pw_server_dump ") + url;
    Dump dump;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QString error;
        if (!db.isOpen()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            if (!pw::ConnectToServer(db, url, &error))
                QSqlDatabase::removeDatabase(name);
        }
        if (!error.isEmpty()) {
            *problem = error;
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            QStringList tables;
            QStringList keys;  // each table's first column
            QStringList schema;
            if (q.exec(QStringLiteral("select table_name, column_name, data_type, coalesce(column_default, '') "
                                      "from information_schema.columns where table_schema = 'public' "
                                      "order by table_name, ordinal_position"))) {
                while (q.next()) {
                    schema << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                          q.value(3).toString()}
                                  .join(QLatin1Char(' '));
                    if (!tables.contains(q.value(0).toString())) {
                        tables << q.value(0).toString();
                        keys << q.value(1).toString();
                    }
                }
            } else {
                *problem = q.lastError().text();
            }
            dump.insert(QStringLiteral("(schema)"), schema);
            for (int i = 0; i < tables.size(); ++i) {
                // The server writes each row as one text: NULL empty, an empty text "". A trail entry without
                // its time and seal, which differ from one run of an operation to the next.
                const QString select =
                    tables[i] == QLatin1String("taudit")
                        ? QStringLiteral("select concat_ws('|', auditid, login, person, computer, tablename, rowkey, "
                                         "action, yearmonth, employeeid, styleid, oldtext, newtext) from taudit "
                                         "order by auditid")
                        : QStringLiteral("select r::text from \"%1\" r order by r.\"%2\"").arg(tables[i], keys[i]);
                if (!q.exec(select)) {
                    *problem = tables[i] + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
                QStringList rows;
                while (q.next())
                    rows << q.value(0).toString();
                dump.insert(pw::SchemaCase(tables[i]), rows);
            }
        }
    }
    return dump;
}

// Opens the file as the program would after a crash (a hot journal or a write-ahead log is taken into account),
// checks its integrity and dumps it. *problem is set when the file is not sound. A server database's URL is
// dumped from the server.
inline Dump dumpDataFile(const QString& path, QString* problem)
{
    if (pw::IsServerUrl(path))
        return dumpServerDatabase(path, problem);
    static int serial = 0;
    const QString name = QStringLiteral("pw_dump_%1").arg(++serial);
    Dump dump;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            *problem = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            QStringList check;
            if (q.exec(QStringLiteral("pragma integrity_check"))) {
                while (q.next())
                    check << q.value(0).toString();
            } else {
                check << q.lastError().text();
            }
            if (check != QStringList{QStringLiteral("ok")})
                *problem = QStringLiteral("integrity_check: ") + check.join(QLatin1Char(' '));
            QStringList tables;
            QStringList schema;
            if (q.exec(QStringLiteral("select type, name, sql from sqlite_master order by type, name"))) {
                while (q.next()) {
                    schema << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                                  + q.value(2).toString();
                    if (q.value(0).toString() == QLatin1String("table"))
                        tables << q.value(1).toString();
                }
            }
            dump.insert(QStringLiteral("(schema)"), schema);
            for (const QString& t : tables) {
                QString quoted = t;
                quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
                quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
                // One text per row, made by the engine: quote() keeps NULL, numbers and texts apart.
                QStringList columns;
                if (q.exec(QStringLiteral("select name from pragma_table_info(%1)")
                               .arg(QStringLiteral("'") + t + QStringLiteral("'")))) {
                    while (q.next()) {
                        QString c = q.value(0).toString();
                        // A trail entry's time and seal differ from one run of an operation to the next.
                        if (t == QLatin1String("TAudit")
                            && (c == QLatin1String("ChangedAt") || c == QLatin1String("Seal")))
                            continue;
                        c.replace(QLatin1Char('"'), QLatin1String("\"\""));
                        columns << QStringLiteral("quote(\"%1\")").arg(c);
                    }
                }
                QStringList rows;
                if (columns.isEmpty()
                    || !q.exec(QStringLiteral("select %1 from %2 order by rowid")
                                   .arg(columns.join(QStringLiteral("||'|'||")), quoted))) {
                    *problem = t + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
                while (q.next())
                    rows << q.value(0).toString();
                dump.insert(t, rows);
            }
            // The trail's seals hold in every state a kill leaves.
            QString finding, error;
            q.finish();
            if (!pw::VerifyTrail(db, &finding, &error))
                *problem = QStringLiteral("trail: ") + finding + error;
            dump.insert(QStringLiteral("(trail)"), {finding});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return dump;
}

// The tables whose contents differ between two dumps.
inline QStringList changedTables(const Dump& a, const Dump& b)
{
    QStringList names = a.keys();
    for (const QString& k : b.keys()) {
        if (!names.contains(k))
            names << k;
    }
    QStringList changed;
    for (const QString& k : names) {
        if (a.value(k) != b.value(k))
            changed << k;
    }
    return changed;
}

// A data file with three workshops, employees, styles, procedures, a month of piece-work, a pay sheet and its
// archive: enough rows that every operation touches many pages (the procedure library's names among them).
inline bool populate(const QString& path, int employees, QString* error, int libraryNames = 6000)
{
    const QString name = QStringLiteral("pw_populate");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        auto run = [&](const QString& sql, const QVariantList& values = {}) {
            if (!ok)
                return;
            ok = q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
            if (!ok)
                *error = sql + QStringLiteral(": ") + q.lastError().text();
        };
        for (const char* g : {"裁断", "针车", "成型"})
            run(QStringLiteral("insert into TGroup (GroupName) values (?)"), {QString::fromUtf8(g)});
        for (int i = 1; i <= employees && ok; ++i) {
            run(QStringLiteral("insert into TEmployee (EmployeeNo, Employee, Availability, YearMonth, GroupID, Salary,"
                               " Bank, AccountNo, Account, DateOfHire, EmpType, Jobs)"
                               " values (?, ?, 1, ?, ?, ?, '工商银行', ?, ?, '2023-03-01', '计件', '车工')"),
                {QStringLiteral("%1").arg((i - 1) / 3 + 1, 3, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
                 i % 4 == 0 ? QStringLiteral("2024-05") : QStringLiteral("2024-04"), (i - 1) % 3 + 1, 1500.0 + i % 7,
                 QStringLiteral("6222%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i)});
        }
        // Deleting a whole table frees its pages without rewriting them: many styles, procedures and library
        // names keep those deletions long enough to be interrupted at a hundred points.
        for (int s = 1; s <= 60 && ok; ++s) {
            run(QStringLiteral(
                    "insert into TStyle (StyleName, Color, TotalQuantity, Enable) values (?, '黑', 100000, 1)"),
                {QStringLiteral("款%1").arg(s)});
            for (int p = 1; p <= 25 && ok; ++p)
                run(QStringLiteral("insert into TProcedure (StyleID, ProName, UnitPrice, UnitNumber, Unitlayer)"
                                   " values (?, ?, ?, 1, 1)"),
                    {s, QStringLiteral("工序%1").arg(p), 0.25 * p});
        }
        for (int p = 1; p <= libraryNames && ok; ++p)
            run(QStringLiteral("insert into TProLib (ProName, Color) values (?, '红')"),
                {QStringLiteral("名录%1-%2").arg(p).arg(QString(20, QChar(0x6599)))});
        for (int t = 0; t < employees * 4 && ok; ++t) {
            const int style = t % 20 + 1;
            run(QStringLiteral("insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                               " values (?, ?, ?, ?, ?, ?)"),
                {t % employees + 1, style, (style - 1) * 25 + t % 10 + 1, 10 + t % 13,
                 t % 3 == 0 ? QStringLiteral("2024-04") : QStringLiteral("2024-05"), t % 28 + 1});
        }
        q.finish();
        ok = ok && db.commit();
        if (!ok && error->isEmpty())
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A populated data file in dir (named name); in the server pass a fresh server database that a populated data file
// is copied into (by the companion's copy), whose URL is returned. Empty, with *error, when that failed.
inline QString populatedDataFile(const QTemporaryDir& dir, const QString& name, int employees, int libraryNames,
                                 QString* error)
{
    const QString file = dir.filePath(onServer() ? QStringLiteral("populated-") + name : name);
    QFile::remove(file);
    if (!QFile::copy(initialDatabasePath(), file)) {
        *error = QStringLiteral("cannot copy the initial database");
        return {};
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!populate(file, employees, error, libraryNames))
        return {};
    if (!onServer())
        return file;
    const QString url = freshDataFile(dir, name);
    const CliRun r = runCli({QStringLiteral("copy"), file, url});
    if (r.exitCode != 0) {
        *error = QStringLiteral("copy to the server: ") + r.err;
        return {};
    }
    return url;
}

inline bool setJournalMode(const QString& path, const QString& mode)
{
    const QString name = QStringLiteral("pw_journal_mode");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("pragma journal_mode=") + mode) && q.next()
                 && q.value(0).toString().compare(mode, Qt::CaseInsensitive) == 0;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Removes the data file and whatever SQLite or the compaction leaves beside it.
inline void removeDataFileAndSideFiles(const QString& path)
{
    const QDir dir = QFileInfo(path).absoluteDir();
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(f));
}

}  // namespace pwtest
