// The record engine on small tables of its own: states and handlers around saving, key-only writes,
// lookup and calculated fields, filter and navigation, refresh, display formats, and the item model.
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <iterator>

#include "TestSql.h"
#include "store/DatabaseError.h"
#include "store/DataSet.h"

using pw::DataSet;
using pw::Field;
using State = pw::DataSet::State;
using pwtest::exec;
using pwtest::scalar;

// Drives DataSet against throwaway SQLite files and checks two sides of an operation: what the
// data set reports (state, record number, values, signals, last error) and what SQL on the same
// connection finds in the table. Qt Test calls init() before and cleanup() after a test function,
// and again around a data row, so the slots can run alone or in any order. They share m_db, which
// init() points at a fresh file with the same two tables. Tests that need rows call addItems()
// before opening the data set, because open() is what reads them. The format tests work on a bare
// Field and leave the database untouched.
class TestDataSet : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the files of one run collect here and are removed
    // together when it is destroyed.
    QTemporaryDir m_dir;
    // Holds the connection of the running test only; init() assigns it and cleanup() must let go
    // of it before the connection can be removed.
    QSqlDatabase m_db;
    // Numbers the connections and files: the first test gets "ds1" and "ds1.db", the next "ds2".
    // Without it a test would reopen the tables and rows of the one before.
    int m_serial = 0;

    // Items ordered by name: A(qty 1, group 1), B(2, 1), C(3, 2), D(4, 2), E(5, null).
    void addItems()
    {
        const char* names[] = {"A", "B", "C", "D", "E"};
        for (int i = 0; i < 5; ++i) {
            // In a fresh table the keys come out as 1 to 5, so key order, name order and quantity
            // order agree. Enabled and Stamp are left out on purpose of the column default and the
            // trigger, and E's null group gives the lookup test a row without a match.
            exec(m_db, "insert into TItem (Name, Qty, GroupID) values (?, ?, ?)",
                 {QString::fromLatin1(names[i]), double(i + 1),
                  i < 2   ? QVariant(1)
                  : i < 4 ? QVariant(2)
                          : QVariant()});
        }
    }

    // Returns the data set closed, so a test can still attach handlers, lookup fields or a filter
    // before open(). The caller owns it. The two empty arguments stand where a where clause and
    // its parameters can go, as in afterPostMayReopen(). Pass another order when names are not
    // unique.
    std::unique_ptr<DataSet> items(const QString& order = QStringLiteral("Name"))
    {
        auto ds = std::make_unique<DataSet>(m_db);
        ds->setTable("TItem", "ItemID", {}, {}, order);
        return ds;
    }

