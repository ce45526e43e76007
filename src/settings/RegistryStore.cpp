#include "settings/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace pw {

namespace {

const QString DwordPrefix = QStringLiteral("dword:");
const QString StringPrefix = QStringLiteral("sz:");

QStringList keyParts(const QString& keyPath)
{
    QString p = keyPath;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool useNativeRegistry()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariableIsEmpty("PW_SETTINGS_DIR");
#else
    return false;
#endif
}

// One value as held by the store: a string or a DWORD.
struct RegValue {
    bool isDword = false;
    QString text;
    quint32 dword = 0;
};

std::optional<RegValue> decode(const QVariant& raw)
{
    if (!raw.isValid())
        return std::nullopt;
    RegValue v;
    const int type = raw.typeId();
    if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
        || type == QMetaType::ULongLong) {
        // Native registry DWORD.
        v.isDword = true;
        v.dword = quint32(raw.toLongLong());
        return v;
    }
    // An INI value with unquoted commas comes back as a list; it is one string to us.
    const QString s = type == QMetaType::QStringList ? raw.toStringList().join(QLatin1Char(',')) : raw.toString();
    if (useNativeRegistry()) {
        v.text = s;
        return v;
    }
    if (s.startsWith(DwordPrefix)) {
        bool ok = false;
        const quint32 d = s.mid(DwordPrefix.size()).trimmed().toUInt(&ok, 16);
        if (ok) {
            v.isDword = true;
            v.dword = d;
            return v;
        }
    }
    v.text = s.startsWith(StringPrefix) ? s.mid(StringPrefix.size()) : s;
    return v;
}

QVariant encodeString(const QString& value)
{
    if (!useNativeRegistry() && (value.startsWith(DwordPrefix) || value.startsWith(StringPrefix)))
        return StringPrefix + value;
    return value;
}

QVariant encodeDword(quint32 value)
{
    if (useNativeRegistry())
        return QVariant(int(value));
    return DwordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

QString nativeKey(const QString& keyPath)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + keyParts(keyPath).join(QLatin1Char('\\'));
}

// The settings hold the password hash: their files and folders are for their owner only. Folders and files
// made by earlier versions (readable by everyone) are tightened when they are next used.
void keepToOwner(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 0700);
#else
    Q_UNUSED(path);
#endif
}

constexpr QFileDevice::Permissions OwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The folders a key file's folder consists of, from the registry folder down. The registry folder itself is
// included only where it is the program's own (a folder named by PW_SETTINGS_DIR stays as the user keeps it).
QStringList settingsFolders(const QString& keyFile)
{
    const QString root = QFileInfo(RegistryFolder()).absoluteFilePath();
    QStringList folders;
    for (QString dir = QFileInfo(keyFile).absolutePath(); dir.size() > root.size() && dir.startsWith(root + '/');
         dir = QFileInfo(dir).absolutePath())
        folders.prepend(dir);
    if (qEnvironmentVariableIsEmpty("PW_SETTINGS_DIR"))
        folders.prepend(root);
    return folders;
}

// Creates the folders of a key file for the owner only, tightening those that exist.
bool makeSettingsFolders(const QString& keyFile)
{
    const QString root = QFileInfo(RegistryFolder()).absoluteFilePath();
    if (!QFileInfo(root).isDir()) {
        QDir().mkpath(QFileInfo(root).absolutePath());
        QDir().mkdir(root, OwnerFolder);
        if (!QFileInfo(root).isDir())
            return false;
    }
    for (const QString& dir : settingsFolders(keyFile)) {
        if (!QFileInfo(dir).isDir()) {
            QDir().mkdir(dir, OwnerFolder);  // another program may make it at the same moment: checked below
            if (!QFileInfo(dir).isDir())
                return false;
        }
        keepToOwner(dir);
    }
    return true;
}

void tightenKeyFile(const QString& keyFile)
{
    for (const QString& dir : settingsFolders(keyFile))
        keepToOwner(dir);
    keepToOwner(keyFile);
}

