#pragma once
#include "store/DatabaseError.h"
#include "store/Engine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace pw {

// A savepoint: opens a transaction when none is open, nests inside the caller's otherwise. Rolled back
// unless committed.
//
// A transaction of its own takes the write lock at once (BEGIN IMMEDIATE): it waits the busy timeout for
// another program's save and then fails here, with a clear message, instead of halfway through; and a read
// that precedes the first write cannot be overtaken by another program's save.
//
// On a server the same holds through one lock every writer takes at its BEGIN (BeginServerWriteTransaction): writers
// take turns as on a file, so a check that reads before it writes (the allocation check) sees every save made
// before it and none is made beside it. Each statement reads what was committed when it began (read committed),
// which after the lock is everything. A failing statement leaves the transaction usable because its savepoint
// is rolled back, as on a file.
class Savepoint {
public:
    // The name is quoted: any word will do, also one the server reserves.
    Savepoint(QSqlDatabase db, QString name) : db_(db), name_(QLatin1Char('"') + name + QLatin1Char('"'))
    {
        // A transaction of its own needs no savepoint inside: its rollback takes everything back.
        QSqlQuery q(db_);
        if (IsServerConnection(db_)) {
            // The driver takes a connection it lost for closed, and then runs nothing, saying nothing.
            if (!db_.isOpen()) {
                error_ = ConnectionLostMessage();
                return;
            }
            if (!ServerInTransaction(db_)) {
                if (QSqlError e; !BeginServerWriteTransaction(db_, &e, &transactionId_)) {
                    error_ = DatabaseErrorText(e);
                    return;
                }
                ownsTransaction_ = active_ = true;
                return;
            }
        } else if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            ownsTransaction_ = active_ = true;
            return;
        } else if (IsDataFileBusy(q.lastError())) {
            error_ = DatabaseErrorText(q.lastError());
            return;
        }  // otherwise a transaction is open already: nest inside it
        active_ = q.exec(QStringLiteral("SAVEPOINT ") + name_);
        if (!active_)
            error_ = DatabaseErrorText(q.lastError());
    }
    ~Savepoint()
    {
        if (!active_)
            return;
        QSqlQuery q(db_);
        if (ownsTransaction_) {
            q.exec(QStringLiteral("ROLLBACK"));
            return;
        }
        q.exec(QStringLiteral("ROLLBACK TO ") + name_);
        q.exec(QStringLiteral("RELEASE ") + name_);
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    bool isActive() const { return active_; }
    QString error() const { return error_; }
    QString note() const { return note_; }  // set when a lost commit was found committed
    // The commit; on a server a lost answer is settled by asking the server (CommitServerTransaction): true when
    // it committed, and then note() says that the connection was opened again and the screen should read anew.
    bool commit()
    {
        if (ownsTransaction_ && IsServerConnection(db_)) {
            const ServerCommit outcome = CommitServerTransaction(db_, transactionId_, &error_, &note_);
            active_ = false;  // a COMMIT ends the transaction whatever its answer
            return outcome == ServerCommit::Committed || outcome == ServerCommit::CommittedAfterLoss;
        }
        QSqlQuery q(db_);
        const QString sql = ownsTransaction_ ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + name_;
        if (!q.exec(sql)) {
            error_ =
                IsServerConnection(db_) && !db_.isOpen() ? ConnectionLostMessage() : DatabaseErrorText(q.lastError());
            return false;
        }
        active_ = false;
        return true;
    }

private:
    QSqlDatabase db_;
    QString name_;
    bool active_ = false;
    bool ownsTransaction_ = false;
    qint64 transactionId_ = 0;
    QString error_;
    QString note_;
};

// A read transaction: the reads made while it lives see one state of the file, so another program's save
// between two of them cannot make them disagree. It takes no lock that keeps others from saving. When a
// transaction is open already it does nothing. It ends with a commit, not a rollback, so that a read the
// caller has under way on the connection goes on. On a server: a repeatable-read, read-only transaction.
class ReadSnapshot {
public:
    explicit ReadSnapshot(QSqlDatabase db) : db_(db), server_(IsServerConnection(db_)), owns_(begin()) {}
    ~ReadSnapshot()
    {
        if (!owns_)
            return;
        if (server_) {
            QSqlQuery q(db_);
            if (!q.exec(QStringLiteral("COMMIT")))
                q.exec(QStringLiteral("ROLLBACK"));
        } else if (!db_.commit()) {
            db_.rollback();
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    bool begin()
    {
        if (!server_)
            return db_.transaction();
        return !ServerInTransaction(db_)
               && QSqlQuery(db_).exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    }

    QSqlDatabase db_;
    bool server_;
    bool owns_;
};

}  // namespace pw
