// Input codes of 100,000 names of two to four Chinese characters (and some ASCII), after the table is loaded;
// a quarter of them hold a word of the word list. Timed: the characters alone (the table), with the words, as
// employees' names (with the surname), and each kind asked for alone.
// Usage: BenchInputCode [names]
#include "masterdata/inputcode/InputCode.h"
#include "masterdata/inputcode/InputCodeTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <ctime>

// CPU time of this thread: wall time means little on a machine shared with builds.
static double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    // Characters from the common range of the table and a few that fall through (ASCII, none, outside GBK).
    QString pool;
    for (char16_t c = 0x4E00; c < 0x9FA5; c += 7)
        pool += QChar(c);
    pool += QStringLiteral("AB12 々한");

    QStringList words;
    for (const QByteArray& line : pw::WordReadings::shippedText().split('\n'))
        if (line.startsWith("w\t"))
            words << QString::fromUtf8(line).section(QLatin1Char('\t'), 1, 1);

    QRandomGenerator rng(20261215);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString n;
        const int len = 2 + int(rng.bounded(3));
        for (int j = 0; j < len; ++j)
            n += pool.at(rng.bounded(int(pool.size())));
        if (i % 4 == 0 && !words.isEmpty())
            n.insert(rng.bounded(int(n.size()) + 1), words.at(rng.bounded(int(words.size()))));
        names << n;
    }

    QElapsedTimer t;
    t.start();
    const int lines = pw::CodeTable::shipped().lineCount();
    const int wordCount = pw::WordReadings::shipped().wordCount();
    const qint64 loadMs = t.elapsed();

    const pw::CodeTable& table = pw::CodeTable::shipped();
    t.restart();
    double cpu = cpuMs();
    qsizetype total = 0;
    for (const QString& n : names) {
        const pw::InputCodes c = table.allInputCodes(n);
        total += c.py.size() + c.wb.size() + c.pyj.size() + c.wbj.size();
    }
    const qint64 charsNs = t.nsecsElapsed();
    const double charsCpu = cpuMs() - cpu;

    t.restart();
    cpu = cpuMs();
    for (const QString& n : names) {
        const pw::InputCodes c = pw::AllInputCodes(n);
        total += c.py.size() + c.wb.size() + c.pyj.size() + c.wbj.size();
    }
    const qint64 allNs = t.nsecsElapsed();
    const double allCpu = cpuMs() - cpu;

    t.restart();
    cpu = cpuMs();
    for (const QString& n : names) {
        const pw::InputCodes c = pw::AllInputCodes(n, pw::NameKind::Person);
        total += c.py.size() + c.wb.size() + c.pyj.size() + c.wbj.size();
    }
    const qint64 personNs = t.nsecsElapsed();
    const double personCpu = cpuMs() - cpu;

    t.restart();
    cpu = cpuMs();
    for (const QString& n : names)
        for (int k = 1; k <= 4; ++k)
            total += pw::InputCode(n, static_cast<pw::CodeKind>(k)).size();
    const qint64 eachNs = t.nsecsElapsed();
    const double eachCpu = cpuMs() - cpu;

    std::printf("table: %d lines and %d words loaded and indexed in %lld ms\n", lines, wordCount,
                static_cast<long long>(loadMs));
    std::printf("%d names, characters alone:     %.1f ms wall, %.1f ms CPU\n", count, charsNs / 1e6, charsCpu);
    std::printf("%d names, AllInputCodes:        %.1f ms wall, %.1f ms CPU\n", count, allNs / 1e6, allCpu);
    std::printf("%d names, as employees' names:  %.1f ms wall, %.1f ms CPU\n", count, personNs / 1e6, personCpu);
    std::printf("%d names, InputCode x 4 kinds:  %.1f ms wall, %.1f ms CPU\n", count, eachNs / 1e6, eachCpu);
    std::printf("(checksum %lld)\n", static_cast<long long>(total));
    return 0;
}
