// The trail of who changed what: every operation pay depends on leaves its entry, with who and where; an entry
// changed, put in or taken out behind the program's back is found by `audit --verify`; a copy carries the trail
// with its seals to the other engine; on a server nobody but the owner changes or removes an entry.
#include "ReliabilityFixture.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace pwtest;

namespace {

// One line of `audit` output, split into columns. The columns the tests rely on are 0 the id, 3
// who, 4 where, 5 the caption, 6 the row's key, 7 the action, 8 the month, 9 the worker and 11 the
// change.
struct Entry {
    qint64 id = 0;
    QStringList cells;  // as `audit` prints them
    // QStringList::value gives an empty string for a column that isn't there, so a short line or a
    // default Entry yields a lone space, which matches no expected name, instead of an index
    // failure.
    QString what() const { return cells.value(5) + QLatin1Char(' ') + cells.value(7); }
};

// Reads the trail through the command line rather than from the table, so the printed form is
// tested along with the entries. `filter` is appended to the arguments unchanged. A failed run
// leaves a warning in the test log and gives an empty list.
QList<Entry> trail(const QString& data, const QStringList& filter = {})
{
    const CliRun r = runCli(QStringList{QStringLiteral("audit"), data} + filter);
    QList<Entry> out;
    if (r.exitCode != 0) {
        qWarning("audit: %s", qPrintable(r.err));
        return out;
    }
    // The output ends in a line break; without SkipEmptyParts the last piece would become an Entry
    // with id 0 and an empty cell.
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        Entry e;
        e.cells = line.split(QLatin1Char('\t'));
        e.id = e.cells.value(0).toLongLong();
        out << e;
    }
    return out;
}

// Path of a PostgreSQL tool of the highest version installed under Debian's directory layout,
// where each major version has a directory of its own.
QString latestPostgresBin(const QString& program)
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, because as text "16" would sort before "9" and the older version would
    // end up last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // value() also accepts index -1, so with no version installed the version part of the path is
    // just empty.
    return QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(versions.value(versions.size() - 1), program);
}

// The sqlite3 tool, as someone editing the file outside the program would use it.
bool sqliteTool(const QString& path, const QString& sql, QString* said)
{
    // The statement is passed as an argument without a shell in between, so its quotes and
    // parentheses reach sqlite3 as written. `said` must point to a string; it receives what the
    // tool wrote to standard error.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, sql});
    p.waitForFinished(30000);
    *said = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Arguments for running one SQL statement through the program itself, so that the change is
// recorded. The statements hold Chinese text in plain literals, hence fromUtf8.
QStringList query(const QString& data, const char* sql)
{
    return {QStringLiteral("query"), data, QString::fromUtf8(sql)};
}

}  // namespace

