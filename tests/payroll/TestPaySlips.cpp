// Pay strips and piece-work statements, read back as a reader sees them: the workbook (header repeated per
// employee, amounts equal to the sheet, hidden columns absent), the PDF (every name, readable size), the
// statements' tie to the sheet's piece-rate wage on a generated factory, a second program changing piece
// work after the pay run, and the command line's refusals.
#include "Factory.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "payroll/rules/PayRun.h"
#include "payroll/slips/PaySlips.h"
#include "payroll/slips/SlipDocuments.h"
#include "store/DataFile.h"
#include "ui/core/FontFallback.h"
#include "workbook/WorkbookReader.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using namespace pw;
using pwtest::exec;
using pwtest::insert;
using pwtest::scalar;

namespace {

// Connection name shared by init(), db() and cleanup(). Tests that need a second database open it
// under a name of their own, so this one keeps pointing at file_.
const QString kConn = QStringLiteral("pay_slips_test");

using Cli = pwtest::ProgramRun;
using pwtest::runCompanion;

// Empty when the file cannot be opened. Two failed reads would compare equal, so a caller has to
// check that the first digest is not empty.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A failed read only warns and returns whatever cells were collected, so the test fails at its
// first check on a cell and the warning tells the reason.
WorksheetCells readCells(const QString& path, const QString& sheet)
{
    WorksheetCells cells;
    WorkbookReader reader;
    if (!reader.open(path) || !reader.readCells(sheet, cells))
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(reader.errorString()));
    return cells;
}

// Columns count from 1 and reading stops at the first absent cell, so a gap would cut the row
// short. The text at index i comes from column i + 1.
QStringList rowTexts(const WorksheetCells& cells, int row)
{
    QStringList texts;
    for (int c = 1; cells.at(row, c); ++c)
        texts << cells.at(row, c)->text;
    return texts;
}

