#pragma once
// Shared fixtures: every test works on a fresh copy of the built initial database in a temporary folder,
// with a settings store of its own.
#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pwtest {

// Points the settings store (PW_SETTINGS_DIR) and QStandardPaths at fresh temporary folders.
// Call once from initTestCase() (or main) before anything reads a setting.
void isolateSettings();

// Copies the built "inidata.db" into dir under the given name and returns the full path. In the server pass
// (onServer()) it makes a fresh database on the test cluster instead, a copy of one made ready by
// `piecework-cli init`, and returns its URL: the code under test takes either wherever it takes a data file.
QString freshDataFile(const QTemporaryDir& dir, const QString& name = QStringLiteral("data.db"));

// Whether this run is the suite's server pass: ctest runs the tests that touch data a second time against a
// private PostgreSQL cluster (tests/support/server-cluster.sh), naming its state file in PW_TEST_SERVER_STATE.
bool onServer();

// The test cluster of the server pass: its socket folder and port, and the password of the role that needs one.
struct TestServer {
    QString host;  // the socket folder
    int port = 0;
    QString lockedRolePassword;
    // postgresql://ROLE@/DATABASE?host=...&port=...
    QString url(const QString& database, const QString& role = QStringLiteral("pw_owner")) const;
};
TestServer testServer();  // fails the test when the state file cannot be read

// Path of the built initial database.
QString initialDatabasePath();

// A file the database engine has open is opened by nothing else in the process (store/FileGuard.h): its bytes
// are read, or the file copied as a kill leaves it, by another program.
QByteArray readAsAnotherProgram(const QString& path);
bool copyAsAnotherProgram(const QString& from, const QString& to);

// A program run to its end, two minutes at the most: its exit code (-1 when it crashed or did not end in time)
// and what it wrote. runCompanion runs the built command-line companion beside the test.
struct ProgramRun {
    int rc = -1;
    QString out, err;
};
ProgramRun runProgram(const QString& program, const QStringList& args);
ProgramRun runCompanion(const QStringList& args);

// A PDF read back with poppler's tools (pdfinfo, pdftotext), as a reader would see it.
struct PdfWord {
    QString text;
    int page = 0;       // 1-based
    double height = 0;  // of the word's box, in points
};
struct PdfContent {
    bool ok = false;  // the tools ran and read the file
    QString error;
    QList<QSizeF> pageSizes;  // points, one per page
    QStringList pageTexts;    // the text of each page, laid out as printed
    QList<PdfWord> words;
};
PdfContent readPdf(const QString& path);

// One member of a zip container (a workbook's or a document's XML part) read with libzip, so that no test needs
// an unzip program; empty when the file or the member cannot be read.
QByteArray zipMember(const QString& path, const char* name);

}  // namespace pwtest
