#pragma once
// Which engine a connection works on, and the server's transaction helpers of Savepoint and ReadSnapshot
// (the rest of the server's differences: store/Server.h).
#include <QSqlDatabase>
#include <QSqlError>

namespace pw {

// Whether the connection works on a server (else on a data file).
bool IsServerConnection(const QSqlDatabase& db);

// Transactions on a server: whether a transaction is open on the connection, and a write transaction begun with
// the lock every writer takes (writers take turns, as they do on a file; waits up to the busy timeout). On failure
// nothing stays open and *error says why.
bool ServerInTransaction(const QSqlDatabase& db);
bool BeginServerWriteTransaction(QSqlDatabase db, QSqlError* error);

}  // namespace pw
