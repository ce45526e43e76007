#pragma once
// Test-only kill points of the command-line companion, for the crash harness.
//
// Nothing happens unless the environment asks for it:
//   PW_KILL_AT_IO=N   the process kills itself with SIGKILL just before its N-th counted operation (1-based)
//   PW_KILL_LOG=FILE  every counted operation is appended to FILE as one line "N kind file"
//   PW_PAUSE_AFTER_WRITE_US=N  after each write transaction (the log's write lock given back) the process waits
//                        N microseconds: a long run of writes stays long, and another process waiting for the
//                        lock gets it between two of them, however the processes are scheduled
//
// Counted operations are the file operations SQLite makes through the default VFS (read, write, sync, truncate,
// file lock changes, shared-memory lock changes, delete) and the named steps the companion marks itself
// (KillPoint), such as the steps of the compaction (check, lock, VACUUM, folding the log).
namespace pw {

// Wraps SQLite's default VFS when any of the variables is set. Call before the first connection opens.
void InstallKillPoints();

// One counted operation of the program's own (not SQLite's).
void KillPoint(const char* what);

}  // namespace pw
