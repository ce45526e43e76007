/*
 * Turns a password into a salted text form, checks typed passwords against it and keeps it in the
 * registry beside the user id. A new value goes from random salt through derive into a
 * '$'-separated string; a check goes back through parse, repeats derive with the stored salt and
 * count, and compares the two hashes. The count comes from the stored text, so changing the
 * default leaves existing values checkable. Trimming belongs to VerifyLoginPassword and
 * StoreLoginCredentials, and both must keep doing it alike.
 */
#include "settings/LoginCredentials.h"

#include "settings/Pbkdf2.h"
#include "settings/RegistryStore.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <cctype>

namespace pw {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// A stored count above this is treated as not our format (a check must not take hours).
constexpr qint64 MaxIterations = 100000000;

QByteArray ab64Encode(const QByteArray& bytes)
{
    // Without padding, 16 bytes give 22 characters and 32 bytes give 43.
    QByteArray s = bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    s.replace('+', '.');
    return s;
}

bool ab64Decode(const QString& text, QByteArray* out)
{
    QByteArray s = text.toLatin1();
    // '+' and '=' fail here, so this test must come before the replacement below, which brings '+'
    // back in.
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '/'))
            return false;
    s.replace('.', '+');
    const auto r =
        QByteArray::fromBase64Encoding(s, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    *out = *r;
    return true;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, ParsedHash* p)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // "", scheme, iterations, salt, hash
    if (parts.size() != 5 || !parts[0].isEmpty() || parts[1] != Scheme)
        return false;
    bool ok = false;
    const qint64 n = parts[2].toLongLong(&ok);
    // Comparing with QString::number(n) refuses other spellings of a count, such as "+600000" or
    // "0600000"; the upper bound also makes n fit the int below.
    if (!ok || n < 1 || n > MaxIterations || parts[2] != QString::number(n))
        return false;
    QByteArray salt, hash;
    if (!ab64Decode(parts[3], &salt) || !ab64Decode(parts[4], &hash))
        return false;
    if (salt.size() != SaltBytes || hash.size() != HashBytes)
        return false;
    p->iterations = int(n);
    p->salt = salt;
    p->hash = hash;
    return true;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return Pbkdf2HmacSha256(password.toUtf8(), salt, iterations, HashBytes);
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length, so the time taken does not tell how many
    // leading bytes agree.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

const QString UserIdValue = QStringLiteral("UserID");
const QString PasswordValue = QStringLiteral("Password");

}  // namespace

QString HashLoginPassword(const QString& password, int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // The salt is filled as four 32-bit words, so SaltBytes must stay a multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + SaltBytes));
    const QByteArray hash = derive(password, salt, iterations);
    return QLatin1Char('$') + Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
           + QString::fromLatin1(ab64Encode(salt)) + QLatin1Char('$') + QString::fromLatin1(ab64Encode(hash));
}

bool IsLoginPasswordHash(const QString& stored)
{
    ParsedHash p;
    return parse(stored, &p);
}

bool CheckLoginPasswordHash(const QString& password, const QString& stored)
{
    ParsedHash p;
    if (!parse(stored, &p))
        return false;
    return constantTimeEqual(derive(password, p.salt, p.iterations), p.hash);
}

QString ReadLoginUserId()
{
    CreateRegKey(regkeys::Login);  // created when missing, also by reading
    return ReadRegString(UserIdValue, regkeys::Login);
}

bool VerifyLoginPassword(const QString& typed)
{
    const QString password = typed.trimmed();
    CreateRegKey(regkeys::Login);
    const QString stored = ReadRegString(PasswordValue, regkeys::Login);
    // A value in hash form never reaches the clear-text comparison, so typing the stored hash text
    // itself does not match.
    if (IsLoginPasswordHash(stored))
        return CheckLoginPasswordHash(password, stored);
    // Clear text of an earlier version (or nothing stored): compared exactly, then upgraded to the hash form.
    if (!constantTimeEqual(password.toUtf8(), stored.trimmed().toUtf8()))
        return false;
    // The password is already trimmed here, as on the hash path, so the same typing matches next
    // time.
    WriteRegString(PasswordValue, HashLoginPassword(password), regkeys::Login);
    return true;
}

void StoreLoginCredentials(const QString& userId, const QString& password)
{
    WriteRegString(UserIdValue, userId, regkeys::Login);
    WriteRegString(PasswordValue, HashLoginPassword(password.trimmed()), regkeys::Login);
}

}  // namespace pw
