// The year and month boxes of the month-based screens: ending an edit pads the month and is reported once,
// a choice from the month's list is reported apart from typing, and opening the list is no leaving.
#include "ui/PeriodBar.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace pw;

class TestPeriodBar : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;
    PeriodBar* bar_ = nullptr;
    QPushButton* elsewhere_ = nullptr;

    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void key(Qt::Key k)
    {
        QTest::keyClick(QApplication::focusWidget(), k);
        QApplication::processEvents();
    }

private slots:
    void init()
    {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        bar_ = new PeriodBar(QStringLiteral("meYear"), QStringLiteral("cbMonth"), window_.get());
        elsewhere_ = new QPushButton(QStringLiteral("elsewhere"), window_.get());
        layout->addWidget(bar_);
        layout->addWidget(elsewhere_);
        bar_->setPeriod(QStringLiteral("2024"), QStringLiteral("03"));
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        elsewhere_->setFocus();
    }

    void cleanup() { window_.reset(); }

    void namedBoxesShowThePeriod()
    {
        QCOMPARE(window_->findChild<QLineEdit*>(QStringLiteral("meYear")), bar_->yearBox());
        QCOMPARE(window_->findChild<QComboBox*>(QStringLiteral("cbMonth")), bar_->monthBox());
        QCOMPARE(bar_->yearText(), QStringLiteral("2024"));
        QCOMPARE(bar_->monthText(), QStringLiteral("03"));
        QCOMPARE(bar_->monthBox()->count(), 12);
        QCOMPARE(bar_->monthBox()->currentIndex(), 2);  // the list opens on the month shown
    }

    // Typed, then left by Tab, by a click elsewhere or by Enter: padded and reported once as an edit, never
    // as a choice, also when the typed text is one of the list's months.
    void endingAnEditPadsAndIsNoChoice_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Tab, one digit") << int(Qt::Key_Tab) << "4"
                                        << "04";
        QTest::newRow("Tab, a month of the list") << int(Qt::Key_Tab) << "05"
                                                  << "05";
        QTest::newRow("Enter, one digit") << int(Qt::Key_Return) << "7"
                                          << "07";
        QTest::newRow("Enter, a month of the list") << int(Qt::Key_Return) << "11"
                                                    << "11";
        QTest::newRow("focus elsewhere") << 0 << "9"
                                         << "09";
        QTest::newRow("not a month stays for the check") << int(Qt::Key_Tab) << "13"
                                                         << "13";
    }

    void endingAnEditPadsAndIsNoChoice()
    {
        QFETCH(int, ending);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QSignalSpy edited(bar_, &PeriodBar::edited);
        QSignalSpy chosen(bar_, &PeriodBar::monthChosen);
        bar_->monthBox()->setFocus();
        bar_->monthBox()->lineEdit()->selectAll();
        type(typed);
        if (ending)
            key(Qt::Key(ending));
        else
            elsewhere_->setFocus();
        QCOMPARE(bar_->monthText(), shown);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().first().value<QWidget*>(), bar_->monthBox());
        QCOMPARE(chosen.size(), 0);
    }

    void leavingTheYearPadsTheMonth()
    {
        bar_->setMonthText(QStringLiteral("6"));
        QSignalSpy edited(bar_, &PeriodBar::edited);
        bar_->yearBox()->setFocus();
        bar_->monthBox()->setFocus();  // from the year to the month is leaving the year
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().first().value<QWidget*>(), bar_->yearBox());
        QCOMPARE(bar_->monthText(), QStringLiteral("06"));
    }

    // A choice from the list, by the arrow keys or from the opened list: reported as a choice; opening the
    // list is not leaving the box.
    void choiceFromTheList()
    {
        QSignalSpy edited(bar_, &PeriodBar::edited);
        QSignalSpy chosen(bar_, &PeriodBar::monthChosen);
        bar_->monthBox()->setFocus();
        key(Qt::Key_Down);
        QCOMPARE(bar_->monthText(), QStringLiteral("04"));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(edited.size(), 0);

        bar_->monthBox()->showPopup();
        QApplication::processEvents();
        QCOMPARE(edited.size(), 0);
        bar_->monthBox()->hidePopup();
        QApplication::processEvents();
        QCOMPARE(edited.size(), 0);
        QCOMPARE(chosen.size(), 1);
    }
};

QTEST_MAIN(TestPeriodBar)
#include "TestPeriodBar.moc"
