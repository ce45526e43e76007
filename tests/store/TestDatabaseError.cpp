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

const QString kDetail = QStringLiteral("\n数据库的提示：");

// Writes past this many bytes fail for the whole process while it lives (and SIGXFSZ is ignored), as on a disk
// that has just filled up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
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
    const QString first = message.section(QLatin1Char('\n'), 0, 0);
    return !first.isEmpty() && first.at(0).unicode() > 0x2e7f;
}

}  // namespace

class TestDatabaseError : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void reportedErrors_data()
    {
        QTest::addColumn<QString>("native");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("detail");  // the engine's words as the detail line quotes them
        auto row = [](const char* tag, const char* native, const char* words, const char* meaning,
                      const char* detail = nullptr) {
            QTest::newRow(tag) << QString::fromLatin1(native) << QString::fromUtf8(words) << QString::fromUtf8(meaning)
                               << QString::fromUtf8(detail ? detail : words);
        };
        row("full", "13", "database or disk is full", "磁盘已满，这次操作没有保存。");
        row("I/O", "10", "disk I/O error", "读写数据文件时出错");
        row("I/O, extended code", "778", "disk I/O error", "读写数据文件时出错");
        row("not a database", "26", "file is not a database", "这个文件不是本程序的数据文件");
        row("corrupt", "11", "database disk image is malformed", "数据文件已经损坏");
        row("read-only", "8", "attempt to write a readonly database", "数据文件只能读、不能写");
        row("check", "19", "CHECK constraint failed: TGroup.GroupName 最多 10 个字符",
            "输入的内容不合要求（TGroup.GroupName 最多 10 个字符），这次没有保存。");
        row("not null", "19", "NOT NULL constraint failed: TEmployee.Employee", "有一项必须填写的内容是空的");
        row("unique", "2067", "UNIQUE constraint failed: TUser.UserName", "已经有一条相同的记录");
        row("mismatch", "20", "datatype mismatch", "输入的值类型不对");
        row("too big", "18", "string or blob too big", "输入的内容太长");
        row("overflow", "1", "integer overflow", "数太大了");
        row("anything else", "1", "near \"x\": syntax error", "数据库操作失败，这次操作没有完成。");
        row("server: disk full", "53100", "ERROR:  could not extend file \"base/1/2\": No space left on device",
            "磁盘已满", "could not extend file \"base/1/2\": No space left on device");
        row("server: check", "23514",
            "ERROR:  new row for relation \"tgroup\" violates check constraint \"TGroup.GroupName 最多 10 个字符\"",
            "输入的内容不合要求（TGroup.GroupName 最多 10 个字符）",
            "CHECK constraint failed: TGroup.GroupName 最多 10 个字符");
        row("server: not null", "23502", "ERROR:  null value in column \"employee\" violates not-null constraint",
            "有一项必须填写的内容是空的", "null value in column \"employee\" violates not-null constraint");
    }

    void reportedErrors()
    {
        QFETCH(QString, native);
        QFETCH(QString, words);
        QFETCH(QString, meaning);
        QFETCH(QString, detail);
        const QSqlError e(QStringLiteral("Unable to execute statement"), words, QSqlError::StatementError, native);
        const QString text = pw::DatabaseErrorText(e);
        QVERIFY2(text.startsWith(meaning), qPrintable(text));
        QVERIFY2(firstLineIsChinese(text), qPrintable(text));
        QVERIFY2(text.endsWith(kDetail + detail), qPrintable(text));
        QCOMPARE(text.count(QLatin1Char('\n')), 1);
    }

    // Busy, a lost server and the like keep their own words, without a detail line.
    void ownMessagesStay()
    {
        QCOMPARE(pw::DatabaseErrorText(QSqlError({}, QStringLiteral("database is locked"), QSqlError::StatementError,
                                                 QStringLiteral("5"))),
                 pw::DataFileBusyMessage());
        QCOMPARE(pw::DatabaseErrorText(QSqlError({}, QStringLiteral("terminating connection"),
                                                 QSqlError::ConnectionError, QStringLiteral("57P01"))),
                 pw::ConnectionLostMessage());
    }

    // The disk fills up in the middle of a save: the clerk reads what happened, and the rows saved before are there.
    void fullDiskOnASave()
    {
        QTemporaryDir dir;
        const QString path = pwtest::freshDataFile(dir);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, QStringLiteral("full"), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("full"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QSqlError failed;
        {
            const FileSizeLimit limit(QFileInfo(path).size() + 8192);
            QVERIFY(limit.ok());
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE filler (t TEXT)")));
            for (int i = 0; i < 200 && failed.type() == QSqlError::NoError; ++i)
                if (!q.exec(QStringLiteral("INSERT INTO filler VALUES (hex(randomblob(4000)))")))
                    failed = q.lastError();
        }
        QVERIFY2(failed.type() != QSqlError::NoError, "the limit stopped no write");
        const QString text = pw::DatabaseErrorText(failed);
        QVERIFY2(text.startsWith(QStringLiteral("磁盘已满")) || text.startsWith(QStringLiteral("读写数据文件时出错")),
                 qPrintable(text));
        QVERIFY2(text.contains(kDetail), qPrintable(text));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM TGroup WHERE GroupName = '一车间'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        q.finish();
        pw::CloseDataFile(QStringLiteral("full"));
    }

    // A new data file cannot be made on a full disk: said so, not "不存在！", and nothing half-written is left.
    void fullDiskMakingADataFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.db"));
        QString message;
        bool made = true;
        {
            const FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            made = pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message);
        }
        QVERIFY(!made);
        QVERIFY2(message.startsWith(QStringLiteral("无法新建数据文件"))
                     && message.contains(QStringLiteral("磁盘可能已满")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("不存在")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(path));
        // With room again it is made.
        QVERIFY2(pw::EnsureDataFile(path, pwtest::initialDatabasePath(), &message), qPrintable(message));
    }
};

QTEST_MAIN(TestDatabaseError)
#include "TestDatabaseError.moc"
