// The worksheet reader on workbooks written by another program, on hand-built .xlsx parts, and on
// damaged and hostile files.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "BiffFixture.h"
#include "XlsxFixture.h"
#include "SheetRows.h"
#include "workbook/NumberFormats.h"
#include "workbook/WorkbookReader.h"

using namespace pw;
using pwtest::rowsOf;

// Drives WorkbookReader from opening a file to reading a sheet, and compares the rows, the shown
// texts or the error message with what is expected. The slots ending in _data write or find the
// files and list them with their expected results; the slot of the same name then opens each one
// with a fresh reader. A file may be refused by open or only by readSheet, so the slots for
// refused workbooks join both steps into one result and then check the message and that the table
// stayed empty. Built files share one temporary directory, and a _data slot writes all of its
// files before the first row runs, so names within it must differ.
class TestWorkbookReader : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString build(const QString& name, const pwtest::Parts& parts)
    {
        const QString p = path(name);
        // QVERIFY can't be used in a function that returns a value, as it leaves with a plain
        // return. A fixture that cannot be written therefore ends the whole run.
        if (!pwtest::writeZip(p, parts))
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }

private slots:
    void fixturesFromAnotherProgram_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QFINDTESTDATA("../fixtures/exchange/reader.xlsx");
        QTest::newRow("xls") << QFINDTESTDATA("../fixtures/exchange/reader.xls");
    }

    void fixturesFromAnotherProgram()
    {
        QFETCH(QString, file);
        // QFINDTESTDATA gives an empty string when the file isn't found; this tells a missing
        // fixture from a reader that fails.
        QVERIFY(!file.isEmpty());
        WorkbookReader reader;
        QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("工序"), QStringLiteral("人员")}));

        WorksheetTable table;
        QVERIFY2(reader.readSheet(QStringLiteral("工序"), table), qPrintable(reader.errorString()));
        // Names are made from the column's position, F1 for A and so on, and never from the first
        // row.
        QCOMPARE(table.columnNames, (QStringList{"F1", "F2", "F3", "F4", "F5", "F6"}));
        QCOMPARE(table.rows.size(), 5);
        // No header row: the title row is data like every other.
        QCOMPARE(table.rows.at(0), (QStringList{"序号", "部件名称", "颜色", "单价", "日期", ""}));
        // 12.500 shown with three decimals is the number 12.5; a date is text the import converts.
        QCOMPARE(table.rows.at(1), (QStringList{"1", "车鞋面", "", "12.5", "2026-03-01", ""}));
        // A formula's cached value, as typed: 0.3, not 0.30000000000000004.
        QCOMPARE(table.rows.at(2).mid(0, 5), (QStringList{"2", "Sole & heel", "红", "0.3", ""}));
        // A text result: the other program stores none in its .xls files (it recalculates on loading).
        if (QTest::currentDataTag() == QLatin1String("xlsx"))
            QCOMPARE(table.rows.at(2).at(5), QStringLiteral("红色"));
        // QStringList(6) is six empty strings: a blank row is as wide as every other, so cells can
        // be addressed by column without checking the length.
        QCOMPARE(table.rows.at(3), QStringList(6));  // an empty row between filled ones stays
        QCOMPARE(table.rows.at(4).at(0), QStringLiteral("001"));
        QCOMPARE(table.rows.at(4).at(2), QStringLiteral("1234567.25"));
        QCOMPARE(table.rows.at(4).at(3), QStringLiteral("-3"));
        // Nineteen digits are more than a double can hold, so the exact text shows that the value
        // never passed through a number.
        QCOMPARE(table.rows.at(4).at(5), QStringLiteral("6228480012345678901"));

        // Column A empty: the columns still start at A, so F2 is column B.
        QVERIFY(reader.readSheet(QStringLiteral("人员"), table));
        QCOMPARE(table.columnNames, (QStringList{"F1", "F2"}));
        QCOMPARE(table.rows, (QVector<QStringList>{{"", "张三"}, {"", "李四"}}));

        // The reader stays open after this failure; only the call fails, with a message that names
        // the sheet asked for.
        QVERIFY(!reader.readSheet(QStringLiteral("Sheet9"), table));
        QVERIFY(reader.errorString().contains(QStringLiteral("Sheet9")));
    }

    void xlsxCellKinds()
    {
        // The second string is split into two formatted runs that must be joined to "张三 ", with
        // the closing space kept. The phonetic text in rPh is not part of the value and must not
        // appear.
        const QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<si><t>plain</t></si>"
                                  "<si><r><t>张</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">三 </t></r><rPh "
                                  "sb=\"0\" eb=\"1\"><t>ZHANG</t></rPh></si>"
                                  "</sst>";
        // A cell's s attribute is a position in cellXfs, counted from 0, and not a format number:
        // s="2" leads to format 164, a custom date that is recognised by its code, and s="3" to
        // 165, three decimals.
        const QByteArray styles =
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
            "<numFmt numFmtId=\"165\" formatCode=\"0.000\"/></numFmts>"
            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
            "<xf numFmtId=\"22\"/><xf numFmtId=\"20\"/></cellXfs></styleSheet>";
        // Cells out of order within a row, rows out of order, cells without references (they follow the one before).
        const QByteArray data =
            "<row r=\"3\"><c r=\"C3\" t=\"b\"><v>1</v></c><c r=\"A3\" t=\"b\"><v>0</v></c></row>"
            "<row r=\"1\"><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"A1\" t=\"s\"><v>0</v></c>"
            "<c r=\"C1\" t=\"inlineStr\"><is><t>inline</t></is></c></row>"
            "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>46082</v></c><c s=\"2\"><v>46082</v></c><c s=\"3\"><v>12.5</v></c>"
            "<c s=\"4\"><v>46082.5</v></c><c s=\"5\"><v>0.75</v></c></row>"
            "<row r=\"5\"><c r=\"A5\" t=\"str\"><f>A1&amp;\"x\"</f><v>plainx</v></c><c r=\"B5\" "
            "t=\"e\"><v>#DIV/0!</v></c>"
            "<c r=\"C5\"><v>1E-7</v></c><c r=\"D5\"><v>12.500000000000002</v></c><c r=\"E5\"><v>1.25E+1</v></c>"
            "<c r=\"F5\" s=\"3\"/></row>";
        const QString file = build(QStringLiteral("kinds.xlsx"),
                                   pwtest::workbookParts(pwtest::sheetXml(data), shared, styles, "工资表"));
        WorkbookReader reader;
        QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("工资表")});
        WorksheetTable table;
        QVERIFY2(reader.readSheet(QStringLiteral("工资表"), table), qPrintable(reader.errorString()));
        // The width comes from cells with a value, so E is the last column although row 5 has an
        // entry in F.
        QCOMPARE(table.columnNames.size(), 5);  // F5 holds only a format
        QCOMPARE(table.rows.size(), 5);
        QCOMPARE(table.rows.at(0), (QStringList{"plain", "张三 ", "inline", "", ""}));
        // The XML has no row 2 at all; the gap between rows 1 and 3 is filled with blanks.
        QCOMPARE(table.rows.at(1), QStringList(5));
        QCOMPARE(table.rows.at(2), (QStringList{"FALSE", "", "TRUE", "", ""}));
        // Serial 46082 is 2026-03-01, and its fraction is the part of the day: .5 is noon and .75
        // is 18:00. The third cell has the format 0.000 but gives 12.5, as rows hold the value and
        // not its shown form.
        QCOMPARE(table.rows.at(3),
                 (QStringList{"2026-03-01", "2026-03-01", "12.5", "2026-03-01 12:00:00", "18:00:00"}));
        // Numbers are written afresh from their value, whatever their stored form: 1E-7 loses its
        // exponent, 12.500000000000002 is rounded to 12.5, and 1.25E+1 gives the same text.
        QCOMPARE(table.rows.at(4), (QStringList{"plainx", "#DIV/0!", "0.0000001", "12.5", "12.5"}));

        WorksheetCells cells;
        QVERIFY(reader.readCells(QStringLiteral("工资表"), cells));
        // The result is used as a pointer below, so a cell that was not found has to stop the slot
        // here.
        QVERIFY(cells.at(5, 1));
        QCOMPARE(cells.at(5, 1)->formula, QStringLiteral("A1&\"x\""));
    }

    void numberTexts_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");  // empty: the workbook is refused
        QTest::newRow("plain") << QByteArray("12.5") << "12.5";
        QTest::newRow("spaces") << QByteArray(" 7 ") << "7";
        QTest::newRow("plus sign") << QByteArray("+4") << "4";
        QTest::newRow("negative zero") << QByteArray("-0") << "0";
        QTest::newRow("leading zeros") << QByteArray("007") << "7";
        // A point with no digit after it is accepted before an exponent.
        QTest::newRow("point before exponent") << QByteArray("1.e2") << "100";
        QTest::newRow("long") << QByteArray("123456789012.25") << "123456789012.25";
        QTest::newRow("subnormal") << QByteArray("5e-324") << "0." + QString(323, QLatin1Char('0')) + "494065645841247";
        // Here the reader differs from typed text: a stored number outside the range of a double
        // doesn't become text but makes the sheet unreadable.
        QTest::newRow("overflow") << QByteArray("1e400") << "";
        QTest::newRow("two signs") << QByteArray("--1") << "";
    }

    void numberTexts()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        // The file is written anew for each row. B1 holds the shared string index " 0 " with
        // spaces around it, so every row that succeeds also checks that an index is trimmed before
        // it is used.
        const QString file = build(
            QStringLiteral("numbers.xlsx"),
            pwtest::workbookParts(
                pwtest::sheetXml("<row r=\"1\"><c r=\"A1\"><v>" + stored
                                 + "</v></c><c r=\"B1\" t=\"s\"><v> 0 </v></c></row>"),
                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>名</t></si></sst>"));
        WorkbookReader reader;
        QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
        WorksheetTable table;
        if (shown.isEmpty()) {
            QVERIFY(!reader.readSheet(QStringLiteral("Sheet1"), table));
            // The message must name the cell, so that a user can find the bad value in the sheet.
            QVERIFY(reader.errorString().contains(QStringLiteral("A1")));
            return;
        }
        QVERIFY2(reader.readSheet(QStringLiteral("Sheet1"), table), qPrintable(reader.errorString()));
        QCOMPARE(table.rows, (QVector<QStringList>{{shown, QStringLiteral("名")}}));
    }

    void date1904()
    {
        // With date1904 set, day 0 is 1904-01-01. The cell needs style 1, the date format 14, or
        // the 0 would be read as a plain number.
        const QString file = build(
            QStringLiteral("d1904.xlsx"),
            pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>"), {},
                                  "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>",
                                  "Sheet1", "<workbookPr date1904=\"1\"/>"));
        QCOMPARE(rowsOf(file, QStringLiteral("Sheet1")), (QVector<QStringList>{{"1904-01-01"}}));
    }

    void hostileAndDamaged_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");  // a part of the message

        // A copy is read, and its bytes are the source for the truncated file; if the copy fails,
        // the open below fails too and stops the slot.
        QFile::copy(QFINDTESTDATA("../fixtures/exchange/reader.xlsx"), path("whole.xlsx"));
        QFile whole(path("whole.xlsx"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        auto writeRaw = [this](const QString& name, const QByteArray& content) {
            QFile f(path(name));
            f.open(QIODevice::WriteOnly);
            f.write(content);
            return path(name);
        };
        QTest::newRow("missing file") << path("nothere.xlsx") << QStringLiteral("不存在");
        // A zip archive keeps its directory at the end, so half a file has its opening bytes but
        // no list of members.
        QTest::newRow("truncated xlsx") << writeRaw("cut.xlsx", bytes.left(bytes.size() / 2)) << QStringLiteral("损坏");
        // The content decides, not the ending of the name; the empty .xls in the next row is
        // refused with the same message.
        QTest::newRow("text named xlsx") << writeRaw("text.xlsx", "name,price\n车鞋面,1.5\n")
                                         << QStringLiteral("不是 Excel");
        QTest::newRow("empty file") << writeRaw("empty.xls", QByteArray()) << QStringLiteral("不是 Excel");
        // The 8 bytes that open a compound file and 504 zeros make exactly one header of 512
        // bytes, with nothing behind it. Only the file name at the end of the message is checked.
        QTest::newRow("ole header only") << writeRaw("ole.xls",
                                                     QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'))
                                         << QStringLiteral("：ole.xls");
        QTest::newRow("zip without workbook")
            << build("other.xlsx", {{QStringLiteral("readme.txt"), "hello"}}) << QStringLiteral("损坏");

        // Entities declared in a document type declaration are never expanded.
        QTest::newRow("entity expansion") << build(
            "dtd.xlsx", pwtest::workbookParts(pwtest::sheetXml(
                            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e;&e;&e;</t></is></c></row>",
                            "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY e \"&a;&a;&a;&a;&a;&a;&a;\">]>")))
                                          << QStringLiteral("XML");
        // A member that expands beyond the limit is refused before it is read whole.
        QByteArray bomb = pwtest::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>");
        // 16 bytes over the limit from the text alone, so the part is too big whatever the markup
        // around it adds.
        bomb += QByteArray(int(WorkbookReader::kMaxPartBytes) + 16, ' ');
        bomb += "</t></is></c></row></sheetData></worksheet>";
        QTest::newRow("expanding member") << build("bomb.xlsx", pwtest::workbookParts(bomb)) << QStringLiteral("过大");
        // The file is already written, so the large buffer is released before the next files are
        // built.
        bomb.clear();
        // One value at A1, one at the last cell of a sheet: a million rows must not be allocated.
        QTest::newRow("far cell") << build(
            "far.xlsx",
            pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                                   "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")))
                                  << QStringLiteral("太大");
        // A thousand rows of a thousand cells with neither reference nor value. They would show
        // nothing, so the limit has to count cell entries as they are read and not just the filled
        // ones.
        QByteArray empties;
        for (int r = 1; r <= 1000; ++r) {
            empties += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 0; c < 1000; ++c)
                empties += "<c/>";
            empties += "</row>";
        }
        QTest::newRow("a million empty cells")
            << build("million.xlsx", pwtest::workbookParts(pwtest::sheetXml(empties))) << QStringLiteral("太大");
        // XFD, the 16384th column, is the last of a sheet; XFE is the one after it.
        QTest::newRow("beyond the last column") << build(
            "col.xlsx", pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")))
                                                << QStringLiteral("XFE1");
        // Row numbers start at 1, so A0 must be refused rather than turned into the row index -1.
        QTest::newRow("row zero") << build(
            "row0.xlsx", pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>")))
                                  << QStringLiteral("A0");
        QTest::newRow("text in a number cell") << build(
            "nan.xlsx", pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"B1\"><v>abc</v></c></row>")))
                                               << QStringLiteral("B1");
        QTest::newRow("shared string out of range") << build(
            "sst.xlsx",
            pwtest::workbookParts(
                pwtest::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"),
                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si></sst>"))
                                                    << QStringLiteral("共享字符串");
        QTest::newRow("unclosed xml") << build(
            "xml.xlsx", pwtest::workbookParts("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>"))
                                      << QStringLiteral("XML");
    }

    void hostileAndDamaged()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        WorkbookReader reader;
        WorksheetTable table;
        QString error;
        // Damage may come to light in either step. The sheet is read only after a successful open,
        // which must then have given at least one sheet name, since first() may not be called on
        // an empty list.
        bool ok = reader.open(file);
        if (ok) {
            const QStringList names = reader.sheetNames();
            QVERIFY(!names.isEmpty());
            ok = reader.readSheet(names.first(), table);
        }
        QVERIFY(!ok);
        QVERIFY2(reader.errorString().contains(expected), qPrintable(reader.errorString()));
        QVERIFY(table.rows.isEmpty());
    }

    // What a workbook may ask of the reader is bounded: each shape is refused with a message naming the bound,
    // after reading no more than the bound (a deep nesting once crashed the import; parts full of empty
    // entries took gigabytes).
    void budgets_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");  // a part of the message
        const QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        // The end tags match the start tags, so the XML is well formed and nothing but its depth
        // can be the reason for the refusal.
        const QByteArray deep = QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000);
        QTest::newRow("shared string nesting 100,000 elements")
            << build("deep-si.xlsx",
                     pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                                           sst + "<si><t>" + deep + "</t></si></sst>"))
            << QStringLiteral("嵌套超过 %1 层").arg(WorkbookReader::kMaxXmlDepth);
        QTest::newRow("inline string nesting 100,000 elements") << build(
            "deep-is.xlsx", pwtest::workbookParts(pwtest::sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>"
                                                                   + deep + "</t></r></is></c></row>")))
                                                                << QStringLiteral("嵌套超过");
        // One entry more than allowed. The entries hold no text, so a limit on characters alone
        // would never stop them.
        QTest::newRow("empty shared strings") << build(
            "many-si.xlsx",
            pwtest::workbookParts(pwtest::sheetXml({}),
                                  sst + QByteArray("<si/>").repeated(WorkbookReader::kMaxSharedStrings + 1) + "</sst>"))
                                              << QStringLiteral("共享字符串超过");
        // Each string is exactly as long as a cell may be and passes by itself. Their number is
        // the total divided by that length, plus one, so together they go past the limit on text.
        QTest::newRow("shared string text")
            << build("long-si.xlsx",
                     pwtest::workbookParts(
                         pwtest::sheetXml({}),
                         sst
                             + ("<si><t>" + QByteArray(WorkbookReader::kMaxCellChars, 'x') + "</t></si>")
                                   .repeated(int(WorkbookReader::kMaxTextChars / WorkbookReader::kMaxCellChars) + 1)
                             + "</sst>"))
            << QStringLiteral("字符");
        QTest::newRow("empty cell formats") << build(
            "many-xf.xlsx",
            pwtest::workbookParts(
                pwtest::sheetXml({}), {},
                "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs>"
                    + QByteArray("<xf/>").repeated(WorkbookReader::kMaxStyles + 1) + "</cellXfs></styleSheet>"))
                                            << QStringLiteral("格式超过");
        // The text given as sheet name closes its own element early, adds kMaxSheets empty entries
        // and opens a last one, for which the surrounding template supplies the end. This relies
        // on workbookParts putting the name into the attribute unescaped.
        QTest::newRow("empty sheet entries") << build(
            "many-sheets.xlsx", pwtest::workbookParts(pwtest::sheetXml({}), {}, {},
                                                      "Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                          + QByteArray("<sheet/>").repeated(WorkbookReader::kMaxSheets)
                                                          + "<sheet name=\"x"))
                                             << QStringLiteral("工作表超过");
        // The x elements alone just reach the limit; the elements that surround them in the sheet
        // go past it.
        QTest::newRow("empty elements") << build(
            "many-rows.xlsx",
            pwtest::workbookParts(pwtest::sheetXml(QByteArray("<x/>").repeated(int(WorkbookReader::kMaxXmlElements)))))
                                        << QStringLiteral("元素超过");
        QTest::newRow("cell text") << build(
            "long-cell.xlsx", pwtest::workbookParts(pwtest::sheetXml(
                                  "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>"
                                  + QByteArray(WorkbookReader::kMaxCellChars + 1, 'y') + "</v></c></row>")))
                                   << QStringLiteral("字符");

        // .xls: a shared string table of empty strings, one more than the bound.
        using namespace pwtest::biff;
        const int count = WorkbookReader::kMaxSharedStrings + 1;
        // An empty string takes 3 bytes, a length of 0 in two bytes and an option byte, so zeros
        // are enough. After the two counts, the first record holds 2000 of them.
        QByteArray strings = record(0x00FC, u32(count) + u32(count) + QByteArray(3 * 2000, '\0'));
        // At most 2700 strings go into each CONTINUE record, 8100 bytes, below the 8224 that a
        // BIFF8 record may hold. No string is cut between records, so none of them starts with an
        // extra option byte.
        for (int left = count - 2000; left > 0; left -= 2700)
            strings += record(0x003C, QByteArray(3 * qMin(left, 2700), '\0'));
        Book book;
        book.globals = strings;
        book.addSheet(QStringLiteral("S"), labelSst(0, 0, 0));
        const QString xls = path(QStringLiteral("many-sst.xls"));
        QVERIFY(writeFile(xls, compoundFile(book.stream())));
        QTest::newRow("xls empty shared strings") << xls << QStringLiteral("共享字符串超过");
    }

    void budgets()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        WorkbookReader reader;
        WorksheetTable table;
        bool ok = reader.open(file);
        // Some limits may be met by open and others only with the sheet, so the slot takes a
        // failure of either.
        if (ok)
            ok = reader.readSheet(reader.sheetNames().first(), table);
        QVERIFY(!ok);
        QVERIFY2(reader.errorString().contains(expected), qPrintable(reader.errorString()));
        QVERIFY(table.rows.isEmpty());
    }

    // The text budget counts every text the reading produces, not the shared strings alone: a sheet of
    // formatted numbers (each shows "00007") or of LABEL cells once passed it by hundreds of megabytes. A
    // cell showing a shared string shares it and adds nothing. chars: what the sheet produces; one less is
    // refused.
    void textBudgetCountsEveryText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("chars");
        const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        QByteArray formatted, inlined, shared;
        for (int r = 1; r <= 10; ++r) {
            // The cells have no reference and so land in the first column of their row. Style 1 is
            // the format 00000.
            formatted += "<row r=\"" + QByteArray::number(r) + "\"><c s=\"1\"><v>7</v></c></row>";
            inlined += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"inlineStr\"><is><t>abcde</t></is></c></row>";
            shared += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"s\"><v>0</v></c></row>";
        }
        const QByteArray styles = "<styleSheet " + ns
                                  + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"00000\"/></numFmts>"
                                    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
        QTest::newRow("xlsx formatted numbers: 7 and 00007")
            << build("budget-formatted.xlsx", pwtest::workbookParts(pwtest::sheetXml(formatted), {}, styles))
            << qint64(10 * 6);
        QTest::newRow("xlsx inline strings")
            << build("budget-inline.xlsx", pwtest::workbookParts(pwtest::sheetXml(inlined))) << qint64(10 * 5);
        // Ten cells show the string, but its five characters are counted once.
        QTest::newRow("xlsx one shared string shown ten times")
            << build("budget-shared.xlsx",
                     pwtest::workbookParts(pwtest::sheetXml(shared), "<sst " + ns + "><si><t>abcde</t></si></sst>"))
            << qint64(5);

        using namespace pwtest::biff;
        QByteArray labels, numbers;
        for (int r = 0; r < 10; ++r) {
            labels += record(0x0204, at(r, 0) + text(QStringLiteral("abcde")));
            // The last argument is the cell format's index: 1 picks the second xf record of
            // numberBook, the one with format 164.
            numbers += number(r, 0, 7, 1);
        }
        Book labelBook;
        labelBook.addSheet(QStringLiteral("S"), labels);
        const QString labelXls = path(QStringLiteral("budget-label.xls"));
        QVERIFY(writeFile(labelXls, compoundFile(labelBook.stream())));
        QTest::newRow("xls LABEL cells") << labelXls << qint64(10 * 5);
        Book numberBook;
        numberBook.globals = record(0x041E, u16(164) + text(QStringLiteral("00000"))) + xf(0) + xf(164);
        numberBook.addSheet(QStringLiteral("S"), numbers);
        const QString numberXls = path(QStringLiteral("budget-number.xls"));
        QVERIFY(writeFile(numberXls, compoundFile(numberBook.stream())));
        QTest::newRow("xls formatted numbers") << numberXls << qint64(10 * 6);
    }

    void textBudgetCountsEveryText()
    {
        QFETCH(QString, file);
        QFETCH(qint64, chars);
        {
            WorkbookReader reader;
            // Set before open, so that text taken in while the workbook is opened counts against
            // it as well. A budget of exactly the number produced must be enough.
            reader.setTextBudget(chars);
            WorksheetTable table;
            QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
            QVERIFY2(reader.readSheet(reader.sheetNames().first(), table), qPrintable(reader.errorString()));
            QCOMPARE(table.rows.size(), 10);
        }
        // A new reader, so nothing counted in the first pass carries over. With one character
        // less, 59 where 60 are needed, the same file must fail.
        WorkbookReader reader;
        reader.setTextBudget(chars - 1);
        WorksheetTable table;
        bool ok = reader.open(file);
        if (ok)
            ok = reader.readSheet(reader.sheetNames().first(), table);
        QVERIFY(!ok);
        // The number in the message is the budget in force, not the built-in limit.
        QVERIFY2(reader.errorString().contains(QStringLiteral("超过 %1 个字符").arg(chars - 1)),
                 qPrintable(reader.errorString()));
        QVERIFY(table.rows.isEmpty());
        // The cells' reading with formats keeps to the same budget.
        WorksheetCells cells;
        // If open was what failed, there are no sheet names and first() must not be called; the
        // test for isOpen comes first to cut the expression short.
        QVERIFY(!reader.isOpen() || !reader.readCells(reader.sheetNames().first(), cells));
    }

    // Only regular files are read: a named pipe would block the reading for ever, a folder or a device is
    // no workbook.
    void nonRegularFilesAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        const QString fifo = path(QStringLiteral("pipe.xlsx"));
        // The pipe has no writer, so a reader that opened it in the usual blocking way would hang
        // here instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("named pipe") << fifo;
        QTest::newRow("folder") << m_dir.path();
        // This device never reports an end, so reading it whole would never finish.
        QTest::newRow("device") << QStringLiteral("/dev/zero");
    }

    void nonRegularFilesAreRefused()
    {
        QFETCH(QString, file);
        WorkbookReader reader;
        QVERIFY(!reader.open(file));
        QVERIFY2(reader.errorString().contains(QStringLiteral("不是普通文件")), qPrintable(reader.errorString()));
    }

    // Numbers as another program stores them: whole numbers of 16 digits keep every digit, and the text a
    // number's format shows ("007" for 7 in "000") is kept beside its value, by the sheet's own row numbers.
    void numbersKeepTheirDigitsAndShownText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QFINDTESTDATA("../fixtures/import/shown-numbers.xlsx");
        QTest::newRow("xls") << QFINDTESTDATA("../fixtures/import/shown-numbers.xls");
    }

    void numbersKeepTheirDigitsAndShownText()
    {
        QFETCH(QString, file);
        WorkbookReader reader;
        QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
        WorksheetTable table;
        QVERIFY2(reader.readSheet(QStringLiteral("employees"), table), qPrintable(reader.errorString()));
        // firstRow counts from 1 as the sheet does, while rows counts from 0: index 2 is sheet row
        // 1 + 2 = 3.
        QCOMPARE(table.firstRow, 1);
        QCOMPARE(table.rows.size(), 5);
        QCOMPARE(table.sheetRow(2), 3);
        // 6222021234567891 is below 2^53, so a double holds it exactly. It must not be cut to 15
        // significant digits, which would change the end of a card number.
        QCOMPARE(table.rows.at(2), (QStringList{"7", "张三", "6222021234567891", "1500", "13800138000"}));
        QCOMPARE(table.rows.at(3), (QStringList{"12", "李四", "6228480012345678", "1800.5", "13900139000"}));
        QCOMPARE(table.rows.at(4).at(2), QStringLiteral("4500000000000000"));
        // shown is keyed by the index in rows. A column has text there only where the format gives
        // something other than the value's own text, such as "1,500.00" for 1500, and is empty
        // otherwise.
        QCOMPARE(table.shown.value(2), (QStringList{"007", "", "", "1,500.00", ""}));
        QCOMPARE(table.shown.value(3), (QStringList{"0012", "", "", "1800.50", ""}));
        QCOMPARE(table.shown.value(4).at(0), QStringLiteral("No.008"));
        // Rows in which no format changes the text have no entry at all, so a lookup has to allow
        // for a missing key.
        QVERIFY(!table.shown.contains(0) && !table.shown.contains(1));
    }

    // A title above the data: the table starts at the first row holding a value, and says which row that is.
    void firstRowIsTheSheets()
    {
        const QString file = build(QStringLiteral("title.xlsx"),
                                   pwtest::workbookParts(pwtest::sheetXml(
                                       "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>名单</t></is></c></row>"
                                       "<row r=\"5\"><c r=\"A5\"><v>1</v></c></row>")));
        WorkbookReader reader;
        QVERIFY(reader.open(file));
        WorksheetTable table;
        QVERIFY(reader.readSheet(QStringLiteral("Sheet1"), table));
        QCOMPARE(table.firstRow, 3);
        // Sheet rows 3, 4 and 5: the blank row 4 is kept, which is what lets sheetRow find the
        // right row by adding the index to firstRow.
        QCOMPARE(table.rows.size(), 3);
        QCOMPARE(table.sheetRow(2), 5);
    }

    void shownTextOfFormats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");  // empty: the format is not a plain one, the value's text applies
        QTest::newRow("zero padded") << 7.0 << "000"
                                     << "007";
        QTest::newRow("padding shorter than the number") << 12345.0 << "000"
                                                         << "12345";
        QTest::newRow("decimals") << 12.5 << "0.00"
                                  << "12.50";
        // Rounding half to even, as some library functions do, would give 2 here.
        QTest::newRow("rounded half away from zero") << 2.5 << "0"
                                                     << "3";
        QTest::newRow("grouping") << 1234567.891 << "#,##0.00"
                                  << "1,234,567.89";
        // With no decimals to show, the point goes as well; "3." would be wrong.
        QTest::newRow("optional decimals") << 3.0 << "0.##"
                                           << "3";
        QTest::newRow("literal text") << 8.0 << "\"No.\"000\"号\""
                                      << "No.008号";
        // A negative number uses the second section, whose own minus sign is the one shown; adding
        // another would give "--4.50". The colour in brackets leaves no text.
        QTest::newRow("negative section with colour") << -4.5 << "0.00;[Red]-0.00"
                                                      << "-4.50";
        // With a single section the sign is put in front of the padded digits and takes up none of
        // the two places.
        QTest::newRow("negative in one section") << -4.0 << "00"
                                                 << "-04";
        QTest::newRow("card number") << 6222021234567891.0 << "0"
                                     << "6222021234567891";
        // From here on the codes ask for more than digits, grouping and literal text. The function
        // gives an empty string for them instead of a near match, even for General, where the
        // value's own text serves.
        QTest::newRow("percent") << 0.5 << "0%"
                                 << "";
        QTest::newRow("exponent") << 1500.0 << "0.00E+00"
                                  << "";
        QTest::newRow("text format") << 7.0 << "@"
                                     << "";
        QTest::newRow("general") << 7.0 << "General"
                                 << "";
        QTest::newRow("condition") << 7.0 << "[>5]0;0.0"
                                   << "";
    }

    void shownTextOfFormats()
    {
        QFETCH(double, value);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(NumberShownText(value, code), shown);
    }

    // The table starts at the first row with a value, so a lone cell at the bottom makes a single
    // row. Columns have no such offset and still start at A, hence the two blanks. The "far cell"
    // file above is refused because its A1 stretches the table over the whole sheet.
    void farCellAloneIsOneRow()
    {
        const QString file =
            build(QStringLiteral("lone.xlsx"),
                  pwtest::workbookParts(pwtest::sheetXml("<row r=\"1048576\"><c r=\"C1048576\"><v>5</v></c></row>")));
        QCOMPARE(rowsOf(file, QStringLiteral("Sheet1")), (QVector<QStringList>{{"", "", "5"}}));
    }
};

QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "TestWorkbookReader.moc"
