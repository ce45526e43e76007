#pragma once
// A program directory of its own (PW_PROGRAM_DIR) holding the initial database, an isolated settings store
// with the shell's keys removed, and a scripted prompter. Nothing is written beside the real program.
#include "TestSupport.h"
#include "settings/RegistryStore.h"
#include "shell/ShellHooks.h"
#include "ui/ScriptedPrompter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <QApplication>
#include <QTimer>
#include <memory>

struct ShellFixture {
    QTemporaryDir programDir;
    pw::ScriptedPrompter prompter;
    std::unique_ptr<pw::ScopedPrompter> scope;
    int terminations = 0;

    ShellFixture()
    {
        qputenv("PW_PROGRAM_DIR", programDir.path().toUtf8());
        QFile::copy(pwtest::initialDatabasePath(), programDir.filePath(QStringLiteral("inidata.db")));
        for (const QString& key : {pw::regkeys::Mostrel, pw::regkeys::Pay, pw::regkeys::Login})
            pw::DeleteRegKey(key);
        scope = std::make_unique<pw::ScopedPrompter>(&prompter);
        pw::SetTerminateHook([this] { ++terminations; });
        pw::SetUrlOpenHook([](const QUrl&) { return true; });
        pw::SetProgramStartHook([](const QString&) { return true; });
    }
    ~ShellFixture()
    {
        pw::SetTerminateHook({});
        pw::SetUrlOpenHook({});
        pw::SetProgramStartHook({});
        qunsetenv("PW_PROGRAM_DIR");
    }

    QString path(const QString& name) const { return programDir.filePath(name); }

    void writeInfoIni(const QString& text) const
    {
        QFile f(path(QStringLiteral("Info.ini")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }
};

// Runs fn on the next modal dialog of type T once it is showing (from inside its exec()). Gives up after
// about five seconds by hiding whatever modal window is up, so a missing dialog fails the test, not hangs it.
// Returns the polling timer; delete it to call the wait off.
template <typename T, typename Fn>
QTimer* whenModalShown(Fn fn)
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
    return timer;
}
