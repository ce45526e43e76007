/*
 * Runs the SQL of the tests themselves and turns a statement that goes wrong into a failure
 * located at the caller's line. The reading helpers share exec(): it reports the error, and they
 * then find no row in the query it returns. failure() stays outside that path and hands the error
 * back. refuse() and allowAgain() work as a pair through a trigger name made from the table's, so
 * a table holds one refusal at a time. StatementLog hooks SQLite's trace and later asks the same
 * handle for plans, so the connection has to stay open while a log lives.
 */
#include "TestSql.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QtTest>
#include <sqlite3.h>

namespace pwtest {

namespace {

// qFail() only records the failure and returns, so the helpers run on after it and still need
// something to return; qFatal() ends the process.
void failed(const QString& what, const QString& sql, const QString& why, const std::source_location& where)
{
    // The three texts go in with one arg() call, so a %1 inside the SQL is not taken for a
    // placeholder.
    const QByteArray message = QStringLiteral("%1: %2 (%3)").arg(what, sql, why).toUtf8();
    if (QTest::currentTestFunction())
        QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    else
        qFatal("%s:%d: %s", where.file_name(), int(where.line()), message.constData());
}

}  // namespace

QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QSqlQuery q(db);
    // Without parameters the statement runs as it stands: a server prepares no schema change (DROP, ALTER).
    bool ok = params.isEmpty() ? q.exec(sql) : q.prepare(sql);
    // A failed prepare skips binding and running, which leaves its own message in lastError() for
    // the report below.
    if (ok && !params.isEmpty()) {
        for (const QVariant& p : params)
            q.addBindValue(p);
        ok = q.exec();
    }
    if (!ok)
        failed(QStringLiteral("statement failed"), sql, q.lastError().text(), where);
    return q;
}

QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QSqlQuery q = exec(db, sql, params, where);
    if (q.next())
        return q.value(0);
    // An inactive query means exec() has already reported the error; only a statement that ran and
    // gave no row is reported here.
    if (q.isActive())
        failed(QStringLiteral("no row"), sql, QStringLiteral("one was expected"), where);
    return {};
}

// Gives 0 when the driver has no id to report, as after a failed statement.
qint64 insert(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    return exec(db, sql, params, where).lastInsertId().toLongLong();
}

// Table and condition are pasted into the text, not bound, so the caller quotes any values:
// "TItem" with "ID > 1" runs SELECT count(*) FROM TItem WHERE ID > 1.
int count(QSqlDatabase db, const QString& table, const QString& where, std::source_location caller)
{
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT count(*) FROM ") + table
                           + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                       {}, caller);
    return q.next() ? q.value(0).toInt() : -1;
}

QVariantList row(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QVariantList out;
    QSqlQuery q = exec(db, sql, params, where);
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i);
    return out;
}

QVariantList column(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QVariantList out;
    QSqlQuery q = exec(db, sql, params, where);
    while (q.next())
        out << q.value(0);
    return out;
}

QList<QVariantList> rows(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QList<QVariantList> out;
    QSqlQuery q = exec(db, sql, params, where);
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

namespace {

bool onServerEngine(const QSqlDatabase& db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

// Runs a statement as it stands (a server prepares no schema change).
void run(QSqlDatabase db, const QString& sql, const std::source_location& where)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        failed(QStringLiteral("statement failed"), sql, q.lastError().text(), where);
}

// Lower-casing makes both halves of the pair agree however the table is spelled: "TItem" and
// "titem" both give pwtest_refuse_titem.
QString refusalName(const QString& table)
{
    return QStringLiteral("pwtest_refuse_") + table.toLower();
}

}  // namespace

void refuse(QSqlDatabase db, const QString& event, const QString& table, const QString& message,
            const QString& condition, std::source_location where)
{
    const QString name = refusalName(table);
    QString quoted = message;
    // The message ends up inside an SQL string literal on both engines, so its quotes are doubled:
    // can't becomes can''t.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString when = condition.isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(condition);
    if (onServerEngine(db)) {
        // The function comes first because the trigger below names it.
        run(db,
            QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                           "$f$BEGIN RAISE EXCEPTION '%2'; END$f$")
                .arg(name, quoted),
            where);
        run(db,
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW%4 EXECUTE FUNCTION %1()")
                .arg(name, event, table, when),
            where);
        return;
    }
    // A temp trigger belongs to this connection, so the data file's own schema stays as it was and
    // other connections are not refused.
    run(db,
        QStringLiteral(
            "CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 FOR EACH ROW%4 BEGIN SELECT raise(abort, '%5'); END")
            .arg(name, event, table, when, quoted),
        where);
}

