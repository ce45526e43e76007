// Long jobs report their progress, step by step up to their total, and a job cancelled part-way leaves the data and
// the files as they were before; the command line's form writes only to a terminal.
#include "exchange/DbGridExport.h"
#include "exchange/rules/ExcelExport.h"
#include "exchange/WordExport.h"
#include "maintenance/rules/Compaction.h"
#include "maintenance/rules/DataCopy.h"
#include "payroll/slips/SlipDocuments.h"
#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/TicketDocuments.h"
#include "store/DataFile.h"
#include "store/Progress.h"
#include "ui/core/FontFallback.h"
#include "ui/ScriptedPrompter.h"
#include "ui/core/SheetPrint.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#include <functional>

using namespace pw;
using pwtest::insert;

namespace {

// Opened by init() and closed by cleanup() around each test function and each data row, so a job
// finds only the fixture's rows and what job() itself adds.
const QString kConn = QStringLiteral("progress_fixture");
// The second database, which the "copy" job alone opens and writes to.
const QString kTarget = QStringLiteral("progress_target");
// Looks the connection up by name at each call, so the jobs' lambdas need not capture a handle
// that would outlive the connection cleanup() closes.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// A file as it lies, and what else lies in its folder.
QByteArray fileState(const QString& path)
{
    QFile f(path);
    // A missing file reads as "(none)" and an empty one as no bytes, so a job that leaves an empty
    // file behind where none was still shows as a change.
    QByteArray state = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    // Only the names of the neighbours are added, not their contents: a half-written x.tmp left in
    // the folder would append "|x.tmp" and break the comparison.
    for (const QString& name : QFileInfo(path).dir().entryList(QDir::Files))
        if (name != QFileInfo(path).fileName())
            state += '|' + name.toUtf8();
    return state;
}

// Every row of every table.
QByteArray dataState(QSqlDatabase db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList tables = db.tables();
    // Sorted, so the hash does not depend on the order in which the driver lists the tables.
    tables.sort(Qt::CaseInsensitive);
    for (const QString& t : tables) {
        // The table's name goes in ahead of its rows, so equal rows in a different table give a
        // different hash.
        hash.addData(t.toLower().toUtf8());
        for (const QVariantList& row : pwtest::rows(db, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t)))
            for (const QVariant& v : row)
                hash.addData(v.toString().toUtf8() + '|');
    }
    return hash.result();
}

// Two columns, a text and a number with a sum in its footer. Row 3 shows "工人3" and "30" and holds
// 30.0 as its value; displayTexts and values must keep the same rows in the same order.
GridContent gridOf(int rows)
{
    GridContent grid;
    grid.open = true;
    DbGridColumn name;
    name.title = QStringLiteral("姓名");
    DbGridColumn pay;
    pay.title = QStringLiteral("工资");
    pay.footer = DbGridColumn::Footer::Sum;
    grid.columns = {name, pay};
    grid.types = {QMetaType::QString, QMetaType::Double};
    for (int i = 0; i < rows; ++i) {
        grid.displayTexts << QStringList{QStringLiteral("工人%1").arg(i), QString::number(i * 10)};
        grid.values << QVector<QVariant>{QStringLiteral("工人%1").arg(i), i * 10.0};
    }
    return grid;
}

// One line and one style total for each worker, with figures that agree: 10 at 0.5 makes 5 in the
// line, in the style total and in the statement's total.
PieceStatements statementsOf(int workers)
{
    PieceStatements all;
    all.yearMonth = QStringLiteral("2026-12");
    for (int i = 0; i < workers; ++i) {
        PieceStatement s;
        s.employeeId = i + 1;
        s.employee = QStringLiteral("工人%1").arg(i);
        s.lines << StatementLine{3, 1, QStringLiteral("P-1"), QStringLiteral("黑"), QStringLiteral("车面"), 10, 0.5, 5};
        s.styleTotals << StyleTotal{1, QStringLiteral("P-1"), 10, 5};
        s.total = 5;
        all.statements << s;
    }
    return all;
}

