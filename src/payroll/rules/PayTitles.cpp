#include "payroll/rules/PayTitles.h"

#include "payroll/rules/PaySavepoint.h"
#include "store/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

namespace pw {

namespace {

constexpr int kTitleLength = 50;

QString quoted(int column)
{
    return QStringLiteral("\"%1\"").arg(column);
}

bool readShown(const QVariant& v)
{
    if (v.isNull())
        return false;
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("yes") || t.toInt() != 0;
}

}  // namespace

bool ReadPayTitles(QSqlDatabase db, PayTitles& titles, bool* exists, QString* message)
{
    titles = PayTitles{};
    if (exists)
        *exists = false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM TTitle ORDER BY ID LIMIT 1"))) {
        if (message)
            *message = DatabaseErrorText(q.lastError());
        return false;
    }
    if (!q.next())
        return true;
    if (exists)
        *exists = true;
    const QSqlRecord rec = q.record();
    for (int k = 1; k <= kPayColumnCount; ++k) {
        PayTitle& t = titles[k - 1];
        t.title = q.value(rec.indexOf(QString::number(k))).toString();
        bool ok = false;
        const int sign = q.value(rec.indexOf(QString::number(k + 30))).toInt(&ok);
        t.sign = ok && (sign == 1 || sign == -1) ? sign : 0;
        t.shown = readShown(q.value(rec.indexOf(QString::number(k + 60))));
    }
    return true;
}

bool StorePayTitles(QSqlDatabase db, const PayTitles& before, const PayTitles& after, QString* message)
{
    for (int k = 1; k <= kPayColumnCount; ++k) {
        const PayTitle& t = after[k - 1];
        if (t.sign != 1 && t.sign != -1 && t.sign != 0) {
            if (message)
                *message = QStringLiteral("第 %1 项的计算方式只能是 1（加）、-1（减）或 0（不计算）").arg(k);
            return false;
        }
        if (t.title.size() > kTitleLength) {
            if (message)
                *message = QStringLiteral("第 %1 项的标题太长（最多 %2 个字）").arg(k).arg(kTitleLength);
            return false;
        }
    }
    QStringList sets;
    QVariantList values;
    for (int k = 1; k <= kPayColumnCount; ++k) {
        const PayTitle& was = before[k - 1];
        const PayTitle& now = after[k - 1];
        if (now.title != was.title) {
            sets << quoted(k) + QStringLiteral(" = ?");
            values << now.title;
        }
        if (now.sign != was.sign) {
            sets << quoted(k + 30) + QStringLiteral(" = ?");
            values << now.sign;
        }
        if (now.shown != was.shown) {
            sets << quoted(k + 60) + QStringLiteral(" = ?");
            values << (now.shown ? 1 : 0);
        }
    }
    if (sets.isEmpty())
        return true;

    PaySavepoint tx(db, QStringLiteral("pw_pay_titles"));
    if (!tx.isActive()) {
        if (message)
            *message = tx.error();
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT ID FROM TTitle ORDER BY ID LIMIT 1"))) {
        if (message)
            *message = DatabaseErrorText(q.lastError());
        return false;
    }
    QVariant id;
    if (q.next()) {
        id = q.value(0);
    } else {
        QSqlQuery ins(db);
        if (!ins.exec(QStringLiteral("INSERT INTO TTitle DEFAULT VALUES"))) {
            if (message)
                *message = DatabaseErrorText(ins.lastError());
            return false;
        }
        id = ins.lastInsertId();
    }
    QSqlQuery up(db);
    up.prepare(QStringLiteral("UPDATE TTitle SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))));
    for (const QVariant& v : values)
        up.addBindValue(v);
    up.addBindValue(id);
    if (!up.exec()) {
        if (message)
            *message = DatabaseErrorText(up.lastError());
        return false;
    }
    if (!tx.commit()) {
        if (message)
            *message = tx.error();
        return false;
    }
    return true;
}

}  // namespace pw
