// What the clerk reads when the database refuses: Chinese first, saying what happened and what to do, the engine's
// own words at most on a detail line after it. Errors as both engines report them, and a real full disk (a file
// size limit the process cannot write past) on a data file and on making a new one.
#include "TestSupport.h"
#include "store/DataFile.h"
#include "store/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Begins with the newline, so a check for kDetail plus the engine's words also proves that the
// detail starts on a line of its own.
const QString kDetail = QStringLiteral("\n数据库的提示：");

// Writes past this many bytes fail for the whole process while it lives (and SIGXFSZ is ignored), as on a disk
// that has just filled up.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit drops, because its default action would kill the test
    // process at the first oversized write. Ignored, the write just returns an error that the
    // database layer can report. The signal stays ignored after the object is gone; only the limit
    // is put back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limit = before_;
        // Only the soft limit is lowered. The hard limit keeps its value, since an unprivileged
        // process could not raise it again and the destructor's restore would then fail.
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Lifts the limit at the end of the enclosing block, which is why the tests put it in a block
    // of its own and do their later checks outside.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
    bool ok() const { return ok_; }

private:
    rlimit before_{};
    bool ok_ = false;
};

// The first line holds no word of the engine's: no run of Latin letters but the table and column names a
// constraint's own rule quotes.
bool firstLineIsChinese(const QString& message)
{
    // Section 0 to 0 is the text before the first newline, or the whole message when there is
    // none.
    const QString first = message.section(QLatin1Char('\n'), 0, 0);
    // Only the first character is tested, so a name such as TGroup.GroupName quoted further on
    // does no harm: 数 (U+6570) passes, a Latin d (U+0064) does not. The empty check has to come
    // first, as at(0) needs a character.
    return !first.isEmpty() && first.at(0).unicode() > 0x2e7f;
}

}  // namespace

