// Style and procedure rules on a real data file: defaults and numbering before a save, the duplicate checks
// after it, the copy of another style's procedures, clearing and deleting a style with its procedures.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "FreshDataFile.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "masterdata/rules/StyleRules.h"
#include "store/DataFile.h"

using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {
// Tests the style and procedure rules directly on the database, with no screen. Each test gets a
// new data file, opened under the connection name held here, and puts in its rows with addStyle
// and addProcedure, which apply no rules of their own. It then calls a rule function and checks
// both what the function reports and which rows are left. The duplicate checks are meant to run
// after a save, so those tests store the offending row first and then call the check.
const QString Conn = QStringLiteral("style_rules");
}

// The tests share no ids: each keeps the keys of its styles and procedures in locals, because the
// rows go away with the file after every test.
class TestStyleRules : public QObject {
    Q_OBJECT

private:
    // Owns the data file behind Conn, from init() to cleanup().
    std::unique_ptr<pwtest::FreshDataFile> m_data;

    // The false tells Qt not to open the connection if it is closed, so a helper cannot quietly
    // reopen it.
    QSqlDatabase db() const { return QSqlDatabase::database(Conn, false); }

    // Returns the key of the new row. Nothing checks the name, so a test can store the same name
    // twice on purpose.
    qlonglong addStyle(const QString& name)
    {
        return insert(db(), "insert into TStyle (StyleName, Seq) values (?, 1)", {name});
    }

