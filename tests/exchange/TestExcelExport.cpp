// The spreadsheet exports, read back through the workbook reader: cells, formulas and the ranges of the
// formatting.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "exchange/DbGridExport.h"
#include "exchange/DocumentOpener.h"
#include "exchange/rules/ExcelExport.h"
#include "store/DataFile.h"
#include "ui/ScriptedPrompter.h"
#include "workbook/WorkbookReader.h"

using namespace pw;

namespace {

// Builds small grids in memory, has the export functions write them as .xlsx files into a
// temporary directory, and reads those back through WorkbookReader to check cells, totals formulas
// and formatting. makeGrid() supplies the content, and readBack() returns a Sheet whose accessors
// take references such as B3. For the tests that go through ExportGridToExcel, the dialogs are
// answered by a ScriptedPrompter and the opener is a lambda that records paths in m_opened. File
// names and answers have to be queued before the export call that uses them; init() clears them
// before each test.
GridContent makeGrid(const QStringList& titles, const QVector<QStringList>& rows, const QSet<int>& hidden = {})
{
    GridContent g;
    g.open = true;
    for (int i = 0; i < titles.size(); ++i) {
        DbGridColumn c;
        c.fieldName = QStringLiteral("f%1").arg(i);
        c.title = titles.at(i);
        // hidden holds 0-based column indexes, while the sheet references in the checks count from
        // column A as 1.
        c.visible = !hidden.contains(i);
        g.columns.append(c);
        // Every column is declared as text, so a number or date found in the workbook was
        // recognised from its text and not from the column's type.
        g.types.append(QMetaType::QString);
    }
    g.displayTexts = rows;
    // The values repeat the display texts as strings; the two must keep the same rows and columns.
    for (const QStringList& r : rows)
        g.values.append(QVector<QVariant>(r.begin(), r.end()));
    return g;
}

QStringList numberedTitles(int n)
{
    QStringList t;
    // Counts from 1, so the title's number is also the sheet column's: the thirtieth title stands
    // in column AD.
    for (int i = 1; i <= n; ++i)
        t.append(QStringLiteral("列%1").arg(i));
    return t;
}

QVector<QStringList> numberRows(int rows, int columns)
{
    QVector<QStringList> out;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(QString::number((r + 1) * 10 + c));
        // The tens come from the row and the rest from the column: the first row starts 10, 11, 12
        // and the second 20, 21, 22. The expected sums below are worked out from this pattern.
        out.append(row);
    }
    return out;
}

struct Sheet {
    WorksheetCells cells;
    // Null means that the workbook has no entry for the cell, which differs from an empty but
    // formatted one; tests check for null to show where a block ends.
    const WorkbookCell* at(const QString& ref) const
    {
        int i = 0, col = 0;
        // Reads the letters as a number in base 26 with A as 1: for AD6, A gives 1 and D gives 1 *
        // 26 + 4 = 30, and the rest is row 6. The reference needs capital letters followed by
        // digits, since the loop stops only at a character that is no letter.
        while (ref.at(i).isLetter())
            col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
        return cells.at(ref.mid(i).toInt(), col);
    }
    // Empty for a missing cell as well as for one without text. Where that difference matters, use
    // at().
    QString text(const QString& ref) const { return at(ref) ? at(ref)->text : QString(); }
    QString formula(const QString& ref) const { return at(ref) ? at(ref)->formula : QString(); }
    // The cells that hold the block formatting (宋体 9, bordered, centred).
    bool formatted(const QString& ref) const
    {
        // Font, size, border and alignment must all match, and a missing cell counts as
        // unformatted. A negative check therefore does not show that the cell exists.
        const WorkbookCell* c = at(ref);
        return c && c->fontName == QStringLiteral("宋体") && c->fontSize == 9 && c->borderStyle == 1
               && c->horizontalAlignment == QStringLiteral("center");
    }
    bool bold(const QString& ref) const { return at(ref) && at(ref)->bold; }
};

// Stops the whole test program with qFatal when the file cannot be read: QVERIFY returns without a
// value and so cannot be used in a function that returns a Sheet.
Sheet readBack(const QString& path)
{
    Sheet s;
    WorkbookReader reader;
    if (!reader.open(path))
        qFatal("cannot read back %s: %s", qPrintable(path), qPrintable(reader.errorString()));
    // Each export must produce exactly one worksheet with this name, so an extra sheet is caught
    // here for every test that reads back.
    if (reader.sheetNames() != QStringList{QStringLiteral("Sheet1")})
        qFatal("unexpected sheets %s", qPrintable(reader.sheetNames().join(',')));
    if (!reader.readCells(QStringLiteral("Sheet1"), s.cells))
        qFatal("cannot read back %s: %s", qPrintable(path), qPrintable(reader.errorString()));
    return s;
}

}  // namespace

