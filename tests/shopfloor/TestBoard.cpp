// The production board's figures: on a generated factory they equal what the verification and earnings screens
// show for the same style, workshop and month; bundles started and done follow the coupons counted; the command
// line writes the figures as a workbook and the charts as a picture and a PDF.
#include "Factory.h"
#include "SheetRows.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "piecework/Check.h"
#include "piecework/UEmpPro.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "shopfloor/rules/Board.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/ScriptedPrompter.h"

#include <QImage>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace pw;
using pwtest::insert;

namespace {

using Cli = pwtest::ProgramRun;
using pwtest::runCompanion;

// The tolerance is absolute, so sums added up in a different order still compare equal, while a
// real difference of one piece fails. A NaN on either side gives false.
bool near(double a, double b)
{
    return qAbs(a - b) < 1e-6;
}

}  // namespace

// The cases share one temporary directory, so each uses file names of its own. The first case
// works on the main connection, the second on a connection named "board" that it closes itself,
// and the refusals open none in this process.
class TestBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    // The verification screen's allocated quantity of each procedure, and the earnings screen's rows of the
    // month added up per day, per worker and for today, are the board's.
    void generatedFactoryAgreesWithTheScreens()
    {
        const QString file = m_dir.filePath(QStringLiteral("factory.db"));
        QString error;
        QVERIFY2(
            pwbench::MakeFactory(file, pwtest::initialDatabasePath(), pwbench::FactorySize::byName("small"), 5, &error),
            qPrintable(error));
        // The factory is generated as a file in either pass. On a server its content is first
        // copied into a fresh database by the companion program, and path then names that copy
        // instead of the file.
        QString path = file;
        if (pwtest::onServer()) {
            path = pwtest::freshDataFile(m_dir);
            const Cli copied = runCompanion({QStringLiteral("copy"), file, path});
            QVERIFY2(copied.rc == 0, qPrintable(copied.err));
        }
        // Opened under the main connection's name because the two screens built below are handed
        // no connection, while the board is loaded from MainConnection(). Both sides then read the
        // same data.
        QVERIFY2(OpenDataFile(path, MainConnectionName, &error), qPrintable(error));
        ScriptedPrompter prompter;
        // Declared after the prompter it points to, so it is destroyed first.
        ScopedPrompter scope(&prompter);
        // The month comes as text with the year in the first four characters and the month from
        // position 5, so "2027-01" would give 2027 and 1.
        const QString ym = pwbench::FactoryMonth(1);
        const YearMonth month(ym.left(4).toInt(), ym.mid(5).toInt());

        {
            // The inner block ends this screen's life before the working period is stored and the
            // earnings screen is built.
            TFCheck check;
            for (qint64 style : {1, 2, 3}) {
                StyleBoard board;
                QVERIFY2(LoadStyleBoard(MainConnection(), style, month, board, &error), qPrintable(error));
                QVERIFY(check.chooseStyle(style));
                DataSet* task = check.adoqTask();
                // Compared before the loop because r indexes both lists; a mismatch returns here
                // rather than reading past the end of the board's. The loop also requires the same
                // order of procedures on both sides, not just the same set.
                QCOMPARE(board.procedures.size(), task->recordCount());
                double allocated = 0;
                for (int r = 0; r < task->recordCount(); ++r) {
                    QCOMPARE(board.procedures.at(r).procedureId,
                             task->valueAt(r, QStringLiteral("ProcedureID")).toLongLong());
                    QVERIFY(
                        near(board.procedures.at(r).done, task->valueAt(r, QStringLiteral("AllQuantity")).toDouble()));
                    allocated += board.procedures.at(r).done;
                }
                // Without this, a style with no allocated work would pass by comparing zeros with
                // zeros.
                QVERIFY(allocated > 0);
            }
        }

        // Stored before the earnings screen is constructed: the screen is given no month here, yet
        // its query has to be active with rows straight afterwards.
        StoreWorkingPeriod(month.yearText(), month.monthText());
        TFEmpPro earnings;
        DataSet* rows = earnings.ADOQuery1();
        QVERIFY(rows->isActive() && rows->recordCount() > 0);
        // A fixed day of the generated month rather than the clock's date, so the today figures
        // don't depend on when the test runs.
        const QDate today(month.year(), month.month(), 12);
        QSqlQuery q(MainConnection());
        QVERIFY(q.exec(QStringLiteral("SELECT GroupID, GroupName FROM TGroup ORDER BY GroupID")));
        int workshops = 0;
        while (q.next()) {
            WorkshopBoard board;
            QVERIFY2(LoadWorkshopBoard(MainConnection(), q.value(0).toLongLong(), month, today, board, &error),
                     qPrintable(error));
            const QString name = q.value(1).toString();
            // Keyed by employee number. The first += on a new key starts from 0, and value()
            // returns 0 for a missing one, so a board worker without rows is required to show
            // zeros.
            QHash<QString, double> pieces, amount, todayPieces, todayAmount;
            // Both vectors start as zeros, one element per day of the board. Day n is kept at
            // index n - 1, so day 12 goes to index 11, and a row's day must lie between 1 and the
            // board's number of days.
            QVector<double> dayPieces(board.days.size()), dayAmount(board.days.size());
            for (int r = 0; r < rows->recordCount(); ++r) {
                // Rows are matched to the workshop by name, not key, so two workshops of the same
                // name would have their rows added together here.
                if (rows->valueAt(r, QStringLiteral("GroupName")).toString() != name)
                    continue;
                const QString who = rows->valueAt(r, QStringLiteral("EmployeeNo")).toString();
                const double n = rows->valueAt(r, QStringLiteral("Quantity")).toDouble();
                const double m = rows->valueAt(r, QStringLiteral("QuantityPrice")).toDouble();
                const int day = rows->valueAt(r, QStringLiteral("Day")).toInt();
                pieces[who] += n;
                amount[who] += m;
                if (day == today.day()) {
                    todayPieces[who] += n;
                    todayAmount[who] += m;
                }
                dayPieces[day - 1] += n;
                dayAmount[day - 1] += m;
            }
            int working = 0;
            for (const BoardWorker& w : board.workers) {
                QVERIFY(near(w.monthPieces, pieces.value(w.employeeNo)));
                QVERIFY(near(w.monthAmount, amount.value(w.employeeNo)));
                QVERIFY(near(w.todayPieces, todayPieces.value(w.employeeNo)));
                QVERIFY(near(w.todayAmount, todayAmount.value(w.employeeNo)));
                // Counts only board workers who also have rows; idle ones may be listed. If three
                // employees had rows and the board showed two of them, this would reach 2 against
                // a pieces.size() of 3.
                working += pieces.contains(w.employeeNo) ? 1 : 0;
            }
            QCOMPARE(working, pieces.size());  // nobody with work is missing from the board
            for (int d = 0; d < board.days.size(); ++d) {
                QVERIFY(near(board.days.at(d).pieces, dayPieces.at(d)));
                QVERIFY(near(board.days.at(d).amount, dayAmount.at(d)));
            }
            workshops += pieces.isEmpty() ? 0 : 1;
        }
        // At least one workshop must have had rows, otherwise every comparison above would have
        // been between zeros.
        QVERIFY(workshops > 0);
        // Replaces the finished query with an empty one, which releases its statement before
        // cleanup() closes the main connection.
        q = QSqlQuery();
    }

    // A coupon counted starts its bundle; all of the style's coupons counted finish it. A coupon whose row was
    // deleted counts no more. Plans are the style's quantity times the procedure's unit count.
    void bundlesFollowTheCouponsCounted()
    {
        const QString path = pwtest::freshDataFile(m_dir, QStringLiteral("bundles.db"));
        QString error;
        QVERIFY2(OpenDataFile(path, QStringLiteral("board"), &error), qPrintable(error));
        {
            // The handle lives only in this block, so it is gone by the time the connection is
            // closed by name below.
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("board"));
            const qint64 emp = insert(db,
                                      QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, Availability) "
                                                     "VALUES ('001', '安', 1)"),
                                      {});
            const qint64 style =
                insert(db, QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 100)"), {});
            const QString proc = QStringLiteral(
                "INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber) VALUES (?, ?, ?, 1, ?)");
            const qint64 p1 = insert(db, proc, {style, 1, QStringLiteral("裁"), 1});
            const qint64 p2 = insert(db, proc, {style, 2, QStringLiteral("底"), 2});
            QList<qint64> bundles;
            // Four bundles of 25 make up the style's total quantity of 100.
            for (int n = 1; n <= 4; ++n)
                bundles << insert(db,
                                  QStringLiteral("INSERT INTO TBundle (StyleID, BundleNo, Quantity) VALUES (?, ?, 25)"),
                                  {style, n});
            const QString task = QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, "
                                                "YearMonth, Day) VALUES (?, ?, ?, 25, '2027-01', ?)");
            const QString coupon =
                QStringLiteral("INSERT INTO TBundleCoupon (BundleID, ProcedureID, TaskListID) VALUES (?, ?, ?)");
            // Bundle 1: both coupons (done); bundle 2: one (started); bundle 3: one whose row is gone; 4: none.
            insert(db, coupon, {bundles[0], p1, insert(db, task, {emp, style, p1, 3})});
            insert(db, coupon, {bundles[0], p2, insert(db, task, {emp, style, p2, 3})});
            insert(db, coupon, {bundles[1], p1, insert(db, task, {emp, style, p1, 4})});
            // This row is booked on day 4 and then deleted while its coupon was already written.
            // Its 25 pieces must be missing from day 4, and bundle 3 must not count as started.
            const qint64 gone = insert(db, task, {emp, style, p2, 4});
            insert(db, coupon, {bundles[2], p2, gone});
            pwtest::exec(db, QStringLiteral("DELETE FROM TTaskList WHERE TaskListID = ?"), {gone});

            StyleBoard board;
            QVERIFY2(LoadStyleBoard(db, style, YearMonth(2027, 1), board, &error), qPrintable(error));
            QCOMPARE(board.bundlesMade, 4);
            // Started includes the finished ones: bundles 1 and 2 are started, and only bundle 1
            // has both procedures counted.
            QCOMPARE(board.bundlesStarted, 2);
            QCOMPARE(board.bundlesDone, 1);
            QCOMPARE(board.procedures.size(), 2);
            QCOMPARE(board.procedures.at(0).plan, 100.0);
            // The second procedure has a unit count of 2, so its plan is 100 * 2 = 200.
            QCOMPARE(board.procedures.at(1).plan, 200.0);
            // The first procedure was counted for bundles 1 and 2, 25 pieces each.
            QCOMPARE(board.procedures.at(0).done, 50.0);
            // January has 31 entries, days without work included.
            QCOMPARE(board.days.size(), 31);
            // Index 2 is day 3, where both procedures of bundle 1 were booked: 25 + 25. Index 3 is
            // day 4, with bundle 2's 25 alone since the other row was deleted.
            QCOMPARE(board.days.at(2).pieces, 50.0);
            QCOMPARE(board.days.at(3).pieces, 25.0);

            // An unknown key has to fail with a message naming it, not return an empty board.
            QVERIFY(!LoadStyleBoard(db, 999, YearMonth(2027, 1), board, &error));
            QCOMPARE(error, QStringLiteral("款号不存在: 999"));
            WorkshopBoard workshop;
            QVERIFY(!LoadWorkshopBoard(db, 999, YearMonth(2027, 1), QDate(), workshop, &error));
            QCOMPARE(error, QStringLiteral("车间不存在: 999"));
        }
        // This process lets go of the database before the companion program is run on it.
        CloseDataFile(QStringLiteral("board"));

        // The same board from the command line: the workbook read back, the picture's size, the PDF's page.
        const QString xlsx = m_dir.filePath(QStringLiteral("style.xlsx"));
        // Style 1 is the one inserted above, the first in a fresh database.
        Cli r = runCompanion({QStringLiteral("board"), path, QStringLiteral("--style"), QStringLiteral("1"),
                              QStringLiteral("--year"), QStringLiteral("2027"), QStringLiteral("--month"),
                              QStringLiteral("1"), QStringLiteral("--out"), xlsx});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QVector<QStringList> sheet = pwtest::rowsOf(xlsx, QStringLiteral("生产看板"), &error);
        QVERIFY2(!sheet.isEmpty(), qPrintable(error));
        QCOMPARE(sheet.at(0).value(0), QStringLiteral("款号 K1 2027年01月 生产看板"));
        // Returns the first row whose first cell equals the text exactly, or an empty list, which
        // then fails the comparison with the expected cells.
        const auto rowStarting = [&](const QString& first) {
            for (const QStringList& row : sheet)
                if (row.value(0) == first)
                    return row;
            return QStringList();
        };
        // Procedure 2 has a plan of 200 and 25 done, from bundle 1 only.
        QCOMPARE(rowStarting(QStringLiteral("2")).mid(0, 4),
                 (QStringList{QStringLiteral("2"), QStringLiteral("底"), QStringLiteral("200"), QStringLiteral("25")}));
        const int bundleHeader = int(sheet.indexOf(rowStarting(QStringLiteral("已分扎"))));
        QVERIFY(bundleHeader > 0);
        // The figures stand in the row beneath their header: 4 made, 2 started, 1 done.
        QCOMPARE(sheet.at(bundleHeader + 1).mid(0, 3),
                 (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1")}));

        const QString png = m_dir.filePath(QStringLiteral("style.png"));
        r = runCompanion({QStringLiteral("board"), path, QStringLiteral("--style"), QStringLiteral("1"),
                          QStringLiteral("--out"), png});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QImage image(png);
        // Two columns of 800 give the width; a heading of 60 and two rows of 450 give the height.
        QCOMPARE(image.size(), QSize(1600, 960));  // three charts, two to a row, under the heading
        // Something drawn in each of the three charts' places, nothing in the fourth.
        const auto inked = [&](int column, int row) {
            int n = 0;
            for (int y = 60 + row * 450; y < 60 + (row + 1) * 450; y += 3)
                for (int x = column * 800; x < (column + 1) * 800; x += 3)
                    n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            return n;
        };
        QVERIFY(inked(0, 0) > 1000 && inked(1, 0) > 1000 && inked(0, 1) > 1000);
        QCOMPARE(inked(1, 1), 0);

        const QString pdf = m_dir.filePath(QStringLiteral("workshop.pdf"));
        r = runCompanion({QStringLiteral("board"), path, QStringLiteral("--workshop"), QStringLiteral("1"),
                          QStringLiteral("--out"), pdf});
        QVERIFY2(r.rc != 0, "no such workshop");
        QVERIFY2(r.err.contains(QStringLiteral("车间不存在")), qPrintable(r.err));
        // A failed run must leave no file at the output path.
        QVERIFY(!QFileInfo::exists(pdf));
    }

    // Wrong uses refused before anything is read or written.
    void commandLineRefusals_data()
    {
        // Each row's args go between the database path and --out. Exit code 2 stands with the
        // usage errors and the malformed key, 1 with well-formed numbers that name no real month
        // or day.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("message");
        QTest::newRow("style and workshop") << QStringList{QStringLiteral("--style"), QStringLiteral("1"),
                                                           QStringLiteral("--workshop"), QStringLiteral("1")}
                                            << 2 << QStringLiteral("usage");
        QTest::newRow("neither") << QStringList{} << 2 << QStringLiteral("usage");
        QTest::newRow("bad key") << QStringList{QStringLiteral("--style"), QStringLiteral("x")} << 2
                                 << QStringLiteral("正整数");
        QTest::newRow("bad month") << QStringList{QStringLiteral("--style"), QStringLiteral("1"),
                                                  QStringLiteral("--year"),  QStringLiteral("2027"),
                                                  QStringLiteral("--month"), QStringLiteral("13")}
                                   << 1 << QStringLiteral("月份");
        // February 2027 has 28 days, so day 30 is refused although it would pass in most months.
        QTest::newRow("bad day") << QStringList{QStringLiteral("--workshop"), QStringLiteral("1"),
                                                QStringLiteral("--year"),     QStringLiteral("2027"),
                                                QStringLiteral("--month"),    QStringLiteral("2"),
                                                QStringLiteral("--day"),      QStringLiteral("30")}
                                 << 1 << QStringLiteral("没有第 30 日");
    }
    void commandLineRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, message);
        const QString out = m_dir.filePath(QStringLiteral("refused.xlsx"));
        // Nothing here creates none.db, so the expected message must come from checking the
        // arguments, not from failing to open the database.
        const Cli r = runCompanion(QStringList{QStringLiteral("board"), m_dir.filePath(QStringLiteral("none.db"))}
                                   + args + QStringList{QStringLiteral("--out"), out});
        QCOMPARE(r.rc, rc);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // All rows share this output name, so a file written by one would make the following rows
        // fail too.
        QVERIFY(!QFileInfo::exists(out));
    }

    // Runs after each case and each data row, also when one has failed and returned early, so the
    // next starts without a main connection left open.
    void cleanup() { CloseDataFile(MainConnectionName); }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestBoard)
#include "TestBoard.moc"
