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

// What the connection's role may do with a table of the program, read once when the connection opens (on a
// server set up with docs/server-grants.sql, a clerk may not change rates, say). On a file, and for a table the
// server did not name, everything: a file's rights are the operating system's.
enum class TableRight { Read, Add, Change, Remove };
bool RoleMay(const QSqlDatabase& db, const QString& table, TableRight right);
// Whether the role may change or delete many piece-work rows in one go (a month's: the maintenance deletions).
bool RoleMayChangeMany(const QSqlDatabase& db);
// What the user reads, before anything is asked, when the role may not do an action ("删除记录", "打开月工资录入").
QString NoRightMessage(const QString& action);

// A server connection that broke (the network, the server restarted): asked of the server in one round trip when
// the connection still looks open. False on a file.
bool ServerConnectionLost(QSqlDatabase db);
// Opens a lost server connection again, as it was opened (the stored queries included); false with *error.
bool ReconnectToServer(QSqlDatabase db, QString* error);
// What the user is asked when a screen opens on a lost connection.
QString ConnectionLostQuestion();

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
