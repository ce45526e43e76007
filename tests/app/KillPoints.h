#pragma once
// Test-only kill points of the command-line companion, for the crash harness.
//
// Nothing happens unless the environment asks for it:
//   PW_KILL_AT_IO=N   the process kills itself with SIGKILL just before its N-th counted operation (1-based)
//   PW_KILL_LOG=FILE  every counted operation is appended to FILE as one line "N kind file"
//
// Counted operations are the file operations SQLite makes through the default VFS (read, write, sync, truncate,
// file lock changes, shared-memory lock changes, delete) and the named steps the companion marks itself
// (KillPoint), such as the steps of the compaction (check, lock, VACUUM, folding the log).
namespace pw {

// Wraps SQLite's default VFS when either variable is set. Call before the first connection opens.
void InstallKillPoints();

// One counted operation of the program's own (not SQLite's).
void KillPoint(const char* what);

}  // namespace pw