class TestExcelExport : public QObject {
    Q_OBJECT

private:
    // Holds the written workbooks and is removed with the test object.
    QTemporaryDir m_dir;
    // The paths handed to the opener, in the order of the calls; a test can tell from it that the
    // file was tried before its folder.
    QStringList m_opened;
    // What the opener lambda reports for a file; set to false, it plays a desktop without a
    // suitable program.
    bool m_openSucceeds = true;
    bool m_folderOpens = true;  // a folder is opened even where the file is not
    ScriptedPrompter m_prompter;

    // Writes to the same grid.xlsx on each call. That is harmless because readBack() has loaded
    // the cells into the returned Sheet before the next call replaces the file.
    Sheet writeGrid(const GridContent& g, const QString& title = QStringLiteral("导入"))
    {
        const QString path = m_dir.filePath(QStringLiteral("grid.xlsx"));
        QString error;
        if (!WriteGridWorkbook(path, g, title, &error))
            qFatal("write failed: %s", qPrintable(error));
        return readBack(path);
    }

private slots:
    void initTestCase()
    {
        // The prompter is installed by address, so it is a member and not a local: it has to exist
        // for as long as the tests may ask something.
        Prompter::install(&m_prompter);
        SetDocumentOpener([this](const QString& path) {
            m_opened.append(path);
            // The answer depends on what the path is, so a test can let the workbook fail to open
            // and its folder succeed.
            return QFileInfo(path).isDir() ? m_folderOpens : m_openSucceeds;
        });
    }

    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // changed flags and unused answers do not reach the next.
    void init()
    {
        m_opened.clear();
        m_openSucceeds = true;
        m_folderOpens = true;
        m_prompter.clear();
    }

