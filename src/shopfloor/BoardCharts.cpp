/*
 * Turns a board's figures into Qt Charts and the charts into a picture. The two MakeBoardCharts
 * overloads collect names and numbers into lists and pass them to one bar builder and one day-line
 * builder, which share newChart for the common look. RenderBoardImage paints finished charts into
 * one image under a heading, and WriteBoardPicture encodes that image as PNG or PDF in memory
 * before it touches the target path. The charts belong to the caller throughout: rendering borrows
 * each one and hands it back.
 */
#include "shopfloor/BoardCharts.h"

#include "store/WholeFile.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace pw {

QFont BoardFont(int pixels, bool bold)
{
    // Sized in pixels, not points, so the text keeps its proportion to charts whose size is also
    // given in pixels, whatever the DPI of the screen or image.
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

namespace {

QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(BoardFont(20, true));
    // A chart is painted into a picture straight after it is laid out; an animated one would be
    // caught part way through its growth.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setFont(BoardFont(14));
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// Bars of several sets over the categories; the value axis from 0.
QChart* barChart(const QString& title, const QStringList& categories, const QList<QPair<QString, QList<double>>>& sets)
{
    QChart* chart = newChart(title);
    auto* series = new QBarSeries;
    // The largest value over all the sets, so that bars of every set fit one common axis.
    double top = 0;
    for (const auto& set : sets) {
        auto* bars = new QBarSet(set.first);
        bars->setLabelColor(Qt::black);
        bars->setLabelFont(BoardFont(12));
        for (double v : set.second) {
            *bars << v;
            top = std::max(top, v);
        }
        series->append(bars);
    }
    // Value labels are drawn for up to 12 categories; with 13 or more the bars get too narrow for
    // them, and the category names are turned by 60 degrees below.
    series->setLabelsVisible(categories.size() <= 12);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsFont(BoardFont(13));
    if (categories.size() > 12)
        x->setLabelsAngle(-60);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // The 15% of headroom leaves space for labels standing above the bars: a top of 200 gives 0 to
    // 230, which applyNiceNumbers then rounds to even steps. With no value above 0 the axis runs
    // to 5, as a range of 0 to 0 would have no height.
    y->setRange(0, top > 0 ? top * 1.15 : 5);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setLabelsFont(BoardFont(13));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setVisible(sets.size() > 1);
    return chart;
}

// Draws one line per entry of lines; the bool picks amounts (true) or pieces (false). Each line
// has its own value axis, because amounts and pieces differ in scale and the smaller would lie
// flat on a shared one.
QChart* dayChart(const QString& title, const QVector<BoardDay>& days, const QList<QPair<QString, bool>>& lines)
{
    QChart* chart = newChart(title);
    auto* x = new QValueAxis;
    // The range ends at 2 or later, so a single day does not give an axis of no width. With 31
    // days the 16 ticks are (31 - 1) / 15 = 2 days apart and fall on 1, 3, 5 up to 31.
    x->setRange(1, std::max<qsizetype>(2, days.size()));
    x->setTickCount(int(std::min<qsizetype>(days.size(), 16)));
    x->setLabelFormat(QStringLiteral("%d"));
    x->setLabelsFont(BoardFont(13));
    chart->addAxis(x, Qt::AlignBottom);
    Qt::Alignment side = Qt::AlignLeft;
    for (const auto& line : lines) {
        auto* series = new QLineSeries;
        series->setName(line.first);
        series->setPointsVisible(true);
        double top = 0;
        for (const BoardDay& d : days) {
            const double v = line.second ? d.amount : d.pieces;
            series->append(d.day, v);
            top = std::max(top, v);
        }
        // The series has to be in the chart before attachAxis, and so does the axis; Qt refuses to
        // attach them otherwise.
        chart->addSeries(series);
        series->attachAxis(x);
        auto* y = new QValueAxis;
        y->setRange(0, top > 0 ? top * 1.15 : 5);
        y->applyNiceNumbers();
        y->setLabelFormat(line.second ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
        y->setLabelsFont(BoardFont(13));
        chart->addAxis(y, side);
        series->attachAxis(y);
        // The first line's axis stands left, later ones right.
        side = Qt::AlignRight;
    }
    chart->legend()->setVisible(lines.size() > 1);
    return chart;
}

}  // namespace

QList<QChart*> MakeBoardCharts(const StyleBoard& board)
{
    QStringList procedures;
    QList<double> plan, done;
    for (const BoardProcedure& p : board.procedures) {
        procedures << QStringLiteral("%1 %2").arg(p.proId).arg(p.name);
        plan << p.plan;
        done << p.done;
    }
    // The order matters: TFBoard lists the charts by position and picks one for export by the same
    // position.
    return {
        barChart(QStringLiteral("各工序计划与完成"), procedures,
                 {{QStringLiteral("计划"), plan}, {QStringLiteral("已完成"), done}}),
        dayChart(QStringLiteral("每日件数"), board.days, {{QStringLiteral("件数"), false}}),
        barChart(QStringLiteral("扎数"), {QStringLiteral("已分扎"), QStringLiteral("已开工"), QStringLiteral("已完成")},
                 {{QStringLiteral("扎"),
                   {double(board.bundlesMade), double(board.bundlesStarted), double(board.bundlesDone)}}}),
    };
}

QList<QChart*> MakeBoardCharts(const WorkshopBoard& board, bool showMoney)
{
    QStringList workers;
    QList<double> todayPieces, monthPieces, todayAmount, monthAmount;
    for (const BoardWorker& w : board.workers) {
        workers << w.employee;
        todayPieces << w.todayPieces;
        monthPieces << w.monthPieces;
        todayAmount << w.todayAmount;
        monthAmount << w.monthAmount;
    }
    QList<QChart*> charts{barChart(QStringLiteral("每人件数"), workers,
                                   {{QStringLiteral("今日"), todayPieces}, {QStringLiteral("本月"), monthPieces}})};
    // The money chart goes in second place, so the day chart is third with money and second
    // without.
    if (showMoney)
        charts << barChart(QStringLiteral("每人金额"), workers,
                           {{QStringLiteral("今日"), todayAmount}, {QStringLiteral("本月"), monthAmount}});
    QList<QPair<QString, bool>> lines{{QStringLiteral("件数"), false}};
    if (showMoney)
        lines << qMakePair(QStringLiteral("金额"), true);
    charts << dayChart(QStringLiteral("每日件数"), board.days, lines);
    return charts;
}

// Three charts of 800 x 450 give 2 columns and (3 + 2 - 1) / 2 = 2 rows, an image of 1600 x 960
// with the 60 pixel heading.
QImage RenderBoardImage(const QString& title, const QList<QChart*>& charts, const QSize& chartSize)
{
    const int columns = charts.size() > 1 ? 2 : 1;
    const int rows = int((charts.size() + columns - 1) / columns);
    const int heading = 60;
    // At least one row is kept, so an empty list still gives the heading over white space.
    QImage image(chartSize.width() * columns, heading + chartSize.height() * std::max(1, rows),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(BoardFont(30, true));
    painter.drawText(QRect(0, 0, image.width(), heading), Qt::AlignCenter, title);
    // A chart draws through a scene; each is shown alone in a view of the chart's size and painted from it.
    for (int i = 0; i < charts.size(); ++i) {
        QChartView view(charts.at(i));
        view.setRenderHint(QPainter::Antialiasing);
        view.resize(chartSize);
        // The view is not shown and gets no resize event yet, so the chart is sized by hand to
        // fill it.
        charts.at(i)->resize(chartSize);
        // Chart 2 of such a picture goes to column 0, row 1: x 0, y 60 + 450 = 510.
        const QRect target((i % columns) * chartSize.width(), heading + (i / columns) * chartSize.height(),
                           chartSize.width(), chartSize.height());
        view.scene()->render(&painter, target, QRectF(QPointF(0, 0), QSizeF(chartSize)));
        // setChart releases the old chart to the caller and the empty one dies with the view.
        // Without this the view would delete the chart, and the caller's own delete would hit it a
        // second time.
        view.setChart(new QChart);  // the caller keeps its chart
    }
    return image;
}

bool WriteBoardPicture(const QString& path, const QString& title, const QList<QChart*>& charts, QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QImage image = RenderBoardImage(title, charts);
    QByteArray bytes;
    if (suffix == QLatin1String("png")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            if (error)
                *error = QStringLiteral("图片没有生成：%1").arg(path);
            return false;
        }
    } else if (suffix == QLatin1String("pdf")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(150);
        QPainter painter(&pdf);
        const QRect page = painter.viewport();
        // Scaled as large as fits with its shape kept; on a page less wide than the image's shape
        // the width decides and the rest below stays blank.
        const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), fitted), image);
        // Ending the painter completes the PDF; the bytes must not be written out before that.
        painter.end();
    } else {
        if (error)
            *error = QStringLiteral("图片必须是 .png 或 .pdf: %1").arg(path);
        return false;
    }
    // QSaveFile writes beside the target and replaces it on commit, so an earlier picture survives
    // a failure up to then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    file.write(bytes);
    return CommitWholeFile(&file, error);
}

}  // namespace pw
