// The pay-column titles dialog: thirty rows over the one stored row of TTitle; "确定" stores what changed and
// closes, "取消" and the close button store nothing; a bad entry is refused; the pay screen takes the stored
// setup when the dialog closes; a bad sign stored by another program is reported and not counted.
#include "TestMonthPayFixture.h"
#include "payroll/UMonthPay.h"
#include "payroll/UTitle.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

using pw::TFMonthPay;
using pw::TFTitle;

using namespace paytest;

namespace {

QString stored(int column)
{
    return scalar(db(), QStringLiteral("SELECT \"%1\" FROM TTitle ORDER BY ID LIMIT 1").arg(column)).toString();
}

void setTitle(TFTitle* dialog, int payColumn, const QString& text)
{
    dialog->gridTitles()->item(payColumn - 1, TFTitle::TitleColumn)->setText(text);
}

void setShown(TFTitle* dialog, int payColumn, bool on)
{
    dialog->gridTitles()->item(payColumn - 1, TFTitle::ShownColumn)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

class TestTitle : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;

private slots:
    void initTestCase() { pwtest::isolateSettings(); }
    void init() { f_ = std::make_unique<Fixture>(); }
    void cleanup() { f_.reset(); }

    // Pay column k is row k: its title, its sign as a choice, whether it is shown.
    void thirtyRowsOverTheStoredRow()
    {
        TFTitle dialog;
        dialog.show();
        QTableWidget* grid = dialog.gridTitles();
        QCOMPARE(grid->rowCount(), 30);
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->item(0, TFTitle::TitleColumn)->text(), QStringLiteral("杂工"));
        QCOMPARE(grid->item(0, TFTitle::ShownColumn)->checkState(), Qt::Checked);
        QCOMPARE(grid->item(4, TFTitle::TitleColumn)->text(), QStringLiteral("加班费"));
        QCOMPARE(grid->item(4, TFTitle::ShownColumn)->checkState(), Qt::Unchecked);
        const pw::PayTitles t = dialog.titles();
        QCOMPARE(t[0].sign, 1);
        QCOMPARE(t[2].sign, -1);
        QCOMPARE(t[4].sign, 0);
        QCOMPARE(qobject_cast<QComboBox*>(grid->cellWidget(2, TFTitle::SignColumn))->currentText(),
                 QStringLiteral("-1 减"));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("取消"));
    }

    // "取消" and the close button store nothing; shown again the dialog reads what is stored; "确定" stores
    // and closes.
    void okStoresCancelAndCloseDoNot()
    {
        TFTitle dialog;
        for (int way = 0; way < 2; ++way) {
            dialog.show();
            setTitle(&dialog, 1, QStringLiteral("不存"));
            dialog.setSign(5, 1);
            if (way == 0)
                QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
            else
                dialog.close();
            QVERIFY(!dialog.isVisible());
            QCOMPARE(stored(1), QStringLiteral("杂工"));
            QCOMPARE(stored(35).toInt(), 0);
        }
        dialog.show();
        QCOMPARE(dialog.gridTitles()->item(0, TFTitle::TitleColumn)->text(), QStringLiteral("杂工"));
        setTitle(&dialog, 1, QStringLiteral("补贴甲"));
        dialog.setSign(5, 1);
        setShown(&dialog, 5, true);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored(1), QStringLiteral("补贴甲"));
        QCOMPARE(stored(35).toInt(), 1);
        QCOMPARE(stored(65).toInt(), 1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTitle")).toInt(), 1);
        QVERIFY(f_->prompter.messages().isEmpty());
    }

    // Another program changes a column while the dialog is open: "确定" writes only what was changed here.
    void onlyWhatChangedIsWritten()
    {
        TFTitle dialog;
        dialog.show();
        exec(db(), QStringLiteral("UPDATE TTitle SET \"2\" = '别处改的', \"62\" = 0"));
        setTitle(&dialog, 1, QStringLiteral("这里改的"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(stored(1), QStringLiteral("这里改的"));
        QCOMPARE(stored(2), QStringLiteral("别处改的"));
        QCOMPARE(stored(62).toInt(), 0);
    }

    // A title longer than the column holds is refused with a message; the dialog stays open, nothing stored.
    void tooLongATitleIsRefused()
    {
        TFTitle dialog;
        dialog.show();
        setTitle(&dialog, 3, QString(51, QChar(0x5B57)));
        dialog.setSign(4, 1);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY(f_->prompter.messages().first().contains(QStringLiteral("第 3 项")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(stored(3), QStringLiteral("扣电费"));
        QCOMPARE(stored(34).toInt(), -1);
    }

    // With no stored row the dialog starts from the new data file's row (not thirty hidden columns), and
    // its first "确定" stores all of it: one title changed leaves the other columns as they were offered.
    void noRowYetStartsFromTheDefaults()
    {
        QStringList fresh;
        for (int c = 1; c <= 90; ++c)
            fresh << stored(c);
        exec(db(), QStringLiteral("DELETE FROM TTitle"));
        TFTitle dialog;
        dialog.show();
        const pw::PayTitles offered = dialog.titles();
        for (int k = 1; k <= pw::kPayColumnCount; ++k) {
            QCOMPARE(offered[k - 1].title, fresh.at(k - 1));
            QCOMPARE(offered[k - 1].sign, fresh.at(k + 29).toInt());
            QCOMPARE(offered[k - 1].shown, fresh.at(k + 59).toInt() != 0);
        }
        setTitle(&dialog, 2, QStringLiteral("奖金甲"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTitle")).toInt(), 1);
        fresh[1] = QStringLiteral("奖金甲");
        for (int c = 1; c <= 90; ++c) {
            if (c <= 30)
                QCOMPARE(stored(c), fresh.at(c - 1));
            else  // signs and flags: integers, as either engine reads them back
                QCOMPARE(stored(c).toInt(), fresh.at(c - 1).toInt());
        }

        // With no row, "确定" without a change also stores the defaults the dialog showed.
        exec(db(), QStringLiteral("DELETE FROM TTitle"));
        dialog.hide();
        dialog.show();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(stored(4), QStringLiteral("厂牌"));
        QCOMPARE(stored(34).toInt(), -1);
        QCOMPARE(stored(64).toInt(), 1);
        QCOMPARE(stored(65).toInt(), 0);
    }

    // "修改标题": the screen takes the stored title, sign and visibility when the dialog closes with "确定";
    // the sheet and the workshop filter stay.
    void storedChangesReachThePayScreen()
    {
        TFMonthPay screen;
        screen.show();
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("bbGet")), Qt::LeftButton);
        QCOMPARE(screen.ADOTPay()->recordCount(), 3);
        whenModalShown<TFTitle>([](TFTitle* dialog) {
            setTitle(dialog, 1, QStringLiteral("补贴甲"));
            dialog->setSign(5, 1);      // column 5 added ...
            setShown(dialog, 5, true);  // ... and shown
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        const auto& cols = screen.DBGridEh1()->columns();
        QCOMPARE(cols.at(13).title, QStringLiteral("补贴甲"));
        QCOMPARE(cols.at(14).title, QStringLiteral("奖金"));
        QVERIFY(cols.at(17).visible);
        QCOMPARE(screen.ColumnSign().at(4), 1);
        QCOMPARE(screen.ADOTPay()->recordCount(), 3);

        // The new sign counts at once: 王五 has 900 + 0 and now 40 in column 5.
        exec(db(), QStringLiteral("UPDATE TPay SET \"5\" = 40 WHERE Employee = '王五'"));
        screen.ADOTPay()->refresh();
        QVERIFY(screen.ADOTPay()->locate(QStringLiteral("Employee"), QStringLiteral("王五")));
        QCOMPARE(screen.ADOTPay()->displayText(QStringLiteral("TruePay")), QStringLiteral("940.00"));
    }

    // The dialog lives as long as the program; the connection is replaced when the data file is compacted or
    // reopened. Shown again afterwards, it reads and writes through the new connection.
    void showsAgainAfterTheConnectionIsReplaced()
    {
        TFTitle dialog;
        dialog.show();
        dialog.hide();
        pw::CloseDataFile(pw::MainConnectionName);
        QString error;
        QVERIFY2(pw::OpenDataFile(f_->dataFile, pw::MainConnectionName, &error), qPrintable(error));
        dialog.show();
        QCOMPARE(dialog.gridTitles()->item(0, TFTitle::TitleColumn)->text(), QStringLiteral("杂工"));
        setTitle(&dialog, 3, QStringLiteral("重开后"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(stored(3), QStringLiteral("重开后"));
        QVERIFY(f_->prompter.messages().isEmpty());
    }

    // A hidden column with a sign still counts; a sign that is not -1, 0 or 1 is reported and not counted.
    void hiddenSignedColumnCountsBadSignDoesNot()
    {
        exec(db(), QStringLiteral("UPDATE TTitle SET \"61\" = 0, \"32\" = 7"));
        TFMonthPay screen;
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY(!screen.DBGridEh1()->columns().at(13).visible);
        QCOMPARE(screen.ColumnSign().at(0), 1);
        QCOMPARE(screen.ColumnSign().at(1), 0);
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("bbGet")), Qt::LeftButton);
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 25, \"2\" = 1000 WHERE Employee = '王五'"));
        screen.ADOTPay()->refresh();
        QVERIFY(screen.ADOTPay()->locate(QStringLiteral("Employee"), QStringLiteral("王五")));
        QCOMPARE(screen.ADOTPay()->displayText(QStringLiteral("TruePay")), QStringLiteral("925.00"));
    }
};

QTEST_MAIN(TestTitle)
#include "TestTitle.moc"
