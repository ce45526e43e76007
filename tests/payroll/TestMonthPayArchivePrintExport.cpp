// The pay screen's archive and restore (confirmation, workshop scope, column setup), print preview to a PDF
// file and the two exports, read back from the written workbook.
#include "TestMonthPayFixture.h"
#include "exchange/DocumentOpener.h"
#include "payroll/UMonthPay.h"
#include "payroll/rules/PaySheetPrint.h"
#include "settings/ReportSettings.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "workbook/WorkbookReader.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

using pw::DataSet;
using pw::Prompter;
using pw::ScriptedPrompter;
using pw::TFMonthPay;

using namespace paytest;

class TestMonthPayArchivePrintExport : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;
    std::unique_ptr<TFMonthPay> screen_;
    QStringList opened_;

    QPushButton* button(const char* name) { return child<QPushButton>(screen_.get(), name); }
    pw::DbGrid* grid() { return child<pw::DbGrid>(screen_.get(), "DBGridEh1"); }
    DataSet* pay() { return grid()->dataSet(); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        f_ = std::make_unique<Fixture>();
        opened_.clear();
        pw::SetDocumentOpener([this](const QString& path) {
            opened_ << path;
            return true;
        });
        screen_ = std::make_unique<TFMonthPay>();
        screen_->show();
        screen_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
        click("bbGet");
        QCOMPARE(pay()->recordCount(), 3);
        f_->prompter.clear();
    }

    void cleanup()
    {
        screen_.reset();
        pw::SetDocumentOpener({});
        f_.reset();
    }

    // Archive and restore act on what the sheet shows: every workshop when the screen opens, one workshop
    // once it is chosen. Each asks naming the month and the scope first, and says how many rows of which
    // workshops it handled; archiving twice keeps one copy.
    void archiveAndRestoreWhatIsShown()
    {
        exec(db(), QStringLiteral("UPDATE TPay SET \"2\" = 88, Memo = '留' WHERE Employee = '张三'"));
        exec(db(), QStringLiteral("UPDATE TPay SET Memo = '新' WHERE Employee = '李四'"));
        pay()->refresh();
        f_->prompter.pushAnswer(Prompter::Button::Cancel);
        click("BitBtn2");
        QCOMPARE(count(db(), QStringLiteral("TPayBak")), 0);
        QCOMPARE(f_->prompter.questions().size(), 1);
        QVERIFY2(f_->prompter.questions().first().contains(QStringLiteral("2024-03 月「全部车间」")),
                 qPrintable(f_->prompter.questions().first()));
        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        click("BitBtn2");
        const QString archived = QStringLiteral("处理完成：备份了 2024-03 月 3 行（一车间 2 行，二车间 1 行）。");
        QCOMPARE(f_->prompter.messages(), (QStringList{archived, archived}));
        QCOMPARE(count(db(), QStringLiteral("TPayBak")), 3);

        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::No);  // the rerun clears the typed entries
        click("bbGet");
        QVERIFY(scalar(db(), QStringLiteral("SELECT \"2\" FROM TPay WHERE Employee = '张三'")).isNull());

        auto* box = child<QComboBox>(screen_.get(), "DBLookupComboBox1");
        box->setFocus();
        key(Qt::Key_Down);  // 一车间
        QCOMPARE(pay()->recordCount(), 2);
        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Cancel);
        click("BitBtn3");
        QCOMPARE(f_->prompter.questions(),
                 QStringList{QStringLiteral("数据将要被覆盖！真的数据恢复吗？\n恢复 2024-03 月「一车间」的备份。")});
        QCOMPARE(f_->prompter.calls().first().caption, QStringLiteral("警告"));
        QVERIFY(f_->prompter.messages().isEmpty());
        QCOMPARE(count(db(), QStringLiteral("TPay")), 3);

        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn3");
        QCOMPARE(f_->prompter.messages(),
                 QStringList{QStringLiteral("处理完成：恢复了 2024-03 月 2 行（一车间 2 行）。")});
        QCOMPARE(pay()->recordCount(), 2);
        QCOMPARE(count(db(), QStringLiteral("TPay")), 3);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT \"2\" FROM TPay WHERE Employee = '张三'")).toInt(), 88);
        QVERIFY(scalar(db(), QStringLiteral("SELECT Memo FROM TPay WHERE Employee = '李四'"))
                    .isNull());  // the other workshop's row is as the sheet had it
        QVERIFY(button("bbPrint")->isEnabled());
        QVERIFY(button("bbPrint1")->isEnabled());
        QVERIFY(button("BitBtn3")->isEnabled());
    }

    // A workshop chosen in the box is the scope; "全部车间" makes it the whole month, and the box and the
    // question say so.
    void archiveFollowsTheChosenWorkshop()
    {
        auto* box = child<QComboBox>(screen_.get(), "DBLookupComboBox1");
        box->setFocus();
        key(Qt::Key_Down);
        key(Qt::Key_Down);  // 二车间
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        QCOMPARE(count(db(), QStringLiteral("TPayBak")), 1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Employee FROM TPayBak")).toString(), QStringLiteral("李四"));
        QVERIFY(f_->prompter.questions().last().contains(QStringLiteral("「二车间」")));

        click("Button2");
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(box->placeholderText(), QStringLiteral("全部车间"));
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        QVERIFY(f_->prompter.questions().last().contains(QStringLiteral("「全部车间」")));
        QCOMPARE(count(db(), QStringLiteral("TPayBak")), 3);

        exec(db(), QStringLiteral("UPDATE TPay SET Memo = '改'"));
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn3");
        QCOMPARE(pay()->recordCount(), 3);
        QCOMPARE(count(db(), QStringLiteral("TPay"), QStringLiteral("Memo IS NULL")), 3);
    }

    // Archiving a month the sheet does not hold is refused and leaves the archive; restoring a month never
    // archived empties the sheet and still reports "处理完成".
    void otherMonths()
    {
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        QCOMPARE(count(db(), QStringLiteral("TPayBak")), 3);
        child<QComboBox>(screen_.get(), "cbMonth")->setEditText(QStringLiteral("04"));
        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY(!f_->prompter.messages().first().startsWith(QStringLiteral("处理完成")));
        QCOMPARE(count(db(), QStringLiteral("TPayBak")), 3);

        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn3");
        QCOMPARE(f_->prompter.messages(),
                 QStringList{QStringLiteral("处理完成：恢复了 2024-04 月 0 行（这个月没有备份）。")});
        QCOMPARE(count(db(), QStringLiteral("TPay")), 0);
        QVERIFY(pay()->isActive());
        QCOMPARE(pay()->recordCount(), 0);
    }

    // Without a TTitle row the restore falls back on the default setup of columns 1 to 10.
    void restoreWithoutTitlesUsesTheDefaultSetup()
    {
        exec(db(), QStringLiteral("UPDATE TTitle SET \"61\" = 0, \"65\" = 1, \"31\" = 0"));
        // Reopen so that the screen starts from this setup.
        screen_ = std::make_unique<TFMonthPay>();
        QVERIFY(!grid()->columns().at(13).visible);
        QVERIFY(grid()->columns().at(17).visible);
        exec(db(), QStringLiteral("DELETE FROM TTitle"));
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        QTest::mouseClick(button("BitBtn3"), Qt::LeftButton);
        const auto& cols = grid()->columns();
        QCOMPARE(cols.at(13).title, QStringLiteral("杂工"));
        QVERIFY(cols.at(13).visible);
        QVERIFY(!cols.at(17).visible);
        const pw::ColumnSign expected{1, 1, -1, -1};
        QCOMPARE(screen_->ColumnSign(), expected);
    }

    // The window's print is what `piecework-cli print-pay` makes: the font dialog starts on the sheet's
    // print font, and cancelled or confirmed without a change the pages are the command's. The font is the
    // paper's: the grid on screen keeps its own, whatever is chosen.
    void printIsWhatPrintPayMakes()
    {
        struct Recorder : ScriptedPrompter {
            QList<QFont> offered;
            bool chooseFont(QFont& font, const QString& caption) override
            {
                offered << font;
                return ScriptedPrompter::chooseFont(font, caption);
            }
        } recorder;
        pw::ScopedPrompter scope(&recorder);
        const QFont screenFont = grid()->font();
        QTemporaryDir out;
        const QString command = out.filePath(QStringLiteral("print-pay.pdf"));
        {
            QString o, e;
            QTextStream os(&o), es(&e);
            QCOMPARE(pw::RunPrintPayCommand(
                         {f_->dataFile, QStringLiteral("2024"), QStringLiteral("03"), QStringLiteral("--out"), command},
                         os, es),
                     0);
        }
        const pwtest::PdfContent expected = pwtest::readPdf(command);
        QVERIFY2(expected.ok, qPrintable(expected.error));
        for (const bool confirm : {false, true}) {
            if (confirm)
                recorder.pushFont(pw::DefaultPayPrintFont());
            else
                recorder.pushFontCancel();
            const QString pdf = out.filePath(confirm ? QStringLiteral("ok.pdf") : QStringLiteral("cancel.pdf"));
            whenModalShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
                {
                    QPdfWriter file(pdf);
                    file.setPageLayout(preview->printer()->pageLayout());
                    screen_->printSheet(&file);
                }
                preview->reject();
            });
            click("bbPrint1");
            const pwtest::PdfContent window = pwtest::readPdf(pdf);
            QVERIFY2(window.ok, qPrintable(window.error));
            QCOMPARE(window.pageSizes, expected.pageSizes);
            QCOMPARE(window.pageTexts, expected.pageTexts);
            // The print font as it is drawn.
            QCOMPARE(recorder.offered.last().family(), QFontInfo(pw::DefaultPayPrintFont()).family());
            QVERIFY(recorder.offered.last().bold());
            QCOMPARE(recorder.offered.last().pixelSize(), 11);
            QCOMPARE(screen_->printFont(), pw::DefaultPayPrintFont());
            QCOMPARE(grid()->font(), screenFont);
        }
        QCOMPARE(expected.pageTexts.size(), 1);  // 签名 is not left alone on a second page

        QFont chosen(QStringLiteral("WenQuanYi Micro Hei"));
        chosen.setPixelSize(14);
        recorder.pushFont(chosen);
        whenModalShown<QPrintPreviewDialog>([](QPrintPreviewDialog* preview) { preview->reject(); });
        click("bbPrint1");
        QCOMPARE(screen_->printFont().pixelSize(), 14);
        QCOMPARE(grid()->font(), screenFont);
    }

    // A month whose amounts one decimal would round apart (10.25 twice; 151 × 0.035 = 5.285 paid as 5.29):
    // every amount reads to the fen and every total is the sum of the amounts as they read, on the screen's
    // footer, the print, the export (exact values in a "0.00" format, totals only under amounts), the strips
    // and the statements.
    void moneyReadsTheSameOnEveryPaper()
    {
        const qint64 style =
            insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K2', 10000)"));
        const QString procedure =
            QStringLiteral("INSERT INTO TProcedure (StyleID, UnitPrice, UnitNumber) VALUES (?, ?, 1)");
        const qint64 fine = insert(db(), procedure, {style, 0.035});
        const qint64 quarter = insert(db(), procedure, {style, 0.25});
        const QString task =
            QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                           " VALUES (?, ?, ?, ?, '2024-03', 2)");
        exec(db(), task, {f_->wang, style, fine, 151});
        exec(db(), task, {f_->li, style, quarter, 41});
        exec(db(), QStringLiteral("UPDATE TEmployee SET AccountNo = '6222021234567890123', Bank = '工行'"));
        click("bbGet");
        QCOMPARE(pay()->recordCount(), 3);
        // 张三 1523.50, 王五 5.29, 李四 10.25; salaries 2700.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Pay FROM TPay WHERE Employee = '王五'")).toDouble(), 5.29);
        const QString payTotal = QStringLiteral("1539.04");
        const QString netTotal = QStringLiteral("4239.04");
        QCOMPARE(pay()->displayTextAt(1, QStringLiteral("Pay")), QStringLiteral("5.29"));
        QCOMPARE(pay()->displayTextAt(2, QStringLiteral("Pay")), QStringLiteral("10.25"));
        QCOMPARE(pay()->displayTextAt(2, QStringLiteral("Salary")), QStringLiteral("800.00"));
        QCOMPARE(grid()->footerText(QStringLiteral("Pay")), payTotal);
        QCOMPARE(grid()->footerText(QStringLiteral("TruePay")), netTotal);
        QCOMPARE(grid()->footerText(QStringLiteral("AccountNo")), QString());

        // The print: its rows and totals row.
        const pw::PrintSheet printed = screen_->printContent();
        int payColumn = -1;
        for (int c = 0; c < printed.columns.size(); ++c)
            if (printed.columns.at(c).title == QStringLiteral("计件工资"))
                payColumn = c;
        QVERIFY(payColumn >= 0);
        QCOMPARE(printed.rows.at(1).at(payColumn), QStringLiteral("5.29"));
        QVERIFY(printed.totals.contains(payTotal));
        QVERIFY(printed.totals.contains(netTotal));
        {
            QTemporaryDir out;
            const QString pdf = out.filePath(QStringLiteral("pay.pdf"));
            {
                QPdfWriter writer(pdf);
                writer.setPageLayout(pw::SheetPageLayout(printed));
                QVERIFY(screen_->printSheet(&writer) > 0);
            }
            const pwtest::PdfContent read = pwtest::readPdf(pdf);
            QVERIFY2(read.ok, qPrintable(read.error));
            const QString all = read.pageTexts.join(QLatin1Char('\n'));
            for (const QString& t : {payTotal, netTotal, QStringLiteral("5.29"), QStringLiteral("10.25")})
                QVERIFY2(all.contains(t), qPrintable(t));
        }

        // The export: exact values shown to the fen; a total under each amount, none under text.
        QTemporaryDir saved;
        f_->prompter.pushFileName(saved.filePath(QStringLiteral("pay.xlsx")));
        click("bbPrint");
        QCOMPARE(opened_.size(), 1);
        pw::WorkbookReader reader;
        QVERIFY(reader.open(opened_.first()));
        pw::WorksheetCells cells;
        QVERIFY(reader.readCells(QStringLiteral("Sheet1"), cells));
        QMap<QString, int> at;
        for (int c = 1; cells.at(2, c); ++c)
            at[cells.at(2, c)->text] = c;
        const auto shown = [&cells](int row, int column) {
            const pw::WorkbookCell* cell = cells.at(row, column);
            return !cell ? QString() : cell->shown.isEmpty() ? cell->text : cell->shown;
        };
        QCOMPARE(cells.at(4, at[QStringLiteral("计件工资")])->text, QStringLiteral("5.29"));
        QCOMPARE(shown(4, at[QStringLiteral("计件工资")]), QStringLiteral("5.29"));
        QCOMPARE(shown(3, at[QStringLiteral("计件工资")]), QStringLiteral("1523.50"));
        QCOMPARE(cells.at(6, 2)->text, QStringLiteral("合计"));
        QCOMPARE(shown(6, at[QStringLiteral("计件工资")]), payTotal);
        QCOMPARE(shown(6, at[QStringLiteral("实发工资")]), netTotal);
        QCOMPARE(shown(6, at[QStringLiteral("基本工资")]), QStringLiteral("2700.00"));
        for (const char* text : {"部门", "帐号", "开户行", "离职方式", "签名"}) {
            const pw::WorkbookCell* total = cells.at(6, at[QString::fromUtf8(text)]);
            QVERIFY2(!total || total->text.isEmpty(), text);
        }

        // The strips and the statements.
        const pw::PayStrips strips = screen_->payStrips();
        QCOMPARE(strips.strips.size(), 3);
        QVERIFY(strips.strips.at(1).texts.contains(QStringLiteral("5.29")));
        QVERIFY(strips.strips.at(2).texts.contains(QStringLiteral("810.25")));  // 800 + 10.25 net
        pw::PieceStatements statements;
        QString message;
        QVERIFY2(screen_->pieceStatements(TFMonthPay::StatementScope::All, statements, &message), qPrintable(message));
        for (const pw::PieceStatement& st : statements.statements) {
            if (st.employee != QStringLiteral("王五"))
                continue;
            QCOMPARE(st.total, 5.29);
            QVERIFY(!st.stale());
            QVERIFY2(st.tieText().contains(QStringLiteral("5.29")), qPrintable(st.tieText()));
        }
    }

    // "导入Excel": the month's title in B1, the visible captions in row 2 (hidden pay columns left out, the
    // net pay in), rows as the grid shows them (workshop filter applied), then the totals row.
    void exportButtonAndContextMenu()
    {
        auto* box = child<QComboBox>(screen_.get(), "DBLookupComboBox1");
        box->setFocus();
        key(Qt::Key_Down);
        key(Qt::Key_Up);  // back to 一车间: 张三 and 王五
        QCOMPARE(pay()->recordCount(), 2);
        QTemporaryDir out;
        for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx"})
            f_->prompter.pushFileName(out.filePath(QString::fromLatin1(name)));
        click("bbPrint");
        QCOMPARE(opened_.size(), 1);
        pw::WorkbookReader reader;
        QVERIFY(reader.open(opened_.first()));
        pw::WorksheetCells cells;
        QVERIFY(reader.readCells(QStringLiteral("Sheet1"), cells));
        QCOMPARE(cells.at(1, 2)->text, QStringLiteral("2024年03月份工资报表"));
        QStringList captions;
        for (int c = 1; cells.at(2, c); ++c)
            captions << cells.at(2, c)->text;
        QVERIFY(captions.contains(QStringLiteral("杂工")));
        QVERIFY(!captions.contains(QStringLiteral("加班费")));
        const int truePay = int(captions.indexOf(QStringLiteral("实发工资"))) + 1;
        QVERIFY(truePay > 0);
        QCOMPARE(cells.at(3, 2)->text, QStringLiteral("张三"));
        QCOMPARE(cells.at(3, truePay)->text, QStringLiteral("2523.5"));
        QCOMPARE(cells.at(5, 2)->text, QStringLiteral("合计"));

        pw::StoreReportFactoryName(QStringLiteral("华丰鞋厂"));
        auto* action = screen_->findChild<QAction*>(QStringLiteral("excel1"));
        QVERIFY(action);
        action->trigger();
        QCOMPARE(opened_.size(), 2);
        pw::WorkbookReader second;
        QVERIFY(second.open(opened_.at(1)));
        QVERIFY(second.readCells(QStringLiteral("Sheet1"), cells));
        QCOMPARE(cells.at(1, 2)->text, QStringLiteral("华丰鞋厂2024年03月份工资报表"));

        // The button's export is headed by the factory name as well.
        click("bbPrint");
        QCOMPARE(opened_.size(), 3);
        pw::WorkbookReader third;
        QVERIFY(third.open(opened_.at(2)));
        QVERIFY(third.readCells(QStringLiteral("Sheet1"), cells));
        QCOMPARE(cells.at(1, 2)->text, QStringLiteral("华丰鞋厂2024年03月份工资报表"));
        pw::StoreReportFactoryName(QString());
    }

    // 结账 is offered once the whole month is archived and asks first; a closed month is named beside the boxes,
    // refuses 计算, 数据备份 and typing on its sheet, and still restores to be read. 反结账 asks for the reason and
    // refuses without one.
    void closeAndReopenTheMonth()
    {
        QLabel* closedLabel = child<QLabel>(screen_.get(), "lbClosed");
        QVERIFY(!button("bbCloseMonth")->isEnabled());  // nothing archived yet
        QVERIFY(!button("bbReopenMonth")->isEnabled());
        QVERIFY(closedLabel->isHidden());
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        QVERIFY(button("bbCloseMonth")->isEnabled());

        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Cancel);
        click("bbCloseMonth");
        QCOMPARE(f_->prompter.questions().size(), 1);
        QVERIFY2(f_->prompter.questions().first().startsWith(QStringLiteral("结账2024年03月吗？")),
                 qPrintable(f_->prompter.questions().first()));
        QCOMPARE(count(db(), QStringLiteral("TMonthClose")), 0);
        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("bbCloseMonth");
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY2(f_->prompter.messages().first().startsWith(QStringLiteral("2024年03月已结账")),
                 qPrintable(f_->prompter.messages().first()));
        QCOMPARE(closedLabel->text(), QStringLiteral("已结账"));
        QVERIFY(closedLabel->isVisible());
        QVERIFY(!button("bbCloseMonth")->isEnabled());
        QVERIFY(button("bbReopenMonth")->isEnabled());

        const QString refused = QStringLiteral("2024年03月已结账：更正请记入本月，或由会计反结账");
        f_->prompter.clear();
        click("bbGet");
        QCOMPARE(f_->prompter.messages(), QStringList{refused});
        QVERIFY(f_->prompter.questions().isEmpty());
        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn2");
        QCOMPARE(f_->prompter.messages(), QStringList{refused});
        f_->prompter.clear();
        f_->prompter.pushAnswer(Prompter::Button::Ok);
        click("BitBtn3");
        QCOMPARE(f_->prompter.messages(),
                 QStringList{QStringLiteral("处理完成：恢复了 2024-03 月 3 行（一车间 2 行，二车间 1 行）。")});
        QCOMPARE(pay()->recordCount(), 3);
        // Typing on the restored sheet of a closed month is refused at the save.
        f_->prompter.clear();
        pay()->setRecNo(1);
        QVERIFY(pay()->edit());
        pay()->setValue(QStringLiteral("1"), 5);
        QVERIFY(!pay()->post());
        QCOMPARE(f_->prompter.messages(), QStringList{refused});
        pay()->cancel();
        QVERIFY(scalar(db(), QStringLiteral("SELECT sum(\"1\") FROM TPay")).toDouble() == 0);

        // The other months are open: the boxes on another month offer nothing to reopen.
        child<QComboBox>(screen_.get(), "cbMonth")->setCurrentText(QStringLiteral("04"));
        QVERIFY(closedLabel->isHidden());
        QVERIFY(!button("bbReopenMonth")->isEnabled());
        child<QComboBox>(screen_.get(), "cbMonth")->setCurrentText(QStringLiteral("03"));
        QVERIFY(button("bbReopenMonth")->isEnabled());

        f_->prompter.clear();
        f_->prompter.pushInput(QStringLiteral("  "));
        click("bbReopenMonth");
        QCOMPARE(f_->prompter.messages(), QStringList{QStringLiteral("反结账必须写明原因，没有反结账。")});
        QVERIFY(closedLabel->isVisible());
        f_->prompter.clear();
        f_->prompter.pushInputCancel();
        click("bbReopenMonth");
        QVERIFY(f_->prompter.messages().isEmpty());
        f_->prompter.clear();
        f_->prompter.pushInput(QStringLiteral("补记李四的返工"));
        click("bbReopenMonth");
        QCOMPARE(f_->prompter.messages().size(), 1);
        QVERIFY2(f_->prompter.messages().first().contains(QStringLiteral("补记李四的返工")),
                 qPrintable(f_->prompter.messages().first()));
        QVERIFY(closedLabel->isHidden());
        QVERIFY(!button("bbReopenMonth")->isEnabled());
        QVERIFY(button("bbCloseMonth")->isEnabled());  // the sheet is its archive again
        QCOMPARE(scalar(db(), QStringLiteral("SELECT Reason FROM TMonthClose WHERE Closed = 0")).toString(),
                 QStringLiteral("补记李四的返工"));
    }
};

QTEST_MAIN(TestMonthPayArchivePrintExport)
#include "TestMonthPayArchivePrintExport.moc"
