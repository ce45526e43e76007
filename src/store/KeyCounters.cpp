/*
 * Carries the last-used AutoNumber keys between databases as a map of table name to counter that
 * means the same on either engine. Reading fills the map from SQLite's own catalog or from the
 * server's sequences. Writing first reads the target's counters, to learn which tables have one
 * and how they are spelled there, then sets the requested ones table by table. It stops at the
 * first failure, with the tables before it already set.
 */
#include "store/KeyCounters.h"

#include "store/DatabaseError.h"
#include "store/Engine.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace pw {

namespace {

// Server: every column filled from a sequence, but the hidden key of the tables that have none of their own.
const char* ServerKeyColumns = "select table_name, column_name from information_schema.columns"
                               " where table_schema = current_schema()"
                               " and (is_identity = 'YES' or column_default like 'nextval(%')"
                               " and column_name <> 'rowid'";

// Returns false in every case, so a caller can report and leave in one statement.
bool failed(const QSqlQuery& q, QString* error)
{
    if (error)
        *error = DatabaseErrorText(q.lastError());
    return false;
}

}  // namespace

QString SqlName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    // A quote inside the name is doubled: 1 becomes "1", and a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

bool ReadKeyCounters(QSqlDatabase db, QMap<QString, qint64>* counters, QString* error)
{
    counters->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!IsServerConnection(db)) {
        // A table whose counter never moved has no row: its counter is 0.
        if (!q.exec(QStringLiteral("select name from sqlite_master where type = 'table'"
                                   " and sql like '%AUTOINCREMENT%'")))
            return failed(q, error);
        while (q.next())
            counters->insert(q.value(0).toString(), 0);
        // Runs second because insert replaces the zeros put in above with the counters that have
        // moved.
        if (!q.exec(QStringLiteral("select name, seq from sqlite_sequence")))
            return failed(q, error);
        while (q.next())
            counters->insert(q.value(0).toString(), q.value(1).toLongLong());
        return true;
    }
    if (!q.exec(QString::fromLatin1(ServerKeyColumns)))
        return failed(q, error);
    // Read to the end before the per-table queries start: on a server, another query on the same
    // connection can cut off a forward-only result.
    QList<QPair<QString, QString>> keys;
    while (q.next())
        keys.append({q.value(0).toString(), q.value(1).toString()});
    for (const auto& [table, column] : keys) {
        QSqlQuery last(db);
        // The last value is null while a sequence has handed out nothing; coalesce makes that the
        // same 0 a file reports.
        last.prepare(
            QStringLiteral("select coalesce(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), 0)"));
        last.addBindValue(table);
        last.addBindValue(column);
        if (!last.exec() || !last.next())
            return failed(last, error);
        counters->insert(table, last.value(0).toLongLong());
    }
    return true;
}

bool WriteKeyCounters(QSqlDatabase db, const QMap<QString, qint64>& counters, QString* error)
{
    QMap<QString, qint64> present;
    if (!ReadKeyCounters(db, &present, error))
        return false;
    // Lower-cased name to the target's own spelling, so TStyle from a file finds tstyle on a
    // server.
    QMap<QString, QString> byFoldedName;
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        byFoldedName.insert(it.key().toLower(), it.key());
    QMap<QString, QString> serverColumns;
    if (IsServerConnection(db)) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(ServerKeyColumns)))
            return failed(q, error);
        while (q.next())
            serverColumns.insert(q.value(0).toString(), q.value(1).toString());
    }
    for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
        const QString table = byFoldedName.value(it.key().toLower());
        // An unknown table ends the write even when its counter is 0.
        if (table.isEmpty()) {
            if (error)
                *error = QStringLiteral("表 %1 没有自动编号的计数").arg(it.key());
            return false;
        }
        QSqlQuery q(db);
        if (!IsServerConnection(db)) {
            // sqlite_sequence has no unique key on name, so an insert alone could leave two rows
            // for one table.
            q.prepare(QStringLiteral("delete from sqlite_sequence where name = ?"));
            q.addBindValue(table);
            if (!q.exec())
                return failed(q, error);
            // No row already means 0, as for a table never inserted into.
            if (it.value() == 0)
                continue;
            q.prepare(QStringLiteral("insert into sqlite_sequence (name, seq) values (?, ?)"));
            q.addBindValue(table);
            q.addBindValue(it.value());
        } else {
            // A sequence starts at 1: a counter of 0 is "1, not yet handed out".
            q.prepare(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), ?, ?)"));
            q.addBindValue(table);
            q.addBindValue(serverColumns.value(table));
            // In a sequence counting by one, 57 is set as (57, true) and the next key is 58; 0 is
            // set as (1, false) and the next key is 1.
            q.addBindValue(qMax<qint64>(it.value(), 1));
            q.addBindValue(it.value() > 0);
        }
        if (!q.exec())
            return failed(q, error);
    }
    return true;
}

}  // namespace pw
