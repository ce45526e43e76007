// A server stopped at once (as by a power cut) while piece work is saved, again and again at random moments: on the
// command line (add-task) and through the save the entry screens make (their save transaction, the data set's
// insert, the allocation check, the commit). Whatever moment the stop hits, a save told "saved" is there once, a
// save told "not saved" is not there, and a save whose commit answer was lost is settled by asking the server; only
// when it cannot be asked is the user told the outcome is unknown. No row is ever there twice.
//
// The server is a cluster of this test's own (the shared test cluster must not be stopped under the other tests).
// It does not sync to disk (the machine does not go down, only the server's processes), but it writes every
// commit before answering, so that a commit it answered survives the stop.
#include "TestSupport.h"
#include "TestSql.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/DatabaseError.h"
#include "store/Engine.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QString Conn = QStringLiteral("commit_loss");

enum class Told { Saved, NotSaved, Unknown };

struct Outcome {
    qint64 quantity = 0;
    Told told = Told::NotSaved;
    QString message;
};

int trials()
{
    const int n = qEnvironmentVariableIntValue("PW_COMMIT_LOSS_TRIALS");
    return n > 0 ? n : 300;
}

}  // namespace

class TestCommitLoss : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString script_;
    QString state_;
    QString host_;
    QString url_;
    qint64 employee_ = 0, style_ = 0, procedure_ = 0;
    qint64 next_ = 0;  // each save its own quantity, to find its row by
    QRandomGenerator rng_{quint32(QDateTime::currentMSecsSinceEpoch())};

    QString urlOf(const QString& database, const QString& role) const
    {
        return QStringLiteral("postgresql://%1@/%2?host=%3&port=5432").arg(role, database, host_);
    }

    bool cluster(const QStringList& args, int timeoutMs = 120000)
    {
        QProcess p;
        p.start(QStringLiteral("sh"), QStringList{script_} + args);
        const bool ok = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning("%s", p.readAllStandardError().constData());
        return ok;
    }

    // The connection, opened again after the stop (the cluster's crash command ends when the server is back).
    bool reopen()
    {
        QString error;
        if (pw::OpenDataFile(url_, Conn, &error))
            return true;
        qWarning("%s", qPrintable(error));
        return false;
    }

    static Told toldBy(bool saved, const QString& message)
    {
        if (saved)
            return Told::Saved;
        return message.contains(pw::LostCommitUnknownMessage()) ? Told::Unknown : Told::NotSaved;
    }

    // Every save against the rows: told saved, there once; told not saved, not there; unknown, at most once; and
    // no row that no save made.
    void verify(const QList<Outcome>& outcomes)
    {
        QVERIFY(!outcomes.isEmpty());
        QHash<qint64, int> rows;
        {
            QVERIFY(reopen());
            QSqlQuery q = pwtest::exec(QSqlDatabase::database(Conn),
                                       QStringLiteral("SELECT Quantity, count(*) FROM TTaskList WHERE Quantity >= ?"
                                                      " GROUP BY Quantity"),
                                       {double(outcomes.first().quantity)});
            while (q.next())
                rows.insert(qint64(q.value(0).toDouble()), q.value(1).toInt());
        }
        int unknown = 0;
        for (const Outcome& o : outcomes) {
            const int n = rows.take(o.quantity);
            const QByteArray what = QByteArray::number(o.quantity) + ": " + o.message.toUtf8();
            QVERIFY2(n <= 1, "a doubled row " + what);
            if (o.told == Told::Saved)
                QVERIFY2(n == 1, "told saved, not there " + what);
            else if (o.told == Told::NotSaved)
                QVERIFY2(n == 0, "told not saved, but there " + what);
            else
                ++unknown;
        }
        QVERIFY2(rows.isEmpty(), "rows no save made");
        qInfo("%lld saves, %d of unknown outcome", qint64(outcomes.size()), unknown);
    }

