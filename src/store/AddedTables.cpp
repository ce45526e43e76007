/*
 * Adds the tables a database lacks by running the schema script's own CREATE statements.
 * AddMissingTables first probes without a savepoint; only when something is missing or unclear
 * does it open one, probe again and run what TableStatements picks from the script. A failure
 * returns before the commit.
 */
#include "store/AddedTables.h"

#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/SchemaText.h"
#include "store/Server.h"
#include "store/SqlText.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

namespace {

// *ok tells an absent table from a catalogue that could not be read; both return false.
bool hasTable(QSqlDatabase& db, const QString& table, bool* ok)
{
    QSqlQuery probe(db);
    *ok = true;
    if (IsServerConnection(db)) {
        // A failing probe would abort the server's transaction: its catalogue is asked instead.
        probe.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
        probe.addBindValue(table.toLower());
        *ok = probe.exec() && probe.next();
        return *ok && probe.value(0).toBool();
    }
    probe.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    probe.addBindValue(table);
    *ok = probe.exec();
    return *ok && probe.next();
}

}  // namespace

QStringList TableStatements(const QString& table)
{
    // The one group captures the table in both forms: CREATE TABLE "T" and CREATE INDEX "I" ON "T"
    // both give T.
    static const QRegularExpression target(
        QStringLiteral("^\\s*CREATE\\s+(?:TABLE|(?:UNIQUE\\s+)?INDEX\\s+\"[^\"]+\"\\s+ON)\\s+\"([^\"]+)\""));
    QStringList out;
    for (const QString& statement : SqlStatements(QString::fromUtf8(schematext::Schema))) {
        QStringList lines = statement.split(QLatin1Char('\n'));
        // Comment lines in front of a statement would keep the anchored pattern from matching.
        lines.removeIf([](const QString& l) { return l.trimmed().startsWith(QLatin1String("--")); });
        const QString text = lines.join(QLatin1Char('\n')).trimmed();
        const QRegularExpressionMatch m = target.match(text);
        if (m.hasMatch() && m.captured(1) == table)
            out << text;
    }
    return out;
}

bool AddMissingTables(QSqlDatabase db, const QStringList& tables, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    bool ok = true;
    bool all = true;
    for (const QString& t : tables) {
        // Probing stops at the first missing table, which is enough to need the second pass.
        all = all && hasTable(db, t, &ok);
        if (!ok)
            break;
    }
    // The usual case at opening ends here without a savepoint. A failed probe goes on and is
    // reported below if it fails again.
    if (all && ok)
        return true;
    Savepoint sp(db, QStringLiteral("pw_add_tables"));
    if (!sp.isActive())
        return fail(sp.error());
    for (const QString& t : tables) {
        const bool present = hasTable(db, t, &ok);
        if (!ok)
            return fail(QStringLiteral("无法读取数据库的表目录"));
        if (present)
            continue;
        for (QString statement : TableStatements(t)) {
            // A second program making the same table meanwhile is no failure.
            statement.replace(QRegularExpression(QStringLiteral("^CREATE (TABLE|UNIQUE INDEX|INDEX) ")),
                              QStringLiteral("CREATE \\1 IF NOT EXISTS "));
            QSqlQuery q(db);
            // The script is written for the data file, so a server gets each statement translated.
            if (!q.exec(IsServerConnection(db) ? ServerSchemaStatement(statement) : statement))
                return fail(EngineErrorText(q.lastError()));
        }
    }
    if (!sp.commit())
        return fail(sp.error());
    return true;
}

}  // namespace pw
