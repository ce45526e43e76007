#pragma once
// The program speaks Chinese throughout: Qt's own dialogs and buttons (file, font, print and colour dialogs,
// standard buttons, context menus) are translated, and dates and numbers follow a mainland Chinese office.
#include <QStringList>

namespace pw {

// Sets the default locale to Chinese (China) and installs Qt's Chinese translations: those beside the
// program ("translations" folder) first, else the system's (Debian package qt6-translations-l10n).
// Returns the catalogues loaded (empty when none was found: the dialogs then stay in English).
QStringList InstallChineseLanguage();

}  // namespace pw
