// The hooks of the companion's test build: the crash harness's kill points (PW_KILL_AT_IO, PW_KILL_LOG) and the
// busy timeout from PW_BUSY_TIMEOUT_MS, so that the locking tests need not wait the installed companion's.
#include "KillPoints.h"
#include "app/CliHooks.h"
#include "store/DataFile.h"

#include <QtGlobal>

namespace pw {

void InstallCliHooks()
{
    InstallKillPoints();
    if (const int busyMs = qEnvironmentVariableIntValue("PW_BUSY_TIMEOUT_MS"); busyMs > 0)
        SetDataFileBusyTimeout(busyMs);
}

void CliStep(const char* what)
{
    KillPoint(what);
}

}  // namespace pw
