// Nothing in the program but the database engine opens the data file or its companions: a dialog browsing the data
// file's folder (file dialogs, the print dialog with its file chooser and completer, the font dialog), a type probe
// or a plain open and close of the file leave the engine's locks in place, another program that opens and closes
// the file meanwhile does not take the log away, and a save made afterwards survives a kill.
//
// The engine's locks belong to the process: closing any handle of the data file or its -shm file in this process
// (a dialog reading the first bytes of each file to tell its type, say) would drop them all.
#include "ReliabilityFixture.h"

#include "exchange/DocumentOpener.h"
#include "store/DataFile.h"
#include "store/FileGuard.h"
#include "store/FileInUse.h"
#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace pwtest;

namespace {

// Whether this process holds the read lock of the given byte range of the file, as the system lists its locks.
// The engine holds two while a connection is open: the shared range of the data file and the byte of the -shm
// file that tells another program the log is in use.
bool holdsReadLock(const QString& path, qint64 first, qint64 last)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 1234 08:02:56789 128 128"; a waiting lock has "->" after the number.
    const QList<QByteArray> wanted{"POSIX",
                                   "ADVISORY",
                                   "READ",
                                   QByteArray::number(qint64(::getpid())),
                                   QStringLiteral("%1:%2:%3")
                                       .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                                       .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                                       .arg(qulonglong(st.st_ino))
                                       .toLatin1(),
                                   QByteArray::number(first),
                                   QByteArray::number(last)};
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.mid(1) == wanted)
            return true;
    }
    return false;
}

// The engine's locks of an open connection on the data file (see above).
bool engineLocksHeld(const QString& path)
{
    return holdsReadLock(path, 1073741826, 1073742335) && holdsReadLock(path + QStringLiteral("-shm"), 128, 128);
}

// Drives whatever modal dialog is up until done: a file dialog is cancelled once it has listed the data file's
// folder and told the types and icons of its files; the print dialog gets an output file typed in that folder
// (its completer lists the folder), then its "..." chooser is opened (a file dialog, handled as above), then it is
// cancelled; a font dialog is cancelled after a moment.
class DialogDriver : public QObject {
public:
    explicit DialogDriver(const QString& dataFile) : dataFile_(dataFile)
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, &DialogDriver::step);
        timer_.start(50);
    }
    bool fileDialogListed = false;  // a file dialog got as far as listing the folder
    bool printFileTyped = false;    // the print dialog took an output file in the folder
    bool chooserOpened = false;     // and opened its chooser

private:
    void step()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            return fileDialog(dialog);
        if (auto* dialog = qobject_cast<QPrintDialog*>(modal))
            return printDialog(dialog);
        if (auto* dialog = qobject_cast<QFontDialog*>(modal)) {
            if (clock_.elapsed() > 1000)
                dialog->reject();
        }
    }

    void fileDialog(QFileDialog* dialog)
    {
        if (dialog != fileDialog_) {
            fileDialog_ = dialog;
            listed_ = false;
            clock_.restart();
        }
        QFileSystemModel* model = dialog->findChild<QFileSystemModel*>();
        bool done = clock_.elapsed() > 20000;
        if (model && !listed_) {
            // The files come in together: once one is shown, the others have been listed as well.
            for (const QFileInfo& f : QDir(QFileInfo(dataFile_).absolutePath()).entryInfoList(QDir::Files)) {
                if (model->index(f.absoluteFilePath()).isValid()) {
                    listed_ = fileDialogListed = true;
                    clock_.restart();
                    break;
                }
            }
        }
        if (model && listed_) {
            for (const QString& file :
                 {dataFile_, dataFile_ + QStringLiteral("-wal"), dataFile_ + QStringLiteral("-shm")}) {
                const QModelIndex i = model->index(file);
                if (i.isValid()) {
                    model->type(i);
                    model->fileIcon(i);
                }
            }
            // Time for whatever the listing still gathers.
            done = clock_.elapsed() > 1500;
        }
        if (done)
            dialog->reject();
    }

    void printDialog(QPrintDialog* dialog)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* chooser = dialog->findChild<QToolButton*>(QStringLiteral("fileBrowser"));
        if (!printFileTyped) {
            // Printing to a file: the printer entry that enables the output file's box.
            if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                printers && name && !name->isEnabled())
                printers->setCurrentIndex(printers->count() - 1);
            if (!name || !name->isEnabled())
                return;
            name->clear();
            name->setFocus();
            QTest::keyClicks(name, QFileInfo(dataFile_).absolutePath() + QStringLiteral("/da"));
            printFileTyped = true;
            clock_.restart();
            return;
        }
        if (!chooserOpened) {
            if (clock_.elapsed() < 1500)  // the completer lists the folder meanwhile
                return;
            if (chooser) {
                chooserOpened = true;
                QTimer::singleShot(0, chooser, &QToolButton::click);  // its chooser runs a loop of its own
            } else {
                dialog->reject();
            }
            return;
        }
        dialog->reject();
    }

    QString dataFile_;
    QTimer timer_;
    QElapsedTimer clock_;
    QFileDialog* fileDialog_ = nullptr;
    bool listed_ = false;
};

