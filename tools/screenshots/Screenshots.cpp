// pw-screenshots: the pictures of the user guide. Builds a made-up factory in a temporary program folder,
// starts the program's own main window there (offscreen when QT_QPA_PLATFORM=offscreen), opens every side-bar
// screen and the dialogs with sensible data and saves each one as a PNG.
//
//   pw-screenshots OUTDIR
//
// The factory: three workshops, sixteen employees with placeholder names (张三, 李四, ...), four styles with
// their procedures, one month (2025-06) of piece-work and its pay sheet. Nothing outside the temporary folder
// is read or written except the PNGs and two small workbooks in <temp>/piecework-screenshots (removed at the end).
#include "app/ProgramScreens.h"
#include "exchange/UImport.h"
#include "exchange/UImportEmp.h"
#include "masterdata/inputcode/InputCode.h"
#include "masterdata/UFindPro.h"
#include "masterdata/UFindStyle.h"
#include "maintenance/UTrail.h"
#include "masterdata/UFindUser.h"
#include "masterdata/UStyle.h"
#include "payroll/rules/MonthClosing.h"
#include "payroll/rules/PayArchive.h"
#include "payroll/rules/PayRun.h"
#include "payroll/rules/PriceHistory.h"
#include "piecework/Check.h"
#include "piecework/UBundles.h"
#include "piecework/bundles/Scan.h"
#include "piecework/bundles/ScanCodes.h"
#include "piecework/bundles/TicketDocuments.h"
#include "piecework/UEmpPro.h"
#include "piecework/UTastList.h"
#include "settings/WorkingPeriod.h"
#include "shopfloor/UBoard.h"
#include "shopfloor/UKiosk.h"
#include "shell/ScreenRegistry.h"
#include "shell/Startup.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Trail.h"
#include "ui/DbGrid.h"
#include "ui/GroupingGrid.h"
#include "ui/Prompter.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <cstdio>
#include <xlsxwriter.h>

using pw::TFTaskList;

