// BenchScreen DATAFILE [MONTH_INDEX] [REPETITIONS]: the program's screens on a large data file, offscreen.
//  1. Peak memory (the process's high-water mark of resident memory) after the program has started on the data
//     file and its earnings screen (side-bar code 42) lists the month, first as the plain list and then with
//     the grouping view shown.
//  2. 1,000 employees imported through the import window into the workshop current on the employees screen,
//     beside the same import as bare SQL.
// Starts the program's own way (registrations, splash, main window, long-lived dialogs). The settings must be
// isolated: PW_SETTINGS_DIR has to name a scratch folder; the data file's name and the working month are
// written there. The data file gains employees: run it on a copy.
#include "BareWork.h"
#include "BenchTable.h"
#include "Factory.h"
#include "app/ProgramScreens.h"

#include "exchange/UImportEmp.h"
#include "masterdata/UEmployee.h"
#include "piecework/UEmpPro.h"
#include "settings/RegistryStore.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UMain.h"
#include "store/DataSet.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <sqlite3.h>

using pw::TFEmployee;

using namespace pwbench;

namespace {

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
double statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: BenchScreen DATAFILE [MONTH_INDEX] [REPETITIONS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("PW_SETTINGS_DIR")) {
        std::fprintf(stderr, "PW_SETTINGS_DIR must name a scratch folder: the benchmark writes settings\n");
        return 2;
    }
    const QString path = args.at(1);
    const QString yearMonth = FactoryMonth(args.value(2, QStringLiteral("0")).toInt());
    const QString year = yearMonth.left(4), month = yearMonth.mid(5);
    const int reps = std::max(3, args.value(3, QStringLiteral("3")).toInt());
    pw::WriteRegString(QStringLiteral("DataFileName"), path, pw::regkeys::Mostrel);
    pw::StoreWorkingPeriod(year, month);

    // Messages and questions are recorded, never shown.
    pw::ScriptedPrompter prompter;
    pw::ScopedPrompter scoped(&prompter);

    pw::RegisterProgramScreens();  // as the program does

    std::unique_ptr<TFMainForm> mainForm = pw::StartProgram();
    mainForm->show();
    settle();
    const double startedKb = statusKb("VmHWM");

    // --- the earnings screen on a large month -------------------------------------------------------------------
    QElapsedTimer t;
    t.start();
    mainForm->dxSideBar1ItemClick(QStringLiteral("42"));
    settle();
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    auto* earnings = mainForm->findChild<pw::TFEmpPro*>();
    if (!earnings || !earnings->ADOQuery1()->isActive())
        qFatal("the earnings screen did not open its month: %s",
               qPrintable(prompter.messages().join(QLatin1Char('|'))));
    const int rows = earnings->ADOQuery1()->recordCount();
    const double listKb = statusKb("VmHWM");
    t.restart();
    earnings->PageControl1()->setCurrentWidget(earnings->gridMain());
    settle();
    const double groupMs = double(t.nsecsElapsed()) / 1e6;
    const double groupedKb = statusKb("VmHWM");
    std::printf("memory: %.0f MB after start-up, %.0f MB with %d rows listed (%.0f ms), %.0f MB with the grouping "
                "view (%.0f ms)\n",
                startedKb / 1024, listKb / 1024, rows, openMs, groupedKb / 1024, groupMs);
    BoundRow(QStringLiteral("peak memory, earnings screen listing %1-%2 (%3 rows)").arg(year, month).arg(rows),
             listKb / 1024, QStringLiteral("%1 MB").arg(listKb / 1024, 0, 'f', 0), 300, QStringLiteral("< 300 MB"));
    BoundRow(QStringLiteral("peak memory, the same with its grouping view shown"), groupedKb / 1024,
             QStringLiteral("%1 MB").arg(groupedKb / 1024, 0, 'f', 0), 300, QStringLiteral("< 300 MB"));
    // The grouping view beside the plain list it groups: its peak memory and the time to show it.
    const double memoryRatio = listKb > 0 ? groupedKb / listKb : 0;
    PrintRow(QStringLiteral("peak memory with the grouping view beside the plain list's (%1 rows)").arg(rows),
             QStringLiteral("%1 MB").arg(groupedKb / 1024, 0, 'f', 0),
             QStringLiteral("%1 MB").arg(listKb / 1024, 0, 'f', 0), QString::number(memoryRatio, 'f', 2),
             QStringLiteral("ratio ≤ 1.5"), memoryRatio <= 1.5 ? QStringLiteral("met") : QStringLiteral("MISSED"));
    const double showRatio = openMs > 0 ? groupMs / openMs : 0;
    PrintRow(QStringLiteral("time to show the grouping view beside the plain list's (%1 rows)").arg(rows), Ms(groupMs),
             Ms(openMs), QString::number(showRatio, 'f', 2), QStringLiteral("ratio ≤ 2"),
             showRatio <= 2 ? QStringLiteral("met") : QStringLiteral("MISSED"));
    earnings->close();
    settle();