// The files as a kill leaves them, copied by another program: what is on disk now.
bool copyAsKilled(const QString& path, const QString& to)
{
    QStringList args{QStringLiteral("--"), path};
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        args << path + QStringLiteral("-wal");
    args << to;
    return QProcess::execute(QStringLiteral("cp"), args) == 0;
}

}  // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        QVERIFY(pw::FileGuardInstalled());
    }

    void nothingButTheEngineOpensTheDataFile_data()
    {
        QTest::addColumn<QString>("what");
        for (const char* what : {"open and close", "openat the log", "fopen", "ifstream", "QFile", "create the journal",
                                 "type and icon probes", "program's save dialog", "program's open dialog",
                                 "plain file dialog", "print dialog and chooser", "font dialog"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }
    void nothingButTheEngineOpensTheDataFile()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString path = freshDataFile(dir);
        const QString conn = QStringLiteral("pw_dialog_test");
        QString error;
        QVERIFY2(pw::OpenDataFile(path, conn, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("insert into TGroup (GroupName) values ('一车间')")));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
        QFile earlier(dir.filePath(QStringLiteral("2024_04.xlsx")));  // an earlier export, shown by any filter
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        const QString shm = path + QStringLiteral("-shm");
        QVERIFY(engineLocksHeld(path));

        const QByteArray name = QFile::encodeName(path);
        // A refused opening says "permission denied" and leaves nothing open.
        auto refused = [](int fd) {
            const bool denied = fd < 0 && errno == EACCES;
            if (fd >= 0)
                ::close(fd);
            return denied;
        };
        if (what == QLatin1String("open and close")) {
            QVERIFY(refused(::open(name.constData(), O_RDONLY)));
        } else if (what == QLatin1String("openat the log")) {
            const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(folder >= 0);
            QVERIFY(refused(::openat(folder, "data.db-shm", O_RDWR)));
            QVERIFY(refused(::openat(folder, "data.db-wal", O_RDONLY)));
            ::close(folder);
        } else if (what == QLatin1String("fopen")) {
            FILE* f = std::fopen(name.constData(), "rb");
            QVERIFY(!f && errno == EACCES);
            if (f)
                std::fclose(f);
        } else if (what == QLatin1String("ifstream")) {
            std::ifstream in(name.constData(), std::ios::binary);
            QVERIFY(!in.is_open());
        } else if (what == QLatin1String("QFile")) {
            QFile f(path + QStringLiteral("-wal"));
            QVERIFY(!f.open(QIODevice::ReadOnly));
            QVERIFY(!QFile::copy(path, dir.filePath(QStringLiteral("copy.db"))));
            // Another name of the same file is the same file.
            const QString link = dir.filePath(QStringLiteral("link.db"));
            QVERIFY(QFile::link(path, link));
            QFile l(link);
            QVERIFY(!l.open(QIODevice::ReadOnly));
        } else if (what == QLatin1String("create the journal")) {
            QVERIFY(refused(::open((name + "-journal").constData(), O_RDWR | O_CREAT, 0644)));
            QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        } else if (what == QLatin1String("type and icon probes")) {
            QMimeDatabase().mimeTypeForFile(path);  // by content
            QFileIconProvider().icon(QFileInfo(path));
            QFileIconProvider().type(QFileInfo(shm));
        } else {
            DialogDriver driver(path);
            pw::GuiPrompter prompter;
            if (what == QLatin1String("program's save dialog")) {
                QVERIFY(prompter
                            .saveFileName(QStringLiteral("导出"), dir.filePath(QStringLiteral("2024_05.xlsx")),
                                          QStringLiteral("Excel 工作簿 (*.xlsx)"))  // the data file not shown
                            .isEmpty());
                QVERIFY(driver.fileDialogListed);
            } else if (what == QLatin1String("program's open dialog")) {
                QVERIFY(prompter.openFileName(QStringLiteral("打开"), dir.path(), QStringLiteral("All (*)")).isEmpty());
                QVERIFY(driver.fileDialogListed);
            } else if (what == QLatin1String("plain file dialog")) {
                // Qt's own, with its icon provider telling each file's type by its content.
                QFileDialog dialog(nullptr, QStringLiteral("打开"), dir.path());
                dialog.setOption(QFileDialog::DontUseNativeDialog);
                QCOMPARE(dialog.exec(), int(QDialog::Rejected));
                QVERIFY(driver.fileDialogListed);
            } else if (what == QLatin1String("print dialog and chooser")) {
                QPrinter printer;
                printer.setOutputFileName(dir.filePath(QStringLiteral("badges.pdf")));
                QPrintDialog dialog(&printer);
                QCOMPARE(dialog.exec(), int(QDialog::Rejected));
                QVERIFY(driver.printFileTyped);
                QVERIFY(driver.chooserOpened);
                QVERIFY(driver.fileDialogListed);
            } else if (what == QLatin1String("font dialog")) {
                QFontDialog dialog;
                QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            } else {
                QFAIL("unknown case");
            }
        }
        QVERIFY(engineLocksHeld(path));

        // Another program opens and closes the file: were it the last one on the file, it would fold the log in
        // and delete it.
        const CliRun other = runCli({QStringLiteral("query"), path, QStringLiteral("select count(*) from TGroup")});
        QVERIFY2(other.exitCode == 0, qPrintable(other.err));

        QVERIFY(QSqlQuery(db).exec(QStringLiteral("insert into TGroup (GroupName) values ('二车间')")));

        QTemporaryDir killed;
        const QString copy = killed.filePath(QStringLiteral("data.db"));
        QVERIFY(copyAsKilled(path, killed.path()));
        const CliRun reopened = runCli({QStringLiteral("query"), copy,
                                        QStringLiteral("select GroupName from TGroup where GroupName like '_车间'"
                                                       " order by GroupID")});
        QVERIFY2(reopened.exitCode == 0, qPrintable(reopened.err));
        QCOMPARE(reopened.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1),
                 (QStringList{QStringLiteral("一车间"), QStringLiteral("二车间")}));
        db = QSqlDatabase();
        pw::CloseDataFile(conn);
        // Once the engine has let go of the file, it is an ordinary file again.
        QFile after(path);
        QVERIFY2(after.open(QIODevice::ReadOnly), qPrintable(after.errorString()));
    }

    // The program's own guard: a data file it has open is never handed to the desktop as a document.
    void dataFileInUseIsKnown()
    {
        QTemporaryDir dir;
        const QString path = freshDataFile(dir);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("program")));
        const QString link = dir.filePath(QStringLiteral("program/data.db"));
        QVERIFY(QFile::link(path, link));
        QVERIFY(!pw::IsFileInUse(path));
        const QString conn = QStringLiteral("pw_in_use_test");
        QString error;
        QVERIFY2(pw::OpenDataFile(link, conn, &error), qPrintable(error));
        for (const QString& p : {path, link, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                 path + QStringLiteral("-journal")})
            QVERIFY2(pw::IsFileInUse(p), qPrintable(p));
        for (const QString& p :
             {dir.filePath(QStringLiteral("data1.db")), dir.filePath(QStringLiteral("data.db.bak")), QString()})
            QVERIFY2(!pw::IsFileInUse(p), qPrintable(p));
        bool handedOver = false;
        pw::SetDocumentOpener([&](const QString&) { return handedOver = true; });
        QVERIFY(!pw::OpenDocument(link));
        QVERIFY(!handedOver);
        pw::SetDocumentOpener({});
        pw::CloseDataFile(conn);
        QVERIFY(!pw::IsFileInUse(path));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "TestFileDialogs.moc"
