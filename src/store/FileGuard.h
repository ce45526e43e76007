#pragma once
// The database engine's files are opened by the engine alone.
//
// The engine's locks on a file belong to the process, not to a handle: closing any handle of the data file or its
// -shm file in this process (a dialog sniffing the file's type, a completer, a print plug-in, a copy) drops every
// lock the engine holds on it, and another program may then take the log away from under an open connection.
// So the program provides the C library's opening calls itself (open, openat, creat, fopen, freopen and their
// 64-bit and checked forms): while the engine has a file open, those calls refuse it, and its -wal, -shm and
// -journal companions, to every caller with EACCES. The engine opens and closes its files through its own
// system-call table, which is pointed at the real calls when the program starts. No registration is needed:
// whatever the engine has open at a moment is what is guarded.
namespace pw {

// Whether the engine's system calls were taken over at start (false only if the engine refused).
bool FileGuardInstalled();

// How many regular files the engine has open now (all connections of the process); for tests.
int EngineOpenFileCount();

}  // namespace pw
