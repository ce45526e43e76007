// The credential store. Each full check costs one PBKDF2 with 600,000 iterations (about 2 s on the
// build machine), so the cases share checks where they can.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "settings/LoginCredentials.h"
#include "settings/Pbkdf2.h"
#include "settings/RegistryStore.h"

#include <QPasswordDigestor>
#include <QtTest>

using namespace storetest;

namespace {
QString storedPassword()
{
    return pw::ReadRegString(QStringLiteral("Password"), pw::regkeys::Login);
}
void storeRaw(const QString& name, const QString& value)
{
    pw::WriteRegString(name, value, pw::regkeys::Login);
}
}  // namespace

class TestLoginCredentials : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }
    void init() { pw::DeleteRegKey(pw::regkeys::Login); }

    // RFC 7914 section 11 vectors, and the same results as Qt's own implementation.
    void pbkdf2Vectors()
    {
        QCOMPARE(pw::Pbkdf2HmacSha256("password", "salt", 1, 32).toHex(),
                 QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
        QCOMPARE(pw::Pbkdf2HmacSha256("password", "salt", 4096, 32).toHex(),
                 QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
        QCOMPARE(pw::Pbkdf2HmacSha256("passwd", "salt", 1, 64).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
        for (const QByteArray& password : {QByteArray(), QByteArray("短"), QByteArray(64, 'k'), QByteArray(200, 'z')})
            QCOMPARE(
                pw::Pbkdf2HmacSha256(password, "0123456789abcdef", 1000, 32),
                QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, "0123456789abcdef", 1000, 32));
    }

    void hashFormat()
    {
        const QString a = pw::HashLoginPassword(QStringLiteral("secret"), 1000);
        const QString b = pw::HashLoginPassword(QStringLiteral("secret"), 1000);
        QVERIFY(a.startsWith(QStringLiteral("$pbkdf2-sha256$1000$")));
        QVERIFY(a != b);  // a fresh salt each time
        QVERIFY(a.size() > 8);
        QVERIFY(pw::IsLoginPasswordHash(a));
        QVERIFY(pw::CheckLoginPasswordHash(QStringLiteral("secret"), a));
        QVERIFY(!pw::CheckLoginPasswordHash(QStringLiteral("Secret"), a));
        QVERIFY(!a.contains(QStringLiteral("secret")));
        // Not the hash format: every clear text of at most 8 characters, and damaged hashes.
        for (const QString& s : {QString(), QStringLiteral("12345678"), QStringLiteral("$pbkdf2$"),
                                 QStringLiteral("$pbkdf2-sha256$"), a.left(a.size() - 2), a + QStringLiteral("$"),
                                 QString(a).replace(QStringLiteral("$1000$"), QStringLiteral("$01000$")),
                                 QString(a).replace(QStringLiteral("$1000$"), QStringLiteral("$0$")),
                                 QString(a).replace(QStringLiteral("sha256"), QStringLiteral("sha1"))})
            QVERIFY2(!pw::IsLoginPasswordHash(s), qPrintable(s));
    }

    // A hash written by another implementation of the same standard format (Python's hashlib / passlib).
    void acceptsTheStandardFormat()
    {
        storeRaw(
            QStringLiteral("Password"),
            QStringLiteral("$pbkdf2-sha256$600000$youGicgakJ9VesvDC3MvrA$cChm.Hh0yWL4vFZhf0NkspfEu9xC4i7I9xBYseWEaco"));
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral(" abc ")));
    }

    void noUserIdStored()
    {
        QVERIFY(!pw::RegKeyExists(pw::regkeys::Login));
        QCOMPARE(pw::ReadLoginUserId(), QString());
        QVERIFY(pw::RegKeyExists(pw::regkeys::Login));  // created by reading
    }

    void userIdReadAsStored()
    {
        storeRaw(QStringLiteral("UserID"), QStringLiteral(" Admin "));
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral(" Admin "));  // the dialog trims and compares with case
    }

    void storeThenVerify()
    {
        pw::StoreLoginCredentials(QStringLiteral("管理员"), QStringLiteral(" pw12 "));
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("管理员"));
        const QString stored = storedPassword();
        QVERIFY(pw::IsLoginPasswordHash(stored));
        QVERIFY(stored.startsWith(QStringLiteral("$pbkdf2-sha256$600000$")));
        QVERIFY(!stored.contains(QStringLiteral("pw12")));
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral("pw12")));
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral("  pw12\t")));
        QVERIFY(!pw::VerifyLoginPassword(QStringLiteral("PW12")));
        QCOMPARE(storedPassword(), stored);  // checks never rewrite a hash
    }

    // A clear-text password of an earlier version passes once typed correctly (blanks ignored) and is replaced by
    // the hash; the next login passes against the hash.
    void legacyClearTextReplaced()
    {
        storeRaw(QStringLiteral("UserID"), QStringLiteral("admin"));
        storeRaw(QStringLiteral("Password"), QStringLiteral(" 1234 "));
        QVERIFY(!pw::VerifyLoginPassword(QStringLiteral("12345")));
        QCOMPARE(storedPassword(), QStringLiteral(" 1234 "));  // a failed check leaves the clear text
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral("  1234")));
        const QString hashed = storedPassword();
        QVERIFY(pw::IsLoginPasswordHash(hashed));
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral("1234")));
        QCOMPARE(storedPassword(), hashed);
        QCOMPARE(pw::ReadLoginUserId(), QStringLiteral("admin"));
    }

    // A user name without password: only an empty password box passes, and then the hash of "" is stored.
    void userWithoutPassword()
    {
        storeRaw(QStringLiteral("UserID"), QStringLiteral("admin"));
        QVERIFY(!pw::VerifyLoginPassword(QStringLiteral("x")));
        QVERIFY(!pw::RegValueExists(QStringLiteral("Password"), pw::regkeys::Login));
        QVERIFY(pw::VerifyLoginPassword(QStringLiteral("   ")));
        QVERIFY(pw::IsLoginPasswordHash(storedPassword()));
        QVERIFY(!pw::VerifyLoginPassword(QStringLiteral("x")));
    }

    void emptyStoredValueIsAnEmptyPassword()
    {
        storeRaw(QStringLiteral("Password"), QString());
        QVERIFY(!pw::VerifyLoginPassword(QStringLiteral("a")));
        QCOMPARE(storedPassword(), QString());
    }

    // A password changed to empty is stored hashed too, and only the empty box passes.
    void storeEmptyPassword()
    {
        pw::StoreLoginCredentials(QStringLiteral("u"), QStringLiteral("  "));
        QVERIFY(pw::IsLoginPasswordHash(storedPassword()));
        QVERIFY(pw::VerifyLoginPassword(QString()));
    }
};

QTEST_GUILESS_MAIN(TestLoginCredentials)
#include "TestLoginCredentials.moc"
