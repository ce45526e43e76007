// Workshop and dictionary screens, driven through their named controls on a fresh data file.
#include "FreshDataFile.h"
#include "ScreenTyping.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "masterdata/MasterDataScreens.h"
#include "masterdata/UDictDtl.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UProLib.h"
#include "masterdata/UGroup.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/RecordInspector.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using pw::DataSet;
using pw::ScriptedPrompter;
using pw::TFDictDtl;
using pw::TFGroup;
using pwtest::column;
using pwtest::exec;
using pwtest::showAndActivate;
using pwtest::typeInto;
using pwtest::typeText;

// Drives the workshop, dictionary and procedure library screens through their real controls and
// checks three things against each other: the state of the screen's data set, the texts its grid
// or inspector shows, and the rows that SQL reads back from the data file. init gives each test
// function, and each data row of a data-driven one, its own data file, so rows inserted or deleted
// by one test do not reach the next. Rows that a screen must list when it opens are written before
// the screen is built. Screens are locals of the test function, so they are gone before cleanup
// releases the data file.
class TestGroupDict : public QObject {
    Q_OBJECT

private:
    // Owns the data file of the running test: created in init, released in cleanup, empty in
    // between.
    std::unique_ptr<pwtest::FreshDataFile> data;
    // Borrowed from data, not owned. It is valid only from the end of init until cleanup, so a
    // test must not keep it in anything that outlives the test.
    ScriptedPrompter* prompter = nullptr;

    // Collects one field from the first row to the last in the data set's own order. Callers
    // compare the result with an ordered list, so a change of sorting fails a test just as a
    // missing row does.
    static QStringList gridTexts(const DataSet* ds, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, field).toString();
        return out;
    }

