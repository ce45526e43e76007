/*
 * Drives a DbNavigator over a small table and checks two directions: that its ten buttons follow
 * the state of the data set, and that its triggered commands change the data set and the stored
 * rows. Apart from the tooltip check, tests build their own ItemTable, attach its data set with
 * setDataSet and then act on the data set directly or through trigger. Results are read back from
 * the data set and, where writing matters, with SQL through the table's database handle.
 */
#include "UiFixture.h"

#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/ScriptedPrompter.h"

#include <QAction>
#include <QToolButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace pw;
using uitest::ItemTable;
using N = DbNavigator;

namespace {

// The enabled buttons as a string of ten 0/1 characters in button order.
QString states(const DbNavigator& nav)
{
    // The position in the string equals the enum value, so character 4 is insert; buttonStates
    // relies on this when it cuts the string with mid(4).
    QString s;
    for (int i = 0; i < DbNavigator::ButtonCount; ++i)
        s += nav.action(DbNavigator::Button(i))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

}  // namespace

// QTest runs the private slots as separate tests. The class has no fields, so nothing carries over
// from one to the next.
class TestDbNavigator : public QObject {
    Q_OBJECT
private slots:
    void hintsAndNames()
    {
        DbNavigator nav;
        const QStringList hints{"第一个记录", "前一个记录", "下一个记录", "最后一个记录", "插记录",
                                "删除记录",   "修改记录",   "记录存盘",   "取消修改",     "刷新"};
        // The index serves both the enum and the list, so a reordered or added button needs the
        // same change in hints.
        for (int i = 0; i < N::ButtonCount; ++i) {
            QCOMPARE(nav.action(N::Button(i))->toolTip(), hints[i]);
            QCOMPARE(nav.button(N::Button(i))->toolTip(), hints[i]);
        }
        QCOMPARE(nav.action(N::Post)->objectName(), QStringLiteral("navPost"));
    }

    // Buttons:           first prior next last insert delete edit post cancel refresh
    void buttonStates()
    {
        ItemTable t;
        DataSet& ds = *t.dataSet;
        DbNavigator nav;
        // The spy must exist before the first setDataSet, or the signal of that attach would be
        // missed.
        QSignalSpy enabled(&nav, &DbNavigator::enabledChanged);
        QVERIFY(!nav.isEnabled());
        QCOMPARE(states(nav), QStringLiteral("0000000000"));

        nav.setDataSet(&ds);
        QVERIFY(nav.isEnabled());
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(states(nav), QStringLiteral("0011111001"));  // browse on the first record
        ds.setRecNo(2);
        QCOMPARE(states(nav), QStringLiteral("1111111001"));  // middle
        ds.last();
        QCOMPARE(states(nav), QStringLiteral("1100111001"));  // last
        QVERIFY(ds.edit());
        QCOMPARE(states(nav), QStringLiteral("1100110111"));  // edit: post and cancel, no edit
        ds.cancel();
        QVERIFY(ds.append());
        // Cutting off the four move buttons leaves their state during an insert unchecked. The
        // rest reads insert 1, delete 1, edit 0, post 1, cancel 1, refresh 1.
        QCOMPARE(states(nav).mid(4), QStringLiteral("110111"));  // insert
        ds.cancel();

        ds.setReadOnly(true);
        // Attaching the same data set again makes the buttons take up the read-only flag. It must
        // not signal enabledChanged, as the count below shows.
        nav.setDataSet(&ds);
        QCOMPARE(states(nav), QStringLiteral("1100000001"));  // read-only: moves and refresh only
        ds.setReadOnly(false);

        ds.close();
        QVERIFY(!nav.isEnabled());
        QCOMPARE(states(nav), QStringLiteral("0000000000"));
        // One signal came from the first attach and one from the close; moves, edits and the
        // second attach added none.
        QCOMPARE(enabled.count(), 2);
        QVERIFY(ds.open());
        QVERIFY(nav.isEnabled());

        nav.setDataSet(nullptr);
        QVERIFY(!nav.isEnabled());
        QCOMPARE(states(nav), QStringLiteral("0000000000"));
    }

    void emptyDataSet()
    {
        ItemTable t(QList<ItemTable::Row>{});
        DbNavigator nav;
        nav.setDataSet(t.dataSet.get());
        QVERIFY(nav.isEnabled());
        // An open data set is enough to enable the navigator, even without a row to move to,
        // delete or edit.
        QCOMPARE(states(nav), QStringLiteral("0000100001"));  // only insert and refresh
    }

