// The document export read back from the written .odt: title, table rows and their formatting.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "TestSupport.h"
#include "exchange/DocumentOpener.h"
#include "exchange/WordExport.h"
#include "store/DataSet.h"
#include "ui/ScriptedPrompter.h"

using namespace pw;

namespace {

// Names are stored without their prefix (fo:font-size becomes "font-size"). Paragraph and span
// properties share one hash, so a later value for a name replaces the earlier one.
struct Paragraph {
    QString text;
    QHash<QString, QString> props;  // paragraph and text properties of its styles, e.g. "font-size" → "22pt"
};

// Rows stand in document order, so an exported grid has its header at tableRows[0], record n at
// tableRows[n], and a totals row, if asked for, last.
struct Document {
    QVector<Paragraph> body;                // paragraphs outside the table
    QVector<QVector<Paragraph>> tableRows;  // one paragraph per cell
};

// Reads content.xml in a single pass. This works because the automatic styles come before the
// body, so each style's properties are already known when a paragraph names it.
Document readOdt(const QString& path)
{
    Document doc;
    QHash<QString, QHash<QString, QString>> styles;
    QXmlStreamReader xml(pwtest::zipMember(path, "content.xml"));
    QString style;
    // Points at the paragraph now collecting text: the last one of doc.body, or cellParagraph
    // inside a table. Appending to doc.body may move its elements, so the pointer is cleared when
    // such a paragraph ends and set anew for the next.
    Paragraph* current = nullptr;
    Paragraph cellParagraph;
    bool inTable = false, inCell = false, inParagraph = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView n = xml.name();
        if (xml.isStartElement()) {
            // name() has no prefix, so the namespace is checked too. Until this element ends,
            // properties found inside it are filed under its name.
            if (n == QLatin1String("style") && xml.namespaceUri().contains(QLatin1String("style")))
                style = xml.attributes().value(QLatin1String("style:name")).toString();
            else if (n.endsWith(QLatin1String("-properties")) && !style.isEmpty())
                for (const auto& a : xml.attributes())
                    styles[style].insert(a.name().toString(), a.value().toString());
            else if (n == QLatin1String("table"))
                inTable = true;
            else if (n == QLatin1String("table-row"))
                doc.tableRows.append(QVector<Paragraph>());
            else if (n == QLatin1String("table-cell")) {
                inCell = true;
                // Starting afresh here keeps the previous cell's text and properties out, and a
                // cell without a paragraph still yields an empty entry, so column positions hold.
                cellParagraph = Paragraph();
            } else if (n == QLatin1String("p") || n == QLatin1String("span")) {
                inParagraph = true;
                if (n == QLatin1String("p") && !inTable) {
                    doc.body.append(Paragraph());
                    current = &doc.body.last();
                } else if (n == QLatin1String("p")) {
                    current = &cellParagraph;
                }
                // A span does not change current, so its style is laid over that of the paragraph
                // around it: a bold span in a centred paragraph gives both font-weight and
                // text-align.
                if (current) {
                    const auto props =
                        styles.value(xml.attributes().value(QLatin1String("text:style-name")).toString());
                    for (auto it = props.cbegin(); it != props.cend(); ++it)
                        current->props.insert(it.key(), it.value());
                }
            }
        } else if (xml.isCharacters() && current && inParagraph) {
            current->text += xml.text();
        } else if (xml.isEndElement()) {
            if (n == QLatin1String("p"))
                inParagraph = false;
            // Without clearing the name, properties that belong to no style would be added to the
            // last style read.
            if (n == QLatin1String("style"))
                style.clear();
            else if (n == QLatin1String("table"))
                inTable = false;
            else if (n == QLatin1String("table-cell") && inCell) {
                // The cell is copied into its row only now, when its text and span properties are
                // complete.
                doc.tableRows.last().append(cellParagraph);
                inCell = false;
                current = nullptr;
            } else if (n == QLatin1String("p") && !inTable)
                current = nullptr;
        }
    }
    // atEnd() is also true after a parse error, so a broken document would otherwise pass for a
    // short one. qFatal ends the whole test run.
    if (xml.hasError())
        qFatal("bad content.xml in %s", qPrintable(path));
    return doc;
}

