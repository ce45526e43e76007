#pragma once
// The login credential store: "\Software\Corvane\Pay", values "UserID" (clear text) and "Password".
//
// "Password" holds the PBKDF2-HMAC-SHA-256 hash of the password (surrounding blanks removed) in the format of
// passlib's pbkdf2_sha256:
//     $pbkdf2-sha256$<iterations>$<salt>$<hash>
// salt = 16 fresh bytes from QRandomGenerator::system(), hash = 32 bytes; both in "adapted base64" (standard
// base64 with '.' for '+', no padding). Such a value is at least 70 characters long, so it is never mistaken for a
// clear-text password of the earlier versions (at most 8 characters). Any value without this exact format is a
// clear-text value: accepted once when typed correctly and then replaced by the hash.
//
// Cost: LoginPbkdf2Iterations = 600,000 iterations of HMAC-SHA-256 (Pbkdf2.h). One check took 2.1 s on the
// build machine (a 2.0 GHz Xeon VM on which OpenSSL's PBKDF2 needs 3.1 s and QPasswordDigestor 6.9 s for the same
// work); a current desktop does it in about 0.3 s. A login, a credential change and the one-time upgrade of a
// clear-text password each cost one such computation.
#include <QByteArray>
#include <QString>

namespace pw {

inline constexpr int LoginPbkdf2Iterations = 600000;

// The most characters the login box holds. A user id is chosen no longer; one stored longer by an earlier
// version is still shown whole by the login box, so that it can always be matched.
inline constexpr int LoginUserIdMaxLength = 20;

// The stored user name, empty when none (the key is created when missing, also by reading).
QString ReadLoginUserId();

// Whether the typed password (surrounding blanks removed) matches the stored one. A clear-text stored value
// that matches is replaced by the hash form. A missing or empty value matches only an empty password.
bool VerifyLoginPassword(const QString& typed);

// Writes "UserID" unchanged and "Password" as the hash (fresh salt) of the password with blanks removed.
void StoreLoginCredentials(const QString& userId, const QString& password);

// --- building blocks, public for tests and the maintenance screen ------------------------------------------
// The stored form of a password (not trimmed here) with a fresh salt.
QString HashLoginPassword(const QString& password, int iterations = LoginPbkdf2Iterations);
// Whether a stored value has the hash format (scheme, iteration count, 16-byte salt, 32-byte hash).
bool IsLoginPasswordHash(const QString& stored);
// Checks a password against a stored hash in constant time; false when stored is not a hash.
bool CheckLoginPasswordHash(const QString& password, const QString& stored);

}  // namespace pw
