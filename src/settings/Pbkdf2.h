#pragma once
// PBKDF2-HMAC-SHA-256 (RFC 8018) for the credential store.
//
// Qt's QPasswordDigestor computes the same function but re-keys the HMAC in every iteration: about 11 µs per
// iteration on the build machine, 7 s for one check at 600,000 iterations. This one keeps the inner and outer
// SHA-256 states of the key and spends two compressions per iteration (about 0.3 s per check). The tests check it
// against the RFC 7914 vectors and against QPasswordDigestor.
#include <QByteArray>

namespace pw {

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength);

}  // namespace pw
