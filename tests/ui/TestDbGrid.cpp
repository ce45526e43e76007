/*
 * Drives a DbGrid over a small table and checks that the grid, its data set and the stored rows
 * agree. Keys, clicks or model calls change a cell, the data set moves between browse, edit and
 * insert states, and leaving the row saves it, after which SQL queries read back what was stored.
 * Hooks before and after a save let tests refuse or reload it, and a scripted prompter supplies
 * answers and records messages. Tests that send clicks or keys first show and focus the grid. Data
 * set record numbers start at 1 and model rows at 0, so recNo 3 is row 2.
 */
#include "UiFixture.h"

#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"

#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>

using namespace pw;
using uitest::ItemTable;

namespace {

// The order fixes the column numbers used as literals in the tests: Name 0, Qty 1, ID 2, Price 3,
// Day 4. ID is hidden but still takes a number, so Price is 3 and not 2. Moving or inserting a
// column here means changing those literals too.
QVector<DbGridColumn> itemColumns()
{
    // No title is set, so the header has to come from the field's label.
    DbGridColumn name;
    name.fieldName = QStringLiteral("Name");
    name.width = 80;
    name.footer = DbGridColumn::Footer::Text;
    name.footerText = QStringLiteral("合计");
    DbGridColumn qty;
    qty.fieldName = QStringLiteral("Qty");
    qty.title = QStringLiteral("数量");
    qty.displayFormat = QStringLiteral("0.000");
    qty.alignment = Qt::AlignRight | Qt::AlignVCenter;
    qty.footer = DbGridColumn::Footer::Sum;
    qty.footerFormat = QStringLiteral("0.00");
    // The hidden column sits between two shown ones on purpose: moving right from Qty by Enter, or
    // pasting two columns there, has to skip it and reach Price.
    DbGridColumn id;
    id.fieldName = QStringLiteral("ID");
    id.visible = false;
    // Neither title nor format is set, so this column shows the last fallback of the header, the
    // bare field name, and a sum without a footer format.
    DbGridColumn price;
    price.fieldName = QStringLiteral("Price");
    price.hasEditButton = true;
    price.footer = DbGridColumn::Footer::Sum;
    DbGridColumn day;
    day.fieldName = QStringLiteral("Day");
    day.footer = DbGridColumn::Footer::Count;
    return {name, qty, id, price, day};
}

// Members are destroyed in reverse order: the prompter's scope ends before the prompter it points
// to, and the grid goes before the table whose data set it shows. Keep the declaration order.
struct GridFixture {
    ItemTable table;
    DbGrid grid;
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};

    GridFixture()
    {
        grid.resize(500, 300);
        grid.setColumns(itemColumns());
        grid.setDataSet(table.dataSet.get());
    }
    DataSet& ds() { return *table.dataSet; }
    // Takes a 0-based row and looks the column up by field name, so tests keep working when extra
    // columns are appended. Hidden columns are found as well.
    QModelIndex index(int row, const QString& field) { return grid.model()->index(row, grid.columnIndex(field)); }
    // Returns the display text, with the column's format applied; for the text an editor would
    // start with, ask the index for Qt::EditRole instead.
    QString shown(int row, const QString& field) { return index(row, field).data().toString(); }
    // Sends a real mouse click to the viewport, because that is the widget that receives mouse
    // events in an item view. The centre of the cell hits the box of a check box column but misses
    // an edit button, which sits at the right edge.
    void clickCell(int row, const QString& field, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QRect r = grid.visualRect(index(row, field));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods, r.center());
    }
};

}  // namespace

