// The grid export from a data set and from a grid widget: display texts as the grid shows them, every
// column (hidden ones too), and the numbers they become.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "exchange/DbGridExport.h"
#include "exchange/DocumentOpener.h"
#include "exchange/rules/ExcelExport.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"
#include "workbook/WorkbookReader.h"

using namespace pw;

// A screen that says what its exports hold.
class TitledScreen : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE QString exportTitle() const { return title; }
    QString title;
};

class TestGridExport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    // Not cleared between tests: last() is the latest export, and a check that nothing was opened
    // compares the size before and after.
    QStringList m_opened;
    QStringList m_allOpened;  // removed at the end
    ScriptedPrompter m_prompter;

    int m_files = 0;

    // The answer to the export's save dialog: a new file in the test folder.
    void nextFile() { m_prompter.pushFileName(m_dir.filePath(QStringLiteral("e%1.xlsx").arg(++m_files))); }

    // Reads the most recently opened workbook. Its rows count from 0, so row 0 has the title, row
    // 1 the column titles, and the records start at row 2.
    WorksheetTable openedTable()
    {
        WorkbookReader reader;
        WorksheetTable table;
        if (m_opened.isEmpty() || !reader.open(m_opened.last()) || !reader.readSheet(QStringLiteral("Sheet1"), table))
            qFatal("no workbook to read: %s", qPrintable(reader.errorString()));
        return table;
    }

private slots:
    void cleanupTestCase()
    {
        for (const QString& path : std::as_const(m_allOpened))
            QFile::remove(path);
    }

    void initTestCase()
    {
        Prompter::install(&m_prompter);
        // Reports success for any path, so the exports do not go on to offer the folder.
        SetDocumentOpener([this](const QString& path) {
            m_opened.append(path);
            m_allOpened.append(path);
            return true;
        });
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid"));
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("g.db")));
        QVERIFY(m_db.open());
        QSqlQuery q(m_db);
        // The two procedures inserted below get the IDs 1 and 2, which the checks on the key
        // column and its total rely on.
        QVERIFY(q.exec("create table TProcedure (ID integer primary key autoincrement, ProID integer, ProName text, "
                       "UnitPrice real)"));
        QVERIFY(
            q.exec("insert into TProcedure (ProID, ProName, UnitPrice) values (1, '车鞋面', 12.5), (2, '打孔', 0.25)"));
    }

    void displayFormatBecomesANumber()
    {
        DataSet ds(m_db);
        ds.setTable(QStringLiteral("TProcedure"), QStringLiteral("ID"), {}, {}, QStringLiteral("ID"));
        QVERIFY(ds.open());
        ds.field(QStringLiteral("UnitPrice")).displayFormat = QStringLiteral("0.000");
        ds.field(QStringLiteral("UnitPrice")).label = QStringLiteral("单价");
        DbGridColumn name, price, key;
        name.fieldName = QStringLiteral("ProName");
        name.title = QStringLiteral("工序");
        price.fieldName = QStringLiteral("UnitPrice");  // title from the label
        key.fieldName = QStringLiteral("ID");
        key.visible = false;

        const GridContent content = GridContentFromDataSet(ds, {name, price, key});
        QCOMPARE(content.displayTexts.at(0), (QStringList{"车鞋面", "12.500", "1"}));
        QVERIFY(!content.isNumeric(0) && content.isNumeric(1));

        nextFile();

        QVERIFY(!ExportGridToExcel(&ds, {name, price, key}, QStringLiteral("导入")).isEmpty());
        const WorksheetTable t = openedTable();
        QCOMPARE(t.rows.at(1), (QStringList{"工序", "单价", "ID"}));
        QCOMPARE(t.rows.at(2), (QStringList{"车鞋面", "12.5", "1"}));
        QCOMPARE(t.rows.at(4), (QStringList{"合计", "12.75", "3"}));
    }

    void fromAGridWidget()
    {
        DataSet ds(m_db);
        ds.setTable(QStringLiteral("TProcedure"), QStringLiteral("ID"), {}, {}, QStringLiteral("ID"));
        QVERIFY(ds.open());
        ds.field(QStringLiteral("ID")).visible = false;
        DbGrid grid;
        grid.setDataSet(&ds);
        // Before columns are set the grid shows the visible fields, and so does the export.
        nextFile();
        QVERIFY(!ExportGridToExcel(&grid, QStringLiteral("导入")).isEmpty());
        QCOMPARE(openedTable().rows.at(1), (QStringList{"ProID", "ProName", "UnitPrice"}));

        DbGridColumn name, hidden;
        name.fieldName = QStringLiteral("ProName");
        name.title = QStringLiteral("工序");
        hidden.fieldName = QStringLiteral("UnitPrice");
        hidden.title = QStringLiteral("单价");
        hidden.visible = false;
        grid.setColumns({name, hidden});
        nextFile();
        QVERIFY(!ExportGridToExcel(&grid, QStringLiteral("导入")).isEmpty());
        QCOMPARE(openedTable().rows.at(1), (QStringList{"工序", "单价"}));
        // The pay-sheet variant writes the visible columns only.
        // (With one visible column "合计" still stands in column 2.)
        nextFile();
        QVERIFY(!ExportPaySheet(&grid, QStringLiteral("工资")).isEmpty());
        const WorksheetTable pay = openedTable();
        QCOMPARE(pay.rows.at(1), (QStringList{"工序", ""}));
        QCOMPARE(pay.rows.last(), (QStringList{"", "合计"}));

        const int opened = int(m_opened.size());
        ds.close();
        QVERIFY(ExportGridToExcel(&grid, QStringLiteral("导入")).isEmpty());
        QVERIFY(ExportGridToExcel(static_cast<const DbGrid*>(nullptr), QStringLiteral("导入")).isEmpty());
        QCOMPARE(m_opened.size(), opened);
        QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::Message), 0);
        QCOMPARE(ExportTitleOf(nullptr), QStringLiteral("导出"));
        QCOMPARE(m_prompter.count(ScriptedPrompter::Kind::SaveFile), 4);  // nothing asked for a closed grid
    }

    // The menu's export is titled by the screen owning the data: its own title, else its caption.
    void titleFromTheScreen()
    {
        TitledScreen screen;
        screen.setWindowTitle(QStringLiteral("计件录入"));
        auto* ds = new DataSet(m_db, &screen);
        DbGrid grid;
        grid.setDataSet(ds);
        screen.title = QStringLiteral("王建国 2026年12月 计件记录");
        QCOMPARE(ExportTitleOf(&grid), QStringLiteral("王建国 2026年12月 计件记录"));
        screen.title.clear();
        QCOMPARE(ExportTitleOf(&grid), QStringLiteral("计件录入"));
        grid.setDataSet(nullptr);
    }
};

// The grid is a widget, so this test needs a full application object.
QTEST_MAIN(TestGridExport)
#include "TestGridExport.moc"