// The settings object of a key; nullptr when the key does not exist and must not be created.
std::unique_ptr<QSettings> openKey(const QString& keyPath, bool create)
{
    if (keyParts(keyPath).isEmpty())
        return nullptr;
    if (useNativeRegistry()) {
        if (!create && !RegKeyExists(keyPath))
            return nullptr;
        return std::make_unique<QSettings>(nativeKey(keyPath), QSettings::NativeFormat);
    }
    const QString file = RegKeyFilePath(keyPath);
    if (!QFileInfo(file).isFile()) {
        if (!create || !CreateRegKey(keyPath))
            return nullptr;
    }
    tightenKeyFile(file);  // a rewrite keeps the file's permissions
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Registry value names ignore letter case; QSettings keys do not.
QString actualName(QSettings& s, const QString& name)
{
    if (s.contains(name))
        return name;
    const QStringList keys = s.childKeys();
    for (const QString& k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return name;
}

std::optional<RegValue> readValue(const QString& name, const QString& keyPath)
{
    auto s = openKey(keyPath, false);
    if (!s)
        return std::nullopt;
    return decode(s->value(actualName(*s, name)));
}

void writeValue(const QString& name, const QVariant& stored, const QString& keyPath)
{
    auto s = openKey(keyPath, true);
    if (!s)
        return;  // the key cannot be opened: nothing happens
    const QString existing = actualName(*s, name);
    if (existing != name)
        s->remove(existing);
    s->setValue(name, stored);
    s->sync();
}

}  // namespace

QString RegistryFolder()
{
    if (useNativeRegistry())
        return {};
    const QString dir = qEnvironmentVariable("PW_SETTINGS_DIR");
    if (!dir.isEmpty())
        return QDir::cleanPath(dir);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/piecework/registry");
}

QString RegKeyFilePath(const QString& keyPath)
{
    if (useNativeRegistry())
        return {};
    const QStringList parts = keyParts(keyPath);
    if (parts.isEmpty())
        return {};
    return RegistryFolder() + QLatin1Char('/') + parts.join(QLatin1Char('/')).toLower() + QStringLiteral(".ini");
}

bool RegKeyExists(const QString& keyPath)
{
    QStringList parts = keyParts(keyPath);
    if (parts.isEmpty())
        return false;
    if (useNativeRegistry()) {
        const QString last = parts.takeLast();
        QSettings parent(QStringLiteral("HKEY_CURRENT_USER\\") + parts.join(QLatin1Char('\\')),
                         QSettings::NativeFormat);
        const QStringList groups = parent.childGroups();
        for (const QString& g : groups)
            if (g.compare(last, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    return QFileInfo(RegKeyFilePath(keyPath)).isFile();
}

bool CreateRegKey(const QString& keyPath)
{
    if (keyParts(keyPath).isEmpty())
        return false;
    if (RegKeyExists(keyPath))
        return true;
    if (useNativeRegistry()) {
        // QSettings has no "create key": write and remove a placeholder value.
        QSettings s(nativeKey(keyPath), QSettings::NativeFormat);
        s.setValue(QStringLiteral("__pw_create__"), 0);
        s.remove(QStringLiteral("__pw_create__"));
        s.sync();
        return RegKeyExists(keyPath);
    }
    const QString file = RegKeyFilePath(keyPath);
    if (!makeSettingsFolders(file))
        return false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    f.close();
    return true;
}

bool RegValueExists(const QString& name, const QString& keyPath)
{
    auto s = openKey(keyPath, false);
    return s && s->contains(actualName(*s, name));
}

void DeleteRegValue(const QString& name, const QString& keyPath)
{
    auto s = openKey(keyPath, false);
    if (!s)
        return;
    s->remove(actualName(*s, name));
    s->sync();
}

void DeleteRegKey(const QString& keyPath)
{
    if (useNativeRegistry()) {
        QSettings s(nativeKey(keyPath), QSettings::NativeFormat);
        s.clear();
        s.sync();
        return;
    }
    const QString file = RegKeyFilePath(keyPath);
    if (!file.isEmpty())
        QFile::remove(file);
}

void WriteRegString(const QString& name, const QString& value, const QString& keyPath)
{
    writeValue(name, encodeString(value), keyPath);
}

QString ReadRegString(const QString& name, const QString& keyPath)
{
    const auto v = readValue(name, keyPath);
    if (!v || v->isDword)
        return {};
    return v->text;
}

int ReadRegInt(const QString& name, const QString& keyPath, int defaultValue)
{
    const auto v = readValue(name, keyPath);
    if (!v || !v->isDword)
        return defaultValue;
    return int(v->dword);
}

void WriteRegInt(const QString& name, int value, const QString& keyPath)
{
    writeValue(name, encodeDword(quint32(value)), keyPath);
}

bool ReadRegBool(const QString& name, const QString& keyPath, bool defaultValue)
{
    const auto v = readValue(name, keyPath);
    if (!v || !v->isDword)
        return defaultValue;
    return v->dword != 0;
}

void WriteRegBool(const QString& name, bool value, const QString& keyPath)
{
    writeValue(name, encodeDword(value ? 1u : 0u), keyPath);
}

}  // namespace pw
