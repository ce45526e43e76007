// Every file the program writes is whole or not there: each writer (ticket sheets, badges, the printed pay sheet,
// pay strips and statements as PDF and workbook, the pay export, a document, a copy of the data) is run onto a small
// file system that has room for half of its file, and for all of it but its last page. It fails with a message, an
// earlier file of the name is left as it was, and nothing else is left behind.
//
// The file system is a tmpfs of its own, mounted by the test in a mount namespace of its own (as root only).
#include "ReliabilityFixture.h"

#include "exchange/rules/GridContent.h"
#include "exchange/WordExport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace pwtest;

namespace {

constexpr qint64 Page = 4096;

qint64 freeBytes(const QString& folder)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// Fills the file system up, then gives back exactly `room` bytes (whole pages).
bool leaveRoom(const QString& folder, qint64 room)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(int(Page), '\0');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    const off_t filled = ::lseek(fd, 0, SEEK_END);
    bool ok = filled >= room && ::ftruncate(fd, filled - off_t(room)) == 0;
    ::close(fd);
    return ok && freeBytes(folder) == room;
}

// What a writer run writes to `target`: its exit status and message.
struct Written {
    bool ok = false;
    QString message;
};
using Writer = std::function<Written(const QString& target)>;

Written cli(const QStringList& args)
{
    const CliRun r = runCli(args);
    return {r.exitCode == 0 && !r.killed, r.err + r.out};
}

}  // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString data;
    QString small;  // the mount point
    bool mounted = false;

    QMap<QString, Writer> writers()
    {
        auto command = [this](const QStringList& before, const QStringList& after = {}) -> Writer {
            return [=, this](const QString& target) {
                return cli(QStringList{before.first(), data} + before.mid(1)
                           + QStringList{QStringLiteral("--out"), target} + after);
            };
        };
        QMap<QString, Writer> w;
        w.insert(QStringLiteral("tickets.pdf"),
                 command({QStringLiteral("tickets"), QStringLiteral("--style"), QStringLiteral("1")}));
        w.insert(QStringLiteral("badges.pdf"), command({QStringLiteral("badges")}));
        w.insert(QStringLiteral("print-pay.pdf"),
                 command({QStringLiteral("print-pay"), QStringLiteral("2024"), QStringLiteral("5")}));
        for (const char* kind : {"payslips", "statement"})
            for (const char* suffix : {".pdf", ".xlsx"})
                w.insert(QString::fromLatin1(kind) + QString::fromLatin1(suffix),
                         command({QString::fromLatin1(kind), QStringLiteral("2024"), QStringLiteral("5")}));
        w.insert(QStringLiteral("export-pay.xlsx"),
                 command({QStringLiteral("export-pay"), QStringLiteral("--title"), QStringLiteral("2024年5月工资表")}));
        w.insert(QStringLiteral("copy.db"), [this](const QString& target) {
            return cli({QStringLiteral("copy"), data, target});
        });
        w.insert(QStringLiteral("document.odt"), [](const QString& target) {
            pw::GridContent g;
            g.open = true;
            g.columns.resize(6);
            for (int c = 0; c < 6; ++c) {
                g.columns[c].title = QStringLiteral("第%1列").arg(c + 1);
                g.types << QMetaType::QString;
            }
            for (int r = 0; r < 3000; ++r) {
                QStringList texts;
                QVector<QVariant> values;
                for (int c = 0; c < 6; ++c) {
                    texts << QStringLiteral("员工%1-%2").arg(r).arg(c);
                    values << texts.last();
                }
                g.displayTexts << texts;
                g.values << values;
            }
            return Written{pw::WriteGridDocument(target, g, QStringLiteral("计件明细"), false), QString()};
        });
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        if (onServer())
            QSKIP("files written beside the program, not the data");
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // The mount is this process's own and goes with it, also when the test is killed.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("no mount namespace of our own");
        small = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("cannot mount a tmpfs");
        mounted = true;

        QString error;
        data = populatedDataFile(dir, QStringLiteral("data.db"), 90, 10, &error);
        QVERIFY2(!data.isEmpty(), qPrintable(error));
        for (const QStringList& step :
             {QStringList{QStringLiteral("payrun"), data, QStringLiteral("2024"), QStringLiteral("5")},
              QStringList{QStringLiteral("bundles"), data, QStringLiteral("--style"), QStringLiteral("1"),
                          QStringLiteral("--per"), QStringLiteral("10"), QStringLiteral("--quantity"),
                          QStringLiteral("400")}}) {
            const CliRun r = runCli(step);
            QVERIFY2(r.exitCode == 0, qPrintable(step.first() + QLatin1Char(' ') + r.err));
        }
    }

    void cleanupTestCase()
    {
        if (mounted)
            ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
    }

    void everyWriterLeavesAWholeFileOrNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("half");
        for (const QString& name : writers().keys()) {
            QTest::newRow(qPrintable(name + QStringLiteral(": room for half"))) << name << true;
            QTest::newRow(qPrintable(name + QStringLiteral(": all but the last page"))) << name << false;
        }
    }
    void everyWriterLeavesAWholeFileOrNone()
    {
        QFETCH(QString, name);
        QFETCH(bool, half);
        const Writer write = writers().value(name);

        // Its whole file, written where there is room: how much the file system must take.
        QTemporaryDir roomy;
        const QString whole = roomy.filePath(name);
        const Written first = write(whole);
        QVERIFY2(first.ok, qPrintable(first.message));
        const qint64 size = QFileInfo(whole).size();
        QVERIFY2(size > 2 * Page, qPrintable(QString::number(size)));

        // An earlier file of the name (not for the copy, which writes only a new data file).
        for (const QFileInfo& f : QDir(small).entryInfoList(QDir::Files | QDir::Hidden))
            QVERIFY(QFile::remove(f.filePath()));
        const QString target = small + QLatin1Char('/') + name;
        const bool earlier = !name.endsWith(QLatin1String(".db"));
        const QByteArray earlierBytes("an earlier file the clerk keeps");
        if (earlier) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(earlierBytes) == earlierBytes.size());
        }
        const qint64 pages = (size + Page - 1) / Page;
        QVERIFY(leaveRoom(small, (half ? pages / 2 : pages - 1) * Page));

        const Written full = write(target);
        QVERIFY2(!full.ok, qPrintable(QStringLiteral("reported done: ") + full.message));
        if (name.endsWith(QLatin1String(".odt")))
            QVERIFY(full.message.isEmpty());  // the document's writer reports by its result alone
        else
            QVERIFY2(full.message.contains(QStringLiteral("无法写入")) || full.message.contains(QStringLiteral("失败"))
                         || full.message.contains(QStringLiteral("磁盘")),
                     qPrintable(full.message));
        QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
        left.removeOne(QStringLiteral("filler"));
        if (earlier) {
            QCOMPARE(left, QStringList{name});
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), earlierBytes);
        } else {
            QCOMPARE(left, QStringList());
        }
        QFile::remove(small + QStringLiteral("/filler"));
    }
};

QTEST_MAIN(TestFullDisk)
#include "TestFullDisk.moc"
