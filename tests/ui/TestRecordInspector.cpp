/*
 * Checks a form that shows one record of a data set with an editor per field. Data runs both ways:
 * moving to another record or setting a value refills the editors, and typing puts the data set
 * into Edit and changes its value. Saving goes through a key or a navigator, and the saving tests
 * then read the database itself, since the data set alone would not prove that the row was
 * written. Each test builds an InspectorFixture, whose prompter collects messages that would
 * otherwise open a dialog and block.
 */
#include "UiFixture.h"

#include "ui/DbNavigator.h"
#include "ui/RecordInspector.h"
#include "ui/ScriptedPrompter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace pw;
using uitest::ItemTable;

namespace {

// The order of the members matters. The window comes before the two widgets created as its
// children, and after the table, so it takes the inspector down while the data set still exists.
// The scope comes last and is undone first, while the prompter it installed is still alive.
struct InspectorFixture {
    ItemTable table;
    QWidget window;
    // A place for the focus outside the inspector, needed to test entering and leaving it.
    QLineEdit* outside = new QLineEdit(&window);
    RecordInspector* inspector = new RecordInspector(&window);
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};

    InspectorFixture()
    {
        window.resize(400, 400);
        inspector->setGeometry(0, 40, 400, 360);
        inspector->setDataSet(table.dataSet.get());
    }
    DataSet& ds() { return *table.dataSet; }
    // Editors carry the field name as object name. Done is edited in a check box, so it is reached
    // through editor() instead.
    QLineEdit* line(const QString& field) { return inspector->findChild<QLineEdit*>(field); }
    // The old text is selected first, so the keys replace it. The field must be one shown with a
    // line editor, as the pointer is used unchecked.
    void typeInto(const QString& field, const QString& text)
    {
        QLineEdit* e = line(field);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
};

}  // namespace

class TestRecordInspector : public QObject {
    Q_OBJECT
private slots:
    void oneLabelledEditorPerVisibleField()
    {
        InspectorFixture f;
        QCOMPARE(f.inspector->shownFields(), (QStringList{"Name", "Qty", "Price", "Day", "Done"}));
        QVERIFY(!f.inspector->findChild<QWidget*>(QStringLiteral("ID")));
        QCOMPARE(f.inspector->findChild<QLabel*>(QStringLiteral("label_Name"))->text(), QStringLiteral("名称"));
        QCOMPARE(f.line(QStringLiteral("Name"))->text(), QStringLiteral("a"));
        QCOMPARE(f.line(QStringLiteral("Qty"))->text(), QStringLiteral("1.5"));  // edit text of "0.0"
        QVERIFY(qobject_cast<QCheckBox*>(f.inspector->editor(QStringLiteral("Done"))));
        // Naming the fields sets both choice and order, and can bring in ID, which is left out by
        // default. It is then shown but cannot be edited.
        f.inspector->setFieldNames({QStringLiteral("Day"), QStringLiteral("ID")});
        QCOMPARE(f.inspector->shownFields(), (QStringList{"Day", "ID"}));
        QVERIFY(f.line(QStringLiteral("ID"))->isReadOnly());
    }

    void followsTheCurrentRecord()
    {
        InspectorFixture f;
        // Record numbers start at 1, so this is the third row, with Day 3.
        f.ds().setRecNo(3);
        QCOMPARE(f.line(QStringLiteral("Name"))->text(), QStringLiteral("c"));
        // A change made elsewhere (a grid, code) shows at once.
        QVERIFY(f.ds().setValue(QStringLiteral("Day"), 30));
        QCOMPARE(f.line(QStringLiteral("Day"))->text(), QStringLiteral("30"));
        // Gives up the 30 set above; the editor has to return to the stored 3.
        f.ds().cancel();
        QCOMPARE(f.line(QStringLiteral("Day"))->text(), QStringLiteral("3"));
        f.ds().close();
        QVERIFY(f.line(QStringLiteral("Day"))->text().isEmpty() || f.inspector->shownFields().isEmpty());
    }

