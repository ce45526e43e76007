#pragma once
// Helpers of the store, settings and command-line tests (header only; not a test of its own).
#include "TestSql.h"
#include "store/DataFile.h"
#include "store/Schema.h"
#include "store/Server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace storetest {

inline QByteArray fileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The statement helpers are the shared ones.
using pwtest::exec;
using pwtest::failure;
using pwtest::scalar;

// Column names of a table or view, in order, as the schema and the stored queries write them (a server keeps
// every name in lower case; its hidden key "rowid" is left out). Empty when there is no such table or view.
inline QStringList columns(QSqlDatabase db, const QString& table)
{
    QStringList names;
    if (pw::IsServerConnection(db)) {
        const bool view = pw::StoredQueryNames().contains(table, Qt::CaseInsensitive);
        QSqlQuery q = exec(db,
                           QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(lower(?)) "
                                          "AND attnum > 0 AND NOT attisdropped AND attname <> 'rowid' ORDER BY attnum"),
                           {table});
        while (q.next()) {
            const QString name = q.value(0).toString();
            names << (view ? pw::StoredQueryColumnCase(name) : pw::SchemaCase(name, table));
        }
        return names;
    }
    QSqlQuery q = exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// A plain connection to a data file or server database, without the upgrade and the views.
inline QSqlDatabase rawConnection(const QString& path, const QString& name)
{
    if (pw::IsServerUrl(path)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        QString error;
        if (!pw::ConnectToServer(db, path, &error))
            qWarning("%s", qPrintable(error));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    return db;
}

// The definitions of the tables (all, or the named ones) with their columns and indexes as one text, to see
// that nothing in them changed or that two databases define them alike.
inline QString schemaText(QSqlDatabase db, const QStringList& tables = {})
{
    QStringList lower;
    for (const QString& t : tables)
        lower << QLatin1Char('\'') + t.toLower() + QLatin1Char('\'');
    if (!pw::IsServerConnection(db))
        return scalar(db,
                      // The engine's statistics are no definition of the program's tables.
                      QStringLiteral("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master"
                                     " WHERE name NOT LIKE 'sqlite_stat%' %1 ORDER BY name)")
                          .arg(tables.isEmpty()
                                   ? QString()
                                   : QStringLiteral("AND lower(tbl_name) IN (%1)").arg(lower.join(QLatin1Char(',')))))
            .toString();
    const auto only = [&](const char* column) {
        return tables.isEmpty()
                   ? QString()
                   : QStringLiteral(" AND %1 IN (%2)").arg(QLatin1String(column), lower.join(QLatin1Char(',')));
    };
    return scalar(db,
                  QStringLiteral("SELECT string_agg(c.table_name || '.' || c.column_name || ' ' || c.data_type "
                                 "|| coalesce(c.column_default, ''), ';' ORDER BY c.table_name, c.ordinal_position) "
                                 "|| '|' || (SELECT string_agg(indexdef, ';' ORDER BY indexname) FROM pg_indexes "
                                 "WHERE schemaname = 'public'%1) "
                                 "FROM information_schema.columns c WHERE c.table_schema = 'public'%2")
                      .arg(only("tablename"), only("c.table_name")))
        .toString();
}

inline void dropConnection(const QString& name)
{
    pw::CloseDataFile(name);
}

// While alive, the process (as root) no longer overrides file permissions, so that read-only files and folders
// are read-only to it too. permissionsEnforced() tells whether that worked (or was not needed).
class PermissionsEnforced {
public:
    PermissionsEnforced()
    {
#ifdef Q_OS_LINUX
        if (geteuid() != 0)
            return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
#endif
    }
    ~PermissionsEnforced()
    {
#ifdef Q_OS_LINUX
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
#endif
    }
    // Whether a read-only file really cannot be opened for writing now.
    static bool readOnlyHolds(const QString& readOnlyFile)
    {
        QFile f(readOnlyFile);
        return !f.open(QIODevice::ReadWrite);
    }

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
#endif
    bool dropped_ = false;
};

}  // namespace storetest
