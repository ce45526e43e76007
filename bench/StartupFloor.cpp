// StartupFloor DATAFILE: the least a start of the program has to do, as the start-up benchmark's limit. It is
// linked with the program's libraries (so the same libraries load), opens the data file as the program does,
// loads the Chinese translations and shows a main window with the side bar's groups, texts and icons; then it
// prints "shown" after the window's first events and ends, as the program does with PW_EXIT_WHEN_SHOWN.
#include "shell/Language.h"
#include "shell/Pictures.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "ui/SideBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMap>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: StartupFloor DATAFILE\n");
        return 2;
    }
    pw::InstallChineseLanguage();
    QString error;
    if (!pw::OpenDataFile(QString::fromLocal8Bit(argv[1]), pw::MainConnectionName, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("计件工资"));
    window.resize(1024, 700);
    auto* central = new QWidget(&window);
    auto* layout = new QHBoxLayout(central);
    auto* bar = new pw::SideBar(central);
    QMap<QString, int> groups;
    for (const SideBarEntry& item : TFMainForm::SideBarLayout()) {
        if (!groups.contains(item.group))
            groups.insert(item.group, bar->addGroup(item.group));
        const int group = groups.value(item.group);
        bar->addItem(group, item.caption, item.code,
                     item.code.isEmpty() ? QIcon() : pw::SideBarIcon(item.caption, group));
    }
    bar->setIconSize(32);
    bar->setCurrentGroup(0);
    layout->addWidget(bar);
    layout->addStretch();
    window.setCentralWidget(central);
    window.show();
    QTimer::singleShot(0, &app, [] {
        std::puts("shown");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int rc = app.exec();
    pw::CloseDataFile(pw::MainConnectionName);
    return rc;
}