// Runs the job against a temporary file and returns all that was written to it, or an empty string
// when nothing was. The terminal argument goes to TerminalProgress as it stands, so a test can
// demand the terminal form although f is a plain file.
QString terminalOutput(int terminal, const std::function<void(Progress&)>& job)
{
    std::FILE* f = std::tmpfile();
    {
        // Lives in a block of its own: the progress is gone before the file is read, so whatever
        // its destructor writes is counted too.
        TerminalProgress progress(f, terminal);
        job(progress);
    }
    // A stream opened for update needs a repositioning between writing and reading; this does that
    // and starts the reading at the first byte.
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f))
        bytes.append(buffer, qsizetype(n));
    // Closing also deletes the file, as tmpfile() made it.
    std::fclose(f);
    return QString::fromUtf8(bytes);
}

// One long job: run with the given progress, false with *error when it failed or was cancelled; state, what it
// changes (a file and its folder, or the rows of a database); cancelled, what it says when it is stopped.
struct Job {
    // Takes its progress only when called, so job() can set up the data and state() can be read
    // before the work starts.
    std::function<bool(Progress* progress, QString* error)> run;
    // Called before and after run; the two results must be equal when the job was cancelled.
    std::function<QByteArray()> state;
    // Compared whole with *error, not just searched for.
    QString cancelled;
};

}  // namespace

// Two of the tests are driven by one table of jobs: addJobRows() names each job with its expected
// stage and total, and job() turns the name into something to run. A new row there needs a branch
// of the same name in job(), or the program aborts.
class TestJobProgress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Qt Test calls this after a failed or skipped row as well, so neither name is still in use
    // when the next init() opens its file.
    void cleanup()
    {
        CloseDataFile(kConn);
        CloseDataFile(kTarget);
    }

    void terminalFormOnlyOnATerminal();
    void jobsReportEveryStep_data();
    void jobsReportEveryStep();
    void cancelledJobsChangeNothing_data();
    void cancelledJobsChangeNothing();
    void screenExportKeepsAnEarlierFile();

private:
    void addJobRows();
    Job job(const QString& name, const QString& out);

    // One folder for the whole run, so files from earlier rows remain in it; names therefore
    // differ by job and by test.
    QTemporaryDir m_dir;
    // The current data file; compaction needs its path besides the connection's name.
    QString m_path;
    // The StyleID of the style made in init(), which the ticket job reads its sheets for.
    qint64 m_style = 0;
};

void TestJobProgress::initTestCase()
{
    pwtest::isolateSettings();
    InstallFontSubstitutions();
}

void TestJobProgress::init()
{
    // Static, so each call gets a name of its own in the shared folder: p1.db, p2.db and so on.
    static int n = 0;
    m_path = pwtest::freshDataFile(m_dir, QStringLiteral("p%1.db").arg(++n));
    QString error;
    QVERIFY2(OpenDataFile(m_path, kConn, &error), qPrintable(error));
    const QString emp = QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                       " VALUES (?, ?, 1, 1)");
    // Numbered 001 to 012. The "badges" row expects exactly these 12, so a change here must be
    // made there too.
    for (int i = 1; i <= 12; ++i)
        insert(db(), emp, {QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("工人%1").arg(i)});
    m_style =
        insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, Color, TotalQuantity) VALUES ('P-1', '黑', 70)"));
    // Four procedures to the style, yet the "tickets" row expects 7 steps and not 28: the progress
    // counts bundles, not single tickets.
    for (int i = 1; i <= 4; ++i)
        insert(db(),
               QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                              " VALUES (?, ?, ?, 0.5, 1)"),
               {m_style, i, QStringLiteral("工序%1").arg(i)});
    // A quantity of 70 in bundles of 10 gives the 7 bundles checked below, which are also the
    // total of the "tickets" row.
    const MakeBundlesResult made = MakeBundles(db(), BundleRun{m_style, 10, std::nullopt, {}, {}});
    QVERIFY2(made.ok && made.bundles.size() == 7, qPrintable(made.message));
}

