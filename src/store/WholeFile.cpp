/*
 * Puts finished files under their target name without exposing a half-written one. One path hands
 * a QSaveFile to CommitWholeFile; the other gets a name from TemporaryFileBeside, lets the caller
 * fill that file, then ends with CommitTemporaryFile, which replaces the target, or
 * GiveTemporaryFileItsName, which won't. CheckedWrites sits in front of a device and turns a short
 * write into a lasting failure.
 */
#include "store/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pw {

namespace {

// The text promises that an existing file is unchanged, so use it only for failures before the
// target is replaced.
QString failure(const QString& target, const QString& reason)
{
    return QStringLiteral("无法写入 %1：%2。文件没有保存（原有的同名文件没有改动）")
        .arg(QDir::toNativeSeparators(target), reason);
}

QString reasonOf(int systemError)
{
    switch (systemError) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return QString::fromLocal8Bit(std::strerror(systemError));
    }
}

// Syncs a finished file (or a folder, for the new name in it) to disk.
bool syncToDisk(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL counts as success, so a file system that can't sync folders causes no failure.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // a folder some systems cannot sync
    ::close(fd);
    return ok;
#else
    Q_UNUSED(path);
    return true;
#endif
}

}  // namespace

CheckedWrites::CheckedWrites(QIODevice* file) : file_(file)
{
    // Unbuffered, so each write reaches writeData at once and its caller sees the failure.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 CheckedWrites::readData(char*, qint64)
{
    return -1;
}

qint64 CheckedWrites::writeData(const char* data, qint64 size)
{
    qint64 done = 0;
    // Repeats after partial writes: of 10 bytes the device may take 6, then 4. Once failed_ is
    // set, later calls return -1 without touching the device.
    while (!failed_ && done < size) {
        const qint64 n = file_->write(data + done, size - done);
        if (n <= 0)
            failed_ = true;
        else
            done += n;
    }
    return failed_ ? -1 : size;
}

QString WriteFailureText(const QString& target, int systemError)
{
    return failure(target, reasonOf(systemError));
}

bool CommitWholeFile(QSaveFile* file, QString* error)
{
    const QString target = file->fileName();
    bool whole = file->isOpen() && file->error() == QFileDevice::NoError;
    // What is still buffered: written now, and checked, before the file may take its name.
    whole = whole && file->flush() && file->error() == QFileDevice::NoError;
    if (!whole) {
        const QString reason = file->error() == QFileDevice::ResourceError ? reasonOf(ENOSPC) : file->errorString();
        // After cancelWriting, commit discards the new content and leaves the target alone.
        file->cancelWriting();
        file->commit();  // removes the temporary file
        if (error)
            *error = failure(target, reason);
        return false;
    }
    if (!file->commit()) {
        if (error)
            *error =
                failure(target, file->error() == QFileDevice::ResourceError ? reasonOf(ENOSPC) : file->errorString());
        return false;
    }
    return true;
}

QString TemporaryFileBeside(const QString& target, QString* error)
{
    // Being in the target's folder keeps the later rename within one file system.
    QTemporaryFile file(QFileInfo(target).absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    // Otherwise the local object's destructor would delete the file before the caller could fill
    // it.
    file.setAutoRemove(false);
    if (!file.open()) {
        if (error)
            *error = failure(target, file.errorString());
        return QString();
    }
    file.close();
    return file.fileName();
}

bool CommitTemporaryFile(const QString& temporary, const QString& target, QString* error)
{
    // Cleared so that a stale code isn't reported; if it's still 0 after a failure, EIO stands in.
    errno = 0;
    if (!syncToDisk(temporary)) {
        // Saved first, because removing the file may overwrite errno.
        const int e = errno;
        QFile::remove(temporary);
        if (error)
            *error = WriteFailureText(target, e ? e : EIO);
        return false;
    }
    std::error_code failed;
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(),
                            failed);
    if (failed) {
        QFile::remove(temporary);
        if (error)
            *error = WriteFailureText(target, failed.value());
        return false;
    }
    // The result is ignored because the target already has its new content.
    syncToDisk(QFileInfo(target).absolutePath());
    return true;
}

// Unlike CommitTemporaryFile, a failure here leaves the temporary file in place, for the caller to
// keep or remove.
bool GiveTemporaryFileItsName(const QString& temporary, const QString& target, QString* error)
{
    errno = 0;
    if (!syncToDisk(temporary)) {
        if (error)
            *error = WriteFailureText(target, errno ? errno : EIO);
        return false;
    }
    QFile file(temporary);
    if (!file.rename(target)) {  // refuses an existing target
        if (error)
            *error = QFileInfo::exists(target) ? QStringLiteral("%1 已经存在（是另一个程序刚建的？），没有覆盖它")
                                                     .arg(QDir::toNativeSeparators(target))
                                               : failure(target, file.errorString());
        return false;
    }
    syncToDisk(QFileInfo(target).absolutePath());
    return true;
}

}  // namespace pw
