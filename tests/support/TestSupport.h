#pragma once
// Shared fixtures: every test works on a fresh copy of the built initial database in a temporary folder,
// with a settings store of its own.
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pwtest {

// Points the settings store (PW_SETTINGS_DIR) and QStandardPaths at fresh temporary folders.
// Call once from initTestCase() (or main) before anything reads a setting.
void isolateSettings();

// Copies the built "inidata.db" into dir under the given name and returns the full path.
QString freshDataFile(const QTemporaryDir& dir, const QString& name = QStringLiteral("data.db"));

// Path of the built initial database.
QString initialDatabasePath();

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

}  // namespace pwtest
