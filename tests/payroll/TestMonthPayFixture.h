#pragma once
// A fresh data file on the shared connection with two workshops and three employees, a scripted prompter,
// the working period 2024-03, and helpers to find the pay screen's controls and answer its modal dialogs.
#include "TestSql.h"
#include "TestSupport.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace paytest {

inline QSqlDatabase db()
{
    return pw::MainConnection();
}

using pwtest::count;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

struct Fixture {
    QTemporaryDir dir;
    QString dataFile;  // the file's path or the server database's URL
    pw::ScriptedPrompter prompter;
    std::unique_ptr<pw::ScopedPrompter> scope;
    qint64 g1 = 0, g2 = 0;
    qint64 zhang = 0, li = 0, wang = 0;

    Fixture()
    {
        QString error;
        dataFile = pwtest::freshDataFile(dir);
        if (!pw::OpenDataFile(dataFile, pw::MainConnectionName, &error))
            qFatal("%s", qPrintable(error));
        scope = std::make_unique<pw::ScopedPrompter>(&prompter);
        pw::StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("03"));
        g1 = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        g2 = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')"));
        const QString emp = QStringLiteral(
            "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary) VALUES (?, ?, ?, 1, ?)");
        // Sheet order is the text order of the numbers: 1, 10, 2.
        zhang = insert(db(), emp, {QStringLiteral("1"), QStringLiteral("张三"), g1, 1000});
        li = insert(db(), emp, {QStringLiteral("2"), QStringLiteral("李四"), g2, 800});
        wang = insert(db(), emp, {QStringLiteral("10"), QStringLiteral("王五"), g1, 900});
        // 张三's piece-rate wage for 2024-03: 3047 × 0.5 = 1523.5.
        const qint64 style =
            insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 10000)"));
        const qint64 pro =
            insert(db(), QStringLiteral("INSERT INTO TProcedure (StyleID, UnitPrice, UnitNumber) VALUES (?, 0.5, 1)"),
                   {style});
        exec(db(),
             QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                            " VALUES (?, ?, ?, 3047, '2024-03', 1)"),
             {zhang, style, pro});
    }
    ~Fixture()
    {
        scope.reset();
        pw::CloseDataFile(pw::MainConnectionName);
    }
};

template <typename T = QWidget>
T* child(QWidget* screen, const char* name)
{
    T* w = screen->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Runs fn on the next modal dialog of type T once it shows; gives up after about five seconds by hiding
// whatever modal window is up, so a missing dialog fails the test instead of hanging it.
template <typename T, typename Fn>
void whenModalShown(Fn fn)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, ticks] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(t);
        } else if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
            if (w)
                w->hide();
        }
    });
    timer->start();
}

inline void typeText(const QString& text)
{
    for (QChar ch : text)
        if (QWidget* target = QApplication::focusWidget())
            QTest::keyClicks(target, QString(ch));
}

inline void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (QWidget* target = QApplication::focusWidget())
        QTest::keyClick(target, k, mods);
    QApplication::processEvents();
}

}  // namespace paytest
