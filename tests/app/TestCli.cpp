// piecework-cli: init and query, exit codes, output format, errors with the database's own message.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "store/DatabaseError.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace storetest;

namespace {
// Runs the piecework-cli executable as a child process and checks what a caller sees of it: exit
// code, standard output, standard error, and the state of the data file afterwards. The static
// helper cli() starts the program for one step and hands back its results in a Run, so one step
// can affect the next only through the file or database named in the arguments. The slots share
// one temporary directory but use different file names in it. Several of them branch or skip on
// pwtest::onServer(), where there is no local file whose bytes or folder could be checked.
struct Run {
    // Stays -1 when the program could not be started, did not finish in time or crashed. The tests
    // expect 0, 1 or 2, so such a run fails the comparison.
    int exitCode = -1;
    QString out;
    QString err;
};
}  // namespace

// Each slot prepares the data file or database it works on, so a single test can be run by name.
// Keep file names distinct when adding a slot: dir_ lives as long as the test object and is not
// emptied between slots.
class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The arguments go to the process as a list, with no shell between, so an SQL text with
    // spaces, quotes or brackets arrives as one argument.
    static Run cli(const QStringList& args)
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli"), args);
        Run r;
        // False both when the program did not start and when it is still running after 60 seconds.
        // In the second case the QProcess destructor kills it, so a hanging command does not
        // outlive its test.
        if (!p.waitForFinished(60000))
            return r;
        // QProcess gives a meaningful exit code only after a normal exit; a crash is mapped to -1
        // so that it cannot pass for one of the expected codes.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
        // Checked once at the start, because a missing executable would otherwise show up in each
        // test only as exit code -1.
        QVERIFY2(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/piecework-cli")).isExecutable(),
                 "piecework-cli is not built");
    }

    void wrongUsage()
    {
        // Exit code 2 is for a command line that cannot be understood: no command, an unknown one,
        // or arguments missing. A command that was understood but failed gives 1, as the later
        // tests check.
        QCOMPARE(cli({}).exitCode, 2);
        QCOMPARE(cli({QStringLiteral("frobnicate")}).exitCode, 2);
        QCOMPARE(cli({QStringLiteral("init")}).exitCode, 2);
        // The SQL is missing. The arguments must be judged before the data file is touched, hence
        // the check below that x.db was not created.
        const Run r = cli({QStringLiteral("query"), dir_.filePath(QStringLiteral("x.db"))});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains(QStringLiteral("query DATAFILE SQL")));
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("x.db"))));
    }

    // The README's command list names every command the usage text lists.
    void readmeListsEveryCommand()
    {
        QFile readme(QFINDTESTDATA("../../README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // Run without arguments, the program writes its usage text to standard error; the command
        // names are taken from there, so a new command is covered without a change here.
        const QString usage = cli({}).err;
        // MultilineOption lets ^ match at the start of each line. Only lines indented by exactly
        // two spaces count, and the capture ends at the first character that is not a small letter
        // or hyphen.
        const QRegularExpression command(QStringLiteral("^  piecework-cli ([a-z-]+)"),
                                         QRegularExpression::MultilineOption);
        QStringList names;
        for (auto it = command.globalMatch(usage); it.hasNext();)
            names << it.next().captured(1);
        // Guards the loop below: if the layout of the usage text changed and the expression
        // matched nothing, the loop would pass without checking a single name.
        QVERIFY2(names.size() >= 10, qPrintable(usage));
        for (const QString& name : names) {
            // The README may join commands with bars: for "export", both "piecework-cli export
            // FILE" and "piecework-cli init|export FILE" match. The bar or space required after
            // the name keeps "piecework-cli export-pay" from counting as "export".
            const QRegularExpression listed(QStringLiteral("piecework-cli ([a-z-]+\\|)*%1[| ]").arg(name));
            QVERIFY2(listed.match(text).hasMatch(), qPrintable(name));
        }
    }

    void initThenQueryVEmpPro()
    {
        QString path = dir_.filePath(QStringLiteral("new.db"));
        Run r;
        if (pwtest::onServer()) {
            path = pwtest::freshDataFile(dir_);  // made ready by init
        } else {
            r = cli({QStringLiteral("init"), path});
            QCOMPARE(r.exitCode, 0);
            // A file made by init has to equal the initial database byte for byte, not merely hold
            // the same tables.
            QCOMPARE(fileBytes(path), fileBytes(pwtest::initialDatabasePath()));
        }
        r = cli({QStringLiteral("query"), path, QStringLiteral("select * from vEmpPro")});
        QCOMPARE(r.exitCode, 0);
        // A query without rows still prints its header line, the column names separated by tabs,
        // and counts as a success.
        QCOMPARE(r.out, QStringLiteral("EmployeeNo\tEmployee\tGroupName\tStyleName\tStyleColor\tOfContract\t"
                                       "TotalQuantity\tProID\tProName\tColor\tUnitPrice\tQuantity\tQuantityPrice\t"
                                       "YearMonth\tDay\n"));
        QCOMPARE(r.err, QString());
    }

    void initRefusesAnExistingFile()
    {
        if (pwtest::onServer()) {
            // A database that holds data already is not made again: its rows stay.
            const QString url = pwtest::freshDataFile(dir_);
            // A statement that returns no rows prints the number of rows it changed, here one.
            QCOMPARE(
                cli({QStringLiteral("query"), url, QStringLiteral("insert into TGroup (GroupName) values ('一')")}).out,
                QStringLiteral("1\n"));
            const Run r = cli({QStringLiteral("init"), url});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral("已有表")), qPrintable(r.err));
            QCOMPARE(cli({QStringLiteral("query"), url, QStringLiteral("select GroupName from TGroup")}).out,
                     QStringLiteral("GroupName\n一\n"));
            return;
        }
        const QString path = dir_.filePath(QStringLiteral("mine.db"));
        // The content is no database at all, so the refusal has to come from the file being there.
        // The bytes are compared afterwards to show that nothing was written.
        writeBytes(path, "precious");
        const Run r = cli({QStringLiteral("init"), path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(fileBytes(path), QByteArray("precious"));
    }

    void initIntoAMissingFolder()
    {
        if (pwtest::onServer())
            QSKIP("a data file's folder");
        // init does not create the folder; the error gives the full path of the file asked for.
        // trimmed() takes off the line end.
        const QString path = dir_.filePath(QStringLiteral("nofolder/data.db"));
        const Run r = cli({QStringLiteral("init"), path});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed(), path + QStringLiteral(" 不存在！"));
    }

    void changesRowsAndNulls()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("rows.db"));
        Run r = cli({QStringLiteral("query"), path,
                     QStringLiteral("insert into TGroup (GroupName) values ('一车间'), ('二车间')")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("2\n"));
        r = cli({QStringLiteral("query"), path,
                 QStringLiteral("insert into TEmployee (Employee, GroupID, Salary) values ('张三', 1, 1523.5)")});
        QCOMPARE(r.out, QStringLiteral("1\n"));
        r = cli({QStringLiteral("query"), path,
                 QStringLiteral("select EmployeeID, Employee, EmployeeNo, Salary from tEmployee")});
        QCOMPARE(r.exitCode, 0);
        // EmployeeNo was not given in the insert and is null: it prints as nothing between two
        // tabs, so the later columns keep their place.
        QCOMPARE(r.out, QStringLiteral("EmployeeID\tEmployee\tEmployeeNo\tSalary\n1\t张三\t\t1523.5\n"));
        // An update that matches no row prints 0, while a select that matches none prints its
        // header, so a caller can tell the two apart.
        r = cli({QStringLiteral("query"), path, QStringLiteral("update TGroup set GroupName = 'x' where 1 = 0")});
        QCOMPARE(r.out, QStringLiteral("0\n"));
        r = cli({QStringLiteral("query"), path, QStringLiteral("select * from TGroup where 1 = 0")});
        QCOMPARE(r.out, QStringLiteral("GroupID\tGroupName\n"));
    }

    void refusedStatements()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("refused.db"));
        // The name has eleven characters, one more than the ten the message allows. The message
        // names table and column, and nothing goes to standard output.
        Run r = cli({QStringLiteral("query"), path,
                     QStringLiteral("insert into TGroup (GroupName) values ('一二三四五六七八九十一')")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("输入的内容不合要求（TGroup.GroupName 最多 10 个字符）")),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
        r = cli({QStringLiteral("query"), path, QStringLiteral("selec 1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("syntax error")), qPrintable(r.err));
        r = cli({QStringLiteral("query"), path, QStringLiteral("select * from NoSuchTable")});
        QCOMPARE(r.exitCode, 1);
        // Compared without regard to case, so that a database which folds unquoted names to lower
        // case passes too.
        QVERIFY2(r.err.contains(QStringLiteral("NoSuchTable"), Qt::CaseInsensitive), qPrintable(r.err));
    }

    void dataFileProblems()
    {
        if (pwtest::onServer())
            QSKIP("a data file's own problems (missing, not a database)");
        const QString missing = dir_.filePath(QStringLiteral("missing.db"));
        // SQLite creates a missing file by default when it opens one; a mistyped path must give an
        // error here and leave no empty file behind.
        Run r = cli({QStringLiteral("query"), missing, QStringLiteral("select 1")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral(" ii:1")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(missing));
        const QString text = dir_.filePath(QStringLiteral("text.db"));
        writeBytes(text, "hello");
        r = cli({QStringLiteral("query"), text, QStringLiteral("select 1")});
        QCOMPARE(r.exitCode, 1);
        // The error has two parts: the program's own sentence first, then the database's message
        // on a line of its own.
        QCOMPARE(r.err.trimmed(),
                 pw::NotADataFileMessage() + QStringLiteral("\n数据库的提示：file is not a database ii:4"));
        QCOMPARE(fileBytes(text), QByteArray("hello"));
    }

    // export and export-pay never write over the data file or its companions, named directly or through a link.
    void exportRefusesTheDataFile_data()
    {
        if (pwtest::onServer())
            QSKIP("a data file and its companion files");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("target");  // relative to the data file's folder; DATA is the data file's name
        // Two commands by five targets make ten rows. The suffixes -wal, -shm and -journal are
        // those SQLite gives the files it keeps beside a database.
        for (const char* command : {"export", "export-pay"}) {
            for (const char* target : {"DATA", "DATA-wal", "DATA-shm", "DATA-journal", "link.xlsx"})
                QTest::addRow("%s %s", command, target) << QString::fromLatin1(command) << QString::fromLatin1(target);
        }
    }
    void exportRefusesTheDataFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        // A directory for each row, so that what one target leaves behind cannot influence the
        // next.
        QTemporaryDir dir;
        const QString path = pwtest::freshDataFile(dir, QStringLiteral("data.db"));
        QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("link.xlsx"))));
        QCOMPARE(
            cli({QStringLiteral("query"), path, QStringLiteral("insert into TGroup (GroupName) values ('一车间')")})
                .exitCode,
            0);
        // Taken after the insert, so that the digest covers a file with a row in it, and compared
        // once the export has been refused.
        const QByteArray before = fileDigest(path);
        const QString rows = cli({QStringLiteral("query"), path, QStringLiteral("select GroupName from TGroup")}).out;
        QVERIFY(rows.contains(QStringLiteral("一车间")));
        // The replacement is case-sensitive: DATA-wal becomes data.db-wal, while link.xlsx holds
        // no DATA and stays as it is.
        const QString out = dir.filePath(target.replace(QStringLiteral("DATA"), QStringLiteral("data.db")));

        // export needs a query to write out and export-pay takes none, so the two command lines
        // differ in that argument alone.
        const Run r =
            command == QLatin1String("export")
                ? cli({command, path, QStringLiteral("select * from TGroup"), QStringLiteral("--title"),
                       QStringLiteral("t"), QStringLiteral("--out"), out})
                : cli({command, path, QStringLiteral("--title"), QStringLiteral("t"), QStringLiteral("--out"), out});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("程序正在使用的文件")), qPrintable(r.err));
        QCOMPARE(fileDigest(path), before);
        // The link must still be a link: putting a workbook in its place would spare the data file
        // but destroy the link.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.xlsx"))).isSymLink());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        QCOMPARE(cli({QStringLiteral("query"), path, QStringLiteral("select GroupName from TGroup")}).out, rows);
    }

    // Opened exactly as the program opens it: an old data file is upgraded, the views are there.
    // A month typed with one digit is the same month as the pay run's: the piece work is paid.
    void pieceWorkOfAOneDigitMonthIsPaid()
    {
        QString path = dir_.filePath(QStringLiteral("month.db"));
        if (pwtest::onServer())
            path = pwtest::freshDataFile(dir_);
        else
            QCOMPARE(cli({QStringLiteral("init"), path}).exitCode, 0);
        const auto query = [&](const QString& sql) { return cli({QStringLiteral("query"), path, sql}); };
        // The ids are given outright because add-task below refers to them. The group comes before
        // its employee and the style before its procedure, so each row's reference exists when it
        // is inserted.
        QCOMPARE(query(QStringLiteral("INSERT INTO TGroup (GroupID, GroupName) VALUES (7, '一车间')")).exitCode, 0);
        QCOMPARE(query(QStringLiteral("INSERT INTO TEmployee (EmployeeID, EmployeeNo, Employee, GroupID, Availability)"
                                      " VALUES (5, '001', '安', 7, 1)"))
                     .exitCode,
                 0);
        QCOMPARE(query(QStringLiteral("INSERT INTO TStyle (StyleID, StyleName, TotalQuantity) VALUES (3, 'K1', 100)"))
                     .exitCode,
                 0);
        QCOMPARE(query(QStringLiteral("INSERT INTO TProcedure (ProcedureID, StyleID, ProID, ProName, UnitPrice,"
                                      " UnitNumber) VALUES (9, 3, 1, '车面', 1.5, 1)"))
                     .exitCode,
                 0);
        Run r = cli({QStringLiteral("add-task"), path, QStringLiteral("--employee"), QStringLiteral("5"),
                     QStringLiteral("--style"), QStringLiteral("3"), QStringLiteral("--procedure"), QStringLiteral("9"),
                     QStringLiteral("--quantity"), QStringLiteral("40"), QStringLiteral("--year"),
                     QStringLiteral("2027"), QStringLiteral("--month"), QStringLiteral("3")});
        QCOMPARE(r.exitCode, 0);
        // The month was passed as 3 and must be stored with two digits, 2027-03.
        QCOMPARE(query(QStringLiteral("SELECT YearMonth FROM TTaskList")).out, QStringLiteral("YearMonth\n2027-03\n"));
        r = cli({QStringLiteral("payrun"), path, QStringLiteral("2027"), QStringLiteral("3")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // 40 pieces at a unit price of 1.5 make 60.
        QCOMPARE(query(QStringLiteral("SELECT Pay FROM TPay WHERE Employee = '安'")).out, QStringLiteral("Pay\n60\n"));
    }

    void queryUpgradesAnOldFile()
    {
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("old.db"));
        {
            // The inner block ends the life of this handle before removeDatabase() is called; Qt
            // warns that the connection is still in use if a handle remains.
            QSqlDatabase raw = rawConnection(path, QStringLiteral("raw"));
            QString error;
            QVERIFY2(pw::RemoveUpgradeColumns(raw, &error), qPrintable(error));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        // Naming Seq, and ProCode below, makes the statements fail unless those columns exist by
        // the time the SQL runs, so opening the file has to bring it up to date first.
        const Run r = cli({QStringLiteral("query"), path, QStringLiteral("select Seq, StyleName from TStyle")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Seq\tStyleName\n"));
        QCOMPARE(cli({QStringLiteral("query"), path, QStringLiteral("select ProCode from TProcedure")}).exitCode, 0);
        QCOMPARE(cli({QStringLiteral("query"), path, QStringLiteral("select count(*) AS Rows from VAllPay")}).out,
                 QStringLiteral("Rows\n0\n"));
    }
};

// Creates a QCoreApplication without a user interface; applicationDirPath(), which locates the
// executable, needs that object.
QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
