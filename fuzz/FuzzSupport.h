#pragma once
// Shared pieces of the fuzz targets: a scratch file for readers that open a path, and silence for Qt's
// warnings (a damaged input makes the readers warn on every run, which only slows the fuzzer down).
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pwfuzz {

inline void quietQt()
{
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    Q_UNUSED(done);
}

// A per-process file in memory-backed storage when there is one; removed when the process ends.
inline const std::string& scratchPath(const char* suffix)
{
    static const std::string path = [suffix] {
        const char* dir =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        std::string p = std::string(dir) + "/pw-fuzz-" + std::to_string(getpid()) + suffix;
        static std::string forExit;
        forExit = p;
        std::atexit([] { std::remove(forExit.c_str()); });
        return p;
    }();
    return path;
}

inline bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A property every input must keep: its failure is a finding like a crash.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace pwfuzz
