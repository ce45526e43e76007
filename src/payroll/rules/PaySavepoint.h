#pragma once
// A savepoint for the multi-statement operations of the pay sheet: opens a transaction when none is open
// and nests inside the caller's otherwise. Rolled back on destruction unless committed.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace pw {

class PaySavepoint {
public:
    PaySavepoint(QSqlDatabase db, QString name) : db_(db), name_(std::move(name))
    {
        QSqlQuery q(db_);
        active_ = q.exec(QStringLiteral("SAVEPOINT ") + name_);
        if (!active_)
            error_ = q.lastError().text();
    }
    ~PaySavepoint()
    {
        if (!active_)
            return;
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK TO ") + name_);
        q.exec(QStringLiteral("RELEASE ") + name_);
    }
    PaySavepoint(const PaySavepoint&) = delete;
    PaySavepoint& operator=(const PaySavepoint&) = delete;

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
