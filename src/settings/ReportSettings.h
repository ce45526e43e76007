#pragma once
// Settings that head the printed and exported sheets.
#include <QString>

namespace pw {

// The factory's name, which begins the title of the printed pay sheet and of the exports: the string value
// "ReportFactoryName" under "\Software\Tarlen\Pay". Missing: empty (the titles then begin with the month).
// Set from the main menu, "系统设置 → 工厂名称".
QString ReadReportFactoryName();
// Stored trimmed; an empty name removes it from the titles.
void StoreReportFactoryName(const QString& name);

}  // namespace pw
