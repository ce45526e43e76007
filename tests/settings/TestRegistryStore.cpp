// The registry layer: string and typed values under the key paths, per-user files, key existence, wrong types.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "settings/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace storetest;

namespace {
// Checks a store of string, integer and boolean values under registry-style key paths, kept as ini
// files below the folder named by PW_SETTINGS_DIR. That folder is isolated before the first case,
// and the scratch key is deleted before each one, so a case starts without it. Values are written
// and read back through the store, or put on disk by hand to see what the readers make of them;
// backdate then ages such a file so that the change is noticed. Two cases point PW_SETTINGS_DIR
// elsewhere and restore it at their end, because the others find their files through it.
void backdate(const QString& path)
{
    QFile f(path);
    // Opened for reading and writing because write-only would empty the file whose contents are
    // about to be tested. The time can be set only on an open file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}
}  // namespace

// General cases use the scratch key key_. The case on file modes writes to the real login key
// instead, which init does not delete, so it works in a folder of its own.
class TestRegistryStore : public QObject {
    Q_OBJECT

    const QString key_ = QStringLiteral("\\Software\\PieceworkTest\\Keys");

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }
    // Qt Test calls this before every case and before each data row, so no row of stringsRoundTrip
    // sees the value of the row before it.
    void init() { pw::DeleteRegKey(key_); }

    void keyPathsAreTheProgramsOwn()
    {
        // The paths are compared to the letter, including the closing backslash that only this one
        // has. A changed path would lead to another file, and settings already stored would no
        // longer be found.
        QCOMPARE(pw::regkeys::Mostrel, QStringLiteral("\\SOFTWARE\\Tarlen\\Mostrel\\"));
        QCOMPARE(pw::regkeys::Pay, QStringLiteral("\\Software\\Tarlen\\Pay"));
        QCOMPARE(pw::regkeys::Login, QStringLiteral("\\Software\\Corvane\\Pay"));
        QCOMPARE(pw::regkeys::Office, QStringLiteral("\\Software\\TarlenCJPay\\Pay"));
    }

    // Tests never touch the user's real settings: everything is under PW_SETTINGS_DIR.
    void filesUnderTheIsolatedFolder()
    {
        const QString folder = qEnvironmentVariable("PW_SETTINGS_DIR");
        QVERIFY(!folder.isEmpty());
        QCOMPARE(pw::RegistryFolder(), QDir::cleanPath(folder));
        // The key path becomes a file path: backslashes turn into folders, letters become small,
        // the closing backslash is dropped and the last part is the file name.
        // "\SOFTWARE\Tarlen\Mostrel\" gives "software/tarlen/mostrel.ini".
        QCOMPARE(pw::RegKeyFilePath(pw::regkeys::Mostrel), QDir::cleanPath(folder) + "/software/tarlen/mostrel.ini");
        QCOMPARE(pw::RegKeyFilePath(pw::regkeys::Pay), QDir::cleanPath(folder) + "/software/tarlen/pay.ini");
    }

    void readingDoesNotCreateTheKey()
    {
        QVERIFY(!pw::RegKeyExists(key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("DataFileName"), key_), QString());
        // The defaults 7 and true differ from zero and false, so a reader that ignored its default
        // would be caught.
        QCOMPARE(pw::ReadRegInt(QStringLiteral("N"), key_, 7), 7);
        QCOMPARE(pw::ReadRegBool(QStringLiteral("B"), key_, true), true);
        QVERIFY(!pw::RegValueExists(QStringLiteral("DataFileName"), key_));
        QVERIFY(!pw::RegKeyExists(key_));
        // Looks at the disk as well, so an empty file left behind by a read would be noticed even
        // if the store did not count it as a key.
        QVERIFY(!QFileInfo::exists(pw::RegKeyFilePath(key_)));
    }

    void writingCreatesTheKey()
    {
        pw::WriteRegString(QStringLiteral("ExeFileName"), QStringLiteral("/opt/计件工资/piecework"), key_);
        QVERIFY(pw::RegKeyExists(key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("ExeFileName"), key_), QStringLiteral("/opt/计件工资/piecework"));
        QVERIFY(pw::RegValueExists(QStringLiteral("ExeFileName"), key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("Other"), key_), QString());
    }

    void createKeyWithoutValues()
    {
        QVERIFY(pw::CreateRegKey(key_));
        // A key exists even without values, so the store must keep a trace of it beyond the values
        // themselves.
        QVERIFY(pw::RegKeyExists(key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("X"), key_), QString());
        QVERIFY(pw::CreateRegKey(key_));  // again: still there, nothing lost
    }

