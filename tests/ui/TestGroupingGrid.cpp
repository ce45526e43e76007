#include "UiFixture.h"

#include "ui/GroupingGrid.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace pw;
using uitest::ItemTable;
using Kind = GroupingGrid::Line::Kind;

namespace {

// The values run Name, Qty, Price, Day, which is not the order the grid shows. Names a and b come
// on both days and the rows are unsorted, so grouping by Name or by Day has to gather rows that
// are not neighbours.
QList<ItemTable::Row> rows()
{
    return {{"b", 1.0, 10.0, 1}, {"a", 2.0, 20.0, 1}, {"b", 3.0, 30.0, 2}, {"a", 4.5, 40.0, 2}, {"c", 5.0, 50.0, 1}};
}

// Cell 1 is Day, cell 2 Qty and cell 3 Price in the checks below. Qty has only a display format
// and Price only a footer format: a Qty sum falls back on the display format (15.5), while a Price
// row shows a plain 10 and the Price sum 150.00.
QVector<DbGridColumn> columns()
{
    QVector<DbGridColumn> out;
    for (const char* f : {"Name", "Day", "Qty", "Price"}) {
        DbGridColumn c;
        c.fieldName = QString::fromLatin1(f);
        out << c;
    }
    out[2].displayFormat = QStringLiteral("0.0");
    out[3].footerFormat = QStringLiteral("0.00");
    return out;
}

// A drop as the window system delivers it: entering the widget first.
void dropOn(QWidget* target, QDropEvent& drop)
{
    // The enter event repeats the position, actions, data and buttons of the drop, so the target
    // judges the same drag both times. A failed QVERIFY returns from this helper only; the calling
    // test runs on.
    QDragEnterEvent enter(drop.position().toPoint(), drop.possibleActions(), drop.mimeData(), drop.buttons(),
                          drop.modifiers());
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

// The grid is declared after the table and so destroyed before it, which keeps the data set alive
// as long as the grid shows it.
struct Fixture {
    ItemTable table{rows()};
    GroupingGrid grid;
    Fixture()
    {
        grid.setColumns(columns());
        grid.setSummaryFields({QStringLiteral("Qty"), QStringLiteral("Price")});
        grid.setDataSet(table.dataSet.get());
    }
};

}  // namespace

class TestGroupingGrid : public QObject {
    Q_OBJECT
private slots:
    void ungroupedListsEveryRow()
    {
        Fixture f;
        const auto lines = f.grid.lines();
        QCOMPARE(lines.size(), 5 + 1);
        QCOMPARE(lines[0].kind, Kind::Data);
        QCOMPARE(lines[0].cells, (QStringList{"b", "1", "1.0", "10"}));
        // The grand total closes the list.
        QCOMPARE(lines[5].kind, Kind::Footer);
        // Qty is 1 + 2 + 3 + 4.5 + 5 = 15.5. Day is not a summary field, so its cell stays empty.
        QCOMPARE(lines[5].cells, (QStringList{"合计", "", "15.5", "150.00"}));
        QCOMPARE(f.grid.headerTitles(), (QStringList{"名称", "Day", "Qty", "Price"}));
        QCOMPARE(f.grid.view()->model()->rowCount(), 6);
    }

