#pragma once
// The codes printed on coupons and badges: short enough to type from a torn label (at most 16 characters of
// digits and capital letters without the look-alikes 0, 1, I and O), and carrying a keyed check.
//
//   coupon  "C" + bundle (5 characters) + procedure (5) + check (5)   16 characters
//   badge   "E" + employee (5) + check (5)                            11 characters
//
// Each character holds 5 bits. The check is the first 25 bits of an HMAC-SHA-256 over the code before it,
// keyed with a random key made once per data file and kept in it (TScanKey): a mistyped character, or a code
// made up for an existing bundle without its printed ticket, passes with a chance of 1 in 2^25 (about 3 in
// 100 million).
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace pw {

inline constexpr int kCouponCodeLength = 16;
inline constexpr int kBadgeCodeLength = 11;
// Keys up to this bound fit the five characters of a code.
inline constexpr qint64 kMaxCodedKey = (qint64(1) << 25) - 1;

struct ScanCode {
    enum class Kind { Invalid, Coupon, Badge };
    Kind kind = Kind::Invalid;
    qint64 bundleId = 0;     // coupon
    qint64 procedureId = 0;  // coupon
    qint64 employeeId = 0;   // badge
};

// The data file's key; made (in its own transaction) when the file has none and create is true. Empty, with
// *error, when it cannot be read or made; empty without an error when there is none and create is false.
QByteArray ScanKey(QSqlDatabase db, bool create, QString* error);

// The codes of a coupon and of a badge; empty when a key is beyond kMaxCodedKey or the key is empty.
QString CouponCode(const QByteArray& key, qint64 bundleId, qint64 procedureId);
QString BadgeCode(const QByteArray& key, qint64 employeeId);

// What a code says: as a scanner sends it or as a clerk types it (blanks, hyphens and small letters are
// taken as the same code). Invalid for anything else: a wrong length, a character outside the alphabet, a
// check that does not match.
ScanCode DecodeScanCode(const QByteArray& key, const QString& text);

// What a code says, checked where the key is kept: by the server when it keeps the key from the roles
// (store/Server.h, ServerChecksScanCodes), else with the data file's key. Invalid with *error when the database
// could not be asked; Invalid without an error for a code that is not one of this database.
ScanCode DecodeScanCodeIn(QSqlDatabase db, const QString& text, QString* error);

// The code as DecodeScanCode reads it: blanks and hyphens removed, capital letters.
QString NormalizeScanCode(const QString& text);

}  // namespace pw
