// Files that once broke the workbook reader (found by fuzzing, fuzz/): each is refused with a message and
// read nothing past its buffers. The sanitizer build (scripts/test.sh) shows any over-read as a failure.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "workbook/WorkbookReader.h"

using namespace pw;

class TestWorkbookFindings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // reader.xls with the name length of its first directory entry (the root) set to length.
    QString withRootNameLength(quint16 length)
    {
        QFile in(QFINDTESTDATA("../fixtures/exchange/reader.xls"));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = in.readAll();
        const auto u32 = [&](int at) {
            return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8
                   | quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
        };
        const int entry = int(u32(0x30) + 1) * 512;
        bytes[entry + 64] = char(length & 0xFF);
        bytes[entry + 65] = char(length >> 8);
        const QString path = m_dir.filePath(QStringLiteral("root%1.xls").arg(length));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        return path;
    }

private slots:
    void damagedCompoundFileIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        // A byte slipped in before the directory: every entry's name length is read from the wrong place.
        QTest::newRow("shifted directory") << QFINDTESTDATA("../fixtures/exchange/entry-name-overlong.xls");
        // The directory starts in the allocation table's own sector, and the header names a garbage table
        // extension: the entries are read from there, one with a name of 65535 bytes.
        QTest::newRow("directory in a damaged table")
            << QFINDTESTDATA("../fixtures/exchange/entry-name-in-damaged-table.xls");
        QTest::newRow("root name of 33 characters") << withRootNameLength(66);
        QTest::newRow("root name of 32767 characters") << withRootNameLength(0xFFFE);
        // A stream whose sector chain leaves the allocation table before the stream's size is reached.
        QTest::newRow("chain leaving the table") << QFINDTESTDATA("../fixtures/exchange/chain-leaves-fat.xls");
    }

    void damagedCompoundFileIsRefused()
    {
        QFETCH(QString, file);
        QVERIFY(QFile::exists(file));
        WorkbookReader reader;
        QVERIFY(!reader.open(file));
        QVERIFY2(reader.errorString().contains(QStringLiteral("工作簿已损坏")), qPrintable(reader.errorString()));
        QVERIFY(reader.sheetNames().isEmpty());
    }

    // Two fuzzed copies of reader.xls with a string whose stored length runs past its record. In the first it
    // is in the shared string table, and the workbook is refused as damaged; in the second the cut record is
    // none the reader uses, and the cells read as they are.
    void stringsPastTheirRecord()
    {
        WorkbookReader reader;
        QVERIFY(!reader.open(QFINDTESTDATA("../fixtures/exchange/string-past-record.xls")));
        QVERIFY2(reader.errorString().contains(QStringLiteral("工作簿已损坏")), qPrintable(reader.errorString()));

        QVERIFY2(reader.open(QFINDTESTDATA("../fixtures/exchange/string-past-record-2.xls")),
                 qPrintable(reader.errorString()));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("工序"), QStringLiteral("人员")}));
        WorksheetTable table;
        QVERIFY2(reader.readSheet(QStringLiteral("人员"), table), qPrintable(reader.errorString()));
        QCOMPARE(table.rows, (QVector<QStringList>{{"", "张三"}, {"", "李四"}}));
        QVERIFY(reader.readSheet(QStringLiteral("工序"), table));
        QCOMPARE(table.rows.at(1).mid(0, 4), (QStringList{"1", "车鞋面", "", "12.5"}));
    }

    void untouchedFileStillOpens()
    {
        WorkbookReader reader;
        QVERIFY2(reader.open(QFINDTESTDATA("../fixtures/exchange/reader.xls")), qPrintable(reader.errorString()));
        QVERIFY(!reader.sheetNames().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWorkbookFindings)
#include "TestWorkbookFindings.moc"
