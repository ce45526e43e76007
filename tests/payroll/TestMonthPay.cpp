// The pay screen driven through its named controls: opening state, the run into the grid with the net pay,
// typed amounts, the month and year boxes, the workshop filter, the arrow keys and the red rows.
#include "TestMonthPayFixture.h"
#include "payroll/UMonthPay.h"
#include "payroll/rules/PaySheet.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlRecord>
#include <QTableView>

using pw::DataSet;
using pw::TFMonthPay;

using namespace paytest;

namespace {

QStringList sheetNames(DataSet* ds)
{
    QStringList names;
    for (int r = 0; r < ds->recordCount(); ++r)
        names << ds->valueAt(r, QStringLiteral("Employee")).toString();
    return names;
}

int rowOf(DataSet* ds, const QString& name)
{
    for (int r = 0; r < ds->recordCount(); ++r)
        if (ds->valueAt(r, QStringLiteral("Employee")).toString() == name)
            return r;
    return -1;
}

}  // namespace

class TestMonthPay : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;
    std::unique_ptr<TFMonthPay> screen_;

    QPushButton* button(const char* name) { return child<QPushButton>(screen_.get(), name); }
    QComboBox* cbMonth() { return child<QComboBox>(screen_.get(), "cbMonth"); }
    QLineEdit* meYear() { return child<QLineEdit>(screen_.get(), "meYear"); }
    pw::DbGrid* grid() { return child<pw::DbGrid>(screen_.get(), "DBGridEh1"); }
    DataSet* pay() { return grid()->dataSet(); }

    void openScreen()
    {
        screen_ = std::make_unique<TFMonthPay>();
        screen_->show();
        screen_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
    }

    void run() { QTest::mouseClick(button("bbGet"), Qt::LeftButton); }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        f_ = std::make_unique<Fixture>();
        openScreen();
    }

    void cleanup()
    {
        screen_.reset();
        f_.reset();
    }

    void opensOnTheWorkingPeriodWithTheColumnSetup()
    {
        QCOMPARE(meYear()->text(), QStringLiteral("2024"));
        QCOMPARE(cbMonth()->currentText(), QStringLiteral("03"));
        QCOMPARE(cbMonth()->count(), 12);
        QVERIFY(button("bbPrint")->isEnabled());
        QVERIFY(button("bbPrint1")->isEnabled());  // the sheet in TPay is shown, and can be printed
        QVERIFY(child<QProgressBar>(screen_.get(), "pbGet")->isHidden());
        // The sheet shows every workshop, and so do the box and the scope of archive and restore.
        QCOMPARE(screen_->SelectedGroupID(), 0);
        QCOMPARE(child<QComboBox>(screen_.get(), "DBLookupComboBox1")->count(), 2);
        QCOMPARE(child<QComboBox>(screen_.get(), "DBLookupComboBox1")->currentIndex(), -1);

        // 46 columns in order; titles, visibility and signs from TTitle.
        const auto& cols = grid()->columns();
        QCOMPARE(cols.size(), 46);
        QCOMPARE(cols.first().fieldName, QStringLiteral("EmployeeNo"));
        QCOMPARE(cols.first().title, QStringLiteral("序号"));
        QCOMPARE(cols.at(12).fieldName, QStringLiteral("Pay"));
        QCOMPARE(cols.at(13).fieldName, QStringLiteral("1"));
        QCOMPARE(cols.at(13).title, QStringLiteral("杂工"));
        QVERIFY(cols.at(13).visible);
        QCOMPARE(cols.at(17).title, QStringLiteral("加班费"));
        QVERIFY(!cols.at(17).visible);
        QCOMPARE(cols.at(43).fieldName, QStringLiteral("TruePay"));
        QCOMPARE(cols.at(43).title, QStringLiteral("实发工资"));
        QCOMPARE(cols.at(45).fieldName, QStringLiteral("Signature"));
        const pw::ColumnSign expected{1, 1, -1, -1};
        QCOMPARE(screen_->ColumnSign(), expected);
        QVERIFY(pay()->isActive());
        QCOMPARE(pay()->recordCount(), 0);
    }

    // The run fills the grid in text order of the employee numbers, with Pay and the net pay; typed
    // amounts are saved (empty ones as 0) and the net pay follows: the 2656.2 example.
    void runShowsTheSheetAndTypedAmountsCount()
    {
        run();
        QVERIFY2(f_->prompter.messages().isEmpty(), qPrintable(f_->prompter.messages().join('|')));
        QCOMPARE(sheetNames(pay()),
                 (QStringList{QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("李四")}));
        QVERIFY(button("bbPrint")->isEnabled());
        QVERIFY(button("bbPrint1")->isEnabled());
        QVERIFY(child<QProgressBar>(screen_.get(), "pbGet")->isHidden());
        QCOMPARE(pay()->displayTextAt(0, QStringLiteral("Pay")), QStringLiteral("1523.50"));
        QCOMPARE(pay()->displayTextAt(0, QStringLiteral("TruePay")), QStringLiteral("2523.50"));
        QCOMPARE(pay()->displayTextAt(1, QStringLiteral("Pay")), QStringLiteral("0.00"));

        grid()->setFocus();
        pay()->setRecNo(1);
        const QStringList amounts{QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("12.3"),
                                  QStringLiteral("5")};
        for (int k = 0; k < amounts.size(); ++k) {
            QVERIFY(grid()->setCurrentField(QString::number(k + 1)));
            typeText(amounts.at(k));
            key(Qt::Key_Return);
        }
        key(Qt::Key_Down);  // leaving the row posts it
        QCOMPARE(pay()->state(), DataSet::State::Browse);
        QCOMPARE(pay()->displayTextAt(0, QStringLiteral("TruePay")), QStringLiteral("2656.20"));
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("SELECT \"1\", \"3\", \"5\", \"30\", CASE WHEN \"30\" = 0 THEN 1 ELSE 0 END"
                                      " FROM TPay WHERE Employee = '张三'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 50.0);
        QCOMPARE(q.value(1).toDouble(), 12.3);
        QCOMPARE(q.value(2).toDouble(), 0.0);
        QCOMPARE(q.value(4).toInt(), 1);  // the empty cell is stored as the number 0, not as text
        QVERIFY(!db().record(QStringLiteral("TPay")).contains(QStringLiteral("TruePay")));  // never stored
    }

    // The piece-rate wage comes from the month's piece work: typing over it on the sheet changes nothing,
    // as over the net pay.
    void pieceRateWageIsReadOnly()
    {
        run();
        QVERIFY(grid()->columns().at(grid()->columnIndex(QStringLiteral("Pay"))).readOnly);
        QVERIFY(pay()->field(QStringLiteral("Pay")).readOnly);
        grid()->setFocus();
        pay()->setRecNo(1);
        QVERIFY(grid()->setCurrentField(QStringLiteral("Pay")));
        typeText(QStringLiteral("999"));
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QCOMPARE(pay()->state(), DataSet::State::Browse);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Pay FROM TPay WHERE Employee = '张三'")).toDouble(), 1523.5);
        QCOMPARE(pay()->displayTextAt(0, QStringLiteral("Pay")), QStringLiteral("1523.50"));
    }

    // 计算 over typed entries asks first: "取消" leaves the sheet, "是" keeps each still-listed worker's entries
    // (one no longer listed is counted in a message), "否" clears them; over another month's entries it warns.
    // Nothing typed: no question.
    void runOverTypedEntriesAsks()
    {
        run();
        exec(db(), QStringLiteral("UPDATE TPay SET \"2\" = 88, Memo = '留' WHERE Employee = '张三'"));
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 20 WHERE Employee = '王五'"));
        exec(db(), QStringLiteral("UPDATE TEmployee SET Availability = 0 WHERE Employee = '王五'"));
        pay()->refresh();
        const auto typed = [] {
            return scalar(db(), QStringLiteral("SELECT \"2\" FROM TPay WHERE Employee = '张三'"));
        };
        f_->prompter.clear();
        f_->prompter.pushAnswer(pw::Prompter::Button::Cancel);
        run();
        QCOMPARE(f_->prompter.questions().size(), 1);
        QVERIFY2(f_->prompter.questions().first().contains(QStringLiteral("2 人")),
                 qPrintable(f_->prompter.questions().first()));
        QCOMPARE(count(db(), QStringLiteral("TPay")), 3);

        cbMonth()->setEditText(QStringLiteral("04"));
        f_->prompter.clear();
        f_->prompter.pushAnswer(pw::Prompter::Button::Cancel);
        run();
        QVERIFY2(f_->prompter.questions().value(0).contains(QStringLiteral("2024-03 月")),
                 qPrintable(f_->prompter.questions().value(0)));
        QCOMPARE(typed().toInt(), 88);
        cbMonth()->setEditText(QStringLiteral("03"));

        f_->prompter.clear();
        f_->prompter.pushAnswer(pw::Prompter::Button::Yes);
        run();
        QCOMPARE(sheetNames(pay()), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
        QCOMPARE(typed().toInt(), 88);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Memo FROM TPay WHERE Employee = '张三'")).toString(),
                 QStringLiteral("留"));
        QCOMPARE(pay()->displayTextAt(0, QStringLiteral("TruePay")), QStringLiteral("2611.50"));
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY2(f_->prompter.messages().first().contains(QStringLiteral("保留了 1 人"))
                     && f_->prompter.messages().first().contains(QStringLiteral("另有 1 人")),
                 qPrintable(f_->prompter.messages().first()));

        f_->prompter.clear();
        f_->prompter.pushAnswer(pw::Prompter::Button::No);
        run();
        QVERIFY(typed().isNull());
        f_->prompter.clear();
        run();
        QVERIFY(f_->prompter.calls().isEmpty());

        // Reopened, the sheet shown can be printed at once.
        openScreen();
        QCOMPARE(pay()->recordCount(), 2);
        QVERIFY(button("bbPrint1")->isEnabled());
    }

    // The boxes set to another month than the sheet shown: the screen says so, and the export is titled with
    // the month of its rows.
    void sheetOfAnotherMonthIsSaid()
    {
        run();
        auto* notice = child<QLabel>(screen_.get(), "lbSheetMonth");
        QVERIFY(notice->isHidden());
        cbMonth()->setEditText(QStringLiteral("04"));
        QVERIFY(!notice->isHidden());
        QVERIFY2(notice->text().contains(QStringLiteral("2024-03")), qPrintable(notice->text()));
        QCOMPARE(screen_->printTitle(), QStringLiteral("2024年03月份工资报表"));
        cbMonth()->setEditText(QStringLiteral("03"));
        QVERIFY(notice->isHidden());
    }

    void textInAnAmountCellIsRefused()
    {
        run();
        grid()->setFocus();
        pay()->setRecNo(1);
        QVERIFY(grid()->setCurrentField(QStringLiteral("2")));
        typeText(QStringLiteral("abc"));
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY2(f_->prompter.messages().first().contains(QStringLiteral("奖金")),
                 qPrintable(f_->prompter.messages().first()));
        pay()->cancel();
        const QVariant stored = scalar(db(), QStringLiteral("SELECT \"2\" FROM TPay WHERE Employee = '张三'"));
        QVERIFY(stored.isNull() || stored.toDouble() == 0.0);
        QCOMPARE(pay()->displayTextAt(0, QStringLiteral("TruePay")), QStringLiteral("2523.50"));
    }

    // A bad month or year, or nobody to pay: a message, and the sheet already in TPay stays as it was.
    void badInputLeavesTheSheet_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("message");
        QTest::newRow("month 13") << "2024"
                                  << "13"
                                  << "月份必须是 1 到 12 的数字!";
        QTest::newRow("month ab") << "2024"
                                  << "ab"
                                  << "月份必须是 1 到 12 的数字!";
        QTest::newRow("short year") << "20"
                                    << "03"
                                    << "年份必须是四位数字!";
        QTest::newRow("nobody") << ""
                                << ""
                                << "员工为空!";
    }
    void badInputLeavesTheSheet()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, message);
        run();
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 7 WHERE Employee = '王五'"));
        pay()->refresh();
        if (year.isEmpty()) {
            exec(db(), QStringLiteral("UPDATE TEmployee SET Availability = 0"));
        } else {
            meYear()->setText(year);
            cbMonth()->setEditText(month);
        }
        f_->prompter.clear();
        f_->prompter.pushAnswer(pw::Prompter::Button::Yes);  // keep the typed amount, when asked
        run();
        QCOMPARE(f_->prompter.messages(), QStringList{message});
        QCOMPARE(pay()->recordCount(), 3);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"1\" FROM TPay WHERE Employee = '王五'")).toInt(), 7);
        QVERIFY(button("bbPrint1")->isEnabled());
        QVERIFY(button("bbGet")->isEnabled());
        QVERIFY(child<QProgressBar>(screen_.get(), "pbGet")->isHidden());
    }

    // Choosing a month from the list closes the view and disables print and export; typing does not.
    // Leaving the box pads the month and stores the working period.
    void monthBoxClickAndExit()
    {
        run();
        cbMonth()->setFocus();
        cbMonth()->setEditText(QString());
        typeText(QStringLiteral("05"));
        key(Qt::Key_Return);
        QVERIFY(pay()->isActive());
        cbMonth()->setEditText(QString());
        typeText(QStringLiteral("4"));
        meYear()->setFocus();
        QCOMPARE(cbMonth()->currentText(), QStringLiteral("04"));
        QCOMPARE(pw::ReadWorkingPeriod().month, QStringLiteral("04"));

        meYear()->selectAll();
        typeText(QStringLiteral("2025"));
        cbMonth()->setFocus();
        QCOMPARE(pw::ReadWorkingPeriod().year, QStringLiteral("2025"));

        key(Qt::Key_Down);  // a choice from the list
        QVERIFY(!pay()->isActive());
        QCOMPARE(grid()->model()->rowCount(), 0);
        QVERIFY(!button("bbPrint")->isEnabled());
        QVERIFY(!button("bbPrint1")->isEnabled());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TPay")).toInt(), 3);  // the sheet is kept

        // The next run writes the month in the boxes and opens the view again.
        meYear()->setText(QStringLiteral("2024"));
        cbMonth()->setEditText(QStringLiteral("03"));
        run();
        QVERIFY(pay()->isActive());
        QCOMPARE(pay()->recordCount(), 3);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT min(YearMonth) FROM TPay")).toString(), QStringLiteral("2024-03"));
    }

    // Leaving the month box ends an edit, which an editable box reports as an activation: that is no choice
    // from the list, so the sheet stays open with print and export, whether the month was typed or not.
    void leavingTheMonthBoxKeepsTheSheet()
    {
        run();
        cbMonth()->setFocus();
        meYear()->setFocus();
        QVERIFY(pay()->isActive());
        QVERIFY(button("bbPrint")->isEnabled());
        QVERIFY(button("bbPrint1")->isEnabled());

        cbMonth()->setFocus();
        cbMonth()->lineEdit()->selectAll();
        typeText(QStringLiteral("05"));
        key(Qt::Key_Tab);
        QVERIFY(!cbMonth()->hasFocus());
        QCOMPARE(pw::ReadWorkingPeriod().month, QStringLiteral("05"));
        QVERIFY(pay()->isActive());
        QCOMPARE(grid()->model()->rowCount(), 3);
        QVERIFY(button("bbPrint")->isEnabled());
        QVERIFY(button("bbPrint1")->isEnabled());

        // The list opens on the month shown, and a choice from it still closes the view.
        QCOMPARE(cbMonth()->currentIndex(), 4);
        cbMonth()->setFocus();
        key(Qt::Key_Down);
        QCOMPARE(cbMonth()->currentText(), QStringLiteral("06"));
        QVERIFY(!pay()->isActive());
        QVERIFY(!button("bbPrint1")->isEnabled());
    }

    // The workshop box narrows the sheet and chooses the workshop archive and restore act on; "全部车间"
    // shows every row again and makes the whole month their scope. A rerun keeps the filter.
    void workshopFilter()
    {
        run();
        auto* box = child<QComboBox>(screen_.get(), "DBLookupComboBox1");
        box->setFocus();
        key(Qt::Key_Down);
        key(Qt::Key_Down);  // the second workshop
        QCOMPARE(screen_->SelectedGroupID(), f_->g2);
        QCOMPARE(sheetNames(pay()), QStringList{QStringLiteral("李四")});
        run();
        QCOMPARE(sheetNames(pay()), QStringList{QStringLiteral("李四")});
        QTest::mouseClick(button("Button2"), Qt::LeftButton);
        QCOMPARE(pay()->recordCount(), 3);
        QCOMPARE(screen_->SelectedGroupID(), 0);
    }

    // The footer adds up the amounts of the rows shown; scrolled to the right, the number and name columns
    // stay in view, and a click on a name chooses that row.
    void totalsAndFrozenNumberAndName()
    {
        run();
        QCOMPARE(grid()->footerText(QStringLiteral("Employee")), QStringLiteral("合计"));
        QCOMPARE(grid()->footerText(QStringLiteral("Salary")), QStringLiteral("2700.00"));
        QCOMPARE(grid()->footerText(QStringLiteral("Pay")), QStringLiteral("1523.50"));
        QCOMPARE(grid()->footerText(QStringLiteral("TruePay")), QStringLiteral("4223.50"));
        QCOMPARE(grid()->footerText(QStringLiteral("Jobs")), QString());

        auto* frozen = grid()->findChild<QTableView*>(QStringLiteral("frozenColumns"));
        QVERIFY(frozen);
        QVERIFY(!frozen->isVisible());
        QScrollBar* h = grid()->horizontalScrollBar();
        QVERIFY(h->maximum() > 0);
        h->setValue(h->maximum());
        QVERIFY(frozen->isVisible());
        const QModelIndex name = grid()->model()->index(0, 1);
        QVERIFY(grid()->visualRect(name).right() < 0);  // scrolled out of the grid's own view ...
        QVERIFY(!frozen->isColumnHidden(0));            // ... and shown by the frozen columns
        QVERIFY(!frozen->isColumnHidden(1));
        QVERIFY(frozen->isColumnHidden(2));
        QCOMPARE(frozen->geometry().left(), grid()->viewport()->geometry().left());
        QCOMPARE(frozen->width(), grid()->columnWidth(0) + grid()->columnWidth(1));
        QCOMPARE(frozen->model()->data(name).toString(), QStringLiteral("张三"));

        QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                          frozen->visualRect(frozen->model()->index(2, 1)).center());
        QCOMPARE(pay()->recNo(), 3);
        QCOMPARE(h->value(), h->maximum());

        auto* box = child<QComboBox>(screen_.get(), "DBLookupComboBox1");
        box->setFocus();
        key(Qt::Key_Down);
        key(Qt::Key_Down);  // 二车间 only
        QCOMPARE(grid()->footerText(QStringLiteral("Salary")), QStringLiteral("800.00"));
    }

    // Right moves to the next cell, Left to the previous one.
    void arrowKeysMoveLikeTab()
    {
        run();
        grid()->setFocus();
        QVERIFY(grid()->setCurrentField(QStringLiteral("Employee")));
        key(Qt::Key_Right);
        QCOMPARE(grid()->currentFieldName(), QStringLiteral("GroupName"));
        key(Qt::Key_Right);
        QCOMPARE(grid()->currentFieldName(), QStringLiteral("Jobs"));
        key(Qt::Key_Left);
        QCOMPARE(grid()->currentFieldName(), QStringLiteral("GroupName"));
        QCOMPARE(pay()->recNo(), 1);
    }

    // Rows whose 序号 reads as 0 (empty, for a row typed in by hand) are drawn in red.
    void rowsWithoutNumberAreRed()
    {
        run();
        exec(db(), QStringLiteral("UPDATE TPay SET EmployeeNo = 0 WHERE Employee = '王五'"));
        exec(db(), QStringLiteral("INSERT INTO TPay (Employee, GroupID) VALUES ('手工', ?)"), {f_->g1});
        pay()->refresh();
        QCOMPARE(grid()->cellParams(rowOf(pay(), QStringLiteral("王五")), QStringLiteral("Employee")).foreground,
                 QColor(Qt::red));
        QCOMPARE(grid()->cellParams(rowOf(pay(), QStringLiteral("手工")), QStringLiteral("Pay")).foreground,
                 QColor(Qt::red));
        QVERIFY(grid()->cellParams(rowOf(pay(), QStringLiteral("李四")), QStringLiteral("Employee")).foreground
                != QColor(Qt::red));
    }

    // A second run, archive or restore cannot start while a run is under way, nor can the screen close.
    void nothingElseWhileRunning()
    {
        bool sawRunning = false;
        bool closed = true;
        QTimer::singleShot(0, screen_.get(), [&] {
            sawRunning = screen_->isRunning();
            QVERIFY(!button("bbGet")->isEnabled());
            QVERIFY(!button("BitBtn2")->isEnabled());
            QVERIFY(!button("BitBtn3")->isEnabled());
            QVERIFY(!button("bbPrint")->isEnabled());
            QVERIFY(!child<QProgressBar>(screen_.get(), "pbGet")->isHidden());
            closed = screen_->close();
        });
        run();
        QVERIFY(sawRunning);
        QVERIFY(!closed);
        QVERIFY(!screen_->isRunning());
        QCOMPARE(pay()->recordCount(), 3);
        QVERIFY(screen_->close());  // the child-window policy is on without a main window
    }
};

QTEST_MAIN(TestMonthPay)
#include "TestMonthPay.moc"