void TestJobProgress::terminalFormOnlyOnATerminal()
{
    // A QVERIFY in a lambda leaves only the lambda; the failure is still recorded, and the checks
    // on the output run on what was written until then.
    const auto job = [](Progress& p) {
        p.begin(QStringLiteral("正在生成扎票"), 4, true);
        // Five steps, 0 to 4, for a total of 4; a true result means the job may go on.
        for (int i = 0; i <= 4; ++i)
            QVERIFY(p.step(i));
        QVERIFY(!p.cancelled());
        p.end();
    };
    const QString shown = terminalOutput(1, job);
    // Redrawn in place, the last figure whole, and the line closed for what the command prints next.
    QVERIFY2(shown.startsWith(QStringLiteral("\r正在生成扎票")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("\r正在生成扎票  4/4 (100%)")), qPrintable(shown));
    // Exactly one line break, at the very end: a redraw that began a new line instead of returning
    // with \r would raise the count.
    QVERIFY2(shown.endsWith(QLatin1Char('\n')) && shown.count(QLatin1Char('\n')) == 1, qPrintable(shown));
    QCOMPARE(terminalOutput(0, job), QString());
    QCOMPARE(terminalOutput(-1, job), QString());  // a file is no terminal
}

// Serves both _data functions, so a job added here is tested for its steps and for its cancelling
// alike. The cancelling test does not fetch the total.
void TestJobProgress::addJobRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stage");  // part of the text of the stage that counts the work
    QTest::addColumn<qint64>("total");   // -1: every row of the data; -2: several, as the job counts them
    QTest::newRow("ticket sheets") << QStringLiteral("tickets") << QStringLiteral("扎票") << qint64(7);
    QTest::newRow("badges") << QStringLiteral("badges") << QStringLiteral("工牌") << qint64(12);
    QTest::newRow("pay strips") << QStringLiteral("strips") << QStringLiteral("工资条") << qint64(9);
    QTest::newRow("statements to PDF") << QStringLiteral("statements") << QStringLiteral("计件明细") << qint64(5);
    QTest::newRow("statements to a workbook")
        << QStringLiteral("statements.xlsx") << QStringLiteral("计件明细") << qint64(5);
    // Two sheets in one export, of 20 and 10 rows, counted together in one stage.
    QTest::newRow("grid export") << QStringLiteral("grid") << QStringLiteral("整理") << qint64(30);
    QTest::newRow("pay sheet export") << QStringLiteral("paysheet") << QStringLiteral("整理") << qint64(30);
    // The number of pages depends on fonts and layout, so no fixed total can stand here.
    QTest::newRow("printed sheet") << QStringLiteral("sheet") << QStringLiteral("排印") << qint64(-2);
    QTest::newRow("grid to a document") << QStringLiteral("document") << QStringLiteral("整理") << qint64(25);
    // Every row of the fixture: the seeded dictionary, titles and the rows made in init().
    QTest::newRow("copy to a new data file") << QStringLiteral("copy") << QStringLiteral("复制数据") << qint64(-1);
    // The engine's rewrite has no count of its own: steps as it works, 0 for the total.
    QTest::newRow("compaction") << QStringLiteral("compact") << QStringLiteral("压缩数据库") << qint64(0);
}

