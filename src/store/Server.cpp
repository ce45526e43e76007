#include "store/Server.h"

#include "store/ClosedMonths.h"
#include "store/DataFile.h"
#include "store/DatabaseError.h"
#include "store/KeptStatement.h"
#include "store/RequiredColumns.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/SchemaText.h"
#include "store/Trail.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <algorithm>

#include <dlfcn.h>
#include <libpq-fe.h>

namespace pw {

namespace {

// The program does not link the client library (a start on a data file should not load it and what it needs);
// a server connection's driver plug-in has loaded it, and the few calls made on the driver's handle are looked
// up there.
void* clientLibraryCall(const char* name)
{
    static void* const lib = [] {
        void* l = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        return l ? l : dlopen("libpq.so.5", RTLD_LAZY);
    }();
    return lib ? dlsym(lib, name) : nullptr;
}

// Empty until SetServerPasswordPrompt is called; ConnectToServer then fails with the login message
// instead of asking.
ServerPasswordPrompt passwordPrompt;
// The key is the trimmed URL as typed, so two spellings of the same address are asked for
// separately. Entries are added only after a successful open.
QHash<QString, QString> passwordsGiven;  // by URL, for this process only

// The one lock writers take in turn (an advisory lock of the database, held to the end of the transaction).
constexpr qint64 WriteLockKey = 0x70774c6f636bLL;

// Where a connection's driver keeps the URL it was connected to.
constexpr char ServerUrlProperty[] = "pwServerUrl";
// Whether the database takes the writers' lock through its function pw_write_lock.
constexpr char WriteLockFunctionProperty[] = "pwWriteLockFunction";
// Whether the database checks scan codes itself, with a key kept from the roles (pw_scan_decode, pw_scan_mark).
constexpr char ScanFunctionsProperty[] = "pwScanFunctions";
// Whether the login is a kiosk's (docs/server-grants.sql): it reads no table, only a worker's month by the badge.
constexpr char KioskOnlyProperty[] = "pwKioskOnly";
// What the role may do: table (lower case) → bits of TableRight; and whether it may change many piece-work rows.
constexpr char RightsProperty[] = "pwRights";
constexpr char ChangeManyProperty[] = "pwChangeMany";
// When the server the connection reached had started (text of pg_postmaster_start_time()).
constexpr char ServerStartProperty[] = "pwServerStart";

// Shared by the two places a password can stand in a URL: before the "@" and in a "password="
// option.
QString refusedPasswordMessage()
{
    return QStringLiteral("数据库地址中不能写密码（设置以明文保存）。请把密码写进 PostgreSQL 的密码文件"
                          "（~/.pgpass，或环境变量 PGPASSFILE 指定的文件），或在打开时输入。");
}

// Options passed on to the client library; others are refused here with a clear message rather than by the
// library with its own.
const QStringList PassedOptions = {
    QStringLiteral("sslmode"),
    QStringLiteral("sslrootcert"),
    QStringLiteral("sslcert"),
    QStringLiteral("sslkey"),
    QStringLiteral("sslcrl"),
    QStringLiteral("connect_timeout"),
    QStringLiteral("application_name"),
    QStringLiteral("target_session_attrs"),
    QStringLiteral("keepalives"),
    QStringLiteral("keepalives_idle"),
    QStringLiteral("keepalives_interval"),
    QStringLiteral("keepalives_count"),
    QStringLiteral("tcp_user_timeout"),
    QStringLiteral("gssencmode"),
    QStringLiteral("channel_binding"),
    QStringLiteral("passfile"),
    QStringLiteral("krbsrvname"),
    QStringLiteral("service"),
};

}  // namespace

QString ServerAddress::display() const
{
    const bool socket = host.startsWith(QLatin1Char('/'));
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        s += user + QLatin1Char('@');
    if (!socket) {
        s += host;
        if (port > 0)
            s += QLatin1Char(':') + QString::number(port);
    }
    s += QLatin1Char('/') + database;
    if (socket) {
        s += QStringLiteral("?host=") + host;
        if (port > 0)
            s += QStringLiteral("&port=") + QString::number(port);
    }
    return s;
}

// Decides by the scheme alone, ignoring surrounding blanks and letter case; the rest of the
// address may still be refused by ParseServerUrl.
bool IsServerUrl(const QString& dataFile)
{
    const QString t = dataFile.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// Reads the parts before the "?" first and then the query items, so "host", "port", "user" and
// "dbname" in the query replace what stood earlier. *out is written only when the whole URL is
// accepted; on false it keeps its old value and *error, if given, holds the reason.
bool ParseServerUrl(const QString& url, ServerAddress* out, QString* error)
{
    const QString text = url.trimmed();
    const QUrl u(text, QUrl::StrictMode);
    // Shown in messages: what was typed, less any password.
    const QString shown = u.isValid() ? u.toDisplayString(QUrl::RemovePassword) : QStringLiteral("postgresql://…");
    auto bad = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("数据库地址“%1”无效：%2").arg(shown, why);
        return false;
    };
    if (!IsServerUrl(text))
        return bad(QStringLiteral("应以 postgresql:// 开头"));
    // user:password@ before anything else, so that no message shows the password.
    const QString authority = text.mid(text.indexOf(QLatin1String("://")) + 3)
                                  .section(QLatin1Char('/'), 0, 0)
                                  .section(QLatin1Char('?'), 0, 0);
    // Splits at the last "@" so that a port is not taken for a password: "ann:pw@db:5432" has
    // "ann:pw" before it and is refused, while "ann@db:5432" has just "ann" and passes. This works
    // on the raw text because it must also catch URLs that QUrl finds invalid.
    if (authority.contains(QLatin1Char('@')) && authority.section(QLatin1Char('@'), 0, -2).contains(QLatin1Char(':'))) {
        if (error)
            *error = refusedPasswordMessage();
        return false;
    }
    if (!u.isValid())
        return bad(QStringLiteral("格式不对（应为 postgresql://用户@主机:端口/数据库）"));
    ServerAddress a;
    a.host = u.host();
    // -1 stands for no port given, which display() leaves out and the driver takes as its default.
    a.port = u.port(-1);
    a.user = u.userName();
    a.database = u.path(QUrl::FullyDecoded);
    // The path comes with its leading slash: "/pay" becomes "pay".
    if (a.database.startsWith(QLatin1Char('/')))
        a.database.remove(0, 1);
    if (u.hasFragment())
        return bad(QStringLiteral("不能带“#”"));
    const auto items = QUrlQuery(u).queryItems(QUrl::FullyDecoded);
    // For the address parts a repeated key simply overwrites, so the last one counts; a repeated
    // pass-through option is added again.
    for (const auto& [key, value] : items) {
        if (key == QLatin1String("password")) {
            if (error)
                *error = refusedPasswordMessage();
            return false;
        }
        if (key == QLatin1String("host")) {
            a.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            a.port = value.toInt(&ok);
            if (!ok || a.port <= 0 || a.port > 65535)
                return bad(QStringLiteral("端口“%1”不对").arg(value));
        } else if (key == QLatin1String("user")) {
            a.user = value;
        } else if (key == QLatin1String("dbname")) {
            a.database = value;
        } else if (PassedOptions.contains(key)) {
            // ConnectToServer joins the options with ";", and the client library splits its
            // settings at blanks and reads quotes and backslashes specially. A value holding one
            // of these would be read as something other than one value.
            static const QRegularExpression plain(QStringLiteral("^[^\\s;'\"\\\\]+$"));
            if (!plain.match(value).hasMatch())
                return bad(QStringLiteral("选项 %1 的值“%2”不能含空格、引号或分号").arg(key, value));
            a.options << key + QLatin1Char('=') + value;
        } else {
            return bad(QStringLiteral("不认识的选项“%1”").arg(key));
        }
    }
    // Checked after the query items because "dbname" may supply or replace the name taken from the
    // path.
    if (a.database.isEmpty())
        return bad(QStringLiteral("缺少数据库名（…/数据库名）"));
    if (a.database.contains(QLatin1Char('/')))
        return bad(QStringLiteral("数据库名“%1”不对").arg(a.database));
    if (out)
        *out = a;
    return true;
}

void SetServerPasswordPrompt(ServerPasswordPrompt prompt)
{
    passwordPrompt = std::move(prompt);
}

// Goes by the driver name, so it also works on a connection that is not open yet.
bool IsServerConnection(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

namespace {

// Masks the password wherever the text repeats it. The empty check matters: replacing an empty
// string in Qt would insert the stars between all the characters.
QString scrub(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("******"));
    return text.trimmed();
}

// The client library's own wording when the server asks for a password and neither the settings
// nor a password file gave one. This is the case where asking the user helps even though no
// password has been tried.
bool wantsPassword(const QString& text)
{
    return text.contains(QLatin1String("no password supplied"));
}

// Recognises a refusal by its English wording. A text that matches none of these is reported by
// connectFailure as a server that cannot be reached, with the original answer appended.
bool loginRefused(const QString& text)
{
    return text.contains(QLatin1String("password authentication failed"))
           || text.contains(QLatin1String("authentication failed"))
           || text.contains(QLatin1String("no pg_hba.conf entry")) || wantsPassword(text)
           || (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist")))
           || text.contains(QLatin1String("not permitted to log in"))
           || text.contains(QLatin1String("permission denied for database"));
}

QString connectFailure(const ServerAddress& a, const QString& text)
{
    if (text.contains(QLatin1String("database \"")) && text.contains(QLatin1String("does not exist")))
        return QStringLiteral("数据库服务器上没有数据库“%1”（%2）。").arg(a.database, a.display());
    // The login is right, but it is no one's of this database (in neither of its groups).
    if (text.contains(QLatin1String("permission denied for database")))
        return QStringLiteral("没有权限连接数据库“%1”（%2）：这个用户不是这个数据库的会计或文员，请找服务器的管理员。")
            .arg(a.database, a.display());
    if (loginRefused(text))
        return QStringLiteral("数据库服务器拒绝了登录（%1）：用户名或密码不对，或这个用户不能连接这个数据库。"
                              "密码可写进 PostgreSQL 的密码文件（~/.pgpass）。服务器的回答：%2")
            .arg(a.display(), text);
    return QStringLiteral("无法连接数据库服务器（%1）：服务器没有运行、地址不对或网络不通。%2").arg(a.display(), text);
}

}  // namespace

bool ConnectToServer(QSqlDatabase& db, const QString& url, QString* error)
{
    ServerAddress a;
    if (!ParseServerUrl(url, &a, error))
        return false;
    QStringList options = a.options;
    if (!std::any_of(options.begin(), options.end(),
                     [](const QString& o) { return o.startsWith(QLatin1String("connect_timeout=")); }))
        options << QStringLiteral("connect_timeout=10");
    db.setHostName(a.host);
    db.setPort(a.port);
    db.setDatabaseName(a.database);
    db.setUserName(a.user);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    const QString key = url.trimmed();
    QString password = passwordsGiven.value(key);
    QString text;
    for (int attempt = 0;; ++attempt) {
        db.setPassword(password);
        const bool opened = db.open();
        db.setPassword(QString());  // the open connection keeps no copy in its settings
        if (opened)
            break;
        text = scrub(EngineErrorText(db.lastError()), password);
        const bool askAgain = wantsPassword(text) || (!password.isEmpty() && loginRefused(text));
        if (!askAgain || !passwordPrompt || attempt >= 3) {
            if (error)
                *error = connectFailure(a, text);
            return false;
        }
        QString typed;
        const QString question = password.isEmpty() ? QStringLiteral("数据库 %1 的密码：").arg(a.display())
                                                    : QStringLiteral("密码不对。数据库 %1 的密码：").arg(a.display());
        if (!passwordPrompt(question, &typed) || typed.isEmpty()) {
            if (error)
                *error = connectFailure(a, text);
            return false;
        }
        password = typed;
    }
    if (!password.isEmpty())
        passwordsGiven.insert(key, password);
    if (db.driver())
        db.driver()->setProperty(ServerUrlProperty, key);  // to open it again after a lost commit
    QSqlQuery q(db);
    const QStringList session = {
        QStringLiteral("SET client_min_messages = warning"),
        QStringLiteral("SET lock_timeout = %1").arg(DataFileBusyTimeout()),
    };
    for (const QString& sql : session) {
        if (!q.exec(sql)) {
            if (error)
                *error = scrub(DatabaseErrorText(q.lastError()), password);
            db.close();
            return false;
        }
    }
    // A database set up with the office's rights has its own writers' lock (docs/server-grants.sql), which every
    // program on it takes instead of the plain one.
    // And when the server started: a lost commit is told apart from a transaction id the server handed out again
    // after a restart.
    if (q.exec(QStringLiteral("SELECT to_regprocedure('public.pw_write_lock()') IS NOT NULL, "
                              "pg_postmaster_start_time()::text, "
                              "to_regprocedure('public.pw_scan_mark(text,bigint,text)') IS NOT NULL, "
                              "to_regprocedure('public.pw_end_idle_lockers()') IS NOT NULL"))
        && q.next() && db.driver()) {
        db.driver()->setProperty(WriteLockFunctionProperty, q.value(0).toBool());
        db.driver()->setProperty(ServerStartProperty, q.value(1).toString());
        db.driver()->setProperty(ScanFunctionsProperty, q.value(2).toBool());
        // A table another session locked and left standing would keep this one from reading: ended first.
        if (q.value(3).toBool())
            q.exec(QStringLiteral("SELECT pw_end_idle_lockers()"));
    }
    if (db.driver()
        && q.exec(
            QStringLiteral("SELECT CASE WHEN to_regprocedure('public.pw_kiosk_view(text,text)') IS NULL THEN false"
                           " ELSE has_function_privilege('public.pw_kiosk_view(text,text)', 'EXECUTE')"
                           " AND NOT has_table_privilege('public.ttasklist', 'SELECT') END"))
        && q.next())
        db.driver()->setProperty(KioskOnlyProperty, q.value(0).toBool());
    // The role's rights, once per connection: the screens say "没有权限" before asking anything.
    if (db.driver()
        && q.exec(QStringLiteral("SELECT c.relname::text, has_table_privilege(c.oid, 'SELECT'), "
                                 "has_table_privilege(c.oid, 'INSERT'), has_table_privilege(c.oid, 'UPDATE'), "
                                 "has_table_privilege(c.oid, 'DELETE') FROM pg_class c "
                                 "WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p')"))) {
        QVariantHash rights;
        while (q.next()) {
            int bits = 0;
            for (int i = 0; i < 4; ++i)
                if (q.value(1 + i).toBool())
                    bits |= 1 << i;
            rights.insert(q.value(0).toString(), bits);
        }
        db.driver()->setProperty(RightsProperty, rights);
        bool many = true;
        if (q.exec(QStringLiteral("SELECT to_regprocedure('public.pw_may_change_many()') IS NOT NULL")) && q.next()
            && q.value(0).toBool())
            many = q.exec(QStringLiteral("SELECT public.pw_may_change_many()")) && q.next() && q.value(0).toBool();
        db.driver()->setProperty(ChangeManyProperty, many);
    }
    return true;
}

// --- the schema ---------------------------------------------------------------------------------------------

namespace {

struct ParsedSchema {
    QList<DataTable> tables;
    QHash<QString, QString> anyCase;                    // lower → as first written
    QHash<QString, QHash<QString, QString>> tableCase;  // lower table → lower column → as written
};

// Built on the first call and kept for the life of the process, so references into it stay valid.
// The parsing goes line by line and relies on the schema text having one column per line, starting
// with its quoted name and an upper-case type.
const ParsedSchema& parsedSchema()
{
    static const ParsedSchema schema = [] {
        ParsedSchema s;
        static const QRegularExpression table(QStringLiteral("^\\s*CREATE TABLE \"([^\"]+)\""));
        // For a line such as "Color" VARCHAR(20) COLLATE NOCASE the groups are the name, the type
        // word VARCHAR and the rest. Lines that do not start with a quoted name, such as the
        // second half of a wrapped CHECK, do not match and are passed over.
        static const QRegularExpression column(QStringLiteral("^\\s*\"([^\"]+)\"\\s+([A-Z]+)(.*)$"));
        for (const QString& statement : SqlStatements(QString::fromUtf8(schematext::Schema))) {
            QStringList lines = statement.split(QLatin1Char('\n'));
            // The table pattern is anchored at the start of the statement, so a comment line above
            // CREATE TABLE would otherwise hide the table.
            lines.removeIf([](const QString& l) { return l.trimmed().startsWith(QLatin1String("--")); });
            const QString text = lines.join(QLatin1Char('\n'));
            const auto m = table.match(text);
            if (!m.hasMatch())
                continue;
            DataTable t;
            t.name = m.captured(1);
            // This insert overwrites, while the one for columns below does not, so where a table
            // and a column share a name in lower case the table's spelling wins.
            s.anyCase.insert(t.name.toLower(), t.name);
            auto& cases = s.tableCase[t.name.toLower()];
            for (const QString& line : lines) {
                const auto c = column.match(line);
                if (!c.hasMatch())
                    continue;
                const QString name = c.captured(1);
                t.columns << name;
                // Only a key declared on the column's own line is noticed; otherwise t.key stays
                // empty.
                if (c.captured(3).contains(QLatin1String("PRIMARY KEY")))
                    t.key = name;
                cases.insert(name.toLower(), name);
                if (!s.anyCase.contains(name.toLower()))
                    s.anyCase.insert(name.toLower(), name);
            }
            s.tables << t;
        }
        return s;
    }();
    return schema;
}

// Lower-cases the quoted names of a statement (tables, columns, indexes), but not the names of constraints:
// those carry the message a refused value gets.
QString lowerNames(const QString& statement)
{
    // The optional first group tells a constraint's name from other quoted names, and a doubled
    // quote counts as part of the name. In "Color" VARCHAR(20) CONSTRAINT "TBundle.Color …" CHECK
    // (length("Color") <= 20) both "Color" become "color" and the constraint's name stays as it
    // is.
    static const QRegularExpression quoted(QStringLiteral("(CONSTRAINT\\s+)?\"((?:[^\"]|\"\")*)\""));
    QString out;
    qsizetype last = 0;
    auto it = quoted.globalMatch(statement);
    while (it.hasNext()) {
        const auto m = it.next();
        out += statement.mid(last, m.capturedStart() - last);
        out += m.captured(1).isEmpty() ? QLatin1Char('"') + m.captured(2).toLower() + QLatin1Char('"') : m.captured(0);
        last = m.capturedEnd();
    }
    return out + statement.mid(last);
}

QString translate(QString statement)
{
    QStringList lines = statement.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& l) { return l.trimmed().startsWith(QLatin1String("--")); });
    statement = lines.join(QLatin1Char('\n'));
    // The file's triggers are the file's: a server guards closed months with its own (ClosedMonthGuardStatements).
    if (statement.trimmed().startsWith(QLatin1String("CREATE TRIGGER")))
        return {};
    static const QList<std::pair<QRegularExpression, QString>> types = {
        {QRegularExpression(QStringLiteral("\\bINTEGER PRIMARY KEY AUTOINCREMENT\\b")),
         QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")},
        {QRegularExpression(QStringLiteral("\\bVARCHAR\\(\\d+\\) COLLATE NOCASE\\b")), QStringLiteral("citext")},
        {QRegularExpression(QStringLiteral("\\bINTEGER\\b")), QStringLiteral("bigint")},
        {QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("double precision")},
        {QRegularExpression(QStringLiteral("\\bBOOLEAN\\b")), QStringLiteral("integer")},
        {QRegularExpression(QStringLiteral("\\bDATETIME\\b")), QStringLiteral("text")},
    };
    const bool createTable = statement.trimmed().startsWith(QLatin1String("CREATE TABLE"));
    if (createTable || statement.trimmed().startsWith(QLatin1String("CREATE INDEX")))
        for (const auto& [re, replacement] : types)
            statement.replace(re, replacement);
    statement = lowerNames(statement);
    // A table without a key of its own gets the hidden one the record engine writes by.
    if (createTable && !statement.contains(QLatin1String("PRIMARY KEY"))) {
        const qsizetype open = statement.indexOf(QLatin1Char('('));
        statement.insert(open + 1,
                         QStringLiteral("\n  \"rowid\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"));
    }
    return statement;
}

}  // namespace

const QList<DataTable>& DataTables()
{
    return parsedSchema().tables;
}

namespace {

// The column (in lower case) as the table writes it; empty when the table, or the column in it, is unknown.
QString columnOfTable(const QString& lower, const QString& table)
{
    const ParsedSchema& s = parsedSchema();
    const auto t = s.tableCase.constFind(table.toLower());
    return t != s.tableCase.constEnd() ? t->value(lower) : QString();
}

}  // namespace

// The given table's own spelling comes first, because the same column may be written differently
// in two tables. An empty or unknown table falls back to the spelling found anywhere in the
// schema, and an unknown name is returned as given.
QString SchemaCase(const QString& name, const QString& table)
{
    const QString lower = name.toLower();
    if (const QString inTable = columnOfTable(lower, table); !inTable.isEmpty())
        return inTable;
    return parsedSchema().anyCase.value(lower, name);
}

// Gives a result column the spelling the program expects after the server has folded it. The
// sources are tried from most to least specific: the table, an AS alias in the statement, the
// stored queries, the whole schema, and last a bare word of the statement. For "SELECT
// Sum(Quantity) AS Total" the column "total" comes back as "Total". A name that already has a
// capital was quoted and is left alone.
QString ResultColumnCase(const QString& name, const QString& sql, const QString& table)
{
    if (name != name.toLower())
        return name;
    // A column of the table as it writes it, even when that is lower case already (TProLib.py, not TEmployee.PY).
    if (const QString inTable = columnOfTable(name, table); !inTable.isEmpty())
        return inTable;
    static const QRegularExpression word(QStringLiteral("\\b(AS\\s+)?\"?([A-Za-z_][A-Za-z0-9_]*)\"?"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString anyWord;
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!m.captured(1).isEmpty())
            return m.captured(2);
        if (anyWord.isEmpty())
            anyWord = m.captured(2);
    }
    // Both lookups return the name unchanged when they do not know it, so an unchanged answer
    // means going on to the next source.
    const QString stored = StoredQueryColumnCase(name);
    if (stored != name)
        return stored;
    const QString known = SchemaCase(name);
    if (known != name)
        return known;
    return anyWord.isEmpty() ? name : anyWord;
}

QString ServerSchemaStatement(const QString& fileStatement)
{
    return translate(fileStatement);
}

QStringList ServerSchemaStatements()
{
    QStringList out{QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")};
    for (const char* script : {schematext::Schema, schematext::InitialRows})
        for (const QString& statement : SqlStatements(QString::fromUtf8(script))) {
            const QString t = translate(statement);
            if (!t.trimmed().isEmpty())
                out << t;
        }
    return out + ClosedMonthGuardStatements() + TrailServerStatements() + PriceGuardStatements();
}

// Creates the schema and the initial rows in a database that has none of the program's tables. The
// server can undo CREATE statements, so everything runs in one transaction and a failure part-way
// leaves nothing behind.
bool InitServerDatabase(QSqlDatabase db, QString* error)
{
    auto failWith = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!IsServerConnection(db))
        return failWith(QStringLiteral("不是数据库服务器的连接"));
    QSqlQuery q(db);
    QStringList present;
    for (const DataTable& t : DataTables()) {
        // to_regclass gives null for an unknown table instead of an error. The name is passed in
        // lower case because that is how translate creates the tables.
        q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
        q.addBindValue(t.name.toLower());
        if (!q.exec() || !q.next())
            return failWith(DatabaseErrorText(q.lastError()));
        if (q.value(0).toBool())
            present << t.name;
    }
    if (!present.isEmpty())
        return failWith(QStringLiteral("数据库中已有表 %1：只在空数据库上准备（未作改动）")
                            .arg(present.join(QStringLiteral("、"))));
    if (!q.exec(QStringLiteral("BEGIN")))
        return failWith(DatabaseErrorText(q.lastError()));
    for (const QString& statement : ServerSchemaStatements()) {
        if (!q.exec(statement)) {
            // The message is taken before the rollback, which runs on a query of its own so that q
            // is not reused in between.
            const QString text = DatabaseErrorText(q.lastError());
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return failWith(text + QStringLiteral("（未作改动）"));
        }
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString text = DatabaseErrorText(q.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return failWith(text);
    }
    return true;
}

// Opens a connection of its own, tests it and closes it again. The inner block ends db before
// CloseDataFile is called, because Qt requires that no copy of a connection is in use when it is
// removed.
bool CheckServerDatabase(const QString& url, QString* message)
{
    const QString name = QStringLiteral("pw_server_check");
    bool ok = false;
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        ok = ConnectToServer(db, url, &text) && CheckRequiredColumns(db, &text);
    }
    CloseDataFile(name);
    if (message)
        *message = text;
    return ok;
}

// Tidies the tables one at a time, each on its own, so tables finished before an error stay
// tidied. The report then carries the error alone; otherwise it names the number tidied and the
// tables skipped.
bool MaintainServerDatabase(const QString& url, QString* report)
{
    const QString name = QStringLiteral("pw_server_upkeep");
    bool ok = false;
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A database of another program is refused as on opening, not told that its tables cannot be tidied.
        if (ConnectToServer(db, url, &text) && CheckRequiredColumns(db, &text)) {
            QSqlQuery q(db);
            QStringList tidied, skipped;
            ok = true;
            for (const DataTable& t : DataTables()) {
                const QString table = t.name.toLower();
                // Asks beforehand whether the user may vacuum the table: as a member of the role
                // owning the table or the database, or as a superuser. VACUUM itself only warns
                // and passes over a table it may not touch, which would be counted here as tidied.
                // No row or a null answer counts as not allowed.
                q.prepare(QStringLiteral(
                    "SELECT pg_has_role(c.relowner, 'MEMBER') OR pg_has_role(d.datdba, 'MEMBER') "
                    "OR (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) "
                    "FROM pg_class c, pg_database d WHERE c.oid = to_regclass(?) AND d.datname = current_database()"));
                q.addBindValue(table);
                if (!q.exec()) {
                    text = DatabaseErrorText(q.lastError());
                    ok = false;
                    break;
                }
                if (!q.next() || !q.value(0).toBool()) {
                    skipped << t.name;
                    continue;
                }
                // Ends the permission query's result before the same object runs the VACUUM.
                q.finish();
                // Not in a transaction and not prepared: the server runs VACUUM only so.
                if (!q.exec(QStringLiteral("VACUUM (ANALYZE) %1").arg(table))) {
                    text = DatabaseErrorText(q.lastError());
                    ok = false;
                    break;
                }
                tidied << t.name;
            }
            if (ok && tidied.isEmpty())
                text = QStringLiteral("数据库用户不能整理这些表（只有表或数据库的所有者可以）。数据库服务器会自己定期"
                                      "整理（autovacuum），这里不需要压缩；数据没有改动。");
            else if (ok)
                text = QStringLiteral("处理完毕! 已整理数据库服务器上的 %1 张表（VACUUM ANALYZE）：数据不变，"
                                      "空出的空间由服务器再用，查询的统计已更新。")
                           .arg(tidied.size())
                       + (skipped.isEmpty() ? QString()
                                            : QStringLiteral("没有权限整理的表（由服务器自己整理）：%1。")
                                                  .arg(skipped.join(QStringLiteral("、"))));
        }
    }
    CloseDataFile(name);
    if (report)
        *report = text;
    return ok;
}

