// BenchImportWindow DATAFILE WORKBOOK SHEET: one import through the employee import window, offscreen, as a clerk
// would do it: the program starts on the data file, the employees screen opens on its first workshop, the import
// window opens for it, loads the workbook and the sheet, maps 代号 to F1 and 姓名 to F2 and imports. Prints the
// rows added and not added and the peak resident memory at each step (run it under /usr/bin/time -v for the
// process's own peak). PW_SETTINGS_DIR must name a scratch folder; the data file gains employees: use a copy.
#include "app/ProgramScreens.h"
#include "exchange/UImportEmp.h"
#include "masterdata/UEmployee.h"
#include "settings/RegistryStore.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UMain.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>

#include <cstdio>

using pw::TFEmployee;

namespace {

double hwmMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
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
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: BenchImportWindow DATAFILE WORKBOOK SHEET\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("PW_SETTINGS_DIR")) {
        std::fprintf(stderr, "PW_SETTINGS_DIR must name a scratch folder: the benchmark writes settings\n");
        return 2;
    }
    pw::WriteRegString(QStringLiteral("DataFileName"), args.at(1), pw::regkeys::Mostrel);
    pw::StoreWorkingPeriod(QStringLiteral("2024"), QStringLiteral("03"));
    // Messages and questions are recorded and answered with their default, never shown.
    pw::ScriptedPrompter prompter;
    pw::ScopedPrompter scoped(&prompter);
    pw::RegisterProgramScreens();
    std::unique_ptr<TFMainForm> mainForm = pw::StartProgram();
    if (!mainForm)
        qFatal("the program did not start: %s", qPrintable(prompter.messages().join(QLatin1Char('|'))));
    mainForm->show();
    settle();
    const double started = hwmMb();

    mainForm->dxSideBar1ItemClick(QStringLiteral("1"));
    settle();
    auto* employees = mainForm->findChild<TFEmployee*>();
    auto* window = qobject_cast<pw::TFImportEmp*>(pw::LongLivedDialog(QStringLiteral("TFImportEmp")));
    if (!employees || !window)
        qFatal("the employees screen or the import window is missing");
    window->openFor(employees);
    window->show();
    settle();

    if (!window->openWorkbook(args.at(2), args.at(2).endsWith(QLatin1String(".xlsx"))))
        qFatal("the window refused the workbook: %s", qPrintable(prompter.messages().join(QLatin1Char('|'))));
    auto* sheets = window->findChild<QComboBox*>(QStringLiteral("suiComTable"));
    sheets->setCurrentIndex(sheets->findText(args.at(3)));
    window->suiComTableChange(sheets->currentIndex());
    settle();
    const double loaded = hwmMb();
    if (window->worksheet().columnNames.isEmpty()) {
        // The reader refused the sheet (a budget, a limit): that is the answer for this shape.
        std::printf("sheet refused (%s); peak: %.0f MB started, %.0f MB sheet refused\n",
                    qPrintable(prompter.messages().value(0)), started, loaded);
        return 0;
    }
    const std::pair<const char*, const char*> mapping[] = {{"suiEmployeeNo", "F1"}, {"suiEmployee", "F2"}};
    for (const auto& [list, column] : mapping) {
        auto* box = window->findChild<QComboBox*>(QString::fromLatin1(list));
        if (!box)
            qFatal("no mapping list %s", list);
        box->setCurrentIndex(box->findText(QString::fromLatin1(column)));
    }
    window->suiButton1Click();
    settle();
    const double imported = hwmMb();
    std::printf("added %d, not added %d, skipped %d; peak: %.0f MB started, %.0f MB sheet loaded, %.0f MB "
                "imported\n",
                window->lastAdded(), window->lastRefusedCount(), window->lastSkipped(), started, loaded, imported);
    window->hide();
    mainForm.reset();
    return 0;
}