QStringList texts(const QVector<Paragraph>& row)
{
    QStringList out;
    for (const Paragraph& p : row)
        out.append(p.text);
    return out;
}

}  // namespace

// Runs the real export against a small SQLite table, with the save dialog and the document opener
// replaced by scripted ones. Each test queues a file name, exports, and reads the file back from
// the path the opener was given.
class TestWordExport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    // Paths handed to the opener in the current test. init empties this list, so the full list for
    // removal is kept separately.
    QStringList m_opened;
    QStringList m_allOpened;  // removed at the end
    // What the replaced opener returns; false plays a machine on which no program opens the
    // document.
    bool m_openSucceeds = true;
    ScriptedPrompter m_prompter;
    // Never reset between tests, so the names run d1.odt, d2.odt and so on, and no test can read a
    // file left by an earlier one.
    int m_files = 0;

    // The answer to the export's save dialog: a new file in the test folder.
    void nextFile() { m_prompter.pushFileName(m_dir.filePath(QStringLiteral("d%1.odt").arg(++m_files))); }

private slots:
    void cleanupTestCase()
    {
        for (const QString& path : std::as_const(m_allOpened))
            QFile::remove(path);
    }

    void initTestCase()
    {
        Prompter::install(&m_prompter);
        // The lambda reads m_openSucceeds at each call, so a test can change the outcome after the
        // opener is installed.
        SetDocumentOpener([this](const QString& path) {
            m_opened.append(path);
            m_allOpened.append(path);
            return m_openSucceeds;
        });
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("word"));
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("w.db")));
        QVERIFY(m_db.open());
        QSqlQuery q(m_db);
        QVERIFY(q.exec("create table TEmployee (EmployeeID integer primary key autoincrement, EmployeeNo text, "
                       "Employee text, Salary real, Days integer, InService boolean, Joined date)"));
        // The values serve several tests: 0.1 and 0.2 have no exact binary form, one InService is
        // 0, and some dates are null. The keys run from 1 to 5 in this order, which the row checks
        // rely on.
        QVERIFY(q.exec(
            "insert into TEmployee (EmployeeNo, Employee, Salary, Days, InService, Joined) values "
            "('001', '张三', 1200.5, 26, 1, '2026-01-05'), ('002', '李四', 980.25, 20, 0, '2025-12-01'), "
            "('003', '王五', 0.1, 1, 1, null), ('004', '赵六', 0.2, 0, 1, null), ('005', 'Ann', 100, 3, 1, null)"));
    }

    // Qt Test calls this before each test function, so neither a failed opening nor recorded
    // prompts carry over to the next.
    void init()
    {
        m_opened.clear();
        m_openSucceeds = true;
        m_prompter.clear();
    }

    void fiveRecordsThreeColumns()
    {
        DataSet ds(m_db);
        ds.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"), {}, {}, QStringLiteral("EmployeeID"));
        QVERIFY(ds.open());
        ds.field(QStringLiteral("Salary")).displayFormat = QStringLiteral("0.000");
        // The key and the number are fields before the shown ones; each cell still holds its column's field.
        DbGridColumn name, salary, no;
        name.fieldName = QStringLiteral("Employee");
        name.title = QStringLiteral("姓名");
        salary.fieldName = QStringLiteral("Salary");
        salary.title = QStringLiteral("基本工资");
        no.fieldName = QStringLiteral("EmployeeNo");  // no title: the field's label
        // The cursor is moved off the first record to show two things: the export still starts at
        // record 1, and it puts the cursor back on 2 afterwards.
        ds.setRecNo(2);
        nextFile();
        QVERIFY(ExportGridToWord(&ds, {name, salary, no}, QStringLiteral("test"), false));
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.first().endsWith(QStringLiteral(".odt")));
        const Document doc = readOdt(m_opened.first());

        // A failed QVERIFY returns from the test, which guards the call to first() below.
        QVERIFY(!doc.body.isEmpty());
        const Paragraph& title = doc.body.first();
        QCOMPARE(title.text, QStringLiteral("test"));
        QCOMPARE(title.props.value(QStringLiteral("font-size")), QStringLiteral("22pt"));
        QCOMPARE(title.props.value(QStringLiteral("font-weight")), QStringLiteral("bold"));
        QCOMPARE(title.props.value(QStringLiteral("text-align")), QStringLiteral("center"));

        QCOMPARE(doc.tableRows.size(), 6);  // header and five records: no empty row after them
        QCOMPARE(texts(doc.tableRows.at(0)), (QStringList{"姓名", "基本工资", "EmployeeNo"}));
        for (const Paragraph& p : doc.tableRows.at(0)) {
            QCOMPARE(p.props.value(QStringLiteral("font-weight")), QStringLiteral("bold"));
            QCOMPARE(p.props.value(QStringLiteral("text-align")), QStringLiteral("center"));
        }
        // Field text values, not display texts: 1200.5, not 1200.500.
        QCOMPARE(texts(doc.tableRows.at(1)), (QStringList{"张三", "1200.5", "001"}));
        QCOMPARE(texts(doc.tableRows.at(5)), (QStringList{"Ann", "100", "005"}));
        // A missing property reads as an empty string, so a cell with no font-weight at all passes
        // as well.
        QVERIFY(doc.tableRows.at(1).at(0).props.value(QStringLiteral("font-weight")) != QStringLiteral("bold"));
    }

    // The employee list as a clerk gets it: a landscape page, the shown columns only (hidden ones left out),
    // yes/no as 是/否, each column as wide as its longest text so that names stay on one line.
    void landscapeShownColumnsYesNo()
    {
        DataSet ds(m_db);
        ds.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"), {}, {}, QStringLiteral("EmployeeID"));
        QVERIFY(ds.open());
        QVector<DbGridColumn> columns;
        for (const char* f : {"EmployeeID", "EmployeeNo", "Employee", "InService"}) {
            DbGridColumn c;
            c.fieldName = QString::fromLatin1(f);
            c.visible = c.fieldName != QLatin1String("EmployeeID");
            columns.append(c);
        }
        nextFile();
        QVERIFY(ExportGridToWord(&ds, columns, QStringLiteral("员工录入 针车"), false));
        const Document doc = readOdt(m_opened.last());
        QCOMPARE(doc.body.first().text, QStringLiteral("员工录入 针车"));
        QCOMPARE(texts(doc.tableRows.at(0)), (QStringList{"EmployeeNo", "Employee", "InService"}));
        QCOMPARE(texts(doc.tableRows.at(1)), (QStringList{"001", "张三", "是"}));
        QCOMPARE(texts(doc.tableRows.at(2)), (QStringList{"002", "李四", "否"}));
        QCOMPARE(doc.tableRows.size(), 6);

        // The page layout is kept in styles.xml, which readOdt does not look at, so the raw bytes
        // are searched instead.
        const QByteArray styles = pwtest::zipMember(m_opened.last(), "styles.xml");
        QVERIFY2(styles.contains("style:print-orientation=\"landscape\""), styles.constData());
        // 29.7 cm is the long side of A4; as the width it makes the page itself landscape, not
        // just its orientation mark.
        QVERIFY(styles.contains("fo:page-width=\"29.7cm\""));
        // An OpenDocument package lists its files in the manifest, so the added styles.xml has to
        // be named there.
        QVERIFY(pwtest::zipMember(m_opened.last(), "META-INF/manifest.xml").contains("styles.xml"));
        // Column widths follow the texts: "EmployeeNo" and "InService" are wider than the names.
        const QByteArray content = pwtest::zipMember(m_opened.last(), "content.xml");
        QVERIFY2(content.contains("column-width"), content.left(2000).constData());
    }

    void totalsSumNumericColumnsOnly()
    {
        DataSet ds(m_db);
        ds.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"));
        QVERIFY(ds.open());
        QVector<DbGridColumn> columns;
        for (const char* f : {"EmployeeNo", "Employee", "Salary", "Days", "InService", "Joined"}) {
            DbGridColumn c;
            c.fieldName = QString::fromLatin1(f);
            columns.append(c);
        }
        nextFile();
        QVERIFY(ExportGridToWord(&ds, columns, QStringLiteral("汇总"), true));
        const Document doc = readOdt(m_opened.last());
        // One header, five records and one totals row.
        QCOMPARE(doc.tableRows.size(), 7);
        // Text, boolean and date columns get nothing; 1200.5 + 980.25 + 0.1 + 0.2 + 100 shown as typed.
        QCOMPARE(texts(doc.tableRows.at(6)), (QStringList{"合计", "", "2281.05", "50", "", ""}));
    }

    void gridWithoutColumnsTakesEveryField()
    {
        DataSet ds(m_db);
        // Only the two selected fields exist here, so the header must list them in the order of
        // the select.
        ds.setQuery(QStringLiteral("select Employee, Days from TEmployee order by EmployeeID"));
        QVERIFY(ds.open());
        nextFile();
        QVERIFY(ExportGridToWord(&ds, {}, QStringLiteral("t"), false));
        const Document doc = readOdt(m_opened.last());
        QCOMPARE(texts(doc.tableRows.at(0)), (QStringList{"Employee", "Days"}));
        QCOMPARE(texts(doc.tableRows.at(1)), (QStringList{"张三", "26"}));
    }

    // The steps share one prompter and one list of opened files, so both are cleared between
    // cases; otherwise the counts would include earlier ones.
    void failures()
    {
        DataSet closed(m_db);
        QVERIFY(!ExportGridToWord(&closed, {}, QStringLiteral("t"), false));
        QVERIFY(!ExportGridToWord(static_cast<DataSet*>(nullptr), {}, QStringLiteral("t"), false));
        QVERIFY(m_opened.isEmpty());

        DataSet ds(m_db);
        ds.setTable(QStringLiteral("TEmployee"), QStringLiteral("EmployeeID"));
        QVERIFY(ds.open());
        // No word processor: written all the same, and the user is told where (the folder declined here).
        m_openSucceeds = false;
        // Queued before the export, because the question is asked while the call is running.
        m_prompter.pushAnswer(Prompter::Button::No);
        nextFile();
        // The result is false although the file was written: success here includes opening the
        // document.
        QVERIFY(!ExportGridToWord(&ds, {}, QStringLiteral("t"), false));
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(QFileInfo::exists(m_opened.first()));
        QCOMPARE(m_prompter.questions().size(), 1);
        QVERIFY(m_prompter.questions().first().contains(QDir::toNativeSeparators(m_opened.first())));
        m_prompter.clear();

        // The dialog cancelled: nothing written, nothing opened.
        m_opened.clear();
        // No file name is queued, which the scripted prompter answers as a cancelled dialog.
        QVERIFY(!ExportGridToWord(&ds, {}, QStringLiteral("t"), false));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::Message), 0);
        // A folder that is not there: the user is told, no cut document is left.
        m_prompter.pushFileName(m_dir.filePath(QStringLiteral("gone/x.odt")));
        QVERIFY(!ExportGridToWord(&ds, {}, QStringLiteral("t"), false));
        // The count was 0 just above, so this one message comes from the failed write.
        QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::Message), 1);
        QVERIFY(m_opened.isEmpty());
        m_prompter.clear();

        GridContent g;
        g.open = true;
        // The writer is called directly, without the dialog around it: it reports failure only
        // through its result and leaves telling the user to its caller.
        QVERIFY(!WriteGridDocument(m_dir.filePath(QStringLiteral("no/dir/x.odt")), g, QStringLiteral("t"), false));
        QVERIFY(m_prompter.calls().isEmpty());  // never a message
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here for Q_OBJECT to
// link.
QTEST_MAIN(TestWordExport)
#include "TestWordExport.moc"