bool RoleMay(const QSqlDatabase& db, const QString& table, TableRight right)
{
    if (!IsServerConnection(db) || !db.driver())
        return true;
    const QVariantHash rights = db.driver()->property(RightsProperty).toHash();
    const auto it = rights.constFind(table.toLower());
    return it == rights.constEnd() || (it->toInt() & (1 << int(right)));
}

bool RoleMayChangeMany(const QSqlDatabase& db)
{
    if (!IsServerConnection(db) || !db.driver())
        return true;
    const QVariant many = db.driver()->property(ChangeManyProperty);
    return !many.isValid() || many.toBool();
}

QString NoRightMessage(const QString& action)
{
    return QStringLiteral("没有权限%1：这个数据库用户不能做这项操作（由服务器的管理员分配权限）。").arg(action);
}

bool ServerKioskOnly(const QSqlDatabase& db)
{
    return IsServerConnection(db) && db.driver() && db.driver()->property(KioskOnlyProperty).toBool();
}

bool ServerChecksScanCodes(const QSqlDatabase& db)
{
    return IsServerConnection(db) && db.driver() && db.driver()->property(ScanFunctionsProperty).toBool();
}

// Call this right after the insert has run. With the RETURNING clause from InsertGivingKey the
// insert yields a row and counts as a select, so the key is read from it, which also moves the
// query onto that row. Without the clause lastval() is asked, which gives the session's latest
// sequence value, so another insert in between, even one by a trigger, would change the answer.
QVariant LastInsertKey(QSqlDatabase db, QSqlQuery& insert)
{
    if (!IsServerConnection(db))
        return insert.lastInsertId();
    if (insert.isSelect())
        return insert.next() ? insert.value(0) : QVariant();
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT lastval()")) && q.next() ? q.value(0) : QVariant();
}

