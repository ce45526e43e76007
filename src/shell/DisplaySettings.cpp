/*
 * Builds the display texts by laying the keys of one Info.ini section over built-in defaults. It
 * also works out the program directory, whose trailing slash lets file names be appended directly.
 */
#include "shell/DisplaySettings.h"

#include "shell/IniFile.h"

#include <QCoreApplication>
#include <QDir>

namespace pw {

DisplaySettings DisplaySettings::defaults()
{
    // logoPath stays empty here, as it needs a directory; read() sets it.
    DisplaySettings s;
    // As the shipped "Info.ini": no address until the factory gives its own (an empty one is not drawn).
    s.title = QStringLiteral("计件工资管理系统");
    s.statusText = QStringLiteral("计件工资管理系统 · 办公室版");
    s.softwareName = QStringLiteral("计件工资管理系统");
    s.author = QStringLiteral("作者：计件工资系统开发组");
    s.logoFile = QStringLiteral("logo.jpg");
    return s;
}

DisplaySettings DisplaySettings::read(const QString& programDir)
{
    // An empty directory stays empty, so the file is looked up as "Info.ini" in the current
    // directory and not as "/Info.ini".
    QString dir = programDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');

    const IniSection ini = IniSection::read(dir + QStringLiteral("Info.ini"), QStringLiteral("RightInfo"));
    DisplaySettings s = defaults();
    // A missing key keeps the default, but a key present with nothing after '=' replaces it with
    // an empty text.
    s.title = ini.value(QStringLiteral("标题"), s.title);
    s.statusText = ini.value(QStringLiteral("状态栏"), s.statusText);
    s.softwareName = ini.value(QStringLiteral("软件名称"), s.softwareName);
    s.author = ini.value(QStringLiteral("作者"), s.author);
    s.homePage = ini.value(QStringLiteral("公司主页"), s.homePage);
    s.introUrl = ini.value(QStringLiteral("软件介绍网址"), s.introUrl);
    s.logoFile = ini.value(QStringLiteral("公司图标"), s.logoFile);
    s.logoPath = dir + s.logoFile;
    return s;
}

QString ProgramDirectory()
{
    QString dir = qEnvironmentVariable("PW_PROGRAM_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

}  // namespace pw