private Q_SLOTS:
    // A failing QVERIFY in here makes Qt Test skip the test function, so no test runs on a
    // half-built database.
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString name = QStringLiteral("ds%1").arg(++m_serial);
        m_db = QSqlDatabase::addDatabase("QSQLITE", name);
        m_db.setDatabaseName(m_dir.filePath(name + ".db"));
        QVERIFY(m_db.open());
        // SQLite then does not wait for the disk on a commit. That could lose data in a power cut,
        // which does not matter for files thrown away after the run.
        exec(m_db, "pragma synchronous = off");
        exec(m_db, "create table TGroup (GroupID integer primary key autoincrement, GroupName text collate nocase)");
        // The length check is the one constraint a test can break by typing, so the database error
        // tests depend on it. The column named 1 has to be quoted in SQL: unquoted it would be the
        // number one.
        exec(m_db, "create table TItem (ItemID integer primary key autoincrement,"
                   " Name text collate nocase check (length(Name) <= 10),"
                   " Qty real, GroupID integer, Enabled boolean default 1, \"1\" real, \"Day\" integer,"
                   " Stamp text)");
        // Stamp is filled after the insert has been made, so its value is never among those sent.
        // Only reading the row back can show it: ItemID 6 gets 'new6'.
        exec(m_db, "create trigger TItemStamp after insert on TItem begin"
                   " update TItem set Stamp = 'new' || new.ItemID where ItemID = new.ItemID; end");
        // These get the keys 1 and 2, which addItems() uses as GroupID.
        exec(m_db, "insert into TGroup (GroupName) values ('一车间'), ('二车间')");
    }

    // The order matters. The name must be read while m_db still refers to the connection, and m_db
    // must be replaced by an empty handle before removeDatabase(), since Qt warns about a
    // connection that is still in use. The data sets are locals of the tests and are already
    // destroyed here.
    void cleanup()
    {
        const QString name = m_db.connectionName();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // Follows a new record through its handlers, its place among the rows and the values the
    // database adds to it, then the ways a new record can fail to come about.
    void statesAndNewKey()
    {
        addItems();
        auto ds = items();
        QCOMPARE(ds->state(), State::Inactive);
        QVERIFY(ds->open());
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(ds->recordCount(), 5);
        QCOMPARE(ds->recNo(), 1);

        QStringList events;
        ds->beforeInsert = [&](DataSet&) {
            events << "beforeInsert";
            return true;
        };
        // Runs when the record is already in Insert state, so the handler can set values as a user
        // would; the 7 is still there after insert() returns.
        ds->afterInsert = [&](DataSet& d) {
            events << "afterInsert";
            d.setValue("Qty", 7);
        };
        ds->beforePost = [&](DataSet&) {
            events << "beforePost";
            return true;
        };
        // Reads the key inside the handler, so the expected event text only matches if the new
        // ItemID is known before afterPost is called.
        ds->afterPost = [&](DataSet& d) { events << "afterPost:" + d.value("ItemID").toString(); };

        // Record 3 is C. The new record takes number 3 and pushes C to 4; valueAt() counts from 0,
        // so after the save they are found at 2 and 3. Saving does not sort the new name into its
        // place.
        ds->setRecNo(3);
        QVERIFY(ds->insert());
        QCOMPARE(ds->state(), State::Insert);
        QCOMPARE(ds->recordCount(), 6);
        QCOMPARE(ds->recNo(), 3);  // before the record that was current
        QVERIFY(ds->value("Name").isNull());
        QCOMPARE(ds->value("Qty").toDouble(), 7.0);
        QVERIFY(ds->setValue("Name", "新款"));
        QVERIFY(ds->post());
        QCOMPARE(ds->state(), State::Browse);

        const qlonglong id = ds->value("ItemID").toLongLong();
        // The key is assigned by autoincrement and only grows, so the largest key in the table
        // belongs to the row just written.
        QCOMPARE(id, scalar(m_db, "select max(ItemID) from TItem").toLongLong());
        QCOMPARE(events,
                 QStringList({"beforeInsert", "afterInsert", "beforePost", "afterPost:" + QString::number(id)}));
        // Default and trigger values are read back after the write.
        QCOMPARE(ds->value("Enabled").toInt(), 1);
        // Shows that the row was read again after the trigger ran, not just completed with the new
        // key.
        QCOMPARE(ds->value("Stamp").toString(), "new" + QString::number(id));
        QCOMPARE(ds->valueAt(2, "Name").toString(), QString("新款"));
        QCOMPARE(ds->valueAt(3, "Name").toString(), QString("C"));

        // beforeInsert can refuse.
        ds->beforeInsert = [](DataSet&) { return false; };
        // A refusal must leave no trace: no added row and no change of state.
        QVERIFY(!ds->append());
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(ds->recordCount(), 6);

        // A new record cancelled disappears; the record count is back.
        ds->beforeInsert = nullptr;
        ds->afterInsert = nullptr;
        QVERIFY(ds->append());
        // append() puts the record after the last one, so with six rows it is number 7, unlike
        // insert() above.
        QCOMPARE(ds->recNo(), 7);
        ds->cancel();
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(ds->recordCount(), 6);
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 6);

        // Edit on an empty data set starts a new record.
        exec(m_db, "delete from TItem");
        QVERIFY(ds->refresh());
        QVERIFY(ds->isEmpty());
        // Record numbers start at 1, so 0 means that there is no current record.
        QCOMPARE(ds->recNo(), 0);
        QVERIFY(ds->setValue("Name", "X"));
        QCOMPARE(ds->state(), State::Insert);
        QVERIFY(ds->post());
        QCOMPARE(scalar(m_db, "select Name from TItem").toString(), QString("X"));
    }

    // A beforePost that returns false is a decision of the screen, not an error. The record stays
    // as typed and in its state, and the user can correct it and post again.
    void beforePostAbandonKeepsEditing()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        // A null name also turns into an empty string, so the new record below, where only Qty is
        // set, is refused just like a name that was cleared.
        ds->beforePost = [](DataSet& d) { return !d.value("Name").toString().isEmpty(); };
        bool afterPostRan = false;
        ds->afterPost = [&](DataSet&) { afterPostRan = true; };
        QSignalSpy errors(ds.get(), &DataSet::errorOccurred);

        QVERIFY(ds->append());
        QVERIFY(ds->setValue("Qty", 9.5));
        QVERIFY(!ds->post());
        QCOMPARE(ds->state(), State::Insert);
        // The handler is expected to have told the user itself; an error text or signal here would
        // produce a second message.
        QVERIFY(ds->lastError().isEmpty());
        QCOMPARE(ds->value("Qty").toDouble(), 9.5);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!afterPostRan);
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 5);

        // The same in edit state; the typed value stays and nothing reaches the table.
        ds->cancel();
        ds->first();
        // setValue() in Browse state starts the edit by itself, so no edit() call is needed before
        // it.
        QVERIFY(ds->setValue("Name", ""));
        QVERIFY(!ds->post());
        QCOMPARE(ds->state(), State::Edit);
        QCOMPARE(ds->value("Name").toString(), QString(""));
        // Finds the row by quantity because the name is the value in question.
        QCOMPARE(scalar(m_db, "select Name from TItem where Qty = 1").toString(), QString("A"));
        // Moving away is refused too: the record would have to be saved first.
        ds->next();
        QCOMPARE(ds->recNo(), 1);
        QCOMPARE(ds->state(), State::Edit);
        // Re-reading has to save the pending change first, so the same handler blocks it and the
        // rows are not replaced under the user.
        QVERIFY(!ds->refresh());
        QCOMPARE(ds->state(), State::Edit);
        // Corrected, it saves.
        QVERIFY(ds->setValue("Name", "A2"));
        QVERIFY(ds->post());
        QVERIFY(afterPostRan);
        QCOMPARE(scalar(m_db, "select Name from TItem where Qty = 1").toString(), QString("A2"));
    }

    // Covers a refusal that comes from the database during the write, in contrast to one from a
    // handler: here there is an error text, an error kind and a signal, and still nothing typed is
    // lost.
    void databaseErrorKeepsTypedValues()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        QSignalSpy errors(ds.get(), &DataSet::errorOccurred);
        bool afterPostRan = false;
        ds->afterPost = [&](DataSet&) { afterPostRan = true; };

        // Finds B although the text is lower case, as locate() compares without regard to case.
        QVERIFY(ds->locate("Name", "b"));
        // SQLite's length() counts characters, not bytes: these are 13, so the limit of 10 is
        // passed.
        QVERIFY(ds->setValue("Name", "名字太长了超过十个字符了吧"));
        // A valid change beside the bad one. It must not reach the table alone, which the check
        // for the old quantity 2 proves below.
        QVERIFY(ds->setValue("Qty", 42));
        QVERIFY(!ds->post());
        QCOMPARE(ds->state(), State::Edit);
        // The text names the broken rule itself, so the user can see which limit was hit. Only the
        // start is compared because more may follow.
        QVERIFY2(ds->lastError().startsWith(QStringLiteral("输入的内容不合要求（length(Name) <= 10）")),
                 qPrintable(ds->lastError()));
        QCOMPARE(ds->lastDatabaseError().kind, pw::DatabaseErrorKind::Check);
        QCOMPARE(errors.count(), 1);
        // The signal carries the same text as lastError(), so a screen may use either one.
        QCOMPARE(errors.at(0).at(0).toString(), ds->lastError());
        QCOMPARE(ds->value("Name").toString(), QString("名字太长了超过十个字符了吧"));
        QCOMPARE(ds->value("Qty").toDouble(), 42.0);
        QVERIFY(!afterPostRan);
        QCOMPARE(scalar(m_db, "select Qty from TItem where Name = 'B'").toDouble(), 2.0);
        // A refusal of the record engine's own is no database error.
        QVERIFY(!ds->setValue("Qty", "abc"));
        QVERIFY(!ds->lastError().isEmpty());
        // The kind must be reset by the engine's own refusal, otherwise the Check from the failed
        // post would still be reported for a value that never got to the database.
        QCOMPARE(ds->lastDatabaseError().kind, pw::DatabaseErrorKind::None);

        // New record: the same, and no row is left behind.
        ds->cancel();
        QVERIFY(ds->append());
        // Eleven letters, one more than allowed.
        QVERIFY(ds->setValue("Name", "ABCDEFGHIJK"));
        QVERIFY(!ds->post());
        QCOMPARE(ds->state(), State::Insert);
        QCOMPARE(ds->value("Name").toString(), QString("ABCDEFGHIJK"));
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 5);
        // The same record is corrected and posted again without another append(), and the table
        // grows by exactly one row, from 5 to 6.
        QVERIFY(ds->setValue("Name", "ABC"));
        QVERIFY(ds->post());
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 6);
    }

    // Typed text is converted to the type of the column when it is set, not when it is saved, so a
    // bad value is refused at the field and the old value stays.
    void badTypedValueIsRefused()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        QVERIFY(!ds->setValue("Qty", "abc"));
        QVERIFY(ds->lastError().contains("abc"));
        QCOMPARE(ds->value("Qty").toDouble(), 1.0);
        // GroupID is an integer column, so a fraction is refused rather than rounded or cut.
        QVERIFY(!ds->setValue("GroupID", "1.5"));
        // Blanks around a number are ignored: " 12.5 " is stored as 12.5.
        QVERIFY(ds->setValue("Qty", " 12.5 "));
        QCOMPARE(ds->value("Qty").toDouble(), 12.5);
        QVERIFY(ds->setValue("GroupID", "2"));
        QCOMPARE(ds->value("GroupID").toLongLong(), 2LL);
        QVERIFY(ds->setValue("Qty", ""));  // empty text clears a number
        QVERIFY(ds->value("Qty").isNull());
    }

    void keyOnlyWritesAndQuotedColumns()
    {
        // The two rows differ in nothing but their key. An update that looked for the old values
        // instead of the key would change both.
        exec(m_db, "insert into TItem (Name, Qty) values ('same', 1), ('same', 1)");
        // Ordered by key since the names are equal; otherwise last() could land on either row.
        auto ds = items("ItemID");
        QVERIFY(ds->open());
        QCOMPARE(ds->recordCount(), 2);
        ds->last();
        const qlonglong second = ds->value("ItemID").toLongLong();
        QVERIFY(ds->setValue("Qty", 5));
        QVERIFY(ds->setValue("1", 3.25));
        QVERIFY(ds->setValue("day", 17));  // names match without regard to case
        QVERIFY(ds->post());
        // One row still has quantity 1, so the write touched the second row only.
        QCOMPARE(scalar(m_db, "select count(*) from TItem where Qty = 1").toInt(), 1);
        QCOMPARE(scalar(m_db, "select Qty from TItem where ItemID = ?", {second}).toDouble(), 5.0);
        QCOMPARE(scalar(m_db, "select \"1\" from TItem where ItemID = ?", {second}).toDouble(), 3.25);
        QCOMPARE(scalar(m_db, "select \"Day\" from TItem where ItemID = ?", {second}).toInt(), 17);

        // Deleting by key removes only that row; the next row becomes current.
        ds->first();
        bool allow = false;
        // The flag is captured by reference, so the same handler first refuses and then, once the
        // flag is changed, lets the deletion through.
        ds->beforeDelete = [&](DataSet&) { return allow; };
        QVERIFY(!ds->remove());
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 2);
        allow = true;
        bool afterDeleteRan = false;
        ds->afterDelete = [&](DataSet&) { afterDeleteRan = true; };
        QVERIFY(ds->remove());
        QVERIFY(afterDeleteRan);
        QCOMPARE(ds->recordCount(), 1);
        QCOMPARE(ds->value("ItemID").toLongLong(), second);
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 1);
    }

    // SQLite gives a table without a declared key a hidden rowid. Used as the key name, it lets
    // twin rows be told apart, and both the update and the deletion below depend on it.
    void tableWithoutKeyIsWrittenByRowid()
    {
        exec(m_db, "create table TSheet (Employee text, Pay real, \"1\" real)");
        exec(m_db, "insert into TSheet values ('张三', 100, 1), ('张三', 100, 1)");
        DataSet ds(m_db);
        ds.setTable("TSheet", "rowid", {}, {}, "rowid");
        QVERIFY(ds.open());
        // SQLite leaves rowid out of "select *", so it has to be asked for by name; it then comes
        // first, and the checks below want it hidden and not editable.
        QCOMPARE(ds.fieldNames(), QStringList({"rowid", "Employee", "Pay", "1"}));
        QVERIFY(!ds.field("rowid").visible);
        QVERIFY(ds.field("rowid").readOnly);
        ds.last();
        QVERIFY(ds.setValue("1", 5));
        QVERIFY(ds.post());
        // The row with rowid 1 keeps its old value although it was identical in every other
        // column.
        QCOMPARE(scalar(m_db, "select count(*) from TSheet where \"1\" = 1").toInt(), 1);
        QCOMPARE(scalar(m_db, "select \"1\" from TSheet where rowid = 2").toDouble(), 5.0);
        QVERIFY(ds.append());
        QVERIFY(ds.setValue("Employee", "李四"));
        QVERIFY(ds.post());
        // SQLite takes the largest rowid plus one for a new row, so after 1 and 2 this is 3.
        QCOMPARE(ds.value("rowid").toLongLong(), 3LL);
        QVERIFY(ds.setValue("Pay", 7));  // the new row is found again by its rowid
        QVERIFY(ds.post());
        QCOMPARE(scalar(m_db, "select Pay from TSheet where Employee = '李四'").toDouble(), 7.0);
        ds.first();
        QVERIFY(ds.remove());
        QCOMPARE(scalar(m_db, "select count(*) from TSheet").toInt(), 2);
    }

    // An update that matches no row is a success for SQLite. The data set must notice this by
    // itself, or the user would believe the change was saved.
    void rowGoneFromTableIsReported()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        exec(m_db, "delete from TItem where Name = 'A'");
        QVERIFY(ds->setValue("Qty", 99));
        QVERIFY(!ds->post());
        QVERIFY(!ds->lastError().isEmpty());
        QCOMPARE(ds->state(), State::Edit);
        QCOMPARE(ds->value("Qty").toDouble(), 99.0);
    }

    // A data set from a free select can be written only after it is told which table and key its
    // rows belong to. Also checks how expression columns get their types and how a bad select
    // fails.
    void selectWithUpdateTable()
    {
        addItems();
        DataSet ro(m_db);
        ro.setQuery("select * from TItem where GroupID = ? order by Name", {2});
        QVERIFY(ro.open());
        QCOMPARE(ro.recordCount(), 2);
        // No update table was given, so each way to start a change is refused, though the select
        // reads one plain table.
        QVERIFY(ro.isReadOnly());
        QVERIFY(!ro.edit());
        QVERIFY(!ro.setValue("Qty", 1));
        QVERIFY(!ro.append());

        DataSet rw(m_db);
        // ItemID has to be among the selected columns, because the written row is found by it. Big
        // is computed and exists only in the result.
        rw.setQuery("select ItemID, Name, Qty, Qty * 10 as Big from TItem where GroupID = ? order by Name", {2});
        rw.setUpdateTable("TItem", "ItemID");
        QVERIFY(rw.open());
        QVERIFY(!rw.isReadOnly());
        QVERIFY(rw.setValue("Qty", 30));
        QVERIFY(rw.post());
        QCOMPARE(scalar(m_db, "select Qty from TItem where Name = 'C'").toDouble(), 30.0);
        QVERIFY(rw.append());
        QVERIFY(rw.setValue("Name", "Q"));
        QVERIFY(rw.setValue("Big", 1));  // not a column of the table: not written
        QVERIFY(rw.post());
        // The new key is read back here too, so the record can be found and changed again.
        QVERIFY(!rw.value("ItemID").isNull());
        QCOMPARE(scalar(m_db, "select Name from TItem where ItemID = ?", {rw.value("ItemID")}).toString(),
                 QString("Q"));

        // Expression columns take the type of their values, also when the first open found no rows.
        DataSet expr(m_db);
        // Group 99 has no rows, so this open gives no value from which the type of Total could be
        // taken.
        expr.setQuery("select GroupID, sum(Qty) as Total from TItem where GroupID = ? group by GroupID", {99});
        QVERIFY(expr.open());
        QCOMPARE(expr.recordCount(), 0);
        expr.close();
        // The parameters are changed while the data set is closed and take effect at the next
        // open. Group 1 holds A and B, so the sum is 1 + 2 = 3, and the type must now be Double.
        expr.setParams({1});
        QVERIFY(expr.open());
        QCOMPARE(expr.field("Total").type, QMetaType::Double);
        QCOMPARE(expr.value("Total").toDouble(), 3.0);

        // A bad select leaves the data set closed and says why.
        DataSet bad(m_db);
        bad.setQuery("select * from NoSuchTable");
        QVERIFY(!bad.open());
        QVERIFY(!bad.isActive());
        QVERIFY(bad.lastError().contains("NoSuchTable"));
    }

    void lookupAndCalculatedFields()
    {
        addItems();
        // Declared before ds so that it is destroyed after it: ds refers to it through the pointer
        // given to addLookupField().
        DataSet groups(m_db);
        groups.setTable("TGroup", "GroupID");
        QVERIFY(groups.open());
        auto ds = items();
        // The arguments are the new field's name, the field here that holds the key, the data set
        // to search, its key field and the field to show.
        Field& gname = ds->addLookupField("GroupName", "GroupID", &groups, "GroupID", "GroupName");
        gname.label = "车间";
        ds->addCalculatedField("Money");
        // Reads a lookup field, so lookups have to be filled in before this handler runs. Rows
        // with a group count tenfold: D gives 4 * 10 = 40, while E without a group gives 5 * 1 =
        // 5.
        ds->onCalcFields = [](DataSet& d) {
            d.setCalculatedValue("Money", d.value("Qty").toDouble() * (d.value("GroupName").isNull() ? 1 : 10));
        };
        ds->field("Money").displayFormat = "0.00";
        QVERIFY(ds->open());
        // Added fields follow the table's columns, in the order in which they were added.
        QCOMPARE(ds->fieldNames().mid(ds->fieldCount() - 2), QStringList({"GroupName", "Money"}));
        QVERIFY(ds->field("Money").type == QMetaType::Double);
        QCOMPARE(ds->field("groupname").label, QString("车间"));
        Field& gid = ds->addLookupField("GroupNo", "GroupID", &groups, "GroupID", "GroupID");
        QCOMPARE(gid.type, groups.field("GroupID").type);  // takes the type of what it shows

        // Every row, not only the current one.
        QCOMPARE(ds->valueAt(0, "GroupName").toString(), QString("一车间"));
        QCOMPARE(ds->valueAt(3, "GroupName").toString(), QString("二车间"));
        // E has no group, so its lookup is null rather than an empty text, and the handler relies
        // on that.
        QVERIFY(ds->valueAt(4, "GroupName").isNull());
        QCOMPARE(ds->valueAt(3, "Money").toDouble(), 40.0);
        QCOMPARE(ds->displayTextAt(4, "Money"), QString("5.00"));
        QCOMPARE(ds->displayTextAt(1, "Money"), QString("20.00"));

        // A handler reading state of the screen: recalculate() makes every row follow it.
        double factor = 1;
        ds->addCalculatedField("Scaled");
        // factor is captured by reference and must outlive the handler. The data set cannot see it
        // change, so rows keep their old results until recalculate() is called.
        ds->onCalcFields = [&factor](DataSet& d) {
            d.setCalculatedValue("Money", d.value("Qty").toDouble() * (d.value("GroupName").isNull() ? 1 : 10));
            d.setCalculatedValue("Scaled", d.value("Qty").toDouble() * factor);
        };
        // A field and a handler may be added while the data set is open; B is already computed as
        // 2 * 1.
        QCOMPARE(ds->valueAt(1, "Scaled").toDouble(), 2.0);
        factor = -1;
        ds->recalculate();
        QCOMPARE(ds->valueAt(1, "Scaled").toDouble(), -2.0);
        QCOMPARE(ds->valueAt(1, "Money").toDouble(), 20.0);

        // Changing the key field while editing recomputes the lookup and the calculation.
        ds->last();
        QVERIFY(ds->setValue("GroupID", 1));
        QCOMPARE(ds->value("GroupName").toString(), QString("一车间"));
        QCOMPARE(ds->value("Money").toDouble(), 50.0);
        QVERIFY(!ds->setValue("GroupName", "x"));  // lookups are not set directly
        ds->cancel();
        QVERIFY(ds->value("GroupName").isNull());
        QCOMPARE(ds->value("Money").toDouble(), 5.0);

        // A changed lookup row shows in the rows that refer to it.
        QVERIFY(groups.locateKey(2));
        QVERIFY(groups.setValue("GroupName", "成型"));
        QVERIFY(groups.post());
        QCOMPARE(ds->valueAt(2, "GroupName").toString(), QString("成型"));
        QCOMPARE(groups.lookup("GroupID", 2, "GroupName").toString(), QString("成型"));
        QVERIFY(groups.lookup("GroupID", 99, "GroupName").isNull());
    }

    void filterAndNavigation()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        QVERIFY(ds->bof());
        QVERIFY(!ds->eof());
        // The handler gets values by field name, again in either case. It keeps B, C and D; A was
        // current and is now hidden, so B takes over as record 1.
        ds->setFilter(
            [](const DataSet::RowAccessor& row) { return row("Qty").toDouble() >= 2 && row("qty").toDouble() <= 4; });
        QVERIFY(ds->isFiltered());
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->recNo(), 1);
        QCOMPARE(ds->value("Name").toString(), QString("B"));
        QStringList seen;
        // The usual loop over a data set: eof() turns true only when next() tries to go beyond the
        // last row, so D is still visited. The current record then stays D, number 3, and prior()
        // goes to 2 and clears the end mark.
        for (ds->first(); !ds->eof(); ds->next()) {
            seen << ds->value("Name").toString();
        }
        QCOMPARE(seen, QStringList({"B", "C", "D"}));
        QCOMPARE(ds->recNo(), 3);
        ds->prior();
        QCOMPARE(ds->recNo(), 2);
        QVERIFY(!ds->eof());
        ds->first();
        ds->prior();
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 1);
        QVERIFY(!ds->locate("Name", "A"));  // filtered out
        // A search that finds nothing leaves the current record where it was.
        QCOMPARE(ds->recNo(), 1);
        QVERIFY(ds->locate("Name", "d"));
        QCOMPARE(ds->recNo(), 3);
        QVERIFY(ds->setRecNo(2));
        QCOMPARE(ds->value("Name").toString(), QString("C"));
        // Only three rows pass the filter, so 4 is out of range even though the table has five.
        QVERIFY(!ds->setRecNo(4));
        QCOMPARE(ds->valueAt(0, "Name").toString(), QString("B"));

        // A new record shows among the filtered rows until it is cancelled.
        QVERIFY(ds->append());
        // Its quantity is null and counts as 0 in the filter, which would reject it; the record
        // being typed is shown all the same.
        QCOMPARE(ds->recordCount(), 4);
        ds->cancel();
        QCOMPARE(ds->recordCount(), 3);

        ds->clearFilter();
        QVERIFY(!ds->isFiltered());
        QCOMPARE(ds->recordCount(), 5);
        ds->last();
        // last() sets the end mark at once, while next() arriving on the last row did not set it
        // in the loop above.
        QVERIFY(ds->eof());
        QCOMPARE(ds->recNo(), 5);
    }

    void refreshKeepsPositionByKey()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        QVERIFY(ds->locate("Name", "C"));
        const QVariant key = ds->value("ItemID");
        // Sorts before A, so C moves from number 3 to 4. The position must follow the key and not
        // the number.
        exec(m_db, "insert into TItem (Name) values ('0first')");
        int scrolls = 0;
        ds->afterScroll = [&](DataSet&) { ++scrolls; };
        QVERIFY(ds->refresh());
        QCOMPARE(ds->recordCount(), 6);
        QCOMPARE(ds->value("ItemID"), key);
        QCOMPARE(ds->recNo(), 4);
        // The number changed but the record did not, so this is no scroll and screens need not
        // reload what depends on it.
        QCOMPARE(scrolls, 0);

        // Gone: the nearest row takes its place.
        exec(m_db, "delete from TItem where ItemID = ?", {key});
        QVERIFY(ds->refresh());
        // The rows are now 0first, A, B, D, E: place 4, where C was, belongs to D. That is another
        // record, so afterScroll runs once.
        QCOMPARE(ds->recNo(), 4);
        QCOMPARE(ds->value("Name").toString(), QString("D"));
        QCOMPARE(scrolls, 1);

        // Refresh first saves a pending change.
        QVERIFY(ds->setValue("Qty", 44));
        QVERIFY(ds->refresh());
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(scalar(m_db, "select Qty from TItem where Name = 'D'").toDouble(), 44.0);

        // A failing re-read keeps the rows shown and says why.
        QSignalSpy errors(ds.get(), &DataSet::errorOccurred);
        // Takes the table away so that the select fails; it is renamed back before the next
        // statement that needs it.
        exec(m_db, "alter table TItem rename to TItemOld");
        QVERIFY(!ds->refresh());
        QCOMPARE(errors.count(), 1);
        QVERIFY(!ds->lastError().isEmpty());
        QCOMPARE(ds->recordCount(), 5);
        QCOMPARE(ds->value("Name").toString(), QString("D"));
        exec(m_db, "alter table TItemOld rename to TItem");

        // Keys given as text or as another number type find the same record.
        QVERIFY(ds->locateKey(QString::number(ds->valueAt(0, "ItemID").toLongLong())));
        QCOMPARE(ds->recNo(), 1);
        // An integer is searched in a column that holds 44 as a floating-point number.
        QVERIFY(ds->locate("Qty", 44));
        QCOMPARE(ds->value("Name").toString(), QString("D"));

        // Close discards it.
        QVERIFY(ds->setValue("Qty", 55));
        ds->close();
        QCOMPARE(ds->state(), State::Inactive);
        QCOMPARE(scalar(m_db, "select Qty from TItem where Name = 'D'").toDouble(), 44.0);
    }

    // A move with a pending change is a save followed by a move. The move happens only if the save
    // succeeds.
    void moveSavesFirst()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        QVERIFY(ds->setValue("Qty", 11));
        ds->next();
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(scalar(m_db, "select Qty from TItem where Name = 'A'").toDouble(), 11.0);

        // Going to the record one is on is no move.
        QVERIFY(ds->setValue("Qty", 12));
        // Record 2 is already current, so nothing is saved and the edit goes on.
        QVERIFY(ds->setRecNo(2));
        QCOMPARE(ds->state(), State::Edit);
        ds->cancel();

        // A failing save keeps the record current and editing.
        QVERIFY(ds->setValue("Name", "far too long a name"));
        QVERIFY(!ds->setRecNo(5));
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->state(), State::Edit);
        // E exists, but the search cannot leave the record either without saving it.
        QVERIFY(!ds->locate("Name", "E"));
        QCOMPARE(ds->recNo(), 2);
        ds->cancel();

        // A new record nobody typed into is dropped by a move, not saved; the move lands where it
        // was aimed.
        ds->last();
        QVERIFY(ds->append());
        QCOMPARE(ds->recNo(), 6);
        ds->prior();
        QCOMPARE(ds->state(), State::Browse);
        QCOMPARE(ds->recordCount(), 5);
        QCOMPARE(ds->recNo(), 5);
        QCOMPARE(scalar(m_db, "select count(*) from TItem").toInt(), 5);

        ds->setRecNo(2);
        QVERIFY(ds->insert());     // before B
        // With the new record the order is A, new, B, C, D, E, so 5 is D. Once the new record is
        // dropped D is number 4, and going to 5 after the removal would wrongly land on E.
        QVERIFY(ds->setRecNo(5));  // D in the numbering with the new record
        QCOMPARE(ds->value("Name").toString(), QString("D"));

        // Defaults of onNewRecord do not count as typing; those of afterInsert do.
        ds->onNewRecord = [](DataSet& d) { d.setValue("Qty", 1); };
        QVERIFY(ds->append());
        QVERIFY(!ds->isModified());
        // The record holds only a default, so it is dropped and the count stays 5. The next one,
        // with a name set in afterInsert, is saved by the same move and makes it 6.
        ds->first();
        QCOMPARE(ds->recordCount(), 5);
        ds->onNewRecord = nullptr;
        ds->afterInsert = [](DataSet& d) { d.setValue("Name", "Z"); };
        QVERIFY(ds->append());
        QVERIFY(ds->isModified());
        ds->first();
        QCOMPARE(ds->recordCount(), 6);
        QCOMPARE(scalar(m_db, "select count(*) from TItem where Name = 'Z'").toInt(), 1);
    }

    // Screens reload their own data set after a save (correcting a quantity, say), also when the save
    // was caused by a move or by the grid.
    void afterPostMayReopen()
    {
        addItems();
        DataSet ds(m_db);
        // Only C and D belong to group 2, so C is record 1 and the move to 2 below would be valid
        // on unchanged rows.
        ds.setTable("TItem", "ItemID", "GroupID = ?", {2}, "Name");
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 2);
        // Closes and reopens the data set while its own post() is still running, so post() must
        // not go on using the rows from before the handler.
        ds.afterPost = [this](DataSet& d) {
            exec(m_db, "update TItem set Qty = 0 where ItemID = ?", {d.value("ItemID")});
            d.close();
            QVERIFY(d.open());
        };
        QVERIFY(ds.setValue("Qty", 100));
        QVERIFY(ds.post());
        QCOMPARE(ds.state(), State::Browse);
        // 100 was saved, then set to 0 by the handler and read again; the shown value is the
        // reloaded one.
        QCOMPARE(ds.value("Qty").toDouble(), 0.0);

        QVERIFY(ds.setValue("Qty", 100));
        // The result tells the caller about the move, not about the save. The numbering may have
        // changed with the reload, so the data set stays on the first of the new rows.
        QVERIFY(!ds.setRecNo(2));  // saved, but the move is not made on the reloaded rows
        QCOMPARE(ds.state(), State::Browse);
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(scalar(m_db, "select Qty from TItem where Name = 'C'").toDouble(), 0.0);
    }

    void displayFormats_data()
    {
        // The column names must match the QFETCH names in displayFormats(), which runs once for a
        // row below.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("three decimals") << QVariant(12.5) << "0.000"
                                        << "12.500";
        QTest::newRow("one decimal rounds") << QVariant(2.26) << "0.0"
                                            << "2.3";
        // Just above one half, so the result does not depend on how an exact half is rounded.
        QTest::newRow("whole") << QVariant(2.5001) << "0"
                               << "3";
        QTest::newRow("grouping") << QVariant(1234567.891) << "#,##0.00"
                                  << "1,234,567.89";
        QTest::newRow("grouping negative") << QVariant(-1234.5) << "#,##0.00"
                                           << "-1,234.50";
        // Rounds to zero, and the minus sign must go with it instead of showing "-0.00".
        QTest::newRow("negative zero") << QVariant(-0.0001) << "0.00"
                                       << "0.00";
        QTest::newRow("integer value") << QVariant(qlonglong(7)) << "0.0"
                                       << "7.0";
        QTest::newRow("numeric text") << QVariant("3.14159") << "0.00"
                                      << "3.14";
        // A # place is filled only when there is a digit for it, so this is not "1.50".
        QTest::newRow("optional decimals") << QVariant(1.5) << "0.##"
                                           << "1.5";
        QTest::newRow("null") << QVariant() << "0.00"
                              << "";
        // The sum is stored as slightly more than 0.3; without a format the noise in the last
        // digits must not show.
        QTest::newRow("plain double") << QVariant(0.1 + 0.2) << ""
                                      << "0.3";
        QTest::newRow("plain text") << QVariant("abc") << ""
                                    << "abc";
        QTest::newRow("iso date") << QVariant("2007-03-09") << "yyyy-MM-dd"
                                  << "2007-03-09";
        QTest::newRow("date time text") << QVariant("2007-03-09 10:20:30") << "yyyy-MM-dd"
                                        << "2007-03-09";
        // In Qt's own date formats mm means minutes. Here it has to give the month, or the result
        // would read "2007-00-09".
        QTest::newRow("month as mm") << QVariant("2007-03-09") << "yyyy-mm-dd"
                                     << "2007-03-09";
        // Text that cannot be read as a date is shown unchanged, so nothing stored is hidden by
        // the format.
        QTest::newRow("not a date") << QVariant("soon") << "yyyy-MM-dd"
                                    << "soon";
        QTest::newRow("boolean as stored") << QVariant(qlonglong(1)) << ""
                                           << "1";
    }

    void displayFormats()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        Field f;
        f.displayFormat = format;
        QCOMPARE(f.format(value), text);
    }

    // Without an edit format the display format is used minus its thousands commas, so 1234.5
    // becomes "1234.50" and not "1,234.50". An edit format, once set, takes its place.
    void editTextDropsGrouping()
    {
        Field f;
        f.displayFormat = "#,##0.00";
        QCOMPARE(f.editText(1234.5), QString("1234.50"));
        f.editFormat = "0.000";
        QCOMPARE(f.editText(1234.5), QString("1234.500"));
    }

    void disabledControlsAreQuiet()
    {
        addItems();
        auto ds = items();
        QVERIFY(ds->open());
        // The spies are created after open(), so the signals of opening are not counted.
        QSignalSpy changed(ds.get(), &DataSet::recordChanged);
        QSignalSpy resets(ds.get(), &DataSet::reset);
        ds->disableControls();
        QVERIFY(ds->controlsDisabled());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(ds->append());
            QVERIFY(ds->setValue("Name", QString("N%1").arg(i)));
            QVERIFY(ds->post());
        }
        QCOMPARE(changed.count(), 0);
        ds->enableControls();
        QVERIFY(!ds->controlsDisabled());
        // Three saved records give one reset when the controls come back, so a view reloads once
        // instead of following each step.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(ds->recordCount(), 8);
    }

    // Rows are read from the driver's statement, not through QSqlQuery::value(): every kind of stored value
    // must come out as the driver gives it (type, null or not, the exact text or bytes), also where the
    // engine's own decoding of text differs from Qt's (bytes that are no valid UTF-8, the byte-order mark,
    // U+FFFF), for texts met again, and past the number of distinct texts a column remembers.
    void rowsReadAsTheDriverGivesThem()
    {
        // V has no declared type, so SQLite keeps each value in the type it is written with; a
        // typed column could convert '12' or 2.0.
        exec(m_db, "create table TValue (ID integer primary key, V)");
        const char* literals[] = {"null",
                                  "0",
                                  "42",
                                  "-7",
                                  "9223372036854775807",
                                  "-9223372036854775808",
                                  "2.5",
                                  "2.0",
                                  "-0.0",
                                  "1e300",
                                  "''",
                                  "'abc'",
                                  "'12'",
                                  "' 3 '",
                                  "'一车间'",
                                  "'一车间'",
                                  "'（甲）'",
                                  "'😀'",
                                  "'a' || char(0) || 'b'",
                                  "char(65279) || 'x'",
                                  "char(65535)",
                                  "char(65533)",
                                  "cast(x'80ff41' as text)",
                                  "cast(x'c0af' as text)",
                                  "cast(x'eda080' as text)",
                                  "cast(x'e4b8' as text)",
                                  "x'00ff'",
                                  "x''",
                                  "'abc'",
                                  "null",
                                  "''"};
        // The literals are put into the statement text instead of being bound, so SQLite itself
        // makes the value and its type.
        for (const char* v : literals) {
            exec(m_db, QStringLiteral("insert into TValue (V) values (%1)").arg(QString::fromUtf8(v)));
        }
        exec(m_db,
             "insert into TValue (V) with recursive n(i) as (select 1 union all select i + 1 from n where i < 9000)"
             " select 'n' || (i % 8500) from n");

        // The last two columns are expressions without a declared type. Joined turns V into text,
        // so numbers are also read as text, and null stays null.
        const QString sql = QStringLiteral("select ID, V, typeof(V) as T, V || '' as Joined from TValue order by ID");
        const QList<QVariantList> driver = pwtest::rows(m_db, sql);
        DataSet ds(m_db);
        ds.setQuery(sql);
        QVERIFY2(ds.open(), qPrintable(ds.lastError()));
        const QStringList names = ds.fieldNames();
        // Declared outside the loop because the count reached is compared with the data set's
        // afterwards; the check inside the loop stops at a data set with too few rows.
        int row = 0;
        for (; row < driver.size(); ++row) {
            QVERIFY(row < ds.recordCount());
            for (int c = 0; c < 4; ++c) {
                const QVariant& want = driver.at(row).at(c);
                const QVariant got = ds.valueAt(row, names.at(c));
                // Names the place of a failure, such as "11/1: abc" for row 11 and column 1, both
                // counted from 0.
                const QByteArray where =
                    QByteArray::number(row) + "/" + QByteArray::number(c) + ": " + want.toString().toUtf8();
                // The types are compared first because QVariant treats numbers of different types
                // as equal when their values agree.
                QVERIFY2(got.metaType() == want.metaType(), where.constData());
                QVERIFY2(got.isNull() == want.isNull(), where.constData());
                if (want.typeId() == QMetaType::Double) {
                    const double a = got.toDouble(), b = want.toDouble();
                    // Compares the bits, since == takes -0.0 and 0.0 for the same number.
                    QVERIFY2(std::memcmp(&a, &b, sizeof a) == 0, where.constData());
                } else if (want.typeId() == QMetaType::QByteArray) {
                    QVERIFY2(got.toByteArray() == want.toByteArray(), where.constData());
                    QVERIFY2(got.toByteArray().isNull() == want.toByteArray().isNull(), where.constData());
                } else if (want.typeId() == QMetaType::QString) {
                    QVERIFY2(got.toString() == want.toString(), where.constData());
                    // Qt treats a null and an empty string as equal, so the difference needs a
                    // check of its own; the same holds for the byte arrays above.
                    QVERIFY2(got.toString().isNull() == want.toString().isNull(), where.constData());
                } else {
                    QVERIFY2(got == want, where.constData());
                }
            }
        }
        QCOMPARE(ds.recordCount(), row);
        QCOMPARE(row, int(std::size(literals)) + 9000);
        QVERIFY(ds.locate("V", QStringLiteral("ABC")));  // text found as before, whatever the case
        // The text occurs in rows 12 and 29 of the list, and the search stops at the first one.
        QCOMPARE(ds.recNo(), 12);
    }

    // A step that fails after the first rows: the data set does not open and says why, with what the database said.
    void failingRowIsReported()
    {
        exec(m_db, "create table TValue (ID integer primary key, V integer)");
        // The smallest 64-bit integer has no positive counterpart, so abs() fails on the third row
        // after two rows have been delivered.
        exec(m_db, "insert into TValue (V) values (1), (2), (-9223372036854775807 - 1)");
        const QString sql = QStringLiteral("select ID, abs(V) as A from TValue order by ID");
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        QVERIFY(q.exec(sql));
        // Discards the rows and ends when next() returns false. The check after it proves that the
        // query started well and broke off while stepping, and q then holds the error to compare
        // with.
        while (q.next()) {
        }
        QVERIFY(q.lastError().isValid());
        DataSet ds(m_db);
        ds.setQuery(sql);
        QSignalSpy errors(&ds, &DataSet::errorOccurred);
        // The two good rows must not be shown as if they were the whole result.
        QVERIFY(!ds.open());
        QVERIFY(!ds.isActive());
        QCOMPARE(ds.lastError(), pw::DatabaseErrorText(q.lastError()));
        QVERIFY2(ds.lastError().startsWith(QStringLiteral("数太大了")), qPrintable(ds.lastError()));
        // The readable sentence comes first and the engine's own words come last, after a line
        // break, so both remain available.
        QVERIFY2(ds.lastError().endsWith(QStringLiteral("\n数据库的提示：") + pw::EngineErrorText(q.lastError())),
                 qPrintable(ds.lastError()));
        QCOMPARE(errors.count(), 1);
        QVERIFY(ds.lastError().contains("overflow"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The class is declared in a
// source file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestDataSet)
#include "TestDataSet.moc"
