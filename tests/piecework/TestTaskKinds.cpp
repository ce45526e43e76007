// The overtime kind of piece-work rows: given with add-task --kind, else preset from the calendar's rest days and
// holidays for the row's day (a scan saves through the same step); the calendar command and its refusals.
#include "piecework/rules/TaskCommand.h"
#include "piecework/rules/TaskKinds.h"
#include "piecework/rules/TaskRules.h"
#include "store/DataFile.h"
#include "TestSql.h"
#include "TestSupport.h"

#include <QTextStream>
#include <QtTest>

using namespace pw;
using pwtest::insert;
using pwtest::scalar;

namespace {

const QString kConn = QStringLiteral("task_kinds_fixture");

// Looks the connection up on each call instead of keeping a handle, since a handle still held when
// cleanup() closes the file would keep the connection in use.
QSqlDatabase db()
{
    return QSqlDatabase::database(kConn);
}

// The -1 differs from both 0 for success and 1 for a refusal, so a result that was never filled in
// cannot pass for either.
struct Run {
    int rc = -1;
    QString out, err;
};

// Takes any command with the signature (args, out, err) and catches its output in strings, so the
// tests run the commands in their own process.
template <typename F>
Run run(F command, const QStringList& args)
{
    Run r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = command(args, out, err);
    return r;
}

}  // namespace

class TestTaskKinds : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The commands are given this path as their first argument, while the checks read the same
    // file through the kConn connection.
    QString path_;
    qint64 emp_ = 0, style_ = 0, proc_ = 0;

    // Saves 5 pieces on the given day of October 2027. An empty kind leaves --kind out altogether,
    // which is what lets the calendar decide.
    Run addTask(int day, const QString& kind = {})
    {
        QStringList args{path_,
                         QStringLiteral("--employee"),
                         QString::number(emp_),
                         QStringLiteral("--style"),
                         QString::number(style_),
                         QStringLiteral("--procedure"),
                         QString::number(proc_),
                         QStringLiteral("--quantity"),
                         QStringLiteral("5"),
                         QStringLiteral("--year"),
                         QStringLiteral("2027"),
                         QStringLiteral("--month"),
                         QStringLiteral("10"),
                         QStringLiteral("--day"),
                         QString::number(day)};
        if (!kind.isEmpty())
            args << QStringLiteral("--kind") << kind;
        return run(RunAddTaskCommand, args);
    }

    // The first tab-separated field of the command's output is the id of the new row, and the kind
    // is read back from the database by it. Fails with qFatal because QVERIFY cannot be used in a
    // function that returns a value.
    OvertimeKind kindOfSaved(const Run& r)
    {
        const qint64 id = r.out.section(QLatin1Char('\t'), 0, 0).toLongLong();
        QString message;
        const std::optional<OvertimeKind> k = TaskKindOf(db(), id, &message);
        if (!k)
            qFatal("%s", qPrintable(message));
        return *k;
    }

