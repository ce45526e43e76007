#pragma once
// The production board's charts, drawn by Qt Charts from the board's figures, and their pictures: a PNG or a
// PDF page holding every chart of the board under its heading.
#include "shopfloor/rules/Board.h"

#include <QFont>
#include <QList>
#include <QString>

#include <QImage>
#include <QSize>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace pw {

// The font the board and the kiosk write in, sized in pixels: one Chinese family on the charts, the pictures and
// the kiosk's screen alike.
QFont BoardFont(int pixels, bool bold = false);

// The charts of a board, new and owned by the caller: for a style, plan against done per procedure (bars),
// pieces per day (line) and the bundles made, started and done (bars); for a workshop, today's and the month's
// pieces per worker (bars) and the pieces per day (line), and with showMoney the same in amounts.
QList<QChart*> MakeBoardCharts(const StyleBoard& board);
QList<QChart*> MakeBoardCharts(const WorkshopBoard& board, bool showMoney);

// The picture of the charts laid out two to a row under the title, each chart at least chartSize.
QImage RenderBoardImage(const QString& title, const QList<QChart*>& charts, const QSize& chartSize = QSize(800, 450));

// The charts as a .png or a .pdf (by the path's suffix). false with a message when it cannot be written.
bool WriteBoardPicture(const QString& path, const QString& title, const QList<QChart*>& charts, QString* error);

}  // namespace pw
