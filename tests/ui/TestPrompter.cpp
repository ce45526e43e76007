/*
 * Tests two ways of answering an application's dialogs: a scripted prompter that replies from
 * queues filled beforehand and records each call, and a GUI prompter that opens real Qt dialogs.
 * The scripted tests push answers, make the calls, then inspect the replies and the record. The
 * GUI tests have to act while a modal call blocks, so they queue a zero timer first and let it
 * work on the open box. The installed prompter and the GUI caption settings are shared by the
 * whole process, so a test that changes them puts them back before it ends.
 */
#include "ui/GuiPrompter.h"
#include "ui/Prompter.h"
#include "ui/ScriptedPrompter.h"

#include <QApplication>
#include <QFont>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace pw;
using K = ScriptedPrompter::Kind;
using B = Prompter::Button;

class TestPrompter : public QObject {
    Q_OBJECT
private slots:
    // Questions, inputs, file names and fonts are pushed together but asked for in another order:
    // the file name is pushed before the font and after both inputs, and each call still gets an
    // answer of its own kind.
    void answersComeFromQueuesInOrder()
    {
        ScriptedPrompter sp;
        sp.pushAnswer(B::Yes);
        sp.pushAnswer(B::Ok);
        sp.pushInput(QStringLiteral("张三"));
        // A cancel takes its turn among the inputs: the first input() gets the name, the second
        // returns false.
        sp.pushInputCancel();
        sp.pushFileName(QStringLiteral("/tmp/a.xls"));
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(16);
        sp.pushFont(f);

        QCOMPARE(sp.ask(QStringLiteral("是否真的删除"), QStringLiteral("警告"), {B::Yes, B::No}), B::Yes);
        QCOMPARE(sp.ask(QStringLiteral("q2"), QString(), {B::Ok, B::Cancel}), B::Ok);
        QString v = QStringLiteral("start");
        QVERIFY(sp.input(QStringLiteral("输入"), QStringLiteral("姓名"), v));
        QCOMPARE(v, QStringLiteral("张三"));
        QVERIFY(!sp.input(QStringLiteral("输入"), QStringLiteral("姓名"), v));
        QCOMPARE(v, QStringLiteral("张三"));  // a cancelled input leaves the value alone
        QCOMPARE(sp.saveFileName(QStringLiteral("保存"), QString(), QStringLiteral("Excel (*.xls)")),
                 QStringLiteral("/tmp/a.xls"));
        QFont chosen;
        QVERIFY(sp.chooseFont(chosen));
        QCOMPARE(chosen.pixelSize(), 16);
        sp.message(QStringLiteral("处理完成"));

        // Nothing left over and nothing defaulted together mean that the script matched the calls
        // exactly.
        QVERIFY(sp.queuesEmpty());
        QVERIFY(!sp.anyDefaulted());
        // Two questions, two inputs, one file name, one font and one message; the message is
        // recorded although it takes no answer.
        QCOMPARE(sp.calls().size(), 7);
        QCOMPARE(sp.calls().at(0).caption, QStringLiteral("警告"));
        QCOMPARE(sp.calls().at(0).buttons, (QList<B>{B::Yes, B::No}));
        QCOMPARE(sp.questions(), (QStringList{QStringLiteral("是否真的删除"), QStringLiteral("q2")}));
        QCOMPARE(sp.messages(), QStringList{QStringLiteral("处理完成")});
        QCOMPARE(sp.count(K::Input), 2);
    }

    void emptyQueuesGiveTheAnswerThatDoesNothing_data()
    {
        QTest::addColumn<QList<B>>("buttons");
        QTest::addColumn<B>("expected");
        QTest::newRow("yes/no") << QList<B>{B::Yes, B::No} << B::No;
        QTest::newRow("ok/cancel") << QList<B>{B::Ok, B::Cancel} << B::Cancel;
        // With both No and Cancel on offer, Cancel wins, as it abandons the whole action.
        QTest::newRow("yes/no/cancel") << QList<B>{B::Yes, B::No, B::Cancel} << B::Cancel;
        // A single button leaves no choice, so Ok comes back, yet the call still counts as
        // defaulted.
        QTest::newRow("ok only") << QList<B>{B::Ok} << B::Ok;
    }
    void emptyQueuesGiveTheAnswerThatDoesNothing()
    {
        QFETCH(QList<B>, buttons);
        QFETCH(B, expected);
        ScriptedPrompter sp;
        // Yes is passed as the default button to show that it does not decide the answer when the
        // queue is empty.
        QCOMPARE(sp.ask(QStringLiteral("?"), QString(), buttons, Prompter::Icon::Question, B::Yes), expected);
        QVERIFY(sp.anyDefaulted());
    }

