// Typed SQL text cut into statements: what holds a ";" without ending a statement, and what is no statement.
#include "store/SqlText.h"

#include <QtTest>

// Hands typed SQL to pw::SqlStatements and compares the returned list with the expected pieces. Qt
// Test calls the data function first and then the test once per row, which fetches both columns by
// name. Pieces come back without their closing semicolon, the blanks around them and the comments
// that stand outside a statement.
class TestSqlText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statements");
        auto row = [](const char* tag, const char* text, QStringList statements) {
            QTest::newRow(tag) << QString::fromUtf8(text) << statements;
        };
        row("one, no semicolon", "SELECT 1", {"SELECT 1"});
        row("one, semicolon", "SELECT 1;", {"SELECT 1"});
        row("two", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"});
        row("line comment after", "SELECT 1; -- note; more\n", {"SELECT 1"});
        row("block comment after", "SELECT 1;/* a; b */ ;; ", {"SELECT 1"});
        row("comment before", "-- x;\n/* y; */ SELECT 1", {"SELECT 1"});
        row("semicolon in string", "SELECT 'a;''b';", {"SELECT 'a;''b'"});
        row("semicolon in quoted names", "SELECT 1 AS \"a;b\", 2 AS [c;d], 3 AS `e;f`",
            {"SELECT 1 AS \"a;b\", 2 AS [c;d], 3 AS `e;f`"});
        row("comment inside", "SELECT 1 -- ; no\n, 2;", {"SELECT 1 -- ; no\n, 2"});
        // The semicolons after SELECT 1 and SELECT 2 lie between BEGIN and END and stay in the
        // text; the one after END cuts, so the result is two statements.
        row("trigger body", "CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; SELECT 2; END; SELECT 3",
            {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; SELECT 2; END", "SELECT 3"});
        // The quote is still open at the end of the text, so both semicolons count as string
        // content and the last one is kept.
        row("unterminated string", "SELECT 'a; SELECT 2;", {"SELECT 'a; SELECT 2;"});
        row("Chinese text", "SELECT '车间;一' FROM TGroup; -- 完", {"SELECT '车间;一' FROM TGroup"});
        row("empty", "", {});
        row("blanks and semicolons", " ;\n; ", {});
        row("only comments", "-- a;\n/* b; */", {});
        row("unterminated block comment", "SELECT 1; /* open", {"SELECT 1"});
    }

    void statements()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, statements);
        QCOMPARE(pw::SqlStatements(text), statements);
    }
};

QTEST_APPLESS_MAIN(TestSqlText)
#include "TestSqlText.moc"