    void typingEditsTheRecord()
    {
        InspectorFixture f;
        QVERIFY(uitest::showAndFocus(&f.window, f.outside));
        f.typeInto(QStringLiteral("Name"), QStringLiteral("xin"));
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        // The value has arrived while the focus is still in the editor, so leaving it is not
        // needed.
        QCOMPARE(f.ds().value(QStringLiteral("Name")).toString(), QStringLiteral("xin"));
        QCOMPARE(f.line(QStringLiteral("Name"))->text(), QStringLiteral("xin"));
        f.typeInto(QStringLiteral("Qty"), QStringLiteral("2.5"));
        QCOMPARE(f.ds().value(QStringLiteral("Qty")).toDouble(), 2.5);
        auto* done = qobject_cast<QCheckBox*>(f.inspector->editor(QStringLiteral("Done")));
        // Clicks near the left edge, where the box itself is, as the editor may be much wider than
        // its box.
        QTest::mouseClick(done, Qt::LeftButton, {}, QPoint(6, done->height() / 2));
        QCOMPARE(f.ds().value(QStringLiteral("Done")).toBool(), true);
        uitest::key(Qt::Key_F11);  // save
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        // Joins three fields into one text, so a single read shows that all of them were saved;
        // Done is stored as 1.
        QCOMPARE(pwtest::scalar(f.table.db(),
                                QStringLiteral("SELECT Name || '/' || Qty || '/' || Done FROM TItem WHERE ID=1"))
                     .toString(),
                 QStringLiteral("xin/2.5/1"));
    }

    void badNumberIsRefusedWithAMessage()
    {
        InspectorFixture f;
        QVERIFY(uitest::showAndFocus(&f.window, f.outside));
        f.typeInto(QStringLiteral("Qty"), QStringLiteral("abc"));
        // Typing alone starts the edit, even when the text is no number; the value stays at 1.5
        // until the text is taken.
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        // A post from the navigator first takes the text: refused, nothing saved.
        DbNavigator nav;
        // The navigator is given the data set and not the inspector, so the pending text has to be
        // fetched by way of the data set. The focus does not move here, so leaving the editor
        // cannot be what takes it.
        nav.setDataSet(&f.ds());
        nav.trigger(DbNavigator::Post);
        QCOMPARE(f.prompter.messages().size(), 1);
        QVERIFY(f.prompter.messages().first().contains(QStringLiteral("不是有效的数值")));
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QCOMPARE(f.ds().value(QStringLiteral("Qty")).toDouble(), 1.5);
        QCOMPARE(f.line(QStringLiteral("Qty"))->text(), QStringLiteral("1.5"));
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=1")).toDouble(), 1.5);
        // Leaving the editor with bad text says so once as well.
        f.typeInto(QStringLiteral("Day"), QStringLiteral("x"));
        f.outside->setFocus();
        QCOMPARE(f.prompter.messages().size(), 2);
        QCOMPARE(f.line(QStringLiteral("Day"))->text(), QStringLiteral("1"));
    }

    void readOnlyDataSetCannotBeTypedInto()
    {
        InspectorFixture f;
        f.ds().setReadOnly(true);
        // Handed over again after the flag is set, so the editors are set up for a read-only data
        // set. A check box has no read-only mode, so it is disabled instead.
        f.inspector->setDataSet(&f.ds());
        QVERIFY(f.line(QStringLiteral("Name"))->isReadOnly());
        QVERIFY(!f.inspector->editor(QStringLiteral("Done"))->isEnabled());
    }

    void fontAndEntered()
    {
        InspectorFixture f;
        QSignalSpy spy(f.inspector, &RecordInspector::entered);
        QVERIFY(uitest::showAndFocus(&f.window, f.outside));
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(14);
        // Set after the editors exist, so it has to reach labels and editors already made.
        f.inspector->setFont(font);
        QCOMPARE(f.inspector->findChild<QLabel*>(QStringLiteral("label_Day"))->font().pixelSize(), 14);
        QCOMPARE(f.line(QStringLiteral("Day"))->font().pixelSize(), 14);
        // Showing the window with the focus outside is no entry.
        QCOMPARE(spy.count(), 0);
        f.line(QStringLiteral("Name"))->setFocus();
        QCOMPARE(spy.count(), 1);
        f.line(QStringLiteral("Day"))->setFocus();  // moving inside is not entering again
        QCOMPARE(spy.count(), 1);
    }

    void f9InsertsAndNewRecordIsEditable()
    {
        InspectorFixture f;
        QVERIFY(uitest::showAndFocus(&f.window, f.outside));
        f.line(QStringLiteral("Name"))->setFocus();
        // Pressed with the focus in an editor of the inspector, which is where a user would be
        // when adding a record.
        uitest::key(Qt::Key_F9);
        QCOMPARE(f.ds().state(), DataSet::State::Insert);
        QVERIFY(f.line(QStringLiteral("Name"))->text().isEmpty());
        f.typeInto(QStringLiteral("Name"), QStringLiteral("d"));
        uitest::key(Qt::Key_F11);
        // A count of exactly 1 also rules out a row saved twice.
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT COUNT(*) FROM TItem WHERE Name='d'")).toInt(), 1);
    }
};

QTEST_MAIN(TestRecordInspector)
#include "TestRecordInspector.moc"
