/*
 * Decides where an export is saved and hands finished files to the desktop. On the way in, a title
 * becomes a file name through SafeFileStem and DefaultExportPath, and AskExportPath repeats its
 * dialog until the target is accepted or the user cancels. On the way out, ShowExportedFile calls
 * OpenDocument, which turns away files in use and then goes to the replaced opener if one is set,
 * else to the desktop. That opener is one value for the whole process, so SetDocumentOpener has to
 * run before the opening it should affect.
 */
#include "exchange/DocumentOpener.h"

#include "store/DataFile.h"
#include "store/FileInUse.h"
#include "ui/Prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

namespace pw {

namespace {

// A function-local static is built at its first use, so the opener can be set at any point of
// start-up. The reference lets SetDocumentOpener assign to the same object OpenDocument reads.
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
    // A replaced opener is called without DesktopHasProgramFor, so its answer does not depend on
    // the programs installed. The test for files in use applies to it as well.
    if (opener())
        return opener()(path);
    if (!DesktopHasProgramFor(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopHasProgramFor(const QString& path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(path);
    return true;
#else
    // A folder has no telling suffix, so it gets its type by name; ShowExportedFile needs this
    // when it opens the folder of an export. A file is matched by its extension alone and is not
    // read.
    const QMimeType type = QFileInfo(path).isDir() ? QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))
                                                   : QMimeDatabase().mimeTypeForFile(QFileInfo(path).fileName(),
                                                                                     QMimeDatabase::MatchExtension);
    // The default type is what Qt gives an unknown extension; a program registered for it would
    // say nothing about this file.
    if (!type.isValid() || type.isDefault())
        return false;
    // A program may be registered under another name of the same type, so the aliases are looked
    // for along with the main name.
    QStringList names = type.aliases();
    names.prepend(type.name());
    // "type=program.desktop;" in the association lists and caches, or "MimeType=…;type;…" in an application.
    const auto listsType = [&names](const QByteArray& line) {
        for (const QString& name : std::as_const(names)) {
            const QByteArray n = name.toUtf8();
            // Something must follow the equals sign: a line "type=" with nothing after it names no
            // program.
            if (line.startsWith(n + '=') && line.size() > n.size() + 1)
                return true;
            // Finds a type after the first one. The added semicolon lets the last entry match
            // without its own: "MimeType=a/x;a/y" contains ";a/y;" once it is added. Semicolons on
            // both sides keep "a/x" from matching inside "a/x-old".
            if (line.startsWith("MimeType=") && (line + ';').contains(';' + n + ';'))
                return true;
            // The first type follows the equals sign and not a semicolon, so the test above misses
            // it.
            if (line.startsWith("MimeType=" + n + ';') || line == "MimeType=" + n)
                return true;
        }
        return false;
    };
    const auto fileLists = [&listsType](const QString& file) {
        QFile f(file);
        // A file that is missing or cannot be read counts as listing nothing, so the paths below
        // need not exist.
        if (!f.open(QIODevice::ReadOnly))
            return false;
        while (!f.atEnd())
            if (listsType(f.readLine(4096).trimmed()))
                return true;
        return false;
    };
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        files << dir + QStringLiteral("/mimeapps.list") << dir + QStringLiteral("/mimeinfo.cache")
              << dir + QStringLiteral("/defaults.list");
        for (const QString& desktop : QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files))
            files << dir + QLatin1Char('/') + desktop;
    }
    for (const QString& file : std::as_const(files))
        if (fileLists(file))
            return true;
    return false;
#endif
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
    // False even when the folder was opened, because the result speaks of the file itself.
    return false;
}

// Replaces control characters and those Windows forbids in names, then strips leading dots: "../x"
// becomes ".._x" and then "_x". A title of which nothing is left, such as "...", gives "export".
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
    // Sixty Chinese characters take 180 bytes in UTF-8, which leaves room for a random part and a
    // suffix within the 255 bytes common file systems allow. Trimmed again because the cut may
    // fall just after a space.
    stem = stem.left(60).trimmed();
    return stem.isEmpty() ? QStringLiteral("export") : stem;
}

QString NewExportFile(const QString& title, const QString& suffix)
{
    // An unusable TMPDIR gives an empty temporary path, which must not mean the current folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    // Qt replaces the six X with characters that make the name unique and creates the file, so the
    // name is taken from then on.
    QTemporaryFile file(QDir(folder).filePath(SafeFileStem(title) + QStringLiteral("-XXXXXX.") + suffix));
    // Otherwise the destructor would delete the file on return; removing it is now up to the
    // caller.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

QString ExportMonthText(const QString& year, const QString& month)
{
    const QString y = year.trimmed();
    const QString m = month.trimmed();
    bool yearOk = false, monthOk = false;
    const int yn = y.toInt(&yearOk);
    const int mn = m.toInt(&monthOk);
    // The month is padded to two digits, so "2026" and "3" give "2026年03月". A year of other than
    // four characters is not accepted: "26" and "3" give "26-3".
    if (yearOk && monthOk && y.size() == 4 && mn >= 1 && mn <= 12)
        return QStringLiteral("%1年%2月").arg(yn).arg(mn, 2, 10, QLatin1Char('0'));
    if (y.isEmpty() && m.isEmpty())
        return QString();
    return y + QLatin1Char('-') + m;
}

QString ExportTitle(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QLatin1Char(' '));
}

QString DefaultExportPath(const QString& title, const QString& suffix)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(SafeFileStem(title) + QLatin1Char('.') + suffix);
}

QString AskExportPath(const QString& title, const QString& suffix, const QString& filter)
{
    Prompter& prompter = Prompter::instance();
    QString start = DefaultExportPath(title, suffix);
    for (;;) {
        QString path = prompter.saveFileName(QStringLiteral("导出到文件"), start, filter);
        if (path.isEmpty())
            return QString();
        // Only the part after the last dot counts: "a.xls" becomes "a.xlsx", "a.XLSX" stays, and
        // "计件 2026.3" becomes "计件 2026.3.xlsx" because "3" is not the suffix.
        const QString given = QFileInfo(path).suffix();
        if (given.compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0 && suffix == QLatin1String("xlsx"))
            path += QLatin1Char('x');  // the workbook is an .xlsx whatever the old name said
        else if (given.compare(suffix, Qt::CaseInsensitive) != 0)
            path += QLatin1Char('.') + suffix;
        QString inUse;
        // Checked after the suffix is settled, since "a" and "a.xlsx" may be different files. A
        // refused name is not offered again; the dialog starts over from the default path.
        if (CheckExportTarget(path, &inUse))
            return path;
        prompter.message(inUse, QStringLiteral("导出"), Prompter::Icon::Warning);
        start = DefaultExportPath(title, suffix);
    }
}

}  // namespace pw