    void emptyQueuesCancelDialogs()
    {
        ScriptedPrompter sp;
        QString v = QStringLiteral("x");
        QVERIFY(!sp.input(QString(), QString(), v));
        QCOMPARE(v, QStringLiteral("x"));
        QVERIFY(sp.openFileName(QString(), QString(), QStringLiteral("*.xls")).isEmpty());
        QFont f(QStringLiteral("Sans"));
        QVERIFY(!sp.chooseFont(f));
        QCOMPARE(f.family(), QStringLiteral("Sans"));
        QCOMPARE(sp.calls().size(), 3);
        // The flag tells a cancel for want of an answer from one scripted with pushInputCancel().
        for (const auto& c : sp.calls())
            QVERIFY(c.defaulted);
    }

    void scopedPrompterRestoresThePreviousOne()
    {
        // Holds only if no earlier test left a prompter installed.
        QCOMPARE(Prompter::installed(), nullptr);
        // Without an installed prompter a GUI application gets the real dialogs.
        QVERIFY(dynamic_cast<GuiPrompter*>(&Prompter::instance()));
        ScriptedPrompter outer, inner;
        {
            ScopedPrompter a(&outer);
            QCOMPARE(&Prompter::instance(), static_cast<Prompter*>(&outer));
            {
                // Nested scopes must end in reverse order: leaving this one brings back outer, not
                // the empty state.
                ScopedPrompter b(&inner);
                Prompter::instance().message(QStringLiteral("inner"));
            }
            QCOMPARE(&Prompter::instance(), static_cast<Prompter*>(&outer));
            Prompter::instance().message(QStringLiteral("outer"));
        }
        QCOMPARE(Prompter::installed(), nullptr);
        QCOMPARE(inner.messages(), QStringList{QStringLiteral("inner")});
        QCOMPARE(outer.messages(), QStringList{QStringLiteral("outer")});
    }