namespace {

// Both are text because they are joined into keys such as "2025-06", which needs the leading zero.
// Code that wants numbers calls toInt().
const QString kYear = QStringLiteral("2025");
const QString kMonth = QStringLiteral("06");
QString outDir;
// Counts pictures and steps that went wrong without stopping the run. main turns any count above
// zero into exit code 1.
int failures = 0;

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Lets the event loop run until the screens have laid out and painted.
void settle(int ms = 150)
{
    // The loop runs for the full time even when no events are pending, so timers that fall due
    // within it still fire.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Accepts a null widget and counts it as a failure, so callers need not test first. An existing
// PNG of the same name is overwritten.
void save(QWidget* w, const QString& name)
{
    settle();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!w || !w->grab().save(path)) {
        say(QStringLiteral("could not save ") + path);
        ++failures;
        return;
    }
    say(QStringLiteral("saved ") + path);
}

// Does nothing when the box is missing or has too few entries; the picture is then taken with the
// old choice.
void choose(QComboBox* box, int index)
{
    if (!box || index >= box->count())
        return;
    box->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted by hand for slots connected to it.
    Q_EMIT box->activated(index);
    settle(50);
}

// --- the made-up factory -----------------------------------------------------------------------------------

bool run(QSqlQuery& q, QString* error)
{
    // After exec the next addBindValue starts again at the first placeholder, which lets callers
    // prepare a statement once and run it for every row.
    if (q.exec())
        return true;
    *error = q.lastError().text() + QStringLiteral(" — ") + q.lastQuery();
    return false;
}

// group is the GroupID of the workshop, counted from 1. It also indexes perGroup in fillFactory
// and is compared with Step::workshop.
struct Person {
    const char* name;
    const char* sex;
    int group;
    const char* job;
};

// The position decides the EmployeeID: the first entry becomes 1, the last 16. Reordering the
// table changes whose rows the later steps with employee 1 show.
const Person kPeople[] = {
    {"张三", "男", 1, "裁断"},   {"李四", "女", 1, "裁断"},   {"王五", "男", 1, "裁断"},   {"赵六", "女", 1, "杂工"},
    {"钱七", "女", 2, "针车"},   {"孙八", "女", 2, "针车"},   {"周九", "男", 2, "针车"},   {"吴十", "女", 2, "针车"},
    {"郑十一", "女", 2, "针车"}, {"冯十二", "男", 2, "杂工"}, {"陈十三", "男", 3, "成型"}, {"褚十四", "女", 3, "成型"},
    {"卫十五", "男", 3, "成型"}, {"蒋十六", "女", 3, "包装"}, {"沈十七", "女", 3, "包装"}, {"韩十八", "男", 3, "成型"},
};

// price is the library price; fillFactory adds a surcharge per style to it.
struct Step {
    const char* name;
    double price;
    int workshop;  // the workshop that does it
};

// The position plus one is the ProID, and fillFactory reads back with kSteps[ProID - 1]. Its rule
// for shoes and bags also names positions 2 and 3, so a new step belongs at the end.
const Step kSteps[] = {
    {"裁面料", 0.12, 1}, {"裁里布", 0.08, 1}, {"车帮面", 0.35, 2}, {"上拉链", 0.30, 2},
    {"包边", 0.25, 2},   {"上胶", 0.20, 3},   {"成型", 0.45, 3},   {"质检包装", 0.06, 3},
};

// planned becomes the style's TotalQuantity and is also the limit for the piece-work handed out on
// each of its procedures.
struct Style {
    const char* name;
    const char* colour;
    const char* contract;
    double planned;
};

// The position plus one is the StyleID. The first two are shoes and the last two bags, which the
// choice of procedures in fillFactory relies on.
const Style kStyles[] = {
    {"K2501 女式单鞋", "黑", "HT-2501", 600},
    {"K2502 男式休闲鞋", "棕", "HT-2502", 500},
    {"B2503 双肩背包", "藏青", "HT-2503", 400},
    {"B2504 手提包", "米白", "HT-2504", 300},
};

// Fills four placeholders in the order py, wb, pyj, wbj. A statement that uses it must list these
// columns in that order, and the call must come when they are next in line.
void bindCodes(QSqlQuery& q, const QString& name)
{
    const pw::InputCodes c = pw::AllInputCodes(name);
    q.addBindValue(c.py);
    q.addBindValue(c.wb);
    q.addBindValue(c.pyj);
    q.addBindValue(c.wbj);
}

// Writes workshops, employees, the process library, styles with their procedures and last the
// piece-work, which refers to all of these by ID. IDs are set explicitly so that later steps can
// count on them. It stops at the first failed insert; undoing the rows already written is left to
// makeFactory.
bool fillFactory(QSqlDatabase db, QString* error)
{
    QSqlQuery q(db);
    const QStringList workshops = {QStringLiteral("裁断车间"), QStringLiteral("针车车间"), QStringLiteral("成型车间")};
    q.prepare(QStringLiteral("INSERT INTO TGroup (GroupID, GroupName) VALUES (?, ?)"));
    for (int g = 0; g < workshops.size(); ++g) {
        q.addBindValue(g + 1);
        q.addBindValue(workshops[g]);
        if (!run(q, error))
            return false;
    }

    q.prepare(QStringLiteral(
        "INSERT INTO TEmployee (EmployeeID, EmployeeNo, Employee, GroupID, Availability, Sex, Jobs, EmpType, Salary, "
        "Bank, AccountNo, DateOfHire, YearMonth, MobilePhone, PY, wb, PYJ, wbj) "
        "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Indexed by workshop 1 to 3; element 0 stays unused.
    int perGroup[4] = {0, 0, 0, 0};
    int id = 0;
    for (const Person& p : kPeople) {
        ++id;
        const QString name = QString::fromUtf8(p.name);
        q.addBindValue(id);
        // Numbers start again in each workshop, so 001 occurs three times. Only EmployeeID tells
        // employees apart across the factory.
        q.addBindValue(QStringLiteral("%1").arg(++perGroup[p.group], 3, 10, QLatin1Char('0')));
        q.addBindValue(name);
        q.addBindValue(p.group);
        q.addBindValue(QString::fromUtf8(p.sex));
        q.addBindValue(QString::fromUtf8(p.job));
        // Employees 5, 10 and 15 become temporary workers, so both kinds appear in the pictures.
        q.addBindValue(id % 5 == 0 ? QStringLiteral("临时工") : QStringLiteral("正式工"));
        q.addBindValue(p.group == 1 ? 800.0 : 600.0);
        q.addBindValue(QStringLiteral("示例银行"));
        q.addBindValue(QStringLiteral("6200000000%1").arg(id, 6, 10, QLatin1Char('0')));
        // The remainder keeps the month between 01 and 12: employee 1 gets 02, employee 11 gets 12
        // and employee 12 gets 01.
        q.addBindValue(QStringLiteral("2024-%1-01").arg(1 + id % 12, 2, 10, QLatin1Char('0')));
        q.addBindValue(kYear + QLatin1Char('-') + kMonth);
        q.addBindValue(QStringLiteral("1380000%1").arg(id, 4, 10, QLatin1Char('0')));
        bindCodes(q, name);
        if (!run(q, error))
            return false;
    }

    q.prepare(QStringLiteral("INSERT INTO TProLib (ProID, ProName, UnitPrice, UnitNumber, py, wb, pyj, wbj) "
                             "VALUES (?, ?, ?, 1, ?, ?, ?, ?)"));
    int proId = 0;
    for (const Step& s : kSteps) {
        q.addBindValue(++proId);
        q.addBindValue(QString::fromUtf8(s.name));
        q.addBindValue(s.price);
        bindCodes(q, QString::fromUtf8(s.name));
        if (!run(q, error))
            return false;
    }

    // A second query object, because the loop below alternates between two prepared statements and
    // preparing q anew would lose the other one.
    QSqlQuery style(db);
    style.prepare(
        QStringLiteral("INSERT INTO TStyle (StyleID, StyleName, Color, OfContract, TotalQuantity, Enable, Seq, "
                       "py, wb, pyj, wbj) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"));
    q.prepare(
        QStringLiteral("INSERT INTO TProcedure (ProcedureID, StyleID, ProID, ProName, Color, UnitPrice, UnitNumber, "
                       "py, wb, pyj, wbj) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"));
    int styleId = 0;
    int procedureId = 0;
    for (const Style& s : kStyles) {
        ++styleId;
        style.addBindValue(styleId);
        style.addBindValue(QString::fromUtf8(s.name));
        style.addBindValue(QString::fromUtf8(s.colour));
        style.addBindValue(QString::fromUtf8(s.contract));
        style.addBindValue(s.planned);
        // The StyleID serves as Seq too, so the sequence follows the order of kStyles.
        style.addBindValue(styleId);
        bindCodes(style, QString::fromUtf8(s.name));
        if (!run(style, error))
            return false;
        // Each style leaves out one of the eight steps and gets seven procedures, 28 in all.
        // ProcedureID runs on across styles: the first style has 1 to 7, the second 8 to 14.
        for (int p = 0; p < int(std::size(kSteps)); ++p) {
            const Step& step = kSteps[p];
            // Bags have no shoe upper; shoes have no zip.
            if ((styleId >= 3 && p == 2) || (styleId <= 2 && p == 3))
                continue;
            q.addBindValue(++procedureId);
            q.addBindValue(styleId);
            q.addBindValue(p + 1);
            q.addBindValue(QString::fromUtf8(step.name));
            q.addBindValue(QString::fromUtf8(s.colour));
            // Each later style costs 0.02 more per step. For the third style 成型 is 0.45 + 2 * 0.02
            // = 0.49, while the first keeps the library price.
            q.addBindValue(step.price + (styleId - 1) * 0.02);
            bindCodes(q, QString::fromUtf8(step.name));
            if (!run(q, error))
                return false;
        }
    }

    // Piece-work of the month: every employee works on the procedures of their workshop, a share of each
    // style's plan, never more than the plan in total.
    QSqlQuery procs(db);
    // The fixed order matters, because the loop below hands out quantities in the order of this
    // list and must give the same figures in every run.
    if (!procs.exec(QStringLiteral("SELECT ProcedureID, StyleID, ProID FROM TProcedure ORDER BY ProcedureID"))) {
        *error = procs.lastError().text();
        return false;
    }
    struct Proc {
        int id, style, step;
    };
    // Kept in memory because the list is walked once for every employee.
    QVector<Proc> all;
    while (procs.next())
        all.push_back({procs.value(0).toInt(), procs.value(1).toInt(), procs.value(2).toInt()});
    // TaskListID is not given and is left to the database. The trail picture later picks a
    // worker's rows by the lowest and highest of these IDs.
    q.prepare(QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, \"Day\") "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    // Quantity handed out so far, by ProcedureID. Reading a missing key through operator[] inserts
    // 0, so no entry has to be prepared.
    QHash<int, double> allocated;
    int employee = 0;
    for (const Person& person : kPeople) {
        ++employee;
        int rows = 0;
        for (const Proc& pr : all) {
            // Of the procedures of their own workshop, employees take those where ProcedureID plus
            // EmployeeID is divisible by 3. Employee 1 gets procedures 2, 8 and 23.
            if (kSteps[pr.step - 1].workshop != person.group || (pr.id + employee) % 3 != 0)
                continue;
            const double planned = kStyles[pr.style - 1].planned;
            // The wanted amount lies between 40 and 129, cut to what the plan has left. Employee 1
            // on procedure 2 gets 40 + (37 + 22) % 90 = 99. With the present tables at most two
            // employees share a procedure, so at most 258 is handed out and the smallest plan of
            // 300 is not reached; the cut starts to matter when staff are added or plans lowered.
            const double quantity = qMin(40.0 + (employee * 37 + pr.id * 11) % 90, planned - allocated[pr.id]);
            if (quantity <= 0)
                continue;
            allocated[pr.id] += quantity;
            q.addBindValue(employee);
            q.addBindValue(pr.style);
            q.addBindValue(pr.id);
            q.addBindValue(quantity);
            q.addBindValue(kYear + QLatin1Char('-') + kMonth);
            // Gives days 1 to 28, which exist in every month. Employee 1 starts on day 8 and the
            // next row falls on day 13.
            q.addBindValue(1 + (employee * 7 + rows * 5) % 28);
            if (!run(q, error))
                return false;
            ++rows;
        }
    }
    return true;
}

// Creates the data file from the initial database, fills it, and calculates the pay sheet. It
// works on a connection of its own, closed again before the program opens the same file.
bool makeFactory(const QString& dataFile, const QString& initialDb, QString* error)
{
    if (!pw::EnsureDataFile(dataFile, initialDb, error))
        return false;
    // The inner block below ends before CloseDataFile so that the database handle and its queries
    // are gone by then; Qt complains when a connection is removed while a handle to it is in use.
    const QString conn = QStringLiteral("screenshots-factory");
    if (!pw::OpenDataFile(dataFile, conn, error))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::database(conn);
        db.transaction();
        // All rows go into one transaction, so a failed insert or commit leaves none of them
        // behind.
        ok = fillFactory(db, error);
        ok = ok && db.commit();
        if (!ok)
            db.rollback();
        if (ok) {
            // Runs after the commit, as the pay sheet is worked out from the rows just written.
            // Its failure makes the function return false but does not take those rows back.
            const pw::PayRunResult pay = pw::RunPayRun(db, kYear, kMonth);
            ok = pay.ok;
            if (!ok)
                *error = pay.message;
        }
        if (ok) {
            // A few bonuses and deductions on the sheet (columns 2 "奖金" and 3 "扣电费").
            QSqlQuery q(db);
            // The column names are digits, so they need the double quotes; without them SQL would
            // read plain numbers. Number 5 gets the bonus because 5 % 4 = 1, number 6 the
            // deduction because 6 % 3 = 0.
            ok = q.exec(QStringLiteral("UPDATE TPay SET \"2\" = 50 WHERE EmployeeNo % 4 = 1"))
                 && q.exec(QStringLiteral("UPDATE TPay SET \"3\" = 12.5 WHERE EmployeeNo % 3 = 0"));
            if (!ok)
                *error = q.lastError().text();
        }
    }
    pw::CloseDataFile(conn);
    return ok;
}

// Two small workbooks for the import windows.
bool makeWorkbooks(const QString& procedures, const QString& employees)
{
    // libxlsxwriter collects the cells and writes the file in workbook_close, so the result of
    // closing is the one that tells whether the workbook exists.
    lxw_workbook* book = workbook_new(procedures.toLocal8Bit().constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "工序");
    // These captions and their order are repeated in main, where prepareImport turns a caption's
    // position into a column name. Change both together.
    const char* header[] = {"序号", "部件名称", "单价", "颜色"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, c, header[c], nullptr);
    const char* names[] = {"削皮", "贴衬", "钉扣", "压线", "清洁"};
    for (int r = 0; r < 5; ++r) {
        // Numbering goes on from the eight steps of the library, giving 9 to 13.
        worksheet_write_number(sheet, r + 1, 0, 9 + r, nullptr);
        worksheet_write_string(sheet, r + 1, 1, names[r], nullptr);
        worksheet_write_number(sheet, r + 1, 2, 0.05 + r * 0.03, nullptr);
        worksheet_write_string(sheet, r + 1, 3, "黑", nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        return false;

    // The first book was freed by workbook_close, so the variable can take the second one.
    book = workbook_new(employees.toLocal8Bit().constData());
    if (!book)
        return false;
    sheet = workbook_add_worksheet(book, "新员工");
    const char* eh[] = {"代号", "姓名", "基本工资", "开户银行", "卡号", "工种", "手机"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(sheet, 0, c, eh[c], nullptr);
    const char* people[] = {"杨十九", "朱二十", "秦二一", "尤二二"};
    for (int r = 0; r < 4; ++r) {
        // Written as text, since a number cell would lose the leading zeros. The values 007 to 010
        // follow on from the six employees of 针车车间.
        worksheet_write_string(sheet, r + 1, 0,
                               QStringLiteral("%1").arg(7 + r, 3, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r + 1, 1, people[r], nullptr);
        worksheet_write_number(sheet, r + 1, 2, 600, nullptr);
        worksheet_write_string(sheet, r + 1, 3, "示例银行", nullptr);
        worksheet_write_string(sheet, r + 1, 4, QStringLiteral("62000000009%1").arg(r).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r + 1, 5, "针车", nullptr);
        worksheet_write_string(
            sheet, r + 1, 6, QStringLiteral("1390000%1").arg(r, 4, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// --- the pictures ------------------------------------------------------------------------------------------

// Opens the side-bar screen of that code as the main window does, maximised in the frame.
QWidget* openScreen(TFMainForm& main, int code)
{
    main.dxSideBar1ItemClick(QString::number(code));
    settle();
    // No window may be active, for instance on a platform without real window activation. The last
    // in the list, which is in order of creation, is then the newest.
    QMdiSubWindow* sub = main.mdiArea()->activeSubWindow();
    if (!sub) {
        const auto subs = main.mdiArea()->subWindowList();
        sub = subs.isEmpty() ? nullptr : subs.last();
    }
    if (!sub) {
        say(QStringLiteral("screen %1 did not open").arg(code));
        ++failures;
        return nullptr;
    }
    sub->showMaximized();
    settle();
    return sub->widget();
}

// Called after every screen, so that the fallback in openScreen cannot pick up an earlier one.
// Callers do not use a screen's pointer beyond this call.
void closeScreens(TFMainForm& main)
{
    main.mdiArea()->closeAllSubWindows();
    settle();
}

// Clicks the first row of a grid as the user would, then lets the screen react.
void clickFirstRow(pw::DbGrid* grid)
{
    if (!grid)
        return;
    grid->setFocus();
    // Only the current cell is moved and no click signal is sent, so a screen that reacts to
    // clicks needs its handler called afterwards. An empty grid just gets the focus.
    if (QAbstractItemModel* model = grid->model(); model && model->rowCount() > 0)
        grid->setCurrentIndex(model->index(0, 0));
    settle(50);
}

// Shows the dialog without running it modally, since exec would wait for a user. It is hidden and
// not deleted, because the same instance is handed out by name again.
void saveDialog(const QString& className, const QString& name)
{
    QWidget* dlg = pw::LongLivedDialog(className);
    if (!dlg) {
        say(className + QStringLiteral(" is not registered"));
        ++failures;
        return;
    }
    dlg->show();
    dlg->raise();
    save(dlg, name);
    dlg->hide();
    settle(50);
}

// A cell-sized rectangle at the top left of the widget, in global coordinates.
QRect cellRect(QWidget* w)
{
    // Passed to the pickers as the place to open at, standing in for the grid cell being edited.
    // The widget has to be on screen already for the global position to be right.
    return QRect(w->mapToGlobal(QPoint(40, 24)), QSize(160, 22));
}

// A picker waits in a nested loop until it is hidden: the picture is taken from inside that loop.
template <typename Picker, typename PickFn>
void savePicker(const QString& className, const QString& name, const QRect& below, PickFn pick)
{
    auto* picker = qobject_cast<Picker*>(pw::LongLivedDialog(className));
    if (!picker) {
        say(className + QStringLiteral(" is not registered"));
        ++failures;
        return;
    }
    // The timer has to be set before pick, which does not return until the picker is hidden. The
    // click on cancel is what ends that loop; without it the run would hang here. With the picker
    // as context, the timer is dropped if the picker is destroyed first.
    QTimer::singleShot(400, picker, [picker, name] {
        save(picker, name);
        picker->cancelButton()->click();
    });
    pick(picker, below);
    settle(50);
}

// Opens the workbook in an import window, chooses its first worksheet and maps every column whose heading
// (headings: the first row, in column order) is the caption of a mapping list, as the user would. The window
// names the worksheet's columns F1, F2, ...
void prepareImport(pw::ImportWindow* imp, const QString& workbook, const QStringList& headings)
{
    imp->show();
    imp->openWorkbook(workbook, false);
    settle(50);
    if (auto* sheets = imp->findChild<QComboBox*>(QStringLiteral("suiComTable")); sheets && sheets->count() > 0) {
        // With two or more entries the second is taken, otherwise the only one.
        const int index = sheets->count() > 1 ? 1 : 0;
        sheets->setCurrentIndex(index);
        // The change handler is called directly after the index is set, and the pause lets the
        // window take in the worksheet before columns are mapped.
        imp->suiComTableChange(index);
        settle(50);
    }
    for (QLabel* label : imp->findChildren<QLabel*>()) {
        // A label without a buddy, or with one that is not a combo box, gives null here and is
        // skipped.
        auto* list = qobject_cast<QComboBox*>(label->buddy());
        if (!list)
            continue;
        const int column = headings.indexOf(label->text());
        // Positions count from 0 and column names from 1: 单价 is third in the procedure headings,
        // position 2, and so maps to F3.
        const int item = column < 0 ? -1 : list->findText(QStringLiteral("F%1").arg(column + 1));
        // Without this test an unknown caption would pass -1 and clear the list's choice; now the
        // list keeps what it had.
        if (item >= 0)
            list->setCurrentIndex(item);
    }
}

// Writes the program's title and company texts. The icon is named without a folder and refers to
// the logo that main copies beside this file. If the file cannot be opened, the run goes on
// without it.
void writeInfoIni(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Declared after the file, so it is destroyed first and flushes its text while the file is
    // still open.
    QTextStream out(&f);
    out << "[RightInfo]\n"
        << "标题=计件工资管理系统 —— 示例鞋包厂\n"
        << "状态栏=示例鞋包厂 · 财务室\n"
        << "软件名称=计件工资管理系统\n"
        << "作者=作者：计件工资系统开发组\n"
        << "公司主页=https://www.example.com/\n"
        << "公司图标=logo.jpg\n";
}

}  // namespace

// Prepares folders, data and workbooks, starts the program and then works through the screens in a
// fixed order. The order matters, because later pictures build on data made earlier: scans need
// the bundles, and the trail needs the corrected rows. Returns 2 for wrong usage, 1 when
// preparation or any picture fails, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pw-screenshots OUTDIR\n");
        return 2;
    }
    // Declared before everything that uses it, so the folder is deleted only after the windows and
    // the application object are gone.
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // Settings, per-user folders and the program folder all live in the temporary folder.
    qputenv("PW_SETTINGS_DIR", work.filePath(QStringLiteral("settings")).toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    const QString programDir = work.filePath(QStringLiteral("program"));
    QDir().mkpath(programDir);
    // These variables are set before QApplication is created and before any program code runs, so
    // no path can be looked up and remembered from the real user folders.
    qputenv("PW_PROGRAM_DIR", programDir.toUtf8());

    QApplication app(argc, argv);
    // Made absolute at once, so a relative OUTDIR keeps its meaning even if the working directory
    // changes later.
    outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(outDir);

    const QString builtInitialDb = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("inidata.db"));
    const QString initialDb = QDir(programDir).filePath(QStringLiteral("inidata.db"));
    // The initial database is expected beside the executable. QFile::copy does not overwrite, but
    // the program folder is new and empty.
    if (!QFile::copy(builtInitialDb, initialDb)) {
        say(QStringLiteral("no initial database at ") + builtInitialDb);
        return 1;
    }
    // The result is not checked, as a missing logo is no reason to stop.
    QFile::copy(QStringLiteral(PW_SOURCE_DIR "/packaging/logo.jpg"),
                QDir(programDir).filePath(QStringLiteral("logo.jpg")));
    writeInfoIni(QDir(programDir).filePath(QStringLiteral("Info.ini")));

    QString error;
    // Has to be finished before StartProgram, which is expected to find data.db in the program
    // folder.
    if (!makeFactory(QDir(programDir).filePath(QStringLiteral("data.db")), initialDb, &error)) {
        say(QStringLiteral("the made-up factory could not be written: ") + error);
        return 1;
    }
    // The import windows show the workbook's path: a fixed folder keeps the pictures the same from run to run.
    QDir books(QDir::temp().filePath(QStringLiteral("piecework-screenshots")));
    // Clears what an interrupted run may have left, so both workbooks are written into an empty
    // folder.
    books.removeRecursively();
    QDir().mkpath(books.path());
    const QString procedureBook = books.filePath(QStringLiteral("工序.xlsx"));
    const QString employeeBook = books.filePath(QStringLiteral("新员工.xlsx"));
    if (!makeWorkbooks(procedureBook, employeeBook)) {
        say(QStringLiteral("the workbooks could not be written"));
        return 1;
    }
    // Stored before the program starts, so that its working month is the one the factory has data
    // for.
    pw::StoreWorkingPeriod(kYear, kMonth);

    // Messages and questions are answered by script and reported, never shown.
    pw::ScriptedPrompter prompter;
    // Only a pointer to the local object is handed over, so it is taken back before main returns
    // normally. A real message box would wait for an answer and stop the run.
    pw::Prompter::install(&prompter);

    // Comes before StartProgram and before any lookup through LongLivedDialog, both of which
    // depend on the screens being known.
    pw::RegisterProgramScreens();

    std::unique_ptr<TFMainForm> main = pw::StartProgram();
    main->resize(1280, 800);
    main->show();
    settle(300);
    // Nothing after this point makes sense without data, so this ends the run and is not merely
    // counted.
    if (!main->dataFileOpen()) {
        say(QStringLiteral("the data file did not open"));
        return 1;
    }

    save(main.get(), QStringLiteral("main"));
    saveDialog(QStringLiteral("TPassWord"), QStringLiteral("login"));

    openScreen(*main, 0);
    save(main.get(), QStringLiteral("workshops"));
    closeScreens(*main);

    if (QWidget* employees = openScreen(*main, 1)) {
        if (auto* box = employees->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox2")))
            choose(box, 1);
        save(main.get(), QStringLiteral("employees"));
        if (auto* imp = qobject_cast<pw::TFImportEmp*>(pw::LongLivedDialog(QStringLiteral("TFImportEmp")))) {
            // The captions stand in the order of the workbook's first row, because the position of
            // each decides its F number.
            prepareImport(imp, employeeBook,
                          {QStringLiteral("代号"), QStringLiteral("姓名"), QStringLiteral("基本工资"),
                           QStringLiteral("开户银行"), QStringLiteral("卡号"), QStringLiteral("工种"),
                           QStringLiteral("手机")});
            save(imp, QStringLiteral("import-employees"));
            // Hidden by hand, since closing the screen below only closes the windows inside the
            // main frame.
            imp->hide();
        }
    }
    closeScreens(*main);

    openScreen(*main, 5);
    save(main.get(), QStringLiteral("dictionary"));
    closeScreens(*main);

    openScreen(*main, 2);
    save(main.get(), QStringLiteral("process-library"));
    closeScreens(*main);

    if (QWidget* styles = openScreen(*main, 20)) {
        save(main.get(), QStringLiteral("styles"));
        if (auto* imp = qobject_cast<pw::TFImport*>(pw::LongLivedDialog(QStringLiteral("TFImport")))) {
            prepareImport(
                imp, procedureBook,
                {QStringLiteral("序号"), QStringLiteral("部件名称"), QStringLiteral("单价"), QStringLiteral("颜色")});
            save(imp, QStringLiteral("import-procedures"));
            imp->hide();
        }
        savePicker<pw::TFindStyle>(QStringLiteral("TFindStyle"), QStringLiteral("picker-style"), cellRect(styles),
                                   [](pw::TFindStyle* p, const QRect& below) {
                                       int id = 0;
                                       p->Pick(below, id);
                                   });
        // A procedure repriced from the month after the pictures' month (the pictures of that month stay as
        // they are), its dated prices under the grid.
        if (auto* screen = qobject_cast<pw::TFStyle*>(styles)) {
            pw::DataSet* procs = screen->procedureDataSet();
            // The record is chosen first, because the procedure and its old price are read from
            // the current row.
            procs->setRecNo(2);
            pw::PriceChange c;
            c.procedureId = procs->value(QStringLiteral("ProcedureID")).toLongLong();
            c.price = procs->value(QStringLiteral("UnitPrice")).toDouble() + 0.2;
            // Adding 1 to the month works as long as kMonth is not December; here it gives
            // 2025-07.
            c.from = pw::YearMonth(kYear.toInt(), kMonth.toInt() + 1);
            const pw::PriceChangeOutcome r = pw::ChangeProcedurePrice(procs->database(), c);
            if (!r.ok) {
                say(QStringLiteral("dated price: ") + r.message);
                ++failures;
            }
            // Rereads the rows so the grid knows the new price. Record 2 is then chosen again, so
            // that the picture shows the prices of the repriced procedure.
            procs->refresh();
            procs->setRecNo(2);
            save(main.get(), QStringLiteral("styles-prices"));
        }
    }
    closeScreens(*main);

    if (auto* tasks = qobject_cast<TFTaskList*>(openScreen(*main, 30))) {
        choose(tasks->DBLookupComboBox1(), 1);
        tasks->DBLookupComboBox1Click(tasks->DBLookupComboBox1(), tasks->DBLookupComboBox1()->currentIndex());
        clickFirstRow(tasks->DBGridEh4());
        // clickFirstRow sends no click signal, so the handler is called here to make the screen
        // react to the chosen row.
        tasks->DBGridEh4CellClick();
        save(main.get(), QStringLiteral("piecework"));
        savePicker<pw::TFFindPro>(QStringLiteral("TFFindPro"), QStringLiteral("picker-procedure"),
                                  cellRect(tasks->DBGridEh1()), [](pw::TFFindPro* p, const QRect& below) {
                                      int id = 0;
                                      p->Pick(below, 1, id);
                                  });
        savePicker<pw::TFFindEmp>(QStringLiteral("TFFindEmp"), QStringLiteral("picker-employee"),
                                  cellRect(tasks->DBGridEh1()), [](pw::TFFindEmp* p, const QRect& below) {
                                      int id = 0;
                                      p->Pick(below, id, 2);
                                  });
        // Index 1 is the second page. Its show handler is called before the box on that page is
        // used.
        tasks->PageControl1()->setCurrentIndex(1);
        tasks->TabSheet2Show();
        choose(tasks->DBLookupComboBox3(), 2);
        tasks->DBLookupComboBox3Click(tasks->DBLookupComboBox3()->currentIndex());
        save(main.get(), QStringLiteral("piecework-by-procedure"));
    }
    closeScreens(*main);

    // Bundles of the shoe K2501 in 50s, its first ticket sheet (rasterised by scripts/screenshots.sh), then a
    // badge and coupons scanned on 计件录入: two counted, the second scan of one refused.
    if (auto* bundles = qobject_cast<pw::TFBundles*>(openScreen(*main, 31))) {
        bundles->chooseStyle(1);
        bundles->sePer()->setValue(50);
        bundles->eQuantity()->setText(QStringLiteral("230"));
        bundles->eSize()->setText(QStringLiteral("37"));
        // Reads the fields set above, so it has to come after them. The quantity is no multiple of
        // the bundle size: four bundles of 50 make 200 and leave 30.
        bundles->btnMakeBundlesClick();
        save(main.get(), QStringLiteral("bundles"));
        pw::TicketSheets sheets;
        // The PDF is written beside the pictures, and only when the ticket sheets could be read.
        if (!pw::ReadTicketSheets(pw::MainConnection(), 1, {1}, &sheets, &error)
            || !pw::WriteTicketSheetsPdf(QDir(outDir).filePath(QStringLiteral("tickets.pdf")), sheets, &error))
            say(QStringLiteral("tickets: ") + error);
    }
    closeScreens(*main);
    if (auto* tasks = qobject_cast<TFTaskList*>(openScreen(*main, 30))) {
        const QByteArray key = pw::ScanKey(pw::MainConnection(), true, &error);
        // The two procedures of the style with the most of its plan left, and the first worker of 针车.
        QSqlQuery q(pw::MainConnection());
        // Sorting by the quantity already booked gives the most plan left, because all procedures
        // of a style share one plan. COALESCE turns the missing sum of an unused procedure into 0,
        // and ProID settles ties.
        q.exec(QStringLiteral("SELECT p.ProcedureID FROM TProcedure p WHERE p.StyleID = 1 ORDER BY"
                              " (SELECT COALESCE(sum(t.Quantity), 0) FROM TTaskList t"
                              " WHERE t.ProcedureID = p.ProcedureID), p.ProID LIMIT 2"));
        QList<qint64> procedures;
        while (q.next())
            procedures << q.value(0).toLongLong();
        q.exec(QStringLiteral("SELECT min(BundleID) FROM TBundle"));
        q.next();
        const qint64 bundle = q.value(0).toLongLong();
        // Ends the SELECT, so that no open read is left on the connection when the scans start to
        // write.
        q.finish();
        choose(tasks->DBLookupComboBox1(), 1);
        tasks->DBLookupComboBox1Click(tasks->DBLookupComboBox1(), tasks->DBLookupComboBox1()->currentIndex());
        // Enters a code as a hand scanner does: the text first, then the Return key.
        const auto scan = [tasks](const QString& code) {
            tasks->eScan()->setText(code);
            tasks->eScanReturn();
        };
        // Guards the access to the second procedure below, which would be out of range with fewer
        // rows.
        if (procedures.size() == 2) {
            scan(pw::BadgeCode(key, 1));
            scan(pw::CouponCode(key, bundle, procedures.at(0)));
            // Takes another bundle for the second coupon. bundle + 1 relies on the bundles made
            // above having consecutive IDs.
            scan(pw::CouponCode(key, bundle + 1, procedures.at(1)));
            // Repeats the first coupon exactly, which is what brings up the refusal in the
            // picture.
            scan(pw::CouponCode(key, bundle, procedures.at(0)));
        }
        save(main.get(), QStringLiteral("scan"));
    }
    closeScreens(*main);

    if (auto* check = qobject_cast<pw::TFCheck*>(openScreen(*main, 41))) {
        check->chooseStyle(3);
        save(main.get(), QStringLiteral("verification"));
    }
    closeScreens(*main);

    if (auto* earnings = qobject_cast<pw::TFEmpPro*>(openScreen(*main, 42))) {
        // Runs the query before the first picture; the grouped page is then photographed from the
        // same screen.
        earnings->Button1Click();
        save(main.get(), QStringLiteral("earnings"));
        if (earnings->PageControl1() && earnings->PageControl1()->count() > 1) {
            earnings->PageControl1()->setCurrentIndex(1);
            // Grouped by workshop, then by employee, as if both headers had been dropped on the panel.
            if (pw::GroupingGrid* grid = earnings->gridMain()) {
                grid->addGroupField(QStringLiteral("GroupName"));
                grid->addGroupField(QStringLiteral("Employee"));
            }
            save(main.get(), QStringLiteral("earnings-grouped"));
        }
    }
    closeScreens(*main);

    // The production board: the style with its bundles, then a workshop; the kiosk at a worker's badge.
    if (auto* board = qobject_cast<pw::TFBoard*>(openScreen(*main, 43))) {
        if (QWidget* sub = board->parentWidget())
            sub->resize(1180, 640);
        // The spy exists before choose, and wait runs the event loop until the board reports a
        // refresh, for at most 20 seconds. When choose returns false no refresh is awaited. The
        // first argument selects a style with 0 and a workshop with 1.
        const auto shown = [board](int kind, qint64 id) {
            QSignalSpy refreshed(board, &pw::TFBoard::refreshed);
            if (board->choose(kind, id))
                refreshed.wait(20000);
        };
        shown(0, 1);
        save(main.get(), QStringLiteral("board"));
        shown(1, 1);
        save(main.get(), QStringLiteral("board-workshop"));
    }
    closeScreens(*main);
    {
        // A window of its own, outside the main frame, so closeScreens does not reach it and it is
        // deleted at the end of the block.
        auto* kiosk = new pw::TFKiosk;
        kiosk->setMonth(pw::YearMonth(kYear.toInt(), kMonth.toInt()));
        kiosk->resize(1280, 800);
        kiosk->show();
        save(kiosk, QStringLiteral("kiosk-prompt"));
        // Two coupons of the shoe's bundles counted for the first worker on the 20th, as a scan saves them.
        const QByteArray key = pw::ScanKey(pw::MainConnection(), true, &error);
        QSqlQuery q(pw::MainConnection());
        // NOT EXISTS leaves out the coupons already counted on the entry screen, which would be
        // refused a second time. Of the rest it takes the highest ProID and, within that, the
        // lowest bundle numbers.
        q.exec(
            QStringLiteral("SELECT b.BundleID, p.ProcedureID FROM TBundle b JOIN TProcedure p ON p.StyleID = b.StyleID"
                           " WHERE b.StyleID = 1 AND NOT EXISTS (SELECT 1 FROM TBundleCoupon c"
                           " WHERE c.BundleID = b.BundleID AND c.ProcedureID = p.ProcedureID)"
                           " ORDER BY p.ProID DESC, b.BundleNo LIMIT 2"));
        QStringList coupons;
        while (q.next())
            coupons << pw::CouponCode(key, q.value(0).toLongLong(), q.value(1).toLongLong());
        q.finish();
        pw::ScanSession scans(pw::MainConnection(), pw::YearMonth(kYear.toInt(), kMonth.toInt()));
        // The day and the badge come before the coupons, so that both apply to everything scanned
        // after them.
        scans.setDay(20);
        scans.scan(pw::BadgeCode(key, 1));
        for (const QString& c : coupons)
            scans.scan(c);
        // The kiosk reads the badge only after the coupons are saved, so its figures include them.
        kiosk->scan(pw::BadgeCode(key, 1));
        save(kiosk, QStringLiteral("kiosk"));
        delete kiosk;
    }

    if (QWidget* pay = openScreen(*main, 50)) {
        save(main.get(), QStringLiteral("pay"));
        // The pay columns and the net pay at the right end of the sheet.
        if (auto* grid = pay->findChild<pw::DbGrid*>(QStringLiteral("DBGridEh1"))) {
            grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
            save(main.get(), QStringLiteral("pay-net"));
            // Scrolled back so that the later picture of the closed month shows the left end of
            // the sheet again.
            grid->horizontalScrollBar()->setValue(0);
        }
        // The month archived whole and closed: 结账 done, 反结账 offered, the month named beside the boxes.
        const QSqlDatabase db = pw::MainConnection();
        // The sheet is archived before the month is closed. Closing is tried even if archiving
        // failed, and the message joins the texts of both.
        const pw::PayArchiveResult archived = pw::ArchivePaySheet(db, kYear, kMonth, 0);
        const pw::MonthCloseResult closed = pw::CloseMonth(db, kYear, kMonth, QStringLiteral("kj"));
        if (!archived.ok || !closed.ok) {
            say(QStringLiteral("could not close the month: ") + archived.message + closed.message);
            ++failures;
        }
        if (auto* month = pay->findChild<QComboBox*>(QStringLiteral("cbMonth"))) {
            // Read again as a change of the month box reads it.
            month->setCurrentIndex((month->currentIndex() + 1) % month->count());
            month->setCurrentText(kMonth);
        }
        save(main.get(), QStringLiteral("pay-closed"));
    }
    saveDialog(QStringLiteral("TFTitle"), QStringLiteral("titles"));
    closeScreens(*main);

    openScreen(*main, 60);
    save(main.get(), QStringLiteral("maintenance"));
    closeScreens(*main);

    // The trail of one worker's month, after the office corrected one of the rows and deleted another.
    {
        // Set before the two changes, so that the trail can record them under this login.
        pw::SetTrailLogin(QStringLiteral("王会计"));
        QSqlQuery q(pw::MainConnection());
        // Changes the worker's lowest TaskListID and the next statement deletes the highest. The
        // factory gives employee 1 three rows, so these are two different ones and both kinds of
        // change show up.
        q.exec(QStringLiteral("UPDATE TTaskList SET Quantity = Quantity + 5 WHERE TaskListID = (SELECT min(TaskListID) "
                              "FROM TTaskList WHERE EmployeeID = 1)"));
        q.exec(QStringLiteral("DELETE FROM TTaskList WHERE TaskListID = (SELECT max(TaskListID) FROM TTaskList WHERE "
                              "EmployeeID = 1)"));
    }
    if (auto* trail = qobject_cast<pw::TFTrail*>(openScreen(*main, pw::screen::Trail))) {
        trail->findChild<QLineEdit*>(QStringLiteral("meYear"))->setText(kYear);
        trail->findChild<QComboBox*>(QStringLiteral("cbMonth"))->setCurrentText(kMonth);
        trail->findChild<QLineEdit*>(QStringLiteral("eEmployee"))->setText(QStringLiteral("1"));
        // The filters are filled in first, because the handler reads them when it fetches the
        // trail.
        trail->bbGetClick();
        save(main.get(), QStringLiteral("trail"));
    }
    closeScreens(*main);

    saveDialog(QStringLiteral("TAboutBox"), QStringLiteral("about"));

    // Listed while the prompter is still alive. These messages are for reading only and do not
    // affect the exit code.
    for (const QString& m : prompter.messages())
        say(QStringLiteral("message: ") + m);
    pw::Prompter::install(nullptr);
    // Destroys the window while the application object and the temporary folder still exist.
    main.reset();
    books.removeRecursively();
    return failures == 0 ? 0 : 1;
}