// The counterpart of LastInsertKey: "INSERT INTO T(A) VALUES (?)" gets " RETURNING KeyID" added on
// a server, while a data file gets the statement unchanged and reports the key through the driver.
QString InsertGivingKey(QSqlDatabase db, const QString& insert, const QString& keyColumn)
{
    return IsServerConnection(db) ? insert + QStringLiteral(" RETURNING ") + keyColumn : insert;
}

// --- transactions -------------------------------------------------------------------------------------------

bool ServerInTransaction(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    if (!conn)
        return false;
    using Status = PGTransactionStatusType (*)(const PGconn*);
    static const auto status = reinterpret_cast<Status>(clientLibraryCall("PQtransactionStatus"));
    // Without the call the state is unknown: taken as inside a transaction, so no caller starts a second one.
    return !status || status(conn) != PQTRANS_IDLE;
}

bool BeginServerWriteTransaction(QSqlDatabase db, QSqlError* error, qint64* transactionId)
{
    // Two statements: the driver reports only the first result of a statement list, so a lock that timed out
    // after BEGIN would pass unseen. The transaction's id comes with the lock, in the same round trip.
    if (!db.isOpen()) {  // the driver closes a connection it lost
        if (error)
            *error = QSqlError(QStringLiteral("no connection to the server"), {}, QSqlError::ConnectionError);
        return false;
    }
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("BEGIN"))) {
        const bool function = db.driver() && db.driver()->property(WriteLockFunctionProperty).toBool();
        const QString lock = function ? QStringLiteral("pw_write_lock()")
                                      : QStringLiteral("pg_advisory_xact_lock(%1)").arg(WriteLockKey);
        if (q.exec(QStringLiteral("SELECT %1, txid_current()").arg(lock))) {
            if (transactionId)
                *transactionId = q.next() ? q.value(1).toLongLong() : 0;
            return true;
        }
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    }
    if (error)
        *error = q.lastError();
    return false;
}