private slots:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        path_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(OpenDataFile(path_, kConn, &error), qPrintable(error));
        emp_ = insert(db(), QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability)"
                                           " VALUES ('001', '安', 1, 1)"));
        style_ = insert(db(), QStringLiteral("INSERT INTO TStyle (StyleName, TotalQuantity) VALUES ('K1', 1000)"));
        proc_ = insert(db(),
                       QStringLiteral("INSERT INTO TProcedure (StyleID, ProID, ProName, UnitPrice, UnitNumber)"
                                      " VALUES (?, 1, '车面', 1.5, 1)"),
                       {style_});
        // Every test starts with two marks: 1 October as a holiday and 2 October as a rest day.
        // The other days are unmarked, which the tests below rely on.
        for (const auto& [day, kind] : {std::pair{"2027-10-01", "holiday"}, std::pair{"2027-10-02", "restday"}}) {
            const Run r =
                run(RunCalendarCommand, {path_, QStringLiteral("set"), QLatin1String(day), QLatin1String(kind)});
            QVERIFY2(r.rc == 0, qPrintable(r.err));
        }
    }

    void cleanup() { CloseDataFile(kConn); }

    void kindGivenOrFromTheCalendar_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("kind");
        QTest::newRow("holiday from the calendar") << 1 << QString() << int(OvertimeKind::Holiday);
        QTest::newRow("rest day from the calendar") << 2 << QString() << int(OvertimeKind::RestDay);
        QTest::newRow("ordinary day") << 3 << QString() << int(OvertimeKind::Normal);
        QTest::newRow("extended hours given") << 3 << QStringLiteral("extended") << int(OvertimeKind::Extended);
        // The first day is marked as a holiday, so this shows that a kind given outranks the
        // calendar.
        QTest::newRow("normal given on a holiday") << 1 << QStringLiteral("normal") << int(OvertimeKind::Normal);
        // Day 5 has no mark, so the holiday can come only from the argument; it also shows that
        // letter case does not matter.
        QTest::newRow("holiday given, in capitals") << 5 << QStringLiteral("HOLIDAY") << int(OvertimeKind::Holiday);
    }

    void kindGivenOrFromTheCalendar()
    {
        QFETCH(int, day);
        QFETCH(QString, given);
        QFETCH(int, kind);
        const Run r = addTask(day, given);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(int(kindOfSaved(r)), kind);
    }

    // A kind given stays when the row is saved again; an unmarked row takes the calendar's mark made later.
    void laterSavesKeepAGivenKind()
    {
        const Run given = addTask(1, QStringLiteral("normal"));
        // Day 4 is still unmarked at this point, so this row starts without a holiday; the mark
        // follows only after both rows are saved.
        const Run plain = addTask(4);
        QVERIFY(given.rc == 0 && plain.rc == 0);
        QVERIFY(run(RunCalendarCommand,
                    {path_, QStringLiteral("set"), QStringLiteral("2027-10-04"), QStringLiteral("holiday")})
                    .rc
                == 0);
        for (const Run* r : {&given, &plain}) {
            // The row carries an existing id, so this is a second save of it. No kind is set here:
            // the save itself must tell a given kind from a preset one.
            TaskRow row;
            row.taskListId = r->out.section(QLatin1Char('\t'), 0, 0).toLongLong();
            row.employeeId = emp_;
            row.styleId = style_;
            row.procedureId = proc_;
            row.quantity = 6;
            row.yearMonth = QStringLiteral("2027-10");
            row.day = r == &given ? 1 : 4;
            QVERIFY(SaveTaskWithAllocationCheck(db(), row).saved);
        }
        // Day 1 is a holiday in the calendar, yet the given normal survives the second save.
        QCOMPARE(kindOfSaved(given), OvertimeKind::Normal);
        QCOMPARE(kindOfSaved(plain), OvertimeKind::Holiday);
    }

    void refusals()
    {
        const int rows = scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt();
        // The word is not one of the accepted kinds, so the command must fail and leave the row
        // count as it was.
        Run r = addTask(3, QStringLiteral("overtime"));
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QStringLiteral("加班类别只能是")), qPrintable(r.err));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TTaskList")).toInt(), rows);

        const int days = scalar(db(), QStringLiteral("SELECT count(*) FROM TCalendar")).toInt();
        // Three different refusals: a date that does not exist, a kind that rows may have but a
        // calendar day may not, and a Chinese word in place of the keyword.
        for (const QStringList& args : {QStringList{QStringLiteral("2027-10-32"), QStringLiteral("holiday")},
                                        QStringList{QStringLiteral("2027-10-05"), QStringLiteral("extended")},
                                        QStringList{QStringLiteral("2027-10-05"), QStringLiteral("假日")}}) {
            r = run(RunCalendarCommand, QStringList{path_, QStringLiteral("set")} + args);
            QCOMPARE(r.rc, 1);
            QVERIFY(!r.err.isEmpty());
        }
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TCalendar")).toInt(), days);

        // Listing, and a mark taken off again.
        r = run(RunCalendarCommand, {path_, QStringLiteral("2027")});
        // One line per mark in date order: the date, the keyword and the Chinese label, separated
        // by tabs.
        QCOMPARE(r.out, QStringLiteral("2027-10-01\tholiday\t法定节假日\n2027-10-02\trestday\t休息日\n"));
        // Setting a day to normal deletes its mark instead of storing one, so the count at the end
        // drops from 2 to 1.
        QCOMPARE(run(RunCalendarCommand,
                     {path_, QStringLiteral("set"), QStringLiteral("2027-10-02"), QStringLiteral("normal")})
                     .rc,
                 0);
        // A year without marks lists nothing at all, not even a heading.
        r = run(RunCalendarCommand, {path_, QStringLiteral("2026")});
        QCOMPARE(r.out, QString());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT count(*) FROM TCalendar")).toInt(), 1);
    }
};

// No widgets are used here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestTaskKinds)
#include "TestTaskKinds.moc"
