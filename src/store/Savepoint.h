#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace pw {

// A savepoint: opens a transaction when none is open, nests inside the caller's otherwise. Rolled back
// unless committed.
class Savepoint {
public:
    Savepoint(QSqlDatabase db, QString name) : db_(db), name_(std::move(name))
    {
        QSqlQuery q(db_);
        active_ = q.exec(QStringLiteral("SAVEPOINT ") + name_);
        if (!active_)
            error_ = q.lastError().text();
    }
    ~Savepoint()
    {
        if (!active_)
            return;
        QSqlQuery q(db_);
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
        if (!q.exec(QStringLiteral("RELEASE ") + name_)) {
            error_ = q.lastError().text();
            return false;
        }
        active_ = false;
        return true;
    }

private:
    QSqlDatabase db_;
    QString name_;
    bool active_ = false;
    QString error_;
};

}  // namespace pw