// --- a commit whose answer was lost ---------------------------------------------------------------------

namespace {

int settleWindowMs = 20000;
std::function<void(QSqlDatabase)> commitHook;

bool connectionBroken(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return true;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    using Status = ConnStatusType (*)(const PGconn*);
    static const auto status = reinterpret_cast<Status>(clientLibraryCall("PQstatus"));
    return !conn || !status || status(conn) != CONNECTION_OK;
}

// The connection opened again the way it was opened; false when the server cannot be reached (yet).
bool reopen(QSqlDatabase db, const QString& url)
{
    QString text;
    if (!DataFileOf(db).isEmpty())
        return OpenDataFile(url, db.connectionName(), &text);
    db.close();
    return ConnectToServer(db, url, &text);
}

}  // namespace

bool ServerConnectionLost(QSqlDatabase db)
{
    if (!IsServerConnection(db))
        return false;
    if (!db.isOpen() || connectionBroken(db))
        return true;
    QSqlQuery q(db);
    return !q.exec(QStringLiteral("SELECT 1")) && (IsConnectionLost(q.lastError()) || connectionBroken(db));
}

bool ReconnectToServer(QSqlDatabase db, QString* error)
{
    const QString url = db.driver() ? db.driver()->property(ServerUrlProperty).toString() : QString();
    QString text;
    if (url.isEmpty())
        text = QStringLiteral("不知道数据库服务器的地址，请重新打开程序。");
    else if (!DataFileOf(db).isEmpty() ? OpenDataFile(url, db.connectionName(), &text)
                                       : (db.close(), ConnectToServer(db, url, &text)))
        return true;
    if (error)
        *error = text;
    return false;
}

