#pragma once
// Shared fixtures: every test works on a fresh copy of the built initial database in a temporary folder,
// with a settings store of its own.
#include <QString>
#include <QTemporaryDir>

namespace pwtest {

// Points the settings store (PW_SETTINGS_DIR) and QStandardPaths at fresh temporary folders.
// Call once from initTestCase() (or main) before anything reads a setting.
void isolateSettings();

// Copies the built "inidata.db" into dir under the given name and returns the full path.
QString freshDataFile(const QTemporaryDir& dir, const QString& name = QStringLiteral("data.db"));

// Path of the built initial database.
QString initialDatabasePath();

}  // namespace pwtest
