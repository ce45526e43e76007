#include "store/KeptStatement.h"

#include "store/Engine.h"

#include <QMutex>
#include <QSqlDriver>
#include <map>
#include <utility>

namespace pw {

namespace {

// connection name → SQL text → the prepared query, idle. A statement in use is taken out, so the same text used
// twice at once (a nested save) simply prepares a second one.
QMutex keptMutex;
std::map<QString, std::map<QString, QSqlQuery>>& Kept()
{
    static std::map<QString, std::map<QString, QSqlQuery>> kept;
    return kept;
}

}  // namespace

KeptStatement::KeptStatement(QSqlDatabase db, const QString& sql)
    : connection_(db.connectionName()), sql_(sql), query_(db)
{
    if (!IsServerConnection(db)) {
        query_.prepare(sql);
        return;
    }
    {
        QMutexLocker lock(&keptMutex);
        auto conn = Kept().find(connection_);
        if (conn != Kept().end()) {
            auto it = conn->second.find(sql);
            if (it != conn->second.end()) {
                query_ = std::move(it->second);
                conn->second.erase(it);
                keep_ = true;
                return;
            }
        }
    }
    // A statement prepared inside a transaction outlives its rollback on the server, so it can be kept.
    keep_ = query_.prepare(sql);
}

KeptStatement::~KeptStatement()
{
    query_.finish();
    // Not after the connection closed (its driver is gone or closed): a reopened one prepares anew. Nor after a
    // failure: a statement the server no longer accepts (its tables changed under it) is prepared anew next time.
    if (!keep_ || !query_.driver() || !query_.driver()->isOpen() || query_.lastError().isValid())
        return;
    QMutexLocker lock(&keptMutex);
    Kept()[connection_].try_emplace(sql_, std::move(query_));
}

void ForgetKeptStatements(const QString& connectionName)
{
    std::map<QString, QSqlQuery> gone;
    {
        QMutexLocker lock(&keptMutex);
        auto conn = Kept().find(connectionName);
        if (conn == Kept().end())
            return;
        gone = std::move(conn->second);
        Kept().erase(conn);
    }
}  // the queries go here, outside the lock, before their connection is removed

}  // namespace pw