private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        if (QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            QSKIP("no PostgreSQL server installed");
        script_ = qEnvironmentVariable("PW_SERVER_CLUSTER_SCRIPT");
        QVERIFY2(QFile::exists(script_), "PW_SERVER_CLUSTER_SCRIPT");
        state_ = dir_.filePath(QStringLiteral("cluster.state"));
        QVERIFY(cluster({QStringLiteral("start"), state_,
                         QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli")}));
        QFile f(state_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("host="))
                host_ = QString::fromUtf8(line.mid(5));
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            QString error;
            QVERIFY2(pw::ConnectToServer(admin, urlOf(QStringLiteral("postgres"), QStringLiteral("pw_admin")), &error),
                     qPrintable(error));
            pwtest::exec(admin, QStringLiteral("CREATE DATABASE factory TEMPLATE pw_template OWNER pw_owner"));
            pwtest::exec(admin, QStringLiteral("ALTER SYSTEM SET synchronous_commit = on"));
            pwtest::exec(admin, QStringLiteral("SELECT pg_reload_conf()"));
        }
        pw::CloseDataFile(QStringLiteral("admin"));
        url_ = urlOf(QStringLiteral("factory"), QStringLiteral("pw_owner"));
        QVERIFY(reopen());
        QSqlDatabase db = QSqlDatabase::database(Conn);
        employee_ =
            pwtest::insert(db, QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                              " VALUES ('1', '张三', 1, 1)"));
        // A plan far above every save, so that the check passes each one as typed.
        style_ =
            pwtest::insert(db, QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 1e12)"));
        procedure_ = pwtest::insert(db,
                                    QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice,"
                                                   " UnitNumber) VALUES (?, 1, '车面', 1, 1)"),
                                    {style_});
    }

    void cleanupTestCase()
    {
        pw::CloseDataFile(Conn);
        if (!state_.isEmpty())
            cluster({QStringLiteral("stop"), state_});
    }

    // The entry screens' save, with the server stopped at a random moment of a run of saves.
    void screenSave()
    {
        QList<Outcome> outcomes;
        int settled = 0;
        for (int trial = 0; trial < trials(); ++trial) {
            QVERIFY(reopen());
            QSqlDatabase db = QSqlDatabase::database(Conn);
            pw::DataSet tasks(db);
            tasks.setTable(QStringLiteral("TTaskList"), QStringLiteral("TaskListID"), QStringLiteral("TaskListID < 0"));
            QVERIFY2(tasks.open(), qPrintable(tasks.lastError()));
            QProcess crash;
            const int killAt = int(rng_.bounded(4));
            for (int i = 0;; ++i) {
                if (i == killAt)
                    crash.start(QStringLiteral("sh"), {script_, QStringLiteral("crash"), state_});
                Outcome o;
                o.quantity = ++next_;
                bool saved = false;
                QString step;
                {
                    pw::Savepoint save(db, QStringLiteral("pw_task_entry"));
                    const auto fail = [&](const QString& where, const QString& message) {
                        step = where;
                        o.message = message;
                    };
                    if (!save.isActive()) {
                        fail(QStringLiteral("begin"), save.error());
                    } else if (!tasks.append() || !tasks.setValue(QStringLiteral("EmployeeID"), employee_)
                               || !tasks.setValue(QStringLiteral("StyleID"), style_)
                               || !tasks.setValue(QStringLiteral("ProcedureID"), procedure_)
                               || !tasks.setValue(QStringLiteral("Quantity"), double(o.quantity))
                               || !tasks.setValue(QStringLiteral("YearMonth"), QStringLiteral("2027-01"))
                               || !tasks.setValue(QStringLiteral("Day"), 1)) {
                        fail(QStringLiteral("append"), tasks.lastError());
                    } else if (!tasks.post()) {
                        fail(QStringLiteral("post"), tasks.lastError());
                        tasks.cancel();
                    } else {
                        const pw::SaveTaskResult check = pw::CheckAllocationAfterSave(
                            db, style_, procedure_, tasks.value(QStringLiteral("TaskListID")).toLongLong(),
                            double(o.quantity));
                        if (!check.saved)
                            fail(QStringLiteral("check"), check.message);
                        else if (!(saved = save.commit()))
                            fail(QStringLiteral("commit"), save.error());
                        else if (!save.note().isEmpty())
                            ++settled;
                    }
                }
                o.told = toldBy(saved, o.message);
                // A save fails only for the stop, and says so.
                if (!saved)
                    QVERIFY2(o.message == pw::ConnectionLostMessage() || o.message == pw::LostCommitNotSavedMessage()
                                 || o.message == pw::LostCommitUnknownMessage(),
                             qPrintable(step + QLatin1String(": ") + o.message));
                outcomes << o;
                if (i >= killAt && (!saved || crash.waitForFinished(0)))
                    break;
            }
            if (crash.state() != QProcess::NotRunning)
                QVERIFY(crash.waitForFinished(120000));
        }
        qInfo("%d lost commits found committed", settled);
        verify(outcomes);
    }

    // The command line, stopped at a random moment of its run; most stops are made near its end, where it commits.
    void commandLine()
    {
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli");
        auto start = [&](QProcess& p, qint64 quantity) {
            p.start(cli,
                    {QStringLiteral("add-task"), url_, QStringLiteral("--employee"), QString::number(employee_),
                     QStringLiteral("--style"), QString::number(style_), QStringLiteral("--procedure"),
                     QString::number(procedure_), QStringLiteral("--quantity"), QString::number(quantity),
                     QStringLiteral("--year"), QStringLiteral("2027"), QStringLiteral("--month"), QStringLiteral("1")});
        };
        QList<Outcome> outcomes;
        auto record = [&](QProcess& p, qint64 quantity) {
            if (p.state() != QProcess::NotRunning)
                QVERIFY(p.waitForFinished(120000));
            Outcome o;
            o.quantity = quantity;
            o.message = QString::fromUtf8(p.readAllStandardError());
            const bool saved = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            o.told = toldBy(saved, o.message);
            if (saved)
                QVERIFY2(!QString::fromUtf8(p.readAllStandardOutput()).trimmed().isEmpty(), "no key printed");
            outcomes << o;
        };
        // How long one run takes here, so that the stops fall within runs.
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3; ++i) {
            QProcess p;
            const qint64 q = ++next_;
            start(p, q);
            record(p, q);
        }
        const int runMs = qMax(20, int(timer.elapsed() / 3));
        int kills = 0;
        while (kills < trials()) {
            QProcess p;
            const qint64 q = ++next_;
            start(p, q);
            // Mostly in the last part of the run (the save and its commit), sometimes anywhere.
            const int at = rng_.bounded(4) == 0 ? int(rng_.bounded(runMs)) : runMs / 2 + int(rng_.bounded(runMs));
            if (p.waitForFinished(at)) {
                record(p, q);
                continue;  // ended before the stop: no trial
            }
            QProcess crash;
            crash.start(QStringLiteral("sh"), {script_, QStringLiteral("crash"), state_});
            record(p, q);
            if (crash.state() != QProcess::NotRunning)
                QVERIFY(crash.waitForFinished(120000));
            ++kills;
        }
        verify(outcomes);
    }
};

QTEST_GUILESS_MAIN(TestCommitLoss)
#include "TestCommitLoss.moc"
