// The drivers' own warnings stay off the terminal; the program's other messages still go through.
#include "store/DriverMessages.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
QStringList seen;
void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    seen << text;
}
}  // namespace

class TestDriverMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void driverWarningsStayQuiet()
    {
        QtMessageHandler before = qInstallMessageHandler(capture);
        pw::KeepDriverMessagesQuiet();
        {
            // What a screen's statement on a connection that is gone makes the driver say.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
            QSqlQuery q(db);
            QVERIFY(!q.exec(QStringLiteral("select 1")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
        qWarning("the program's own warning");
        qInstallMessageHandler(before);
        QCOMPARE(seen, QStringList{QStringLiteral("the program's own warning")});
    }
};

QTEST_GUILESS_MAIN(TestDriverMessages)
#include "TestDriverMessages.moc"