    // Layer, time, estimate, return price, unit count and code get fixed values that are not
    // empty, so that copyProcedures can tell a column that was copied from one that was left out.
    qlonglong addProcedure(qlonglong style, int proId, const QString& name, double price = 1.5)
    {
        return insert(db(),
                      "insert into TProcedure (StyleID, ProID, ProName, UnitPrice, ReturnPrice, Unitlayer, sec, "
                      "TestPrice, UnitNumber, py) values (?, ?, ?, ?, 0.5, 2, 30, 1.2, 3, 'code')",
                      {style, proId, name, price});
    }

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        m_data = std::make_unique<pwtest::FreshDataFile>(Conn);
        QVERIFY2(m_data->isOpen(), qPrintable(m_data->error()));
    }

    // Drops the file before the next init() opens another one under the same connection name.
    void cleanup() { m_data.reset(); }

    void styleDefaults()
    {
        // A missing quantity becomes 0. A Seq holding just a space counts as empty and becomes 1.
        pw::StyleSaveValues empty{QVariant(), QString(" ")};
        pw::ApplyStyleDefaults(empty);
        QCOMPARE(empty.totalQuantity.toDouble(), 0.0);
        QCOMPARE(empty.seq.toInt(), 1);

        pw::StyleSaveValues set{250.5, 7};
        pw::ApplyStyleDefaults(set);
        QCOMPARE(set.totalQuantity.toDouble(), 250.5);
        QCOMPARE(set.seq.toInt(), 7);

        // A Seq of 0 was given, not left empty.
        pw::StyleSaveValues zero{0, 0};
        pw::ApplyStyleDefaults(zero);
        QCOMPARE(zero.seq.toInt(), 0);
    }

    // The name holds both a quote and a percent sign, so it finds its rows only if it reaches the
    // query as a plain value.
    void duplicateStyleWarning()
    {
        const QString warning = QStringLiteral("致命错误!录入的款号出现重复!请删除或者修改!!!");
        addStyle("O'Neil 100%");
        // The style's own row is already stored and counted when the check runs: one row of that
        // name is normal, and the warning starts at two.
        QCOMPARE(pw::DuplicateStyleWarning(db(), "O'Neil 100%"), QString());
        addStyle("O'Neil 100%");
        QCOMPARE(pw::DuplicateStyleWarning(db(), "O'Neil 100%"), warning);
        QCOMPARE(pw::CountStylesNamed(db(), "O'Neil 100%"), 2);
        // A % is a character, not a wildcard.
        QCOMPARE(pw::CountStylesNamed(db(), "O'Neil %"), 0);
    }

    // The test body stores numbers 1 to 5 in the style. A new row gets the largest number in use
    // plus one, and a changed row keeps its number unless that is empty or 0.
    void procedureNumbering_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("recNo");
        // A QVariant, so that no value, empty text and a number stay three different inputs.
        QTest::addColumn<QVariant>("proId");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("deleted");  // the procedure of this number deleted first (0: none)
        QTest::newRow("new row numbered at the end, typed number ignored") << true << 0 << QVariant(3) << 6 << 0;
        QTest::newRow("new row from the library picker") << true << 0 << QVariant(42) << 6 << 0;
        QTest::newRow("new row empty") << true << 0 << QVariant() << 6 << 0;
        // With 3 gone, four rows are left. Numbering by row count would hand out 5 a second time,
        // while the largest number plus one gives 6.
        QTest::newRow("a deleted number in the middle is not given twice") << true << 0 << QVariant() << 6 << 3;
        // With 5 gone the largest is 4, so 5 comes up again.
        QTest::newRow("the last number deleted is free again") << true << 0 << QVariant() << 5 << 5;
        // For a changed row recNo stands in for the missing number: position 4 gives number 4.
        QTest::newRow("changed row with 0 takes its position") << false << 4 << QVariant(0) << 4 << 0;
        QTest::newRow("changed row empty takes its position") << false << 2 << QVariant(QString()) << 2 << 0;
        QTest::newRow("changed row keeps its number") << false << 2 << QVariant(9) << 9 << 0;
    }
    void procedureNumbering()
    {
        QFETCH(bool, isNew);
        QFETCH(int, recNo);
        QFETCH(QVariant, proId);
        QFETCH(int, expected);
        QFETCH(int, deleted);
        const qlonglong style = addStyle("S");
        const qlonglong other = addStyle("T");
        // Leaving the number out while filling gives the same rows as storing it and deleting it
        // again.
        for (int i = 1; i <= 5; ++i)
            if (i != deleted)
                addProcedure(style, i, QString("P%1").arg(i));
        // If the other style's numbers counted, its 8 would make the next number 9 and not 6.
        addProcedure(other, 1, "elsewhere");
        addProcedure(other, 8, "elsewhere too");  // another style's numbers do not count

        // Holds the number, the unit price and the unit count. The call changes v in place, so the
        // result is read from v afterwards.
        pw::ProcedureSaveValues v{proId, QVariant(), QVariant()};
        QString error;
        QVERIFY(pw::PrepareProcedureForSave(db(), style, isNew, recNo, v, &error));
        QCOMPARE(v.proId.toInt(), expected);
    }

    // An empty price becomes 0 and an empty count becomes 1, and so does a count of 0. Values that
    // were given pass through unchanged.
    void procedureDefaults_data()
    {
        QTest::addColumn<QVariant>("unitPrice");
        QTest::addColumn<QVariant>("unitNumber");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("number");
        QTest::newRow("empty") << QVariant() << QVariant() << 0.0 << 1;
        // One null and one empty QString, since Qt tells the two apart and both have to count as
        // blank.
        QTest::newRow("blank text") << QVariant(QString()) << QVariant(QString("")) << 0.0 << 1;
        QTest::newRow("zero parts") << QVariant(0.0) << QVariant(0) << 0.0 << 1;
        QTest::newRow("given") << QVariant(2.125) << QVariant(4) << 2.125 << 4;
    }
    void procedureDefaults()
    {
        QFETCH(QVariant, unitPrice);
        QFETCH(QVariant, unitNumber);
        QFETCH(double, price);
        QFETCH(int, number);
        pw::ProcedureSaveValues v{1, unitPrice, unitNumber};
        QString error;
        // Called as a changed row that already has number 1, so the numbering rule has nothing to
        // do and only the defaults are tested.
        QVERIFY(pw::PrepareProcedureForSave(db(), addStyle("S"), false, 1, v, &error));
        QCOMPARE(v.unitPrice.toDouble(), price);
        QCOMPARE(v.unitNumber.toInt(), number);
    }

    // For a row that is new, the last argument being true, undoing the save means deleting the row
    // again.
    void newDuplicateProcedureIsRemoved()
    {
        const qlonglong style = addStyle("S");
        const qlonglong other = addStyle("T");
        addProcedure(style, 1, "裁断");
        addProcedure(other, 1, "车缝");

        // The same name in another style is allowed.
        const qlonglong fine = addProcedure(other, 2, "裁断");
        // The names are compared within one style: 裁断 also exists in S, but the row being checked
        // belongs to T.
        auto r = pw::ResolveDuplicateProcedure(db(), fine, other, "裁断", true);
        QVERIFY(!r.duplicate);
        QCOMPARE(r.message, QString());
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where ProcedureID=?", {fine}).toInt(), 1);

        // A second one in the same style goes again.
        const qlonglong dup = addProcedure(style, 2, "裁断");
        // Only the row passed by its key goes. The 裁断 that was there first stays, which leaves one
        // procedure in the style.
        r = pw::ResolveDuplicateProcedure(db(), dup, style, "裁断", true);
        QVERIFY(r.duplicate);
        QVERIFY(r.undone);
        QCOMPARE(r.message, QStringLiteral("裁断已经存在!"));
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {style}).toInt(), 1);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where ProcedureID=?", {dup}).toInt(), 0);
    }

    // For a row that is not new, undoing means writing the previous values back. Deleting it would
    // leave the piece-work row pointing at nothing.
    void renamedDuplicateGetsItsValuesBack()
    {
        const qlonglong style = addStyle("S");
        addProcedure(style, 1, "裁断");
        const qlonglong changed = addProcedure(style, 2, "车缝", 2.5);
        // A piece-work row points at the changed procedure: it must survive.
        exec(db(),
             "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) values (1, ?, ?, 3, "
             "'2001-10', 1)",
             {style, changed});

        // Three entries are awkward on purpose. The foreign key value 999 must not reach the row,
        // and neither the lower-case unitnumber nor a column the table lacks may make the undo
        // fail.
        const QVariantMap previous{{"ProcedureID", 999}, {"ProName", "车缝"}, {"UnitPrice", 2.5},
                                   {"ProID", 2},         {"unitnumber", 3},   {"NoSuchColumn", "x"}};
        // Stands for the save that has already happened: the row now has the duplicate name, price
        // 9 and number 7.
        exec(db(), "update TProcedure set ProName='裁断', UnitPrice=9, ProID=7 where ProcedureID=?", {changed});

        const auto r = pw::ResolveDuplicateProcedure(db(), changed, style, "裁断", false, previous);
        QVERIFY(r.duplicate);
        QVERIFY2(r.undone, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("裁断已经存在!"));
        // Still found under its old ProcedureID, so the 999 was not written.
        QCOMPARE(scalar(db(), "select ProName from TProcedure where ProcedureID=?", {changed}).toString(),
                 QStringLiteral("车缝"));
        // The price goes from 9 back to 2.5 as well, and the number below from 7 to 2: the whole
        // edit is undone and not just the name.
        QCOMPARE(scalar(db(), "select UnitPrice from TProcedure where ProcedureID=?", {changed}).toDouble(), 2.5);
        QCOMPARE(scalar(db(), "select ProID from TProcedure where ProcedureID=?", {changed}).toInt(), 2);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {style}).toInt(), 2);
        QCOMPARE(scalar(db(), "select count(*) from TTaskList where ProcedureID=?", {changed}).toInt(), 1);
    }

    void unrenamedRowKeepsItsEdit()
    {
        // Two rows already shared a name (e.g. copied in); changing the price of one is not undone.
        const qlonglong style = addStyle("S");
        addProcedure(style, 1, "裁断");
        const qlonglong row = addProcedure(style, 2, "裁断", 1.0);
        exec(db(), "update TProcedure set UnitPrice=4 where ProcedureID=?", {row});
        // The previous name equals the present one, so this edit did not cause the duplicate. It
        // is reported, but the price stays at 4; an undo would have set it back to 1.
        const auto r =
            pw::ResolveDuplicateProcedure(db(), row, style, "裁断", false, {{"ProName", "裁断"}, {"UnitPrice", 1.0}});
        QVERIFY(r.duplicate);
        QVERIFY(!r.undone);
        QCOMPARE(scalar(db(), "select UnitPrice from TProcedure where ProcedureID=?", {row}).toDouble(), 4.0);
    }

    // The source has numbers 1 to 10 and the target 1 to 3, so 4 to 10 are copied, which makes 7
    // rows, and the target ends with 10.
    void copyProcedures()
    {
        const qlonglong source = addStyle("SRC-1");
        const qlonglong target = addStyle("DST");
        // The price equals the number, so the check below can test every copied row with
        // UnitPrice=ProID.
        for (int i = 1; i <= 10; ++i)
            addProcedure(source, i, QString("源%1").arg(i), i);
        for (int i = 1; i <= 3; ++i)
            addProcedure(target, i, QString("目标%1").arg(i));
        // Number 10 loses its unit count, to show that the copy turns an empty count into 1 while
        // the others keep their 3.
        exec(db(), "update TProcedure set UnitNumber=null where StyleID=? and ProID=10", {source});

        const auto r = pw::CopyStyleProcedures(db(), target, "SRC-1");
        QVERIFY(r.ok);
        QCOMPARE(r.copied, 7);
        QCOMPARE(r.message, QStringLiteral("复制成功笔数7"));
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {target}).toInt(), 10);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {source}).toInt(), 10);
        // The copied rows: number, name, colour, prices, codes and unit count (an empty one as 1, so that the
        // allocation check of the copied style stays on); not layer, time or estimate.
        QCOMPARE(
            scalar(db(),
                   "select count(*) from TProcedure where StyleID=? and ProID between 4 and 10 and ProName='源'||ProID "
                   "and UnitPrice=ProID and ReturnPrice=0.5 and py='code' and Unitlayer is null and sec is null "
                   "and TestPrice is null and UnitNumber=(case ProID when 10 then 1 else 3 end)",
                   {target})
                .toInt(),
            7);
        // The target's own three procedures keep their names; the copy does not write over them.
        QCOMPARE(
            scalar(db(), "select count(*) from TProcedure where StyleID=? and ProName like '目标%'", {target}).toInt(),
            3);

        // Once more: nothing left to copy.
        QCOMPARE(pw::CopyStyleProcedures(db(), target, "SRC-1").message, QStringLiteral("复制成功笔数0"));
        // Onto itself: nothing.
        QCOMPARE(pw::CopyStyleProcedures(db(), source, "SRC-1").copied, 0);
    }

    // QtTest calls this before init(), when no style exists yet, so the target is written as a
    // number and not taken from addStyle.
    void copyRefusals_data()
    {
        QTest::addColumn<QVariant>("target");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("no target") << QVariant() << "SRC"
                                   << "请输入一个目标款式!";
        QTest::newRow("empty source") << QVariant(2) << ""
                                      << "请输入款号!";
        QTest::newRow("unknown source") << QVariant(2) << "NOPE"
                                        << "请输入款号不存在!";
        // The leading space counts as part of the name, so this does not find SRC.
        QTest::newRow("not trimmed") << QVariant(2) << " SRC"
                                     << "请输入款号不存在!";
        QTest::newRow("wildcard is literal") << QVariant(2) << "S%"
                                             << "请输入款号不存在!";
        // Joined into the statement as text, this would end it and start a delete. Passed as a
        // value, it is just a name that no style has.
        QTest::newRow("quote") << QVariant(2) << "S'); delete from TProcedure; --"
                               << "请输入款号不存在!";
    }
    void copyRefusals()
    {
        QFETCH(QVariant, target);
        QFETCH(QString, source);
        QFETCH(QString, message);
        const qlonglong src = addStyle("SRC");
        addStyle("DST");
        addProcedure(src, 1, "A");
        // CopyTargetProblem looks at the target alone: its text is empty for the rows with a bad
        // source too, and filled only where the target is missing.
        QCOMPARE(pw::CopyTargetProblem(target).isEmpty(), target.isValid());
        const auto r = pw::CopyStyleProcedures(db(), target, source);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        // The one procedure of SRC is still the only one: nothing was copied and nothing deleted.
        QCOMPARE(scalar(db(), "select count(*) from TProcedure").toInt(), 1);
    }

    // The style and its procedures go together or not at all. The first call is made to fail at
    // the style row, the second one succeeds.
    void deleteStyleWithProcedures()
    {
        // Comes before any row is stored, as the trigger syntax used below is SQLite's.
        if (pwtest::onServer())
            QSKIP("the failure is injected by a file's temp trigger");
        const qlonglong gone = addStyle("GONE");
        const qlonglong kept = addStyle("KEPT");
        addProcedure(gone, 1, "A");
        addProcedure(gone, 2, "B");
        addProcedure(kept, 1, "A");
        exec(db(),
             "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day) values (1, ?, 1, 3, "
             "'2001-10', 1)",
             {gone});

        // The style row refuses to go: its procedures stay too.
        exec(db(), "create temp trigger refuse before delete on TStyle begin select raise(abort, '不能删除'); end");
        QString error;
        QVERIFY(!pw::DeleteStyleWithProcedures(db(), gone, &error));
        // The text raised by the database must reach the caller through error.
        QVERIFY2(error.contains("不能删除"), qPrintable(error));
        // Both procedures are there after the failure, so no half-done delete is left behind.
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {gone}).toInt(), 2);
        exec(db(), "drop trigger refuse");

        // The same call works once the trigger is gone, so the failed attempt left nothing open
        // that would block a later one.
        QVERIFY2(pw::DeleteStyleWithProcedures(db(), gone, &error), qPrintable(error));
        QCOMPARE(scalar(db(), "select count(*) from TStyle where StyleID=?", {gone}).toInt(), 0);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {gone}).toInt(), 0);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {kept}).toInt(), 1);
        QCOMPARE(scalar(db(), "select count(*) from TStyle").toInt(), 1);
        QCOMPARE(scalar(db(), "select count(*) from TTaskList").toInt(), 1);  // piece-work rows are kept
    }

    void clearProcedures()
    {
        const qlonglong style = addStyle("S");
        const qlonglong other = addStyle("T");
        addProcedure(style, 1, "A");
        addProcedure(other, 1, "A");
        QString error;
        // Without a style the call is refused and both procedures stay; it must not be read as
        // "all styles".
        QVERIFY(!pw::ClearStyleProcedures(db(), QVariant(), &error));
        QCOMPARE(scalar(db(), "select count(*) from TProcedure").toInt(), 2);
        QVERIFY(pw::ClearStyleProcedures(db(), style, &error));
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {style}).toInt(), 0);
        // Clearing takes the procedures only. The style row stays, and so does the procedure of
        // the other style.
        QCOMPARE(scalar(db(), "select count(*) from TStyle where StyleID=?", {style}).toInt(), 1);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where StyleID=?", {other}).toInt(), 1);
    }
};

// No widgets are used here, so a main function without a GUI application is enough.
QTEST_GUILESS_MAIN(TestStyleRules)
#include "TestStyleRules.moc"
