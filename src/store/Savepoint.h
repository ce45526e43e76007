#pragma once
#include "store/DatabaseError.h"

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
class Savepoint {
public:
    Savepoint(QSqlDatabase db, QString name) : db_(db), name_(std::move(name))
    {
        QSqlQuery q(db_);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            ownsTransaction_ = true;
        } else if (IsDataFileBusy(q.lastError())) {
            error_ = DatabaseErrorText(q.lastError());
            return;
        }  // otherwise a transaction is open already: nest inside it
        active_ = q.exec(QStringLiteral("SAVEPOINT ") + name_);
        if (!active_) {
            error_ = DatabaseErrorText(q.lastError());
            if (ownsTransaction_)
                q.exec(QStringLiteral("ROLLBACK"));
            ownsTransaction_ = false;
        }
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
    bool commit()
    {
        QSqlQuery q(db_);
        const QString sql = ownsTransaction_ ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + name_;
        if (!q.exec(sql)) {
            error_ = DatabaseErrorText(q.lastError());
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
    QString error_;
};

// A read transaction: the reads made while it lives see one state of the file, so another program's save
// between two of them cannot make them disagree. It takes no lock that keeps others from saving. When a
// transaction is open already it does nothing. It ends with a commit, not a rollback, so that a read the
// caller has under way on the connection goes on.
class ReadSnapshot {
public:
    explicit ReadSnapshot(QSqlDatabase db) : db_(db), owns_(db_.transaction()) {}
    ~ReadSnapshot()
    {
        if (owns_ && !db_.commit())
            db_.rollback();
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    QSqlDatabase db_;
    bool owns_;
};

}  // namespace pw
