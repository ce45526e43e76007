/*
 * Builds and decodes the codes printed on badges and coupons. A code is a kind letter, one or two
 * database keys written in base 32, and a check part cut from an HMAC-SHA-256 over the rest, so a
 * mistyped code or one made with another data file's key is turned down. The secret key lives in
 * TScanKey and is created on request. Decoding runs here with that key or, where the server checks
 * codes, in a database function that keeps the key out of this program.
 */
#include "piecework/bundles/ScanCodes.h"

#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace pw {

namespace {

// 32 symbols: digits and capital letters without 0, 1, I and O.
constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// Five symbols of 5 bits hold 25 bits, so keys up to 33554431 fit.
constexpr int kFieldLength = 5;
// check() draws on 32 bits, enough for at most six symbols. Changing this length makes codes
// already printed undecodable.
constexpr int kCheckLength = 5;

// Knows capitals only, so the text must be normalized first. -1 marks a character outside the
// alphabet.
int symbolValue(QChar c)
{
    for (int i = 0; i < 32; ++i)
        if (c == QLatin1Char(kAlphabet[i]))
            return i;
    return -1;
}

// Writes the lowest 5 bits last and pads with '2', the symbol for 0: 100 is 3 × 32 + 4 and gives
// "22256". Higher bits than fit are dropped, so callers check the range first.
QString field(qint64 value)
{
    QString text(kFieldLength, QLatin1Char('2'));
    for (int i = kFieldLength - 1; i >= 0; --i) {
        text[i] = QLatin1Char(kAlphabet[value & 31]);
        value >>= 5;
    }
    return text;
}

// Reverses field(): "22256" gives 100 again. The symbols must have been checked, because a -1
// would set all bits of the result.
qint64 fieldValue(QStringView text)
{
    qint64 v = 0;
    for (QChar c : text)
        v = (v << 5) | symbolValue(c);
    return v;
}

QString check(const QByteArray& key, const QString& body)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(body.toLatin1(), key, QCryptographicHash::Sha256);
    quint64 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = (bits << 8) | quint8(mac.at(i));
    // Of the 32 bits read, the shift by 32 - 25 = 7 keeps the top 25, five for each symbol.
    bits >>= 32 - 5 * kCheckLength;
    QString text(kCheckLength, QLatin1Char('2'));
    for (int i = kCheckLength - 1; i >= 0; --i) {
        text[i] = QLatin1Char(kAlphabet[bits & 31]);
        bits >>= 5;
    }
    return text;
}

// An empty result has two meanings: with *error set the read failed, without it no key is stored
// yet. Callers must look at both.
QByteArray readKey(QSqlDatabase db, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT KeyText FROM TScanKey ORDER BY KeyID LIMIT 1"))) {
        *error = DatabaseErrorText(q.lastError());
        return {};
    }
    return q.next() ? QByteArray::fromHex(q.value(0).toString().toLatin1()) : QByteArray();
}

}  // namespace

QByteArray ScanKey(QSqlDatabase db, bool create, QString* error)
{
    QString message;
    QByteArray key = readKey(db, &message);
    // The usual case ends here without a lock: a key was found, the read failed, or the caller did
    // not ask for one to be made.
    if (!key.isEmpty() || !message.isEmpty() || !create) {
        if (error)
            *error = message;
        return key;
    }
    // Read again under the write lock: two programs making the first codes at once keep one key.
    Savepoint tx(db, QStringLiteral("pw_scan_key"));
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return {};
    }
    key = readKey(db, &message);
    if (key.isEmpty() && message.isEmpty()) {
        // 32 bytes are eight whole quint32 values, as the generator call below needs.
        key.resize(32);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                             reinterpret_cast<quint32*>(key.data() + key.size()));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TScanKey (KeyText) VALUES (?)"));
        q.addBindValue(QString::fromLatin1(key.toHex()));
        if (!q.exec())
            message = DatabaseErrorText(q.lastError());
        else if (!tx.commit())
            message = tx.error();
    }
    // A key that could not be stored is not returned, since codes printed with it could not be
    // decoded later.
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return {};
    }
    return key;
}

