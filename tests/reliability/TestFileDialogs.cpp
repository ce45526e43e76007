// A file dialog opened on the data file's folder leaves the database engine's locks alone: another program that
// opens and closes the file meanwhile does not take the log away, and a save made afterwards survives a kill.
//
// The engine's locks belong to the process: closing any handle of the data file or its log in this process (a
// dialog reading the first bytes of each file to tell its type, say) drops them all.
#include "ReliabilityFixture.h"

#include "exchange/DocumentOpener.h"
#include "store/DataFile.h"
#include "store/FileInUse.h"
#include "ui/GuiPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pwtest;

namespace {

// Once the dialog has listed the folder with the data file and its log (where its filter shows them, it has also
// told their types and icons as a view asks for them; where it hides them, it has listed them all the same), it is
// cancelled; *listed tells whether it got that far.
void cancelOnceListed(const QString& dataFile, bool* listed)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QFileSystemModel* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        bool done = clock->elapsed() > 20000;
        if (model && !*listed) {
            // The files come in together: once one is shown, the others have been listed as well.
            for (const QFileInfo& f : QDir(QFileInfo(dataFile).absolutePath()).entryInfoList(QDir::Files)) {
                if (model->index(f.absoluteFilePath()).isValid()) {
                    *listed = true;
                    clock->restart();
                    break;
                }
            }
        }
        if (model && *listed) {
            for (const QString& file : {dataFile, dataFile + QStringLiteral("-wal")}) {
                const QModelIndex i = model->index(file);
                if (i.isValid()) {
                    model->type(i);
                    model->fileIcon(i);
                }
            }
            // Time for whatever the listing still gathers.
            done = clock->elapsed() > 1500;
        }
        if (done) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (dialog)
                dialog->reject();
        }
    });
    timer->start(50);
}

}  // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
    }

    void saveMadeAfterADialogSurvivesAKill_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save dialog") << true;
        QTest::newRow("open dialog") << false;
    }
    void saveMadeAfterADialogSurvivesAKill()
    {
        QFETCH(bool, save);
        QTemporaryDir dir;
        const QString path = freshDataFile(dir);
        const QString conn = QStringLiteral("pw_dialog_test");
        QString error;
        QVERIFY2(pw::OpenDataFile(path, conn, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("insert into TGroup (GroupName) values ('一车间')")));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
        QFile earlier(dir.filePath(QStringLiteral("2024_04.xlsx")));  // an earlier export, shown by either filter
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();

        bool listed = false;
        cancelOnceListed(path, &listed);
        pw::GuiPrompter prompter;
        const QString chosen =
            save ? prompter.saveFileName(QStringLiteral("导出"), dir.filePath(QStringLiteral("2024_05.xlsx")),
                                         QStringLiteral("Excel 工作簿 (*.xlsx)"))  // the data file not shown
                 : prompter.openFileName(QStringLiteral("打开"), dir.path(), QStringLiteral("All (*)"));
        QVERIFY(chosen.isEmpty());
        QVERIFY(listed);

        // Another program opens and closes the file: were it the last one on the file, it would fold the log in
        // and delete it.
        const CliRun other = runCli({QStringLiteral("query"), path, QStringLiteral("select count(*) from TGroup")});
        QVERIFY2(other.exitCode == 0, qPrintable(other.err));

        QVERIFY(QSqlQuery(db).exec(QStringLiteral("insert into TGroup (GroupName) values ('二车间')")));

        // The files as a kill leaves them: what is on disk now.
        QTemporaryDir killed;
        const QString copy = killed.filePath(QStringLiteral("data.db"));
        QVERIFY(QFile::copy(path, copy));
        if (QFileInfo::exists(path + QStringLiteral("-wal")))
            QVERIFY(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        const CliRun reopened = runCli({QStringLiteral("query"), copy,
                                        QStringLiteral("select GroupName from TGroup where GroupName like '_车间'"
                                                       " order by GroupID")});
        QVERIFY2(reopened.exitCode == 0, qPrintable(reopened.err));
        QCOMPARE(reopened.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1),
                 (QStringList{QStringLiteral("一车间"), QStringLiteral("二车间")}));
        db = QSqlDatabase();
        pw::CloseDataFile(conn);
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