    // --- import through the window ----------------------------------------------------------------------------------
    mainForm->dxSideBar1ItemClick(QStringLiteral("1"));
    settle();
    auto* employeesScreen = mainForm->findChild<TFEmployee*>();
    auto* window = qobject_cast<pw::TFImportEmp*>(pw::LongLivedDialog(QStringLiteral("TFImportEmp")));
    if (!employeesScreen || !window)
        qFatal("the employees screen or the import window is missing");
    const QVariant group = employeesScreen->currentGroupId();
    window->setTarget(employeesScreen);
    window->show();
    settle();

    QTemporaryDir scratch;
    const int count = 1000;
    const QString file = scratch.filePath(QStringLiteral("employees.xlsx"));
    WriteEmployeeWorkbook(file, count);
    BareDb bare(path);
    // Every run imports into the file as it was: a rerun of the same sheet skips the rows an earlier run (ours or
    // the bare one) added, so what the runs added is removed before each.
    qint64 before = 0;
    bare.select(QStringLiteral("SELECT coalesce(max(EmployeeID), 0) FROM TEmployee"), {},
                [&](sqlite3_stmt* s) { before = sqlite3_column_int64(s, 0); });
    const QString removeImported = QStringLiteral("DELETE FROM TEmployee WHERE EmployeeID > %1").arg(before);
    const Pair import = TimePair(
        reps,
        [&] {
            if (!window->openWorkbook(file, true))
                qFatal("the import window refused the workbook");
            auto* sheets = window->findChild<QComboBox*>(QStringLiteral("suiComTable"));
            if (!sheets)
                qFatal("no worksheet list");
            sheets->setCurrentIndex(sheets->findText(QStringLiteral("员工")));
            window->suiComTableChange(sheets->currentIndex());
            const std::pair<const char*, const char*> mapping[] = {
                {"suiEmployee", "F1"}, {"suiSalary", "F2"}, {"suiBank", "F3"}, {"suiAccountNo", "F4"}};
            for (const auto& [list, column] : mapping) {
                auto* box = window->findChild<QComboBox*>(QString::fromLatin1(list));
                if (!box)
                    qFatal("no mapping list %s", list);
                box->setCurrentIndex(box->findText(QString::fromLatin1(column)));
            }
            window->suiButton1Click();
            if (window->lastAdded() != count)
                qFatal("the window imported %d of %d rows (%d skipped as imported before): %s", window->lastAdded(),
                       count, window->lastSkipped(),
                       qPrintable(window->lastRefusals().mid(0, 3).join(QLatin1Char('|'))));
        },
        [&] {
            if (BareImportEmployees(bare, file, group.toLongLong(), year + QLatin1Char('-') + month) != count)
                qFatal("bare import fell short");
        },
        [&] { bare.exec(removeImported); });
    RatioRow(QStringLiteral("importing 1,000 employees through the import window"), import.ours, import.limit);

    window->hide();
    mainForm.reset();
    return 0;
}
