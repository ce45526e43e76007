// The printed pay sheet, read back from the PDF as a reader sees it: page orientation, text size, whole card
// numbers, the heading with the factory name, page numbers, the totals row, the number and name columns on
// every page; the command-line print is the preview's; the font dialog starts from the font in use.
#include "TestMonthPayFixture.h"
#include "TestSupport.h"
#include "payroll/UMonthPay.h"
#include "settings/ReportSettings.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/core/FontFallback.h"
#include "ui/GuiPrompter.h"

#include <QFontDialog>
#include <QFontInfo>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

using pw::TFMonthPay;

using namespace paytest;

namespace {

const QString kCard = QStringLiteral("6222021234567890123");

using Cli = pwtest::ProgramRun;

Cli printPay(const QStringList& args)
{
    return pwtest::runCompanion(QStringList{QStringLiteral("print-pay")} + args);
}

}  // namespace

class TestPaySheetPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;
    std::unique_ptr<TFMonthPay> screen_;
    QTemporaryDir out_;

    pw::DbGrid* grid() { return child<pw::DbGrid>(screen_.get(), "DBGridEh1"); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(screen_.get(), name), Qt::LeftButton); }

    // The preview opened by "打印", its pages painted into a PDF file laid out as the preview's printer.
    int printFromPreview(const QString& pdf, QPageLayout* layout = nullptr)
    {
        int pages = 0;
        whenModalShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
            if (layout)
                *layout = preview->printer()->pageLayout();
            QPdfWriter writer(pdf);
            writer.setPageLayout(preview->printer()->pageLayout());
            pages = screen_->printSheet(&writer);
            preview->reject();
        });
        click("bbPrint1");
        return pages;
    }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        pw::InstallFontSubstitutions();  // as the program and the command line do at start
    }

    // Every pay column shown (a sheet far wider than a page), a 19-digit card number, the factory's name.
    void init()
    {
        f_ = std::make_unique<Fixture>();
        QStringList shown;
        for (int k = 61; k <= 90; ++k)
            shown << QStringLiteral("\"%1\" = 1").arg(k);
        exec(db(), QStringLiteral("UPDATE TTitle SET ") + shown.join(QStringLiteral(", ")));
        exec(db(), QStringLiteral("UPDATE TEmployee SET AccountNo = ?, Bank = '中国工商银行' WHERE Employee = '张三'"),
             {kCard});
        pw::StoreReportFactoryName(QStringLiteral("华丰鞋厂"));
        screen_ = std::make_unique<TFMonthPay>();
        screen_->show();
        click("bbGet");
        QCOMPARE(screen_->ADOTPay()->recordCount(), 3);
    }

    void cleanup()
    {
        screen_.reset();
        f_.reset();
        pw::StoreReportFactoryName(QString());
    }

    void previewPrintsAReadableSheet()
    {
        f_->prompter.pushFontCancel();
        const QString pdf = out_.filePath(QStringLiteral("preview.pdf"));
        QPageLayout layout;
        const int pages = printFromPreview(pdf, &layout);
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));  // split, not shrunk

        const pwtest::PdfContent pdfContent = pwtest::readPdf(pdf);
        QVERIFY2(pdfContent.ok, qPrintable(pdfContent.error));
        QCOMPARE(pdfContent.pageSizes.size(), pages);
        for (const QSizeF& size : pdfContent.pageSizes)
            QVERIFY(size.width() > size.height());
        // Text at least 8 pt: a word's box is the font's full height, a little more than its size.
        double smallest = 1e9;
        for (const pwtest::PdfWord& w : pdfContent.words)
            smallest = qMin(smallest, w.height);
        QVERIFY2(smallest >= 8.0, qPrintable(QString::number(smallest)));

        const QString all = pdfContent.pageTexts.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(kCard), qPrintable(all));
        QVERIFY(!all.contains(QStringLiteral("vuz")));
        for (int i = 0; i < pdfContent.pageTexts.size(); ++i) {
            const QString& page = pdfContent.pageTexts.at(i);
            QVERIFY2(page.contains(QStringLiteral("华丰鞋厂2024年03月份工资报表")), qPrintable(page));
            QVERIFY(page.contains(QStringLiteral("年月：2024-03")));
            QVERIFY(
                QString(page).remove(QLatin1Char(' ')).contains(QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages)));
            // Whose row it is, on every page.
            QVERIFY(page.contains(QStringLiteral("序号")));
            QVERIFY(page.contains(QStringLiteral("姓名")));
            QVERIFY(page.contains(QStringLiteral("王五")));
            QVERIFY(page.contains(QStringLiteral("合计")));
        }
        QVERIFY(all.contains(QStringLiteral("2700")));    // 基本工资 1000 + 900 + 800
        QVERIFY(all.contains(QStringLiteral("1523.5")));  // 计件工资
        QVERIFY(all.contains(QStringLiteral("4223.5")));  // 实发工资

        // On screen too the card number is whole.
        const int account = grid()->columnIndex(QStringLiteral("AccountNo"));
        QVERIFY(grid()->columnWidth(account) >= grid()->fontMetrics().horizontalAdvance(kCard) + 6);
    }

    // A sheet that fits across a page is printed upright, on one page.
    void narrowSheetPrintsPortrait()
    {
        for (int k = 5; k <= 30; ++k)
            grid()->setColumnVisible(QString::number(k), false);
        for (const char* field : {"GroupName", "Jobs", "EmpType", "Bank", "Account", "DateOfHire", "DateOfOver",
                                  "dimissionType", "Memo", "Signature"})
            grid()->setColumnVisible(QString::fromLatin1(field), false);
        f_->prompter.pushFontCancel();
        const QString pdf = out_.filePath(QStringLiteral("narrow.pdf"));
        QPageLayout layout;
        QCOMPARE(printFromPreview(pdf, &layout), 1);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        const pwtest::PdfContent pdfContent = pwtest::readPdf(pdf);
        QVERIFY2(pdfContent.ok, qPrintable(pdfContent.error));
        QVERIFY(pdfContent.pageSizes.first().height() > pdfContent.pageSizes.first().width());
        QVERIFY(pdfContent.pageTexts.first().contains(kCard));
    }

    // piecework-cli print-pay paints what the preview paints; it refuses a month the sheet does not hold.
    void commandLinePrintsThePreviewsSheet()
    {
        pw::PrintSheet shown = screen_->printContent();
        const QString previewPdf = out_.filePath(QStringLiteral("screen.pdf"));
        {
            QPdfWriter writer(previewPdf);
            writer.setPageLayout(pw::SheetPageLayout(shown));
            QVERIFY(screen_->printSheet(&writer) > 0);
        }
        const QString data = f_->dataFile;
        const QString cliPdf = out_.filePath(QStringLiteral("cli.pdf"));
        Cli r = printPay({data, QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("--out"), cliPdf});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const pwtest::PdfContent fromCli = pwtest::readPdf(cliPdf);
        const pwtest::PdfContent fromScreen = pwtest::readPdf(previewPdf);
        QVERIFY2(fromCli.ok, qPrintable(fromCli.error));
        QCOMPARE(r.out.trimmed().toInt(), fromCli.pageSizes.size());
        QCOMPARE(fromCli.pageSizes, fromScreen.pageSizes);
        QCOMPARE(fromCli.pageTexts, fromScreen.pageTexts);

        const QString oneWorkshop = out_.filePath(QStringLiteral("g2.pdf"));
        r = printPay({data, QStringLiteral("2024"), QStringLiteral("03"), QStringLiteral("--workshop"),
                      QString::number(f_->g2), QStringLiteral("--out"), oneWorkshop});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const QString text = pwtest::readPdf(oneWorkshop).pageTexts.join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral("车间：二车间")));
        QVERIFY(text.contains(QStringLiteral("李四")));
        QVERIFY(!text.contains(QStringLiteral("张三")));

        const QString none = out_.filePath(QStringLiteral("none.pdf"));
        r = printPay({data, QStringLiteral("2024"), QStringLiteral("05"), QStringLiteral("--out"), none});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QStringLiteral("2024-05")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(none));
        // The data file itself as the output (a server database has none): refused, the file untouched (looked
        // at without opening it, which would drop the engine's locks held here).
        if (!pwtest::onServer()) {
            const qint64 sizeBefore = QFileInfo(data).size();
            const QDateTime changedBefore = QFileInfo(data).lastModified();
            r = printPay({data, QStringLiteral("2024"), QStringLiteral("03"), QStringLiteral("--out"), data});
            QCOMPARE(r.rc, 1);
            QVERIFY2(r.err.contains(QStringLiteral("程序正在使用的文件")), qPrintable(r.err));
            QCOMPARE(QFileInfo(data).size(), sizeBefore);
            QCOMPARE(QFileInfo(data).lastModified(), changedBefore);
        }
        QCOMPARE(printPay({data, QStringLiteral("2024"), QStringLiteral("03")}).rc, 2);
        QCOMPARE(printPay({data, QStringLiteral("2024"), QStringLiteral("13"), QStringLiteral("--out"), none}).rc, 1);
    }

    // The real font dialog starts from the print font as drawn (not a platform default), and confirming it
    // unchanged keeps the font as it was: bold, 11 pixels, even where the family drawn has no bold style.
    void fontDialogStartsFromTheFontInUse()
    {
        pw::GuiPrompter gui;
        pw::ScopedPrompter scope(&gui);
        QString dialogFamily;
        whenModalShown<QFontDialog>([&](QFontDialog* dialog) {
            dialogFamily = dialog->currentFont().family();
            dialog->accept();
        });
        whenModalShown<QPrintPreviewDialog>([](QPrintPreviewDialog* preview) { preview->reject(); });
        click("bbPrint1");
        QCOMPARE(dialogFamily, QFontInfo(pw::DefaultPayPrintFont()).family());
        QVERIFY(screen_->printFont().bold());
        QCOMPARE(screen_->printFont().pixelSize(), 11);
        QCOMPARE(screen_->printFont(), pw::DefaultPayPrintFont());  // unchanged: the page print-pay makes
        QVERIFY(!grid()->font().bold());                            // the screen's grid keeps its own font
        QVERIFY(pw::PrintFont(screen_->printFont()).pointSizeF() >= 8.0);
    }
};

QTEST_MAIN(TestPaySheetPrint)
#include "TestPaySheetPrint.moc"
