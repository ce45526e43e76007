// BenchStartup PROGRAM DATAFILE [REPETITIONS]: real process starts of the program on a data file until its
// main window is shown.
// The program is started with PW_EXIT_WHEN_SHOWN set, so it prints "shown" after its window's first events and
// ends; the time is taken from the start of the process to that line. The data file is named in the settings,
// which must be isolated: PW_SETTINGS_DIR has to name a scratch folder (the program inherits it).
// The limit: StartupFloor (beside this program) on the same file, the least a start has to do: the program's
// libraries loaded, the data file opened, the translations loaded, a window with the side bar shown.
#include "BenchTable.h"

#include "settings/RegistryStore.h"

#include <QCoreApplication>
#include <QProcess>

using namespace pwbench;

namespace {

double startUntilShown(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PW_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    double ms = -1;
    while (p.waitForReadyRead(30000)) {
        out += p.readAllStandardOutput();
        if (out.contains("shown\n")) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.waitForFinished(30000);
    if (ms < 0)
        qFatal("%s never showed its window (exit code %d): %s", qPrintable(program), p.exitCode(), out.constData());
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: BenchStartup PROGRAM DATAFILE [REPETITIONS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("PW_SETTINGS_DIR")) {
        std::fprintf(stderr, "PW_SETTINGS_DIR must name a scratch folder: the benchmark writes settings\n");
        return 2;
    }
    pw::WriteRegString(QStringLiteral("DataFileName"), args.at(2), pw::regkeys::Mostrel);
    const int reps = std::max(3, args.value(3, QStringLiteral("11")).toInt());
    startUntilShown(args.at(1), {});  // the first start fills the file cache
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/StartupFloor");
    startUntilShown(floor, {args.at(2)});
    // Taking turns, the order swapping each time, so that the load of a shared machine falls on both alike.
    std::vector<double> ours, limit;
    for (int i = 0; i < reps; ++i) {
        if (i % 2)
            limit.push_back(startUntilShown(floor, {args.at(2)}));
        ours.push_back(startUntilShown(args.at(1), {}));
        if (!(i % 2))
            limit.push_back(startUntilShown(floor, {args.at(2)}));
    }
    const Timing o = Summarise(ours), l = Summarise(limit);
    RatioRow(QStringLiteral("start-up to the main window shown, offscreen, beside the least start"), o, l, 1.3);
    BoundRow(QStringLiteral("start-up to the main window shown, offscreen (n=%1)").arg(o.count), o.median, Ms(o.median),
             500, QStringLiteral("< 500 ms"), l.median, Ms(l.median));
    return 0;
}
