#pragma once
// Hooks of the command-line companion. The installed companion's do nothing; its test build (tests/app) puts
// in the crash harness's kill points and a busy timeout the locking tests choose, so neither ships.
namespace pw {

// Called once at start, before the first connection opens.
void InstallCliHooks();

// A named step of the companion's own, such as one step of the compaction or the end of a command.
void CliStep(const char* what);

}  // namespace pw
