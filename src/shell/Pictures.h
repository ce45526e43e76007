#pragma once
// The program's own pictures, drawn in code: splash, logo, window and side-bar icons.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pw {

QPixmap SplashPicture();  // 346 x 198
QPixmap BuiltInLogo();    // the about box's picture when no logo file is there
QIcon ProgramIcon();
QIcon CloseIcon();
// A large side-bar icon: the caption's first character on a round badge coloured by group.
QIcon SideBarIcon(const QString& caption, int group);

}  // namespace pw
