// Texts read "as if typed", numbers shown "as typed", and the sheet builder's cells beyond the common
// grid layouts (sparse rows, dates and times, the sheet's limits).
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "workbook/SheetBuilder.h"
#include "workbook/TypedValue.h"
#include "workbook/WorkbookReader.h"

using namespace pw;

// Turns tables of sample texts and numbers into checks of ParseTyped and NumberText, then writes
// sheets with SheetBuilder and reads them back through WorkbookReader. Each slot ending in _data
// fills a table, and the slot of the same name runs once per row and fetches that row's columns.
// The parse table has a column of the enum TypedValue::Kind, which travels through Qt's meta-type
// system, hence the declaration here. The two sheet slots stand alone and share only the temporary
// directory, where each uses its own file name.
Q_DECLARE_METATYPE(pw::TypedValue::Kind)

class TestTypedValue : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void parseTyped_data()
    {
        using K = TypedValue::Kind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<K>("kind");
        // Compared for Number rows alone; the other rows carry 0.0 just to fill the column.
        QTest::addColumn<double>("number");  // Number
        QTest::addColumn<QString>("shown");  // Date, DateTime, Time: yyyy-MM-dd hh:mm:ss

        QTest::newRow("display format") << "12.500" << K::Number << 12.5 << "";
        QTest::newRow("spaces around") << " \t-3 " << K::Number << -3.0 << "";
        QTest::newRow("plus sign") << "+7" << K::Number << 7.0 << "";
        QTest::newRow("grouped") << "1,234,567.25" << K::Number << 1234567.25 << "";
        // A leading zero is accepted once the number is grouped, so this is 123, while the
        // ungrouped "001" further down stays text.
        QTest::newRow("grouped below a thousand") << "0,123" << K::Number << 123.0 << "";
        QTest::newRow("exponent") << "1.5E3" << K::Number << 1500.0 << "";
        QTest::newRow("negative exponent") << "25e-2" << K::Number << 0.25 << "";
        QTest::newRow("fraction only") << ".5" << K::Number << 0.5 << "";
        QTest::newRow("trailing point") << "5." << K::Number << 5.0 << "";
        QTest::newRow("negative zero") << "-0.0" << K::Number << 0.0 << "";
        // The limit is 15 significant digits, the number a double keeps for every decimal value.
        // One digit more, as in the 16-digit row below, and the text is kept as it stands.
        QTest::newRow("15 digits") << "123456789012345" << K::Number << 123456789012345.0 << "";
        // Twenty digits are written, but the five closing zeros don't count: 13 before the point
        // and "45" after it make 15, just within the limit.
        QTest::newRow("zeros closing a fraction") << "1234567890123.4500000" << K::Number << 1234567890123.45 << "";
        // Zeros before the first significant digit don't count either. Only 1234 remains, so four
        // digits are weighed, not eighteen.
        QTest::newRow("zeros opening a fraction") << "0.000000000000001234" << K::Number << 1.234e-15 << "";
        QTest::newRow("16 digits stay text") << "1234567890123456" << K::Text << 0.0 << "";
        QTest::newRow("card number") << "6228480012345678901" << K::Text << 0.0 << "";
        QTest::newRow("leading zero") << "001" << K::Text << 0.0 << "";
        QTest::newRow("group of two") << "1,23" << K::Text << 0.0 << "";
        QTest::newRow("group too long") << "1234,567" << K::Text << 0.0 << "";
        QTest::newRow("short last group") << "1,234,5" << K::Text << 0.0 << "";
        // Refused although its form is that of a number. The next two rows have exponents of three
        // digits and fail by value instead: 9e999 is beyond the largest double, about 1.8e308, and
        // 1e-999 would collapse to zero.
        QTest::newRow("exponent of four digits") << "1e1000" << K::Text << 0.0 << "";
        QTest::newRow("overflow") << "9e999" << K::Text << 0.0 << "";
        QTest::newRow("underflow") << "1e-999" << K::Text << 0.0 << "";
        QTest::newRow("sign alone") << "-" << K::Text << 0.0 << "";
        QTest::newRow("point alone") << "." << K::Text << 0.0 << "";
        QTest::newRow("exponent alone") << "1e" << K::Text << 0.0 << "";
        QTest::newRow("two points") << "1.2.3" << K::Text << 0.0 << "";
        QTest::newRow("full-width digits") << "１２" << K::Text << 0.0 << "";
        QTest::newRow("percent") << "12%" << K::Text << 0.0 << "";
        QTest::newRow("name") << "车鞋面" << K::Text << 0.0 << "";
        QTest::newRow("blank") << "   " << K::Empty << 0.0 << "";

        QTest::newRow("date") << "2026-03-01" << K::Date << 0.0 << "2026-03-01 00:00:00";
        QTest::newRow("date with slashes") << "2026/3/1" << K::Date << 0.0 << "2026-03-01 00:00:00";
        QTest::newRow("date and time") << "2026-03-01 08:30:15" << K::DateTime << 0.0 << "2026-03-01 08:30:15";
        QTest::newRow("date T time") << "2026-03-01T8:30" << K::DateTime << 0.0 << "2026-03-01 08:30:00";
        QTest::newRow("mixed separators") << "2026-03/01" << K::Text << 0.0 << "";
        QTest::newRow("no such day") << "2026-02-30" << K::Text << 0.0 << "";
        // A real calendar day, yet kept as text because it lies before 1900.
        QTest::newRow("before 1900") << "1899-12-31" << K::Text << 0.0 << "";
        QTest::newRow("no such hour") << "2026-03-01 25:00" << K::Text << 0.0 << "";
        // Minutes need two digits, while an hour may have one, as "T8:30" above shows.
        QTest::newRow("one-digit minute") << "2026-03-01 08:3" << K::Text << 0.0 << "";
        QTest::newRow("three-digit day") << "2026-03-011" << K::Text << 0.0 << "";
        // A time alone is carried as a date and time on 1899-12-30, the day that serial number 0
        // stands for in a spreadsheet, so 8:30 is compared with that date in front.
        QTest::newRow("time") << "8:30" << K::Time << 0.0 << "1899-12-30 08:30:00";
        QTest::newRow("time with seconds") << "23:59:59" << K::Time << 0.0 << "1899-12-30 23:59:59";
        QTest::newRow("no such minute") << "08:60" << K::Text << 0.0 << "";
        QTest::newRow("hours of three digits") << "123:45" << K::Text << 0.0 << "";
    }

    void parseTyped()
    {
        QFETCH(QString, text);
        QFETCH(TypedValue::Kind, kind);
        QFETCH(double, number);
        QFETCH(QString, shown);
        const TypedValue v = ParseTyped(text);
        QCOMPARE(v.kind, kind);
        // The kinds are already known to be equal here, so switching on the expected one picks the
        // member of v that has meaning for this row.
        switch (kind) {
        case TypedValue::Kind::Number:
            QCOMPARE(v.number, number);
            // QCOMPARE takes -0.0 and 0.0 as equal, so the sign bit has to be looked at
            // separately; the "-0.0" row depends on this.
            QVERIFY(number != 0 || !std::signbit(v.number));  // no negative zero
            break;
        case TypedValue::Kind::Text:
            QCOMPARE(v.text, text);  // untouched, spaces included
            break;
        case TypedValue::Kind::Empty:
            break;
        // Date, DateTime and Time all come here and are compared as one full date and time.
        default:
            QCOMPARE(v.dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), shown);
        }
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << 12.5 << "12.5";
        QTest::newRow("negative") << -1234.0 << "-1234";
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("large") << 1e20 << "100000000000000000000";
        QTest::newRow("small") << 1e-7 << "0.0000001";
        QTest::newRow("15 digits kept") << 123456789012345.0 << "123456789012345";
        // Rounded to 15 significant digits, 123456789012346, and then filled with a zero to keep
        // its size.
        QTest::newRow("16th digit rounded") << 1234567890123456.0 << "1234567890123460";
        // Sixteen nines rounded to 15 digits carry all the way up, and the result must be "1"
        // without a point or zeros after it.
        QTest::newRow("rounding carries into a new digit") << 0.9999999999999999 << "1";
        // The nearest double to 5e-324 is the smallest one above zero, about
        // 4.94065645841247e-324. Written without an exponent, that is 323 zeros after the point
        // and then 15 digits.
        QTest::newRow("tiny") << 5e-324 << "0." + QString(323, QLatin1Char('0')) + "494065645841247";
        QTest::newRow("three decimals") << 1.125 << "1.125";
        QTest::newRow("infinity") << qInf() << "";
    }

    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberText(value), text);
    }

    // Row and column numbers start at 1, and the sheet's size is that of its farthest cell, not
    // the number of cells held.
    void sparseCellsDatesAndTimes()
    {
        SheetBuilder sheet;
        sheet.setTyped(1, 1, QStringLiteral("2026-03-01"));
        sheet.setTyped(1, 2, QStringLiteral("2026-03-01 08:30:00"));
        sheet.setTyped(1, 3, QStringLiteral("08:30"));
        sheet.setText(70000, 300, QStringLiteral("远处"));
        sheet.setFontSize(70000, 300, 14);
        sheet.setBold(3, 5, 3, 5);  // a blank cell keeps its format
        QCOMPARE(sheet.rowCount(), 70000);
        QCOMPARE(sheet.columnCount(), 300);
        const QString path = m_dir.filePath(QStringLiteral("sparse.xlsx"));
        QString error;
        QVERIFY2(sheet.save(path, QStringLiteral("表一"), &error), qPrintable(error));

        WorkbookReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("表一")});
        WorksheetCells cells;
        QVERIFY(reader.readCells(QStringLiteral("表一"), cells));
        // Three dates and times, the far cell (its text and font size are one entry) and the blank
        // bold cell; nothing is stored for the gaps between them.
        QCOMPARE(cells.cells.size(), 5);
        QCOMPARE(cells.at(1, 1)->type, WorkbookCell::Type::Date);
        QCOMPARE(cells.at(1, 1)->text, QStringLiteral("2026-03-01"));
        QCOMPARE(cells.at(1, 2)->text, QStringLiteral("2026-03-01 08:30:00"));
        // Typed as "08:30" but read back with seconds, because the cell holds a time and not the
        // typed text.
        QCOMPARE(cells.at(1, 3)->text, QStringLiteral("08:30:00"));
        QCOMPARE(cells.at(70000, 300)->text, QStringLiteral("远处"));
        QCOMPARE(cells.at(70000, 300)->fontSize, 14.0);
        QVERIFY(cells.at(3, 5)->bold && cells.at(3, 5)->text.isEmpty());
    }

    void writesBeyondTheSheetAreRefused()
    {
        SheetBuilder sheet;
        sheet.setText(1, 1, QStringLiteral("a"));
        // The setter reports nothing here. The refused write shows only when save fails, and its
        // message then names the row limit.
        sheet.setNumber(SheetBuilder::kMaxRows + 1, 1, 1);
        const QString path = m_dir.filePath(QStringLiteral("beyond.xlsx"));
        QString error;
        QVERIFY(!sheet.save(path, QStringLiteral("Sheet1"), &error));
        QVERIFY(error.contains(QString::number(SheetBuilder::kMaxRows)));
        QVERIFY(!QFile::exists(path));

        SheetBuilder wide;
        // The block covers rows 1 to 2 and the last column plus one beyond it. A block that is
        // only partly outside must make save fail as well, and leave no file.
        wide.formatBlock(1, SheetBuilder::kMaxColumns, 2, SheetBuilder::kMaxColumns + 1, QStringLiteral("宋体"), 9);
        QVERIFY(!wide.save(path, QStringLiteral("Sheet1"), &error));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestTypedValue)
#include "TestTypedValue.moc"
