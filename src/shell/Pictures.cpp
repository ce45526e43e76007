/*
 * Paints the program's pictures in code, so no image files are needed. The splash picture and the
 * logo share one mark, drawn in proportion to the rectangle given, and the program icon wraps the
 * logo. Each picture is painted on a fresh pixmap of fixed size, which requires a running
 * QGuiApplication.
 */
#include "shell/Pictures.h"

#include "shell/DisplaySettings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace pw {

namespace {

// A shoe sole with a stitched seam: the program's mark.
void drawMark(QPainter& p, const QRectF& r, const QColor& body, const QColor& seam)
{
    // Points are fractions of r, so the shape stretches with it: in the splash's 120 x 100
    // rectangle at (18, 30) the path starts at (30, 85).
    QPainterPath sole;
    sole.moveTo(r.left() + r.width() * 0.10, r.top() + r.height() * 0.55);
    sole.cubicTo(r.left() + r.width() * 0.10, r.top() + r.height() * 0.15, r.left() + r.width() * 0.45,
                 r.top() + r.height() * 0.10, r.left() + r.width() * 0.55, r.top() + r.height() * 0.40);
    sole.cubicTo(r.left() + r.width() * 0.65, r.top() + r.height() * 0.55, r.left() + r.width() * 0.95,
                 r.top() + r.height() * 0.55, r.left() + r.width() * 0.92, r.top() + r.height() * 0.78);
    sole.lineTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.80);
    sole.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(sole);
    // The seam scales too, but is at least 1 wide: 120 / 40 = 3 on the splash, 48 / 40 = 1.2 on
    // the logo. This pen and the body brush stay set on the caller's painter.
    QPen pen(seam, qMax(1.0, r.width() / 40.0), Qt::DashLine);
    p.setPen(pen);
    p.drawLine(QPointF(r.left() + r.width() * 0.16, r.top() + r.height() * 0.72),
               QPointF(r.left() + r.width() * 0.86, r.top() + r.height() * 0.72));
}

}  // namespace

QPixmap SplashPicture()
{
    QPixmap pm(346, 198);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 346, 198);
    g.setColorAt(0, QColor(34, 116, 176));
    g.setColorAt(1, QColor(8, 24, 48));
    // A new pixmap has undefined contents; the gradient covers it whole, so no fill() is needed
    // before.
    p.fillRect(pm.rect(), g);
    drawMark(p, QRectF(18, 30, 120, 100), QColor(250, 200, 90), QColor(120, 60, 20));

    QFont title(QStringLiteral("WenQuanYi Micro Hei"));
    // Pixel sizes keep the text fitting its fixed rectangles whatever the screen's resolution in
    // dots per inch.
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(140, 40, 200, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("计件工资"));
    QFont sub(QStringLiteral("WenQuanYi Micro Hei"));
    sub.setPixelSize(14);
    p.setFont(sub);
    p.setPen(QColor(200, 230, 255));
    p.drawText(QRect(140, 82, 200, 24), Qt::AlignLeft | Qt::AlignVCenter, ApplicationTitle);
    p.drawText(QRect(16, 160, 320, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("正在启动，请稍候……"));
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    // drawMark left its body colour as the brush; without this the frame would be filled with it
    // and hide the picture.
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both
    // shrink by 1 to keep the right and bottom edges inside.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return pm;
}

QPixmap BuiltInLogo()
{
    QPixmap pm(64, 64);
    // Clears the undefined contents, so the corners outside the disc show what lies behind.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(32, 32, 32);
    g.setColorAt(0, QColor(80, 160, 220));
    g.setColorAt(1, QColor(20, 70, 120));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 62, 62));
    drawMark(p, QRectF(8, 10, 48, 44), QColor(250, 200, 90), QColor(120, 60, 20));
    return pm;
}

QIcon ProgramIcon()
{
    return QIcon(BuiltInLogo());
}

QIcon CloseIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Round caps add half the pen width, 1.1, at each end, so strokes from 4 to 12 still fit
    // within 16 pixels.
    p.setPen(QPen(QColor(190, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return QIcon(pm);
}

QIcon SideBarIcon(const QString& caption, int group)
{
    static const QColor colours[] = {QColor(230, 126, 34), QColor(46, 204, 113), QColor(52, 152, 219),
                                     QColor(155, 89, 182), QColor(241, 196, 15), QColor(231, 76, 60)};
    // The six colours repeat: group 8 takes index 2, and -2 does as well.
    const QColor c = colours[qAbs(group) % 6];
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred up and to the left of the tile's middle for a lit look; beyond radius 24 the darker
    // colour simply continues.
    QRadialGradient g(12, 10, 24);
    g.setColorAt(0, c.lighter(150));
    g.setColorAt(1, c.darker(130));
    p.setBrush(g);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Only the caption's first character fits the tile; an empty caption leaves it plain.
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, caption.left(1));
    return QIcon(pm);
}

}  // namespace pw
