// The C library's opening calls as the program provides them (see FileGuard.h). This file defines open, open64 and
// the rest itself, so the headers must not rename them (large-file and checked forms).
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "store/FileGuard.h"

#include <sqlite3.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

// Named by the link options of pw_store, so that every program linking the store gets this file.
extern "C" {
extern int pw_file_guard_anchor;
int pw_file_guard_anchor = 1;
}

namespace {

// A regular file the engine has open, by its descriptor; the folder and name say which companions belong to it.
struct EngineFile {
    int fd;
    dev_t dev;
    ino_t ino;
    dev_t folderDev;
    ino_t folderIno;
    std::string name;
};

pthread_mutex_t filesLock = PTHREAD_MUTEX_INITIALIZER;
// Made on first use and never freed: openings still happen while static objects are destroyed at exit.
std::vector<EngineFile>* engineFiles = nullptr;
std::atomic<int> engineFileCount{0};
bool installed = false;

class Locked {
public:
    Locked() { pthread_mutex_lock(&filesLock); }
    ~Locked() { pthread_mutex_unlock(&filesLock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// A fork while another thread holds the lock must not leave the child's copy locked.
void lockForFork()
{
    pthread_mutex_lock(&filesLock);
}
void unlockAfterFork()
{
    pthread_mutex_unlock(&filesLock);
}

// The next definition of a C library function after this program's own (the C library, or a sanitizer's).
void* nextDefinition(const char* name, std::atomic<void*>* slot)
{
    void* p = slot->load(std::memory_order_acquire);
    if (!p) {
        p = dlsym(RTLD_NEXT, name);
        slot->store(p, std::memory_order_release);
    }
    return p;
}

#define PW_NEXT(type, name)                                                                                            \
    ([]() {                                                                                                            \
        static std::atomic<void*> slot{nullptr};                                                                       \
        return reinterpret_cast<type>(nextDefinition(name, &slot));                                                    \
    }())

// The folder part of a path and its last name; the folder is "." for a bare name.
bool splitPath(const char* path, std::string* folder, const char** name)
{
    const char* slash = strrchr(path, '/');
    if (!slash) {
        folder->assign(1, '.');  // not = ".": GCC 12's -Wrestrict misreads that assignment once inlined
        *name = path;
    } else {
        *folder = slash == path ? std::string("/") : std::string(path, size_t(slash - path));
        *name = slash + 1;
    }
    return **name != '\0';
}

bool isCompanionName(const std::string& engineName, const char* name)
{
    static const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};
    const size_t n = engineName.size();
    if (strncmp(name, engineName.c_str(), n) != 0)
        return false;
    for (const char* suffix : suffixes)
        if (strcmp(name + n, suffix) == 0)
            return true;
    return false;
}

// Whether opening path (relative to folderFd) would reach a file the engine has open or one of its companions:
// the same file under any name, or the companion's name in the same folder (also before it exists).
bool refused(int folderFd, const char* path)
{
    if (engineFileCount.load(std::memory_order_acquire) == 0 || path == nullptr)
        return false;
    struct stat target;
    const bool exists = fstatat(folderFd, path, &target, 0) == 0 && S_ISREG(target.st_mode);
    std::string folder;
    const char* name = nullptr;
    struct stat dir;
    const bool named = splitPath(path, &folder, &name) && fstatat(folderFd, folder.c_str(), &dir, 0) == 0;
    Locked locked;
    if (!engineFiles)
        return false;
    for (const EngineFile& f : *engineFiles) {
        if (exists && f.dev == target.st_dev && f.ino == target.st_ino)
            return true;
        if (named && f.folderDev == dir.st_dev && f.folderIno == dir.st_ino && isCompanionName(f.name, name))
            return true;
    }
    return false;
}

// The engine's own calls: the real ones, noting what it has open.
int engineOpen(const char* path, int flags, int mode)
{
    using Open = int (*)(const char*, int, ...);
    const Open real = PW_NEXT(Open, "open64");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int fd = real(path, flags, mode);
    if (fd < 0)
        return fd;
    struct stat st;
    std::string folder;
    const char* name = nullptr;
    struct stat dir;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && splitPath(path, &folder, &name)
        && stat(folder.c_str(), &dir) == 0) {
        const int saved = errno;
        Locked locked;
        if (!engineFiles)
            engineFiles = new std::vector<EngineFile>;
        engineFiles->push_back({fd, st.st_dev, st.st_ino, dir.st_dev, dir.st_ino, name});
        engineFileCount.fetch_add(1, std::memory_order_release);
        errno = saved;
    }
    return fd;
}

int engineClose(int fd)
{
    {
        // Forgotten before it is closed: the number may be handed out again at once.
        Locked locked;
        if (engineFiles) {
            for (auto it = engineFiles->begin(); it != engineFiles->end(); ++it) {
                if (it->fd == fd) {
                    engineFiles->erase(it);
                    engineFileCount.fetch_sub(1, std::memory_order_release);
                    break;
                }
            }
        }
    }
    return close(fd);
}

// Before main and before any connection: the engine's file calls go around the program's own.
__attribute__((constructor)) void takeOverEngineCalls()
{
    pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
    if (sqlite3_initialize() != SQLITE_OK)
        return;
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");  // its variants share one table of calls
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xGetSystemCall)
        return;
    const sqlite3_syscall_ptr oldOpen = vfs->xGetSystemCall(vfs, "open");
    if (vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(engineOpen)) != SQLITE_OK)
        return;
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(engineClose)) != SQLITE_OK) {
        vfs->xSetSystemCall(vfs, "open", oldOpen);
        return;
    }
    installed = true;
}

