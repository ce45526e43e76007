// Typed text that reaches a statement is plain text: quotes, %, _, semicolons, very long text and characters
// outside GBK never change what a statement does, never raise a database error, and never change a row.
// Each box is tried through the rule or query its screen runs with the box's text.
#include "ReliabilityFixture.h"

#include "maintenance/rules/DataDeletion.h"
#include "masterdata/LookupPicker.h"
#include "masterdata/rules/StyleRules.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "payroll/rules/PayTitles.h"
#include "piecework/UEmpPro.h"
#include "piecework/rules/TaskRules.h"
#include "settings/WorkingPeriod.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/YearMonth.h"
#include "ui/ScriptedPrompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace pwtest;

namespace {

const QString& Conn = pw::MainConnectionName;  // the screens work on the main connection

QSqlDatabase db()
{
    return QSqlDatabase::database(Conn, false);
}

// The texts every box is tried with.
QList<QPair<const char*, QString>> hostileTexts()
{
    return {
        {"quote", QStringLiteral("'")},
        {"quoted or", QStringLiteral("' or '1'='1")},
        {"double quote", QStringLiteral("\"x\"")},
        {"statement", QStringLiteral("1; delete from TTaskList; --")},
        {"percent", QStringLiteral("%")},
        {"underscore", QStringLiteral("_")},
        {"backslash", QStringLiteral("\\")},
        {"wildcards", QStringLiteral("a%_\\")},
        {"semicolon", QStringLiteral(";")},
        {"long", QString(100000, QLatin1Char('x'))},
        {"long percent", QString(100000, QLatin1Char('%'))},
        {"emoji", QStringLiteral("员工😀")},
        {"last code point", QString::fromUcs4(U"\U0010FFFF")},
        {"lone surrogate", QString(QChar(0xD800)) + QStringLiteral("x") + QString(QChar(0xDC00))},
        {"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
    };
}

void addHostileRows()
{
    QTest::addColumn<QString>("text");
    for (const auto& t : hostileTexts())
        QTest::newRow(t.first) << t.second;
}

// A search or an edit through the record engine leaves NUL characters out, on both engines.
QString withoutNul(const QString& text)
{
    return QString(text).remove(QChar(0));
}

// A rule that runs its own statement with a typed text holding a NUL character: the file keeps or matches the
// text as typed; a server, which cannot keep the character, refuses it with this message and runs nothing.
bool isServerNulRefusal(const QString& message)
{
    return message.contains(QStringLiteral("空字符（NUL）")) && message.contains(QStringLiteral("没有改动任何数据"));
}

bool containsDatabaseError(const QString& message)
{
    for (const char* word :
         {"syntax error", "no such", "unrecognized token", "Unable to", "SQL logic", "Parameter count", "near \"",
          "does not exist", "invalid input syntax", "invalid byte sequence", "unterminated"}) {
        if (message.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace

class TestHostileInput : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;
    Dump before;

    Dump dumpNow()
    {
        QString problem;
        const Dump d = dumpDataFile(path, &problem);
        if (!problem.isEmpty())
            qWarning("%s", qPrintable(problem));
        return d;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        QVERIFY(dir.isValid());
        QString error;
        path = populatedDataFile(dir, QStringLiteral("data.db"), 30, 100, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QVERIFY2(pw::OpenDataFile(path, Conn, &error), qPrintable(error));
        // Input codes and names that hold the characters the boxes are tried with, to see them matched literally.
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("update TEmployee set py = 'a%b', Employee = '张_三' where EmployeeID = 1")));
        QVERIFY(q.exec(QStringLiteral("update TEmployee set py = 'axb', Employee = '张x三' where EmployeeID = 2")));
        QVERIFY(q.exec(QStringLiteral("update TEmployee set py = '''q', Employee = '李''四' where EmployeeID = 3")));
        QVERIFY(q.exec(QStringLiteral("update TStyle set py = 'a_c', StyleName = '款%1' where StyleID = 1")));
        QVERIFY(q.exec(QStringLiteral("update TStyle set py = 'abc' where StyleID = 2")));
        QVERIFY(pw::RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("05")).ok);
    }

    // The query console reads and changes the data file only: whatever would write another file (an attached
    // database, a vacuum's copy), or change how the data file is kept, is refused and makes no file.
    void queryConsoleStaysOnTheDataFile_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("attach") << QStringLiteral("attach '%1/other.db' as other");
        QTest::newRow("vacuum into") << QStringLiteral("vacuum into '%1/other.db'");
        QTest::newRow("vacuum") << QStringLiteral("vacuum");
        QTest::newRow("journal mode") << QStringLiteral("pragma journal_mode = delete");
        QTest::newRow("extension") << QStringLiteral("select load_extension('%1/other')");
    }
    void queryConsoleStaysOnTheDataFile()
    {
        if (onServer())
            QSKIP("a data file's console; a server's roles decide there");
        QFETCH(QString, sql);
        QTemporaryDir elsewhere;
        const CliRun r = runCli({QStringLiteral("query"), path, sql.arg(elsewhere.path())});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("只能读写数据文件本身")), qPrintable(r.err));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        const CliRun mode = runCli({QStringLiteral("query"), path, QStringLiteral("pragma journal_mode")});
        QCOMPARE(mode.out, QStringLiteral("journal_mode\nwal\n"));
    }

    // Real numbers come out as the screens show them, not in the engine's shortest or exponent form.
    void queryPrintsNumbersAsShown()
    {
        const CliRun r =
            runCli({QStringLiteral("query"), path,
                    QStringLiteral("select 100000.0 as a, 0.19 * 3 as b, 0.1 + 0.2 as c, -2.5 as d, 7 as e")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.split(QLatin1Char('\n')).value(1), QStringLiteral("100000\t0.57\t0.3\t-2.5\t7"));
    }

    void init() { before = dumpNow(); }

    void cleanupTestCase() { pw::CloseDataFile(Conn); }

    // The pickers' search box: the list holds exactly the rows whose input codes begin with the typed text.
    void pickerSearchBoxes_data() { addHostileRows(); }
    void pickerSearchBoxes()
    {
        QFETCH(QString, text);
        const QString searched = withoutNul(text);
        for (const auto& [table, key] : {std::pair{"TEmployee", "EmployeeID"}, std::pair{"TStyle", "StyleID"},
                                         std::pair{"TProcedure", "ProcedureID"}}) {
            QSqlQuery all(db());
            QVERIFY(all.exec(QStringLiteral("select py, wb, pyj, wbj from %1").arg(QLatin1String(table))));
            int expected = 0;
            while (all.next()) {
                bool match = false;
                for (int i = 0; i < 4; ++i)
                    match = match || all.value(i).toString().startsWith(searched, Qt::CaseInsensitive);
                expected += match ? 1 : 0;
            }
            pw::DataSet list(db());
            list.setTable(QLatin1String(table), QLatin1String(key), pw::CodePrefixCondition(),
                          pw::CodePrefixParams(text));
            QVERIFY2(list.open(), qPrintable(list.lastError()));
            QCOMPARE(list.recordCount(), expected);
        }
        QCOMPARE(dumpNow(), before);
    }

    // Literal prefixes: "a%" finds a%b and not axb; "a_" finds a_c and not abc.
    void pickerSearchTreatsWildcardsLiterally()
    {
        const QList<std::tuple<const char*, const char*, QString, int>> cases = {
            {"TEmployee", "EmployeeID", QStringLiteral("a%"), 1},
            {"TEmployee", "EmployeeID", QStringLiteral("'"), 1},
            {"TStyle", "StyleID", QStringLiteral("a_"), 1},
            {"TStyle", "StyleID", QStringLiteral("A"), 2},
        };
        for (const auto& [table, key, text, rows] : cases) {
            pw::DataSet list(db());
            list.setTable(QLatin1String(table), QLatin1String(key), pw::CodePrefixCondition(),
                          pw::CodePrefixParams(text));
            QVERIFY2(list.open(), qPrintable(list.lastError()));
            QVERIFY2(list.recordCount() == rows, qPrintable(text));
        }
    }

    // The earnings screen's name box: a contains-filter on the employee's name, every character literal, and no
    // message (the box itself keeps at most 32,767 characters).
    void earningsNameBox_data() { addHostileRows(); }
    void earningsNameBox()
    {
        QFETCH(QString, text);
        pw::ScriptedPrompter prompter;
        pw::ScopedPrompter scope(&prompter);
        pw::TFEmpPro screen;
        screen.meYear()->setText(QStringLiteral("2024"));
        screen.cbMonth()->setCurrentText(QStringLiteral("05"));
        screen.leUserName()->setText(text);
        const QString typed = withoutNul(screen.leUserName()->text());
        screen.Button1Click();
        QVERIFY2(prompter.calls().isEmpty(), qPrintable(prompter.messages().join(QLatin1Char('\n')).left(300)));
        QSqlQuery all(db());
        QVERIFY(all.exec(QStringLiteral("select Employee from VEmpPro where YearMonth = '2024-05'")));
        int expected = 0;
        while (all.next())
            expected += all.value(0).toString().contains(typed, Qt::CaseInsensitive) ? 1 : 0;
        QCOMPARE(screen.ADOQuery1()->recordCount(), expected);
        QCOMPARE(dumpNow(), before);
    }

    // The input boxes of the two copies: an unknown source is refused with the screen's message.
    void copyInputBoxes_data() { addHostileRows(); }
    void copyInputBoxes()
    {
        QFETCH(QString, text);
        const pw::CopyMonthResult month =
            pw::CopyEmployeeMonth(db(), qint64(5), text, QStringLiteral("2024"), QStringLiteral("05"));
        QVERIFY2(!month.copied && !containsDatabaseError(month.message), qPrintable(month.message.left(200)));
        QCOMPARE(month.count, 0);
        const pw::CopyProceduresOutcome procedures = pw::CopyStyleProcedures(db(), QVariant(qint64(3)), text);
        QVERIFY2(!containsDatabaseError(procedures.message), qPrintable(procedures.message.left(200)));
        if (onServer() && text.contains(QChar(0))) {
            QVERIFY2(isServerNulRefusal(month.message), qPrintable(month.message));
            QVERIFY2(isServerNulRefusal(procedures.message), qPrintable(procedures.message));
        } else {
            QCOMPARE(procedures.message, QStringLiteral("请输入款号不存在!"));
        }
        QCOMPARE(dumpNow(), before);
    }

    // A NUL character in a text that is stored: through the record engine it is left out, on both engines; a rule
    // writing with its own statement keeps it on the file and is refused with a message on a server.
    void nulInStoredText()
    {
        const QString typed = QStringLiteral("张") + QChar(0) + QStringLiteral("三");
        pw::DataSet employees(db());
        employees.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"), QStringLiteral("EmployeeID = 4"),
                           {});
        QVERIFY2(employees.open(), qPrintable(employees.lastError()));
        QVERIFY(employees.edit());
        QVERIFY(employees.setValue(QStringLiteral("Employee"), typed));
        QVERIFY2(employees.post(), qPrintable(employees.lastError()));
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("select Employee from TEmployee where EmployeeID = 4")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("张三"));

        const Dump kept = dumpNow();
        pw::PayTitles titles;
        bool exists = false;
        QString message;
        QVERIFY2(pw::ReadPayTitles(db(), titles, &exists, &message), qPrintable(message));
        pw::PayTitles changed = titles;
        changed[0].title = typed;
        const bool stored = pw::StorePayTitles(db(), titles, changed, &message);
        if (onServer()) {
            QVERIFY(!stored);
            QVERIFY2(isServerNulRefusal(message), qPrintable(message));
            QCOMPARE(dumpNow(), kept);
        } else {
            QVERIFY2(stored, qPrintable(message));
            QVERIFY2(pw::ReadPayTitles(db(), titles, &exists, &message), qPrintable(message));
            QCOMPARE(titles[0].title, typed);
        }
    }

    // Year and month boxes: of the piece-work pages, the pay sheet (run, archive, restore) and the maintenance
    // deletions. Every hostile text in either box is refused with a message and changes nothing.
    void yearAndMonthBoxes_data() { addHostileRows(); }
    void yearAndMonthBoxes()
    {
        QFETCH(QString, text);
        for (const auto& [year, month] :
             {std::pair{text, QStringLiteral("05")}, std::pair{QStringLiteral("2024"), text}}) {
            QString message;
            QVERIFY(!pw::YearMonth::parse(year, month, &message));
            QVERIFY(!message.isEmpty());
            const pw::CopyMonthResult copy = pw::CopyEmployeeMonth(db(), qint64(5), QStringLiteral("001"), year, month);
            QVERIFY(!copy.copied && !containsDatabaseError(copy.message));

            const pw::PayRunResult run = pw::RunPayRun(db(), year, month);
            QVERIFY2(!run.ok && !run.message.isEmpty() && !containsDatabaseError(run.message),
                     qPrintable(run.message.left(200)));
            for (const auto& archive :
                 {pw::ArchivePaySheet(db(), year, month, 0), pw::RestorePaySheet(db(), year, month, 0)})
                QVERIFY2(!archive.ok && !containsDatabaseError(archive.message), qPrintable(archive.message.left(200)));

            const QString padded = pw::PadMonthText(month);
            QVERIFY(padded.size() <= qMax<qsizetype>(2, month.size()));
            for (const pw::DeletionScope scope : {pw::DeletionScope::PayOfMonth, pw::DeletionScope::EmployeesOfMonth,
                                                  pw::DeletionScope::PieceWorkOfMonth}) {
                const pw::MaintenanceOutcome out = pw::RunDeletion(db(), scope, pw::DeletionYearMonth(year, month));
                QVERIFY2(!out.ok && !containsDatabaseError(out.message), qPrintable(out.message.left(200)));
            }
        }
        QCOMPARE(dumpNow(), before);
    }

    // The import mappings of the command-line import: a mapping naming no field of the target is refused before
    // anything is read or written; hostile cell texts are stored as text or refused per row.
    void importMappings_data() { addHostileRows(); }
    void importMappings()
    {
        QFETCH(QString, text);
        if (text.contains(QChar(0)) || text.size() > 1000 || text.contains(QChar(0xD800)))
            QSKIP("not passable as a command-line argument");
        // A copy of the file; a server database is refused the same way (and the dump shows it unchanged).
        QString copy = path;
        if (!onServer()) {
            copy = dir.filePath(QStringLiteral("import.db"));
            QFile::remove(copy);
            QVERIFY(copyAsAnotherProgram(path, copy));
        }
        QString problem;
        const Dump start = dumpDataFile(copy, &problem);
        for (const QString& map : {text + QStringLiteral("=F2"), QStringLiteral("Employee=") + text,
                                   QStringLiteral("Employee=F2;") + text}) {
            const CliRun r =
                runCli({QStringLiteral("import-employees"), copy, QStringLiteral("--workshop"), QStringLiteral("1"),
                        QStringLiteral("--year"), QStringLiteral("2024"), QStringLiteral("--month"),
                        QStringLiteral("6"), QStringLiteral("--file"), importFixture(QStringLiteral("employees.xlsx")),
                        QStringLiteral("--sheet"), QStringLiteral("employees"), QStringLiteral("--map"), map});
            QVERIFY2(r.exitCode != 0 && !r.killed, qPrintable(map.left(100) + QStringLiteral(": ") + r.out));
            QVERIFY2(!containsDatabaseError(r.err), qPrintable(r.err.left(300)));
            QCOMPARE(dumpDataFile(copy, &problem), start);
        }
    }
};

QTEST_MAIN(TestHostileInput)
#include "TestHostileInput.moc"