// Each private slot is run by QTest as one test, and a slot named with _data fills the table for
// its namesake. Every test builds its own table and grid, so edits made in one do not reach the
// next. QVERIFY and QCOMPARE return from the enclosing function on failure, so inside a lambda
// they end only the lambda.
class TestDbGrid : public QObject {
    Q_OBJECT
private slots:
    void showsExactlyItsColumns()
    {
        GridFixture f;
        QAbstractItemModel* m = f.grid.model();
        QCOMPARE(m->columnCount(), 5);
        QCOMPARE(m->rowCount(), 3);
        // Column 2 is ID: it counts towards the five columns of the model and is hidden only in
        // the view.
        QVERIFY(f.grid.isColumnHidden(2));
        // Title: the column's own, else the field's label, else the field name.
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("数量"));
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Price"));
        // The column's format wins over the field's ("0.0").
        QCOMPARE(f.shown(0, QStringLiteral("Qty")), QStringLiteral("1.500"));
        QCOMPARE(f.shown(2, QStringLiteral("Name")), QStringLiteral("c"));
        QCOMPARE(f.grid.horizontalHeader()->sectionSize(0), 80);
        QCOMPARE(f.index(0, QStringLiteral("Qty")).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);
        // Columns survive a reopen (a model reset forgets hidden sections otherwise).
        QVERIFY(f.ds().refresh());
        QVERIFY(f.grid.isColumnHidden(2));
        QCOMPARE(f.grid.horizontalHeader()->sectionSize(0), 80);
    }

    // With no columns set, the grid builds them from the data set's fields. ID is missing from the
    // result, so Qty is column 1 and uses the field's own format, giving 1.5 where the fixture's
    // column gives 1.500.
    void withoutColumnsShowsTheVisibleFields()
    {
        ItemTable t;
        DbGrid grid;
        grid.setDataSet(t.dataSet.get());
        QStringList fields;
        for (const DbGridColumn& c : grid.columns())
            fields << c.fieldName;
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the list at its commas into several macro arguments.
        QCOMPARE(fields, (QStringList{"Name", "Qty", "Price", "Day", "Done"}));
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("1.5"));
        // Columns made from the fields go away with the data set, leaving neither rows nor
        // columns.
        grid.setDataSet(nullptr);
        QCOMPARE(grid.model()->rowCount(), 0);
        QVERIFY(grid.columns().isEmpty());
    }

    // Checks both directions: moving the data set moves the grid's current cell, and a click or
    // arrow key in the grid moves the data set.
    void currentRowFollowsTheDataSetBothWays()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        // Moves the data set only; the grid has to follow without being told, to row 2 for record
        // 3.
        f.ds().last();
        QCOMPARE(f.grid.currentIndex().row(), 2);
        f.clickCell(1, QStringLiteral("Qty"));
        QCOMPARE(f.ds().recNo(), 2);
        QCOMPARE(f.grid.currentFieldName(), QStringLiteral("Qty"));
        uitest::key(Qt::Key_Up);
        QCOMPARE(f.ds().recNo(), 1);
        // Moving by record number says nothing about a column, so the grid has to stay on Qty,
        // where the click put it.
        f.ds().setRecNo(3);
        QCOMPARE(f.grid.currentIndex().row(), 2);
        QCOMPARE(f.grid.currentFieldName(), QStringLiteral("Qty"));  // the column is kept
    }

    void footerSumsCountsAndTexts()
    {
        GridFixture f;
        QCOMPARE(f.grid.footerText(QStringLiteral("Name")), QStringLiteral("合计"));
        // The three quantities 1.5, 2.0 and 3.25 add up to 6.75.
        QCOMPARE(f.grid.footerText(QStringLiteral("Qty")), QStringLiteral("6.75"));  // footer format "0.00"
        QCOMPARE(f.grid.footerText(QStringLiteral("Price")), QStringLiteral("6.75"));
        QCOMPARE(f.grid.footerText(QStringLiteral("Day")), QStringLiteral("3"));
        // A column without a footer setting gives an empty text, not a zero.
        QVERIFY(f.grid.footerText(QStringLiteral("ID")).isEmpty());

        // Edit: the sum follows the typed value before and after saving.
        f.ds().setRecNo(1);
        // The value is only typed here and not yet saved, but the sum already uses it: 10 + 2.0 +
        // 3.25 = 15.25. Saving must then leave it unchanged, neither adding the row twice nor
        // falling back to the old 1.5.
        QVERIFY(f.ds().setValue(QStringLiteral("Qty"), 10.0));
        QCOMPARE(f.grid.footerText(QStringLiteral("Qty")), QStringLiteral("15.25"));
        QVERIFY(f.ds().post());
        QCOMPARE(f.grid.footerText(QStringLiteral("Qty")), QStringLiteral("15.25"));
        // Insert counts the new row at once; cancel takes it away again.
        QVERIFY(f.ds().append());
        QCOMPARE(f.grid.footerText(QStringLiteral("Day")), QStringLiteral("4"));
        f.ds().cancel();
        QCOMPARE(f.grid.footerText(QStringLiteral("Day")), QStringLiteral("3"));
        QCOMPARE(f.grid.model()->rowCount(), 3);
        // Delete.
        f.ds().setRecNo(1);
        // Removes the first record, saved as 10 above, so 15.25 drops to 5.25 and the count to 2.
        QVERIFY(f.ds().remove());
        QCOMPARE(f.grid.footerText(QStringLiteral("Qty")), QStringLiteral("5.25"));
        QCOMPARE(f.grid.footerText(QStringLiteral("Day")), QStringLiteral("2"));
        QCOMPARE(f.grid.model()->rowCount(), 2);
        // Closed data set: counts and sums are empty or zero, fixed texts stay.
        f.ds().close();
        QCOMPARE(f.grid.footerText(QStringLiteral("Name")), QStringLiteral("合计"));
        QCOMPARE(f.grid.footerText(QStringLiteral("Day")), QStringLiteral("0"));
        QCOMPARE(f.grid.model()->rowCount(), 0);
    }

    void footerTakesRoomBelowTheRows()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        QWidget* footer = f.grid.findChild<QWidget*>(QStringLiteral("footer"));
        QVERIFY(footer && footer->isVisible());
        // bottom() is the last pixel row inside the viewport, so a strictly greater top means that
        // the footer starts beneath the rows and covers none of them.
        QVERIFY(footer->geometry().top() > f.grid.viewport()->geometry().bottom());
        f.grid.setFooterVisible(false);
        QVERIFY(!footer->isVisible());
    }

    // The model alone, as a view drives it: each edit goes through the data set's states.
    void modelEditsThroughTheDataSetsStates()
    {
        GridFixture f;
        DbGridColumn done;
        done.fieldName = QStringLiteral("Done");
        // Calling setColumns again replaces the whole set while the data set stays attached. Done
        // is appended last, so the numbers of the other columns do not change.
        f.grid.setColumns(itemColumns() << done);
        QAbstractItemModel* m = f.grid.model();
        const QString qty = QStringLiteral("Qty");
        const QString name = QStringLiteral("Name");
        const QString d = QStringLiteral("Done");
        // The edit role uses the field's format and not the column's, hence 2.0 here although the
        // cell displays 2.000.
        QCOMPARE(f.index(1, qty).data(Qt::EditRole).toString(), QStringLiteral("2.0"));
        QVERIFY(!(f.index(0, QStringLiteral("ID")).flags() & Qt::ItemIsEditable));
        QVERIFY(f.index(0, qty).flags() & Qt::ItemIsEditable);

        // Editing a cell makes its row current and puts the data set into edit state.
        f.ds().beforePost = [&](DataSet& ds) { return ds.value(qty).toDouble() < 100; };
        QVERIFY(m->setData(f.index(2, qty), QStringLiteral("6.5")));
        QCOMPARE(f.ds().recNo(), 3);
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QCOMPARE(f.shown(2, qty), QStringLiteral("6.500"));
        // Another row: the first is saved on the way.
        QVERIFY(m->setData(f.index(0, qty), QStringLiteral("1.25")));
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=3")).toDouble(), 6.5);
        QCOMPARE(f.ds().recNo(), 1);
        // A refused save keeps the user on the row, with the typed value until cancelled.
        QVERIFY(m->setData(f.index(0, qty), QStringLiteral("500")));
        // The save of 500 is refused, so the move does not happen, setData returns false and row 1
        // keeps its 2.000.
        QVERIFY(!m->setData(f.index(1, qty), QStringLiteral("1")));
        QCOMPARE(f.ds().recNo(), 1);
        QCOMPARE(f.shown(0, qty), QStringLiteral("500.000"));
        QCOMPARE(f.shown(1, qty), QStringLiteral("2.000"));
        f.ds().cancel();
        // Cancel goes back to the stored 1.5. The 1.25 typed earlier is gone as well, because it
        // was never saved.
        QCOMPARE(f.shown(0, qty), QStringLiteral("1.500"));

        // Check boxes store 0 or 1.
        QVERIFY(m->setData(f.index(1, d), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QVERIFY(f.ds().post());
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT quote(Done) FROM TItem WHERE ID=2")).toString(),
                 QStringLiteral("1"));
        QCOMPARE(f.index(1, d).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // A new record appears as a row and goes away on cancel.
        QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
        QVERIFY(f.ds().append());
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 3);
        // Writing to the new row must keep the insert state; it is already the current record, so
        // nothing is saved or moved.
        QVERIFY(m->setData(f.index(3, name), QStringLiteral("new")));
        QCOMPARE(f.ds().state(), DataSet::State::Insert);
        QCOMPARE(f.shown(3, name), QStringLiteral("new"));
        f.ds().cancel();
        QCOMPARE(m->rowCount(), 3);

        // Saved by moving to another row, it stays; deleted, it goes.
        QVERIFY(f.ds().append());
        QVERIFY(m->setData(f.index(3, name), QStringLiteral("new")));
        // Writing to row 0 leaves the new record, which saves it. The row count therefore stays at
        // 4, while the a1 typed here is still pending until the post below.
        QVERIFY(m->setData(f.index(0, name), QStringLiteral("a1")));
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT COUNT(*) FROM TItem WHERE Name='new'")).toInt(),
                 1);
        QVERIFY(f.ds().post());
        f.ds().last();
        QVERIFY(f.ds().remove());
        QCOMPARE(m->rowCount(), 3);

        // A filter resets the rows; a read-only data set gives read-only cells.
        f.ds().setFilter([](const DataSet::RowAccessor& row) { return row("Qty").toDouble() > 3; });
        QCOMPARE(m->rowCount(), f.ds().recordCount());
        QCOMPARE(m->rowCount(), 1);
        f.ds().setReadOnly(true);
        QVERIFY(!(f.index(0, qty).flags() & Qt::ItemIsEditable));
        // The model itself refuses the write; it does not depend on a view having checked the item
        // flags first.
        QVERIFY(!m->setData(f.index(0, qty), QStringLiteral("1")));
        // Edits made directly through the model, including the refused ones, raise no messages of
        // the grid's own.
        QVERIFY(f.prompter.messages().isEmpty());
    }

    // Screens reload their data set after a save (correcting a quantity); the move that caused the save
    // is then not made on the reloaded rows, and the cell of the other row is not written.
    void saveThatReloadsStopsTheMove()
    {
        GridFixture f;
        // Runs after each successful save. It changes the saved row behind the data set's back and
        // then closes and reopens it, so row positions held from before the save can no longer be
        // relied on.
        f.ds().afterPost = [&](DataSet& ds) {
            pwtest::exec(f.table.db(), QStringLiteral("UPDATE TItem SET Qty = 0 WHERE ID = ?"), {ds.value("ID")});
            ds.close();
            QVERIFY(ds.open());
        };
        QAbstractItemModel* m = f.grid.model();
        QVERIFY(m->setData(f.index(0, QStringLiteral("Qty")), QStringLiteral("7")));
        // Leaving row 0 saves its 7, the hook resets it to 0 and reloads, and the pending move is
        // dropped. The result is false, record 1 stays current and shows 0.000, and the 8 is
        // written nowhere, so ID 2 keeps 2.0.
        QVERIFY(!m->setData(f.index(1, QStringLiteral("Qty")), QStringLiteral("8")));
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(f.ds().recNo(), 1);
        QCOMPARE(f.shown(0, QStringLiteral("Qty")), QStringLiteral("0.000"));
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=2")).toDouble(), 2.0);
    }

    void typingEditsAndLeavingTheRowPosts()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(0, QStringLiteral("Name"));
        // Selecting a cell must not start an edit by itself; the first typed character does.
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        uitest::typeText(QStringLiteral("xy"));
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        // The focus moving to a QLineEdit is the sign that the cell editor is open.
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        uitest::key(Qt::Key_Down);  // leaves the row: the editor commits, the record is saved
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        QCOMPARE(f.ds().recNo(), 2);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Name FROM TItem WHERE ID=1")).toString(),
                 QStringLiteral("xy"));
        QCOMPARE(f.shown(0, QStringLiteral("Name")), QStringLiteral("xy"));
    }

    // Editing has two levels, the cell and the record. Return closes the first and keeps the
    // second open; Escape with no cell editor open then drops the whole record, so 9 goes back to
    // 2.0.
    void escapeCancelsTheEditAndTheRecord()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(1, QStringLiteral("Qty"));
        uitest::typeText(QStringLiteral("9"));
        uitest::key(Qt::Key_Return);  // cell committed, record still being edited
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QCOMPARE(f.ds().value(QStringLiteral("Qty")).toDouble(), 9.0);
        uitest::key(Qt::Key_Escape);
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        QCOMPARE(f.ds().value(QStringLiteral("Qty")).toDouble(), 2.0);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=2")).toDouble(), 2.0);
    }

    // Gives one row for each kind of refusal. QTest turns the plain string literals into QString,
    // which is why the columns are declared with that type.
    void badInputIsRefusedWithAMessage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("text in a number") << "Qty"
                                          << "abc"
                                          << "不是有效的数值";
        QTest::newRow("fraction in an integer") << "Day"
                                                << "1.5"
                                                << "不是有效的整数";
        // Eleven characters, one more than the limit of ten named in the message.
        QTest::newRow("too long") << "Name"
                                  << "abcdefghijk"
                                  << "最多10个字符";
    }
    void badInputIsRefusedWithAMessage()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, messagePart);
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        // Read before typing, as the value that both the data set and the table must still hold at
        // the end.
        const QVariant before = f.ds().valueAt(0, field);
        f.clickCell(0, field);
        uitest::typeText(typed);
        // Down tries to leave the row, which first makes the editor commit. The refused text has
        // to stop the move, and exactly one message may appear, not one for the cell and another
        // for the record.
        uitest::key(Qt::Key_Down);
        QCOMPARE(f.prompter.messages().size(), 1);
        QVERIFY2(f.prompter.messages().first().contains(messagePart), qPrintable(f.prompter.messages().first()));
        // Nothing stored changed, the row is still the one being edited, and nothing was saved.
        QCOMPARE(f.ds().recNo(), 1);
        QCOMPARE(f.grid.currentIndex().row(), 0);
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QCOMPARE(f.ds().valueAt(0, field), before);
        // A column name cannot be passed as a bound value, so it is placed in the SQL text with
        // arg().
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT %1 FROM TItem WHERE ID=1").arg(field)), before);
    }

    void refusedSaveKeepsTheRow()
    {
        GridFixture f;
        // The hook shows its own message and returns false to refuse the save. The message reaches
        // the fixture's prompter, which is the current one while its scope lasts.
        f.ds().beforePost = [&](DataSet& ds) {
            if (ds.value(QStringLiteral("Name")).toString().isEmpty()) {
                Prompter::instance().message(QStringLiteral("请输入名称"));
                return false;
            }
            return true;
        };
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(2, QStringLiteral("Name"));
        uitest::key(Qt::Key_Down);  // the last row: a new record is appended
        QCOMPARE(f.ds().state(), DataSet::State::Insert);
        QCOMPARE(f.grid.model()->rowCount(), 4);
        QCOMPARE(f.grid.currentIndex().row(), 3);
        f.grid.setCurrentField(QStringLiteral("Qty"));
        // Typing a value is what makes the new record worth saving. Without it, Up would drop the
        // row silently, as untouchedNewRowDisappearsWhenLeft shows; with it, Up attempts a save
        // and the empty name refuses it.
        uitest::typeText(QStringLiteral("5"));
        uitest::key(Qt::Key_Up);
        QCOMPARE(f.prompter.messages(), QStringList{QStringLiteral("请输入名称")});
        QCOMPARE(f.ds().state(), DataSet::State::Insert);
        QCOMPARE(f.grid.currentIndex().row(), 3);
        // The fourth row exists only in the grid and the data set; the table still holds three.
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT COUNT(*) FROM TItem")).toInt(), 3);
    }

    void untouchedNewRowDisappearsWhenLeft()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(2, QStringLiteral("Name"));
        uitest::key(Qt::Key_Down);
        QCOMPARE(f.ds().state(), DataSet::State::Insert);
        uitest::key(Qt::Key_Down);  // a second Down on the untouched row appends nothing
        QCOMPARE(f.grid.model()->rowCount(), 4);
        // Leaving the untouched row cancels it instead of saving an empty record, so the grid
        // returns to record 3 and to three rows.
        uitest::key(Qt::Key_Up);
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        QCOMPARE(f.grid.model()->rowCount(), 3);
        QCOMPARE(f.ds().recNo(), 3);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT COUNT(*) FROM TItem")).toInt(), 3);
    }

    // A yes/no field is a check box, ticked for 1 and for the literal true; a click into the box or the space
    // bar toggles it like typing (editing starts, leaving the row saves 0 or 1); it never opens a text editor;
    // a read-only grid does not toggle.
    void yesNoFieldsAreCheckBoxes()
    {
        GridFixture f;
        // Both updates go straight to the table, so the data set knows of them only after the
        // refresh. Row 1 holds the number 1, row 3 the text true, and row 2 stays unticked.
        pwtest::exec(f.table.db(), QStringLiteral("UPDATE TItem SET Done = 1 WHERE ID = 1"));
        pwtest::exec(f.table.db(), QStringLiteral("UPDATE TItem SET Done = 'true' WHERE ID = 3"));
        QVERIFY(f.ds().refresh());
        DbGridColumn done;
        done.fieldName = QStringLiteral("Done");
        done.width = 60;
        f.grid.setColumns(itemColumns() << done);
        const QString d = QStringLiteral("Done");
        QCOMPARE(f.index(0, d).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(f.index(1, d).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(f.index(2, d).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(f.index(0, d).flags() & Qt::ItemIsUserCheckable);
        // The cell is checkable but not editable: without the editable flag the view opens no text
        // editor, while the box can still be toggled.
        QVERIFY(!(f.index(0, d).flags() & Qt::ItemIsEditable));
        // An invalid check state is how a model tells the view to draw no box in a cell.
        QVERIFY(!f.index(0, QStringLiteral("Name")).data(Qt::CheckStateRole).isValid());

        QVERIFY(uitest::showAndFocus(&f.grid));
        // The toggle shows at once but is only pending; the record stays in edit state until the
        // row is left.
        f.clickCell(1, d);  // the box sits in the middle of the cell
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QCOMPARE(f.index(1, d).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        uitest::key(Qt::Key_Up);  // leaving the row saves it
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT quote(Done) FROM TItem WHERE ID = 2")).toString(),
                 QStringLiteral("1"));
        uitest::key(Qt::Key_Space);             // row 1, ticked: cleared
        uitest::typeText(QStringLiteral("1"));  // no text editor on a check box
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QVERIFY(f.ds().post());
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT quote(Done) FROM TItem WHERE ID = 1")).toString(),
                 QStringLiteral("0"));

        // A click beside the box only selects the cell.
        const QRect cell = f.grid.visualRect(f.index(2, d));
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + 2, cell.center().y()));
        QCOMPARE(f.ds().recNo(), 3);
        QCOMPARE(f.ds().state(), DataSet::State::Browse);

        f.grid.setReadOnly(true);
        f.clickCell(2, d);
        uitest::key(Qt::Key_Space);
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        // The stored text is still the literal true with its quotes, so showing the cell as ticked
        // and clicking it did not rewrite it as 1.
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT quote(Done) FROM TItem WHERE ID = 3")).toString(),
                 QStringLiteral("'true'"));
    }

    // Compares two ways of stopping typed edits: mode 0 makes the grid read-only, mode 1 turns
    // automatic editing off. They differ in deletion, which only mode 1 still allows.
    void readOnlyAndNoAutoEditDoNotStartEditing()
    {
        for (int mode = 0; mode < 2; ++mode) {
            GridFixture f;
            if (mode == 0)
                f.grid.setReadOnly(true);
            else
                f.grid.setAutoEdit(false);
            QVERIFY(uitest::showAndFocus(&f.grid));
            f.clickCell(0, QStringLiteral("Name"));
            uitest::typeText(QStringLiteral("z"));
            QCOMPARE(f.ds().state(), DataSet::State::Browse);
            QCOMPARE(f.ds().value(QStringLiteral("Name")).toString(), QStringLiteral("a"));
            // The answer is queued for both modes, so in mode 0 the three remaining records cannot
            // be put down to a missing Yes.
            f.prompter.pushAnswer(Prompter::Button::Yes);
            uitest::key(Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(f.ds().recordCount(), mode == 0 ? 3 : 2);  // no-auto-edit still deletes (after asking)
            if (mode == 1) {
                // Once editing was started by a command, typing edits the cell.
                QVERIFY(f.ds().edit());
                f.clickCell(0, QStringLiteral("Name"));
                uitest::typeText(QStringLiteral("z"));
                uitest::key(Qt::Key_Return);
                QCOMPARE(f.ds().value(QStringLiteral("Name")).toString(), QStringLiteral("z"));
            }
        }
    }

    void deleteAsksFirst()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(1, QStringLiteral("Name"));
        // Answers are queued before the key is sent, since the question is asked and answered
        // while the key is being handled.
        f.prompter.pushAnswer(Prompter::Button::No);
        uitest::key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.ds().recordCount(), 3);
        f.prompter.pushAnswer(Prompter::Button::Yes);
        uitest::key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.ds().recordCount(), 2);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT COUNT(*) FROM TItem WHERE Name='b'")).toInt(), 0);
        // The record after the deleted one is current, in the grid as in the data set.
        QCOMPARE(f.ds().value(QStringLiteral("Name")).toString(), QStringLiteral("c"));
        QCOMPARE(f.grid.currentIndex().row(), f.ds().recNo() - 1);
        QCOMPARE(f.prompter.calls().first().caption, QStringLiteral("警告"));
        // Confirms that both questions took a queued answer and none fell back to a default.
        QVERIFY(!f.prompter.anyDefaulted());
    }

    void editButtonOfTheCurrentCell()
    {
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        QSignalSpy spy(&f.grid, &DbGrid::editButtonClicked);
        const QModelIndex price = f.index(1, QStringLiteral("Price"));
        const QRect cell = f.grid.visualRect(price);
        // Four pixels inside the right edge lies on the button, which takes up the end of the
        // cell.
        const QPoint buttonPos(cell.right() - 4, cell.center().y());
        // Not yet current: the first click only makes the cell current.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier, buttonPos);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(f.ds().recNo(), 2);
        // Same position as before, but now the cell is current, so the click counts as a press of
        // the button. The signal carries the field name.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier, buttonPos);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Price"));
        // The text part of the cell is not the button.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + 3, cell.center().y()));
        QCOMPARE(spy.count(), 1);
        // Ctrl+Enter, F4 and Alt+Down do the same, in the grid and in the cell's editor; a column without a
        // button does nothing.
        uitest::key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(spy.count(), 2);
        uitest::key(Qt::Key_F4);
        QCOMPARE(spy.count(), 3);
        uitest::key(Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(f.ds().recNo(), 2);  // Alt+Down did not move to the next row
        uitest::typeText(QStringLiteral("7"));
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        uitest::key(Qt::Key_F4);
        // From inside the editor the signal may arrive only after control returns to the event
        // loop, so the count is waited for instead of being compared at once.
        QTRY_COMPARE(spy.count(), 5);
        f.grid.setCurrentField(QStringLiteral("Name"));
        for (const auto& [k, m] : {std::pair{Qt::Key_Return, Qt::ControlModifier},
                                   std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}})
            uitest::key(k, m);
        // Lets any delayed signal arrive before the count is compared; otherwise a wrong press on
        // Name could slip past the check.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 5);
        QVERIFY(f.grid.currentCellGlobalRect().width() > 0);
    }

    void spreadsheetKeys()
    {
        // F2 edits the cell, Delete empties it, Ctrl+C copies it; none of them acts on a read-only grid.
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(0, QStringLiteral("Qty"));
        uitest::key(Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The editor starts from the edit text, 1.5, while the copy below takes the displayed
        // text, 1.500.
        QCOMPARE(editor->text(), QStringLiteral("1.5"));
        // The first Escape belongs to the open editor, the second to the record, so the data set
        // is back in browse state whichever of the two had an edit to drop.
        uitest::key(Qt::Key_Escape);
        uitest::key(Qt::Key_Escape);
        QCOMPARE(f.ds().state(), DataSet::State::Browse);

        uitest::key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1.500"));

        // Delete stores null and not zero, and without asking. The change is an ordinary pending
        // edit, which the Down below saves.
        uitest::key(Qt::Key_Delete);
        QCOMPARE(f.ds().state(), DataSet::State::Edit);
        QVERIFY(f.ds().value(QStringLiteral("Qty")).isNull());
        uitest::key(Qt::Key_Down);
        QVERIFY(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=1")).isNull());
        QCOMPARE(f.prompter.messages(), QStringList{});

        f.grid.setReadOnly(true);
        f.grid.setCurrentField(QStringLiteral("Qty"));
        uitest::key(Qt::Key_Delete);
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        // The Down above left the grid on the second record, so valueAt(1) is the cell that Delete
        // was aimed at.
        QCOMPARE(f.ds().valueAt(1, QStringLiteral("Qty")).toDouble(), 2.0);
    }

    // Pasting starts at the second row, so the first quantity stays 1.5 in every case and two rows
    // remain to be filled.
    void pastedColumnFillsTheRows_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QStringList>("qty");  // Qty of the three rows afterwards, in the data file
        QTest::addColumn<QString>("message");  // part of the one message expected, empty: none
        QTest::newRow("a column with CR LF") << "7\r\n8\r\n" << QStringList{"1.5", "7", "8"} << "";
        // Only two rows are left for four lines: 7 and 8 are stored, 9 and 10 are dropped, and no
        // records are appended.
        QTest::newRow("more lines than rows") << "7\n8\n9\n10" << QStringList{"1.5", "7", "8"} << "";
        QTest::newRow("two columns") << "7\t4.5\n8\t5" << QStringList{"1.5", "7", "8"} << "";
        // Lines before the bad one stay saved. 7 is stored in the second row, abc stops the paste,
        // and the third row keeps 3.25, so the 9 is not used either.
        QTest::newRow("a bad text stops there") << "7\nabc\n9" << QStringList{"1.5", "7", "3.25"} << "不是有效的数值";
        // Here the text is a valid number, but the hook refuses the record, so the stop comes from
        // the save and not from reading the text.
        QTest::newRow("a refused row stops there") << "7\n-1\n9" << QStringList{"1.5", "7", "3.25"} << "不能为负";
    }
    void pastedColumnFillsTheRows()
    {
        QFETCH(QString, clip);
        QFETCH(QStringList, qty);
        QFETCH(QString, message);
        GridFixture f;
        f.ds().beforePost = [](DataSet& ds) {
            if (ds.value(QStringLiteral("Qty")).toDouble() < 0) {
                Prompter::instance().message(QStringLiteral("数量不能为负"));
                return false;
            }
            return true;
        };
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(1, QStringLiteral("Qty"));
        QGuiApplication::clipboard()->setText(clip);
        uitest::key(Qt::Key_V, Qt::ControlModifier);
        // Nothing is left pending after a paste: the accepted rows were posted and a refused one
        // was cancelled, so no extra step is needed before reading the table.
        QCOMPARE(f.ds().state(), DataSet::State::Browse);
        QStringList stored;
        for (int id = 1; id <= 3; ++id)
            stored
                << pwtest::scalar(f.table.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=%1").arg(id)).toString();
        QCOMPARE(stored, qty);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT COUNT(*) FROM TItem")).toInt(), 3);
        if (message.isEmpty())
            QCOMPARE(f.prompter.messages(), QStringList{});
        else {
            QCOMPARE(f.prompter.messages().size(), 1);
            QVERIFY2(f.prompter.messages().first().contains(message), qPrintable(f.prompter.messages().first()));
        }
        // currentDataTag() returns a C string; comparing it with a QByteArray compares the
        // characters, not the pointers.
        if (QTest::currentDataTag() == QByteArray("two columns")) {
            // The second column went to the next shown column (the key column is hidden).
            QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Price FROM TItem WHERE ID=3")).toDouble(),
                     5.0);
        }
    }

    void editButtonCommitsTheEditorFirst()
    {
        // A picker writes into the row; text left in the cell editor must not overwrite it afterwards.
        GridFixture f;
        QVERIFY(uitest::showAndFocus(&f.grid));
        // The lambda stands for the picker and holds references to the fixture. The connection
        // ends when the grid is destroyed with that fixture, so it cannot fire later, even though
        // the test object lives on.
        connect(&f.grid, &DbGrid::editButtonClicked, this, [&](const QString&) {
            // The text in the editor must already be in the record when the signal arrives; a
            // commit after it would put 7 back over the 8 written on the next line.
            QCOMPARE(f.ds().value(QStringLiteral("Price")).toDouble(), 7.0);
            f.ds().setValue(QStringLiteral("Price"), 8.0);
        });
        f.clickCell(0, QStringLiteral("Price"));
        uitest::typeText(QStringLiteral("7"));
        uitest::key(Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(f.ds().value(QStringLiteral("Price")).toDouble(), 8.0);
        // With the editor gone, no leftover text can replace the 8 before it is saved.
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QVERIFY(f.ds().post());
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Price FROM TItem WHERE ID=1")).toDouble(), 8.0);
    }

    // The hook stripes the rows: records 1 and 3 get one background and record 2 the other, while
    // selected cells turn yellow on red. It leaves the colours alone when the data set is at its
    // end, so the position has to be set before the colours are read.
    void sharedCellColours()
    {
        GridFixture f;
        f.grid.setCellParamsHook(DBGridEh1GetCellParams);
        // Record 2 is not the end of the data, which the hook needs, and it makes row 1 with Qty
        // the selected cell checked below.
        f.ds().setRecNo(2);
        QVERIFY(!f.ds().eof());
        f.grid.setCurrentField(QStringLiteral("Qty"));
        const QColor odd(224, 215, 160), even(224, 215, 176);
        QCOMPARE(f.grid.cellParams(0, QStringLiteral("Name")).background, odd);
        QCOMPARE(f.grid.cellParams(1, QStringLiteral("Name")).background, even);
        QCOMPARE(f.grid.cellParams(2, QStringLiteral("Qty")).background, odd);
        const DbGridCell sel = f.grid.cellParams(1, QStringLiteral("Qty"));
        QVERIFY(sel.selected);
        QCOMPARE(sel.background, QColor(255, 0, 0));
        QCOMPARE(sel.foreground, QColor(255, 255, 0));
        // Whole-row selection selects every cell of the current row.
        f.grid.setRowSelect(true);
        QCOMPARE(f.grid.cellParams(1, QStringLiteral("Name")).background, QColor(255, 0, 0));
        // At the end of the data the grid's own colours stay.
        f.ds().last();
        QVERIFY(f.ds().eof());
        const DbGridCell plain = f.grid.cellParams(0, QStringLiteral("Name"));
        QCOMPARE(plain.background, f.grid.palette().color(QPalette::Base));
    }

    void cellHookSeesRowAndFieldAndColumnColours()
    {
        GridFixture f;
        QVector<DbGridColumn> cols = itemColumns();
        // Index 1 is Qty. The column's background is filled in before the hook runs, and this hook
        // touches only the foreground, so the column colour survives.
        cols[1].background = QColor(224, 215, 176);
        f.grid.setColumns(cols);
        f.grid.setCellParamsHook([](const DbGrid& g, DbGridCell& c) {
            // The row in the cell is 0-based, as valueAt() expects, so a hook can read other
            // fields of the row being painted and not just those of the current record. Day is 3
            // only in the last row.
            if (g.dataSet()->valueAt(c.row, QStringLiteral("Day")).toInt() == 3)
                c.foreground = Qt::red;
        });
        QCOMPARE(f.grid.cellParams(0, QStringLiteral("Qty")).background, QColor(224, 215, 176));
        QCOMPARE(f.grid.cellParams(2, QStringLiteral("Name")).foreground, QColor(Qt::red));
        QVERIFY(f.grid.cellParams(1, QStringLiteral("Name")).foreground != QColor(Qt::red));
    }

    void enterActsAsTab()
    {
        GridFixture f;
        f.grid.setEnterAsTab(true);
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.clickCell(0, QStringLiteral("Qty"));
        // No editor is open here, so Return only moves; the next one has to commit an editor as
        // well.
        uitest::key(Qt::Key_Return);
        QCOMPARE(f.grid.currentFieldName(), QStringLiteral("Price"));  // the hidden ID is skipped
        uitest::typeText(QStringLiteral("4"));
        uitest::key(Qt::Key_Return);  // commits the editor and moves on
        QCOMPARE(f.grid.currentFieldName(), QStringLiteral("Day"));
        QCOMPARE(f.ds().value(QStringLiteral("Price")).toDouble(), 4.0);
        // Day is the last column, so the move wraps to Name in record 2. Leaving record 1 saves
        // it, and the Price of 4 reaches the table.
        uitest::key(Qt::Key_Return);  // past the last column: first column of the next row, saving
        QCOMPARE(f.grid.currentFieldName(), QStringLiteral("Name"));
        QCOMPARE(f.ds().recNo(), 2);
        QCOMPARE(pwtest::scalar(f.table.db(), QStringLiteral("SELECT Price FROM TItem WHERE ID=1")).toDouble(), 4.0);
    }

    void enteredWhenTheGridGetsTheFocus()
    {
        GridFixture f;
        QWidget window;
        auto* other = new QLineEdit(&window);
        // A second focusable widget is needed to move the focus out of the grid, so both are
        // placed in one window.
        f.grid.setParent(&window);
        f.grid.move(0, 40);
        QSignalSpy spy(&f.grid, &DbGrid::entered);
        QVERIFY(uitest::showAndFocus(&window, other));
        QCOMPARE(spy.count(), 0);
        f.grid.setFocus();
        QCOMPARE(spy.count(), 1);
        // Moving between the grid and its own cell editor is not entering again.
        f.clickCell(0, QStringLiteral("Name"));
        uitest::typeText(QStringLiteral("q"));
        uitest::key(Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        other->setFocus();
        f.grid.setFocus();
        QCOMPARE(spy.count(), 2);
        // The window is declared after the fixture and is destroyed first, and a QWidget deletes
        // its children. The grid is a member of the fixture and not a heap object, so it has to be
        // taken out of the window before that.
        f.grid.setParent(nullptr);
    }

    void destroyedDataSetDetaches()
    {
        auto t = std::make_unique<ItemTable>();
        DbGrid grid;
        grid.setColumns(itemColumns());
        grid.setDataSet(t->dataSet.get());
        // Destroys the data set while the grid still shows it. The grid must drop its pointer and
        // empty its rows, and the count then reads 0, as with a closed data set.
        t.reset();
        QCOMPARE(grid.dataSet(), nullptr);
        QCOMPARE(grid.model()->rowCount(), 0);
        QCOMPARE(grid.footerText(QStringLiteral("Day")), QStringLiteral("0"));
    }

    void printsTitleRowsAndFooterOnPages()
    {
        QList<ItemTable::Row> rows;
        for (int i = 0; i < 200; ++i)
            rows << ItemTable::Row{QStringLiteral("r%1").arg(i), 1.0, 0.5, i};
        ItemTable t(rows);
        DbGrid grid;
        grid.setColumns(itemColumns());
        grid.setDataSet(t.dataSet.get());
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
        int pages = 0;
        {
            QPdfWriter writer(pdf);
            DbGridPrintOptions o;
            o.title = QStringLiteral("03月份工资报表");
            pages = grid.print(&writer, o);
        }
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        // Fewer rows, fewer pages; one row always gives one page.
        ItemTable small;
        // Switching the data set keeps the columns. small is declared after the grid and so is
        // destroyed first; the grid then lets go of it in the way destroyedDataSetDetaches checks.
        grid.setDataSet(small.dataSet.get());
        QPdfWriter w2(dir.filePath(QStringLiteral("small.pdf")));
        QCOMPARE(grid.print(&w2), 1);
    }
};

// Creates the QApplication that widgets need and runs the slots of the class. The moc output has
// to be included after it because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestDbGrid)
#include "TestDbGrid.moc"