// Starts from 1e9, which is also the result for a PDF without words. That would pass a
// minimum-size check, so the callers also look for names in the page texts.
double smallestWord(const pwtest::PdfContent& pdf)
{
    double smallest = 1e9;
    for (const pwtest::PdfWord& w : pdf.words)
        smallest = qMin(smallest, w.height);
    return smallest;
}

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each starts
// from its own data file with the March 2024 sheet already computed. Expected figures come from
// the rows init() inserts. The tests reach the data both in this process and through the companion
// program, which is given the same file_.
class TestPaySlips : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The location freshDataFile() returned. It goes unchanged to OpenDataFile() and onto the
    // companion's command line, and on a server it is not a file whose bytes can be hashed.
    QString file_;
    // Row ids returned by the inserts of init() and set anew for every test. The tests pass these
    // ids on and do not assume that numbering starts at 1.
    qint64 g1_ = 0, g2_ = 0;
    qint64 zhang_ = 0, li_ = 0, wang_ = 0, zhang2_ = 0;
    // Both procedures belong to style k1_. The second style and its procedure are local to init(),
    // since no test refers to them by id.
    qint64 k1_ = 0, sew_ = 0, glue_ = 0;

    // Looks the connection up by name at each call. No member holds a handle, so the connection
    // can be closed and opened again between calls.
    QSqlDatabase db() { return QSqlDatabase::database(kConn); }

    // What a refusal leaves as it was: the file's bytes; on a server, the sheet, its titles and the piece work.
    QByteArray dataDigest()
    {
        if (!pwtest::onServer())
            return digest(file_);
        // A separate name, because badInput() has already closed kConn when it asks for the
        // digest.
        const QString conn = QStringLiteral("pay_slips_digest");
        QString error;
        if (!OpenDataFile(file_, conn, &error))
            return {};
        // Values are hashed as text, each followed by a bar, so that 1 and 23 (1|23|) do not hash
        // like 12 and 3 (12|3|). The sheet and the piece work are read in a fixed order, since a
        // server may return unchanged rows in another order.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char* sql : {"SELECT * FROM TPay ORDER BY EmployeeNo", "SELECT * FROM TTitle",
                                "SELECT * FROM TTaskList ORDER BY TaskListID"})
            for (const QVariantList& r : pwtest::rows(QSqlDatabase::database(conn), QString::fromLatin1(sql)))
                for (const QVariant& v : r)
                    hash.addData(v.toString().toUtf8() + '|');
        CloseDataFile(conn);
        return hash.result();
    }

    // The month is fixed to 2024-03, the month init() pays. Nothing here checks that the procedure
    // belongs to the style, and init() uses that to book a row the pay run must leave out.
    void task(qint64 employee, qint64 style, qint64 procedure, double quantity, int day)
    {
        exec(db(),
             QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, Day)"
                            " VALUES (?, ?, ?, ?, '2024-03', ?)"),
             {employee, style, procedure, quantity, day});
    }

    // Reads the piece-rate wage from the sheet, not the net pay. Namesakes are told apart by
    // position in EmployeeNo order: for 张三, 0 is number 1 and 1 is number 11.
    double sheetPay(const QString& name, qint64 no = 0)
    {
        return scalar(db(),
                      QStringLiteral("SELECT Pay FROM TPay WHERE Employee = ? ORDER BY EmployeeNo LIMIT 1 OFFSET ?"),
                      {name, no})
            .toDouble();
    }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        InstallFontSubstitutions();
    }

    // Two workshops; two namesakes 张三 in the first, each with piece work of their own; a piece-work row whose
    // procedure belongs to another style (the pay run does not pay it); typed amounts on 李四's row.
    void init()
    {
        // dir_ lives as long as the test object, so the time in the name keeps a test from meeting
        // the file of the one before it.
        file_ = pwtest::freshDataFile(dir_, QStringLiteral("d%1.db").arg(QDateTime::currentMSecsSinceEpoch()));
        QString error;
        QVERIFY2(OpenDataFile(file_, kConn, &error), qPrintable(error));
        g1_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('一车间')"));
        g2_ = insert(db(), QStringLiteral("INSERT INTO TGroup (GroupName) VALUES ('二车间')"));
        // The numbers are bound as text, which is why 10 and 11 come before 2 on the sheet.
        // Salaries differ so that the two 张三 can be told apart by their net pay.
        const QString emp = QStringLiteral(
            "INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary) VALUES (?, ?, ?, 1, ?)");
        zhang_ = insert(db(), emp, {QStringLiteral("1"), QStringLiteral("张三"), g1_, 1000});
        li_ = insert(db(), emp, {QStringLiteral("2"), QStringLiteral("李四"), g2_, 800});
        wang_ = insert(db(), emp, {QStringLiteral("10"), QStringLiteral("王五"), g1_, 900});
        zhang2_ = insert(db(), emp, {QStringLiteral("11"), QStringLiteral("张三"), g1_, 700});
        k1_ = insert(db(),
                     QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('K1', '黑', 1e6)"));
        const qint64 k2 = insert(
            db(), QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('K2', '白', 1e6)"));
        // With UnitNumber 1 an amount is simply quantity × UnitPrice, which gives the figures
        // noted beside the piece-work rows below.
        const QString pro =
            QStringLiteral("INSERT INTO TProcedure (StyleID, ProName, UnitPrice, UnitNumber) VALUES (?, ?, ?, 1)");
        sew_ = insert(db(), pro, {k1_, QStringLiteral("车缝"), 0.5});
        glue_ = insert(db(), pro, {k1_, QStringLiteral("上胶"), 1.25});
        const qint64 pack = insert(db(), pro, {k2, QStringLiteral("包装"), 0.3});
        // This 张三 earns 50 + 6 + 12.5 = 68.5, and 1068.5 with the salary. The K2 row is entered
        // between the two K1 rows and the days are out of order, so the statement has to group and
        // sort by itself.
        task(zhang_, k1_, sew_, 100, 1);  // 50
        task(zhang_, k2, pack, 20, 3);    // 6
        task(zhang_, k1_, glue_, 10, 2);  // 12.5
        // Paying this row would add 99 × 0.3 = 29.7 and turn 68.5 into 98.2, so every later check
        // of 68.5 also shows that it was left out.
        task(zhang_, k1_, pack, 99, 4);   // another style's procedure: not paid
        task(zhang2_, k1_, sew_, 7, 5);   // 3.5
        task(li_, k2, pack, 1000, 9);     // 300
        // Must follow the piece work, because the sheet keeps the wage computed at this moment.
        // Rows added later make it out of date, as the stale test relies on. The month is given
        // here as 3 and elsewhere as 03, and both forms have to work.
        const PayRunResult run = RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("3"));
        QVERIFY2(run.ok, qPrintable(run.message));
        // The pay columns have numbers for names and need the double quotes. Column 1 adds and
        // column 3 deducts: 800 + 300 + 50 − 12.5 = 1137.5. The 999 in the hidden column must not
        // reach that net pay.
        exec(db(), QStringLiteral("UPDATE TPay SET \"1\" = 50, \"3\" = 12.5, \"5\" = 999 WHERE Employee = '李四'"));
    }

    // Also runs after a failed check and after badInput(), which has closed the connection itself,
    // so closing the same name twice has to do no harm.
    void cleanup() { CloseDataFile(kConn); }

    // The workbook: heading, then per employee the visible titles, the row as numbers, a blank row; the net
    // pay and piece-rate wage equal to the sheet; the hidden column 5 (with 999 typed in it) absent.
    void stripsWorkbook()
    {
        const QString out = dir_.filePath(QStringLiteral("strips.xlsx"));
        const Cli r = runCompanion({QStringLiteral("payslips"), file_, QStringLiteral("2024"), QStringLiteral("03"),
                                    QStringLiteral("--out"), out});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // On success standard output carries just the number of strips, here one for each of the
        // four employees.
        QCOMPARE(r.out, QStringLiteral("4\n"));
        const WorksheetCells cells = readCells(out, QStringLiteral("工资条"));
        QVERIFY(cells.at(1, 1));
        QVERIFY(cells.at(1, 1)->text.contains(QStringLiteral("2024年03月")));
        QVERIFY(cells.at(1, 1)->text.contains(QStringLiteral("工资条")));

        const QStringList titles = rowTexts(cells, 2);
        QVERIFY(titles.contains(QStringLiteral("扣电费")));
        QVERIFY(!titles.contains(QStringLiteral("加班费")));
        // Columns are found by title, so the checks do not depend on their order. A missing title
        // gives −1 + 1 = 0, which the check below catches before the number is used as a column.
        const int name = int(titles.indexOf(QStringLiteral("姓名"))) + 1;
        const int pay = int(titles.indexOf(QStringLiteral("计件工资"))) + 1;
        const int net = int(titles.indexOf(QStringLiteral("实发工资"))) + 1;
        QVERIFY(name > 0 && pay > 0 && net > 0);

        // Sheet order: numbers 1, 10, 11, 2 in text order.
        const QStringList names = {QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("张三"),
                                   QStringLiteral("李四")};
        const QList<double> nets = {1068.5, 900, 703.5, 1137.5};  // salary + piece work (+50 − 12.5 for 李四)
        double total = 0;
        for (int i = 0; i < names.size(); ++i) {
            // Row 1 is the heading and each strip takes three rows, so the titles stand in rows 2,
            // 5, 8 and 11, the amounts one row lower and the blank row after that.
            const int header = 2 + 3 * i;
            QCOMPARE(rowTexts(cells, header), titles);
            QCOMPARE(cells.at(header + 1, name)->text, names.at(i));
            const WorkbookCell* netCell = cells.at(header + 1, net);
            // The type is checked before the value, because an amount written as text would look
            // the same to a reader but could not be summed in the workbook.
            QCOMPARE(netCell->type, WorkbookCell::Type::Number);
            QCOMPARE(netCell->number, nets.at(i));
            QCOMPARE(cells.at(header + 1, pay)->type, WorkbookCell::Type::Number);
            // i == 2 is the second 张三, number 11, whose wage is 3.5. Without the offset it would
            // be compared with the 68.5 of number 1.
            QCOMPARE(cells.at(header + 1, pay)->number, sheetPay(names.at(i), i == 2 ? 1 : 0));
            QCOMPARE(cells.at(header, 1)->borderStyle, 1);
            QCOMPARE(cells.at(header + 1, net)->borderStyle, 1);
            QVERIFY(cells.at(header, 1)->bold);
            // A blank row may still hold cells, for instance for their format, so an absent cell
            // and one without text both pass.
            for (int c = 1; c <= titles.size(); ++c)
                QVERIFY(!cells.at(header + 2, c) || cells.at(header + 2, c)->text.isEmpty());
            total += netCell->number;
        }
        QCOMPARE(total, 1068.5 + 900 + 703.5 + 1137.5);
        // Row 14 is where a fifth strip would put its titles, so nothing may follow the last
        // employee.
        QVERIFY(!cells.at(2 + 3 * 4, 1));

        // Printed one page wide.
        const QByteArray xml = pwtest::zipMember(out, "xl/worksheets/sheet1.xml");
        // A fitToHeight of 0 leaves the number of pages down the sheet open, so a long sheet is
        // not squeezed onto one page. On failure the start of the XML is shown.
        QVERIFY2(xml.contains("fitToPage=\"1\"") && xml.contains("fitToHeight=\"0\""), xml.left(2000).constData());

        // Narrowed to a workshop: only its rows.
        const Cli one =
            runCompanion({QStringLiteral("payslips"), file_, QStringLiteral("2024"), QStringLiteral("3"),
                          QStringLiteral("--workshop"), QString::number(g2_), QStringLiteral("--out"), out});
        QCOMPARE(one.rc, 0);
        QCOMPARE(one.out, QStringLiteral("1\n"));
        // This run wrote over the workbook with four strips. Row 3 now holds the only employee,
        // and row 5, where a second strip would begin, must be empty.
        const WorksheetCells narrowed = readCells(out, QStringLiteral("工资条"));
        QCOMPARE(narrowed.at(3, name)->text, QStringLiteral("李四"));
        QVERIFY(narrowed.at(1, 1)->text.contains(QStringLiteral("二车间")));
        QVERIFY(!narrowed.at(5, 1));
    }

    // The PDF: every strip with the heading and every employee's name, text of at least 8 pt; with every
    // pay column shown the page turns landscape and the columns wrap onto a second line of the strip.
    void stripsPdf_data()
    {
        QTest::addColumn<bool>("allColumns");
        QTest::addColumn<bool>("landscape");
        // The sheet's fixed columns alone need the width of a landscape page.
        QTest::newRow("as set up") << false << true;
        QTest::newRow("thirty pay columns") << true << true;
    }
    void stripsPdf()
    {
        QFETCH(bool, allColumns);
        QFETCH(bool, landscape);
        if (allColumns) {
            QStringList sets;
            // Columns 1 to 30 of TTitle hold the titles and columns 61 to 90 whether each is
            // shown, so k = 30 sets "30" to 项目30 and "90" to 1. Only the titles change, so the
            // sheet needs no new pay run.
            for (int k = 1; k <= 30; ++k)
                sets << QStringLiteral("\"%1\" = '项目%1', \"%2\" = 1").arg(k).arg(k + 60);
            exec(db(), QStringLiteral("UPDATE TTitle SET ") + sets.join(QStringLiteral(", ")));
        }
        const QString out = dir_.filePath(QStringLiteral("strips.pdf"));
        const Cli r = runCompanion({QStringLiteral("payslips"), file_, QStringLiteral("2024"), QStringLiteral("03"),
                                    QStringLiteral("--out"), out});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const pwtest::PdfContent pdf = pwtest::readPdf(out);
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        QCOMPARE(pdf.pageSizes.size(), 1);  // four strips share a page
        QCOMPARE(pdf.pageSizes.first().width() > pdf.pageSizes.first().height(), landscape);
        const QString text = pdf.pageTexts.join(QLatin1Char('\n'));
        // The heading is counted once per strip, which shows that each strip can stand alone once
        // cut from the page.
        QCOMPARE(text.count(QStringLiteral("工资条")), 4);
        QCOMPARE(text.count(QStringLiteral("张三")), 2);
        QCOMPARE(text.count(QStringLiteral("李四")), 1);
        QCOMPARE(text.count(QStringLiteral("王五")), 1);
        QCOMPARE(text.count(QStringLiteral("1137.5")), 1);
        QVERIFY(!text.contains(QStringLiteral("加班费")) || allColumns);
        // 项目30 is the last title and not the beginning of another one. Counting 项目3 would also hit
        // 项目30 and give the wrong number.
        if (allColumns)
            QCOMPARE(text.count(QStringLiteral("项目30")), 4);
        QVERIFY2(smallestWord(pdf) >= 8.0, qPrintable(QString::number(smallestWord(pdf))));
    }

    // The statement: paid rows only, by style with subtotals, the month's total equal to the sheet's
    // piece-rate wage; namesakes each tied to their own row of the sheet.
    void statementContents()
    {
        PieceStatements all;
        QString message;
        // The scope is employee, then workshop, and 0 leaves that side open: {0, g1_} is the whole
        // first workshop, {zhang_, 0} one worker, and {} everyone.
        QVERIFY2(LoadPieceStatements(db(), QStringLiteral("2024-03"), {0, g1_}, all, &message), qPrintable(message));
        QCOMPARE(all.statements.size(), 3);  // 张三, 王五 (no piece work, on the sheet), 张三
        const PieceStatement& z = all.statements.at(0);
        QCOMPARE(z.employeeId, zhang_);
        // Three of this worker's four rows, as the one with another style's procedure is not paid.
        // The checks below expect K1 by day, then K2, although K2 was entered between them.
        QCOMPARE(z.lines.size(), 3);
        QCOMPARE(z.lines.at(0).style, QStringLiteral("K1"));
        QCOMPARE(z.lines.at(0).day, 1);
        QCOMPARE(z.lines.at(1).procedure, QStringLiteral("上胶"));
        QCOMPARE(z.lines.at(2).colour, QStringLiteral("白"));
        QCOMPARE(z.styleTotals.size(), 2);
        // K1 has 100 + 10 pieces for 50 + 12.5 = 62.5, and the 6 of K2 brings the month to 68.5.
        QCOMPARE(z.styleTotals.at(0).quantity, 110.0);
        QCOMPARE(z.styleTotals.at(0).amount, 62.5);
        QCOMPARE(z.total, 68.5);
        QVERIFY(z.onSheet && !z.stale());
        QCOMPARE(z.sheetPay, sheetPay(QStringLiteral("张三")));
        QCOMPARE(all.statements.at(1).employeeId, wang_);
        QCOMPARE(all.statements.at(1).total, 0.0);
        // No piece work and a wage of 0 on the sheet agree, so an empty statement is not out of
        // date.
        QVERIFY(!all.statements.at(1).stale());
        QCOMPARE(all.statements.at(2).employeeId, zhang2_);
        QCOMPARE(all.statements.at(2).total, 3.5);
        QVERIFY(!all.statements.at(2).stale());

        // The workbook: per worker the titles and the month's total equal to the sheet; the PDF one per page.
        const QString xlsx = dir_.filePath(QStringLiteral("st.xlsx"));
        Cli r = runCompanion({QStringLiteral("statement"), file_, QStringLiteral("2024"), QStringLiteral("03"),
                              QStringLiteral("--workshop"), QString::number(g1_), QStringLiteral("--out"), xlsx});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("3\n"));
        const WorksheetCells cells = readCells(xlsx, QStringLiteral("计件明细"));
        QList<double> totals;
        int headers = 0;
        // Blocks differ in length with the number of lines, so titles and totals are found by
        // their text and not by row number. The amount stands in column 7 of the row labelled in
        // column 4.
        for (const WorkbookCell& c : cells.cells) {
            if (c.column == 1 && c.text == QStringLiteral("日"))
                ++headers;
            if (c.column == 4 && c.text == QStringLiteral("本月合计"))
                totals << cells.at(c.row, 7)->number;
        }
        QCOMPARE(headers, 3);
        QCOMPARE(totals, (QList<double>{68.5, 0, 3.5}));
        // Each worker from a new printed page.
        QVERIFY(pwtest::zipMember(xlsx, "xl/worksheets/sheet1.xml").contains("<rowBreaks count=\"2\""));

        const QString pdfPath = dir_.filePath(QStringLiteral("st.pdf"));
        r = runCompanion({QStringLiteral("statement"), file_, QStringLiteral("2024"), QStringLiteral("03"),
                          QStringLiteral("--workshop"), QString::number(g1_), QStringLiteral("--out"), pdfPath});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        const pwtest::PdfContent pdf = pwtest::readPdf(pdfPath);
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        QCOMPARE(pdf.pageTexts.size(), 3);
        QVERIFY(pdf.pageTexts.at(0).contains(QStringLiteral("张三"))
                && pdf.pageTexts.at(0).contains(QStringLiteral("68.50")));
        QVERIFY(pdf.pageTexts.at(1).contains(QStringLiteral("王五")));
        QVERIFY(pdf.pageTexts.at(2).contains(QStringLiteral("3.50")));
        // 相符 says that statement and sheet agree. The stale test looks for its opposite, 不符.
        QVERIFY(pdf.pageTexts.at(0).contains(QStringLiteral("相符")));
        QVERIFY2(smallestWord(pdf) >= 8.0, qPrintable(QString::number(smallestWord(pdf))));
    }

    // Piece work changed by another program after the pay run: the statement says the sheet is out of date
    // (and a new pay run ties them again); a changed unit price counts the same.
    void staleAfterAnotherProgramChangesPieceWork()
    {
        // Four more pieces at 0.5 raise the total from 68.5 to 70.5 while the sheet keeps 68.5.
        // The connection of this process stays open, so the load below must see what the other
        // program wrote.
        const Cli add = runCompanion(
            {QStringLiteral("add-task"), file_, QStringLiteral("--employee"), QString::number(zhang_),
             QStringLiteral("--style"), QString::number(k1_), QStringLiteral("--procedure"), QString::number(sew_),
             QStringLiteral("--quantity"), QStringLiteral("4"), QStringLiteral("--year"), QStringLiteral("2024"),
             QStringLiteral("--month"), QStringLiteral("3"), QStringLiteral("--day"), QStringLiteral("6")});
        QVERIFY2(add.rc == 0, qPrintable(add.err));

        PieceStatements one;
        QString message;
        QVERIFY(LoadPieceStatements(db(), QStringLiteral("2024-03"), {zhang_, 0}, one, &message));
        QCOMPARE(one.statements.size(), 1);
        QCOMPARE(one.statements.first().total, 70.5);
        QVERIFY(one.statements.first().stale());
        QVERIFY(one.statements.first().tieText().contains(QStringLiteral("不符")));

        const QString xlsx = dir_.filePath(QStringLiteral("stale.xlsx"));
        Cli r = runCompanion({QStringLiteral("statement"), file_, QStringLiteral("2024"), QStringLiteral("03"),
                              QStringLiteral("--employee"), QString::number(zhang_), QStringLiteral("--out"), xlsx});
        // Being out of date is a warning and not a refusal: the file is written, the exit code is
        // 0, and the notice goes to standard error.
        QCOMPARE(r.rc, 0);
        QVERIFY(r.err.contains(QStringLiteral("有改动")));
        bool said = false;
        // One cell must hold both the mismatch and the sheet's old wage. The loop runs over a data
        // member of the returned object, which keeps that object alive until the loop ends.
        for (const WorkbookCell& c : readCells(xlsx, QStringLiteral("计件明细")).cells)
            said = said || (c.text.contains(QStringLiteral("不符")) && c.text.contains(QStringLiteral("68.50")));
        QVERIFY(said);

        QVERIFY(RunPayRun(db(), QStringLiteral("2024"), QStringLiteral("03")).ok);
        QVERIFY(LoadPieceStatements(db(), QStringLiteral("2024-03"), {zhang_, 0}, one, &message));
        // The new run stored 70.5 on the sheet, so both sides agree again before the price is
        // changed.
        QVERIFY(!one.statements.first().stale());

        // Statements are priced when loaded: 104 × 0.6 + 12.5 + 6 = 80.9 against the 70.5 on the
        // sheet, with no piece-work row changed.
        exec(db(), QStringLiteral("UPDATE TProcedure SET UnitPrice = 0.6 WHERE ProcedureID = ?"), {sew_});
        QVERIFY(LoadPieceStatements(db(), QStringLiteral("2024-03"), {zhang_, 0}, one, &message));
        QVERIFY(one.statements.first().stale());
    }

    // On a generated factory: every worker on the sheet gets a statement whose total is the sheet's piece-rate
    // wage, and the strips of the whole sheet name everyone over several pages.
    void generatedFactory()
    {
        const QString file = dir_.filePath(QStringLiteral("factory.db"));
        QString error;
        QVERIFY2(
            pwbench::MakeFactory(file, pwtest::initialDatabasePath(), pwbench::FactorySize::byName("small"), 7, &error),
            qPrintable(error));
        QString path = file;
        if (pwtest::onServer()) {  // the same factory moved onto a server database
            path = pwtest::freshDataFile(dir_);
            const Cli copied = runCompanion({QStringLiteral("copy"), file, path});
            QVERIFY2(copied.rc == 0, qPrintable(copied.err));
        }
        const QString conn = QStringLiteral("pay_slips_factory");
        QVERIFY2(OpenDataFile(path, conn, &error), qPrintable(error));
        QSqlDatabase fdb = QSqlDatabase::database(conn);
        // The month comes as year, dash, month, so left(4) is the year and mid(5) the month behind
        // the dash.
        const QString ym = pwbench::FactoryMonth(1);
        QVERIFY(RunPayRun(fdb, ym.left(4), ym.mid(5)).ok);
        PieceStatements all;
        QVERIFY2(LoadPieceStatements(fdb, ym, {}, all, &error), qPrintable(error));
        const int sheetRows = scalar(fdb, QStringLiteral("SELECT count(*) FROM TPay")).toInt();
        const double sheetTotal = scalar(fdb, QStringLiteral("SELECT sum(Pay) FROM TPay")).toDouble();
        int onSheet = 0;
        double total = 0;
        for (const PieceStatement& s : all.statements) {
            double lines = 0, styles = 0;
            for (const StatementLine& l : s.lines)
                lines += l.amount;
            for (const StyleTotal& t : s.styleTotals)
                styles += t.amount;
            // Lines and style subtotals must each add up to the statement's total. The small
            // tolerance allows for rounding in sums of doubles taken in a different order.
            QVERIFY(qAbs(lines - s.total) < 1e-6 && qAbs(styles - s.total) < 1e-6);
            if (!s.onSheet) {
                // Piece work of someone the run does not pay (left in another month).
                QCOMPARE(scalar(fdb, QStringLiteral("SELECT Availability FROM TEmployee WHERE EmployeeID = ?"),
                                {s.employeeId})
                             .toInt(),
                         0);
                continue;
            }
            // The count is needed beside the loop: a worker on the sheet without a statement would
            // never be visited here and shows only as a difference from sheetRows.
            ++onSheet;
            QVERIFY2(!s.stale(), qPrintable(s.tieText()));
            total += s.total;
        }
        QCOMPARE(onSheet, sheetRows);
        QVERIFY(qAbs(total - sheetTotal) < 0.01);

        const QString pdfPath = dir_.filePath(QStringLiteral("factory.pdf"));
        // Qt expects no QSqlDatabase handle to be left when a connection is removed, so the local
        // copy is emptied before closing.
        fdb = QSqlDatabase();
        CloseDataFile(conn);
        const Cli r =
            runCompanion({QStringLiteral("payslips"), path, ym.left(4), ym.mid(5), QStringLiteral("--out"), pdfPath});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed().toInt(), sheetRows);
        const pwtest::PdfContent pdf = pwtest::readPdf(pdfPath);
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        // More than one page, yet fewer pages than half the strips, so a page holds more than two
        // on average. With 40 strips at most 19 pages pass.
        QVERIFY(pdf.pageSizes.size() > 1 && pdf.pageSizes.size() < sheetRows / 2);
        const QString text = pdf.pageTexts.join(QLatin1Char('\n'));
        QVERIFY(OpenDataFile(path, conn, &error));
        for (const QVariant& name :
             pwtest::column(QSqlDatabase::database(conn), QStringLiteral("SELECT Employee FROM TPay")))
            QVERIFY2(text.contains(name.toString()), qPrintable(name.toString()));
        CloseDataFile(conn);
    }

    // Refusals: nothing written, an existing file kept, the data file untouched (on a server: its rows).
    void badInput_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("target");  // "data": the data file itself; "nodir": in a missing folder
        QTest::addColumn<QStringList>("extra");
        // 2 stands for wrong usage, such as an unsupported file type or two scopes at once, and 1
        // for a request that is understood but refused, which includes month 13.
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("message");
        for (const QString& cmd : {QStringLiteral("payslips"), QStringLiteral("statement")}) {
            const QByteArray c = cmd.toUtf8();
            QTest::newRow(c + " no sheet") << cmd << "4"
                                           << "out.pdf" << QStringList() << 1 << "没有 2024-04";
            QTest::newRow(c + " no sheet xlsx") << cmd << "4"
                                                << "out.xlsx" << QStringList() << 1 << "没有 2024-04";
            QTest::newRow(c + " bad month") << cmd << "13"
                                            << "out.pdf" << QStringList() << 1 << "月份";
            QTest::newRow(c + " data file") << cmd << "3"
                                            << "data" << QStringList() << 1 << "";
            QTest::newRow(c + " data file xlsx name") << cmd << "3"
                                                      << "data.xlsx" << QStringList() << 1 << "";
            QTest::newRow(c + " missing folder") << cmd << "3"
                                                 << "nodir" << QStringList() << 1 << "";
            QTest::newRow(c + " other format") << cmd << "3"
                                               << "out.txt" << QStringList() << 2 << ".xlsx";
            QTest::newRow(c + " unknown workshop")
                << cmd << "3"
                << "out.pdf" << QStringList{QStringLiteral("--workshop"), QStringLiteral("99")} << 1 << "";
        }
        QTest::newRow("statement both scopes") << "statement"
                                               << "3"
                                               << "out.pdf"
                                               << QStringList{QStringLiteral("--workshop"), QStringLiteral("1"),
                                                              QStringLiteral("--employee"), QStringLiteral("1")}
                                               << 2 << "usage";
        QTest::newRow("statement unknown employee")
            << "statement"
            << "3"
            << "out.pdf" << QStringList{QStringLiteral("--employee"), QStringLiteral("999")} << 1 << "999";
    }
    void badInput()
    {
        QFETCH(QString, command);
        QFETCH(QString, month);
        QFETCH(QString, target);
        QFETCH(QStringList, extra);
        QFETCH(int, rc);
        QFETCH(QString, message);
        if (pwtest::onServer() && target.startsWith(QLatin1String("data")))
            QSKIP("a server database has no file to write over");
        // Closed before the first digest, so that this process has no open connection that could
        // alter the file's bytes between the two digests.
        CloseDataFile(kConn);
        QString out = dir_.filePath(target);
        if (target == QLatin1String("data"))
            out = file_;
        else if (target == QLatin1String("nodir"))
            out = dir_.filePath(QStringLiteral("missing/out.pdf"));
        else if (target == QLatin1String("data.xlsx")) {
            // Another name of the data file.
            out = dir_.filePath(QStringLiteral("data-link.xlsx"));
            // The payslips row leaves its link in the shared folder, and QFile::link does not
            // replace an existing name. Removing the link leaves the data file alone.
            QFile::remove(out);
            QVERIFY(QFile::link(file_, out));
        } else {
            // Clears what another test or row may have left, as the last check takes any file at
            // this path for output of the refused command.
            QFile::remove(out);
        }
        const QByteArray before = dataDigest();
        // An empty digest means that the data could not be read, and the comparison after the run
        // would then pass without proving anything.
        QVERIFY(!before.isEmpty());
        const Cli r = runCompanion(QStringList{command, file_, QStringLiteral("2024"), month} + extra
                                   + QStringList{QStringLiteral("--out"), out});
        QCOMPARE(r.rc, rc);
        QVERIFY(!r.err.isEmpty());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Standard output is where a successful run reports its count, so a refusal must leave it
        // empty and speak on standard error alone.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(dataDigest(), before);
        // For these two targets the output path is the data file or a link to it, which exists
        // anyway. There the unchanged digest is the proof that nothing was written.
        if (target != QLatin1String("data") && target != QLatin1String("data.xlsx"))
            QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_MAIN(TestPaySlips)
#include "TestPaySlips.moc"
