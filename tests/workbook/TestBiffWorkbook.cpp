// The .xls reader: workbooks of two other writers against the same workbook as .xlsx, and hand-built
// records for each kind of cell, strings that run on over records, BIFF5 code pages and damaged files.
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "BiffFixture.h"
#include "SheetRows.h"
#include "workbook/WorkbookReader.h"

using namespace pw;
using pwtest::rowsOf;
using namespace pwtest::biff;

class TestBiffWorkbook : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.xls").arg(++m_files));
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A BIFF8 book of one sheet "S" with the given globals (after the default cell formats) and cells.
    // Cell formats: 0 general, 1 date (14), 2 custom date (164), 3 "0.00" (2), 4 date and time (22), 5 time (20).
    static QByteArray book(const QByteArray& globals, const QByteArray& cells)
    {
        Book b;
        b.globals = record(0x041E, u16(164) + text(QStringLiteral("yyyy\"年\"m\"月\"d\"日\""))) + xf(0) + xf(14)
                    + xf(164) + xf(2) + xf(22) + xf(20) + globals;
        b.addSheet(QStringLiteral("S"), cells);
        return compoundFile(b.stream());
    }

private slots:
    // The same rows written by two .xls writers and as .xlsx: long strings that run on over several records of
    // the shared string table, Chinese and Latin text, numbers, dates, times and booleans.
    void otherWritersAgreeWithXlsx()
    {
        const QString xlsx = QFINDTESTDATA("../fixtures/exchange/strings-gnumeric.xlsx");
        const QVector<QStringList> expected = rowsOf(xlsx, QStringLiteral("人员"));
        QCOMPARE(expected.size(), 400);
        QCOMPARE(expected.at(0).mid(2, 3), (QStringList{"0", "2026-01-01", "FALSE"}));
        QVERIFY(expected.at(0).at(5).startsWith(QStringLiteral("混合 mixed 混合")));
        QVERIFY(expected.at(0).at(5).endsWith(QStringLiteral("尾")));
        for (const char* name : {"strings-xlwt.xls", "strings-gnumeric.xls"}) {
            const QString file = QFINDTESTDATA(QStringLiteral("../fixtures/exchange/") + QLatin1String(name));
            WorkbookReader reader;
            QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
            QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("人员"), QStringLiteral("Sheet2")}));
            QString error;
            QCOMPARE(rowsOf(file, QStringLiteral("人员"), &error), expected);
            QCOMPARE(rowsOf(file, QStringLiteral("Sheet2")),
                     (QVector<QStringList>{{"2026-03-01 12:30:00", "18:00:00", ""}, {"", "", "x"}}));
        }
    }

    void cellKinds()
    {
        const QByteArray sst =
            record(0x00FC, u32(2) + u32(2)
                               + text(QStringLiteral("plain"))
                               // rich text (one run) with phonetic data (4 bytes)
                               + u16(2) + char(0x0D) + u16(1) + u32(4) + chars(QStringLiteral("张三"), true) + u16(0)
                               + u16(1) + QByteArray(4, 'p'));
        const QByteArray chart = record(0x0809, u16(0x0600) + u16(0x0020) + QByteArray(4, '\0'))
                                 + record(0x0204, at(9, 0) + text(QStringLiteral("in a chart"))) + record(0x000A, {});
        const QByteArray cells =
            labelSst(0, 0, 0) + labelSst(0, 1, 1)
            + record(0x0204, at(0, 2) + text(QStringLiteral("标签")))
            // RK: whole number, whole number / 100, top of a double, top of a double / 100
            + rk(1, 0, (7u << 2) | 2) + rk(1, 1, (1234u << 2) | 3) + rk(1, 2, 0x3FF80000u) + rk(1, 3, 0x3FE00001u)
            + number(1, 4, -3.25) + number(2, 0, 46082, 1) + number(2, 1, 46082, 2) + number(2, 2, 12.5, 3)
            + number(2, 3, 46082.5, 4) + number(2, 4, 0.75, 5) + record(0x0205, at(3, 0) + char(1) + char(0))
            + record(0x0205, at(3, 1) + char(0x07) + char(1)) + formula(3, 2, f64(0.1 + 0.2))
            + formula(3, 3, specialResult(0)) + record(0x0207, text(QStringLiteral("公式")))
            + formula(3, 4, specialResult(1, 0)) + formula(3, 5, specialResult(2, 0x2A))
            + formula(3, 6, specialResult(3))
            + formula(3, 7, f64(46082), 1)
            // MULRK: row, first column, (format, RK) per cell, last column
            + record(0x00BD, u16(4) + u16(1) + u16(1) + u32((46083u << 2) | 2) + u16(0) + u32((5u << 2) | 2) + u16(2))
            + chart;
        const QString file = write(book(sst, cells));
        QString error;
        const QVector<QStringList> rows = rowsOf(file, QStringLiteral("S"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 5);  // nothing of the chart inside the sheet
        QCOMPARE(rows.at(0), (QStringList{"plain", "张三", "标签", "", "", "", "", ""}));
        QCOMPARE(rows.at(1), (QStringList{"7", "12.34", "1.5", "0.005", "-3.25", "", "", ""}));
        QCOMPARE(rows.at(2),
                 (QStringList{"2026-03-01", "2026-03-01", "12.5", "2026-03-01 12:00:00", "18:00:00", "", "", ""}));
        QCOMPARE(rows.at(3), (QStringList{"TRUE", "#DIV/0!", "0.3", "公式", "FALSE", "#N/A", "", "2026-03-01"}));
        QCOMPARE(rows.at(4), (QStringList{"", "2026-03-02", "5", "", "", "", "", ""}));

        WorkbookReader reader;
        QVERIFY(reader.open(file));
        WorksheetCells cells2;
        QVERIFY(reader.readCells(QStringLiteral("S"), cells2));
        QCOMPARE(cells2.at(4, 1)->type, WorkbookCell::Type::Boolean);
        QCOMPARE(cells2.at(4, 2)->type, WorkbookCell::Type::Error);
        QCOMPARE(cells2.at(4, 3)->type, WorkbookCell::Type::Number);
        QCOMPARE(cells2.at(4, 4)->type, WorkbookCell::Type::Text);
        QCOMPARE(cells2.at(4, 8)->type, WorkbookCell::Type::Date);
        QCOMPARE(cells2.at(4, 8)->number, 46082.0);
    }

    // A string cut by the end of a record goes on in the CONTINUE record after it, which starts again with the
    // option byte: here one-byte characters go on as two-byte ones. Formatting runs go on without that byte.
    void stringsRunOnOverRecords()
    {
        const QByteArray sst =
            record(0x00FC, u32(4) + u32(4) + u16(6) + char(0) + chars(QStringLiteral("abc"), false))
            + record(0x003C, QByteArray(1, char(1)) + chars(QStringLiteral("张三李"), true) + u16(2) + char(0x09)
                                 + u16(2) + chars(QStringLiteral("王五"), true) + QByteArray(5, 'r'))
            + record(0x003C, QByteArray(3, 'r') + text(QStringLiteral("xyz")) + u16(3) + char(1)
                                 + chars(QStringLiteral("赵"), true))
            + record(0x003C, QByteArray(1, char(0)) + chars(QStringLiteral("ab"), false));
        const QString longText = QString(300, QLatin1Char('x')) + QStringLiteral("尾");
        const QByteArray formulaText = text(longText);
        const QByteArray cells = labelSst(0, 0, 0) + labelSst(0, 1, 1) + labelSst(0, 2, 2) + labelSst(0, 3, 3)
                                 + formula(1, 0, specialResult(0)) + record(0x0207, formulaText.left(3 + 100 * 2))
                                 + record(0x003C, QByteArray(1, char(1)) + formulaText.mid(3 + 100 * 2));
        QString error;
        const QVector<QStringList> rows = rowsOf(write(book(sst, cells)), QStringLiteral("S"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.at(0), (QStringList{"abc张三李", "王五", "xyz", "赵ab"}));
        QCOMPARE(rows.at(1).at(0), longText);
    }

    // Excel 5 and 95 store 8-bit strings in the code page the workbook names.
    void biff5CodePage()
    {
        QStringEncoder gbk("GBK");
        QVERIFY(gbk.isValid());
        const auto bytes8 = [&](const QString& s) {
            const QByteArray b = gbk.encode(s);
            return QByteArray(1, char(b.size())) + b;
        };
        const auto bytes16 = [&](const QString& s) {
            const QByteArray b = gbk.encode(s);
            return u16(quint16(b.size())) + b;
        };
        Book b;
        b.version = 0x0500;
        b.globals = record(0x0042, u16(936)) + record(0x041E, u16(164) + bytes8(QStringLiteral("yyyy-mm-dd"))) + xf(0)
                    + xf(164);
        b.sheets.append({bytes8(QStringLiteral("工资")),
                         record(0x0204, at(0, 0) + bytes16(QStringLiteral("张三"))) + rk(0, 1, (46082u << 2) | 2, 1)
                             + formula(0, 2, specialResult(0)) + record(0x0207, bytes16(QStringLiteral("车间")))});
        const QString file = write(compoundFile(b.stream(), QStringLiteral("Book")));
        WorkbookReader reader;
        QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("工资")});
        QCOMPARE(rowsOf(file, QStringLiteral("工资")), (QVector<QStringList>{{"张三", "2026-03-01", "车间"}}));
    }

    void date1904()
    {
        const QString file = write(book(record(0x0022, u16(1)), number(0, 0, 0, 1)));
        QCOMPARE(rowsOf(file, QStringLiteral("S")), (QVector<QStringList>{{"1904-01-01"}}));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("opens");        // refused when the sheet is read rather than when the file is opened
        QTest::addColumn<QString>("expected");  // a part of the message

        const QByteArray sst = record(0x00FC, u32(1) + u32(1) + text(QStringLiteral("one")));
        QTest::newRow("password") << book(record(0x002F, QByteArray(6, '\0')), {}) << false << "受密码保护";
        QTest::newRow("no workbook stream")
            << compoundFile(QByteArray(100, 'x'), QStringLiteral("EncryptedPackage")) << false << "没有 Excel 工作簿";
        {
            Book old;
            old.version = 0x0400;
            QTest::newRow("older version") << compoundFile(old.stream()) << false << "不支持";
        }
        QTest::newRow("shared string past its record")
            << book(record(0x00FC, u32(1) + u32(1) + u16(50) + char(0) + "short"), {}) << false << "共享字符串表不完整";
        QTest::newRow("index beyond the shared strings") << book(sst, labelSst(0, 0, 1)) << true << "工作簿已损坏";
        QTest::newRow("column beyond the sheet") << book({}, number(0, 20000, 1)) << true << "工作簿已损坏";
        QTest::newRow("label past its record")
            << book({}, record(0x0204, at(0, 0) + u16(40) + char(0) + "abc")) << true << "工作簿已损坏";
        QTest::newRow("cell record too short") << book({}, record(0x0203, at(0, 0))) << true << "工作簿已损坏";
        {
            QByteArray cut = book({}, number(0, 0, 1) + number(0, 1, 2));
            // The second NUMBER says it holds 400 bytes: past the end of the stream.
            const int second = int(cut.lastIndexOf(QByteArray::fromHex("0302") + u16(14)));
            QVERIFY(second > 0);
            cut.replace(second + 2, 2, u16(60000));
            QTest::newRow("record past the stream") << cut << true << "工作簿已损坏";
        }
        {
            Book b;
            b.addSheet(QStringLiteral("S"), {});
            QByteArray stream = b.stream();
            stream.replace(int(stream.indexOf(QByteArray::fromHex("8500"))) + 4, 4, u32(2));
            QTest::newRow("sheet not where the workbook says") << compoundFile(stream) << false << "工作簿已损坏";
        }
        {
            QByteArray file = book({}, number(0, 0, 1));
            // The directory entry of the stream claims more bytes than its chain of sectors holds.
            const int entry = int(file.indexOf(QByteArray::fromHex("57006F0072006B0062006F006F006B00")));
            file.replace(entry + 120, 4, u32(4096 + 600));
            QTest::newRow("stream longer than its chain") << file << false << "工作簿已损坏";
        }
    }

    void refused()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, opens);
        QFETCH(QString, expected);
        WorkbookReader reader;
        const QString path = write(file);
        QCOMPARE(reader.open(path), opens);
        if (opens) {
            WorksheetTable table;
            QVERIFY(!reader.readSheet(reader.sheetNames().value(0), table));
            QVERIFY(table.rows.isEmpty());
        }
        QVERIFY2(reader.errorString().contains(expected), qPrintable(reader.errorString()));
    }

    // A sheet of more cells than an import takes is refused before they are all held.
    void tooManyCells()
    {
        QByteArray cells;
        const int perRow = 256;
        for (int row = 0; row * perRow <= WorkbookReader::kMaxCellEntries; ++row) {
            QByteArray data = u16(quint16(row)) + u16(0);
            for (int c = 0; c < perRow; ++c)
                data += u16(0) + u32((quint32(c) << 2) | 2);
            cells += record(0x00BD, data + u16(perRow - 1));
        }
        QString error;
        QVERIFY(rowsOf(write(book({}, cells)), QStringLiteral("S"), &error).isEmpty());
        QVERIFY2(error.contains(QStringLiteral("工作表太大")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestBiffWorkbook)
#include "TestBiffWorkbook.moc"
