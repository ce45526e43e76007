#include "app/CliHooks.h"

// The installed companion: no test hooks.
namespace pw {

void InstallCliHooks() {}

void CliStep(const char*) {}

}  // namespace pw
