#include "TestSql.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QtTest>

namespace pwtest {

namespace {

void failed(const QString& what, const QString& sql, const QString& why, const std::source_location& where)
{
    const QByteArray message = QStringLiteral("%1: %2 (%3)").arg(what, sql, why).toUtf8();
    if (QTest::currentTestFunction())
        QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    else
        qFatal("%s:%d: %s", where.file_name(), int(where.line()), message.constData());
}

}  // namespace

QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& p : params)
            q.addBindValue(p);
        ok = q.exec();
    }
    if (!ok)
        failed(QStringLiteral("statement failed"), sql, q.lastError().text(), where);
    return q;
}

QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QSqlQuery q = exec(db, sql, params, where);
    if (q.next())
        return q.value(0);
    if (q.isActive())
        failed(QStringLiteral("no row"), sql, QStringLiteral("one was expected"), where);
    return {};
}

qint64 insert(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    return exec(db, sql, params, where).lastInsertId().toLongLong();
}

int count(QSqlDatabase db, const QString& table, const QString& where, std::source_location caller)
{
    QSqlQuery q = exec(db, QStringLiteral("SELECT count(*) FROM ") + table
                           + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                       {}, caller);
    return q.next() ? q.value(0).toInt() : -1;
}

QVariantList row(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QVariantList out;
    QSqlQuery q = exec(db, sql, params, where);
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i);
    return out;
}

QVariantList column(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QVariantList out;
    QSqlQuery q = exec(db, sql, params, where);
    while (q.next())
        out << q.value(0);
    return out;
}

QList<QVariantList> rows(QSqlDatabase db, const QString& sql, const QVariantList& params, std::source_location where)
{
    QList<QVariantList> out;
    QSqlQuery q = exec(db, sql, params, where);
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

QString failure(QSqlDatabase db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (q.exec())
        return {};
    return q.lastError().databaseText();
}

}  // namespace pwtest
