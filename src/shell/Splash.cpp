/*
 * Centres a frameless, fixed-size window on the primary screen and paints its stored picture
 * unscaled from the top left corner.
 */
#include "shell/Splash.h"

#include "shell/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(pw::SplashPicture())
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(346, 198);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Needs the size fixed above: half of 346 by 198 shifts the corner 173 left and 99 up from
        // the centre.
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
