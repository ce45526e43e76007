/*
 * Closes the MDI child windows one by one, newest first, and collects the captions of those that
 * refuse.
 */
#include "maintenance/WorkingScreens.h"

#include "shell/UMain.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace pw {

QStringList CloseOtherWorkingScreens(QWidget* keep)
{
    QStringList refused;
    TFMainForm* main = TFMainForm::instance();
    if (!main || !main->mdiArea())
        return refused;
    const auto windows = main->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        // Closing one window can destroy another in the copied list; the guarded pointer then
        // reads null and is skipped.
        QPointer<QMdiSubWindow> sub = *it;
        if (!sub || (keep && (sub == keep || sub->isAncestorOf(keep))))
            continue;
        // Read before close(), which may take the inner widget away.
        const QString caption = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        if (!sub->close()) {
            refused << caption;
            continue;
        }
        delete sub.data();  // not left to the event loop: the connection is closed before it runs again
    }
    return refused;
}

}  // namespace pw