    void guiAskShowsCaptionAndChineseButtons()
    {
        GuiPrompter gui;
        QString title;
        QStringList texts;
        // Queued before ask(), which does not return until the box closes; the timer fires inside
        // the box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            // Texts are collected in a loop of their own, before the click that ends the box.
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("是"))
                    b->click();
        });
        const B answer = gui.ask(QStringLiteral("是否真的删除"), QStringLiteral("警告"), {B::Yes, B::No});
        QCOMPARE(answer, B::Yes);
        QCOMPARE(title, QStringLiteral("警告"));
        // The order of buttons in a box depends on the platform's style, so both lists are sorted
        // before comparing.
        texts.sort();
        QStringList expected{QStringLiteral("是"), QStringLiteral("否")};
        expected.sort();
        QCOMPARE(texts, expected);
    }

    // A box without a caption of its own carries what the source says (the factory's name) at the moment it
    // shows; an empty answer falls back on the default caption; a caption given still wins.
    void captionFollowsItsSource()
    {
        GuiPrompter gui;
        QString name = QStringLiteral("华丰鞋厂");
        GuiPrompter::setDefaultCaption(QStringLiteral("计件工资管理系统"));
        // The lambda holds name by reference, so each later assignment shows in the next box
        // without setting the source again.
        GuiPrompter::setCaptionSource([&name] { return name; });
        const auto titleOf = [&gui](const QString& caption) {
            QString title;
            QTimer::singleShot(0, [&title] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    title = w->windowTitle();
                    QTest::keyClick(w, Qt::Key_Escape);
                }
            });
            gui.message(QStringLiteral("好"), caption);
            return title;
        };
        QCOMPARE(titleOf({}), QStringLiteral("华丰鞋厂"));
        // Blanks alone count as an empty answer.
        name = QStringLiteral("  ");
        QCOMPARE(titleOf({}), QStringLiteral("计件工资管理系统"));
        name = QStringLiteral("新厂");
        QCOMPARE(titleOf(QStringLiteral("警告")), QStringLiteral("警告"));
        QCOMPARE(titleOf({}), QStringLiteral("新厂"));
        // The setters are static and outlive gui; a source left in place would refer to name after
        // this function has returned.
        GuiPrompter::setCaptionSource({});
        GuiPrompter::setDefaultCaption({});
    }

    void longTitlesAreWhole()
    {
        GuiPrompter gui;
        const QString title = QStringLiteral("包袋计件工资管理系统（车间版）");
        // Stays 0 if no box appears, which fails the width check below.
        int width = 0;
        QTimer::singleShot(0, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                width = w->width();
                QTest::keyClick(w, Qt::Key_Escape);
            }
        });
        gui.message(QStringLiteral("好"), title);
        // Measured in the bold title bar font, with 100 pixels to spare beyond the text.
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 100, qPrintable(QString::number(width)));
    }

    void guiAskClosedWithEscapeIsNo()
    {
        GuiPrompter gui;
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                QTest::keyClick(w, Qt::Key_Escape);
        });
        // Yes is the default button here, but Escape still gives No.
        QCOMPARE(
            gui.ask(QStringLiteral("?"), QStringLiteral("警告"), {B::Yes, B::No}, Prompter::Icon::Question, B::Yes),
            B::No);
    }

    // The dialog of a long job: not shown at once (a short job shows nothing), then shown while the job goes on;
    // a cancel button, Escape and the close button stop it only in a stage that may be stopped, and a stop stays.
    void guiProgressStopsOnlyWhereCancellable()
    {
        GuiPrompter gui;
        auto progress = gui.progress(QStringLiteral("压缩数据库"));
        progress->begin(QStringLiteral("正在检查数据文件"), 0, false);
        // A guarded pointer, which turns null when the dialog is deleted; the last check relies on
        // that.
        QPointer<QProgressDialog> dialog;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("JobProgress"))
                dialog = qobject_cast<QProgressDialog*>(w);
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("压缩数据库"));
        QCOMPARE(dialog->labelText(), QStringLiteral("正在检查数据文件"));
        QElapsedTimer waited;
        waited.start();
        // The test runs no event loop here, so the dialog has to appear through the step() calls;
        // ten seconds is the limit.
        for (qint64 i = 1; !dialog->isVisible() && waited.elapsed() < 10000; ++i)
            QVERIFY(progress->step(i));
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->findChildren<QPushButton*>().isEmpty());
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QVERIFY(dialog->isVisible());
        QVERIFY(progress->step(1));
        QVERIFY(!progress->cancelled());

        // The next stage reuses the same dialog, changing its label and adding the button.
        progress->begin(QStringLiteral("正在压缩数据库"), 100, true);
        QCOMPARE(dialog->labelText(), QStringLiteral("正在压缩数据库"));
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        cancel->click();
        // The click does not interrupt the job; the job learns of it when step() returns false.
        QVERIFY(!progress->step(50));
        QVERIFY(progress->cancelled());
        // Starting a stage that cannot be stopped does not clear the earlier stop.
        progress->begin(QStringLiteral("正在写回数据文件"), 0, false);
        QVERIFY(progress->cancelled());
        progress->end();
        QVERIFY(!dialog);  // gone with the job
    }

    void buttonTexts()
    {
        QCOMPARE(buttonText(B::Ok), QStringLiteral("确定"));
        QCOMPARE(buttonText(B::Cancel), QStringLiteral("取消"));
        QCOMPARE(buttonText(B::Yes), QStringLiteral("是"));
        QCOMPARE(buttonText(B::No), QStringLiteral("否"));
    }
};

// Creates the QApplication that the real dialogs and fonts need.
QTEST_MAIN(TestPrompter)
#include "TestPrompter.moc"