// Tests the same translation from three sides: hand-made QSqlErrors run through a table,
// statements a real database refuses, and real writes stopped by FileSizeLimit. DatabaseErrorOf
// gives the kind and the names, DatabaseErrorText the message.
class TestDatabaseError : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // Codes as each engine reports them → the kind, with what it names → the clerk's text. An empty detail: the
    // program's own words stand alone.
    void reportedErrors_data()
    {
        // The names and types here must match the QFETCH lines in reportedErrors, and the order
        // must match the << chain in row. The kind travels as an int, so the enum needs no
        // metatype.
        QTest::addColumn<QString>("native");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("named");  // the constraint, or the columns joined by ","
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("detail");  // the engine's words as the detail line quotes them
        using K = pw::DatabaseErrorKind;
        // Leaving out detail means the engine's words are expected back unchanged, as in the
        // "full" row. An empty string means no detail line at all, as in "busy". Any other text is
        // the exact detail expected, for rows where the engine's words get trimmed.
        auto row = [](const char* tag, const char* native, const char* words, K kind, const char* named,
                      const char* meaning, const char* detail = nullptr) {
            QTest::newRow(tag) << QString::fromLatin1(native) << QString::fromUtf8(words) << int(kind)
                               << QString::fromUtf8(named) << QString::fromUtf8(meaning)
                               << QString::fromUtf8(detail ? detail : words);
        };
        row("busy", "5", "database is locked", K::Busy, "", "数据文件正被另一个程序使用", "");
        // SQLite's extended codes keep the primary code in the low byte: 517 = 2 * 256 + 5, so
        // this is still a busy error. Likewise 778 = 3 * 256 + 10 is I/O and 1032 = 4 * 256 + 8 is
        // read-only.
        row("busy, extended code", "517", "database is locked", K::Busy, "", "数据文件正被另一个程序使用", "");
        row("locked table", "6", "database table is locked", K::Busy, "", "数据文件正被另一个程序使用", "");
        row("full", "13", "database or disk is full", K::DiskFull, "", "磁盘已满，这次操作没有保存。");
        row("I/O", "10", "disk I/O error", K::IoError, "", "读写数据文件时出错");
        row("I/O, extended code", "778", "disk I/O error", K::IoError, "", "读写数据文件时出错");
        row("not a database", "26", "file is not a database", K::NotADatabase, "", "这个文件不是本程序的数据文件");
        row("corrupt", "11", "database disk image is malformed", K::Corrupt, "", "数据文件已经损坏");
        row("read-only", "1032", "attempt to write a readonly database", K::ReadOnly, "", "数据文件只能读、不能写");
        row("cannot open", "14", "unable to open database file", K::CannotOpen, "", "打不开数据文件");
        row("check", "275", "CHECK constraint failed: TGroup.GroupName 最多 10 个字符", K::Check,
            "TGroup.GroupName 最多 10 个字符", "输入的内容不合要求（TGroup.GroupName 最多 10 个字符），这次没有保存。");
        row("not null", "1299", "NOT NULL constraint failed: TEmployee.Employee", K::NotNull, "Employee",
            "有一项必须填写的内容是空的");
        // The table names are dropped and the columns keep the engine's order: "TBundle.StyleID,
        // TBundle.BundleNo" becomes "StyleID,BundleNo".
        row("unique", "2067", "UNIQUE constraint failed: TBundle.StyleID, TBundle.BundleNo", K::Unique,
            "StyleID,BundleNo", "已经有一条相同的记录");
        row("primary key", "1555", "UNIQUE constraint failed: TGroup.GroupID", K::Unique, "GroupID",
            "已经有一条相同的记录");
        row("foreign key", "787", "FOREIGN KEY constraint failed", K::ForeignKey, "", "这条记录引用的数据已不存在");
        // 1811 = 7 * 256 + 19 shares its low byte with the check, unique and foreign key codes,
        // yet the words are the trigger's own. It must stay Other, with those words on the detail
        // line.
        row("a trigger's refusal", "1811", "拒绝删除", K::Other, "", "数据库操作失败，这次操作没有完成。");
        // Constraint words under the general code 1 must not be taken for a constraint, and
        // nothing is named.
        row("constraint words, another code", "1", "CHECK constraint failed: x", K::Other, "",
            "数据库操作失败，这次操作没有完成。");
        row("mismatch", "20", "datatype mismatch", K::TypeMismatch, "", "输入的值类型不对");
        row("too big", "18", "string or blob too big", K::TooBig, "", "输入的内容太长");
        // Code 1 again, but here the words decide: "integer overflow" has its own kind, while the
        // syntax error below stays Other.
        row("overflow", "1", "integer overflow", K::Overflow, "", "数太大了");
        row("anything else", "1", "near \"x\": syntax error", K::Other, "", "数据库操作失败，这次操作没有完成。");
        row("server: busy", "55P03", "ERROR:  canceling statement due to lock timeout", K::Busy, "",
            "数据文件正被另一个程序使用", "");
        row("server: deadlock", "40P01", "ERROR:  deadlock detected", K::Busy, "", "数据文件正被另一个程序使用", "");
        row("server: lost", "57P01", "FATAL:  terminating connection due to administrator command", K::ConnectionLost,
            "", "与数据库服务器的连接已断开", "");
        // With no code to go by, the lost connection has to be recognised from the words.
        row("server: lost, no code", "", "server closed the connection unexpectedly", K::ConnectionLost, "",
            "与数据库服务器的连接已断开", "");
        // The server's words stand inside the first line, without their "ERROR:" prefix, so no
        // detail line follows.
        row("server: no permission", "42501", "ERROR:  permission denied for table tgroup", K::NoPermission, "",
            "没有权限：数据库用户不能做这项操作（permission denied for table tgroup）", "");
        // A NUL ends the statement text early, inside the quoted value, so the server complains of
        // an unterminated string. The clerk is told about the character instead.
        row("server: NUL in a text", "42601",
            "ERROR:  unterminated quoted string at or near \"'a\"\nLINE 1: EXECUTE qpsqlpstmt_1 ('a", K::NulInText, "",
            "输入的文字中含有空字符（NUL）", "");
        row("server: disk full", "53100", "ERROR:  could not extend file \"base/1/2\": No space left on device",
            K::DiskFull, "", "磁盘已满", "could not extend file \"base/1/2\": No space left on device");
        // The rule is read from the quoted constraint name. The detail line keeps only the
        // server's first line, without "ERROR:", so the failing row's contents are not shown.
        row("server: check", "23514",
            "ERROR:  new row for relation \"tgroup\" violates check constraint \"TGroup.GroupName 最多 10 个字符\"\n"
            "DETAIL:  Failing row contains (1, 一二三四五六七八九十一).",
            K::Check, "TGroup.GroupName 最多 10 个字符", "输入的内容不合要求（TGroup.GroupName 最多 10 个字符）",
            "new row for relation \"tgroup\" violates check constraint \"TGroup.GroupName 最多 10 个字符\"");
        row("server: not null", "23502",
            "ERROR:  null value in column \"employee\" of relation \"temployee\" violates not-null constraint",
            K::NotNull, "employee", "有一项必须填写的内容是空的",
            "null value in column \"employee\" of relation \"temployee\" violates not-null constraint");
        // The first line names only the index, so the columns come from the DETAIL line: "Key
        // (styleid, bundleno)" gives "styleid,bundleno". That line is still left out of the
        // clerk's text.
        row("server: unique", "23505",
            "ERROR:  duplicate key value violates unique constraint \"tbundle_style_no\"\n"
            "DETAIL:  Key (styleid, bundleno)=(1, 2) already exists.",
            K::Unique, "styleid,bundleno", "已经有一条相同的记录",
            "duplicate key value violates unique constraint \"tbundle_style_no\"");
        row("server: foreign key", "23503", "ERROR:  insert or update on table \"t\" violates foreign key constraint",
            K::ForeignKey, "", "这条记录引用的数据已不存在",
            "insert or update on table \"t\" violates foreign key constraint");
        row("server: mismatch", "22P02", "ERROR:  invalid input syntax for type bigint: \"x\"", K::TypeMismatch, "",
            "输入的值类型不对", "invalid input syntax for type bigint: \"x\"");
        row("server: too long", "22001", "ERROR:  value too long for type character varying(10)", K::TooBig, "",
            "输入的内容太长", "value too long for type character varying(10)");
        row("server: overflow", "22003", "ERROR:  bigint out of range", K::Overflow, "", "数太大了",
            "bigint out of range");
        row("server: read-only", "25006", "ERROR:  cannot execute INSERT in a read-only transaction", K::ReadOnly, "",
            "数据文件只能读、不能写", "cannot execute INSERT in a read-only transaction");
        row("server: anything else", "42P01", "ERROR:  relation \"x\" does not exist", K::Other, "",
            "数据库操作失败，这次操作没有完成。", "relation \"x\" does not exist");
    }

    void reportedErrors()
    {
        QFETCH(QString, native);
        QFETCH(QString, words);
        QFETCH(int, kind);
        QFETCH(QString, named);
        QFETCH(QString, meaning);
        QFETCH(QString, detail);
        // The arguments are driver text, database text, type and native code. The driver text is
        // the same in every row, so only the words and the code can account for a difference.
        const QSqlError e(QStringLiteral("Unable to execute statement"), words, QSqlError::StatementError, native);
        const pw::DatabaseError r = pw::DatabaseErrorOf(e);
        QCOMPARE(int(r.kind), kind);
        // A constraint name takes precedence; otherwise the columns are compared. When both are
        // empty the result is empty, as rows that name nothing expect.
        QCOMPARE(r.constraint.isEmpty() ? r.columns.join(QLatin1Char(',')) : r.constraint, named);
        const QString text = pw::DatabaseErrorText(e);
        QVERIFY2(text.startsWith(meaning), qPrintable(text));
        QVERIFY2(firstLineIsChinese(text), qPrintable(text));
        if (detail.isEmpty()) {
            QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
        } else {
            // The ending and the single newline together prove that the message is exactly two
            // lines, with nothing between the label and the engine's words.
            QVERIFY2(text.endsWith(kDetail + detail), qPrintable(text));
            QCOMPARE(text.count(QLatin1Char('\n')), 1);
        }
    }

    // The engines' real refusals, as the program's own data file (or server database) gives them.
    void realRefusals()
    {
        QTemporaryDir dir;
        const QString path = pwtest::freshDataFile(dir);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, QStringLiteral("real"), &error), qPrintable(error));
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("real"));
            QSqlQuery q(db);
            // Success returns a default DatabaseError instead of reading lastError, so each call
            // reports only on its own statement.
            const auto refusal = [&](const QString& sql) {
                if (q.exec(sql))
                    return pw::DatabaseError();
                return pw::DatabaseErrorOf(q.lastError());
            };
            // Takes GroupID 1, which the duplicate insert further down collides with.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO TGroup (GroupID, GroupName) VALUES (1, '一车间')")));
            // Eleven characters, one more than the rule's ten.
            pw::DatabaseError r =
                refusal(QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一二三四五六七八九十一')"));
            QCOMPARE(r.kind, pw::DatabaseErrorKind::Check);
            QCOMPARE(r.constraint, QStringLiteral("TGroup.GroupName 最多 10 个字符"));
            r = refusal(QStringLiteral("INSERT INTO TGroup (GroupID, GroupName) VALUES (1, '二车间')"));
            QCOMPARE(r.kind, pw::DatabaseErrorKind::Unique);
            // SQLite reports the column as declared, while PostgreSQL folds unquoted names to
            // lower case; lowering both makes one expectation fit.
            QCOMPARE(r.columns.join(QLatin1Char(',')).toLower(), QStringLiteral("groupid"));
            r = refusal(QStringLiteral("INSERT INTO TGroup (GroupID, GroupName) VALUES ('x', '二车间')"));
            QCOMPARE(r.kind, pw::DatabaseErrorKind::TypeMismatch);
            // A temporary table belongs to this connection alone, so the data file's or server's
            // own tables stay as they were.
            QVERIFY(q.exec(QStringLiteral("CREATE TEMP TABLE required (name TEXT NOT NULL)")));
            r = refusal(QStringLiteral("INSERT INTO required (name) VALUES (NULL)"));
            QCOMPARE(r.kind, pw::DatabaseErrorKind::NotNull);
            QCOMPARE(r.columns, QStringList{QStringLiteral("name")});
            QCOMPARE(refusal(QStringLiteral("SELECT * FROM missing")).kind, pw::DatabaseErrorKind::Other);
        }
        pw::CloseDataFile(QStringLiteral("real"));
    }

    // The disk fills up in the middle of a save: the clerk reads what happened, and the rows saved before are there.
    void fullDiskOnASave()
    {
        // The limit binds this process only; a server writes its files from its own.
        if (pwtest::onServer())
            QSKIP("a file size limit fills no server's disk");
        QTemporaryDir dir;
        const QString path = pwtest::freshDataFile(dir);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, QStringLiteral("full"), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("full"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')")));
        // Moves what is in the write-ahead log into the data file and empties the log, so the size
        // read next includes the saved row.
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QSqlError failed;
        {
            // The limit applies to each file separately and leaves 8192 bytes beyond the data
            // file's present size. That must be enough for the CREATE TABLE, which has to succeed.
            const FileSizeLimit limit(QFileInfo(path).size() + 8192);
            QVERIFY(limit.ok());
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE filler (t TEXT)")));
            // Each row holds 8000 hex characters, so 200 rows come to about 1.6 million. The loop
            // stops at the first refusal; the count only keeps it from running forever if no write
            // fails.
            for (int i = 0; i < 200 && failed.type() == QSqlError::NoError; ++i)
                if (!q.exec(QStringLiteral("INSERT INTO filler VALUES (hex(randomblob(4000)))")))
                    failed = q.lastError();
        }
        QVERIFY2(failed.type() != QSqlError::NoError, "the limit stopped no write");
        const QString text = pw::DatabaseErrorText(failed);
        // Both texts are accepted because a write past the limit fails with EFBIG, not with the
        // ENOSPC of a truly full disk, and SQLite may report that as an I/O error.
        QVERIFY2(text.startsWith(QStringLiteral("磁盘已满")) || text.startsWith(QStringLiteral("读写数据文件时出错")),
                 qPrintable(text));
        QVERIFY2(text.contains(kDetail), qPrintable(text));
        // Runs on the same connection once the limit is lifted, so it also shows that the
        // connection still works after the failure.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM TGroup WHERE GroupName = '一车间'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Ends the open SELECT before the connection is closed.
        q.finish();
        pw::CloseDataFile(QStringLiteral("full"));
    }

    // A new data file cannot be made on a full disk: said so, not "不存在！", and nothing half-written is left.
    void fullDiskMakingADataFile()
    {
        if (pwtest::onServer())
            QSKIP("a file size limit fills no server's disk");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.db"));
        QString message;
        bool made = true;
        {
            // No file may grow past 4096 bytes, so the test relies on the initial database being
            // larger than that.
            const FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            made = pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message);
        }
        QVERIFY(!made);
        QVERIFY2(message.startsWith(QStringLiteral("无法新建数据文件"))
                     && message.contains(QStringLiteral("磁盘可能已满")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("不存在")), qPrintable(message));
        // Has to be checked before the retry, which makes a file at this same path and would hide
        // a leftover.
        QVERIFY(!QFileInfo::exists(path));
        // With room again it is made.
        QVERIFY2(pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message), qPrintable(message));
    }
};

QTEST_MAIN(TestDatabaseError)
#include "TestDatabaseError.moc"