    void commandsActOnTheDataSet()
    {
        ItemTable t;
        DataSet& ds = *t.dataSet;
        DbNavigator nav;
        nav.setDataSet(&ds);
        nav.trigger(N::Last);
        QCOMPARE(ds.recNo(), 3);
        nav.trigger(N::Prior);
        QCOMPARE(ds.recNo(), 2);
        nav.trigger(N::First);
        QCOMPARE(ds.recNo(), 1);
        nav.trigger(N::Next);
        QCOMPARE(ds.recNo(), 2);

        nav.trigger(N::Edit);
        QCOMPARE(ds.state(), DataSet::State::Edit);
        ds.setValue(QStringLiteral("Name"), QStringLiteral("new"));
        nav.trigger(N::Post);
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT Name FROM TItem WHERE ID=2")).toString(),
                 QStringLiteral("new"));

        // A new record goes to the end of the list, not above the current one.
        nav.trigger(N::Insert);
        QCOMPARE(ds.state(), DataSet::State::Insert);
        // With three stored rows the pending record is number 4, although record 2 was current.
        // Cancel drops it and the count is 3 again.
        QCOMPARE(ds.recNo(), 4);
        nav.trigger(N::Cancel);
        QCOMPARE(ds.recordCount(), 3);
        // Sets the position explicitly, so the next step does not depend on where Cancel left it.
        ds.setRecNo(2);

        // Moving while editing saves first.
        QVERIFY(ds.setValue(QStringLiteral("Qty"), 42.0));
        // No Edit command was sent: setValue starts editing by itself. First must therefore store
        // 42 for ID 2 before it goes to record 1.
        nav.trigger(N::First);
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT Qty FROM TItem WHERE ID=2")).toDouble(), 42.0);

        // Refresh reads rows written behind the data set's back.
        pwtest::exec(t.db(), QStringLiteral("INSERT INTO TItem(Name) VALUES('z')"));
        nav.trigger(N::Refresh);
        QCOMPARE(ds.recordCount(), 4);
    }

    void deleteAsksFirst()
    {
        ItemTable t;
        DbNavigator nav;
        nav.setDataSet(t.dataSet.get());
        ScriptedPrompter sp;
        ScopedPrompter scope(&sp);
        // The answer is queued before the trigger because the question is asked while the command
        // runs.
        sp.pushAnswer(Prompter::Button::No);
        nav.trigger(N::Delete);
        QCOMPARE(t.dataSet->recordCount(), 3);
        sp.pushAnswer(Prompter::Button::Yes);
        nav.trigger(N::Delete);
        QCOMPARE(t.dataSet->recordCount(), 2);
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT COUNT(*) FROM TItem")).toInt(), 2);
        QCOMPARE(sp.count(ScriptedPrompter::Kind::Ask), 2);
        QCOMPARE(sp.calls().first().caption, QStringLiteral("警告"));
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(sp.calls().first().buttons, (QList<Prompter::Button>{Prompter::Button::Yes, Prompter::Button::No}));
    }

    void refusedSaveStaysInEditing()
    {
        ItemTable t;
        DataSet& ds = *t.dataSet;
        // Returning false from beforePost vetoes the save, so the edit stays open and the table
        // keeps "a".
        ds.beforePost = [](DataSet&) { return false; };
        DbNavigator nav;
        nav.setDataSet(&ds);
        QVERIFY(ds.setValue(QStringLiteral("Name"), QStringLiteral("zz")));
        nav.trigger(N::Post);
        QCOMPARE(ds.state(), DataSet::State::Edit);
        nav.trigger(N::Next);  // cannot leave the record either
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT Name FROM TItem WHERE ID=1")).toString(),
                 QStringLiteral("a"));
    }

    void postTakesTheTextOfAnOpenCellEditor()
    {
        ItemTable t;
        DbGrid grid;
        grid.setDataSet(t.dataSet.get());
        DbNavigator nav;
        nav.setDataSet(t.dataSet.get());
        QVERIFY(uitest::showAndFocus(&grid));
        grid.setCurrentIndex(grid.model()->index(0, 0));
        uitest::typeText(QStringLiteral("typed"));
        // No Enter was sent, so "typed" is still only in the line edit. Post has to bring it into
        // the record before saving.
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));  // still in the editor
        nav.trigger(N::Post);
        QCOMPARE(t.dataSet->state(), DataSet::State::Browse);
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT Name FROM TItem WHERE ID=1")).toString(),
                 QStringLiteral("typed"));
    }

    void destroyedDataSetDetaches()
    {
        // Held by pointer so that reset can destroy the data set while the navigator is still
        // alive.
        auto t = std::make_unique<ItemTable>();
        DbNavigator nav;
        nav.setDataSet(t->dataSet.get());
        QVERIFY(nav.isEnabled());
        t.reset();
        QCOMPARE(nav.dataSet(), nullptr);
        QVERIFY(!nav.isEnabled());
    }
};

QTEST_MAIN(TestDbNavigator)
#include "TestDbNavigator.moc"
