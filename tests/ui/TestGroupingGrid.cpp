#include "UiFixture.h"

#include "ui/GroupingGrid.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace pw;
using uitest::ItemTable;
using Kind = GroupingGrid::Line::Kind;

namespace {

QList<ItemTable::Row> rows()
{
    return {{"b", 1.0, 10.0, 1}, {"a", 2.0, 20.0, 1}, {"b", 3.0, 30.0, 2}, {"a", 4.5, 40.0, 2}, {"c", 5.0, 50.0, 1}};
}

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
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0].kind, Kind::Data);
        QCOMPARE(lines[0].cells, (QStringList{"b", "1", "1.0", "10"}));
        QCOMPARE(f.grid.headerTitles(), (QStringList{"名称", "Day", "Qty", "Price"}));
        QCOMPARE(f.grid.view()->model()->rowCount(), 5);
    }

    void oneLevelGroupsWithFooterSums()
    {
        Fixture f;
        f.grid.setGroupFields({QStringLiteral("Name")});
        const auto lines = f.grid.lines();
        // a (2 rows + footer), b (2 + footer), c (1 + footer): groups ordered by value.
        QCOMPARE(lines.size(), 3 + 5 + 3);
        QCOMPARE(lines[0].kind, Kind::Group);
        QCOMPARE(lines[0].cells.first(), QStringLiteral("名称: a (2)"));
        QCOMPARE(lines[1].cells.at(2), QStringLiteral("2.0"));
        QCOMPARE(lines[3].kind, Kind::Footer);
        QCOMPARE(lines[3].cells, (QStringList{"", "", "6.5", "60.00"}));
        QCOMPARE(lines[4].cells.first(), QStringLiteral("名称: b (2)"));
        QCOMPARE(f.grid.footerText({QStringLiteral("b")}), QStringLiteral("Qty=4.0, Price=40.00"));
        // Top level of the tree: one item per group.
        QCOMPARE(f.grid.view()->model()->rowCount(), 3);
        QCOMPARE(f.grid.view()->model()->rowCount(f.grid.view()->model()->index(0, 0)), 3);
    }

    void severalLevelsInTheOrderChosen()
    {
        Fixture f;
        f.grid.setGroupFields({QStringLiteral("Day"), QStringLiteral("Name")});
        const auto lines = f.grid.lines();
        QStringList groups;
        for (const auto& l : lines)
            if (l.kind == Kind::Group)
                groups << QString::number(l.level) + l.cells.first();
        QCOMPARE(groups, (QStringList{"0Day: 1 (3)", "1名称: a (1)", "1名称: b (1)", "1名称: c (1)", "0Day: 2 (2)",
                                      "1名称: a (1)", "1名称: b (1)"}));
        QCOMPARE(f.grid.footerText({QStringLiteral("2")}), QStringLiteral("Qty=7.5, Price=70.00"));
        QCOMPARE(f.grid.footerText({QStringLiteral("2"), QStringLiteral("a")}), QStringLiteral("Qty=4.5, Price=40.00"));
        // The last line is the footer of the whole day 2 group.
        QCOMPARE(lines.last().kind, Kind::Footer);
        QCOMPARE(lines.last().level, 1);
        QCOMPARE(lines.last().cells.at(3), QStringLiteral("70.00"));
        // Group captions span the whole line at every level; data lines keep their columns.
        const QAbstractItemModel* m = f.grid.view()->model();
        const QModelIndex day1 = m->index(0, 0);
        QVERIFY(f.grid.view()->isFirstColumnSpanned(0, QModelIndex()));
        QVERIFY(f.grid.view()->isFirstColumnSpanned(0, day1));
        QVERIFY(!f.grid.view()->isFirstColumnSpanned(0, m->index(0, 0, day1)));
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
        QTRY_VERIFY(f.grid.groupFields().isEmpty());
        QCOMPARE(f.grid.view()->model()->rowCount(), 5);
    }

    void followsTheDataSet()
    {
        Fixture f;
        f.grid.setGroupFields({QStringLiteral("Name")});
        f.table.dataSet->setRecNo(5);
        QVERIFY(f.table.dataSet->setValue(QStringLiteral("Qty"), 6.0));
        QVERIFY(f.table.dataSet->post());
        QCOMPARE(f.grid.footerText({QStringLiteral("c")}), QStringLiteral("Qty=6.0, Price=50.00"));
        pwtest::exec(f.table.db(), QStringLiteral("INSERT INTO TItem(Name, Qty, Price, Day) VALUES('d', 1, 1, 1)"));
        QVERIFY(f.table.dataSet->refresh());
        QCOMPARE(f.grid.view()->model()->rowCount(), 4);
    }
};

QTEST_MAIN(TestGroupingGrid)
#include "TestGroupingGrid.moc"