// Each test starts from a fresh data file, since the tests count entries and name them by id; none
// depends on what another left behind. The shared directory goes away with the object.
class TestTrail : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs this once before the other functions and runs none of them if a check here
        // fails, so the later tests need not check the directory again.
        isolateSettings();
        QVERIFY(dir.isValid());
    }

    // One little factory worked through every kind of change, in order; after each step the entries it added say
    // what it did, and nothing else. A change to a field pay does not depend on adds nothing.
    void everyOperationLeavesItsEntry()
    {
        const QString data = freshDataFile(dir, QStringLiteral("every.db"));
        // The group and the style get key 1, which the steps below refer to. Neither insert may
        // leave an entry: `last` starts at 0, so one would turn up in the first step, which
        // expects the new employee and nothing more.
        for (const char* sql : {"insert into TGroup (GroupName) values ('针车')",
                                "insert into TStyle (StyleName, TotalQuantity, Enable) values ('S1', 1000, 1)"}) {
            const CliRun r = runCli(query(data, sql));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        // Year and month as the positional arguments that several commands take after the data
        // file.
        const QStringList month{QStringLiteral("2026"), QStringLiteral("12")};
        struct Step {
            const char* name;
            QList<QStringList> commands;
            // Being a set, it tells which kinds of entry a step leaves, not how many of each: two
            // entries with the same caption and action count once.
            QSet<QString> entries;  // caption and action of each entry the step adds
        };
        // The order matters, because later steps work on rows made by earlier ones. The coupon is
        // tied to piece work row 1, so deleting that row later has a coupon to free; the pay cell
        // needs the pay run's row; restore needs the archive. A new step must go where its rows
        // exist and must list what it adds.
        const QList<Step> steps = {
            {"employee added",
             {query(data, "insert into TEmployee (EmployeeNo, Employee, Availability, GroupID, Salary, YearMonth)"
                          " values ('001', '张三', 1, 1, 1500, '2026-12')")},
             {QStringLiteral("员工 新增")}},
            {"procedure added",
             {query(data, "insert into TProcedure (StyleID, ProName, UnitPrice) values (1, '车缝', 0.5)")},
             {QStringLiteral("工序单价 新增")}},
            {"price changed",
             {query(data, "update TProcedure set UnitPrice = 0.6")},
             {QStringLiteral("工序单价 修改")}},
            {"pay fields changed",
             {query(data, "update TEmployee set Bank = '农业银行', AccountNo = '6228', DateOfOver = '2027-01-31'")},
             {QStringLiteral("员工 修改")}},
            {"other field changed", {query(data, "update TEmployee set QQ = '12345'")}, {}},
            {"piece work saved",
             {QStringList{QStringLiteral("add-task"), data, QStringLiteral("--employee"), QStringLiteral("1"),
                          QStringLiteral("--style"), QStringLiteral("1"), QStringLiteral("--procedure"),
                          QStringLiteral("1"), QStringLiteral("--quantity"), QStringLiteral("30"),
                          QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
                          QStringLiteral("12")}},
             {QStringLiteral("计件 新增")}},
            {"piece work changed", {query(data, "update TTaskList set Quantity = 40")}, {QStringLiteral("计件 修改")}},
            {"coupon scanned",
             {query(data, "insert into TBundle (StyleID, BundleNo, Quantity) values (1, 1, 40)"),
              query(data, "insert into TBundleCoupon (BundleID, ProcedureID, TaskListID) values (1, 1, 1)")},
             {QStringLiteral("扎票 新增")}},
            {"pay run", {QStringList{QStringLiteral("payrun"), data} + month}, {QStringLiteral("工资表 计算")}},
            {"pay cell typed",
             {query(data, "update TPay set \"3\" = 120, Memo = '夜班'")},
             {QStringLiteral("工资表 修改")}},
            {"titles",
             {query(data, "update TTitle set \"3\" = '夜班补贴', \"33\" = 1")},
             {QStringLiteral("工资项目 修改")}},
            {"archive",
             {QStringList{QStringLiteral("archive"), data} + month + QStringList{"--workshop", "0"}},
             {QStringLiteral("工资备份 备份")}},
            {"restore",
             {QStringList{QStringLiteral("restore"), data} + month + QStringList{"--workshop", "0"}},
             {QStringLiteral("工资表 恢复")}},
            {"month closed", {QStringList{QStringLiteral("close"), data} + month}, {QStringLiteral("结账 结账")}},
            {"month reopened",
             {QStringList{QStringLiteral("reopen"), data} + month
              + QStringList{QStringLiteral("--reason"), QStringLiteral("补录漏掉的计件")}},
             {QStringLiteral("结账 反结账")}},
            {"price dated",
             {{QStringLiteral("rate"), data, QStringLiteral("--procedure"), QStringLiteral("1"),
               QStringLiteral("--price"), QStringLiteral("0.7"), QStringLiteral("--from"), QStringLiteral("2026"),
               QStringLiteral("12")}},
             {QStringLiteral("工序单价 新增"), QStringLiteral("工序单价 修改")}},  // the dated price, and the price now
            {"rule columns computed",
             {QStringList{QStringLiteral("payrules"), data, QStringLiteral("recompute")} + month},
             {QStringLiteral("工资表 规则计算")}},
            {"row deleted, its coupon freed",
             {query(data, "delete from TTaskList")},
             {QStringLiteral("计件 删除"), QStringLiteral("扎票 释放")}},
            {"import",
             {{QStringLiteral("import-employees"), data, QStringLiteral("--workshop"), QStringLiteral("1"),
               QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("12"),
               QStringLiteral("--file"), importFixture(QStringLiteral("employees.xlsx")), QStringLiteral("--sheet"),
               QStringLiteral("employees"), QStringLiteral("--map"), QStringLiteral("Employee=F2"),
               QStringLiteral("Salary=F3")}},
             {QStringLiteral("员工 新增"), QStringLiteral("员工 导入")}},
            {"pay rule settings and attendance",
             {query(data,
                    "insert into TPaySetting (SettingName, FromMonth, Amount) values ('最低工资', '2026-12', 2300)"),
              query(data, "insert into TAttendance (EmployeeID, YearMonth, DaysWorked, DaysDue) values (1, '2026-12', "
                          "22, 22)")},
             {QStringLiteral("规则设置 新增"), QStringLiteral("出勤 新增")}},
            {"maintenance deletion",
             {QStringList{QStringLiteral("delete"), data, QStringLiteral("pay")} + month},
             {QStringLiteral("工资表 维护删除"), QStringLiteral("工资备份 维护删除")}},
        };
        // Highest id seen so far. It is carried across the steps, so that each one is judged by
        // its own entries though the trail is read in full each time.
        qint64 last = 0;
        for (const Step& step : steps) {
            for (const QStringList& command : step.commands) {
                // With several commands in a step, each must succeed before the next runs; their
                // entries are then judged together.
                const CliRun r = runCli(command);
                QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(step.name, r.err)));
            }
            QSet<QString> added;
            for (const Entry& e : trail(data)) {
                // Relies on `audit` printing ids in ascending order. With last = 3, the order 5, 4
                // would take 5 and then pass over 4 as already seen.
                if (e.id <= last)
                    continue;
                added << e.what();
                last = e.id;
                // Who and where: the operating-system user and the computer, a server's login role.
                QVERIFY2(!e.cells.value(3).isEmpty() && !e.cells.value(4).isEmpty(), qPrintable(e.cells.join(' ')));
                // On a server the name comes from the login, so the exact value is known; for a
                // file it depends on the machine, and the check above asks just that it isn't
                // empty.
                if (onServer())
                    QCOMPARE(e.cells.value(3), QStringLiteral("pw_owner"));
            }
            // Equality works both ways: a missing entry fails, and so does an extra one. The
            // message lists what was really added.
            QVERIFY2(added == step.entries,
                     qPrintable(QStringLiteral("%1: %2").arg(step.name, QStringList(added.values()).join(','))));
        }

        // What the entries hold: before and after of a change, the row's key, its month and worker.
        const QList<Entry> all = trail(data);
        // Returns the first match in trail order, or an empty Entry, whose cells then fail the
        // comparison. First matters for "工序单价 修改", which two steps leave: the change from 0.5 to
        // 0.6 comes before the one made by the dated price.
        const auto find = [&](const QString& what) {
            for (const Entry& e : all)
                if (e.what() == what)
                    return e;
            return Entry();
        };
        QCOMPARE(find(QStringLiteral("工序单价 修改")).cells.value(11), QStringLiteral("UnitPrice: 0.5 → 0.6"));
        const Entry changed = find(QStringLiteral("计件 修改"));
        // Six columns from the row's key to the change text. The row was saved with quantity 30
        // and then set to 40, which gives "Quantity: 30 → 40"; the month and worker are those of
        // the row, though the update named neither.
        QCOMPARE(changed.cells.mid(6, 6),
                 (QStringList{QStringLiteral("1"), QStringLiteral("修改"), QStringLiteral("2026-12"),
                              QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Quantity: 30 → 40")}));
        // Uses contains because the same update also set Memo, so the text may hold more than
        // column 3. A cell that held nothing before is shown as 空.
        QVERIFY2(find(QStringLiteral("工资表 修改")).cells.value(11).contains(QStringLiteral("3: 空 → 120")),
                 qPrintable(find(QStringLiteral("工资表 修改")).cells.join(' ')));

        // Looked up by month and worker, and written out as a workbook.
        const QList<Entry> ofWorker =
            trail(data, {QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--month"),
                         QStringLiteral("12"), QStringLiteral("--employee"), QStringLiteral("1")});
        // The filters must narrow together, so each line has to carry both the month and the
        // worker. The exact set also shows what stays out: the pay run, archive and closing
        // entries belong to the month but not to one worker.
        QSet<QString> kinds;
        for (const Entry& e : ofWorker) {
            QCOMPARE(e.cells.value(8), QStringLiteral("2026-12"));
            QCOMPARE(e.cells.value(9), QStringLiteral("1"));
            kinds << e.what();
        }
        // The coupon entries are here although the coupon's insert named neither month nor worker;
        // it named piece work row 1, which has both.
        QCOMPARE(kinds,
                 (QSet<QString>{QStringLiteral("计件 新增"), QStringLiteral("计件 修改"), QStringLiteral("扎票 新增"),
                                QStringLiteral("计件 删除"), QStringLiteral("扎票 释放"), QStringLiteral("工资表 修改"),
                                QStringLiteral("出勤 新增")}));
        // Filtered by worker alone this time, so the export is also tried with a different filter
        // from the listing above.
        const QString book = dir.filePath(QStringLiteral("trail.xlsx"));
        const CliRun out = runCli({QStringLiteral("audit"), data, QStringLiteral("--employee"), QStringLiteral("1"),
                                   QStringLiteral("--out"), book});
        QVERIFY2(out.exitCode == 0, qPrintable(out.err));
        QVERIFY(QFileInfo(book).size() > 0);
        // A workbook is a zip archive that keeps its cell texts in sharedStrings.xml. The part of
        // the change text before the arrow is enough to show that the entries were written.
        QVERIFY(zipMember(book, "xl/sharedStrings.xml").contains("Quantity: 30"));

        // The trail is whole, and a copy to a new data file carries it, seals and all, with one entry more.
        CliRun verify = runCli({QStringLiteral("audit"), data, QStringLiteral("--verify")});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
        const QString copy = dir.filePath(QStringLiteral("copy-of-every.db"));
        const CliRun copied = runCli({QStringLiteral("copy"), data, copy});
        QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));
        const QList<Entry> carried = trail(copy);
        // `all` was read before the listing, the export and the check, so the count also shows
        // that reading the trail adds nothing to it. This comparison must come before the loop,
        // which indexes `carried` by positions of `all`.
        QCOMPARE(carried.size(), all.size() + 1);
        QCOMPARE(carried.last().what(), QStringLiteral("操作记录 复制"));
        // Compares each printed column, ids, times and names included: the copy must take the
        // entries over as they were and not record them anew under the person copying.
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(carried.at(i).cells, all.at(i).cells);
        // Equal columns alone would not show that the seals still fit; the check on the copy does.
        verify = runCli({QStringLiteral("audit"), copy, QStringLiteral("--verify")});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
    }

    void auditRefusesWrongArguments()
    {
        const QString data = freshDataFile(dir, QStringLiteral("args.db"));
        // Exit code 2 is for options that don't go together: a year without its month, and below,
        // a check of the whole trail limited to one worker.
        QCOMPARE(runCli({QStringLiteral("audit"), data, QStringLiteral("--year"), QStringLiteral("2026")}).exitCode, 2);
        QCOMPARE(runCli({QStringLiteral("audit"), data, QStringLiteral("--verify"), QStringLiteral("--employee"),
                         QStringLiteral("1")})
                     .exitCode,
                 2);
        // Exit code 1 is for options that fit together but hold an unusable value, here a worker
        // number that isn't a number and below a month 13. The message must say which value is
        // meant.
        const CliRun r = runCli({QStringLiteral("audit"), data, QStringLiteral("--employee"), QStringLiteral("x")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("编号")), qPrintable(r.err));
        const CliRun m = runCli({QStringLiteral("audit"), data, QStringLiteral("--year"), QStringLiteral("2026"),
                                 QStringLiteral("--month"), QStringLiteral("13")});
        QCOMPARE(m.exitCode, 1);
    }

    // An entry changed, taken out or put in with the sqlite3 tool breaks the chain at that entry, and the check
    // names it; the trail as the program left it passes.
    void editOutsideTheProgramIsFound_data()
    {
        // The ids rest on the four statements run by the test: 1 the employee added, 2 and 3 the
        // two piece work rows, 4 the salary changed. `named` is the part of the error message that
        // must point to the damaged place.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("named");
        QTest::newRow("changed") << "update TAudit set NewText = replace(NewText, '30', '300') where AuditID = 3"
                                 << "编号 3 的记录";
        // The seal has to cover who made the change too, not just the values.
        QTest::newRow("who changed") << "update TAudit set Person = 'someone' where AuditID = 2"
                                     << "编号 2 的记录";
        // Entries 1 and 3 are themselves untouched here; the report must give the range that is
        // gone, from 2 to 2.
        QTest::newRow("taken out") << "delete from TAudit where AuditID = 2"
                                   << "编号 2 到 2 的记录被删除";
        // Harder than a gap in the middle: entries 1 to 3 still form an unbroken run, so the loss
        // shows only if the check knows from elsewhere that there was an entry 4.
        QTest::newRow("last taken out") << "delete from TAudit where AuditID = (select max(AuditID) from TAudit)"
                                        << "最后的编号 4 到 4 的记录被删除";
        // No AuditID is given, so the row takes the next one, 5. Its seal is made up.
        QTest::newRow("put in") << "insert into TAudit (ChangedAt, TableName, RowKey, Action, Seal) values "
                                   "('2026-12-01 08:00:00.000', 'TTaskList', '9', '删除', 'x')"
                                << "编号 5 的记录";
        // The seal put in is a genuine one, but of entry 1. A seal must fit its own entry, not
        // merely exist somewhere in the trail.
        QTest::newRow("seal moved") << "update TAudit set Seal = (select Seal from TAudit where AuditID = 1) where "
                                       "AuditID = 2"
                                    << "编号 2 的记录";
    }

    void editOutsideTheProgramIsFound()
    {
        if (onServer())
            QSKIP("a file's trail; a server's refuses the edit (nobodyChangesTheServersTrail)");
        QFETCH(QString, edit);
        QFETCH(QString, named);
        // The row's tag goes into the file name, so each kind of edit starts from an unedited
        // trail.
        const QString data = freshDataFile(dir, QStringLiteral("edited-%1.db").arg(QTest::currentDataTag()));
        // One entry per statement, in this order; adding, removing or reordering statements shifts
        // the ids used in the data rows.
        for (const char* sql : {"insert into TEmployee (Employee, Salary) values ('李四', 1000)",
                                "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth) values "
                                "(1, 1, 1, 30, '2026-12')",
                                "insert into TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth) values "
                                "(1, 1, 2, 30, '2026-12')",
                                "update TEmployee set Salary = 1200"}) {
            const CliRun r = runCli(query(data, sql));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        // The trail must pass before the edit, or the failure afterwards would prove nothing. The
        // count of 4 also confirms the ids the data rows rely on.
        CliRun verify = runCli({QStringLiteral("audit"), data, QStringLiteral("--verify")});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
        QCOMPARE(verify.out, QStringLiteral("操作记录完好：4 条\n"));
        QString said;
        QVERIFY2(sqliteTool(data, edit, &said), qPrintable(said));
        // Same command as before the edit, now with exit code 1 and the finding on standard error.
        verify = runCli({QStringLiteral("audit"), data, QStringLiteral("--verify")});
        QCOMPARE(verify.exitCode, 1);
        QVERIFY2(verify.err.contains(named), qPrintable(verify.err));
    }

    // On a server the trail is the owner's: an accountant and a clerk with the office's rights record entries by
    // working, but can neither change nor remove one, nor write one of their own, through the program or psql; the
    // owner's own statements are refused too.
    void nobodyChangesTheServersTrail()
    {
        if (!onServer())
            QSKIP("a server's roles");
        const QString owner = freshDataFile(dir);
        // Group, worker, style and procedure each get key 1, which the clerk's add-task names
        // below.
        for (const char* sql : {"insert into TGroup (GroupName) values ('针车')",
                                "insert into TEmployee (EmployeeNo, Employee, Availability, GroupID, Salary) values "
                                "('001', '张三', 1, 1, 1500)",
                                "insert into TStyle (StyleName, TotalQuantity, Enable) values ('S1', 100, 1)",
                                "insert into TProcedure (StyleID, ProName, UnitPrice, UnitNumber) values (1, '车缝', "
                                "0.5, 1)"}) {
            const CliRun r = runCli(query(owner, sql));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        const QString database = owner.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
        const QString admin = testServer().url(database, QStringLiteral("pw_admin"));
        // -X keeps a personal psqlrc from changing the outcome. ON_ERROR_STOP matters for the
        // script run with -f: without it psql carries on after a failed statement and still exits
        // with 0. Returns whether it succeeded and what it wrote to standard error.
        const auto psql = [](const QString& url, const QStringList& args) {
            QProcess p;
            p.start(latestPostgresBin(QStringLiteral("psql")),
                    QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                QStringLiteral("ON_ERROR_STOP=1"), url}
                        + args);
            p.waitForFinished(60000);
            return std::pair{p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                             QString::fromUtf8(p.readAllStandardError())};
        };
        auto [granted, said] =
            psql(admin, {QStringLiteral("-f"), QStringLiteral(PW_FIXTURES_DIR "/../../docs/server-grants.sql")});
        QVERIFY2(granted, qPrintable(said));
        // Roles belong to the whole PostgreSQL server and not to one database, so their names
        // start with the database's name to keep them from clashing with those of other databases.
        const QString clerkRole = database + QStringLiteral("_wang"),
                      accountantRole = database + QStringLiteral("_zhao");
        // The two logins get no rights of their own here, just membership: for a database d,
        // d_wang joins d_clerk and d_zhao joins d_accountant. What they can do is therefore what
        // the grants script and the server's defaults give.
        std::tie(granted, said) =
            psql(admin, {QStringLiteral("-c"), QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2_clerk; CREATE ROLE %3 "
                                                              "LOGIN IN ROLE %2_accountant")
                                                   .arg(clerkRole, database, accountantRole)});
        QVERIFY2(granted, qPrintable(said));
        const QString clerk = testServer().url(database, clerkRole);
        const QString accountant = testServer().url(database, accountantRole);

        const CliRun save =
            runCli({QStringLiteral("add-task"), clerk, QStringLiteral("--employee"), QStringLiteral("1"),
                    QStringLiteral("--style"), QStringLiteral("1"), QStringLiteral("--procedure"), QStringLiteral("1"),
                    QStringLiteral("--quantity"), QStringLiteral("30"), QStringLiteral("--year"),
                    QStringLiteral("2026"), QStringLiteral("--month"), QStringLiteral("12")});
        QVERIFY2(save.exitCode == 0, qPrintable(save.err));
        // Read as the clerk, so it also shows that this role may see the trail. The check for an
        // empty list must come first, since last() needs an element.
        const QList<Entry> entries = trail(clerk);
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.last().what(), QStringLiteral("计件 新增"));
        // The entry names the clerk's own login and not the owner, although the table it went into
        // is closed to the clerk's direct writes, as the loop below shows.
        QCOMPARE(entries.last().cells.value(3), clerkRole);

        // Truncate is tried apart from delete because PostgreSQL treats it separately: it has its
        // own privilege and doesn't fire delete triggers. A rule against deleting would not cover
        // it.
        for (const char* sql : {"update TAudit set Person = 'pw_owner'", "delete from TAudit", "truncate TAudit",
                                "insert into TAudit (TableName, Action, Person) values ('TTaskList', '删除', 'x')"}) {
            // Each statement is tried by three logins and in two ways, 24 attempts in all. The
            // psql run matters because a refusal by the program alone would not hold for someone
            // connecting directly.
            for (const QString& who : {clerk, accountant, owner}) {
                const CliRun r = runCli(query(who, sql));
                QVERIFY2(r.exitCode == 1, qPrintable(QStringLiteral("%1 as %2: %3").arg(sql, who, r.out)));
                QVERIFY2(!psql(who, {QStringLiteral("-c"), QString::fromUtf8(sql)}).first, sql);
            }
        }
        // The count shows that nothing was removed or put in, and that refused attempts leave no
        // entry either. The check after it covers changes within the entries, which a count would
        // miss.
        QCOMPARE(trail(owner).size(), entries.size());
        const CliRun verify = runCli({QStringLiteral("audit"), owner, QStringLiteral("--verify")});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTrail)
#include "TestTrail.moc"
