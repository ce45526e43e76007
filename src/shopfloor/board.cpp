// piecework-board: the production board's charts without a window, for piecework-cli's board command (which
// links no widgets and hands .png and .pdf outputs to this program with the same arguments).
#include "shopfloor/BoardCharts.h"
#include "shopfloor/rules/ShopfloorCommands.h"
#include "store/DataFile.h"
#include "ui/core/FontFallback.h"

#include <QApplication>
#include <QChart>
#include <QSqlDatabase>

#include <cstdio>

namespace {

int drawCharts(const pw::BoardArgs& a, const QStringList&, QTextStream& out, QTextStream& err)
{
    int rc = 1;
    {
        QString message;
        if (!pw::OpenDataFile(a.dataFile, QStringLiteral("pw_board"), &message)) {
            err << message << '\n';
        } else {
            const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("pw_board"), false);
            QList<QChart*> charts;
            QString title;
            bool ok = false;
            if (a.styleId > 0) {
                pw::StyleBoard board;
                ok = pw::LoadStyleBoard(db, a.styleId, a.month, board, &message);
                charts = pw::MakeBoardCharts(board);
                title = pw::BoardTitle(board);
            } else {
                pw::WorkshopBoard board;
                ok = pw::LoadWorkshopBoard(db, a.workshopId, a.month, a.today, board, &message);
                charts = pw::MakeBoardCharts(board, a.showMoney);
                title = pw::BoardTitle(board);
            }
            ok = ok && pw::WriteBoardPicture(a.outFile, title, charts, &message);
            qDeleteAll(charts);
            if (ok) {
                out << a.outFile << '\n';
                rc = 0;
            } else {
                err << message << '\n';
            }
        }
    }
    pw::CloseDataFile(QStringLiteral("pw_board"), false);
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application sees the program's name alone, so that "--style 3" stays the board's.
    static int appArgc = 1;
    QApplication app(appArgc, argv);
    pw::InstallFontSubstitutions();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return pw::RunBoardCommand(args, out, err, drawCharts);
}
