#pragma once
// Which engine a connection works on, and the server's transaction helpers of Savepoint and ReadSnapshot
// (the rest of the server's differences: store/Server.h).
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>

namespace pw {

// Whether the connection works on a server (else on a data file).
bool IsServerConnection(const QSqlDatabase& db);

// Transactions on a server: whether a transaction is open on the connection, and a write transaction begun with
// the lock every writer takes (writers take turns, as they do on a file; waits up to the busy timeout). On failure
// nothing stays open and *error says why.
// *transactionId (when given) is the server's id of the transaction (txid_current()), noted before anything
// is written so that a commit whose answer is lost can be asked after.
bool ServerInTransaction(const QSqlDatabase& db);
bool BeginServerWriteTransaction(QSqlDatabase db, QSqlError* error, qint64* transactionId = nullptr);

// The outcome of a server transaction's COMMIT. When the connection breaks while COMMIT is on its way, the server
// may have committed without the answer reaching us: the connection is opened again (as it was opened, the
// stored queries included) and the server is asked (txid_status) what became of the transaction.
enum class ServerCommit {
    Committed,           // the server answered
    CommittedAfterLoss,  // the answer was lost; the server, asked again, says it committed (*note says so)
    NotCommitted,        // refused, or lost and the server says it did not commit (*error)
    Unknown,             // lost, and the server could not be asked: the change may or may not be there (*error)
};
ServerCommit CommitServerTransaction(QSqlDatabase db, qint64 transactionId, QString* error, QString* note);

// The messages of a COMMIT whose answer was lost, as the user reads them.
QString LostCommitSavedNote();
QString LostCommitNotSavedMessage();
QString LostCommitUnknownMessage();

// How long the program tries to reach the server again after a lost commit (milliseconds; tests make it short).
void SetLostCommitSettleWindow(int milliseconds);

// Called just before COMMIT is sent on a server connection (tests: to cut the connection exactly there).
void SetServerCommitHook(std::function<void(QSqlDatabase)> hook);

}  // namespace pw
