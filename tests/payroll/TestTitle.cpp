// The pay-column titles dialog: no insert, no delete; posted changes reach the pay screen when it closes,
// unposted ones do not; a bad sign is reported and not counted.
#include "TestMonthPayFixture.h"
#include "payroll/UMonthPay.h"
#include "payroll/UTitle.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"

#include <QPushButton>
#include <QToolButton>

using namespace paytest;
using pw::DataSet;

class TestTitle : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;

private slots:
    void initTestCase() { pwtest::isolateSettings(); }
    void init() { f_ = std::make_unique<Fixture>(); }
    void cleanup() { f_.reset(); }

    void noInsertNoDelete()
    {
        TFTitle dialog;
        dialog.show();
        DataSet* ds = dialog.ADOTable1();
        QVERIFY(ds->isActive());
        QCOMPARE(ds->recordCount(), 1);
        QVERIFY(dialog.DBNavigator1()->button(pw::DbNavigator::Insert)->isHidden());
        QVERIFY(dialog.DBNavigator1()->button(pw::DbNavigator::Delete)->isHidden());
        QVERIFY(!dialog.DBNavigator1()->button(pw::DbNavigator::Edit)->isHidden());
        const auto& cols = dialog.DBGrid1()->columns();
        QCOMPARE(cols.size(), 90);
        QCOMPARE(cols.first().fieldName, QStringLiteral("1"));

        QVERIFY(!ds->append());
        QVERIFY(!ds->remove());
        dialog.DBGrid1()->setFocus();
        dialog.DBGrid1()->setCurrentField(QStringLiteral("1"));
        QTest::keyClick(dialog.DBGrid1(), Qt::Key_Down);   // past the last row
        QTest::keyClick(dialog.DBGrid1(), Qt::Key_Insert);
        QTest::keyClick(dialog.DBGrid1(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM TTitle")).toInt(), 1);
        QVERIFY(f_->prompter.messages().isEmpty());
    }

    void badSignIsRefusedWithAMessage()
    {
        TFTitle dialog;
        dialog.show();
        DataSet* ds = dialog.ADOTable1();
        ds->setValue(QStringLiteral("33"), 2);
        QVERIFY(!ds->post());
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY(f_->prompter.messages().first().contains(QStringLiteral("33")));
        QCOMPARE(ds->state(), DataSet::State::Edit);
        QCOMPARE(scalar(QStringLiteral("SELECT \"33\" FROM TTitle")).toInt(), -1);
        ds->setValue(QStringLiteral("33"), 0);
        QVERIFY(ds->post());
        QCOMPARE(scalar(QStringLiteral("SELECT \"33\" FROM TTitle")).toInt(), 0);
    }

    // "修改标题": the screen takes the posted title, sign and visibility when the dialog closes; a change
    // still being typed is dropped, the sheet and the workshop filter stay.
    void postedChangesReachThePayScreen()
    {
        TFMonthPay screen;
        screen.show();
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("bbGet")), Qt::LeftButton);
        QCOMPARE(screen.ADOTPay()->recordCount(), 3);
        whenModalShown<TFTitle>([](TFTitle* dialog) {
            DataSet* ds = dialog->ADOTable1();
            ds->setValue(QStringLiteral("1"), QStringLiteral("补贴甲"));
            ds->setValue(QStringLiteral("35"), 1);     // column 5 added ...
            ds->setValue(QStringLiteral("65"), 1);     // ... and shown
            QVERIFY(ds->post());
            ds->setValue(QStringLiteral("2"), QStringLiteral("未保存"));
            dialog->reject();
        });
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        const auto& cols = screen.DBGridEh1()->columns();
        QCOMPARE(cols.at(13).title, QStringLiteral("补贴甲"));
        QCOMPARE(cols.at(14).title, QStringLiteral("奖金"));
        QVERIFY(cols.at(17).visible);
        QCOMPARE(screen.ColumnSign().at(4), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT \"2\" FROM TTitle")).toString(), QStringLiteral("奖金"));
        QCOMPARE(screen.ADOTPay()->recordCount(), 3);

        // The new sign counts at once: 王五 has 900 + 0 and now 40 in column 5.
        exec(QStringLiteral("UPDATE TPay SET \"5\" = 40 WHERE Employee = '王五'"));
        screen.ADOTPay()->refresh();
        QVERIFY(screen.ADOTPay()->locate(QStringLiteral("Employee"), QStringLiteral("王五")));
        QCOMPARE(screen.ADOTPay()->displayText(QStringLiteral("TruePay")), QStringLiteral("940.0"));
    }

    // The dialog lives as long as the program; the connection is replaced when the data file is compacted or
    // reopened. Shown again afterwards, it reads and writes through the new connection.
    void showsAgainAfterTheConnectionIsReplaced()
    {
        TFTitle dialog;
        dialog.show();
        dialog.hide();
        const QString path = pw::MainConnection().databaseName();
        pw::CloseDataFile(pw::MainConnectionName);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, pw::MainConnectionName, &error), qPrintable(error));
        dialog.show();
        DataSet* ds = dialog.ADOTable1();
        QVERIFY(ds->isActive());
        QCOMPARE(ds->recordCount(), 1);
        QCOMPARE(dialog.DBGrid1()->dataSet(), ds);
        ds->setValue(QStringLiteral("3"), QStringLiteral("重开后"));
        QVERIFY(ds->post());
        QCOMPARE(scalar(QStringLiteral("SELECT \"3\" FROM TTitle")).toString(), QStringLiteral("重开后"));
        QVERIFY(f_->prompter.messages().isEmpty());
    }

    // A hidden column with a sign still counts; a sign that is not -1, 0 or 1 is reported and not counted.
    void hiddenSignedColumnCountsBadSignDoesNot()
    {
        exec(QStringLiteral("UPDATE TTitle SET \"61\" = 0, \"32\" = 7"));
        TFMonthPay screen;
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY(!screen.DBGridEh1()->columns().at(13).visible);
        QCOMPARE(screen.ColumnSign().at(0), 1);
        QCOMPARE(screen.ColumnSign().at(1), 0);
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("bbGet")), Qt::LeftButton);
        exec(QStringLiteral("UPDATE TPay SET \"1\" = 25, \"2\" = 1000 WHERE Employee = '王五'"));
        screen.ADOTPay()->refresh();
        QVERIFY(screen.ADOTPay()->locate(QStringLiteral("Employee"), QStringLiteral("王五")));
        QCOMPARE(screen.ADOTPay()->displayText(QStringLiteral("TruePay")), QStringLiteral("925.0"));
    }
};

QTEST_MAIN(TestTitle)
#include "TestTitle.moc"
