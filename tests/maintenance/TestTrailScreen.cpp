// The trail screen driven through its named controls: entries looked up by month, worker, style and person, a box
// that holds no month or number refused with a message, the export read back, the seals checked.
#include "TestSql.h"
#include "TestSupport.h"
#include "maintenance/MaintenanceScreens.h"
#include "maintenance/UTrail.h"
#include "exchange/DocumentOpener.h"
#include "shell/ScreenRegistry.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/ScriptedPrompter.h"
#include "workbook/WorkbookReader.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using pwtest::exec;

// Fills a new data file with a few rows by plain SQL before each test, then looks at the trail
// those statements left through the screen's own boxes and buttons. The helpers find controls by
// object name, so the names belong to what is tested. Messages and file names pass through the
// scripted prompter, which is installed for the whole run and cleared before each test. The
// expected counts all follow from the six statements in init(), so a change there shifts them.
class TestTrailScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Stands in for the dialogs: it hands out queued file names and records the messages, so
    // nothing waits for a user.
    pw::ScriptedPrompter prompter_;

    // Stops the whole run when a control is missing, so callers may use the result without a null
    // check.
    template <typename T>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void click(QWidget* w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }
    // setText replaces the whole text without key presses, so an input mask or validator does not
    // filter it the way it would typing.
    static void type(QWidget* w, const char* name, const QString& text) { child<QLineEdit>(w, name)->setText(text); }
    // Gives one column as displayed, in list order, so a single comparison checks both the
    // selection and the sequence.
    static QStringList shown(pw::DataSet* ds, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->displayTextAt(r, field);
        return out;
    }

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        pw::Prompter::install(&prompter_);
        pw::RegisterMaintenanceScreens();
        // Replaces the opener with one that only reports success, so no outside program starts for
        // the exported workbook.
        pw::SetDocumentOpener([](const QString&) { return true; });
    }
    // The prompter is a member of this object; the global pointer to it must be cleared before the
    // object goes.
    void cleanupTestCase() { pw::Prompter::install(nullptr); }

    void init()
    {
        // Assigning a new directory deletes the previous one, which works because cleanup() has
        // already closed the data file in it.
        dir_ = std::make_unique<QTemporaryDir>();
        const QString path = pwtest::freshDataFile(*dir_);
        QString error;
        QVERIFY2(pw::OpenDataFile(path, pw::MainConnectionName, &error), qPrintable(error));
        prompter_.clear();
        QSqlDatabase db = pw::MainConnection();
        exec(db, QStringLiteral("insert into TEmployee (Employee, Salary) values ('张三', 1000)"));
        exec(db, QStringLiteral("insert into TEmployee (Employee, Salary) values ('李四', 1000)"));
        for (const char* row : {"(1, 1, 1, 10, '2026-11')", "(1, 2, 3, 20, '2026-12')", "(2, 2, 4, 30, '2026-12')"})
            exec(db, QStringLiteral("insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth) "
                                    "values %1")
                         .arg(QString::fromLatin1(row)));
        // Row 3 is the last one above: worker 2, style 2, December, quantity 30. The update adds a
        // second entry for the same key.
        exec(db, QStringLiteral("update TTaskList set Quantity = 25 where TaskListID = 3"));
    }
    void cleanup() { pw::CloseDataFile(pw::MainConnectionName); }

    void looksUpByMonthWorkerStyleAndPerson()
    {
        std::unique_ptr<QWidget> w(pw::CreateScreen(pw::screen::Trail, nullptr));
        QVERIFY(w);
        auto* screen = qobject_cast<pw::TFTrail*>(w.get());
        QVERIFY(screen);
        w->show();
        click(w.get(), "bbGet");
        pw::DataSet* ds = screen->entries();
        QCOMPARE(ds->recordCount(), 6);  // two employees, three rows, one change
        QCOMPARE(child<QLabel>(w.get(), "lCount")->text(), QStringLiteral("共 6 条"));

        type(w.get(), "meYear", QStringLiteral("2026"));
        child<QComboBox>(w.get(), "cbMonth")->setCurrentText(QStringLiteral("12"));
        click(w.get(), "bbGet");
        // Row 1 is from November and the employees have no month, so three entries are left: row 2
        // added, row 3 added, row 3 changed.
        QCOMPARE(shown(ds, QStringLiteral("RowKey")), (QStringList{"2", "3", "3"}));
        type(w.get(), "eEmployee", QStringLiteral("2"));
        click(w.get(), "bbGet");
        // The month boxes still hold 2026-12, so the conditions add up: row 2 belongs to worker 1
        // and drops out.
        QCOMPARE(shown(ds, QStringLiteral("Action")), (QStringList{QStringLiteral("新增"), QStringLiteral("修改")}));
        QCOMPARE(ds->displayTextAt(1, QStringLiteral("Change")), QStringLiteral("Quantity: 30 → 25"));
        type(w.get(), "eEmployee", QString());
        type(w.get(), "eStyle", QStringLiteral("2"));
        type(w.get(), "ePerson", QStringLiteral("nobody-here"));
        click(w.get(), "bbGet");
        // Style 2 alone would match; the unknown person empties the list.
        QCOMPARE(ds->recordCount(), 0);
        type(w.get(), "ePerson", QString());
        click(w.get(), "bbGet");
        // With the person cleared, the style and month give the entries of rows 2 and 3 again.
        QCOMPARE(ds->recordCount(), 3);
        QVERIFY(prompter_.messages().isEmpty());

        // A box that holds no month or number: said so, and the list stays as it was.
        type(w.get(), "eStyle", QStringLiteral("款2"));
        click(w.get(), "bbGet");
        QCOMPARE(prompter_.messages().size(), 1);
        QVERIFY2(prompter_.messages().first().contains(QStringLiteral("款号")),
                 qPrintable(prompter_.messages().first()));
        // Three is the result of the last valid search, not a new one.
        QCOMPARE(ds->recordCount(), 3);
        type(w.get(), "eStyle", QString());
        type(w.get(), "meYear", QStringLiteral("26"));
        click(w.get(), "bbGet");
        // The messages add up, so the second one is the refusal of the two-digit year.
        QCOMPARE(prompter_.messages().size(), 2);
    }

    void exportsWhatTheBoxesChooseAndChecksTheSeals()
    {
        std::unique_ptr<QWidget> w(pw::CreateScreen(pw::screen::Trail, nullptr));
        w->show();
        type(w.get(), "eEmployee", QStringLiteral("1"));
        const QString book = dir_->filePath(QStringLiteral("trail.xlsx"));
        // Queued before the click, because the export asks for its file name while the click is
        // being handled.
        prompter_.pushFileName(book);
        click(w.get(), "bbExport");
        QVERIFY2(prompter_.messages().isEmpty(), qPrintable(prompter_.messages().join('\n')));
        pw::WorkbookReader reader;
        QVERIFY2(reader.open(book), qPrintable(reader.errorString()));
        pw::WorksheetTable sheet;
        QVERIFY2(reader.readSheet(reader.sheetNames().value(0), sheet), qPrintable(reader.errorString()));
        QCOMPARE(sheet.rows.size(), 4);  // captions, the employee and the two rows
        QCOMPARE(sheet.rows.at(0).value(11), QStringLiteral("改动"));
        // This is task row 2, the second for worker 1. An added row lists its fields in
        // alphabetical order with the values it was given.
        QCOMPARE(sheet.rows.at(3).value(11),
                 QStringLiteral("EmployeeID = 1，ProcedureID = 3，Quantity = 20，StyleID = 2，YearMonth = 2026-12"));

        click(w.get(), "bbVerify");
        // The check covers the whole trail: six entries, though the worker box still holds 1 and
        // the export had only three.
        QCOMPARE(prompter_.messages().value(0), QStringLiteral("操作记录完好：6 条"));
    }
};

QTEST_MAIN(TestTrailScreen)
#include "TestTrailScreen.moc"