    void stringsRoundTrip_data()
    {
        // The rows are texts that an ini file could alter: commas can read as a list, backslashes
        // and quotes as escapes, and blanks at the ends can be trimmed.
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese") << QStringLiteral("计件工资 数据");
        QTest::newRow("commas") << QStringLiteral("a,b, c");
        QTest::newRow("windows path") << QStringLiteral("C:\\Program Files\\Pay\\data.db");
        QTest::newRow("quotes and equals") << QStringLiteral("x=\"1\"; y='2'");
        QTest::newRow("blanks kept") << QStringLiteral("  7 ");
        // Looks just like a stored integer. It must come back as this text, and the integer read
        // must give its default, not 10.
        QTest::newRow("looks like a dword") << QStringLiteral("dword:0000000a");
        QTest::newRow("looks like our string tag") << QStringLiteral("sz:abc");
        // Qt's own ini format marks typed values with a leading @, so a plain text that starts
        // this way has to be escaped.
        QTest::newRow("at variant") << QStringLiteral("@Variant(abc)");
    }

    void stringsRoundTrip()
    {
        QFETCH(QString, value);
        pw::WriteRegString(QStringLiteral("V"), value, key_);
        QCOMPARE(pw::ReadRegString(QStringLiteral("V"), key_), value);
        // No row stands for -99, so this result can only be the default.
        QCOMPARE(pw::ReadRegInt(QStringLiteral("V"), key_, -99), -99);  // a string is not an integer
    }

    void keyPathsAndValueNamesIgnoreCase()
    {
        // Capitals and a closing backslash, yet the same key as key_, as the next read shows.
        pw::WriteRegString(QStringLiteral("Year"), QStringLiteral("2024"),
                           QStringLiteral("\\SOFTWARE\\PIECEWORKTEST\\keys\\"));
        QCOMPARE(pw::ReadRegString(QStringLiteral("Year"), key_), QStringLiteral("2024"));
        QCOMPARE(pw::ReadRegString(QStringLiteral("YEAR"), key_), QStringLiteral("2024"));
        pw::WriteRegString(QStringLiteral("year"), QStringLiteral("2025"), key_);  // one value, not two
        QCOMPARE(pw::ReadRegString(QStringLiteral("Year"), key_), QStringLiteral("2025"));
    }

    void integersAndBooleans()
    {
        pw::WriteRegInt(QStringLiteral("N"), 42, key_);
        pw::WriteRegInt(QStringLiteral("Neg"), -5, key_);
        pw::WriteRegBool(QStringLiteral("On"), true, key_);
        pw::WriteRegBool(QStringLiteral("Off"), false, key_);
        QCOMPARE(pw::ReadRegInt(QStringLiteral("N"), key_, 0), 42);
        QCOMPARE(pw::ReadRegInt(QStringLiteral("Neg"), key_, 0), -5);
        QCOMPARE(pw::ReadRegBool(QStringLiteral("On"), key_, false), true);
        QCOMPARE(pw::ReadRegBool(QStringLiteral("Off"), key_, true), false);
        QCOMPARE(pw::ReadRegInt(QStringLiteral("On"), key_, 0), 1);  // a boolean is a DWORD 0/1
        // Any number but zero reads as true, here 42.
        QCOMPARE(pw::ReadRegBool(QStringLiteral("N"), key_, false), true);
        // An integer is not a string.
        QCOMPARE(pw::ReadRegString(QStringLiteral("N"), key_), QString());
        // Overwriting with another type changes the type.
        pw::WriteRegString(QStringLiteral("N"), QStringLiteral("42"), key_);
        // The digits "42" are now stored as a string, so the integer read gives the default 3 and
        // does not convert them.
        QCOMPARE(pw::ReadRegInt(QStringLiteral("N"), key_, 3), 3);
        QCOMPARE(pw::ReadRegString(QStringLiteral("N"), key_), QStringLiteral("42"));
    }

    // Values of the wrong type, as an installer or a hand edit may leave them, read as the default.
    void wrongTypesReadAsDefault()
    {
        const QString file = pw::RegKeyFilePath(key_);
        // The key was deleted before this case and the file is written without the store, so its
        // folder may have to be made first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        // An integer is "dword:" followed by hex digits; text without that tag is a string.
        // Count=12 is therefore the string "12", and Good is the integer 1.
        writeBytes(file, "[General]\nWindowsType=yes\nCount=12\nBroken=dword:zz\nGood=dword:00000001\n");
        // Settings files are cached per process and told changed by size and time; a hand edit happens long before
        // the program reads, while here it may fall in the same clock tick as the previous test's writes.
        backdate(file);
        // Read with both defaults: each comes back, so the result is the default and not a reading
        // of "yes".
        QCOMPARE(pw::ReadRegBool(QStringLiteral("WindowsType"), key_, true), true);
        QCOMPARE(pw::ReadRegBool(QStringLiteral("WindowsType"), key_, false), false);
        QCOMPARE(pw::ReadRegInt(QStringLiteral("Count"), key_, 5), 5);
        QCOMPARE(pw::ReadRegString(QStringLiteral("Count"), key_), QStringLiteral("12"));
        // "zz" is not hex, so the tag does not count: the integer read gives 5, and the string
        // read gives the whole text, tag included.
        QCOMPARE(pw::ReadRegInt(QStringLiteral("Broken"), key_, 5), 5);
        QCOMPARE(pw::ReadRegString(QStringLiteral("Broken"), key_), QStringLiteral("dword:zz"));
        QCOMPARE(pw::ReadRegBool(QStringLiteral("Good"), key_, false), true);
        QCOMPARE(pw::ReadRegString(QStringLiteral("Good"), key_), QString());
    }

