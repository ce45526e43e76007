/*
 * Derives a key of the requested length from a password and salt with PBKDF2 over HMAC-SHA-256.
 * The two key pads are each compressed once into a saved state, and the iteration loop resumes
 * from these states, so a further iteration costs two compressions instead of four. Qt's hash
 * computes just the first HMAC of each output block, where the salt may have any length; after
 * that the messages are 32 bytes and the local compress does the work on big-endian words.
 */
#include "settings/Pbkdf2.h"

#include <QCryptographicHash>
#include <array>
#include <cstdint>
#include <cstring>

namespace pw {

namespace {

using State = std::array<uint32_t, 8>;

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr State Initial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t rotr(uint32_t x, int n)
{
    // n must lie between 1 and 31, since a shift by 32 is undefined; the calls here use 2 to 25.
    return (x >> n) | (x << (32 - n));
}

// One SHA-256 compression of a 64-byte block given as 16 big-endian words.
void compress(State& s, const uint32_t* block)
{
    uint32_t w[64];
    std::memcpy(w, block, 64);
    // Expands the 16 message words to 64, each from four earlier ones: w[16] comes from w[0],
    // w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from h down to a so that each variable is read before it is overwritten;
        // e needs the old d, and t1 and t2 must be computed beforehand.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
    s[5] += f;
    s[6] += g;
    s[7] += h;
}

void toWords(const unsigned char* bytes, uint32_t* words, int count)
{
    // Shifts instead of a memcpy keep the result independent of the host's byte order: bytes 00 00
    // 01 02 give 258.
    for (int i = 0; i < count; ++i)
        words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8
                   | uint32_t(bytes[4 * i + 3]);
}

// SHA-256 state after one block of key XOR pad.
State padState(const QByteArray& key64, unsigned char pad)
{
    unsigned char block[64];
    // Reads exactly 64 bytes, so the key must already be hashed or zero-filled to that size.
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<unsigned char>(key64[i]) ^ pad;
    uint32_t words[16];
    toWords(block, words, 16);
    State s = Initial;
    compress(s, words);
    return s;
}

// Hash of (the block behind `start`) + a 32-byte message given as 8 words: one more block, padded for a total
// length of 64 + 32 bytes.
void finishWith32(const State& start, const uint32_t* msg, uint32_t* out)
{
    uint32_t block[16];
    std::memcpy(block, msg, 32);
    // The single 1 bit that ends the message, directly after its eight words.
    block[8] = 0x80000000u;
    for (int i = 9; i < 15; ++i)
        block[i] = 0;
    // Length in bits, 96 * 8 = 768, counting the pad block already absorbed in start.
    block[15] = (64 + 32) * 8;
    // Works on a copy, because the same start state serves every iteration.
    State s = start;
    compress(s, block);
    std::memcpy(out, s.data(), 32);
}

}  // namespace

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength)
{
    if (iterations < 1 || keyLength < 1)
        return {};
    QByteArray key = password;
    // A 70-byte password becomes its 32-byte hash and then gets 32 zero bytes; one of exactly 64
    // bytes is used as it is.
    if (key.size() > 64)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    key.append(QByteArray(64 - key.size(), '\0'));
    const State inner = padState(key, 0x36);
    const State outer = padState(key, 0x5c);

    QByteArray result;
    // Each pass adds 32 bytes: a keyLength of 40 takes two passes, and the 64 bytes are cut to 40
    // at the end.
    for (uint32_t blockIndex = 1; result.size() < keyLength; ++blockIndex) {
        // U1 = HMAC(P, S || INT(i)), through Qt's hash for the variable-length salt.
        QByteArray k(key);
        QByteArray ipad(64, '\0'), opad(64, '\0');
        for (int i = 0; i < 64; ++i) {
            ipad[i] = char(k[i] ^ 0x36);
            opad[i] = char(k[i] ^ 0x5c);
        }
        QByteArray msg = salt;
        msg.append(char(blockIndex >> 24))
            .append(char(blockIndex >> 16))
            .append(char(blockIndex >> 8))
            .append(char(blockIndex));
        const QByteArray innerHash = QCryptographicHash::hash(ipad + msg, QCryptographicHash::Sha256);
        const QByteArray u1 = QCryptographicHash::hash(opad + innerHash, QCryptographicHash::Sha256);

        uint32_t u[8], t[8], tmp[8];
        toWords(reinterpret_cast<const unsigned char*>(u1.constData()), u, 8);
        std::memcpy(t, u, 32);
        // Starts at 1 because t already holds U1; with iterations = 1 the loop does not run.
        for (int n = 1; n < iterations; ++n) {
            // The inner result in tmp feeds the outer hash, which overwrites u with the next U
            // value for the XOR below.
            finishWith32(inner, u, tmp);
            finishWith32(outer, tmp, u);
            for (int j = 0; j < 8; ++j)
                t[j] ^= u[j];
        }
        for (int j = 0; j < 8; ++j) {
            result.append(char(t[j] >> 24)).append(char(t[j] >> 16)).append(char(t[j] >> 8)).append(char(t[j]));
        }
    }
    result.truncate(keyLength);
    return result;
}

}  // namespace pw