// The job of a row, writing out where it writes a file (or, for the copy, to a new database named after it).
Job TestJobProgress::job(const QString& name, const QString& out)
{
    // Captures the path by value, because the returned Job may outlive the caller's string.
    const auto file = [out] { return fileState(out); };
    const QString stopped = CancelledFileText(out);
    if (name == QLatin1String("tickets"))
        return {[this, out](Progress* p, QString* error) {
                    // Reading is part of the run, and the && keeps a failed read from going on to
                    // write a file.
                    TicketSheets sheets;
                    return ReadTicketSheets(db(), m_style, {}, &sheets, error)
                           && WriteTicketSheetsPdf(out, sheets, error, nullptr, p);
                },
                file, stopped};
    if (name == QLatin1String("badges"))
        return {[out](Progress* p, QString* error) {
                    QList<EmployeeBadge> badges;
                    return ReadBadges(db(), std::nullopt, &badges, error)
                           && WriteBadgesPdf(out, badges, error, nullptr, p);
                },
                file, stopped};
    if (name == QLatin1String("strips"))
        return {[out](Progress* p, QString* error) {
                    PayStrips strips;
                    strips.yearMonth = QStringLiteral("2026-12");
                    strips.columns = {PayStripColumn{QStringLiteral("实发工资"), true, QStringLiteral("0.00")}};
                    for (int i = 0; i < 9; ++i)
                        strips.strips << PayStrip{QStringLiteral("工人%1").arg(i), {QString::number(i)}, {i}};
                    return WritePayStripsPdf(out, strips, error, nullptr, p);
                },
                file, stopped};
    if (name == QLatin1String("statements"))
        return {
            [out](Progress* p, QString* error) { return WriteStatementsPdf(out, statementsOf(5), error, nullptr, p); },
            file, stopped};
    if (name == QLatin1String("statements.xlsx"))
        return {[out](Progress* p, QString* error) { return WriteStatementsWorkbook(out, statementsOf(5), error, p); },
                file, stopped};
    if (name == QLatin1String("grid"))
        return {[out](Progress* p, QString* error) {
                    // Handed over by address, so it has to live until the export returns.
                    const GridContent second = gridOf(10);
                    return WriteGridWorkbook(out, gridOf(20), QStringLiteral("导出"), error, &second,
                                             QStringLiteral("第二"), p);
                },
                file, stopped};
    if (name == QLatin1String("paysheet"))
        return {[out](Progress* p, QString* error) {
                    return WritePaySheetWorkbook(out, gridOf(30), QStringLiteral("工资表"), error, p);
                },
                file, stopped};
    if (name == QLatin1String("sheet"))
        return {[out](Progress* p, QString* error) {
                    PrintSheet sheet;
                    sheet.title = QStringLiteral("工资表");
                    sheet.columns = {PrintColumn{}, PrintColumn{}};
                    sheet.columns[0].title = QStringLiteral("姓名");
                    sheet.columns[1].title = QStringLiteral("实发工资");
                    // Enough rows to fill several pages, so that there is a stage to count and to
                    // stop part-way.
                    for (int i = 0; i < 300; ++i)
                        sheet.rows << QStringList{QStringLiteral("工人%1").arg(i), QString::number(i)};
                    int pages = 0;
                    const bool written = WritePagedPdf(
                        out, sheet.title, SheetPageLayout(sheet),
                        [&](QPagedPaintDevice* d) { return PaintSheet(d, sheet, p, true); }, error, &pages, p);
                    // Fewer than 3 pages counts as a failure, with the number as the message, such
                    // as "2 页"; otherwise a change of layout could leave the test passing with
                    // hardly a step to count.
                    if (written && pages < 3)
                        *error = QStringLiteral("%1 页").arg(pages);
                    return written && pages >= 3;
                },
                file, stopped};
    if (name == QLatin1String("document"))
        return {[out](Progress* p, QString* error) {
                    // WriteGridDocument has no error parameter, so the text is made here from the
                    // progress: the usual one when cancelled, otherwise empty.
                    const bool written = WriteGridDocument(out, gridOf(25), QStringLiteral("导出"), true, p);
                    *error = p->cancelled() ? CancelledFileText(out) : QString();
                    return written;
                },
                file, stopped};
    if (name == QLatin1String("copy")) {
        QString error;
        // Made and opened here rather than in run, since state() reads the target before the job
        // starts. For out ending in "copy.cancelled" the database is copy.cancelled.db.
        const QString target = pwtest::freshDataFile(m_dir, QFileInfo(out).fileName() + QStringLiteral(".db"));
        // job() has no way to report a failure to its caller, so it aborts with the reason.
        if (!OpenDataFile(target, kTarget, &error))
            qFatal("%s", qPrintable(error));
        return {
            [](Progress* p, QString* error) { return CopyData(db(), QSqlDatabase::database(kTarget), error, {}, p); },
            [] { return dataState(QSqlDatabase::database(kTarget)); }, CancelledText()};
    }
    if (name == QLatin1String("compact")) {
        // Rows enough for the rewrite to take some of the engine's steps.
        pwtest::exec(db(),
                     QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                                    " INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                    " SELECT 'x' || i, '离职' || i, 1, 0 FROM n"));
        // The outcome's message is passed on whether or not it succeeded; only the result tells
        // the two apart.
        return {[this](Progress* p, QString* error) {
                    const CompactionOutcome done = CompactDataFile(m_path, {kConn}, {}, p);
                    *error = done.message;
                    return done.ok;
                },
                [] {
                    // Equal rows alone would not show a damaged file, so SQLite's own check of its
                    // structure is compared along with them.
                    return dataState(db())
                           + pwtest::scalar(db(), QStringLiteral("PRAGMA integrity_check")).toString().toUtf8();
                },
                QStringLiteral("已取消压缩数据库，数据文件保持原样。")};
    }
    // Reached when addJobRows() has a name without a branch above; qFatal ends the program, so the
    // empty Job is never run.
    qFatal("no job %s", qPrintable(name));
    return {};
}

void TestJobProgress::jobsReportEveryStep_data()
{
    addJobRows();
}

void TestJobProgress::jobsReportEveryStep()
{
    QFETCH(QString, name);
    QFETCH(QString, stage);
    QFETCH(qint64, total);
    if (name == QLatin1String("compact") && pwtest::onServer())
        QSKIP("a server tidies its tables itself: nothing to count or to stop");
    // Qt Test calls the _data function before init(), when the tables do not exist yet; the count
    // therefore waits until here.
    if (total == -1) {  // every row of the factory's tables
        total = 0;
        // Leaves out the tables SQLite keeps for itself, such as sqlite_sequence.
        for (const QString& t : db().tables())
            if (!t.startsWith(QLatin1String("sqlite_")))
                total += pwtest::scalar(db(), QStringLiteral("SELECT count(*) FROM %1").arg(t)).toLongLong();
    }
    ScriptedPrompter prompter;
    QString error;
    {
        // The block ends the progress before the prompter is asked how many ended, and before the
        // prompter itself goes.
        const auto progress = prompter.progress(QStringLiteral("job"));
        QVERIFY2(job(name, m_dir.filePath(name + QStringLiteral(".done"))).run(progress.get(), &error),
                 qPrintable(error));
    }
    QCOMPARE(prompter.progressEnds(), 1);
    const auto& stages = prompter.progressStages();
    QVERIFY(!stages.isEmpty());
    bool counted = false;
    for (const ScriptedPrompter::ProgressStage& s : stages) {
        // Steps may repeat but never fall back: 0, 1, 1, 2 passes, 0, 2, 1 does not.
        for (int i = 1; i < s.steps.size(); ++i)
            QVERIFY2(s.steps.at(i) >= s.steps.at(i - 1), qPrintable(s.text));
        // Other stages a job may go through are checked only for their order; at least one has to
        // carry the expected text.
        if (s.text.contains(stage)) {
            counted = true;
            if (total == -2)  // pages: as many as the job laid out, several
                QVERIFY2(s.total >= 3, qPrintable(s.text));
            else
                QCOMPARE(s.total, total);
            // For 7 bundles the last step must be 7. With a total of 0, as in compaction, it is
            // enough that some step was reported, whatever its value.
            const qint64 last = total == -2 ? s.total : total;
            QVERIFY2(!s.steps.isEmpty() && (last == 0 || s.steps.last() == last), qPrintable(s.text));
        }
    }
    QVERIFY2(counted, qPrintable(stages.first().text));
}

void TestJobProgress::cancelledJobsChangeNothing_data()
{
    addJobRows();
}

void TestJobProgress::cancelledJobsChangeNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, stage);
    if (name == QLatin1String("compact") && pwtest::onServer())
        QSKIP("a server tidies its tables itself: nothing to count or to stop");
    const QString out = m_dir.filePath(name + QStringLiteral(".cancelled"));
    // First with no file at the path, which must still be missing afterwards, then with one whose
    // bytes must survive. The copy and the compaction judge their databases instead and simply run
    // twice.
    for (const bool earlier : {false, true}) {
        if (earlier) {
            // Closed at the end of the block, so the text is on disk before state() reads it.
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier file");
        }
        // Comes before the state is taken: for the copy it opens the target, and for compaction it
        // adds rows that would otherwise look like the job's own change.
        const Job j = job(name, out);
        const QByteArray before = j.state();
        ScriptedPrompter prompter;
        // Tied to the stage that counts the work, as a stop in an earlier stage would prove
        // nothing about work already half done.
        prompter.cancelProgressAt(2, stage);
        QString error;
        {
            const auto progress = prompter.progress(QStringLiteral("job"));
            QVERIFY(!j.run(progress.get(), &error));
            // Tells a real cancel from a job that returned false for some other reason.
            QVERIFY(progress->cancelled());
        }
        QCOMPARE(error, j.cancelled);
        QCOMPARE(j.state(), before);
        // Makes sure the stop fell in the intended stage; without it the row could pass on a
        // cancel elsewhere.
        bool hit = false;
        for (const auto& s : prompter.progressStages())
            hit = hit || (s.cancelled && s.text.contains(stage));
        QVERIFY(hit);
        // The next pass of the loop opens the target again under the same name, and cleanup() runs
        // only after the whole row.
        CloseDataFile(kTarget);
    }
}

