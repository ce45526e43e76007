/*
 * Keeps one string under the Pay key, trimmed on reading too, so blanks typed into the store by
 * hand are dropped.
 */
#include "settings/ReportSettings.h"

#include "settings/RegistryStore.h"

namespace pw {

namespace {
const QString kReportFactoryName = QStringLiteral("ReportFactoryName");
}  // namespace

QString ReadReportFactoryName()
{
    return ReadRegString(kReportFactoryName, regkeys::Pay).trimmed();
}

void StoreReportFactoryName(const QString& name)
{
    WriteRegString(kReportFactoryName, name.trimmed(), regkeys::Pay);
}

}  // namespace pw