void allowAgain(QSqlDatabase db, const QString& table, std::source_location where)
{
    const QString name = refusalName(table);
    if (onServerEngine(db)) {
        // The trigger goes first: PostgreSQL does not drop a function that a trigger still depends
        // on.
        run(db, QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table), where);
        run(db, QStringLiteral("DROP FUNCTION %1()").arg(name), where);
        return;
    }
    run(db, QStringLiteral("DROP TRIGGER temp.%1").arg(name), where);
}

// Runs the statement itself instead of calling exec(), which would fail the test for the very
// error expected here.
QString failure(QSqlDatabase db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db);
    if (params.isEmpty())
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (q.exec())
        return {};
    return q.lastError().databaseText();
}

StatementLog::StatementLog(QSqlDatabase db) : db_(db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // The cast below is valid only for a handle of exactly this type; with another driver handle_
    // stays null and the constructor ends the run.
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        handle_ = *static_cast<sqlite3* const*>(v.constData());
    // SQLite keeps one trace callback per connection, so a second log on the same connection would
    // replace the first. It also keeps the address of this object.
    if (!handle_
        || sqlite3_trace_v2(static_cast<sqlite3*>(handle_), SQLITE_TRACE_STMT, &StatementLog::traced, this)
               != SQLITE_OK)
        qFatal("no statement trace on connection %s", qPrintable(db.connectionName()));
}

StatementLog::~StatementLog()
{
    // Without this SQLite would go on calling traced() with the address of a destroyed log.
    sqlite3_trace_v2(static_cast<sqlite3*>(handle_), 0, nullptr, nullptr);
}

int StatementLog::traced(unsigned type, void* self, void* statement, void*)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    // This is the text as prepared, with its parameter marks, so one statement run with ten
    // different values is logged once.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    auto* log = static_cast<StatementLog*>(self);
    const QString text = QString::fromUtf8(sql ? sql : "");
    if (!text.isEmpty() && !log->statements_.contains(text))
        log->statements_ << text;
    return 0;
}

QStringList StatementLog::plans() const
{
    // Through the engine itself: the statements are as it saw them, with its own parameter marks.
    auto* handle = static_cast<sqlite3*>(handle_);
    QStringList out;
    for (const QString& sql : statements_) {
        QString plan = sql;
        sqlite3_stmt* explain = nullptr;
        const QByteArray text = "EXPLAIN QUERY PLAN " + sql.toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &explain, nullptr) != SQLITE_OK) {
            // A statement that cannot be explained keeps its entry with the reason, so the list
            // still matches statements() one to one.
            plan += QStringLiteral("\n  (no plan: %1)").arg(QString::fromUtf8(sqlite3_errmsg(handle)));
        } else {
            // Column 3 of EXPLAIN QUERY PLAN holds the readable description of the step.
            while (sqlite3_step(explain) == SQLITE_ROW)
                plan += QStringLiteral("\n  ")
                        + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
        }
        // Finalizing null does nothing, so this also covers the failed prepare.
        sqlite3_finalize(explain);
        out << plan;
    }
    return out;
}

// Asks for the plans afresh on each call. The pattern is searched in the whole entry, which begins
// with the statement's own text.
bool StatementLog::planned(const QString& stepPattern) const
{
    const QRegularExpression step(stepPattern);
    for (const QString& plan : plans())
        if (step.match(plan).hasMatch())
            return true;
    return false;
}

}  // namespace pwtest
