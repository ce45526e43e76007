/*
 * Reads and writes the board's two settings as registry text, tolerating bad values on reading.
 */
#include "shopfloor/rules/BoardSettings.h"

#include "settings/RegistryStore.h"

#include <QString>

#include <algorithm>

namespace pw {

namespace {
const QString kShowMoney = QStringLiteral("BoardShowMoney");
const QString kRefresh = QStringLiteral("BoardRefreshSeconds");
}  // namespace

bool ReadBoardShowMoney()
{
    // Any text but "1" counts as off, so a damaged value hides the amounts.
    return ReadRegString(kShowMoney, regkeys::Pay).trimmed() == QLatin1String("1");
}

void StoreBoardShowMoney(bool show)
{
    WriteRegString(kShowMoney, show ? QStringLiteral("1") : QStringLiteral("0"), regkeys::Pay);
}

int ReadBoardRefreshSeconds()
{
    bool ok = false;
    const int s = ReadRegString(kRefresh, regkeys::Pay).trimmed().toInt(&ok);
    // Text that is no number gives the default, while "2" is raised to 5 and "9999" lowered to
    // 3600.
    return ok ? std::clamp(s, kBoardRefreshMin, kBoardRefreshMax) : kBoardRefreshDefault;
}

void StoreBoardRefreshSeconds(int seconds)
{
    WriteRegString(kRefresh, QString::number(std::clamp(seconds, kBoardRefreshMin, kBoardRefreshMax)), regkeys::Pay);
}

}  // namespace pw
