#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace pwtest {

void isolateSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir settingsDir;  // lives as long as the test process
    QVERIFY2(settingsDir.isValid(), "no temporary folder for settings");
    qputenv("PW_SETTINGS_DIR", settingsDir.path().toUtf8());
}

QString initialDatabasePath()
{
    return qEnvironmentVariable("PW_INIDATA");
}

QString freshDataFile(const QTemporaryDir& dir, const QString& name)
{
    const QString target = dir.filePath(name);
    QFile::remove(target);
    if (!QFile::copy(initialDatabasePath(), target))
        qFatal("cannot copy the initial database from %s", qPrintable(initialDatabasePath()));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

}  // namespace pwtest
