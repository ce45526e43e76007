#pragma once
// What the benchmark programs share: repetitions with medians, and the rows of the figures table.
//
// Each figure is printed as one line
//     ROW <tab> what <tab> figure <tab> limit <tab> ratio <tab> target <tab> verdict
// that scripts/bench.sh gathers into one table; every other line a program prints is detail.
// The limit is the same work done without our layer (bare SQLite, bare libxlsxwriter, a bare XML pass),
// measured in the same run; "—" where there is none.
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace pwbench {

struct Timing {
    double median = 0;
    double p99 = 0;
    int count = 0;
};

inline Timing Summarise(std::vector<double> ms)
{
    Timing t;
    if (ms.empty())
        return t;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {  // nearest rank
        const size_t rank = std::max<size_t>(1, size_t(std::ceil(q * double(ms.size()))));
        return ms[std::min(ms.size(), rank) - 1];
    };
    t.median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    t.p99 = at(0.99);
    t.count = int(ms.size());
    return t;
}

inline double TimeOnce(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

inline Timing Time(int repetitions, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i)
        ms.push_back(TimeOnce(work));
    return Summarise(ms);
}

// Our work and its limit, interleaved (their order swapping every repetition) so that the load of a shared
// machine falls on both alike.
struct Pair {
    Timing ours;
    Timing limit;
};

// reset, when given, runs untimed before each timed run (work that must start from the same state each time).
inline Pair TimePair(int repetitions, const std::function<void()>& ours, const std::function<void()>& limit,
                     const std::function<void()>& reset = {})
{
    std::vector<double> a, b;
    const auto once = [&](const std::function<void()>& work) {
        if (reset)
            reset();
        return TimeOnce(work);
    };
    for (int i = 0; i < repetitions; ++i) {
        if (i % 2) {
            b.push_back(once(limit));
            a.push_back(once(ours));
        } else {
            a.push_back(once(ours));
            b.push_back(once(limit));
        }
    }
    return {Summarise(a), Summarise(b)};
}

inline QString Ms(double ms)
{
    if (ms >= 100)
        return QStringLiteral("%1 ms").arg(ms, 0, 'f', 0);
    if (ms >= 10)
        return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 2);
}

inline void PrintRow(const QString& what, const QString& figure, const QString& limit, const QString& ratio,
                     const QString& target, const QString& verdict)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", qPrintable(what), qPrintable(figure), qPrintable(limit),
                qPrintable(ratio), qPrintable(target), qPrintable(verdict));
    std::fflush(stdout);
}

// A figure held against its limit: met when ours / limit <= maxRatio.
inline void RatioRow(const QString& what, const Timing& ours, const Timing& limit, double maxRatio = 2.0)
{
    const double ratio = limit.median > 0 ? ours.median / limit.median : 0;
    PrintRow(what + QStringLiteral(" (n=%1)").arg(ours.count), Ms(ours.median), Ms(limit.median),
             QString::number(ratio, 'f', 2), QStringLiteral("ratio ≤ %1").arg(maxRatio),
             ratio <= maxRatio ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

// A figure held against a fixed bound (value < bound); the limit, when given, is shown for comparison.
inline void BoundRow(const QString& what, double value, const QString& valueText, double bound,
                     const QString& boundText, std::optional<double> limit = {}, const QString& limitText = {})
{
    const QString ratio = limit && *limit > 0 ? QString::number(value / *limit, 'f', 2) : QStringLiteral("—");
    PrintRow(what, valueText, limit ? limitText : QStringLiteral("—"), ratio, boundText,
             value < bound ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

}  // namespace pwbench
