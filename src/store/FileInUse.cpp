#include "store/FileInUse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace pw {

namespace {

// The files SQLite keeps beside a database, named after its path.
const char* const DatabaseCompanions[] = {"", "-wal", "-shm", "-journal"};

// The path a name leads to: links followed, also a link to a file not made yet; the folder made canonical.
QString resolvedPath(const QString& path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo fi(p);
        if (!fi.isSymLink())
            break;
        p = fi.symLinkTarget();
    }
    const QFileInfo fi(p);
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? fi.absolutePath() : folder) + QLatin1Char('/') + fi.fileName());
}

// The databases of the program's open connections, by their paths as given and as resolved.
QStringList openDatabasePaths()
{
    QStringList paths;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen() || db.databaseName().isEmpty() || db.databaseName() == QLatin1String(":memory:"))
            continue;
        paths << QFileInfo(db.databaseName()).absoluteFilePath() << resolvedPath(db.databaseName());
    }
    return paths;
}

#ifdef Q_OS_UNIX
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool statOf(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}
#endif

}  // namespace

bool IsFileInUse(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString target = resolvedPath(path);
    const QStringList databases = openDatabasePaths();
    // By name: the data file and its companions, also those that do not exist at this moment.
    for (const QString& db : databases)
        for (const char* suffix : DatabaseCompanions)
            if (target == resolvedPath(db + QLatin1String(suffix)))
                return true;
#ifdef Q_OS_UNIX
    // By identity: another name of the same file (a hard link), or any file held open in this process.
    struct stat wanted;
    if (!statOf(target, &wanted))
        return false;
    for (const QString& db : databases) {
        for (const char* suffix : DatabaseCompanions) {
            struct stat st;
            if (statOf(db + QLatin1String(suffix), &st) && sameFile(st, wanted))
                return true;
        }
    }
    const QDir fds(QStringLiteral("/proc/self/fd"));
    if (fds.exists()) {
        for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
            struct stat st;
            // stat() of the descriptor's entry reaches the open file itself without opening it again.
            if (statOf(fds.filePath(fd), &st) && S_ISREG(st.st_mode) && sameFile(st, wanted))
                return true;
        }
    }
#endif
    return false;
}

bool CheckExportTarget(const QString& path, QString* error)
{
    if (!IsFileInUse(path))
        return true;
    if (error)
        *error = QStringLiteral("%1 是程序正在使用的文件（数据文件或其日志），导出不能写入它，请另选文件名!")
                     .arg(QDir::toNativeSeparators(path));
    return false;
}

}  // namespace pw
