#pragma once
// The data on a PostgreSQL server instead of a file: the connection URL, the server's schema (translated from
// schema.sql, so that the file and the server keep one source), and what differs between the two engines.
// Nothing outside the store needs to know which engine it works on; these functions are for the store itself
// and for the commands that make or copy a whole database.
#include "store/DataFile.h"
#include "store/Engine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QString>
#include <QStringList>

#include <functional>

namespace pw {

// Where a server database is: postgresql://[user@]host[:port]/dbname[?key=value&...] (also postgres://, and
// the socket folder as ?host=/path). Options other than host, port, user and dbname go to the client library.
struct ServerAddress {
    QString host;  // a host name, an address, or a socket folder; empty: the client library's default
    int port = -1;
    QString database;
    QString user;             // empty: the client library's default (the login name)
    QStringList options;      // "key=value", for the client library (sslmode, connect_timeout, ...)
    QString display() const;  // the address as shown in messages: never a password
};

// Parses a server URL; false with *error (for the user) when it is malformed or carries a password.
bool ParseServerUrl(const QString& url, ServerAddress* out, QString* error);

// Asked for the server's password when the client library's password file has none: the question to show,
// and the password typed; false when the user gives none. The password is kept in memory for this process
// only (to open further connections to the same server), never written anywhere.
using ServerPasswordPrompt = std::function<bool(const QString& question, QString* password)>;
void SetServerPasswordPrompt(ServerPasswordPrompt prompt);

// Opens the connection to the server the URL names (the connection must use the QPSQL driver), asking for the
// password when needed. False with *error for the user: malformed URL, server unreachable, login refused, no
// such database. Session settings (lock timeout from the busy timeout) are made here.
bool ConnectToServer(QSqlDatabase& db, const QString& url, QString* error);

// The tables of the data, in the order schema.sql makes them, with their columns as the schema writes them
// (without the server's hidden key) and the AutoNumber key ("" for a table without one).
struct DataTable {
    QString name;
    QStringList columns;
    QString key;
};
const QList<DataTable>& DataTables();

// A column or table name as the schema writes it ("employeeno" → "EmployeeNo"); table (when known) decides
// between tables that write one name in different case (TEmployee.PY, TStyle.py). Names the schema does not
// know are returned as given.
QString SchemaCase(const QString& name, const QString& table = {});

// A result column's name as the program writes it (a server gives every unquoted name back in lower case):
// as the table's schema writes it (when the table is known), as an alias of the select ("… AS AllQuantity"),
// as the stored queries or the schema name it, else as any word of the select writes it.
QString ResultColumnCase(const QString& name, const QString& sql, const QString& table = {});

// The statements that make an empty server database ready: the citext extension, the tables (lower-case
// names, case-insensitive text, the same length checks, a hidden key "rowid" on tables without one),
// the indexes and the rows of the initial database.
QStringList ServerSchemaStatements();

// A statement of the data file's schema (CREATE TABLE, CREATE INDEX, as schema.sql writes it) as the server
// makes it: for the upgrade on opening, which adds tables the same way on both engines.
QString ServerSchemaStatement(const QString& fileStatement);

// Makes an empty server database ready (ServerSchemaStatements in one transaction). Refuses a database that
// already holds any of the program's tables. False with *error.
bool InitServerDatabase(QSqlDatabase db, QString* error);

// Whether the database at the URL can be reached and is one of this program (its tables and columns), read
// through a connection of its own; false with *message saying why not. Nothing is written.
bool CheckServerDatabase(const QString& url, QString* message);

// The server's own upkeep in place of a data file's compaction: VACUUM (ANALYZE) of the program's tables that
// the role may tidy (their owner's, the database owner's); the data stays as it is and nobody is kept off.
// *report says what was done, or that the server keeps itself in order when the role may tidy nothing.
// False with *report when the server could not be reached, the database is not one of this program (nothing is
// done then) or a table could not be tidied.
bool MaintainServerDatabase(const QString& url, QString* report);

// Whether the database checks the codes of scans and marks their coupons itself, with a key no role of the office
// may read (a server set up with docs/server-grants.sql): the scan then asks the server instead of reading the key.
bool ServerChecksScanCodes(const QSqlDatabase& db);

// Whether the connection's login is a kiosk's (工人查询, docs/server-grants.sql): it reads no table, only one
// worker's month through the server's function pw_kiosk_view. Opening such a database checks its columns only (the
// upgrade and the stored queries are for logins that read the tables).
bool ServerKioskOnly(const QSqlDatabase& db);

// The key the last INSERT of the connection made (the file's row id; on a server the key the insert returned
// when it was made by InsertGivingKey, else the identity's last value).
QVariant LastInsertKey(QSqlDatabase db, QSqlQuery& insert);

// An INSERT of one row made to give its key (keyColumn): on a server it returns it, so that LastInsertKey reads
// it without another round trip; on a file the statement stands as it is (the row id is at hand there).
QString InsertGivingKey(QSqlDatabase db, const QString& insert, const QString& keyColumn);

}  // namespace pw
