// The six stored queries as TEMP VIEWs: joins, columns, grouping, ordering and every listed edge case.
#include "StoreTestUtil.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "store/DataFile.h"
#include "store/Schema.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace storetest;
using pwtest::insert;

// Builds one small piece-work data set and checks what the stored views return for it, against
// literal rows and hand-computed sums. Qt Test runs initTestCase first, then the slots in
// declaration order, then cleanupTestCase, and all of them share one connection, because the views
// exist only on the connection that created them. The fixture mixes ordinary work with a style
// mismatch, a deleted procedure, a deleted employee and an employee with an unknown workshop, so
// each view's choice of joins shows up as rows present, absent or filled with nulls. Tests that
// change a table put it back, since later slots expect the same data.
class TestStoredQueries : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Kept after opening so that a second, plain connection can be made to the same data.
    QString path_;
    // A copy of the connection handle; it has to be released before the connection is removed by
    // name.
    QSqlDatabase db_;
    // Ids as returned by the inserts. Expected rows are built from them instead of from assumed
    // numbers, and e4_ and p4_ keep their values after their rows are deleted, so orphaned work
    // can still be looked up.
    int g1_ = 0, e1_ = 0, e2_ = 0, e3_ = 0, e4_ = 0, s1_ = 0, s2_ = 0, p1_ = 0, p2_ = 0, p3_ = 0, p4_ = 0;

    // Adds one piece-work row. Style and procedure are passed separately and not checked against
    // each other, which is what lets the fixture store a row whose style differs from its
    // procedure's style.
    int task(int employee, int style, int procedure, double quantity, const QString& month, int day)
    {
        return insert(db_,
                      QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, "
                                     "Day) VALUES (?, ?, ?, ?, ?, ?)"),
                      {employee, style, procedure, quantity, month, day});
    }

    // Rows of a select as text lines, fields joined by '|', NULL as "-".
    QStringList rows(const QString& sql, const QVariantList& params = {})
    {
        // Comparing text lines lets one QCOMPARE check values, row count and row order together.
        // Whole doubles print without a fraction, so a pay of 5.0 is expected as "5" and 7.5 as
        // "7.5".
        QStringList out;
        QSqlQuery q = exec(db_, sql, params);
        while (q.next()) {
            QStringList f;
            // The field count comes from the result itself, so a SELECT * also exposes an added or
            // missing column.
            for (int i = 0; i < q.record().count(); ++i)
                f << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }

private Q_SLOTS:
    // Parents are inserted before the work rows because those need the returned ids, and the
    // deletions come last. If a check fails here, Qt Test does not run the test slots.
    void initTestCase()
    {
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
        path_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(pw::OpenDataFile(path_, pw::MainConnectionName, &error), qPrintable(error));
        // OpenDataFile registers the connection under this name; the lookup fetches that same
        // connection, the one that has the views.
        db_ = QSqlDatabase::database(pw::MainConnectionName);

        g1_ = insert(db_, QStringLiteral("INSERT INTO TGroup (GroupName) VALUES (?)"), {QStringLiteral("一车间")});
        auto emp = [&](const QString& no, const QString& name, int group) {
            return insert(db_, QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID) VALUES (?, ?, ?)"),
                          {no, name, group});
        };
        e1_ = emp(QStringLiteral("101"), QStringLiteral("张三"), g1_);
        e2_ = emp(QStringLiteral("102"), QStringLiteral("李四"), g1_);
        // Group 99 is stored as a dangling reference. The fixture depends on the schema accepting
        // such references, both here and where the deletions below leave work rows behind.
        e3_ = emp(QStringLiteral("103"), QStringLiteral("王五"), 99);   // its workshop does not exist
        e4_ = emp(QStringLiteral("104"), QStringLiteral("赵六"), g1_);  // deleted below
        auto style = [&](const QString& name, const QString& color, const QString& contract, double total) {
            return insert(db_,
                          QStringLiteral("INSERT INTO TStyle (StyleName, Color, OfContract, TotalQuantity) "
                                         "VALUES (?, ?, ?, ?)"),
                          {name, color, contract, total});
        };
        s1_ = style(QStringLiteral("A100"), QStringLiteral("黑"), QStringLiteral("HT-1"), 100);
        s2_ = style(QStringLiteral("B200"), QStringLiteral("白"), QStringLiteral("HT-2"), 50);
        auto proc = [&](int style, int proId, const QString& name, const QString& color, double price, int units) {
            return insert(db_,
                          QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, Color, UnitPrice, "
                                         "UnitNumber) VALUES (?, ?, ?, ?, ?, ?)"),
                          {style, proId, name, color, price, units});
        };
        // This procedure has a UnitNumber of 2 while the others have 1. That makes it visible that
        // pay ignores the unit number: 10 pieces at 0.5 are expected to give 5, not 10.
        p1_ = proc(s1_, 1, QStringLiteral("裁片"), QStringLiteral("黑"), 0.5, 2);
        p2_ = proc(s1_, 2, QStringLiteral("车缝"), QStringLiteral("黑"), 1.25, 1);
        p3_ = proc(s2_, 1, QStringLiteral("包装"), QStringLiteral("白"), 0.1, 1);
        // The high price makes a wrongly included row obvious: 3 pieces at 9.0 would add 27 to an
        // expected total of 5.5.
        p4_ = proc(s1_, 3, QStringLiteral("已删"), QStringLiteral("黑"), 9.0, 1);  // deleted below

        // Inserted out of their sort order on purpose.
        task(e1_, s2_, p3_, 1, QStringLiteral("2024-02"), 1);   // t10
        task(e1_, s1_, p2_, 2, QStringLiteral("2024-02"), 1);   // t9
        task(e1_, s1_, p1_, 10, QStringLiteral("2024-01"), 3);  // t1
        task(e1_, s1_, p1_, 5, QStringLiteral("2024-02"), 1);   // t2: another month of the same procedure
        task(e2_, s1_, p2_, 4, QStringLiteral("2024-01"), 2);   // t3
        task(e1_, s2_, p1_, 7, QStringLiteral("2024-01"), 5);   // t4: style differs from its procedure's style
        task(e2_, s1_, p4_, 3, QStringLiteral("2024-01"), 1);   // t5: procedure deleted
        task(e4_, s1_, p2_, 6, QStringLiteral("2024-01"), 4);   // t6: employee deleted
        task(e3_, s2_, p3_, 8, QStringLiteral("2024-01"), 4);   // t7: employee without workshop
        task(e2_, s1_, p1_, 1, QStringLiteral("2024-01"), 10);  // t11: day 10 sorts after day 5
        // Deleting only after the work rows exist leaves t5 and t6 pointing at ids that no longer
        // resolve, the state the join tests need.
        exec(db_, QStringLiteral("DELETE FROM TProcedure WHERE ProcedureID = ?"), {p4_});
        exec(db_, QStringLiteral("DELETE FROM TEmployee WHERE EmployeeID = ?"), {e4_});
    }

    void cleanupTestCase()
    {
        // Assigning an empty handle drops this object's reference first; Qt warns that a
        // connection is still in use if it is removed while a handle to it remains.
        db_ = QSqlDatabase();
        dropConnection(pw::MainConnectionName);
    }

    void viewsAreTemporaryAndNotInTheDataFile()
    {
        if (pwtest::onServer()) {
            // Temporary views live in a schema of their own session, so the public schema must
            // list none.
            QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM pg_views WHERE schemaname = 'public'")).toInt(),
                     0);
            // Counts views in this session's temporary schema only, so other sessions on the
            // server cannot affect the number. The 8 are the six views queried in these tests plus
            // VTaskPay and VPaidWork.
            QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM pg_class WHERE relkind = 'v' "
                                                "AND relnamespace = pg_my_temp_schema()"))
                         .toInt(),
                     8);
        } else {
            QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'view'")).toInt(), 0);
            // SQLite keeps temporary objects in a separate catalogue for each connection, whereas
            // sqlite_master describes what is stored in the file.
            QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'view'")).toInt(),
                     8);
        }
        // A connection that did not go through OpenDataFile does not see them.
        {
            QSqlDatabase raw = rawConnection(path_, QStringLiteral("raw"));
            // A non-empty error text is the expected result here: the select has to fail on this
            // connection.
            QVERIFY(!failure(raw, QStringLiteral("SELECT * FROM VTaskList")).isEmpty());
            raw.close();
        }
        // Must stay outside the block above, so that the raw handle is already destroyed when its
        // connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        // Creating them again on the same connection replaces them.
        QString error;
        QVERIFY2(pw::CreateStoredQueries(db_, &error), qPrintable(error));
        // The list comparison fixes the order of the names as well as their spelling.
        QCOMPARE(pw::StoredQueryNames(),
                 QStringList({QStringLiteral("VTaskPay"), QStringLiteral("VPaidWork"), QStringLiteral("VTaskList"),
                              QStringLiteral("Vcheck"), QStringLiteral("VEmpProStyle"), QStringLiteral("VEmpPro"),
                              QStringLiteral("VGetpay"), QStringLiteral("VAllpay")}));
    }

    void outputColumns()
    {
        QCOMPARE(columns(db_, QStringLiteral("VTaskList")),
                 QString("EmployeeID StyleID ProcedureID Quantity YearMonth ProID ProName Color UnitPrice Day "
                         "UnitNumber")
                     .split(QLatin1Char(' ')));
        QCOMPARE(columns(db_, QStringLiteral("Vcheck")),
                 QString("StyleID AllQuantity ProID ProName Color UnitPrice ProcedureID").split(QLatin1Char(' ')));
        QCOMPARE(
            columns(db_, QStringLiteral("VEmpProStyle")),
            QString("EmployeeID EmployeeNo Employee StyleID Quantity YearMonth Day ProID").split(QLatin1Char(' ')));
        // StyleColor is the style's colour and Color the procedure's. They can differ in one row:
        // t4 shows 白 for style B200 and 黑 for its procedure.
        QCOMPARE(columns(db_, QStringLiteral("VEmpPro")),
                 QString("EmployeeNo Employee GroupName StyleName StyleColor OfContract TotalQuantity ProID ProName "
                         "Color UnitPrice Quantity QuantityPrice YearMonth Day")
                     .split(QLatin1Char(' ')));
        QCOMPARE(columns(db_, QStringLiteral("VGetpay")),
                 QString("YearMonth UnitPrice Quantity EmployeeID pay").split(QLatin1Char(' ')));
        QCOMPARE(columns(db_, QStringLiteral("VAllpay")),
                 QString("YearMonth Allpay EmployeeID").split(QLatin1Char(' ')));
    }

    void namesIgnoreCase()
    {
        // The spellings cover all six views, VEmpPro twice. The name is passed as the failure
        // message, so a failing run tells which spelling was refused.
        for (const char* name : {"vCheck", "vEmpPro", "vempPro", "VAllPay", "vtasklist", "VEMPPROSTYLE", "vgetpay"})
            QVERIFY2(failure(db_, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(name))).isEmpty(), name);
        // The column is also spelled differently here, AllPay instead of Allpay. The value is t1
        // alone: 10 at 0.5.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT AllPay FROM VAllPay WHERE EmployeeID = ? AND YearMonth = ?"),
                        {e1_, QStringLiteral("2024-01")})
                     .toDouble(),
                 5.0);
    }

    // Inner join on procedure and style: t4 (mismatched style) and t5 (deleted procedure) are left out; t6 of
    // the deleted employee stays.
    void vTaskList()
    {
        // The sort is given by the query, so this test does not depend on any order of the view.
        // ProcedureID settles the three February rows, which share month, day and employee.
        QCOMPARE(rows(QStringLiteral("SELECT EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, ProID, ProName, "
                                     "Color, UnitPrice, Day, UnitNumber FROM VTaskList "
                                     "ORDER BY YearMonth, Day, EmployeeID, ProcedureID")),
                 QStringList({
                     QStringLiteral("%1|%2|%3|4|2024-01|2|车缝|黑|1.25|2|1").arg(e2_).arg(s1_).arg(p2_),
                     QStringLiteral("%1|%2|%3|10|2024-01|1|裁片|黑|0.5|3|2").arg(e1_).arg(s1_).arg(p1_),
                     QStringLiteral("%1|%2|%3|8|2024-01|1|包装|白|0.1|4|1").arg(e3_).arg(s2_).arg(p3_),
                     QStringLiteral("%1|%2|%3|6|2024-01|2|车缝|黑|1.25|4|1").arg(e4_).arg(s1_).arg(p2_),
                     QStringLiteral("%1|%2|%3|1|2024-01|1|裁片|黑|0.5|10|2").arg(e2_).arg(s1_).arg(p1_),
                     QStringLiteral("%1|%2|%3|5|2024-02|1|裁片|黑|0.5|1|2").arg(e1_).arg(s1_).arg(p1_),
                     QStringLiteral("%1|%2|%3|2|2024-02|2|车缝|黑|1.25|1|1").arg(e1_).arg(s1_).arg(p2_),
                     QStringLiteral("%1|%2|%3|1|2024-02|1|包装|白|0.1|1|1").arg(e1_).arg(s2_).arg(p3_),
                 }));
    }

    // All months summed; the mismatched row is not counted against style 1 nor style 2; the deleted employee's
    // row counts.
    void vCheckSumsAllMonths()
    {
        QCOMPARE(rows(QStringLiteral("SELECT StyleID, AllQuantity, ProID, ProName, Color, UnitPrice, ProcedureID "
                                     "FROM vCheck ORDER BY StyleID, ProID")),
                 QStringList({
                     QStringLiteral("%1|16|1|裁片|黑|0.5|%2").arg(s1_).arg(p1_),   // 10 + 5 + 1
                     QStringLiteral("%1|12|2|车缝|黑|1.25|%2").arg(s1_).arg(p2_),  // 2 + 4 + 6
                     QStringLiteral("%1|9|1|包装|白|0.1|%2").arg(s2_).arg(p3_),    // 1 + 8
                 }));
        // A procedure without piece-work has no row.
        const int unused =
            insert(db_, QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName) VALUES (?, 9, '空')"), {s1_});
        // The inner join yields no row at all for unused work, rather than a row with a sum of
        // zero or null.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM Vcheck WHERE ProcedureID = ?"), {unused}).toInt(), 0);
        // Removes the extra procedure so that the following tests see the original three.
        exec(db_, QStringLiteral("DELETE FROM TProcedure WHERE ProcedureID = ?"), {unused});
        // The text comparison above cannot tell 16 from 16.0, so the column type is checked
        // separately. Any row will do, hence no ORDER BY.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT AllQuantity FROM Vcheck LIMIT 1")).typeId(),
                 int(QMetaType::Double));
    }

    // Inner join with TEmployee: the deleted employee's row t6 is missing.
    void vEmpProStyle()
    {
        QCOMPARE(rows(QStringLiteral("SELECT EmployeeID, EmployeeNo, Employee, StyleID, Quantity, YearMonth, Day, "
                                     "ProID FROM VEmpProStyle ORDER BY YearMonth, Day, EmployeeID, StyleID, ProID")),
                 QStringList({
                     QStringLiteral("%1|102|李四|%2|4|2024-01|2|2").arg(e2_).arg(s1_),
                     QStringLiteral("%1|101|张三|%2|10|2024-01|3|1").arg(e1_).arg(s1_),
                     QStringLiteral("%1|103|王五|%2|8|2024-01|4|1").arg(e3_).arg(s2_),
                     QStringLiteral("%1|102|李四|%2|1|2024-01|10|1").arg(e2_).arg(s1_),
                     QStringLiteral("%1|101|张三|%2|5|2024-02|1|1").arg(e1_).arg(s1_),
                     QStringLiteral("%1|101|张三|%2|2|2024-02|1|2").arg(e1_).arg(s1_),
                     QStringLiteral("%1|101|张三|%2|1|2024-02|1|1").arg(e1_).arg(s2_),
                 }));
        // Work row t6 still carries this id in TTaskList, so the zero comes from the join and not
        // from missing work.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM VEmpProStyle WHERE EmployeeID = ?"), {e4_}).toInt(),
                 0);
    }

    // Procedure joined on its key only, style on the row's style: the mismatched row t4 is listed (under style
    // B200 with procedure 裁片), t5 is not; the deleted employee and the employee without workshop come out with
    // null columns. Ordered by month, day (as a number), employee, style, contract, procedure number.
    void vEmpProOrderAndNulls()
    {
        // Nine of the ten work rows, with QuantityPrice as quantity times unit price, for example
        // 6 at 1.25 gives 7.5. On day 4 the row with the null employee has to precede 王五, although
        // e4_ was inserted after e3_ and PostgreSQL by default puts nulls last in an ascending
        // sort. Its workshop is null too, because the group is reached through the employee.
        const QStringList expected = {
            QStringLiteral("102|李四|一车间|A100|黑|HT-1|100|2|车缝|黑|1.25|4|5|2024-01|2"),
            QStringLiteral("101|张三|一车间|A100|黑|HT-1|100|1|裁片|黑|0.5|10|5|2024-01|3"),
            QStringLiteral("-|-|-|A100|黑|HT-1|100|2|车缝|黑|1.25|6|7.5|2024-01|4"),
            QStringLiteral("103|王五|-|B200|白|HT-2|50|1|包装|白|0.1|8|0.8|2024-01|4"),
            QStringLiteral("101|张三|一车间|B200|白|HT-2|50|1|裁片|黑|0.5|7|3.5|2024-01|5"),
            QStringLiteral("102|李四|一车间|A100|黑|HT-1|100|1|裁片|黑|0.5|1|0.5|2024-01|10"),
            QStringLiteral("101|张三|一车间|A100|黑|HT-1|100|1|裁片|黑|0.5|5|2.5|2024-02|1"),
            QStringLiteral("101|张三|一车间|A100|黑|HT-1|100|2|车缝|黑|1.25|2|2.5|2024-02|1"),
            QStringLiteral("101|张三|一车间|B200|白|HT-2|50|1|包装|白|0.1|1|0.1|2024-02|1"),
        };
        // The view's own order, with no ORDER BY of the caller.
        QCOMPARE(rows(QStringLiteral("SELECT * FROM vEmpPro")), expected);
        // The order holds under a month filter and a name filter as the earnings screen uses them.
        QCOMPARE(rows(QStringLiteral("SELECT * FROM vempPro WHERE YearMonth = ?"), {QStringLiteral("2024-01")}),
                 expected.mid(0, 6));
        // February holds only rows of 张三, so this filter must return the last three expected rows,
        // indexes 6 to 8, in unchanged order.
        QCOMPARE(rows(QStringLiteral("SELECT * FROM VEmpPro WHERE YearMonth = ? AND Employee LIKE ?"),
                      {QStringLiteral("2024-02"), QStringLiteral("%张%")}),
                 expected.mid(6, 3));
    }

    void vGetpay()
    {
        // Two February rows both pay 2.5, from 5 at 0.5 and from 2 at 1.25. UnitPrice as the last
        // sort key keeps their order fixed; without it either could come first.
        QCOMPARE(rows(QStringLiteral("SELECT YearMonth, UnitPrice, Quantity, EmployeeID, pay FROM VGetpay "
                                     "ORDER BY YearMonth, EmployeeID, pay, UnitPrice")),
                 QStringList({
                     QStringLiteral("2024-01|0.5|10|%1|5").arg(e1_),
                     QStringLiteral("2024-01|0.5|1|%1|0.5").arg(e2_),
                     QStringLiteral("2024-01|1.25|4|%1|5").arg(e2_),
                     QStringLiteral("2024-01|0.1|8|%1|0.8").arg(e3_),
                     QStringLiteral("2024-01|1.25|6|%1|7.5").arg(e4_),
                     QStringLiteral("2024-02|0.1|1|%1|0.1").arg(e1_),
                     QStringLiteral("2024-02|0.5|5|%1|2.5").arg(e1_),
                     QStringLiteral("2024-02|1.25|2|%1|2.5").arg(e1_),
                 }));
    }

    // Per employee and month; the deleted employee still has a row; no row for a month without piece-work; the
    // mismatched and deleted-procedure rows are not paid.
    void vAllpay()
    {
        QSqlQuery q = exec(db_, QStringLiteral("SELECT YearMonth, Allpay, EmployeeID FROM VAllpay "
                                               "ORDER BY YearMonth, EmployeeID"));
        // Totals are kept as numbers instead of text lines, because a floating-point sum such as
        // 2.5 + 2.5 + 0.1 can differ in its last digits depending on the order of addition.
        QList<std::tuple<QString, double, int>> got;
        while (q.next())
            got.append({q.value(0).toString(), q.value(1).toDouble(), q.value(2).toInt()});
        // Each total adds up the paid rows of one employee in one month. For e2_ in January that
        // is 4 at 1.25 plus 1 at 0.5, giving 5.5.
        const QList<std::tuple<QString, double, int>> expected = {
            {QStringLiteral("2024-01"), 5.0, e1_},  // t4 (3.5) is not paid
            {QStringLiteral("2024-01"), 5.5, e2_},  // t5 (27) is not paid
            {QStringLiteral("2024-01"), 0.8, e3_},
            {QStringLiteral("2024-01"), 7.5, e4_},
            {QStringLiteral("2024-02"), 2.5 + 2.5 + 0.1, e1_},
        };
        // A size mismatch ends the test here, so the loop below cannot index past the end of the
        // expected list.
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(std::get<0>(got[i]), std::get<0>(expected[i]));
            // For doubles QCOMPARE allows a tiny relative difference, which absorbs rounding in
            // the sums.
            QCOMPARE(std::get<1>(got[i]), std::get<1>(expected[i]));
            QCOMPARE(std::get<2>(got[i]), std::get<2>(expected[i]));
        }
        // An employee without work in a month gets no row, so a caller has to treat an empty
        // result as no pay.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM VAllPay WHERE EmployeeID = ? AND YearMonth = ?"),
                        {e2_, QStringLiteral("2024-02")})
                     .toInt(),
                 0);
        // Month texts compare as text: "2024-1" is another month.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM VAllPay WHERE YearMonth = '2024-1'")).toInt(), 0);
    }

    // A changed unit price shows at once (the views are not snapshots).
    void viewsFollowTheTables()
    {
        // Only t1 counts for this employee in January, so the new total is 10 at 1, which is 10.
        // Row t4 also uses this procedure, and its 7 pieces would make it 17 if the style mismatch
        // were ignored.
        exec(db_, QStringLiteral("UPDATE TProcedure SET UnitPrice = 1 WHERE ProcedureID = ?"), {p1_});
        QCOMPARE(scalar(db_, QStringLiteral("SELECT Allpay FROM VAllpay WHERE EmployeeID = ? AND YearMonth = ?"),
                        {e1_, QStringLiteral("2024-01")})
                     .toDouble(),
                 10.0);
        // Restores the price on which the other expected values are based.
        exec(db_, QStringLiteral("UPDATE TProcedure SET UnitPrice = 0.5 WHERE ProcedureID = ?"), {p1_});
    }
};

// Creates a QCoreApplication, so the tests run without a display. The moc include below is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStoredQueries)
#include "TestStoredQueries.moc"