    void oneLevelGroupsWithFooterSums()
    {
        Fixture f;
        f.grid.setGroupFields({QStringLiteral("Name")});
        const auto lines = f.grid.lines();
        // a (2 rows + footer), b (2 + footer), c (1 + footer), the grand total: groups ordered by value.
        QCOMPARE(lines.size(), 3 + 5 + 3 + 1);
        QCOMPARE(lines[0].kind, Kind::Group);
        QCOMPARE(lines[0].cells, (QStringList{"名称: a (2)", "", "6.5", "60.00"}));
        QCOMPARE(lines[1].cells.at(2), QStringLiteral("2.0"));
        QCOMPARE(lines[3].kind, Kind::Footer);
        QCOMPARE(lines[3].cells, (QStringList{"小计", "", "6.5", "60.00"}));
        QCOMPARE(lines[4].cells.first(), QStringLiteral("名称: b (2)"));
        QCOMPARE(lines.last().level, 0);
        QCOMPARE(lines.last().cells, (QStringList{"合计", "", "15.5", "150.00"}));
        // footerText() takes the path of group values, outermost first. For b the sums are 1 + 3
        // and 10 + 30.
        QCOMPARE(f.grid.footerText({QStringLiteral("b")}), QStringLiteral("Qty=4.0, Price=40.00"));
        // Top level of the tree: one item per group and the grand total; a collapsed group shows its sums.
        QTreeView* tree = f.grid.view();
        const QAbstractItemModel* m = tree->model();
        QCOMPARE(m->rowCount(), 4);
        // Two rows and the footer. The header is the parent item itself, so it is not among its
        // children as it is among lines().
        QCOMPARE(m->rowCount(m->index(0, 0)), 3);
        tree->collapseAll();
        QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("名称: b (2)"));
        QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("40.00"));
        QCOMPARE(m->index(3, 0).data().toString(), QStringLiteral("合计"));
        QCOMPARE(m->index(3, 2).data().toString(), QStringLiteral("15.5"));
    }

    void severalLevelsInTheOrderChosen()
    {
        Fixture f;
        f.grid.setGroupFields({QStringLiteral("Day"), QStringLiteral("Name")});
        const auto lines = f.grid.lines();
        QStringList groups;
        // The level is put before the caption, so one list checks both order and nesting.
        for (const auto& l : lines)
            if (l.kind == Kind::Group)
                groups << QString::number(l.level) + l.cells.first();
        QCOMPARE(groups, (QStringList{"0Day: 1 (3)", "1名称: a (1)", "1名称: b (1)", "1名称: c (1)", "0Day: 2 (2)",
                                      "1名称: a (1)", "1名称: b (1)"}));
        QCOMPARE(f.grid.footerText({QStringLiteral("2")}), QStringLiteral("Qty=7.5, Price=70.00"));
        // A value for each level picks the inner group: day 2 with name a is the single row of 4.5
        // and 40.
        QCOMPARE(f.grid.footerText({QStringLiteral("2"), QStringLiteral("a")}), QStringLiteral("Qty=4.5, Price=40.00"));
        // Before the grand total, the footer of the whole day 2 group.
        QCOMPARE(lines.at(lines.size() - 2).kind, Kind::Footer);
        // A footer's level is one above that of its header: the Day header has 0 and its footer 1,
        // which sets it apart from the grand total at 0.
        QCOMPARE(lines.at(lines.size() - 2).level, 1);
        QCOMPARE(lines.at(lines.size() - 2).cells.at(3), QStringLiteral("70.00"));
        // Each footer sits under its own group: day 1 holds its three name groups and its "小计".
        const QAbstractItemModel* m = f.grid.view()->model();
        const QModelIndex day1 = m->index(0, 0);
        QCOMPARE(m->rowCount(day1), 4);
        QCOMPARE(m->index(3, 0, day1).data().toString(), QStringLiteral("小计"));
        // Day 1 holds the prices 10, 20 and 50.
        QCOMPARE(m->index(3, 3, day1).data().toString(), QStringLiteral("80.00"));
        QCOMPARE(m->rowCount(m->index(0, 0, day1)), 2);  // name a of day 1: its row and its "小计"
        // With sums to show, a group keeps to its columns.
        QVERIFY(!f.grid.view()->isFirstColumnSpanned(0, QModelIndex()));
        QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("80.00"));
    }

    // Each name has one row, so the order of the seven headers is the sort order itself. The Latin
    // B comes after the Chinese names although its character code is the lowest.
    void groupsInPinyinOrder()
    {
        // By character code 一 (U+4E00) < 二 < 张 < 李 < 王 < 阿; by pinyin 阿 a, 二 er, 李 li, 王 wang, 一 yi, 张 zhang.
        ItemTable table{{{"张", 1.0, 1.0, 1},
                         {"一", 1.0, 1.0, 1},
                         {"阿", 1.0, 1.0, 1},
                         {"王", 1.0, 1.0, 1},
                         {"二", 1.0, 1.0, 1},
                         {"李", 1.0, 1.0, 1},
                         {"B", 1.0, 1.0, 1}}};
        GroupingGrid grid;
        grid.setColumns(columns());
        grid.setDataSet(table.dataSet.get());
        grid.setGroupFields({QStringLiteral("Name")});
        QStringList order;
        // A caption such as "名称: 阿 (1)" cut at its spaces has the name as piece 1.
        for (const auto& l : grid.lines())
            if (l.kind == Kind::Group)
                order << l.cells.first().section(QLatin1Char(' '), 1, 1);
        QCOMPARE(order, (QStringList{"阿", "二", "李", "王", "一", "张", "B"}));
    }

    void chipsAreDraggedIntoAnotherOrder()
    {
        Fixture f;
        f.grid.resize(400, 300);
        QVERIFY(uitest::showAndFocus(&f.grid));
        f.grid.setGroupFields({QStringLiteral("Day"), QStringLiteral("Name")});
        QWidget* panel = f.grid.findChild<QWidget*>(QStringLiteral("groupPanel"));
        auto* day = panel->findChild<QToolButton*>(QStringLiteral("group_Day"));
        auto* name = panel->findChild<QToolButton*>(QStringLiteral("group_Name"));
        QVERIFY(day && name);
        // The drop position is taken from the chips' geometry, so the test waits until the layout
        // has put them side by side.
        QTRY_VERIFY(name->geometry().left() > day->geometry().right());
        // Created after the first grouping, so it counts the later changes alone.
        QSignalSpy spy(&f.grid, &GroupingGrid::groupingChanged);
        // The "Day" chip dropped right of the "Name" chip: Name becomes the outer group.
        QMimeData mime;
        // The data is the bare field name. A chip and a header use the same format here; that one
        // moves and the other is added shows in the resulting list.
        mime.setData(QStringLiteral("application/x-pw-group-field"), QByteArray("Day"));
        QDropEvent drop(QPointF(name->geometry().right() + 2, 5), Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        dropOn(panel, drop);
        QCOMPARE(f.grid.groupFields(), (QStringList{"Name", "Day"}));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.grid.lines().first().cells.first(), QStringLiteral("名称: a (2)"));
        // A header dropped left of the first chip goes first; the same chip dropped where it is changes nothing.
        QMimeData qty;
        qty.setData(QStringLiteral("application/x-pw-group-field"), QByteArray("Qty"));
        QDropEvent first(QPointF(1, 5), Qt::MoveAction, &qty, Qt::LeftButton, Qt::NoModifier);
        dropOn(panel, first);
        QCOMPARE(f.grid.groupFields(), (QStringList{"Qty", "Name", "Day"}));
        // In Qty, Name, Day the field is already at index 1, so the count stays at 2, one for each
        // drop.
        f.grid.moveGroupField(QStringLiteral("name"), 1);
        QCOMPARE(spy.count(), 2);
    }

    void dropOnThePanelGroupsAndClickingUngroups()
    {
        Fixture f;
        f.grid.setPanelHint(QStringLiteral("如果要不同分组统计，只要把标题拉到上面去就可以了"));
        f.grid.resize(400, 300);
        QVERIFY(uitest::showAndFocus(&f.grid));
        QSignalSpy spy(&f.grid, &GroupingGrid::groupingChanged);
        QWidget* panel = f.grid.findChild<QWidget*>(QStringLiteral("groupPanel"));
        QVERIFY(panel);
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-pw-group-field"), QByteArray("Name"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &drop);
        QCOMPARE(f.grid.groupFields(), QStringList{QStringLiteral("Name")});
        QCOMPARE(spy.count(), 1);
        // Dropping the same header again changes nothing.
        QApplication::sendEvent(panel, &drop);
        QCOMPARE(f.grid.groupFields().size(), 1);
        auto* chip = panel->findChild<QToolButton*>(QStringLiteral("group_Name"));
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        // The wait runs the event loop, so the ungrouping may finish after the click has returned.
        QTRY_VERIFY(f.grid.groupFields().isEmpty());
        QCOMPARE(f.grid.view()->model()->rowCount(), 5 + 1);  // the rows and the grand total
    }

    // A large month: the tree formats the rows the view shows and a sample for the column widths, not every cell
    // (a month of 40,000 rows held hundreds of megabytes of cell texts); writing to a file still has every row.
    void aLargeListIsShownWithoutFormattingEveryRow()
    {
        constexpr int kRows = 5000;
        ItemTable table{QList<ItemTable::Row>{}};
        pwtest::exec(table.db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                                "i < %1) INSERT INTO TItem(Name, Qty, Price, Day, Done) "
                                                "SELECT 'n' || (i % 7), i, 1, i % 3, 0 FROM n")
                                     .arg(kRows));
        DataSet& ds = *table.dataSet;
        int calculated = 0;
        ds.addCalculatedField(QStringLiteral("Cost"));
        ds.onCalcFields = [&](DataSet& d) {
            ++calculated;
            d.setCalculatedValue(QStringLiteral("Cost"), d.value(QStringLiteral("Qty")).toDouble() * 2);
        };
        QVERIFY(ds.refresh());
        QCOMPARE(ds.recordCount(), kRows);
        QVector<DbGridColumn> cols = columns();
        DbGridColumn cost;
        cost.fieldName = QStringLiteral("Cost");
        cols << cost;
        GroupingGrid grid;
        grid.resize(500, 300);
        grid.setColumns(cols);
        grid.setSummaryFields({QStringLiteral("Qty")});
        grid.setDataSet(&ds);
        grid.setGroupFields({QStringLiteral("Name")});
        QVERIFY(uitest::showAndFocus(&grid));
        QVERIFY2(calculated < kRows / 2, qPrintable(QString::number(calculated)));

        // Every row is in the tree all the same, and a row shows the data set's values.
        const QAbstractItemModel* m = grid.view()->model();
        QCOMPARE(m->rowCount(), 7 + 1);
        const QModelIndex n0 = m->index(0, 0);
        QCOMPARE(n0.data().toString(), QStringLiteral("名称: n0 (714)"));
        QCOMPARE(m->rowCount(n0), 714 + 1);
        QCOMPARE(m->index(0, 2, n0).data().toString(), QStringLiteral("7.0"));
        QCOMPARE(m->index(0, 4, n0).data().toString(), QStringLiteral("14"));
        QCOMPARE(m->index(714, 0, n0).data().toString(), QStringLiteral("小计"));
        QCOMPARE(m->parent(m->index(3, 1, n0)), n0);
        int data = 0;
        for (const auto& l : grid.lines())
            data += l.kind == Kind::Data;
        QCOMPARE(data, kRows);
    }

    void followsTheDataSet()
    {
        Fixture f;
        f.grid.setGroupFields({QStringLiteral("Name")});
        // Record numbers start at 1, so this is the c row, the single row of its group: the Qty
        // sum goes from 5.0 to 6.0.
        f.table.dataSet->setRecNo(5);
        QVERIFY(f.table.dataSet->setValue(QStringLiteral("Qty"), 6.0));
        QVERIFY(f.table.dataSet->post());
        QCOMPARE(f.grid.footerText({QStringLiteral("c")}), QStringLiteral("Qty=6.0, Price=50.00"));
        // Written past the data set, so refresh() is needed to bring the row in. The grouping
        // stays set, and d becomes a group of its own.
        pwtest::exec(f.table.db(), QStringLiteral("INSERT INTO TItem(Name, Qty, Price, Day) VALUES('d', 1, 1, 1)"));
        QVERIFY(f.table.dataSet->refresh());
        QCOMPARE(f.grid.view()->model()->rowCount(), 4 + 1);  // four groups and the grand total
    }
};

QTEST_MAIN(TestGroupingGrid)
#include "TestGroupingGrid.moc"