    void deleteValueAndKey()
    {
        pw::WriteRegString(QStringLiteral("A"), QStringLiteral("1"), key_);
        pw::WriteRegString(QStringLiteral("B"), QStringLiteral("2"), key_);
        // Deleted by its small letter: names ignore case here too, and the neighbour B must stay.
        pw::DeleteRegValue(QStringLiteral("a"), key_);
        QVERIFY(!pw::RegValueExists(QStringLiteral("A"), key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("B"), key_), QStringLiteral("2"));
        pw::DeleteRegKey(key_);
        QVERIFY(!pw::RegKeyExists(key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("B"), key_), QString());
    }

    // A key that cannot be opened: writing does nothing, reading gives empty/default, nothing throws.
    void keyThatCannotBeOpened()
    {
        const QByteArray saved = qgetenv("PW_SETTINGS_DIR");
        const QString blocker = QDir(QString::fromLocal8Bit(saved)).filePath(QStringLiteral("blocker"));
        // A plain file where the settings folder should be stops folders from being made below it
        // for any user, even root, whom folder permissions would not stop.
        writeBytes(blocker, "a file where a folder should be");
        // Takes effect at once only because the store looks the folder up again on later calls.
        // Keeping it from the first call would break this case and the one on file modes.
        qputenv("PW_SETTINGS_DIR", blocker.toLocal8Bit());
        pw::WriteRegString(QStringLiteral("X"), QStringLiteral("1"), key_);
        QVERIFY(!pw::CreateRegKey(key_));
        QVERIFY(!pw::RegKeyExists(key_));
        QCOMPARE(pw::ReadRegString(QStringLiteral("X"), key_), QString());
        QCOMPARE(pw::ReadRegInt(QStringLiteral("X"), key_, 4), 4);
        qputenv("PW_SETTINGS_DIR", saved);
        QFile::remove(blocker);
    }

#ifdef Q_OS_UNIX
    // Gives the permission bits alone, without the file type, or -1 if the path cannot be
    // examined. No expected mode equals -1, so a missing file fails the comparison.
    static int modeOf(const QString& path)
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

    // The login key holds the password hash: its file and the folders made for it are the owner's alone, also
    // under a permissive umask, and files and folders left readable by an earlier version are tightened on use.
    void settingsReadableByTheirOwnerOnly()
    {
        const QByteArray saved = qgetenv("PW_SETTINGS_DIR");
        // A folder that does not exist yet, so the store has to make it and its mode can be
        // checked along with those below it.
        const QString root = QDir(QString::fromLocal8Bit(saved)).filePath(QStringLiteral("owner-only"));
        qputenv("PW_SETTINGS_DIR", root.toLocal8Bit());
        // Under this mask a new file would normally get 0644 and a new folder 0755. The 0600 and
        // 0700 expected below therefore come from the store and not from the environment.
        const mode_t oldMask = ::umask(022);
        const QString file = pw::RegKeyFilePath(pw::regkeys::Login);
        // Walks up from the file: root/software/corvane/pay.ini gives the corvane folder, then
        // software, so every level made by the write is covered.
        const QString corvane = QFileInfo(file).absolutePath();
        const QString software = QFileInfo(corvane).absolutePath();

        pw::WriteRegString(QStringLiteral("Password"), QStringLiteral("$hash"), pw::regkeys::Login);
        QCOMPARE(modeOf(file), 0600);
        for (const QString& folder : {root, software, corvane})
            QCOMPARE(modeOf(folder), 0700);

        // As an earlier version left them; a read tightens them, and so does a write.
        for (bool byWrite : {false, true}) {
            // Sets 0644, and the folder below gets 0755. Both are loosened again in each pass,
            // because the read in the first pass has already tightened them.
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QCOMPARE(::chmod(QFile::encodeName(corvane).constData(), 0755), 0);
            if (byWrite)
                pw::WriteRegString(QStringLiteral("UserID"), QStringLiteral("boss"), pw::regkeys::Login);
            else
                QCOMPARE(pw::ReadRegString(QStringLiteral("Password"), pw::regkeys::Login), QStringLiteral("$hash"));
            // Checked after the read as well as after the write: reading alone must repair the
            // modes, since a login may only read this key.
            QCOMPARE(modeOf(file), 0600);
            QCOMPARE(modeOf(corvane), 0700);
        }
        // The write in the second pass also stored its value, so tightening did not get in its
        // way.
        QCOMPARE(pw::ReadRegString(QStringLiteral("UserID"), pw::regkeys::Login), QStringLiteral("boss"));

        ::umask(oldMask);
        qputenv("PW_SETTINGS_DIR", saved);
    }
#endif
};

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "TestRegistryStore.moc"
