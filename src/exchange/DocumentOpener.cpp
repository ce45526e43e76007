#include "exchange/DocumentOpener.h"

#include "store/DataFile.h"
#include "store/FileInUse.h"
#include "ui/Prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

namespace pw {

namespace {

DocumentOpener& opener()
{
    static DocumentOpener current;
    return current;
}

}  // namespace

void SetDocumentOpener(DocumentOpener o)
{
    opener() = std::move(o);
}

bool OpenDocument(const QString& path)
{
    // Handing a file to the desktop may open it in this process (a sandbox's portal is given an open handle):
    // never the data file, its locks would go with that handle.
    if (IsFileInUse(path))
        return false;
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool ShowExportedFile(const QString& path)
{
    if (OpenDocument(path))
        return true;
    // Written but not shown: without a word the user would think nothing happened.
    const QString folder = QFileInfo(path).absolutePath();
    Prompter& prompter = Prompter::instance();
    const auto answer =
        prompter.ask(QStringLiteral("文件已保存到：\n%1\n\n没有找到能打开这种文件的程序。是否打开文件所在的文件夹？")
                         .arg(QDir::toNativeSeparators(path)),
                     QStringLiteral("导出"), {Prompter::Button::Yes, Prompter::Button::No}, Prompter::Icon::Information,
                     Prompter::Button::Yes);
    if (answer == Prompter::Button::Yes && !OpenDocument(folder))
        prompter.message(QStringLiteral("无法打开文件夹：%1").arg(QDir::toNativeSeparators(folder)), {},
                         Prompter::Icon::Warning);
    return false;
}

QString SafeFileStem(const QString& title)
{
    QString stem;
    for (const QChar c : title) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            stem += QLatin1Char('_');
        else
            stem += c;
    }
    stem = stem.trimmed();
    while (stem.startsWith(QLatin1Char('.')))  // no hidden files, no "..".
        stem.remove(0, 1);
    stem = stem.left(60).trimmed();
    return stem.isEmpty() ? QStringLiteral("export") : stem;
}

QString NewExportFile(const QString& title, const QString& suffix)
{
    // An unusable TMPDIR gives an empty temporary path, which must not mean the current folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    QTemporaryFile file(QDir(folder).filePath(SafeFileStem(title) + QStringLiteral("-XXXXXX.") + suffix));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

}  // namespace pw