QString ConnectionLostQuestion()
{
    return QStringLiteral("与数据库服务器的连接已断开（网络不通，或服务器重新启动过），这个窗口现在打不开。"
                          "要重新连接服务器吗？");
}

QString LostCommitSavedNote()
{
    return QStringLiteral("与数据库服务器的连接在保存时断开了；重新连接后，服务器确认这次已经保存。");
}

QString LostCommitNotSavedMessage()
{
    return QStringLiteral("与数据库服务器的连接在保存时断开了；重新连接后，服务器确认这次没有保存"
                          "（没有写入一半的数据），可以重新输入。");
}

QString LostCommitUnknownMessage()
{
    return QStringLiteral("与数据库服务器的连接在保存时断开了，而服务器现在连不上，无法确认这次是否已经保存。"
                          "请不要马上重新输入：等服务器恢复后重新打开程序（或刷新），查看这条记录是否已经在了，"
                          "不在时再输入。");
}

void SetLostCommitSettleWindow(int milliseconds)
{
    settleWindowMs = milliseconds;
}

void SetServerCommitHook(std::function<void(QSqlDatabase)> hook)
{
    commitHook = std::move(hook);
}

ServerCommit CommitServerTransaction(QSqlDatabase db, qint64 transactionId, QString* error, QString* note)
{
    if (commitHook)
        commitHook(db);
    QSqlError lost;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("COMMIT")))
            return ServerCommit::Committed;
        lost = q.lastError();
    }
    if (!IsConnectionLost(lost) && !connectionBroken(db)) {
        if (error)
            *error = DatabaseErrorText(lost);  // refused by the server: it took nothing
        return ServerCommit::NotCommitted;
    }
    // The COMMIT may have reached the server and taken effect. Ask it, on the connection opened again.
    const QString url = db.driver() ? db.driver()->property(ServerUrlProperty).toString() : QString();
    const QString started = db.driver() ? db.driver()->property(ServerStartProperty).toString() : QString();
    ForgetKeptStatements(db.connectionName());  // they were prepared on the lost session
    if (!url.isEmpty() && transactionId > 0 && !started.isEmpty()) {
        const QDeadlineTimer deadline(settleWindowMs);
        for (;;) {
            if (reopen(db, url)) {
                QSqlQuery q(db);
                const bool restarted = db.driver()->property(ServerStartProperty).toString() != started;
                q.prepare(QStringLiteral("SELECT txid_status(?)"));
                q.addBindValue(transactionId);
                QString status;
                if (q.exec() && q.next())
                    status = q.value(0).toString();  // NULL (too old to tell): unknown
                else if (q.lastError().databaseText().contains(QLatin1String("in the future")))
                    status = QStringLiteral("future");
                else
                    status = QStringLiteral("retry");
                // After a restart the id of a transaction whose commit never reached the log may have been handed
                // out again (a commit that reached the log keeps its id): it was not ours when it is "in progress"
                // (our session is gone) or beyond the ids the server knows; "committed" is ours only when that
                // commit is older than the restart, which the server's commit times tell (track_commit_timestamp).
                if (restarted && (status == QLatin1String("in progress") || status == QLatin1String("future")))
                    status = QStringLiteral("aborted");
                if (restarted && status == QLatin1String("committed")) {
                    q.prepare(
                        QStringLiteral("SELECT pg_xact_commit_timestamp((?)::text::xid) < pg_postmaster_start_time()"));
                    q.addBindValue(transactionId % (qint64(1) << 32));
                    if (!q.exec() || !q.next() || q.value(0).isNull())
                        status = QStringLiteral("unknown");
                    else if (!q.value(0).toBool())
                        status = QStringLiteral("aborted");
                }
                if (status == QLatin1String("committed")) {
                    if (note)
                        *note = LostCommitSavedNote();
                    return ServerCommit::CommittedAfterLoss;
                }
                if (status == QLatin1String("aborted")) {
                    if (error)
                        *error = LostCommitNotSavedMessage();
                    return ServerCommit::NotCommitted;
                }
                // "in progress": the old session is still on the server (a network cut, not a stopped server)
                // until it notices; "retry": the connection went again. Anything else cannot be told.
                if (status != QLatin1String("in progress") && status != QLatin1String("retry"))
                    break;
            }
            if (deadline.hasExpired())
                break;
            QThread::msleep(200);
        }
    }
    if (error)
        *error = LostCommitUnknownMessage();
    return ServerCommit::Unknown;
}

}  // namespace pw
