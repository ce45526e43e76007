/*
 * Ends the program, opens web addresses and starts a desktop calculator, each through a
 * process-wide hook that replaces the real effect when one is set. An address first passes
 * ExternalUrl and a calculator is first searched by FindDesktopCalculator, so a hook receives only
 * an accepted address or a path that was found. Setting an empty function brings the default back.
 */
#include "shell/ShellHooks.h"

#include "shell/ScreenRegistry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace pw {

namespace {
std::function<void()>& terminateHook()
{
    static std::function<void()> hook;
    return hook;
}
std::function<bool(const QUrl&)>& urlHook()
{
    static std::function<bool(const QUrl&)> hook;
    return hook;
}
std::function<bool(const QString&)>& startHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}
}  // namespace

void TerminateProgram()
{
    if (terminateHook()) {
        terminateHook()();
        return;
    }
    // Queued: the call may come from inside the main window's first showing, before the loop runs.
    if (QWidget* w = MainWindow())
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    // Posted after the close, so the window handles that first; without a main window this alone
    // ends the loop.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SetTerminateHook(std::function<void()> hook)
{
    terminateHook() = std::move(hook);
}

QUrl ExternalUrl(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(text, QUrl::StrictMode);
    // Without a scheme QUrl reads the text as a path and finds no host; with http in front, its
    // first part becomes the host.
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return {};
    // A mailto address carries its recipient in the path and has no host, so only the web schemes
    // need one.
    if (scheme != QLatin1String("mailto") && url.host().isEmpty())
        return {};
    return url;
}

bool OpenExternalUrl(const QString& address)
{
    const QUrl url = ExternalUrl(address);
    if (!url.isValid())
        return false;
    if (urlHook())
        return urlHook()(url);
    return QDesktopServices::openUrl(url);
}

void SetUrlOpenHook(std::function<bool(const QUrl&)> hook)
{
    urlHook() = std::move(hook);
}

QStringList KnownCalculators()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),         QStringLiteral("galculator"),
            QStringLiteral("mate-calc"),        QStringLiteral("qalculate-gtk"), QStringLiteral("qalculate-qt"),
            QStringLiteral("speedcrunch"),      QStringLiteral("xcalc"),         QStringLiteral("calc.exe")};
}

QString FindDesktopCalculator()
{
    // The order of the list decides: with both kcalc and xcalc installed, kcalc is taken.
    for (const QString& name : KnownCalculators()) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool StartCalculator()
{
    const QString program = FindDesktopCalculator();
    // The search comes before the hook, so even a replaced start needs an installed calculator.
    if (program.isEmpty())
        return false;
    if (startHook())
        return startHook()(program);
    return QProcess::startDetached(program, {});
}

void SetProgramStartHook(std::function<bool(const QString&)> hook)
{
    startHook() = std::move(hook);
}

}  // namespace pw
