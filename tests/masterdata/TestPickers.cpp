// The four lookup pickers driven offscreen through their named parts: what each lists, the search box
// (codes begin with, names contain, every character literal), Pick's accept / cancel / deactivation,
// Enter, Escape and double click, the search box agreeing with the list, the focus in the search box at every
// use, the width rule and PlaceUnder near the edges of the work area.
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "TestSql.h"
#include "../support/TestSupport.h"
#include "masterdata/UFindPro.h"
#include "masterdata/UFindProOnly.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/UFindUser.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"

using namespace pw;
using pwtest::exec;
using pwtest::insert;

namespace {

// Looks the connection up by name at each call instead of keeping a handle. The false tells Qt not
// to open a closed connection on its own, so a helper here cannot hide that the data file was
// closed.
QSqlDatabase db()
{
    return QSqlDatabase::database(MainConnectionName, false);
}

// Gives the field's value from each row as a sorted list, so tests compare what is listed and not
// the order. Duplicates are kept: a row found twice makes the comparison fail. Expected lists must
// be sorted the same way before comparing.
QStringList column(DataSet* ds, const QString& field)
{
    QStringList out;
    for (int i = 0; i < ds->recordCount(); ++i)
        out << ds->valueAt(i, field).toString();
    out.sort();
    return out;
}

// Runs f inside the nested event loop of the Pick that follows, once the picker shows. A safety net cancels
// a picker that stays open, so that a fault fails the test instead of hanging it.
void during(LookupPicker* picker, std::function<void()> f)
{
    // The timer is set before Pick is called and can fire once Pick runs its event loop. f is
    // captured by value because during() has returned by then; what f itself captures by reference
    // must live until Pick returns. With the picker as context, a destroyed picker drops the call.
    QTimer::singleShot(0, picker, [picker, f] {
        // The offscreen platform activates a window at its first showing only; a desktop activates it each time.
        if (!QTest::qWaitFor([picker] { return picker->isActiveWindow(); }, 500))
            QApplication::setActiveWindow(picker);
        // A failed check leaves just this lambda, not the test function, so f is not run and
        // nothing closes the picker. The timer below then cancels it, and Pick returns. The same
        // goes for a check that fails inside f before its closing step.
        QVERIFY(picker->isActiveWindow());
        f();
    });
    // The five seconds count from the call of during(), not from the moment the picker shows. A
    // picker that has already closed is left alone.
    QTimer::singleShot(5000, picker, [picker] {
        if (picker->isVisible()) {
            qWarning("picker still open: cancelled by the test");
            picker->SpeedButton2Click();
        }
    });
}

// The editor rectangle handed to each Pick in these tests. The placing itself is checked in
// placeUnder, which brings its own rectangles.
const QRect kEditor(100, 100, 80, 20);

// A double click on a grid row, as the window system delivers it.
void doubleClickRow(DbGrid* grid, int row)
{
    // visualRect answers in viewport coordinates, which is why the global point is mapped from the
    // viewport and the events are sent there too. An item view takes its mouse input through its
    // viewport.
    const QPoint p = grid->visualRect(grid->model()->index(row, 0)).center();
    const QPoint g = grid->viewport()->mapToGlobal(p);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // On a release the left button is the one that changed but is no longer held, hence
        // NoButton for the held buttons.
        QMouseEvent e(t, p, g, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    }
}

// Types text into a widget key by key (QTest::keyClicks takes ASCII only).
void type(QWidget* w, const QString& text)
{
    // Each UTF-16 unit goes out as its own press and release. The key code is unknown, so the text
    // alone carries the character. All events go to w, even if handling the first one moves the
    // focus elsewhere.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

// The slots share one data file that initTestCase fills and the tests then just read, so each can
// build its own pickers and rely on the same rows. Expected results depend on the exact rows and
// their order: adding or moving one in initTestCase changes searches, counts and the row reached
// by an arrow key.
class TestPickers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        Prompter::install(&prompter_);  // a database error becomes a recorded message, not a dialog
        QVERIFY(dir_.isValid());
        QString err;
        path_ = pwtest::freshDataFile(dir_);
        // When this fails, QtTest skips the test functions, so they can take an open connection
        // and filled tables for granted.
        QVERIFY2(OpenDataFile(path_, MainConnectionName, &err), qPrintable(err));
        // Empties the four tables first, so that the counts and lists expected later rest on the
        // rows inserted below and nothing else.
        exec(db(), QStringLiteral("delete from TStyle"));
        exec(db(), QStringLiteral("delete from TProcedure"));
        exec(db(), QStringLiteral("delete from TProLib"));
        exec(db(), QStringLiteral("delete from TEmployee"));
        const char* styles[][3] = {
            // StyleName, py, wbj
            {"A100%", "ABC", "XX"},  {"A1001", "QWE", "XX"}, {"B_2", "BX", "XX"}, {"BX2", "ZZZ", "XX"},
            {"zs77", "KKK", "XX"},   {"O'Neil", "ON", "XX"}, {"K9", "ZSM", "XX"}, {"M5", "MMM", "zsq"},
            {"a zs b", "PPP", "XX"}, {"P\\1", "P\\Q", "XX"},
        };
        // For a search of "zs" the rows differ in why they match: zs77 and "a zs b" by name, K9 by
        // py (ZSM), M5 by wbj (zsq). A100%, B_2, O'Neil and P\1 carry the characters that have a
        // meaning in SQL patterns or strings.
        for (const auto& s : styles) {
            const QVariant id =
                insert(db(),
                       QStringLiteral("insert into TStyle(StyleName, py, wbj, TotalPrice, TotalQuantity) "
                                      "values(?,?,?,12.5,100)"),
                       {QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2])});
            // Keys are kept in table order, so styleIds_[3] is BX2 and styleIds_[4] is zs77. Tests
            // that press Down expect the picker to list the styles in this order too.
            styleIds_ << id.toInt();
        }
        // Procedures of two styles.
        const char* procs[][3] = {
            {"1", "前片", "QP"}, {"1", "后片", "HP"}, {"1", "袖%口", "XK"}, {"1", "ab_c", "AB"}, {"2", "前片", "QP"},
        };
        for (const auto& p : procs) {
            // The first column counts styles from 1, so "2" means styleIds_[1]. That style's 前片
            // has the same name and code as one of the first style's: a search that forgot the
            // style would list it twice.
            const int style = styleIds_.at(QByteArray(p[0]).toInt() - 1);
            const QVariant id = insert(db(),
                                       QStringLiteral("insert into TProcedure(StyleID, ProID, ProName, py, UnitPrice) "
                                                      "values(?,1,?,?,0.5)"),
                                       {style, QString::fromUtf8(p[1]), QString::fromUtf8(p[2])});
            procedureIds_ << id.toInt();
        }
        // Of the three entries, two have codes beginning with CHE, which gives the searches a
        // second row to move to. The codes CHE%XIAN and C%X show whether a typed % is taken
        // literally: "c%" as a pattern would also find 车帮.
        exec(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py, pyj) "
                                  "values('车帮','红',1.25,2,'CHEBANG','CB')"));
        exec(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py, pyj) "
                                  "values('车%线','蓝',0.75,1,'CHE%XIAN','C%X')"));
        exec(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py, pyj) "
                                  "values('打钉','白',0.1,4,'DADING','DD')"));
        // Employees: workshop 7 in service, workshop 7 left, workshop 8 in service.
        const char* employees[][6] = {
            // EmployeeNo, Employee, GroupID, Availability, PY, PYJ
            {"001", "张三", "7", "1", "ZHANGSAN", "ZS"},
            {"002", "李四", "7", "0", "LISI", "LS"},
            {"003", "王五", "8", "1", "WANGWU", "WW"},
            {"004", "赵六", "7", "1", "ZHAOLIU", "ZL"},
        };
        // GroupID and Availability are written as numbers, the rest as text. For workshop 7 this
        // leaves 张三 and 赵六, in that order; 李四 fails on Availability and 王五 on GroupID.
        for (const auto& e : employees)
            insert(db(),
                   QStringLiteral("insert into TEmployee(EmployeeNo, Employee, GroupID, Availability, PY, PYJ) "
                                  "values(?,?,?,?,?,?)"),
                   {QString::fromUtf8(e[0]), QString::fromUtf8(e[1]), QByteArray(e[2]).toInt(),
                    QByteArray(e[3]).toInt(), QString::fromUtf8(e[4]), QString::fromUtf8(e[5])});
    }

    void cleanupTestCase()
    {
        // Covers the whole run: a database error in any test would have been recorded by the
        // prompter, even where the test's own checks passed.
        QVERIFY(prompter_.calls().isEmpty());
        // The prompter is a member of this object and was installed by address, so it is taken out
        // before it goes away.
        Prompter::install(nullptr);
        CloseDataFile(MainConnectionName);
    }

    // --- the search box -------------------------------------------------------------------------------

    void styleSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // K9 and M5 match by a code, the other two by name. Typed in lower case, "zs" must still
        // find the code ZSM.
        QTest::newRow("zs: codes begin, names contain, case ignored")
            << "zs" << QStringList{"K9", "M5", "a zs b", "zs77"};
        // As a pattern, % would match all ten styles instead of the one that contains it.
        QTest::newRow("% is literal") << "%" << QStringList{"A100%"};
        QTest::newRow("_ is literal") << "_" << QStringList{"B_2"};
        QTest::newRow("a quote") << "O'N" << QStringList{"O'Neil"};
        QTest::newRow("a backslash") << "P\\" << QStringList{"P\\1"};
        // The codes are compared with "zs", which finds K9 and M5. The names are compared with "
        // zs", blank included, which finds "a zs b" but not zs77.
        QTest::newRow("untrimmed for the name, trimmed for the codes") << " zs" << QStringList{"K9", "M5", "a zs b"};
        // The empty list is a marker here: styleSearch reads it as "all styles", not as "no rows".
        QTest::newRow("blanks only: the full list") << "   " << QStringList{};
    }
    void styleSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        // The picker is not shown and Pick is not called; typing into the box is enough to run the
        // search and open the list.
        TFindStyle picker;
        auto* code = picker.findChild<QLineEdit*>(QStringLiteral("Code"));
        QVERIFY(code);
        code->clear();
        type(code, typed);
        // Trimming applies to the values compared, not to the box: it must still hold what was
        // typed, leading blanks included.
        QCOMPARE(code->text(), typed);
        QVERIFY(picker.list()->isActive());
        if (expected.isEmpty())
            QCOMPARE(picker.list()->recordCount(), styleIds_.size());
        else {
            expected.sort();
            QCOMPARE(column(picker.list(), QStringLiteral("StyleName")), expected);
        }
    }

    void procedureSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("code begins") << "q" << QStringList{"前片"};
        // Unlike in the style picker, the name is trimmed as well: " 片 " finds both names that
        // contain 片.
        QTest::newRow("name contains, trimmed") << " 片 " << QStringList{"前片", "后片"};
        QTest::newRow("% is literal") << "%" << QStringList{"袖%口"};
        QTest::newRow("_ is literal") << "b_" << QStringList{"ab_c"};
        // As a pattern, 后_ would match 后片. Here the empty list does mean that no row is found.
        QTest::newRow("_ matches no other character") << "后_" << QStringList{};
        QTest::newRow("cleared: only the style's procedures") << "" << QStringList{"前片", "后片", "袖%口", "ab_c"};
    }
    void procedureSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        TFFindPro picker;
        int procedureId = 0;
        // Pick is run and cancelled at once because the style reaches the picker through it. The
        // search below then works on the closed picker and must still keep to that style.
        during(&picker, [&] { picker.SpeedButton2Click(); });
        QVERIFY(!picker.Pick(kEditor, styleIds_[0], procedureId));
        auto* code = picker.findChild<QLineEdit*>(QStringLiteral("Code"));
        // For the row with empty text, type() sends nothing. Typing an x and deleting it makes the
        // box change to empty, so the search for empty text really runs.
        QTest::keyClicks(code, QStringLiteral("x"));  // something to clear afterwards
        code->selectAll();
        QTest::keyClick(code, Qt::Key_Delete);
        type(code, typed);
        expected.sort();
        QCOMPARE(column(picker.list(), QStringLiteral("ProName")), expected);
    }

    void librarySearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("code begins") << "che" << QStringList{"车%线", "车帮"};
        // C%X begins with "c%" literally. With % as a wildcard, CB and CHEBANG would match too.
        QTest::newRow("% is literal") << "c%" << QStringList{"车%线"};
        QTest::newRow("name contains") << "钉" << QStringList{"打钉"};
        QTest::newRow("name, % literal") << "%线" << QStringList{"车%线"};
    }
    void librarySearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        TFFindProOnly picker;
        // The library needs no style or workshop, so the search can be tried without a Pick before
        // it.
        type(picker.searchBox(), typed);
        expected.sort();
        QCOMPARE(column(picker.list(), QStringLiteral("ProName")), expected);
    }

    void employeeSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("initials") << "zl" << QStringList{"赵六"};
        QTest::newRow("full pinyin, either case") << "Zha" << QStringList{"张三", "赵六"};
        // All four numbers begin with 00, yet two employees remain: 002 has left and 003 belongs
        // to workshop 8.
        QTest::newRow("number begins") << "00" << QStringList{"张三", "赵六"};
        QTest::newRow("number") << "004" << QStringList{"赵六"};
        QTest::newRow("name contains") << "三" << QStringList{"张三"};
        // LS is the code of 李四, who would be found if the search dropped the condition on being in
        // service.
        QTest::newRow("who has left is not found") << "ls" << QStringList{};
        QTest::newRow("nor another workshop") << "王" << QStringList{};
        QTest::newRow("_ is literal") << "_" << QStringList{};
    }
    void employeeSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        TFFindEmp picker;
        int employeeId = 0;
        // The text is typed while Pick runs, since the workshop comes in with that call. The list
        // is read after the cancel, so closing must leave the filtered rows in place.
        during(&picker, [&] {
            type(picker.searchBox(), typed);
            picker.SpeedButton2Click();
        });
        QVERIFY(!picker.Pick(kEditor, employeeId, 7));
        expected.sort();
        QCOMPARE(column(picker.list(), QStringLiteral("Employee")), expected);
    }

    // Every picker opens with the focus in its search box: a code typed at once filters, and Enter takes the
    // row found, not the row that was current when the picker opened. The arrows move in the filtered list,
    // and a character typed in the list goes to the search box.
    void typingAtOnceFiltersAndEnterTakesTheRowFound_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("style by number or code") << "style"
                                                 << "zs" << 0 << "zs77";
        // The rows found for "zs" stand in the order zs77, K9, M5, "a zs b". Enter alone takes
        // zs77; one Down before it takes K9.
        QTest::newRow("style, second row found") << "style"
                                                 << "zs" << 1 << "K9";
        QTest::newRow("style by number") << "style"
                                         << "bx2" << 0 << "BX2";
        QTest::newRow("procedure by code") << "procedure"
                                           << "hp" << 0 << "后片";
        QTest::newRow("procedure by name") << "procedure"
                                           << "袖" << 0 << "袖%口";
        QTest::newRow("library by code") << "library"
                                         << "dd" << 0 << "打钉";
        QTest::newRow("library, second row found") << "library"
                                                   << "che" << 1 << "车%线";
        QTest::newRow("employee by initials") << "employee"
                                              << "zl" << 0 << "赵六";
        QTest::newRow("employee by number") << "employee"
                                            << "004" << 0 << "赵六";
        QTest::newRow("employee by name") << "employee"
                                          << "六" << 0 << "赵六";
    }
    void typingAtOnceFiltersAndEnterTakesTheRowFound()
    {
        QFETCH(QString, picker);
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, expected);
        // Keys go to whichever widget has the focus, asked anew for each step, so a picker that
        // opens with the focus elsewhere fails. p is captured by value because this lambda returns
        // before the inner one runs; the rest are locals of the test and outlive Pick.
        const auto typeIntoFocus = [&](LookupPicker* p) {
            during(p, [&, p] {
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->searchBox()));
                type(QApplication::focusWidget(), typed);
                for (int i = 0; i < downs; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
        };
        QString taken;
        if (picker == QLatin1String("style")) {
            TFindStyle p;
            // Starts on A1001, which "zs" does not find. If Enter took the row that was current at
            // opening, the result would differ from the expected name.
            int styleId = styleIds_[1];
            typeIntoFocus(&p);
            QVERIFY(p.Pick(kEditor, styleId));
            taken = p.list()->value(QStringLiteral("StyleName")).toString();
            // The list stays on the accepted row after closing, so the returned key can be checked
            // against it.
            QCOMPARE(styleId, p.list()->value(QStringLiteral("StyleID")).toInt());
        } else if (picker == QLatin1String("procedure")) {
            TFFindPro p;
            int procedureId = procedureIds_[0];
            typeIntoFocus(&p);
            QVERIFY(p.Pick(kEditor, styleIds_[0], procedureId));
            taken = p.list()->value(QStringLiteral("ProName")).toString();
            QCOMPARE(procedureId, p.list()->value(QStringLiteral("ProcedureID")).toInt());
        } else if (picker == QLatin1String("library")) {
            TFFindProOnly p;
            int proId = 0, number = 0;
            QString color;
            double price = 0;
            typeIntoFocus(&p);
            // This Pick takes a starting search text in place of a current key and hands the
            // entry's values back through its references; the name lands in taken directly.
            QVERIFY(p.Pick(kEditor, QString(), proId, taken, color, price, number));
        } else {
            TFFindEmp p;
            int employeeId = 0;
            typeIntoFocus(&p);
            QVERIFY(p.Pick(kEditor, employeeId, 7));
            taken = p.list()->value(QStringLiteral("Employee")).toString();
            QCOMPARE(employeeId, p.list()->value(QStringLiteral("EmployeeID")).toInt());
        }
        QCOMPARE(taken, expected);
    }

    void typingInTheListFiltersToo()
    {
        TFFindPro picker;
        int procedureId = 0;
        during(&picker, [&] {
            // Both characters are sent to the grid, though the focus should leave it at the first.
            // The text "hp" shows that the second was added and did not replace the first; Enter
            // then takes 后片, the one match.
            picker.grid()->setFocus();
            type(picker.grid(), QStringLiteral("hp"));
            QCOMPARE(picker.searchBox()->text(), QStringLiteral("hp"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker.searchBox()));
            QTest::keyClick(picker.searchBox(), Qt::Key_Return);
        });
        QVERIFY(picker.Pick(kEditor, styleIds_[0], procedureId));
        QCOMPARE(procedureId, procedureIds_[1]);
    }

    // --- Pick -------------------------------------------------------------------------------------------

    void styleAcceptCancelAndPosition()
    {
        TFindStyle picker;
        // Opens on BX2, the fourth style. One Down and an accept must return the key of zs77, the
        // fifth.
        int styleId = styleIds_[3];
        // The incoming key is current; accepting returns the current row's key.
        during(&picker, [&] {
            QVERIFY(picker.isVisible());
            QCOMPARE(picker.list()->value(QStringLiteral("StyleID")).toInt(), styleIds_[3]);
            QTest::keyClick(picker.grid(), Qt::Key_Down);
            QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        });
        QVERIFY(picker.Pick(kEditor, styleId));
        QVERIFY(!picker.isVisible());
        QCOMPARE(styleId, styleIds_[4]);

        // Cancel leaves the key alone.
        during(&picker, [&] {
            // Moves the current row away from the incoming key first. Without that, a cancel that
            // wrongly wrote the key back would go unnoticed.
            QTest::keyClick(picker.grid(), Qt::Key_Down);
            QTest::mouseClick(picker.findChild<QToolButton*>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
        });
        QVERIFY(!picker.Pick(kEditor, styleId));
        QCOMPARE(styleId, styleIds_[4]);

        // An unknown key: the first row is current.
        int unknown = 999999;
        // Accepting without any move overwrites the unknown key with that of the first row, A100%.
        during(&picker, [&] { picker.SpeedButton1Click(); });
        QVERIFY(picker.Pick(kEditor, unknown));
        QCOMPARE(unknown, styleIds_[0]);
    }

    void anotherWindowActivatedCancels()
    {
        TFindStyle picker;
        QWidget other;
        other.resize(200, 100);
        other.show();
        int styleId = styleIds_[2];
        during(&picker, [&] {
            QVERIFY(picker.isActiveWindow());
            // With the row moved on from styleIds_[2], an unchanged key afterwards shows that
            // losing activation took nothing.
            QTest::keyClick(picker.grid(), Qt::Key_Down);
            other.activateWindow();
            // activateWindow is a request to the window system. setActiveWindow makes Qt itself
            // switch the active window, so the picker is told of the loss on the offscreen
            // platform as well.
            QApplication::setActiveWindow(&other);
        });
        QVERIFY(!picker.Pick(kEditor, styleId));
        QVERIFY(!picker.isVisible());
        QCOMPARE(styleId, styleIds_[2]);
    }

    void doubleClickAndEnter()
    {
        // Style picker: a double click accepts; so does Enter in the search box and in the list.
        TFindStyle style;
        int styleId = 0;
        // Row 1 is the second row. Key 0 belongs to no style, so the picker opens on the first row
        // and the double click has to move as well as accept.
        during(&style, [&] { doubleClickRow(style.grid(), 1); });
        QVERIFY(style.Pick(kEditor, styleId));
        QCOMPARE(styleId, styleIds_[1]);
        styleId = styleIds_[5];
        // Enter without typing or moving gives the incoming key back, and Pick still reports true.
        during(&style, [&] { QTest::keyClick(style.searchBox(), Qt::Key_Return); });
        QVERIFY(style.Pick(kEditor, styleId));
        QCOMPARE(styleId, styleIds_[5]);
        during(&style, [&] {
            QTest::keyClick(style.grid(), Qt::Key_Down);
            // Key_Enter with the keypad modifier is the numeric pad's key, distinct in Qt from
            // Key_Return; both must accept. Starting from styleIds_[5], the Down before it leads
            // to styleIds_[6].
            QTest::keyClick(style.grid(), Qt::Key_Enter, Qt::KeypadModifier);
        });
        QVERIFY(style.Pick(kEditor, styleId));
        QCOMPARE(styleId, styleIds_[6]);

        // Library picker: Enter in the search box accepts and returns the entry.
        TFFindProOnly library;
        // The starting values match no entry, so each later comparison shows that Pick wrote that
        // output.
        int proId = -1;
        QString name = QStringLiteral("old"), color;
        double price = -1;
        int number = -1;
        during(&library, [&] {
            QCOMPARE(QApplication::focusWidget(), library.searchBox());
            QTest::keyClick(library.searchBox(), Qt::Key_Return);
        });
        // The given text fills the box as it is, blanks included, while the search trims it and
        // finds the code DD.
        QVERIFY(library.Pick(kEditor, QStringLiteral(" dd "), proId, name, color, price, number));
        QCOMPARE(library.searchBox()->text(), QStringLiteral(" dd "));
        QCOMPARE(name, QStringLiteral("打钉"));
        QCOMPARE(color, QStringLiteral("白"));
        QCOMPARE(price, 0.1);
        QCOMPARE(number, 4);
        QVERIFY(proId > 0);

        // Cancelled: the outputs stay as they were.
        during(&library, [&] { library.SpeedButton2Click(); });
        // The search text of the earlier use must not linger: with an empty one the same picker
        // goes back to all three entries.
        QVERIFY(!library.Pick(kEditor, QString(), proId, name, color, price, number));
        QCOMPARE(name, QStringLiteral("打钉"));
        QCOMPARE(library.list()->recordCount(), 3);  // empty search text: the whole library

        // Employee picker: a double click takes the row as well.
        TFFindEmp emp;
        int employeeId = 0;
        during(&emp, [&] { doubleClickRow(emp.grid(), 1); });
        QVERIFY(emp.Pick(kEditor, employeeId, 7));
        QCOMPARE(emp.list()->valueAt(1, QStringLiteral("Employee")).toString(), QStringLiteral("赵六"));
        // The returned key is looked up in the table itself, independently of the picker's own
        // list.
        QSqlQuery q(db());
        q.exec(QStringLiteral("select Employee from TEmployee where EmployeeID=") + QString::number(employeeId));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("赵六"));
    }

    void escapeCancelsAndTheSearchAgreesWithTheList()
    {
        // Style picker: typed text filters, the arrows in the search box move in the list, Enter takes the row.
        TFindStyle style;
        // Key 0 opens the list on its first row. After "zs" four rows remain; Down and Enter must
        // take the second of them, K9.
        int styleId = 0;
        during(&style, [&] {
            type(style.searchBox(), QStringLiteral("zs"));
            QCOMPARE(style.list()->recordCount(), 4);
            QTest::keyClick(style.searchBox(), Qt::Key_Down);
            QTest::keyClick(style.searchBox(), Qt::Key_Return);
        });
        QVERIFY(style.Pick(kEditor, styleId));
        QCOMPARE(styleId, style.list()->valueAt(1, QStringLiteral("StyleID")).toInt());
        // Reopened: an empty search box over the full list; Escape in the list cancels.
        const int taken = styleId;
        // The same picker object is used again, so Pick has to clear the filter left from the last
        // use before it looks for the incoming key: under a remaining filter that row might not be
        // listed.
        during(&style, [&] {
            QCOMPARE(style.searchBox()->text(), QString());
            QCOMPARE(style.list()->recordCount(), styleIds_.size());
            QCOMPARE(style.list()->value(QStringLiteral("StyleID")).toInt(), taken);
            // The move to another row must be dropped by Escape, leaving the key taken before.
            QTest::keyClick(style.grid(), Qt::Key_Down);
            QTest::keyClick(style.grid(), Qt::Key_Escape);
        });
        QVERIFY(!style.Pick(kEditor, styleId));
        QVERIFY(!style.isVisible());
        QCOMPARE(styleId, taken);

        // Procedure picker: the same, Escape in the search box.
        TFFindPro pro;
        int procedureId = 0;
        during(&pro, [&] {
            type(pro.searchBox(), QStringLiteral("hp"));
            QCOMPARE(pro.list()->recordCount(), 1);
            QTest::keyClick(pro.grid(), Qt::Key_Return);
        });
        QVERIFY(pro.Pick(kEditor, styleIds_[0], procedureId));
        QCOMPARE(procedureId, procedureIds_[1]);
        during(&pro, [&] {
            QCOMPARE(pro.searchBox()->text(), QString());
            // Four are the procedures of the first style; a fifth would be the 前片 of the second.
            QCOMPARE(pro.list()->recordCount(), 4);
            QTest::keyClick(pro.searchBox(), Qt::Key_Escape);
        });
        QVERIFY(!pro.Pick(kEditor, styleIds_[0], procedureId));
        QCOMPARE(procedureId, procedureIds_[1]);

        // Employee picker: Escape cancels.
        TFFindEmp emp;
        int employeeId = 3;
        during(&emp, [&] { QTest::keyClick(emp.searchBox(), Qt::Key_Escape); });
        QVERIFY(!emp.Pick(kEditor, employeeId, 7));
        QCOMPARE(employeeId, 3);
    }

    void employeePickerListsOnlyTheWorkshopInService()
    {
        TFFindEmp emp;
        int employeeId = 0;
        during(&emp, [&] { emp.SpeedButton2Click(); });
        QVERIFY(!emp.Pick(kEditor, employeeId, 7));
        QCOMPARE(column(emp.list(), QStringLiteral("Employee")), (QStringList{"张三", "赵六"}));
        QCOMPARE(employeeId, 0);
    }

    // Accepting on an empty list still makes Pick return true, with the key set to 0. A caller
    // therefore has to test the key as well as the result before using it as a row.
    void emptyList()
    {
        // A workshop without employees: accepting returns no row's values (0); cancelling leaves the key.
        TFFindEmp emp;
        int employeeId = 55;
        during(&emp, [&] {
            QCOMPARE(emp.list()->recordCount(), 0);
            emp.SpeedButton2Click();
        });
        QVERIFY(!emp.Pick(kEditor, employeeId, 12345));
        QCOMPARE(employeeId, 55);
        during(&emp, [&] { emp.SpeedButton1Click(); });
        QVERIFY(emp.Pick(kEditor, employeeId, 12345));
        QCOMPARE(employeeId, 0);

        TFFindProOnly library;
        int proId = 9;
        QString name = QStringLiteral("x"), color = QStringLiteral("y");
        double price = 1;
        int number = 1;
        during(&library, [&] { QTest::keyClick(library.searchBox(), Qt::Key_Return); });
        // Enter accepts although the search found nothing. The outputs are then overwritten, 9
        // becoming 0 and "x" an empty name, whereas a cancel would have left them.
        QVERIFY(library.Pick(kEditor, QStringLiteral("nothing-like-this"), proId, name, color, price, number));
        QCOMPARE(proId, 0);
        QVERIFY(name.isEmpty());
    }

    // --- focus and width ----------------------------------------------------------------------------------

    void focusIsInTheSearchBoxAtEveryUse()
    {
        TFindStyle picker;
        int styleId = 0;
        during(&picker, [&] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker.searchBox()));
            // Leaves the focus in the grid when the picker closes. The second opening of the same
            // object must bring it back to the search box by itself.
            picker.grid()->setFocus();
            picker.SpeedButton2Click();
        });
        picker.Pick(kEditor, styleId);
        during(&picker, [&] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker.searchBox()));
            picker.SpeedButton2Click();
        });
        picker.Pick(kEditor, styleId);
    }

    // The window is as wide as its columns, plus what the grid needs around its viewport (frame,
    // scroll bar), plus Panel1, plus 3. With columns of 300 in all, 20 around the viewport and a
    // panel of 60 that is 383; widening a column by 40 must give 423 at once.
    void widthRule()
    {
        TFindStyle picker;
        auto* grid = picker.grid();
        int styleId = 0;
        during(&picker, [&] {
            // All four columns: the last one (总数量) is not cut off by the window.
            const int expected = grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2)
                                 + grid->columnWidth(3) + (grid->width() - grid->viewport()->width())
                                 + picker.findChild<QWidget*>(QStringLiteral("Panel1"))->width() + 3;
            QCOMPARE(picker.width(), expected);
            // A resized column makes the window follow.
            grid->horizontalHeader()->resizeSection(0, grid->columnWidth(0) + 40);
            QCOMPARE(picker.width(), expected + 40);
            picker.SpeedButton2Click();
        });
        picker.Pick(kEditor, styleId);
    }

    void columnTitlesAreWhole()
    {
        TFindStyle style;
        TFFindPro pro;
        TFFindProOnly library;
        TFFindEmp emp;
        // The list type is spelled out because the four addresses have different types, from which
        // no common one would be deduced.
        for (LookupPicker* picker : std::initializer_list<LookupPicker*>{&style, &pro, &library, &emp}) {
            DbGrid* grid = picker->grid();
            const QFontMetrics fm(grid->horizontalHeader()->font());
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                if (grid->isColumnHidden(c))
                    continue;
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                // Each title needs its text width in the header's font plus 6 pixels. The pickers
                // are not shown, so the widths set at construction must already satisfy this.
                QVERIFY2(grid->columnWidth(c) >= fm.horizontalAdvance(title) + 6,
                         qPrintable(picker->objectName() + QLatin1Char(' ') + title));
            }
        }
    }

    // --- PlaceUnder ------------------------------------------------------------------------------------------

    void placeUnder_data()
    {
        QTest::addColumn<QRect>("editor");
        QTest::addColumn<QSize>("size");      // the picker's size before
        QTest::addColumn<QRect>("expected");  // its frame afterwards
        QTest::addColumn<bool>("library");    // the library picker adds 10 after a clip at the top
        // Read from the running screen, so the rows are written relative to its edges and hold for
        // any area large enough for them.
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        // R and B lie one past the last pixel, unlike QRect::right() and bottom(). A picker 300
        // wide that touches the right edge therefore starts at exactly R - 300.
        const int L = a.x(), T = a.y(), W = a.width(), H = a.height(), R = L + W, B = T + H;
        // The editor covers T + 40 to T + 59. The picker starts at 40 + 20 + 1 = 61, one pixel
        // below the row right under it, with its left edge on the editor's.
        QTest::newRow("below the editor")
            << QRect(L + 50, T + 40, 80, 20) << QSize(300, 200) << QRect(L + 50, T + 61, 300, 200) << false;
        QTest::newRow("near the right edge: moved left")
            << QRect(R - 100, T + 40, 80, 20) << QSize(300, 200) << QRect(R - 300, T + 61, 300, 200) << false;
        QTest::newRow("left of the area: moved right")
            << QRect(L - 40, T + 40, 80, 20) << QSize(300, 200) << QRect(L, T + 61, 300, 200) << false;
        // Below the editor 40 pixels remain, too few for a height of 200. Placed above, the picker
        // starts at B - 60 - 200 = B - 260 and ends right where the editor begins.
        QTest::newRow("near the bottom with more room above: above the editor")
            << QRect(L + 50, B - 60, 80, 20) << QSize(300, 200) << QRect(L + 50, B - 260, 300, 200) << false;
        // Neither side holds 5000 pixels, and there is more room above. The top is held at T and
        // the height cut to H - 60; in an area 600 high that is 540, ending at the editor's top.
        QTest::newRow("near the bottom, too tall: clipped at the top")
            << QRect(L + 50, B - 60, 80, 20) << QSize(300, 5000) << QRect(L + 50, T, 300, H - 60) << false;
        // The extra 10 give a height of H - 50, so this picker reaches over the upper half of the
        // 20 pixel high editor.
        QTest::newRow("clipped at the top, library picker")
            << QRect(L + 50, B - 60, 80, 20) << QSize(300, 5000) << QRect(L + 50, T, 300, H - 50) << true;
        // Here the room below is the larger one: the top stays at 100 + 20 + 1 = 121 and the
        // height is what remains, H - 121.
        QTest::newRow("more room below: cut at the bottom")
            << QRect(L + 50, T + 100, 80, 20) << QSize(300, 5000) << QRect(L + 50, T + 121, 300, H - 121) << false;
        // Too wide to fit by moving alone, so the left edge goes to L and the width is cut to W.
        QTest::newRow("wider than the area")
            << QRect(L + 50, T + 40, 80, 20) << QSize(W + 500, 200) << QRect(L, T + 61, W, 200) << false;
    }
    void placeUnder()
    {
        QFETCH(QRect, editor);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QFETCH(bool, library);
        std::unique_ptr<LookupPicker> picker;
        if (library)
            picker = std::make_unique<TFFindProOnly>();
        else
            picker = std::make_unique<TFindStyle>();
        // resize() does not go below a widget's minimum size. Lowering it to one pixel keeps that
        // limit from altering the sizes under test.
        picker->setMinimumSize(1, 1);
        picker->resize(size);
        picker->PlaceUnder(editor);
        QCOMPARE(picker->geometry(), expected);
        if (!library)
            QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(picker->geometry()));
    }

    // Closes the data file under a picker that has already listed rows. The next search must run
    // on the reopened connection, without building the picker anew.
    void listFollowsAReopenedConnection()
    {
        TFindStyle picker;
        type(picker.searchBox(), QStringLiteral("zs"));
        QCOMPARE(picker.list()->recordCount(), 4);
        CloseDataFile(MainConnectionName);
        QString err;
        QVERIFY2(OpenDataFile(path_, MainConnectionName, &err), qPrintable(err));
        // Clearing the box is the change that triggers the new search; its result must be the full
        // list and not the four rows found before.
        picker.searchBox()->clear();
        QCOMPARE(picker.list()->recordCount(), styleIds_.size());
        // Whatever DataSet list() returns after the reopening, the grid has to show that same one,
        // or the user would see other rows than those accepted.
        QVERIFY(picker.grid()->dataSet() == picker.list());
    }

private:
    ScriptedPrompter prompter_;
    // Kept so that a test can close the data file and open the same one again.
    QString path_;
    // Removes the directory when this object is destroyed, by which time cleanupTestCase has
    // closed the data file inside it.
    QTemporaryDir dir_;
    // Keys in the order of the rows in initTestCase; tests refer to a style by its index here.
    QList<int> styleIds_;
    // Indexes 0 to 3 are the first style's 前片, 后片, 袖%口 and ab_c; index 4 is the second style's 前片.
    QList<int> procedureIds_;
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output is included after it; QtTest
// finds the private slots through that generated code.
QTEST_MAIN(TestPickers)
#include "TestPickers.moc"