// The screens' export: stopped from its dialog it says nothing more; failing it says why; an earlier file of the
// chosen name stays as it was either way.
void TestJobProgress::screenExportKeepsAnEarlierFile()
{
    const QString out = m_dir.filePath(QStringLiteral("screen.xlsx"));
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier file");
    }
    const QByteArray before = fileState(out);
    ScriptedPrompter prompter;
    // ExportGridToExcel takes no prompter as an argument, so this one is put in place for as long
    // as the scope lasts.
    const ScopedPrompter scope(&prompter);
    // The answer to the question for a file name; the second export below needs one of its own.
    prompter.pushFileName(out);
    // No stage is named here, unlike in cancelledJobsChangeNothing().
    prompter.cancelProgressAt(2);
    QCOMPARE(ExportGridToExcel(gridOf(30), QStringLiteral("导出")), QString());
    QCOMPARE(prompter.messages(), QStringList());
    QCOMPARE(fileState(out), before);

    // Wider than a worksheet: refused, with the reason.
    GridContent wide = gridOf(1);
    // A worksheet holds 16384 columns, so the loop stops at 16385, one too many. The row's texts
    // grow along with the columns to keep the two equally long.
    while (wide.columns.size() <= 16384) {
        wide.columns << wide.columns.first();
        wide.displayTexts.first() << QStringLiteral("x");
    }
    prompter.pushFileName(out);
    // The result is empty just as after the cancel; only the message below tells a failure from a
    // stop.
    QCOMPARE(ExportGridToExcel(wide, QStringLiteral("导出")), QString());
    // None had been recorded up to here, so the one message belongs to this export.
    QCOMPARE(prompter.messages().size(), 1);
    QVERIFY2(prompter.messages().first().contains(QStringLiteral("超出")), qPrintable(prompter.messages().first()));
    QCOMPARE(fileState(out), before);
}

// The class is declared in a source file and not in a header, so its moc output has to be included
// below, after the class.
QTEST_MAIN(TestJobProgress)
#include "TestJobProgress.moc"