private slots:
    // Runs once, before the first init, so the settings are isolated before a data file is opened
    // or a screen is built.
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        // A new object for each test. If opening fails, QVERIFY2 leaves init at once with the
        // file's error text and prompter stays null.
        data = std::make_unique<pwtest::FreshDataFile>();
        QVERIFY2(data->isOpen(), qPrintable(data->error()));
        prompter = data->prompter();
    }

    void cleanup()
    {
        // Cleared before its owner is destroyed, so the member does not point at a prompter that
        // is gone.
        prompter = nullptr;
        data.reset();
    }

    void registeredUnderTheirSideBarCodes()
    {
        pw::RegisterMasterDataScreens();
        // The class names carry the namespace because className() of the meta object returns the
        // qualified name. A registered class also needs Q_OBJECT, or the name of its base class
        // would be reported here.
        const QList<QPair<int, const char*>> expected = {
            {0, "pw::TFGroup"}, {1, "pw::TFEmployee"}, {2, "pw::TFProLib"}, {5, "pw::TFDictDtl"}};
        for (const auto& [code, className] : expected) {
            QVERIFY(pw::HasScreen(code));
            // Created without a parent, so the unique_ptr is the only owner and each screen is
            // destroyed before the next code is tried.
            std::unique_ptr<QWidget> screen(pw::CreateScreen(code, nullptr));
            QVERIFY(screen);
            QCOMPARE(screen->metaObject()->className(), className);
        }
    }

    // --- workshops --------------------------------------------------------------------------------------

    void groupListsTableOrderAndColoursRows()
    {
        // Inserted out of alphabetical order: the table's own order is kept.
        for (const char* n : {"针车", "裁断", "成型"})
            exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values(?)"),
                 {QString::fromUtf8(n)});
        // Built after the inserts, because the list is compared below without any reload.
        TFGroup screen;
        QCOMPARE(screen.windowTitle(), QStringLiteral("车间录入"));
        auto* grid = screen.findChild<pw::DbGrid*>(QStringLiteral("DBGridEh1"));
        auto* inspector = screen.findChild<pw::RecordInspector*>(QStringLiteral("dxDBInspector1"));
        QVERIFY(grid && inspector);
        QCOMPARE(gridTexts(grid->dataSet(), QStringLiteral("GroupName")),
                 QStringList({QStringLiteral("针车"), QStringLiteral("裁断"), QStringLiteral("成型")}));
        QCOMPARE(grid->columns().size(), 1);
        QCOMPARE(grid->columns().at(0).title, QStringLiteral("车间名称"));
        QCOMPARE(grid->width(), 193);
        QCOMPARE(inspector->shownFields(), QStringList({QStringLiteral("GroupName")}));
        QCOMPARE(inspector->toolTip(), QStringLiteral("请单击我一下才能(F9 增加、F10 修改 F11存盘)"));
        QCOMPARE(TFGroup::instance(), &screen);

        // Odd and even record numbers, and the current row.
        grid->dataSet()->setRecNo(3);
        // Grid rows count from 0 and record numbers from 1: row 0 is record 1 (odd, blue part
        // 160), row 1 is record 2 (even, 176). Record 3 was made current so that its highlight
        // covers neither of these two.
        QCOMPARE(grid->cellParams(0, QStringLiteral("GroupName")).background, QColor(224, 215, 160));
        QCOMPARE(grid->cellParams(1, QStringLiteral("GroupName")).background, QColor(224, 215, 176));
        // Row 2 is record 3, which is odd as well, yet it comes out red with yellow text: the
        // colours of the current row take precedence over the odd and even ones.
        const pw::DbGridCell current = grid->cellParams(2, QStringLiteral("GroupName"));
        QVERIFY(current.selected);
        QCOMPARE(current.background, QColor(255, 0, 0));
        QCOMPARE(current.foreground, QColor(255, 255, 0));
    }

    void groupInspectorTakesDisplayFontAndSavesTypedText()
    {
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间')"));
        TFGroup screen;
        showAndActivate(&screen);
        auto* inspector = screen.findChild<pw::RecordInspector*>(QStringLiteral("dxDBInspector1"));
        // The fonts have to differ before the focus moves; otherwise the equality checked after
        // setFocus would prove nothing.
        QVERIFY(inspector->font() != pw::DisplayFont());

        // Quote, percent and underscore are kept as typed; F9 inserts and F11 saves from the inspector.
        inspector->editor(QStringLiteral("GroupName"))->setFocus();
        QCOMPARE(inspector->font(), pw::DisplayFont());
        // The key goes to the field's editor, not to the screen, so this also shows that F9 works
        // while the focus is inside the record box.
        QTest::keyClick(inspector->editor(QStringLiteral("GroupName")), Qt::Key_F9);
        QCOMPARE(screen.adotGroup()->state(), DataSet::State::Insert);
        typeInto(inspector, QStringLiteral("GroupName"), QStringLiteral("A'B%_\"C"));
        QTest::keyClick(inspector->editor(QStringLiteral("GroupName")), Qt::Key_F11);
        QCOMPARE(screen.adotGroup()->state(), DataSet::State::Browse);
        // Read with SQL rather than from the data set, to prove that the text reached the file
        // unchanged. Ordering by GroupID puts the row inserted at the start first.
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select GroupName from TGroup order by GroupID")),
                 QVariantList({QStringLiteral("一车间"), QStringLiteral("A'B%_\"C")}));
        QVERIFY(prompter->messages().isEmpty());
    }

    // On an empty list (a new data file has no workshop) typing into the record box starts a row, as F9 would,
    // and the text is saved; nothing typed is dropped.
    void typingIntoTheRecordBoxOfAnEmptyListStartsARow_data()
    {
        // The column names must match the QFETCH names in the test function below, which runs once
        // for each row added here.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("table");
        QTest::newRow("车间录入") << "group"
                                  << "GroupName"
                                  << "TGroup";
        QTest::newRow("数字字典") << "dict"
                                  << "DictName"
                                  << "tDicDtl";
        QTest::newRow("工序名录入") << "library"
                                    << "ProName"
                                    << "TProLib";
    }
    void typingIntoTheRecordBoxOfAnEmptyListStartsARow()
    {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        QFETCH(QString, table);
        // Needed above all for the dictionary, since a new data file already holds entries there.
        // The table name is joined into the statement because SQL cannot bind an identifier as a
        // parameter; it comes only from the fixed data rows above.
        exec(pw::MainConnection(), QStringLiteral("delete from ") + table);
        std::unique_ptr<QWidget> w;
        // Any key other than "group" and "dict" ends in TFProLib, so a new data row for another
        // screen needs its own branch here.
        if (screen == QLatin1String("group"))
            w = std::make_unique<TFGroup>();
        else if (screen == QLatin1String("dict"))
            w = std::make_unique<TFDictDtl>();
        else
            w = std::make_unique<pw::TFProLib>();
        showAndActivate(w.get());
        auto* inspector = w->findChild<pw::RecordInspector*>(QStringLiteral("dxDBInspector1"));
        QVERIFY(inspector);
        DataSet* ds = inspector->dataSet();
        // The order matters: the pointer is tested before it is used, and isActive() tells an open
        // table without rows from one that was not opened.
        QVERIFY(ds && ds->isActive() && ds->isEmpty());
        auto* editor = qobject_cast<QLineEdit*>(inspector->editor(field));
        QVERIFY(editor);
        // With no record to edit, the box must still accept typing; a read-only editor would
        // swallow the keys.
        QVERIFY(!editor->isReadOnly());
        typeInto(inspector, field, QStringLiteral("一车间A"));
        // No F9 was sent: the typing alone has moved the data set to Insert.
        QCOMPARE(ds->state(), DataSet::State::Insert);
        // Guards the first character in particular. It is the one that starts the row, and
        // refilling the editor from the new, blank record at that moment would lose it.
        QCOMPARE(editor->text(), QStringLiteral("一车间A"));
        QTest::keyClick(editor, Qt::Key_F11);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        // Comparing the whole column also proves that exactly one row was saved, not one for each
        // keystroke.
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select ") + field + QStringLiteral(" from ") + table),
                 QVariantList{QStringLiteral("一车间A")});
        QVERIFY2(prompter->messages().isEmpty(), qPrintable(prompter->messages().join(QLatin1Char('|'))));
    }

    void failedGroupSaveReloadsStoredRows()
    {
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('一车间')"));
        exec(pw::MainConnection(), QStringLiteral("insert into TGroup(GroupName) values('二车间')"));
        TFGroup screen;
        showAndActivate(&screen);
        DataSet* ds = screen.adotGroup();
        ds->setRecNo(2);
        auto* inspector = screen.dxDBInspector1();
        // This name has 12 characters, two over the limit of 10 that the message below states.
        typeInto(inspector, QStringLiteral("GroupName"), QStringLiteral("十一个字的车间名称太长了"));
        QCOMPARE(ds->state(), DataSet::State::Edit);

        // F11 saves; the database refuses and its own message is shown; then the table is read again.
        QTest::keyClick(inspector->editor(QStringLiteral("GroupName")), Qt::Key_F11);
        QCOMPARE(prompter->messages().size(), 1);
        QVERIFY2(prompter->messages().at(0).contains(QStringLiteral("最多 10 个字符")),
                 qPrintable(prompter->messages().at(0)));
        // Polls instead of comparing once, so a reload that finishes only after the key event has
        // returned is accepted too. The checks that follow rely on the reload being done.
        QTRY_COMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(gridTexts(ds, QStringLiteral("GroupName")),
                 QStringList({QStringLiteral("一车间"), QStringLiteral("二车间")}));
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select GroupName from TGroup order by GroupID")),
                 QVariantList({QStringLiteral("一车间"), QStringLiteral("二车间")}));
        // Compared with the current record's value, not with a fixed name, so the check holds
        // whichever row is current after the reload. What matters is that the refused text is gone
        // from the editor.
        QCOMPARE(qobject_cast<QLineEdit*>(inspector->editor(QStringLiteral("GroupName")))->text(),
                 ds->value(QStringLiteral("GroupName")).toString());

        // The reloaded screen goes on working.
        QVERIFY(ds->edit());
        // A full edit and save after the failure shows that the data set is not left stuck in the
        // refused edit.
        QVERIFY(ds->setValue(QStringLiteral("GroupName"), QStringLiteral("改名")));
        QVERIFY(ds->post());
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select count(*) from TGroup where GroupName = '改名'")),
                 QVariantList({1}));
    }

    // --- dictionary -----------------------------------------------------------------------------------

    void dictListsClassesAndEntriesOfTheFirst()
    {
        TFDictDtl screen;
        QCOMPARE(screen.windowTitle(), QStringLiteral("数字字典"));
        QComboBox* cb = screen.findChild<QComboBox*>(QStringLiteral("cbDic"));
        QVERIFY(cb && cb->isEditable());
        QStringList items;
        for (int i = 0; i < cb->count(); ++i)
            items << cb->itemText(i);
        // Later tests select classes by their position in this list: index 1 is 工种 (code Jobs) and
        // index 2 is 离职方式 (code dimissionType).
        QCOMPARE(items, QStringList({QStringLiteral("员工类别"), QStringLiteral("工种"), QStringLiteral("离职方式")}));
        QCOMPARE(cb->currentText(), QStringLiteral("员工类别"));
        // The chooser shows names while entries are stored under codes. The first class is
        // selected without any user action, and its code decides which entries are listed.
        QCOMPARE(screen.classCode(), QStringLiteral("EmpType"));
        QCOMPARE(gridTexts(screen.adoqDicDtl(), QStringLiteral("DictName")),
                 QStringList({QStringLiteral("正式工"), QStringLiteral("临时工"), QStringLiteral("学徒")}));
        auto* grid = screen.findChild<pw::DbGrid*>(QStringLiteral("DBGridEh1"));
        QCOMPARE(grid->columns().size(), 1);
        QCOMPARE(grid->columns().at(0).title, QStringLiteral("名称"));
        QCOMPARE(screen.findChild<pw::RecordInspector*>(QStringLiteral("dxDBInspector1"))->shownFields(),
                 QStringList({QStringLiteral("DictName")}));
    }

    void dictTypingReloadsOnEveryKeystroke()
    {
        // An entry saved earlier without a class: it is what a text naming no class lists.
        exec(pw::MainConnection(), QStringLiteral("insert into tDicDtl(DictName, DataClassCode) values('无类别', '')"));
        TFDictDtl screen;
        showAndActivate(&screen);
        QComboBox* cb = screen.cbDic();
        cb->setFocus();
        // Clearing is a text change like any other: the code becomes empty and the list is read
        // again, which brings up the entry stored with the empty code.
        cb->lineEdit()->clear();
        QCOMPARE(screen.classCode(), QString());
        QCOMPARE(gridTexts(screen.adoqDicDtl(), QStringLiteral("DictName")), QStringList({QStringLiteral("无类别")}));

        // Only a complete name finds its class. 离 and then 离职方 leave the code empty, so the one
        // entry without a class stays listed; the fourth character completes 离职方式 and the code
        // becomes dimissionType with its four entries.
        typeText(cb->lineEdit(), QStringLiteral("离"));
        QCOMPARE(screen.className(), QStringLiteral("离"));
        QCOMPARE(screen.classCode(), QString());
        QCOMPARE(gridTexts(screen.adoqDicDtl(), QStringLiteral("DictName")), QStringList({QStringLiteral("无类别")}));
        typeText(cb->lineEdit(), QStringLiteral("职方"));
        QCOMPARE(screen.className(), QStringLiteral("离职方"));
        QCOMPARE(screen.adoqDicDtl()->recordCount(), 1);
        typeText(cb->lineEdit(), QStringLiteral("式"));
        QCOMPARE(screen.classCode(), QStringLiteral("dimissionType"));
        QCOMPARE(gridTexts(screen.adoqDicDtl(), QStringLiteral("DictName")),
                 QStringList({QStringLiteral("辞职"), QStringLiteral("辞退"), QStringLiteral("自动离职"),
                              QStringLiteral("合同期满")}));

        // A quote or a percent typed into the chooser is a name like any other.
        for (const QString& text : {QStringLiteral("工'"), QStringLiteral("%"), QStringLiteral("_")}) {
            // typeText adds to what is already there, as the steps above rely on, so the chooser
            // is emptied before each text.
            cb->lineEdit()->clear();
            typeText(cb->lineEdit(), text);
            // If the name were used as a LIKE pattern, "%" would match the classes and give a code
            // here; an unescaped quote would break the statement.
            QCOMPARE(screen.classCode(), QString());
            QCOMPARE(screen.adoqDicDtl()->recordCount(), 1);
        }
        QVERIFY(prompter->messages().isEmpty());
    }

    void dictSaveStampsClassAndEntriesStayInTheirClass()
    {
        TFDictDtl screen;
        DataSet* ds = screen.adoqDicDtl();
        auto* inspector = screen.dxDBInspector1();

        // New entry of "工种".
        screen.cbDic()->setCurrentIndex(1);
        QCOMPARE(screen.classCode(), QStringLiteral("Jobs"));
        // Only DictName is set. The class code found in the table afterwards was supplied by the
        // screen while saving, from the class chosen at that time.
        QVERIFY(ds->append());
        QVERIFY(ds->setValue(QStringLiteral("DictName"), QStringLiteral("质检")));
        QVERIFY(ds->post());
        QCOMPARE(
            column(pw::MainConnection(), QStringLiteral("select DataClassCode from tDicDtl where DictName = '质检'")),
            QVariantList({QStringLiteral("Jobs")}));

        // An entry being edited while the class changes is saved in its own class, not the new one.
        QVERIFY(ds->locate(QStringLiteral("DictName"), QStringLiteral("杂工")));
        // Leaves the edit unsaved on purpose: there is no F11 or post before the class is
        // switched.
        typeInto(inspector, QStringLiteral("DictName"), QStringLiteral("杂工2"));
        QCOMPARE(ds->state(), DataSet::State::Edit);
        // The switch itself has to save the pending edit, and to do so before the new code takes
        // effect. In the other order 杂工2 would be stamped dimissionType and turn up in the wrong
        // list.
        screen.cbDic()->setCurrentIndex(2);
        QCOMPARE(screen.classCode(), QStringLiteral("dimissionType"));
        QCOMPARE(
            column(pw::MainConnection(), QStringLiteral("select DataClassCode from tDicDtl where DictName = '杂工2'")),
            QVariantList({QStringLiteral("Jobs")}));
        QVERIFY(!gridTexts(ds, QStringLiteral("DictName")).contains(QStringLiteral("杂工2")));

        // Editing an entry of another class never moves it.
        QVERIFY(ds->locate(QStringLiteral("DictName"), QStringLiteral("辞退")));
        // The data set now lists dimissionType. The quote and the percent sign in the new text
        // must not disturb the saving either.
        QVERIFY(ds->setValue(QStringLiteral("DictName"), QStringLiteral("辞退'%")));
        QVERIFY(ds->post());
        // Going to the other class and back makes the screen read both lists again, so the checks
        // see stored rows and not what was left in memory.
        screen.cbDic()->setCurrentIndex(1);
        QVERIFY(gridTexts(ds, QStringLiteral("DictName")).contains(QStringLiteral("杂工2")));
        QVERIFY(!gridTexts(ds, QStringLiteral("DictName")).contains(QStringLiteral("辞退'%")));
        screen.cbDic()->setCurrentIndex(2);
        QVERIFY(gridTexts(ds, QStringLiteral("DictName")).contains(QStringLiteral("辞退'%")));

        // A text naming no class: the entry is saved with the empty class code.
        screen.cbDic()->setEditText(QStringLiteral("没有这个类"));
        // Nothing is listed because no entry of this data file has the empty class code yet; the
        // keystroke test sees one row in the same situation only because it inserted one first.
        QCOMPARE(ds->recordCount(), 0);
        QVERIFY(ds->append());
        QVERIFY(ds->setValue(QStringLiteral("DictName"), QStringLiteral("孤儿")));
        QVERIFY(ds->post());
        QCOMPARE(
            column(pw::MainConnection(), QStringLiteral("select DataClassCode from tDicDtl where DictName = '孤儿'")),
            QVariantList({QStringLiteral("")}));
    }

    void dictOverlongEntryIsRefusedAndStaysInEditing()
    {
        TFDictDtl screen;
        DataSet* ds = screen.adoqDicDtl();
        // Counted before the append, so that the last check can show the refused row was not
        // stored.
        const int before =
            column(pw::MainConnection(), QStringLiteral("select count(*) from tDicDtl")).value(0).toInt();
        QVERIFY(ds->append());
        // 101 characters, one more than the 100 that the error message names.
        QVERIFY(ds->setValue(QStringLiteral("DictName"), QString(101, QLatin1Char('x'))));
        QVERIFY(!ds->post());
        QVERIFY2(ds->lastError().contains(QStringLiteral("最多 100 个字符")), qPrintable(ds->lastError()));
        // A refused post made directly on the data set keeps the new row open with its text, so
        // the user can shorten it. The workshop test differs: there F11 is followed by a reload
        // that drops the typed text.
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(ds->value(QStringLiteral("DictName")).toString(), QString(101, QLatin1Char('x')));
        QCOMPARE(column(pw::MainConnection(), QStringLiteral("select count(*) from tDicDtl")).value(0).toInt(), before);
    }

    void dictDuplicateAndMissingClasses()
    {
        // Two classes of one name: the first in table order counts.
        exec(pw::MainConnection(),
             QStringLiteral("insert into tDic(Data_class_Code, Data_name) values('Second', '工种')"));
        {
            // The inner block destroys this screen before the classes are deleted, so the second
            // part starts with a screen that has never seen them.
            TFDictDtl screen;
            screen.cbDic()->setEditText(QStringLiteral("工种"));
            // The added row has the same name but comes later in the table, so the code stays Jobs
            // and its five entries are listed, not the empty list of Second.
            QCOMPARE(screen.classCode(), QStringLiteral("Jobs"));
            QCOMPARE(screen.adoqDicDtl()->recordCount(), 5);
        }
        // No class at all: an empty chooser, an empty list, entries saved with the empty class code.
        exec(pw::MainConnection(), QStringLiteral("delete from tDic"));
        TFDictDtl screen;
        QCOMPARE(screen.cbDic()->count(), 0);
        QCOMPARE(screen.classCode(), QString());
        // The entries of the deleted classes are still in tDicDtl, but they carry their old codes,
        // and the empty code matches none of them.
        QCOMPARE(screen.adoqDicDtl()->recordCount(), 0);
        QVERIFY(screen.adoqDicDtl()->append());
        QVERIFY(screen.adoqDicDtl()->setValue(QStringLiteral("DictName"), QStringLiteral("新的")));
        QVERIFY(screen.adoqDicDtl()->post());
        QCOMPARE(
            column(pw::MainConnection(), QStringLiteral("select DataClassCode from tDicDtl where DictName = '新的'")),
            QVariantList({QStringLiteral("")}));
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included after it
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestGroupDict)
#include "TestGroupDict.moc"
