#pragma once
// A test's own statements on a connection: making its rows and reading back what the code under test stored.
// A statement that fails fails the running test, naming the statement, the database's message and the calling
// line (outside a test function it ends the run), so a fixture that was not made never passes for an empty result.
// A statement that must fail goes through failure() instead.
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <source_location>

namespace pwtest {

// Runs one statement with params bound in order; a result is positioned before its first row.
QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& params = {},
               std::source_location where = std::source_location::current());

// The first column of the first row. No row at all fails the test too, so an absent row never passes for NULL:
// row() or count() tell whether there is one.
QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& params = {},
                std::source_location where = std::source_location::current());

// Runs an INSERT and returns the new row's id.
qint64 insert(QSqlDatabase db, const QString& sql, const QVariantList& params = {},
              std::source_location where = std::source_location::current());

// The rows of a table or view, only those matching the condition when one is given; -1 when the count failed.
int count(QSqlDatabase db, const QString& table, const QString& where = {},
          std::source_location caller = std::source_location::current());

// The first row's values (empty when there is no row).
QVariantList row(QSqlDatabase db, const QString& sql, const QVariantList& params = {},
                 std::source_location where = std::source_location::current());

// The first column of every row.
QVariantList column(QSqlDatabase db, const QString& sql, const QVariantList& params = {},
                    std::source_location where = std::source_location::current());

// Every row's values.
QList<QVariantList> rows(QSqlDatabase db, const QString& sql, const QVariantList& params = {},
                         std::source_location where = std::source_location::current());

// The database's message of a statement that must fail; empty when it succeeded.
QString failure(QSqlDatabase db, const QString& sql, const QVariantList& params = {});

// A failure injected into the code under test: from now on the table refuses the event ("INSERT", "UPDATE" or
// "DELETE") with the message, for every row or only where the condition on NEW or OLD holds. On a data file a
// temp trigger of the connection, on a server a trigger of the test's own database; allowAgain() ends it.
void refuse(QSqlDatabase db, const QString& event, const QString& table, const QString& message,
            const QString& condition = {}, std::source_location where = std::source_location::current());
void allowAgain(QSqlDatabase db, const QString& table, std::source_location where = std::source_location::current());

// The statements a connection runs while the log lives, as the code wrote them (the engine's statement trace),
// and their query plans: the hot queries' tests see which index the program's own statements use.
class StatementLog {
public:
    explicit StatementLog(QSqlDatabase db);
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    QStringList statements() const { return statements_; }
    // Each statement with its plan (EXPLAIN QUERY PLAN, parameters unbound) below it, one step a line.
    QStringList plans() const;
    // Whether a step of some statement's plan matches the pattern (a regular expression).
    bool planned(const QString& stepPattern) const;

private:
    static int traced(unsigned type, void* self, void* statement, void* text);

    QSqlDatabase db_;
    void* handle_ = nullptr;
    QStringList statements_;
};

}  // namespace pwtest
