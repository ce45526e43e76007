/*
 * Checks a bar of groups with clickable items, each item carrying a code that is reported when it
 * is triggered. The first test works through the indexes that addGroup() returns and triggers
 * items by call; the second uses the mouse and keys on a group's list. Two signals run side by
 * side: itemTriggered for both items triggered, itemClicked for the one with a number as code.
 */
#include "UiFixture.h"

#include "ui/SideBar.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

using namespace pw;

class TestSideBar : public QObject {
    Q_OBJECT
private slots:
    void groupsItemsAndCodes()
    {
        SideBar bar;
        const int basic = bar.addGroup(QStringLiteral("基本数据"));
        const int sys = bar.addGroup(QStringLiteral("系统管理"));
        bar.addItem(basic, QStringLiteral("车间录入"), 0);
        bar.addItem(basic, QStringLiteral("员工录入"), 1);
        bar.addItem(basic, QString(), QString());  // an item without caption, picture or code
        bar.addItem(sys, QStringLiteral("系统管理"), 60);
        QCOMPARE(bar.groupCount(), 2);
        QCOMPARE(bar.groupCaption(1), QStringLiteral("系统管理"));
        QCOMPARE(bar.itemCount(basic), 3);
        QCOMPARE(bar.itemCaption(basic, 1), QStringLiteral("员工录入"));
        // A code given as a number is read back as text.
        QCOMPARE(bar.itemCodeText(sys, 0), QStringLiteral("60"));
        QCOMPARE(bar.currentGroup(), 0);  // the first group is open

        QSignalSpy coded(&bar, &SideBar::itemClicked);
        QSignalSpy any(&bar, &SideBar::itemTriggered);
        // The 1 reported is the item's code, which here happens to equal its index.
        bar.triggerItem(basic, 1);
        // Without a code this item adds nothing to itemClicked, so coded stays at 1 while any
        // reaches 2.
        bar.triggerItem(basic, 2);
        QCOMPARE(coded.count(), 1);
        QCOMPARE(coded.at(0).at(0).toInt(), 1);
        QCOMPARE(any.count(), 2);
        QCOMPARE(any.at(1).at(0).toString(), QString());  // the empty item reports its empty code
    }

    void mouseAndKeyboard()
    {
        SideBar bar;
        const int g = bar.addGroup(QStringLiteral("统计"));
        bar.addItem(g, QStringLiteral("计件加工校对"), 41);
        bar.addItem(g, QStringLiteral("员工产品工钱统计"), 42);
        bar.resize(120, 400);
        QListWidget* list = bar.groupList(g);
        QVERIFY(uitest::showAndFocus(&bar, list));
        QSignalSpy spy(&bar, &SideBar::itemClicked);
        // Sent to the viewport, since that is the widget in which a list view receives the mouse
        // and to which item rectangles refer.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 42);
        // The click made item 1 current, so Up leads to item 0 with code 41. Moving alone reports
        // nothing: the count reaches 2 only with Return.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), 41);
    }
};

QTEST_MAIN(TestSideBar)
#include "TestSideBar.moc"
