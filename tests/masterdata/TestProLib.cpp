// Process-name library screen, driven through its grid and inspector on a fresh data file.
#include "FreshDataFile.h"
#include "ScreenTyping.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "masterdata/inputcode/InputCode.h"
#include "masterdata/UProLib.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/RecordInspector.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using pw::DataSet;
using pw::ScriptedPrompter;
using pw::TFProLib;
using pwtest::row;
using pwtest::showAndActivate;
using pwtest::typeInto;
using pwtest::typeText;

// Checks the process-name library screen from the outside. QtTest runs init() before each test, so
// every test starts on a new data file whose TProLib table holds the single row 车帮. A test builds
// the screen as a local, enters values through the inspector or straight into the data set, saves,
// and then compares the data set's state, the prompter's messages and the stored rows. The
// expected row counts rest on that one seeded row. The file must outlive the screen, which holds
// because the screen ends with the test function and the file goes in cleanup().
class TestProLib : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<pwtest::FreshDataFile> data;
    // Borrowed from data, which owns it, so it is valid only between init() and cleanup().
    ScriptedPrompter* prompter = nullptr;

    // Asks the table and not the screen's data set, so an entry that is still open and unsaved is
    // not counted.
    static int count()
    {
        return row(pw::MainConnection(), QStringLiteral("select count(*) from TProLib")).value(0).toInt();
    }

    // Sends the key to the ProName editor whichever field was typed last, so F9 and F11 are tried
    // from inside an inspector editor.
    static void key(pw::RecordInspector* inspector, Qt::Key k)
    {
        QTest::keyClick(inspector->editor(QStringLiteral("ProName")), k);
    }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        // A data-driven test gets a new file for each of its rows as well, so an entry saved by
        // one row is not there for the next.
        data = std::make_unique<pwtest::FreshDataFile>();
        QVERIFY2(data->isOpen(), qPrintable(data->error()));
        prompter = data->prompter();
        // The four code columns are left out here; codesRecomputedOnEverySave shows them being
        // filled by a save.
        QSqlQuery q(pw::MainConnection());
        QVERIFY(q.exec(QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber) "
                                      "values('车帮', '黑', 1.5, 2)")));
    }

    void cleanup()
    {
        // Cleared before its owner goes, so it never points at a prompter that no longer exists.
        prompter = nullptr;
        data.reset();
    }

    void layoutColumnsAndInspectorRows()
    {
        TFProLib screen;
        QCOMPARE(screen.windowTitle(), QStringLiteral("工名称录入"));
        auto* tabs = screen.findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("工序名称录入"));
        pw::DbGrid* grid = screen.DBGridEh1();
        QCOMPARE(grid->objectName(), QStringLiteral("DBGridEh1"));
        QStringList fields, titles;
        for (const pw::DbGridColumn& c : grid->columns()) {
            fields << c.fieldName;
            titles << c.title;
        }
        QCOMPARE(fields, QStringList({"ProName", "Color", "UnitPrice", "UnitNumber"}));
        QCOMPARE(titles, QStringList({"工序名称", "颜色", "单价", "组成个数"}));
        QCOMPARE(grid->columns().at(3).width, 94);
        // The stored 1.5 is shown with three decimals, as 1.500.
        QCOMPARE(grid->dataSet()->displayTextAt(0, QStringLiteral("UnitPrice")), QStringLiteral("1.500"));
        QCOMPARE(grid->cellParams(0, QStringLiteral("ProName")).selected, true);
        QCOMPARE(grid->cellParams(0, QStringLiteral("Color")).background, QColor(224, 215, 160));

        pw::RecordInspector* inspector = screen.dxDBInspector1();
        QCOMPARE(inspector->toolTip(), QStringLiteral("请单击我一下才能(F9 增加、F10 修改 F11存盘)"));
        // The inspector shows the grid's four fields and, after them, the four code fields that
        // the grid leaves out.
        QCOMPARE(inspector->shownFields(),
                 QStringList({"ProName", "Color", "UnitPrice", "UnitNumber", "wb", "py", "wbj", "pyj"}));
        QStringList labels;
        for (const QString& f : inspector->shownFields())
            labels << inspector->findChild<QLabel*>(QStringLiteral("label_") + f)->text();
        QCOMPARE(labels,
                 QStringList({"工序名称", "颜色", "单价", "组成个数", "五笔编码", "拼音编码", "五笔简码", "拼音简码"}));
        // The inspector keeps its own font when it gets the focus.
        showAndActivate(&screen);
        // Read once the window is active and before the focus moves: setFocus gives a widget the
        // real focus only in an active window.
        const QFont before = inspector->font();
        inspector->editor(QStringLiteral("Color"))->setFocus();
        QCOMPARE(inspector->font(), before);
    }

    // Each row gives the price and number as typed, then the price text and the part count
    // expected after the save.
    void defaultsBeforeSave_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shownPrice");
        QTest::addColumn<int>("storedNumber");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "0.000" << 1;
        QTest::newRow("zero parts") << "1.25"
                                    << "0"
                                    << "1.250" << 1;
        // Only an empty count or 0 is replaced by 1. A count of -2 stays, so the rule is not
        // "anything below 1".
        QTest::newRow("negative parts kept") << ""
                                             << "-2"
                                             << "0.000" << -2;
        QTest::newRow("as typed") << "0.3"
                                  << "3"
                                  << "0.300" << 3;
    }

    // Adds 鞋面 with F9 and saves it with F11, then looks for the filled-in values both in the data
    // set and in the table, since the two could differ if a default reached only one of them.
    void defaultsBeforeSave()
    {
        QFETCH(QString, price);
        QFETCH(QString, number);
        QFETCH(QString, shownPrice);
        QFETCH(int, storedNumber);
        TFProLib screen;
        showAndActivate(&screen);
        pw::RecordInspector* inspector = screen.dxDBInspector1();
        inspector->editor(QStringLiteral("ProName"))->setFocus();
        key(inspector, Qt::Key_F9);
        QCOMPARE(screen.adotProLib()->state(), DataSet::State::Insert);
        typeInto(inspector, QStringLiteral("ProName"), QStringLiteral("鞋面"));
        typeInto(inspector, QStringLiteral("UnitPrice"), price);
        typeInto(inspector, QStringLiteral("UnitNumber"), number);
        key(inspector, Qt::Key_F11);
        QCOMPARE(screen.adotProLib()->state(), DataSet::State::Browse);
        // Defaults are filled in silently; a message here would mean the save had complained about
        // the empty fields.
        QVERIFY2(prompter->messages().isEmpty(), qPrintable(prompter->messages().join('|')));
        QCOMPARE(screen.adotProLib()->displayText(QStringLiteral("UnitPrice")), shownPrice);
        // The name differs from the seeded 车帮, so this finds only the row just added.
        const QVariantList stored = row(
            pw::MainConnection(), QStringLiteral("select UnitPrice, UnitNumber from TProLib where ProName = '鞋面'"));
        // Guards the two at() calls below, which need both values to be there.
        QCOMPARE(stored.size(), 2);
        // Formatting the stored number to three places lets one expected text, such as 0.300,
        // serve for screen and table, with no direct comparison of doubles.
        QCOMPARE(QString::number(stored.at(0).toDouble(), 'f', 3), shownPrice);
        QCOMPARE(stored.at(1).toInt(), storedNumber);
        QCOMPARE(screen.adotProLib()->value(QStringLiteral("UnitNumber")).toInt(), storedNumber);
    }

    // Works on the data set without the inspector. The refused save must leave the entry open with
    // its colour kept, so that the user only has to add the name.
    void nameRequired()
    {
        TFProLib screen;
        DataSet* ds = screen.adotProLib();
        QVERIFY(ds->append());
        QVERIFY(ds->setValue(QStringLiteral("Color"), QStringLiteral("红")));
        QVERIFY(!ds->post());
        QCOMPARE(prompter->messages(), QStringList({QStringLiteral("请输入名称")}));
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(ds->value(QStringLiteral("Color")).toString(), QStringLiteral("红"));
        QCOMPARE(count(), 1);
    }

    // Saves the same seeded row three times and never adds one, which is why the selects need no
    // where clause.
    void codesRecomputedOnEverySave()
    {
        TFProLib screen;
        showAndActivate(&screen);
        DataSet* ds = screen.adotProLib();
        pw::RecordInspector* inspector = screen.dxDBInspector1();
        // Codes typed by hand do not survive the save.
        typeInto(inspector, QStringLiteral("wb"), QStringLiteral("HAND"));
        typeInto(inspector, QStringLiteral("pyj"), QStringLiteral("x'%"));
        key(inspector, Qt::Key_F11);
        // The expected codes come from AllInputCodes and are not written out. Checking that py is
        // not empty keeps the comparison from passing with nothing on both sides.
        const pw::InputCodes codes = pw::AllInputCodes(QStringLiteral("车帮"));
        QVERIFY(!codes.py.isEmpty());
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select wb, py, pyj, wbj from TProLib")),
                 QVariantList({codes.wb, codes.py, codes.pyj, codes.wbj}));

        // A new name gives new codes; a name of Latin letters is its own code.
        typeInto(inspector, QStringLiteral("ProName"), QStringLiteral("Sole-2"));
        key(inspector, Qt::Key_F11);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select ProName, wb, py, pyj, wbj from TProLib")),
                 QVariantList({"Sole-2", "Sole-2", "Sole-2", "Sole-2", "Sole-2"}));
        // The editor must show the new code right after the save, without moving off the row and
        // back.
        QCOMPARE(qobject_cast<QLineEdit*>(inspector->editor(QStringLiteral("py")))->text(), QStringLiteral("Sole-2"));

        // A full pinyin longer than the 50 characters of its column is cut there, and the entry is saved.
        const QString longPinyin(9, QChar(0x5E84));  // 庄: ZHUANG
        typeInto(inspector, QStringLiteral("ProName"), longPinyin);
        key(inspector, Qt::Key_F11);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        // Nine times the six letters of ZHUANG make 54, so the last four are cut. The nine
        // initials fit as they are.
        QCOMPARE(
            row(pw::MainConnection(), QStringLiteral("select ProName, py, pyj from TProLib")),
            QVariantList({longPinyin, QStringLiteral("ZHUANG").repeated(9).left(50), QStringLiteral("ZZZZZZZZZ")}));
    }

    void overlongAndQuotedTexts()
    {
        TFProLib screen;
        showAndActivate(&screen);
        DataSet* ds = screen.adotProLib();
        pw::RecordInspector* inspector = screen.dxDBInspector1();
        inspector->editor(QStringLiteral("ProName"))->setFocus();
        key(inspector, Qt::Key_F9);
        // One character more than the 50 that the message allows.
        const QString longName(51, QLatin1Char('n'));
        typeInto(inspector, QStringLiteral("ProName"), longName);
        typeInto(inspector, QStringLiteral("Color"), QStringLiteral("红'%_"));
        key(inspector, Qt::Key_F11);
        QCOMPARE(prompter->messages().size(), 1);
        QVERIFY2(prompter->messages().at(0).contains(QStringLiteral("最多 50 个字符")),
                 qPrintable(prompter->messages().at(0)));
        QCOMPARE(ds->state(), DataSet::State::Insert);
        // The refused name stays in the entry at its full length, so it can be shortened and not
        // typed again.
        QCOMPARE(ds->value(QStringLiteral("ProName")).toString(), longName);
        QCOMPARE(count(), 1);

        // Shortened, it is saved with quote and percent as typed.
        typeInto(inspector, QStringLiteral("ProName"), QStringLiteral("O'Neil 100%_"));
        key(inspector, Qt::Key_F11);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        // The newest row comes first here, and row() gives the values of the first row only.
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select ProName, Color from TProLib order by ProID desc")),
                 QVariantList({"O'Neil 100%_", "红'%_"}));
        // In ascending order the seeded row is still first, so the save added a row and did not
        // change the old one.
        QCOMPARE(row(pw::MainConnection(), QStringLiteral("select ProName from TProLib order by ProID")),
                 QVariantList({"车帮"}));
    }
};

// Widgets need a QApplication, which the main function made here creates.
QTEST_MAIN(TestProLib)
#include "TestProLib.moc"