    void columnLetters_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("letters");
        QTest::newRow("1") << 1 << "A";
        // The letters have no zero digit, which makes the steps after Z, AZ and ZZ the places to
        // check: 26 is Z and 27 is AA, 702 = 26 * 26 + 26 is ZZ and 703 is AAA.
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("28") << 28 << "AB";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("702") << 702 << "ZZ";
        QTest::newRow("703") << 703 << "AAA";
        // The last column of a worksheet, the same as XlsxWorkbook::kMaxColumn: 24 * 676 + 6 * 26
        // + 4 = 16384, that is X, F and D.
        QTest::newRow("16384") << 16384 << "XFD";
        // Zero has no letters; the result is an empty string.
        QTest::newRow("0") << 0 << "";
    }

    void columnLetters()
    {
        QFETCH(int, n);
        QFETCH(QString, letters);
        QCOMPARE(ColumnLetters(n), letters);
    }

    void gridOfFiveRecords()
    {
        // The second column is hidden in the grid and exported all the same.
        GridContent g = makeGrid({"序号", "工序", "单价", "日期"},
                                 {{"1", "车鞋面", "12.500", "2026-03-01"},
                                  {"2", "001", "0.250", ""},
                                  {"3", "Sole", "1,234.000", ""},
                                  {"4", "6228480012345678901", "-1.000", ""},
                                  {"5", "x", "", ""}},
                                 {1});
        const Sheet s = writeGrid(g);
        // The layout the grid tests rely on: title in B1, headers in row 2, records from row 3,
        // and the totals straight after the last record, here in row 8.
        QCOMPARE(s.text("B1"), QStringLiteral("导入"));
        QCOMPARE(s.at("B1")->fontSize, 18.0);
        QCOMPARE(s.text("A2"), QStringLiteral("序号"));
        QCOMPARE(s.text("B2"), QStringLiteral("工序"));
        QCOMPARE(s.text("D2"), QStringLiteral("日期"));
        // As if typed: numbers and dates become numbers and dates; codes keep their zeros and digits.
        QCOMPARE(s.at("C3")->type, WorkbookCell::Type::Number);
        QCOMPARE(s.at("C3")->number, 12.5);
        // The text was "1,234.000": the thousands separator is dropped and the cell holds the
        // plain number.
        QCOMPARE(s.at("C5")->number, 1234.0);
        QCOMPARE(s.at("A7")->type, WorkbookCell::Type::Number);
        QCOMPARE(s.at("D3")->type, WorkbookCell::Type::Date);
        QCOMPARE(s.text("D3"), QStringLiteral("2026-03-01"));
        // A leading zero keeps "001" as text, and the 19 digits in B6 stay text too, since a
        // double could not hold them exactly.
        QCOMPARE(s.at("B4")->type, WorkbookCell::Type::Text);
        QCOMPARE(s.text("B4"), QStringLiteral("001"));
        QCOMPARE(s.text("B6"), QStringLiteral("6228480012345678901"));
        // Totals in row 8: "合计" and no formula in the first column even though it is numeric.
        QCOMPARE(s.text("A8"), QStringLiteral("合计"));
        QVERIFY(s.formula("A8").isEmpty());
        // Column B holds codes as well as words and still gets a sum: no column of this grid names
        // a footer, so each one after the first is totalled. SUM passes over text cells.
        QCOMPARE(s.formula("B8").toUpper(), QStringLiteral("SUM(B3:B7)"));
        QCOMPARE(s.formula("C8").toUpper(), QStringLiteral("SUM(C3:C7)"));
        QCOMPARE(s.formula("D8").toUpper(), QStringLiteral("SUM(D3:D7)"));
        // The workbook carries the computed value beside the formula, 1245.75 here, so a reader
        // that does not calculate still finds the total.
        QCOMPARE(s.at("C8")->number, 12.5 + 0.25 + 1234 - 1);  // the stored result
        // Nothing may be written below the totals row or to the right of the last column.
        QVERIFY(!s.at("A9") && !s.at("E2") && !s.at("E8"));
        // Header bold; header to totals formatted; title and data not bold.
        for (const char* ref : {"A2", "B2", "C2", "D2"})
            QVERIFY2(s.bold(ref) && s.formatted(ref), ref);
        for (const char* ref : {"A3", "D3", "C5", "D7", "A8", "D8", "B7"})  // D7: an empty cell in the block
            QVERIFY2(!s.bold(ref) && s.formatted(ref), ref);
        QVERIFY(!s.formatted("B1") && !s.bold("B1"));
        // The widths are keyed by column number starting at 1.
        for (int c = 1; c <= 4; ++c)
            QVERIFY(s.cells.columnWidths.value(c) > 0);
        // The card number is wider than the short codes.
        QVERIFY(s.cells.columnWidths.value(2) > s.cells.columnWidths.value(1));
    }

    void thirtyColumns()
    {
        // Three records put the totals in row 6. The columns past Z need two letters, where a
        // formula built from a single letter would go wrong.
        const Sheet s = writeGrid(makeGrid(numberedTitles(30), numberRows(3, 30)));
        QCOMPARE(s.text("A6"), QStringLiteral("合计"));
        QCOMPARE(s.formula("AB6").toUpper(), QStringLiteral("SUM(AB3:AB5)"));
        QCOMPARE(s.formula("AC6").toUpper(), QStringLiteral("SUM(AC3:AC5)"));
        QCOMPARE(s.formula("AD6").toUpper(), QStringLiteral("SUM(AD3:AD5)"));
        // Column 30 has index 29 in numberRows(): 39 + 49 + 59 = 147.
        QCOMPARE(s.at("AD6")->number, 10.0 + 29 + 20 + 29 + 30 + 29);
        QVERIFY(s.formatted("AD2") && s.bold("AD2") && s.formatted("AD6"));
        QVERIFY(!s.at("AE2") && !s.at("AE6"));
    }

    void oneColumn()
    {
        // With a single column the totals row consists of the label alone. The title still goes to
        // B1, but that must not widen the block, so B2 and B5 do not exist.
        const Sheet s = writeGrid(makeGrid({"姓名"}, {{"张三"}, {"李四"}}));
        QCOMPARE(s.text("A5"), QStringLiteral("合计"));
        QVERIFY(s.formatted("A2") && s.formatted("A5"));
        QVERIFY(!s.at("B5") && !s.at("B2"));
    }

    void noRecords()
    {
        // A range from row 3 to row 2 would include the totals cell itself; the total of nothing is 0.
        const Sheet s = writeGrid(makeGrid({"序号", "数量", "金额"}, {}));
        // Without records the totals row follows the headers directly, in row 3.
        QCOMPARE(s.text("A3"), QStringLiteral("合计"));
        for (const char* ref : {"B3", "C3"}) {
            QVERIFY2(s.formula(ref).isEmpty(), ref);
            QCOMPARE(s.at(ref)->type, WorkbookCell::Type::Number);
            QCOMPARE(s.at(ref)->number, 0.0);
        }
        QVERIFY(s.formatted("A2") && s.formatted("C3"));
    }

    void secondBlock()
    {
        const GridContent first = makeGrid({"a", "b"}, numberRows(2, 2));  // totals row 5
        const GridContent second = makeGrid({"c", "d", "e"}, numberRows(3, 3));
        const QString path = m_dir.filePath(QStringLiteral("two.xlsx"));
        QString error;
        // The second grid and its title are optional arguments and go to the same sheet, below the
        // first block.
        QVERIFY2(WriteGridWorkbook(path, first, QStringLiteral("一"), &error, &second, QStringLiteral("二")),
                 qPrintable(error));
        const Sheet s = readBack(path);
        QCOMPARE(s.formula("B5").toUpper(), QStringLiteral("SUM(B3:B4)"));
        // The first block ends with row 5. After an empty row the second title stands in row 7,
        // and after another its headers are in row 9, records in 10 to 12 and totals in 13.
        QCOMPARE(s.text("B7"), QStringLiteral("二"));
        QCOMPARE(s.at("B7")->fontSize, 18.0);
        QCOMPARE(s.text("A9"), QStringLiteral("c"));
        QVERIFY(s.bold("C9") && s.formatted("C9"));
        // The first record of the second grid, (0 + 1) * 10 + 0; it shows that the second block
        // took its own data and not the first one's.
        QCOMPARE(s.text("A10"), QStringLiteral("10"));
        QCOMPARE(s.text("A13"), QStringLiteral("合计"));
        // The sum must cover the rows of its own block only, not run from row 3.
        QCOMPARE(s.formula("C13").toUpper(), QStringLiteral("SUM(C10:C12)"));
        QVERIFY(s.formatted("C13") && !s.bold("C13"));
        QVERIFY(!s.at("A6") && !s.at("A8") && !s.at("D9"));
    }

    // The export asks where to save: a name made from its title, in the documents folder; the chosen name gets
    // the suffix it lacks; a cancelled dialog writes nothing; the data file is refused and asked again.
    void exportAsksWhereToSaveThenOpens()
    {
        const GridContent g = makeGrid({"a"}, {{"1"}});
        const QString chosen = m_dir.filePath(QStringLiteral("王建国的"));
        m_prompter.pushFileName(chosen);
        // The title holds slashes, dots and a colon, which must not steer the proposed file name
        // to another folder.
        const QString path = ExportGridToExcel(g, QStringLiteral("../../etc/王建国 2026年12月 计件记录:1"));
        QCOMPARE(path, chosen + QStringLiteral(".xlsx"));
        QCOMPARE(m_opened, QStringList{path});
        // In the sheet the title stands unchanged; only the file name is cleaned.
        QCOMPARE(readBack(path).text("B1"), QStringLiteral("../../etc/王建国 2026年12月 计件记录:1"));
        QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::SaveFile), 1);
        // The first recorded call is the save dialog, and its dir is the full path proposed to the
        // user.
        const QFileInfo proposed(m_prompter.calls().first().dir);
        // Slashes and the colon become underscores and the dots at the start are dropped:
        // "../../etc/" turns into "_.._etc_".
        QCOMPARE(proposed.fileName(), QStringLiteral("_.._etc_王建国 2026年12月 计件记录_1.xlsx"));
        QVERIFY(proposed.absolutePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());

        m_prompter.clear();
        m_opened.clear();
        // No file name is queued, which the scripted prompter treats as a cancelled dialog. The
        // single call counted below shows that no message follows a cancel.
        QVERIFY(ExportGridToExcel(g, QStringLiteral("t")).isEmpty());  // cancelled
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(m_prompter.calls().size(), 1);

        // The data file the program has open is never the target.
        const QString dataPath = m_dir.filePath(QStringLiteral("open.xlsx"));  // named so that no suffix is added
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export-target"));
            db.setDatabaseName(dataPath);
            QVERIFY(db.open());
            // SQLite writes a new database file only when something is stored in it; the table
            // makes it a real database on disk before it is chosen as the target.
            QSqlQuery(db).exec(QStringLiteral("create table t (a)"));
            m_prompter.clear();
            // Only one name is queued: the first dialog returns the data file, a message refuses
            // it, and the second dialog finds nothing queued and ends the export.
            m_prompter.pushFileName(dataPath);
            QVERIFY(ExportGridToExcel(g, QStringLiteral("t")).isEmpty());
            QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::Message), 1);
            QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::SaveFile), 2);  // asked again, then cancelled
        }
        // The handle and the query must be gone before this call, hence the block above. On POSIX
        // systems closing any descriptor of a file drops the process's locks on it, so the file is
        // not read while the connection is open.
        QSqlDatabase::removeDatabase(QStringLiteral("export-target"));
        QVERIFY(IsSqliteDatabaseFile(dataPath));  // read once the engine has let go of it
        QVERIFY(m_opened.isEmpty());
    }

    // Without a program for the type on the desktop the default opener hands nothing over, and the export says
    // where the file is; an application naming the type, or a user's association, counts.
    void noDesktopProgramSaysWhereTheFileIs()
    {
        const QStringList vars{"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
        QHash<QString, QByteArray> saved;
        for (const QString& v : vars) {
            saved.insert(v, qgetenv(v.toLatin1().constData()));
            // Each variable points to a folder of its own below m_dir, so the programs installed
            // on the machine running the test cannot influence the result.
            qputenv(v.toLatin1().constData(), QFile::encodeName(m_dir.filePath(QStringLiteral("xdg/") + v)));
        }
        const QString apps = m_dir.filePath(QStringLiteral("xdg/XDG_DATA_DIRS/applications"));
        QVERIFY(QDir().mkpath(apps));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("xdg/XDG_CONFIG_DIRS"))));
        // The types themselves still come from the system's MIME database, found through the same variable.
        QFile::link(QStringLiteral("/usr/share/mime"), m_dir.filePath(QStringLiteral("xdg/XDG_DATA_DIRS/mime")));
        // True only if every byte was written. The file is closed when the lambda returns, so the
        // next lookup sees the complete text.
        const auto write = [](const QString& path, const QByteArray& text) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        // The path does not exist, so its type can only be told from the suffix.
        QVERIFY(!DesktopHasProgramFor(QStringLiteral("/x/a.odt")));
        QVERIFY(!DesktopHasProgramFor(QStringLiteral("/x/a.xlsx")));
        // The entry names the type of .odt but not that of .xlsx, so only the first lookup may
        // change its answer.
        QVERIFY(write(apps + QStringLiteral("/writer.desktop"),
                      "[Desktop Entry]\nName=W\nMimeType=text/plain;application/vnd.oasis.opendocument.text;\n"));
        QVERIFY(DesktopHasProgramFor(QStringLiteral("/x/a.odt")));
        QVERIFY(!DesktopHasProgramFor(QStringLiteral("/x/a.xlsx")));
        // No calc.desktop exists in these folders; the association by itself is enough for the
        // answer to become true.
        QVERIFY(write(m_dir.filePath(QStringLiteral("xdg/XDG_CONFIG_DIRS/mimeapps.list")),
                      "[Default Applications]\n"
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet=calc.desktop\n"));
        QVERIFY(DesktopHasProgramFor(QStringLiteral("/x/a.xlsx")));
        // Takes the association away again, so that the export below finds no program for .xlsx.
        QFile::remove(m_dir.filePath(QStringLiteral("xdg/XDG_CONFIG_DIRS/mimeapps.list")));

        // An empty function brings back the default opener, which asks the desktop settings
        // prepared above.
        SetDocumentOpener({});
        m_prompter.pushFileName(m_dir.filePath(QStringLiteral("nobody-opens.xlsx")));
        // Declines the offer to open the folder, so the default opener has nothing to start for
        // it.
        m_prompter.pushAnswer(Prompter::Button::No);
        const QString path = ExportGridToExcel(makeGrid({"a"}, {{"1"}}), QStringLiteral("t"));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(m_prompter.questions().size(), 1);
        QVERIFY(m_prompter.questions().first().contains(QDir::toNativeSeparators(path)));
        // Puts the recording opener back by hand: init() resets the flags but does not install it
        // again, and the tests after this one read m_opened.
        SetDocumentOpener([this](const QString& p) {
            m_opened.append(p);
            return QFileInfo(p).isDir() ? m_folderOpens : m_openSucceeds;
        });
        // A variable that was unset before comes back empty, which the XDG specification treats
        // like an unset one.
        for (const QString& v : vars)
            qputenv(v.toLatin1().constData(), saved.value(v));
    }

    void titlesSayWhoseAndWhichMonth_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("title");
        // The parts are joined with single spaces.
        QTest::newRow("employee month") << QStringList{"王建国", ExportMonthText("2026", "12"), "计件记录"}
                                        << "王建国 2026年12月 计件记录";
        // An empty part leaves no space behind, and the month is padded to two digits: 3 becomes
        // 03.
        QTest::newRow("one-digit month, no name")
            << QStringList{"", ExportMonthText("2026", "3"), "计件统计"} << "2026年03月 计件统计";
        // Text that is not a year and month is kept as typed, joined by a hyphen, so that the
        // title still shows what was entered.
        QTest::newRow("not a month") << QStringList{ExportMonthText("20x6", "13")} << "20x6-13";
        // Blank parts, and a month made of two empty texts, add nothing: the result is empty and
        // not a row of spaces.
        QTest::newRow("blank") << QStringList{" ", ExportMonthText("", "")} << "";
    }
    void titlesSayWhoseAndWhichMonth()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, title);
        QCOMPARE(ExportTitle(parts), title);
    }

    void closedDataSetShowsNothing()
    {
        GridContent closed = makeGrid({"a"}, {{"1"}});
        // The grid still has its row; the closed state alone must end both exports before any
        // dialog or message.
        closed.open = false;
        QVERIFY(ExportGridToExcel(closed, QStringLiteral("导入")).isEmpty());
        QVERIFY(ExportPaySheet(closed, QStringLiteral("导入")).isEmpty());
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_prompter.calls().isEmpty());
    }

    void failuresOpenNothing()
    {
        // Writing fails: the error is shown, nothing is opened.
        QString error;
        // The folders in the path do not exist and are not created by the writer; it returns false
        // and fills in the error.
        QVERIFY(!WriteGridWorkbook(m_dir.filePath(QStringLiteral("no/such/dir/x.xlsx")), makeGrid({"a"}, {}),
                                   QStringLiteral("t"), &error));
        QVERIFY(!error.isEmpty());

        m_prompter.pushFileName(m_dir.filePath(QStringLiteral("missing/t.xlsx")));
        // The same failure through the full export: the user gets one message and the returned
        // path is empty, which tells the caller that nothing was saved.
        const QString path = ExportGridToExcel(makeGrid({"a"}, {{"1"}}), QStringLiteral("t"));
        QVERIFY(path.isEmpty());
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::Message), 1);
    }

    // No program opens the workbook: the user is told where it was written and may have its folder opened;
    // a folder that cannot be opened either is said so.
    void workbookNoProgramOpensIsShownByItsFolder_data()
    {
        QTest::addColumn<bool>("wantsFolder");
        QTest::addColumn<bool>("folderOpens");
        QTest::newRow("folder opened") << true << true;
        QTest::newRow("declined") << false << true;
        QTest::newRow("folder not opened") << true << false;
    }
    void workbookNoProgramOpensIsShownByItsFolder()
    {
        QFETCH(bool, wantsFolder);
        QFETCH(bool, folderOpens);
        m_openSucceeds = false;
        m_folderOpens = folderOpens;
        // Answers and file names are queued separately by kind: the answer is pushed first
        // although the save dialog comes before the question.
        m_prompter.pushAnswer(wantsFolder ? Prompter::Button::Yes : Prompter::Button::No);
        m_prompter.pushFileName(m_dir.filePath(QStringLiteral("t.xlsx")));
        const QString path = ExportGridToExcel(makeGrid({"a"}, {{"1"}}), QStringLiteral("t"));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(m_prompter.questions().size(), 1);
        QVERIFY2(m_prompter.questions().first().contains(QDir::toNativeSeparators(path)),
                 qPrintable(m_prompter.questions().first()));
        // The opener is tried with the workbook first. The folder follows only if the user agreed
        // to it.
        QStringList expected{path};
        if (wantsFolder)
            expected << QFileInfo(path).absolutePath();
        QCOMPARE(m_opened, expected);
        // A message appears only in the third row, where the user asked for the folder and it did
        // not open. Whoever declines has already read the path in the question.
        QCOMPARE(m_prompter.messages().size(), wantsFolder && !folderOpens ? 1 : 0);
        // Removed so that the existence check in the next row proves a newly written file and not
        // this one.
        QFile::remove(path);
    }

    // A grid that names its footer sums (the employees' deposit and base wage) is totalled under those alone:
    // no sum over a name, a yes/no flag or a card number.
    void gridTotalsOnlyTheColumnsItNames()
    {
        GridContent g = makeGrid(
            {"姓名", "押金", "在职", "卡号", "基本工资"},
            {{"张三", "1", "1", "6222021234567890123", "1000"}, {"李四", "0", "1", "6222021234567890124", "800.5"}});
        // Indexes 1 and 4 are columns B and E. As soon as a column names a footer, the others are
        // no longer summed, unlike in gridOfFiveRecords().
        g.columns[1].footer = DbGridColumn::Footer::Sum;
        g.columns[4].footer = DbGridColumn::Footer::Sum;
        const Sheet s = writeGrid(g, QStringLiteral("员工录入"));
        QCOMPARE(s.text("A5"), QStringLiteral("合计"));
        QCOMPARE(s.formula("B5").toUpper(), QStringLiteral("SUM(B3:B4)"));
        QCOMPARE(s.formula("E5").toUpper(), QStringLiteral("SUM(E3:E4)"));
        QCOMPARE(s.at("E5")->number, 1800.5);
        // Here the totals row has neither formula nor text, although the flags and card numbers
        // consist of digits.
        for (const char* cell : {"C5", "D5"})
            QVERIFY2(s.formula(QString::fromLatin1(cell)).isEmpty() && s.text(QString::fromLatin1(cell)).isEmpty(),
                     cell);
    }

    // --- pay sheet -------------------------------------------------------------------------------------

    void paySheetOfTenRows()
    {
        // Six columns, the third hidden: five visible ones written.
        QVector<QStringList> rows;
        for (int r = 0; r < 10; ++r)
            rows.append({QString::number(r + 1), QStringLiteral("员工%1").arg(r), QStringLiteral("x"),
                         QStringLiteral("%1.00").arg(100 + r), QStringLiteral("5.50"), QStringLiteral("%1").arg(r)});
        // Index 2 is hidden and, unlike in the grid export, left out of the workbook: grid columns
        // 3, 4 and 5 move up to C, D and E.
        const GridContent g = makeGrid({"序号", "姓名", "隐藏", "计件", "奖金", "实发"}, rows, {2});
        const QString path = m_dir.filePath(QStringLiteral("pay.xlsx"));
        QString error;
        QVERIFY2(WritePaySheetWorkbook(path, g, QStringLiteral("厂03月份工资报表"), &error), qPrintable(error));
        const Sheet s = readBack(path);
        QCOMPARE(s.text("B1"), QStringLiteral("厂03月份工资报表"));
        QCOMPARE(s.at("B1")->fontSize, 18.0);
        QCOMPARE((QStringList{s.text("A2"), s.text("B2"), s.text("C2"), s.text("D2"), s.text("E2")}),
                 (QStringList{"序号", "姓名", "计件", "奖金", "实发"}));
        QVERIFY(!s.at("F2"));
        QCOMPARE(s.text("C3"), QStringLiteral("100"));
        // The tenth record is in row 12, since the records start in row 3; its last value is 9.
        QCOMPARE(s.text("E12"), QStringLiteral("9"));
        QVERIFY(s.text("A13").isEmpty() && s.formula("A13").isEmpty());
        // The pay sheet puts its label in column B and leaves A empty, so the sums start only with
        // C.
        QCOMPARE(s.text("B13"), QStringLiteral("合计"));
        QCOMPARE(s.formula("C13").toUpper(), QStringLiteral("SUM(C3:C12)"));
        QCOMPARE(s.formula("D13").toUpper(), QStringLiteral("SUM(D3:D12)"));
        // Ten rows of 5.50 each.
        QCOMPARE(s.at("D13")->number, 55.0);
        QVERIFY(s.formula("E13").isEmpty() && s.text("E13").isEmpty());  // the last visible column: no total
        QVERIFY(s.bold("A2") && s.bold("E2") && !s.bold("A3"));
        QVERIFY(s.formatted("A2") && s.formatted("E13") && s.formatted("A13"));
        QVERIFY(!s.at("A14") && !s.at("F13"));
    }

    void paySheetBeyondColumnZ()
    {
        const QString path = m_dir.filePath(QStringLiteral("wide.xlsx"));
        QString error;
        // Two records put the totals in row 5. With thirty visible columns AC is the last one
        // summed, and AD, the last column, is formatted but has no total.
        QVERIFY(
            WritePaySheetWorkbook(path, makeGrid(numberedTitles(30), numberRows(2, 30)), QStringLiteral("t"), &error));
        const Sheet s = readBack(path);
        QCOMPARE(s.text("B5"), QStringLiteral("合计"));
        QCOMPARE(s.formula("AA5").toUpper(), QStringLiteral("SUM(AA3:AA4)"));
        QCOMPARE(s.formula("AC5").toUpper(), QStringLiteral("SUM(AC3:AC4)"));
        QVERIFY(s.formula("AD5").isEmpty());
        QVERIFY(s.formatted("AD5") && !s.at("AE2"));
    }

    void paySheetWithoutRows()
    {
        const QString path = m_dir.filePath(QStringLiteral("payempty.xlsx"));
        QString error;
        QVERIFY(WritePaySheetWorkbook(path, makeGrid({"a", "b", "c", "d"}, {}), QStringLiteral("t"), &error));
        const Sheet s = readBack(path);
        QCOMPARE(s.text("B3"), QStringLiteral("合计"));
        QVERIFY(s.formula("C3").isEmpty());
        // With no records to add up, the cell holds a plain 0 and no formula, while the last
        // column stays empty as usual.
        QCOMPARE(s.text("C3"), QStringLiteral("0"));
        QVERIFY(s.text("D3").isEmpty());
    }

    // --- procedure sheet --------------------------------------------------------------------------------

    void procedureSheet()
    {
        ProcedureSheetInput in;
        in.styleName = QStringLiteral("K-8801");
        in.groupName = QStringLiteral("针车组");
        // Each entry holds number, name and price. The sheet turns them on their side: one
        // procedure per column from B on, with the three values in rows 3, 4 and 5.
        in.procedures = {{"1", "车鞋面", "1.25"}, {"2", "打孔", "0.3"}, {"3", "包装", "2"}};
        in.employees = {"张三", "李四", "王五", "赵六"};
        const QString path = m_dir.filePath(QStringLiteral("proc.xlsx"));
        QString error;
        QVERIFY2(WriteProcedureSheetWorkbook(path, in, &error), qPrintable(error));
        const Sheet s = readBack(path);
        QCOMPARE(s.text("A1"), QStringLiteral("款号"));
        QCOMPARE(s.text("B1"), QStringLiteral("K-8801"));
        QCOMPARE(s.text("A2"), QStringLiteral("组别"));
        QCOMPARE(s.text("B2"), QStringLiteral("针车组"));
        for (const char* ref : {"A1", "B1", "A2", "B2"})
            QCOMPARE(s.at(ref)->fontSize, 12.0);
        QCOMPARE(s.text("A3"), QStringLiteral("序号"));
        QCOMPARE(s.text("A4"), QStringLiteral("工序"));
        QCOMPARE(s.text("A5"), QStringLiteral("工价"));
        // The third procedure is in D, because column A holds the labels.
        QCOMPARE(s.at("D3")->number, 3.0);
        QCOMPARE(s.text("C4"), QStringLiteral("打孔"));
        QCOMPARE(s.at("B5")->type, WorkbookCell::Type::Number);
        QCOMPARE(s.text("B5"), QStringLiteral("1.25"));
        // The employees are listed downwards from row 6, one per row, so four of them end in row
        // 9.
        QCOMPARE(s.text("A6"), QStringLiteral("张三"));
        QCOMPARE(s.text("A9"), QStringLiteral("赵六"));
        // The cells where an employee's row meets a procedure's column have no text but belong to
        // the bordered block.
        QVERIFY(s.text("B6").isEmpty() && s.text("D9").isEmpty());
        // Row 3 bold; the bordered block A3:D9, tally cells included.
        QVERIFY(s.bold("A3") && s.bold("D3") && !s.bold("A4") && !s.bold("B6"));
        for (const char* ref : {"A3", "D3", "B6", "D9", "A9"})
            QVERIFY2(s.formatted(ref), ref);
        QVERIFY(!s.formatted("A2") && !s.formatted("B1"));
        QVERIFY(!s.at("E3") && !s.at("A10") && !s.at("E9"));
    }

    void procedureSheetEdges()
    {
        ProcedureSheetInput in;
        // Thirty procedures and the label column make 31 columns, so the block ends in AE. No
        // employees are given, so it ends with row 5.
        for (int i = 1; i <= 30; ++i)
            in.procedures.append({QString::number(i), QStringLiteral("工序%1").arg(i), QStringLiteral("0.5")});
        QString error;
        const QString path = m_dir.filePath(QStringLiteral("proc30.xlsx"));
        QVERIFY(WriteProcedureSheetWorkbook(path, in, &error));
        Sheet s = readBack(path);
        QVERIFY(s.formatted("AE3") && s.formatted("AE5") && !s.at("AF3") && !s.at("A6"));

        // No procedures and no employees: the labels only, block A3:A5.
        const QString bare = m_dir.filePath(QStringLiteral("bare.xlsx"));
        QVERIFY(WriteProcedureSheetWorkbook(bare, ProcedureSheetInput(), &error));
        s = readBack(bare);
        QVERIFY(s.formatted("A3") && s.formatted("A5") && !s.at("B3") && !s.at("A6"));
    }
};

// Needs no display: the program runs with a QCoreApplication, and questions go to the scripted
// prompter instead of real dialogs.
QTEST_GUILESS_MAIN(TestExcelExport)
#include "TestExcelExport.moc"
