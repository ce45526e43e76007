// The pay screen's 工资条 and 计件明细: the strips follow the workshop filter and the sheet as shown, the
// statement of the current row's worker ties to the sheet, and the menus open previews that print them.
#include "TestMonthPayFixture.h"
#include "payroll/UMonthPay.h"
#include "payroll/slips/SlipDocuments.h"
#include "settings/ReportSettings.h"
#include "store/DataSet.h"
#include "ui/core/FontFallback.h"

#include <QComboBox>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

using pw::TFMonthPay;
using namespace paytest;

class TestMonthPaySlips : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f_;
    std::unique_ptr<TFMonthPay> screen_;
    QTemporaryDir out_;

    QAction* action(const char* button, const char* name)
    {
        QMenu* menu = child<QPushButton>(screen_.get(), button)->menu();
        return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }

    // Triggers the action, paints what its preview shows into a PDF laid out as the preview's printer, and
    // reads it back.
    pwtest::PdfContent previewOf(QAction* act, const std::function<int(QPagedPaintDevice*)>& paint)
    {
        const QString pdf = out_.filePath(QStringLiteral("preview.pdf"));
        QFile::remove(pdf);
        bool shown = false;
        whenModalShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
            shown = true;
            QPdfWriter writer(pdf);
            writer.setPageLayout(preview->printer()->pageLayout());
            paint(&writer);
            preview->reject();
        });
        act->trigger();
        if (!shown)
            return {};
        return pwtest::readPdf(pdf);
    }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        pw::InstallFontSubstitutions();
    }

    void init()
    {
        f_ = std::make_unique<Fixture>();
        pw::StoreReportFactoryName(QStringLiteral("华丰鞋厂"));
        screen_ = std::make_unique<TFMonthPay>();
        screen_->show();
        QTest::mouseClick(child<QPushButton>(screen_.get(), "bbGet"), Qt::LeftButton);
        QCOMPARE(screen_->ADOTPay()->recordCount(), 3);
    }

    void cleanup()
    {
        screen_.reset();
        f_.reset();
        pw::StoreReportFactoryName(QString());
    }

    // The strips are the rows the sheet shows: narrowed by the workshop box, all again after "全部车间".
    void stripsFollowTheWorkshopFilter()
    {
        auto* box = child<QComboBox>(screen_.get(), "DBLookupComboBox1");
        box->setFocus();
        key(Qt::Key_Down);
        key(Qt::Key_Down);  // the second workshop
        pw::PayStrips strips = screen_->payStrips();
        QCOMPARE(strips.strips.size(), 1);
        QCOMPARE(strips.strips.first().employee, QStringLiteral("李四"));
        QCOMPARE(strips.workshop, QStringLiteral("二车间"));
        QCOMPARE(strips.yearMonth, QStringLiteral("2024-03"));
        QVERIFY(strips.heading().startsWith(QStringLiteral("华丰鞋厂")));
        QTest::mouseClick(child<QPushButton>(screen_.get(), "Button2"), Qt::LeftButton);
        strips = screen_->payStrips();
        QCOMPARE(strips.strips.size(), 3);
        QVERIFY(strips.workshop.isEmpty());

        const pwtest::PdfContent pdf = previewOf(action("bbPaySlips", "actPaySlipsPreview"), [&](QPagedPaintDevice* d) {
            return pw::PaintPayStrips(d, strips, pw::DefaultSlipFont());
        });
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        const QString text = pdf.pageTexts.join(QLatin1Char('\n'));
        for (const QString& name : {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")})
            QVERIFY2(text.contains(name), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("华丰鞋厂")), 3);
    }

    // 计件明细 of the current row's worker: the month's piece work, equal to the sheet's 计件工资; of the
    // workshop and of everyone, one page each.
    void statementsFromTheSheet()
    {
        pw::PieceStatements statements;
        QString message;
        QVERIFY(screen_->ADOTPay()->locate(QStringLiteral("Employee"), QStringLiteral("张三")));
        QVERIFY2(screen_->pieceStatements(TFMonthPay::StatementScope::Employee, statements, &message),
                 qPrintable(message));
        QCOMPARE(statements.statements.size(), 1);
        QCOMPARE(statements.statements.first().employeeId, f_->zhang);
        QCOMPARE(statements.statements.first().total, 1523.5);
        QVERIFY(!statements.statements.first().stale());

        QVERIFY(screen_->ADOTPay()->locate(QStringLiteral("Employee"), QStringLiteral("李四")));
        QVERIFY(screen_->pieceStatements(TFMonthPay::StatementScope::Employee, statements, &message));
        QCOMPARE(statements.statements.first().employeeId, f_->li);
        QCOMPARE(statements.statements.first().total, 0.0);

        const pwtest::PdfContent pdf =
            previewOf(action("bbStatement", "actStatementPreviewAll"), [&](QPagedPaintDevice* d) {
                pw::PieceStatements all;
                QString m;
                if (!screen_->pieceStatements(TFMonthPay::StatementScope::All, all, &m))
                    return 0;
                return pw::PaintStatements(d, all, pw::DefaultSlipFont());
            });
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        QCOMPARE(pdf.pageTexts.size(), 3);
        QVERIFY(pdf.pageTexts.first().contains(QStringLiteral("1523.50")));

        // With every workshop shown there is no "本车间" until one is chosen in the box.
        QVERIFY(!screen_->pieceStatements(TFMonthPay::StatementScope::Workshop, statements, &message));
        QCOMPARE(message, QStringLiteral("请先选择车间。"));
        QTest::keyClick(child<QComboBox>(screen_.get(), "DBLookupComboBox1"), Qt::Key_Down);  // 一车间
        QVERIFY(screen_->pieceStatements(TFMonthPay::StatementScope::Workshop, statements, &message));
        for (const pw::PieceStatement& s : statements.statements)
            QCOMPARE(s.workshop, QStringLiteral("一车间"));
        QVERIFY(action("bbStatement", "actStatementExcelEmployee"));
        QVERIFY(action("bbPaySlips", "actPaySlipsExcel"));
    }
};

QTEST_MAIN(TestMonthPaySlips)
#include "TestMonthPaySlips.moc"
