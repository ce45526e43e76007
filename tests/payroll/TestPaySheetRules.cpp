// The pay sheet's columns, the setup of the numbered pay columns from TTitle, the net pay, and the
// save of typed amounts.
#include "payroll/rules/PaySheet.h"
#include "store/DataFile.h"
#include "StoreTestUtil.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace pw;
using pwtest::exec;

// Lets a PayAmounts travel inside a QVariant, which the addColumn and QFETCH calls of
// netPayEdgeCases() rely on. The macro specialises a Qt template, so it must stand outside every
// namespace and name the type in full.
Q_DECLARE_METATYPE(pw::PayAmounts)

namespace {

const QString kConn = QStringLiteral("pay_sheet_rules");

// Looks the connection up by name on each call, so no handle is kept that would still be in use
// when cleanup() closes it.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// Builds amounts from pairs of column number and value. The numbers count from 1 as on the sheet,
// the array from 0, so {3, 12.3} lands in a[2]. Columns not named stay null, and a number must lie
// between 1 and 30.
PayAmounts amounts(std::initializer_list<std::pair<int, QVariant>> values)
{
    PayAmounts a;
    for (const auto& [k, v] : values)
        a[k - 1] = v;
    return a;
}

}  // namespace

class TestPaySheetRules : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // Runs before every test and every data row. If the file cannot be opened, the QVERIFY2 fails
    // here and Qt Test skips the test function instead of running it without a connection.
    void init()
    {
        QString error;
        QVERIFY2(OpenDataFile(pwtest::freshDataFile(dir_), kConn, &error), qPrintable(error));
    }

    void cleanup() { CloseDataFile(kConn); }

    void gridColumnsInOrder()
    {
        const QVector<PaySheetColumn>& c = PaySheetColumns();
        QCOMPARE(c.size(), 46);
        QStringList fields;
        for (const PaySheetColumn& col : c)
            fields << col.field;
        QCOMPARE(fields.mid(0, 13),
                 (QStringList{"EmployeeNo", "Employee", "GroupName", "Jobs", "EmpType", "Bank", "AccountNo", "Account",
                              "DateOfHire", "DateOfOver", "dimissionType", "Salary", "Pay"}));
        QCOMPARE(fields.mid(43), (QStringList{"TruePay", "Memo", "Signature"}));
        for (int k = 1; k <= 30; ++k) {
            QCOMPARE(c[12 + k].field, QString::number(k));
            QCOMPARE(c[12 + k].caption, QString::number(k));  // until a title is applied
            QCOMPARE(c[12 + k].payColumn, k);
        }
        QCOMPARE(c[0].caption, QStringLiteral("序号"));
        QCOMPARE(c[5].caption, QStringLiteral("开户行"));
        QVERIFY(c[5].widthInPixels);
        QCOMPARE(c[12].caption, QStringLiteral("计件工资"));
        QCOMPARE(c[12].displayFormat, QStringLiteral("0.00"));
        QVERIFY(c[12].centred);
        QVERIFY(c[12].computed);  // the piece-rate wage is not typed on the sheet
        for (int i : {11, 12, 13, 42, 43})
            QCOMPARE(c[i].displayFormat, QStringLiteral("0.00"));
        QCOMPARE(c[43].caption, QStringLiteral("实发工资"));
        QVERIFY(!c[43].stored);
        QCOMPARE(c[45].caption, QStringLiteral("签名"));

        // Every stored column of the grid is a column of TPay, and PayTableColumns names them all.
        QCOMPARE(PayTableColumns(), storetest::columns(db(), QStringLiteral("TPay")));
    }

    void setupFromTitleRow()
    {
        // A file's integer column may hold the text 'true' (older files do); a server's cannot.
        const QString shown = pwtest::onServer() ? QStringLiteral("1") : QStringLiteral("'true'");
        // For pay column k the TTitle row holds the title in "k", the sign in "k+30" and the
        // visible flag in "k+60". Column 5 thus uses "5", "35" and "65". Here column 5 is hidden
        // but counted, column 6 gets its flag in the older form, and column 30 is empty in all
        // three places.
        exec(db(), QStringLiteral("UPDATE TTitle SET \"1\" = '夜班费', \"31\" = 1, \"61\" = 1,"
                                  " \"5\" = '隐藏加', \"35\" = 1, \"65\" = 0, \"36\" = -1, \"66\" = %1, \"30\" = NULL,"
                                  " \"60\" = NULL, \"90\" = NULL")
                       .arg(shown));
        PayColumnSetup s = PayColumnSetup::initial();
        QString message;
        QVERIFY(ApplyColumnSetup(db(), s, &message));
        // The empty sign of column 30 is among the values read, so a NULL must count as 0 without
        // being reported as invalid.
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(s.captions[0], QStringLiteral("夜班费"));
        // The UPDATE leaves column 2's title and column 3's sign alone. These values come from the
        // row a fresh data file starts with, so a change to that row breaks this test too.
        QCOMPARE(s.captions[1], QStringLiteral("奖金"));
        QCOMPARE(s.captions[4], QStringLiteral("隐藏加"));
        QCOMPARE(s.columnSign[0], 1);
        QCOMPARE(s.columnSign[2], -1);
        QCOMPARE(s.columnSign[4], 1);
        QCOMPARE(s.columnSign[5], -1);
        QCOMPARE(s.visible[4], false);
        QCOMPARE(s.visible[5], true);
        QCOMPARE(s.captions[29], QString());  // an empty title is an empty caption
        QCOMPARE(s.columnSign[29], 0);        // an empty sign is 0
        QCOMPARE(s.visible[29], false);       // an empty flag hides
    }

    // No TTitle row: nothing changes (the screen keeps "1" … "30", all shown, all signs 0).
    void emptyTitleTableChangesNothing()
    {
        exec(db(), QStringLiteral("DELETE FROM TTitle"));
        PayColumnSetup s = PayColumnSetup::initial();
        // Makes the setup differ from the initial one, so that a call which resets the signs to 0
        // before finding no row would be caught.
        s.columnSign[3] = -1;
        const PayColumnSetup before = s;
        QString message;
        QVERIFY(!ApplyColumnSetup(db(), s, &message));
        QCOMPARE(s.captions, before.captions);
        QCOMPARE(s.columnSign, before.columnSign);
        QCOMPARE(s.visible, before.visible);
        QCOMPARE(PayColumnSetup::initial().captions[29], QStringLiteral("30"));
        QCOMPARE(PayColumnSetup::initial().visible[0], true);
    }

    // A sign other than -1, 0 or 1 is not counted, and the message says which columns. A server's integer
    // columns cannot hold text or fractions: there only the out-of-range number is stored.
    void invalidSignsCountAsZeroWithAMessage()
    {
        const bool file = !pwtest::onServer();
        // The value 2 can be stored on both kinds of database, so the out-of-range case is tested
        // everywhere. Column 3 keeps a valid -1 as the counter-example.
        exec(db(), file ? QStringLiteral("UPDATE TTitle SET \"31\" = 2, \"32\" = 'abc', \"33\" = -1, \"34\" = 0.5")
                        : QStringLiteral("UPDATE TTitle SET \"31\" = 2, \"33\" = -1"));
        PayColumnSetup s = PayColumnSetup::initial();
        QString message;
        // Invalid signs do not make the call fail. It returns true, counts them as 0 and reports
        // them through the message only.
        QVERIFY(ApplyColumnSetup(db(), s, &message));
        QCOMPARE(s.columnSign[0], 0);
        QCOMPARE(s.columnSign[2], -1);
        // The message gives the column number followed by the stored value in full-width brackets.
        // Checking the number together with its bracket keeps a stray digit elsewhere in the text
        // from matching.
        QVERIFY2(message.contains(QStringLiteral("1（2）")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("3（")), qPrintable(message));
        if (file) {
            QCOMPARE(s.columnSign[1], 0);
            QCOMPARE(s.columnSign[3], 0);
            QVERIFY2(message.contains(QStringLiteral("2（abc）")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("4（0.5）")), qPrintable(message));
        }
        QCOMPARE(s.captions[0], QStringLiteral("杂工"));  // the rest of the row is applied
    }

    void defaultSetup()
    {
        PayColumnSetup s = PayColumnSetup::initial();
        // Column 11 is the first one DefaultColumnSetup() must leave alone. It gets a title, sign
        // and flag that all differ from the initial ones, so a reset of any of the three shows
        // below.
        s.captions[10] = QStringLiteral("留着");
        s.columnSign[10] = -1;
        s.visible[10] = false;
        DefaultColumnSetup(s);
        QCOMPARE(s.captions[0], QStringLiteral("杂工"));
        QCOMPARE(s.captions[3], QStringLiteral("厂牌"));
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        QCOMPARE((std::array<int, 4>{s.columnSign[0], s.columnSign[1], s.columnSign[2], s.columnSign[3]}),
                 (std::array<int, 4>{1, 1, -1, -1}));
        for (int i = 0; i < 4; ++i)
            QVERIFY(s.visible[i]);
        // Columns 5 to 10 are put back to their number as caption, sign 0 and hidden.
        for (int i = 4; i < 10; ++i) {
            QCOMPARE(s.columnSign[i], 0);
            QVERIFY(!s.visible[i]);
            QCOMPARE(s.captions[i], QString::number(i + 1));
        }
        QCOMPARE(s.captions[10], QStringLiteral("留着"));
        QCOMPARE(s.columnSign[10], -1);
        QVERIFY(!s.visible[10]);
    }

    // Salary 1000, Pay 1523.5, columns 1-4 with signs 1, 1, -1, -1 holding 50, 100, 12.3, 5: 2656.2.
    void netPayExample()
    {
        PayColumnSetup s = PayColumnSetup::initial();
        DefaultColumnSetup(s);
        const double t = TruePay(1000.0, 1523.5, amounts({{1, 50.0}, {2, 100.0}, {3, 12.3}, {4, 5.0}}), s.columnSign);
        // Checked twice: as the one-decimal text a reader sees, and as a number within 1e-9,
        // because 12.3 has no exact binary form.
        QCOMPARE(QString::number(t, 'f', 1), QStringLiteral("2656.2"));
        QVERIFY(qAbs(t - 2656.2) < 1e-9);
    }

    // Amounts count as they read, to the fen (half away from zero on the decimal digits, whatever the binary
    // form), so the net pay is exactly the sum of the amounts shown beside it.
    void moneyToTheFen_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("52.75") << 52.75 << "52.75";
        QTest::newRow("1.005 lies below in binary") << 1.005 << "1.01";
        QTest::newRow("5.285") << 5.285 << "5.29";
        QTest::newRow("negative") << -1.005 << "-1.01";
        QTest::newRow("sub-fen down") << 151 * 0.0350001 << "5.29";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30";
        QTest::newRow("large") << 98765432.105 << "98765432.11";
    }
    void moneyToTheFen()
    {
        QFETCH(double, amount);
        QFETCH(QString, shown);
        const double fen = RoundToFen(amount);
        QCOMPARE(QString::number(fen, 'f', 2), shown);
        QCOMPARE(fen, shown.toDouble());  // the nearest double to the amount shown, so it reads the same anywhere
        PayColumnSetup s = PayColumnSetup::initial();
        DefaultColumnSetup(s);
        // 0.005 + 0.005 + 0.005 shown as 0.01 each: the net pay reads 0.03, not 0.01 or 0.02.
        QCOMPARE(TruePay(0.005, 0.005, amounts({{1, 0.005}}), s.columnSign), 0.03);
        QCOMPARE(TruePay(amount, 0.0, PayAmounts{}, s.columnSign), fen);
    }

    // Wages are paid in fen: a typed amount with a third decimal is refused and named.
    void amountFinerThanTheFenIsRefused()
    {
        PayColumnSetup s = PayColumnSetup::initial();
        DefaultColumnSetup(s);
        QString message;
        PayAmounts ok = amounts({{1, 12.34}, {2, QStringLiteral("0.1")}, {3, 1e9}});
        QVERIFY(PreparePayAmountsForSave(ok, s, &message));
        PayAmounts fine = amounts({{2, 12.345}});
        QVERIFY(!PreparePayAmountsForSave(fine, s, &message));
        QVERIFY2(message.contains(QStringLiteral("奖金")) && message.contains(QStringLiteral("分")),
                 qPrintable(message));
    }

    // Visibility plays no part: a hidden column with a sign counts, a shown one with sign 0 does not.
    void hiddenColumnWithASignCounts()
    {
        exec(db(), QStringLiteral("UPDATE TTitle SET \"37\" = -1, \"67\" = 0, \"38\" = 0, \"68\" = 1"));
        PayColumnSetup s = PayColumnSetup::initial();
        QVERIFY(ApplyColumnSetup(db(), s));
        QVERIFY(!s.visible[6]);
        QVERIFY(s.visible[7]);
        // 1000 + 0 - 80 = 920. The 1000 in the shown column 8 has sign 0 and is left out.
        QCOMPARE(TruePay(1000.0, 0.0, amounts({{7, 80.0}, {8, 1000.0}}), s.columnSign), 920.0);
    }

    void netPayEdgeCases_data()
    {
        QTest::addColumn<QVariant>("salary");
        QTest::addColumn<QVariant>("pay");
        QTest::addColumn<PayAmounts>("values");
        QTest::addColumn<double>("expected");
        QTest::newRow("all empty") << QVariant() << QVariant() << PayAmounts{} << 0.0;
        QTest::newRow("empty salary") << QVariant() << QVariant(10.5) << amounts({{1, 2.0}}) << 12.5;
        QTest::newRow("empty text counts as 0") << QVariant(5.0) << QVariant() << amounts({{1, QString()}}) << 5.0;
        QTest::newRow("text number") << QVariant(5.0) << QVariant() << amounts({{2, QStringLiteral("1.5")}}) << 6.5;
        // The sum ends at the first text that is not a number: 5 + 1 + 2 = 8. Merely skipping
        // column 2 would go on to subtract column 3 and give -92.
        QTest::newRow("text stops the sum")
            << QVariant(5.0) << QVariant(1.0) << amounts({{1, 2.0}, {2, QStringLiteral("abc")}, {3, 100.0}}) << 8.0;
    }
    void netPayEdgeCases()
    {
        QFETCH(QVariant, salary);
        QFETCH(QVariant, pay);
        QFETCH(PayAmounts, values);
        QFETCH(double, expected);
        // The braces set all signs to 0, so only the three columns given a sign below can count.
        ColumnSign signs{};
        signs[0] = 1;
        signs[1] = 1;
        signs[2] = -1;
        QCOMPARE(TruePay(salary, pay, values, signs), expected);
    }

    // Empty numbered cells are saved as 0; text in a cell refuses the save and changes nothing.
    void amountsBeforeSave()
    {
        PayColumnSetup s = PayColumnSetup::initial();
        DefaultColumnSetup(s);
        // Covers three kinds of cell: a number, an empty text, and a number typed as text with
        // blanks around it. The other columns are null.
        PayAmounts a = amounts({{1, 50.0}, {3, QString()}, {30, QStringLiteral(" 7 ")}});
        QString message;
        QVERIFY(PreparePayAmountsForSave(a, s, &message));
        QCOMPARE(a[0].toDouble(), 50.0);
        for (int i = 1; i < 29; ++i) {
            QVERIFY(!a[i].isNull());
            QCOMPARE(a[i].toDouble(), 0.0);
        }
        QCOMPARE(a[29].toDouble(), 7.0);

        PayAmounts bad = amounts({{2, QStringLiteral("一百")}});
        // The empty column 1 comes before the bad cell. Cells must therefore be filled only after
        // all of them have been checked, or this copy would no longer match.
        const PayAmounts before = bad;
        QVERIFY(!PreparePayAmountsForSave(bad, s, &message));
        QVERIFY2(message.contains(QStringLiteral("奖金")), qPrintable(message));
        QCOMPARE(bad, before);
    }

    // The example saved in TPay the way the grid saves it and read back gives the same net pay.
    void netPayOfAStoredRow()
    {
        PayColumnSetup s = PayColumnSetup::initial();
        QVERIFY(ApplyColumnSetup(db(), s));  // the initial TTitle row: columns 1-4 as in the example
        PayAmounts a = amounts({{1, 50.0}, {2, 100.0}, {3, 12.3}, {4, 5.0}});
        QVERIFY(PreparePayAmountsForSave(a, s, nullptr));
        QStringList cols;
        QVariantList params{1, 1000.0, 1523.5};
        for (int k = 1; k <= 30; ++k) {
            // The names are digits, so they need double quotes; without them SQL reads a number
            // instead of a column.
            cols << QStringLiteral("\"%1\"").arg(k);
            params << a[k - 1];
        }
        // One mark for each of the 3 leading values and the 30 numbered columns, in the same order
        // as params.
        QStringList marks(33, QStringLiteral("?"));
        exec(db(),
             QStringLiteral("INSERT INTO TPay (EmployeeNo, Salary, Pay, %1) VALUES (%2)")
                 .arg(cols.join(','), marks.join(',')),
             params);
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM TPay")));
        QVERIFY(q.next());
        PayAmounts read;
        for (int k = 1; k <= 30; ++k)
            read[k - 1] = q.value(QString::number(k));
        QCOMPARE(QString::number(TruePay(q.value("Salary"), q.value("Pay"), read, s.columnSign), 'f', 1),
                 QStringLiteral("2656.2"));
    }
};

// Runs without a GUI application object, as nothing here draws or measures text.
QTEST_GUILESS_MAIN(TestPaySheetRules)
#include "TestPaySheetRules.moc"
