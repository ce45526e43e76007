#pragma once
// A prepared statement of a path that runs often (a piece-work save and its allocation check). On a server the
// driver prepares, executes and frees each statement in three round trips; kept per connection it is prepared once
// and every later use is one. On a file it is prepared afresh each time: that costs nothing outside the process,
// and a statement kept between uses could hold the file's read lock.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace pw {

class KeptStatement {
public:
    // The statement for sql on db, prepared (query().lastError() says why not); bind its values and exec().
    KeptStatement(QSqlDatabase db, const QString& sql);
    ~KeptStatement();  // finishes the query and keeps it for the next use (on a server)
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    QSqlQuery& query() { return query_; }

private:
    QString connection_;
    QString sql_;
    QSqlQuery query_;
    bool keep_ = false;
};

// Frees the statements kept for a connection; called when it closes.
void ForgetKeptStatements(const QString& connectionName);

}  // namespace pw
