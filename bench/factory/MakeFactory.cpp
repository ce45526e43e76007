// pw-makefactory OUT.db [small|medium|large|decade] [SEED]: a data file of a made-up factory for benchmarks.
#include "Factory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    // Created first because applicationDirPath below needs an application object.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pw-makefactory OUT.db [small|medium|large|decade] [SEED]\n");
        return 2;
    }
    const QString size = args.value(2, QStringLiteral("small"));
    // Text that is not a number gives seed 0, while a missing argument gives 1.
    const quint32 seed = args.value(3, QStringLiteral("1")).toUInt();
    // PW_INIDATA names the initial database to copy; when unset or empty, inidata.db beside the
    // executable is used.
    QString ini = qEnvironmentVariable("PW_INIDATA");
    if (ini.isEmpty())
        ini = QDir(app.applicationDirPath()).filePath(QStringLiteral("inidata.db"));
    // The time covers the whole of MakeFactory, including copying the initial database and
    // ANALYZE.
    QElapsedTimer t;
    t.start();
    QString error;
    if (!pwbench::MakeFactory(args.at(1), ini, pwbench::FactorySize::byName(size), seed, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %s factory, seed %u, %.1f s\n", qPrintable(args.at(1)), qPrintable(size), seed,
                t.elapsed() / 1000.0);
    return 0;
}
