/*
 * Puts a counting layer between SQLite and its default VFS, so that a chosen operation can be the
 * one at which the process dies. InstallKillPoints reads the environment and registers a copy of
 * the default VFS whose open and delete are replaced. Files opened through it carry a method table
 * that forwards each call to the real file, and the counted ones pass through count() first.
 * KillPoint feeds the same counter, so file operations and named steps share one sequence. On
 * Windows the counter runs, but nothing is logged, killed or paused.
 */
#include "KillPoints.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace pw {

namespace {

// Atomic, so operations on several threads each get their own number.
std::atomic<long> counted{0};
// This and the next two settings are written during installation and read without locking
// afterwards, so installation has to precede any counted work.
long killAt = 0;  // 0: never
long pauseAfterWriteUs = 0;
int logFd = -1;
bool installed = false;

const char* baseName(const char* path)
{
    if (!path)
        return "-";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Must run before the operation it announces. With killAt 3, the third call logs "3 …" and the
// process dies with that operation not carried out, so the last log line names what was about to
// happen.
void count(const char* kind, const char* file)
{
    const long n = ++counted;
#ifndef _WIN32
    // Written with a plain write() rather than stdio, since SIGKILL would discard a buffered line.
    if (logFd >= 0) {
        char line[512];
        const int len = std::snprintf(line, sizeof line, "%ld %s %s\n", n, kind, baseName(file));
        if (len > 0) [[maybe_unused]]
            const ssize_t written = ::write(logFd, line, size_t(len < int(sizeof line) ? len : int(sizeof line) - 1));
    }
    if (killAt > 0 && n == killAt)
        ::kill(::getpid(), SIGKILL);
#else
    (void)kind;
    (void)file;
#endif
}

// The wrapped file: our header, then the real VFS's file in the same allocation.
struct ShimFile {
    // Has to stay the first member: SQLite hands back a sqlite3_file pointer, and shim() casts it
    // straight to ShimFile.
    sqlite3_file base;
    // Borrowed, not copied; SQLite keeps the name valid until the file is closed. Null for a
    // temporary file, which is logged as "-".
    const char* name;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* realVfs = nullptr;
// Static because SQLite keeps the pointer once the VFS is registered.
sqlite3_vfs shimVfs;

ShimFile* shim(sqlite3_file* f)
{
    return reinterpret_cast<ShimFile*>(f);
}

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    count("read", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xRead(r, buf, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    count("write", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xWrite(r, buf, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    count("truncate", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xTruncate(r, size);
}

int xSync(sqlite3_file* f, int flags)
{
    count("sync", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xSync(r, flags);
}

// Calls forwarded without count() take no number. Counting one of them would shift every later
// number, so an N found in an earlier log would hit another operation.
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xFileSize(r, size);
}

int xLock(sqlite3_file* f, int level)
{
    count("lock", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xLock(r, level);
}

int xUnlock(sqlite3_file* f, int level)
{
    count("unlock", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xUnlock(r, level);
}

int xCheckReservedLock(sqlite3_file* f, int* out)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}

int xFileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xFileControl(r, op, arg);
}

int xSectorSize(sqlite3_file* f)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xSectorSize(r);
}

int xDeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xDeviceCharacteristics(r);
}

int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xShmMap(r, region, size, extend, out);
}

// The result is held back until after the pause, which comes once the real unlock has been made,
// so another process can take the lock meanwhile. The flags are compared for equality: releasing a
// shared lock, or another slot, causes no wait.
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    count("shmlock", shim(f)->name);
    sqlite3_file* r = shim(f)->real();
    const int rc = r->pMethods->xShmLock(r, offset, n, flags);
#ifndef _WIN32
    // Slot 0 is the log's write lock.
    if (pauseAfterWriteUs > 0 && offset == 0 && flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE))
        ::usleep(useconds_t(pauseAfterWriteUs));
#endif
    return rc;
}

void xShmBarrier(sqlite3_file* f)
{
    sqlite3_file* r = shim(f)->real();
    r->pMethods->xShmBarrier(r);
}

int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xShmUnmap(r, deleteFlag);
}

// Pages reached through a memory mapping come this way and do not appear as "read" in the count.
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xFetch(r, offset, amount, out);
}

int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    sqlite3_file* r = shim(f)->real();
    return r->pMethods->xUnfetch(r, offset, page);
}

// Version 3 methods; built for files whose real methods are version 3 as well (the default VFS's are), and
// cut back to version 1 otherwise so SQLite never calls a method the real file lacks.
sqlite3_io_methods methods3 = {3,
                               xClose,
                               xRead,
                               xWrite,
                               xTruncate,
                               xSync,
                               xFileSize,
                               xLock,
                               xUnlock,
                               xCheckReservedLock,
                               xFileControl,
                               xSectorSize,
                               xDeviceCharacteristics,
                               xShmMap,
                               xShmLock,
                               xShmBarrier,
                               xShmUnmap,
                               xFetch,
                               xUnfetch};
// Without the shared-memory methods, SQLite can use a write-ahead log on such a file only in
// exclusive locking mode.
sqlite3_io_methods methods1 = {1,
                               xClose,
                               xRead,
                               xWrite,
                               xTruncate,
                               xSync,
                               xFileSize,
                               xLock,
                               xUnlock,
                               xCheckReservedLock,
                               xFileControl,
                               xSectorSize,
                               xDeviceCharacteristics,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    ShimFile* s = shim(f);
    s->name = name;
    sqlite3_file* r = s->real();
    // Cleared first so that the test below is reliable even when the real open fails before
    // setting it.
    r->pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, r, flags, outFlags);
    // SQLite calls xClose after a failed open if pMethods is set, so the outer file mirrors the
    // real one: null stays null, and otherwise the real file gets closed through the shim.
    if (!r->pMethods)
        f->pMethods = nullptr;
    else
        f->pMethods = r->pMethods->iVersion >= 3 ? &methods3 : &methods1;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    count("delete", name);
    return realVfs->xDelete(realVfs, name, syncDir);
}

// Unset, empty or non-numeric values give 0, which the callers treat as off; "12x" gives 12.
long envNumber(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : 0;
}

}  // namespace

void InstallKillPoints()
{
    // A second registration would find the shim itself as the default VFS, and vfsOpen would then
    // call itself without end.
    if (installed)
        return;
    const char* log = std::getenv("PW_KILL_LOG");
    killAt = envNumber("PW_KILL_AT_IO");
    pauseAfterWriteUs = envNumber("PW_PAUSE_AFTER_WRITE_US");
    if (killAt <= 0 && pauseAfterWriteUs <= 0 && !(log && *log))
        return;
#ifndef _WIN32
    if (log && *log)
        logFd = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
#endif
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs)
        return;
    // Everything else goes straight to the default VFS; its methods do not depend on the VFS object passed.
    shimVfs = *realVfs;
    shimVfs.zName = "pw-killpoints";
    // SQLite allocates this many bytes per file, and real() points just past the header. If the
    // header takes 16 bytes and the real file 120, the shim must ask for 136, or the real VFS
    // would write beyond the block.
    shimVfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.xOpen = vfsOpen;
    shimVfs.xDelete = vfsDelete;
    shimVfs.pNext = nullptr;
    // The 1 makes the shim the default, so connections opened without naming a VFS use it; those
    // already open keep the old one.
    installed = sqlite3_vfs_register(&shimVfs, 1) == SQLITE_OK;
}

// With only the pause set, named steps are not counted. The text goes through baseName like a
// path, so only what follows its last slash is logged.
void KillPoint(const char* what)
{
    if (killAt > 0 || logFd >= 0)
        count("step", what);
}

}  // namespace pw
