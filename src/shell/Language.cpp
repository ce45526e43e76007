/*
 * Makes mainland Chinese the default locale, then installs the first qtbase catalogue that loads.
 * The application object must exist by then, or only the locale is set.
 */
#include "shell/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pw {

QStringList InstallChineseLanguage()
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    QStringList loaded;
    auto* app = QCoreApplication::instance();
    if (!app)
        return loaded;
    const QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // "qtbase" holds every text of Qt's widgets and dialogs.
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(app);
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            loaded << translator->filePath();
            // Qt asks the translator installed last first, so going on would let the system's
            // catalogue override the program's own.
            break;
        }
        // Otherwise the unused translator would live on as a child of the application.
        delete translator;
    }
    return loaded;
}

}  // namespace pw