int modeArgument(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

int refuse()
{
    errno = EACCES;
    return -1;
}

}  // namespace

namespace pw {

bool FileGuardInstalled()
{
    return installed;
}

int EngineOpenFileCount()
{
    return engineFileCount.load(std::memory_order_acquire);
}

}  // namespace pw

// The calls everyone else in the process makes.
extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeArgument(flags, args);
    va_end(args);
    if (refused(AT_FDCWD, path))
        return refuse();
    using Open = int (*)(const char*, int, ...);
    return PW_NEXT(Open, "open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeArgument(flags, args);
    va_end(args);
    if (refused(AT_FDCWD, path))
        return refuse();
    using Open = int (*)(const char*, int, ...);
    return PW_NEXT(Open, "open64")(path, flags, mode);
}

int openat(int folderFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeArgument(flags, args);
    va_end(args);
    if (refused(folderFd, path))
        return refuse();
    using OpenAt = int (*)(int, const char*, int, ...);
    return PW_NEXT(OpenAt, "openat")(folderFd, path, flags, mode);
}

int openat64(int folderFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeArgument(flags, args);
    va_end(args);
    if (refused(folderFd, path))
        return refuse();
    using OpenAt = int (*)(int, const char*, int, ...);
    return PW_NEXT(OpenAt, "openat64")(folderFd, path, flags, mode);
}

// The checked forms a fortified build calls.
int __open_2(const char* path, int flags);
int __open_2(const char* path, int flags)
{
    if (refused(AT_FDCWD, path))
        return refuse();
    using Open2 = int (*)(const char*, int);
    return PW_NEXT(Open2, "__open_2")(path, flags);
}

int __open64_2(const char* path, int flags);
int __open64_2(const char* path, int flags)
{
    if (refused(AT_FDCWD, path))
        return refuse();
    using Open2 = int (*)(const char*, int);
    return PW_NEXT(Open2, "__open64_2")(path, flags);
}

int __openat_2(int folderFd, const char* path, int flags);
int __openat_2(int folderFd, const char* path, int flags)
{
    if (refused(folderFd, path))
        return refuse();
    using OpenAt2 = int (*)(int, const char*, int);
    return PW_NEXT(OpenAt2, "__openat_2")(folderFd, path, flags);
}

int __openat64_2(int folderFd, const char* path, int flags);
int __openat64_2(int folderFd, const char* path, int flags)
{
    if (refused(folderFd, path))
        return refuse();
    using OpenAt2 = int (*)(int, const char*, int);
    return PW_NEXT(OpenAt2, "__openat64_2")(folderFd, path, flags);
}

int creat(const char* path, mode_t mode)
{
    if (refused(AT_FDCWD, path))
        return refuse();
    using Creat = int (*)(const char*, mode_t);
    return PW_NEXT(Creat, "creat")(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    if (refused(AT_FDCWD, path))
        return refuse();
    using Creat = int (*)(const char*, mode_t);
    return PW_NEXT(Creat, "creat64")(path, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    if (refused(AT_FDCWD, path)) {
        errno = EACCES;
        return nullptr;
    }
    using FOpen = FILE* (*)(const char*, const char*);
    return PW_NEXT(FOpen, "fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    if (refused(AT_FDCWD, path)) {
        errno = EACCES;
        return nullptr;
    }
    using FOpen = FILE* (*)(const char*, const char*);
    return PW_NEXT(FOpen, "fopen64")(path, mode);
}

FILE* freopen(const char* path, const char* mode, FILE* stream)
{
    if (refused(AT_FDCWD, path)) {
        errno = EACCES;
        return nullptr;
    }
    using FReopen = FILE* (*)(const char*, const char*, FILE*);
    return PW_NEXT(FReopen, "freopen")(path, mode, stream);
}

FILE* freopen64(const char* path, const char* mode, FILE* stream)
{
    if (refused(AT_FDCWD, path)) {
        errno = EACCES;
        return nullptr;
    }
    using FReopen = FILE* (*)(const char*, const char*, FILE*);
    return PW_NEXT(FReopen, "freopen64")(path, mode, stream);
}

}  // extern "C"