QString CouponCode(const QByteArray& key, qint64 bundleId, qint64 procedureId)
{
    // A key out of range yields an empty code. Without the check, 33554432 would lose its top bit
    // and be coded as 0.
    if (key.isEmpty() || bundleId < 0 || bundleId > kMaxCodedKey || procedureId < 0 || procedureId > kMaxCodedKey)
        return {};
    const QString body = QLatin1Char('C') + field(bundleId) + field(procedureId);
    return body + check(key, body);
}

QString BadgeCode(const QByteArray& key, qint64 employeeId)
{
    if (key.isEmpty() || employeeId < 0 || employeeId > kMaxCodedKey)
        return {};
    // The letter is part of the text under the check, so a badge's check part does not carry over
    // to a coupon.
    const QString body = QLatin1Char('E') + field(employeeId);
    return body + check(key, body);
}

// Drops spaces and hyphens and raises the case, so "c2-22 56" becomes "C22256". Characters outside
// the alphabet stay in, for the decoder to turn down.
QString NormalizeScanCode(const QString& text)
{
    QString code;
    code.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        code += c.toUpper();
    }
    return code;
}

ScanCode DecodeScanCode(const QByteArray& key, const QString& text)
{
    ScanCode result;
    const QString code = NormalizeScanCode(text);
    if (key.isEmpty() || code.isEmpty())
        return result;
    for (QChar c : code)
        if (symbolValue(c) < 0)
            return result;
    const QChar kind = code.at(0);
    // An unknown letter gives length 0, which no code matches here because empty ones have already
    // returned.
    const int length = kind == QLatin1Char('C') ? kCouponCodeLength : kind == QLatin1Char('E') ? kBadgeCodeLength : 0;
    if (code.size() != length)
        return result;
    const QString body = code.left(length - kCheckLength);
    if (check(key, body) != code.right(kCheckLength))
        return result;
    if (kind == QLatin1Char('C')) {
        result.kind = ScanCode::Kind::Coupon;
        // The first key takes positions 1 to 5 and the second 6 to 10, after the letter at 0.
        result.bundleId = fieldValue(QStringView(code).mid(1, kFieldLength));
        result.procedureId = fieldValue(QStringView(code).mid(1 + kFieldLength, kFieldLength));
    } else {
        result.kind = ScanCode::Kind::Badge;
        result.employeeId = fieldValue(QStringView(code).mid(1, kFieldLength));
    }
    return result;
}

ScanCode DecodeScanCodeIn(QSqlDatabase db, const QString& text, QString* error)
{
    QString message;
    if (!ServerChecksScanCodes(db)) {
        // Decoding does not create a key. With none stored, the empty key makes DecodeScanCode
        // return an undecoded result without an error.
        const QByteArray key = ScanKey(db, false, &message);
        if (error)
            *error = message;
        return message.isEmpty() ? DecodeScanCode(key, text) : ScanCode();
    }
    ScanCode result;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT kind, first_key, second_key FROM pw_scan_decode(?)"));
    q.addBindValue(NormalizeScanCode(text));
    if (!q.exec()) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return result;
    }
    // No row means the server did not accept the code; that is no error, and the result stays
    // undecoded.
    if (!q.next())
        return result;
    if (q.value(0).toString() == QLatin1String("C")) {
        result.kind = ScanCode::Kind::Coupon;
        result.bundleId = q.value(1).toLongLong();
        result.procedureId = q.value(2).toLongLong();
    } else if (q.value(0).toString() == QLatin1String("E")) {
        result.kind = ScanCode::Kind::Badge;
        result.employeeId = q.value(1).toLongLong();
    }
    return result;
}

}  // namespace pw
