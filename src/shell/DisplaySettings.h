#pragma once
// The display texts read once at start from "Info.ini" in the program directory, section "RightInfo".
#include <QString>

namespace pw {

inline const QString ApplicationTitle = QStringLiteral("包袋厂计件工资系统");

struct DisplaySettings {
    QString title;         // "标题": caption of the main window
    QString statusText;    // "状态栏": right-hand status bar panel
    QString softwareName;  // "软件名称": product line of the about box
    QString author;        // "作者"
    QString homePage;      // "公司主页": about box link, background text of the main window
    QString introUrl;      // "软件介绍网址": opened by the menu item "主页"
    QString logoFile;      // "公司图标": file name relative to the program directory
    QString logoPath;      // program directory + logoFile

    static DisplaySettings defaults();
    // Reads "Info.ini" from programDir (with or without trailing separator). A missing file or key gives
    // the default; other keys are ignored.
    static DisplaySettings read(const QString& programDir);
};

// The program directory with a trailing '/': PW_PROGRAM_DIR when set (tests point it at a temporary
// folder so nothing is written beside the real program), else the folder of the program file.
QString ProgramDirectory();

}  // namespace pw
