// The tables of the initial database, text sizes, seed rows, indexes, keys, and the start-up upgrade.
#include "StoreTestUtil.h"
#include "TestSupport.h"
#include "store/DataFile.h"
#include "store/KeyCounters.h"
#include "store/Savepoint.h"
#include "store/Schema.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace storetest;

namespace {

// Every table with every column in order. K AutoNumber, Tn Text(n), L Long, S Short, D Double,
// B Bool, DT DateTime, T Text of unstated size (tDic: our sizes).
struct ExpectedTable {
    // Spelled as the test compares it, in mixed case; a server's lower-case names are brought to
    // this form by SchemaCase first.
    const char* name;
    // Entries of the form "Name:Kind" parted by single spaces, in the order the database must
    // report them; no column name here holds a space or a colon.
    QString columns;
};

// TPay and its archive are expected with one and the same list in the same order, which
// numberedColumnsQuoted needs to copy a row with SELECT * by position.
QString payColumns(const char* table)
{
    Q_UNUSED(table);
    QString s =
        QStringLiteral("EmployeeNo:S Employee:T50 GroupName:T50 Jobs:T50 EmpType:T50 Bank:T255 "
                       "AccountNo:T50 Account:T50 DateOfHire:DT DateOfOver:DT dimissionType:T50 Salary:D Pay:D");
    // Appends " 1:D" up to " 30:D"; the leading space keeps each entry apart from the one before
    // it.
    for (int k = 1; k <= 30; ++k)
        s += QStringLiteral(" %1:D").arg(k);
    s += QStringLiteral(" Memo:T255 Signature:T50 YearMonth:T10 GroupID:L EmployeeID:L");
    return s;
}

// Ninety columns named by number in three blocks of thirty: texts 1 to 30, longs 31 to 60,
// booleans 61 to 90. The seed row is checked at the start of each block, so a shifted boundary
// shows there too.
QString titleColumns()
{
    QString s = QStringLiteral("ID:K");
    for (int k = 1; k <= 30; ++k)
        s += QStringLiteral(" %1:T50").arg(k);
    for (int k = 31; k <= 60; ++k)
        s += QStringLiteral(" %1:L").arg(k);
    for (int k = 61; k <= 90; ++k)
        s += QStringLiteral(" %1:B").arg(k);
    return s + QStringLiteral(" YearMonth:T50");
}

// The one description that both everyTableWithEveryColumn and the rows of textSizesRefused are
// made from. A table or column added to the initial database has to be added here as well, at its
// place in the column order, or the comparison fails.
QList<ExpectedTable> expectedTables()
{
    return {
        {"TGroup", "GroupID:K GroupName:T10"},
        {"TEmployee",
         "EmployeeID:K EmployeeNo:T50 Employee:T10 ForeGift:B Availability:B YearMonth:T50 GroupID:S Sex:T4 "
         "Salary:D Marry:B Birthday:DT IDCard:T18 Bank:T255 AccountNo:T50 Account:T50 Education:T12 "
         "Speciality:T30 QQ:T14 MobilePhone:T14 OfficeTel:T14 HomeTel:T14 Address:T100 DateOfHire:DT "
         "DateOfOver:DT dimissionType:T50 ContractTime:L EmpType:T50 Memo:T255 Jobs:T50 PY:T50 wb:T50 PYJ:T50 "
         "wbj:T50"},
        {"tDic", "Data_class_Code:T20 Data_name:T50"},
        {"tDicDtl", "ID:K DictName:T100 DataClassCode:T20"},
        {"TProLib", "ProID:K ProName:T50 Color:T10 UnitPrice:D UnitNumber:L wb:T50 py:T50 wbj:T50 pyj:T50 ProCode:T50"},
        {"TStyle",
         "StyleID:K StyleName:T50 Color:T20 OfContract:T20 TotalQuantity:D Enable:B TotalPrice:D Seq:L py:T50 "
         "wb:T50 pyj:T50 wbj:T50"},
        {"TProcedure",
         "ProcedureID:K StyleID:L ProID:L ProName:T50 Unitlayer:L Color:T20 UnitPrice:D ReturnPrice:D wb:T50 "
         "py:T50 wbj:T50 pyj:T50 sec:D TestPrice:D UnitNumber:L ProCode:T50"},
        {"TTaskList", "TaskListID:K EmployeeID:L StyleID:L ProcedureID:L Quantity:D YearMonth:T50 Day:L"},
        {"TPay", payColumns("TPay")},
        {"TPayBak", payColumns("TPayBak")},
        {"TTitle", titleColumns()},
        // Beside the given tables: bundles, their counted coupons, the key of the scan codes.
        {"TBundle", "BundleID:K StyleID:L BundleNo:L Color:T20 Size:T20 Quantity:L MadeOn:DT"},
        {"TBundleCoupon", "CouponID:K BundleID:L ProcedureID:L TaskListID:L ScannedAt:DT"},
        {"TScanKey", "KeyID:K KeyText:T64"},
        // The pay rules: column rules and marks, dated settings, workers' dated fields, attendance.
        {"TPayRule", "PayRuleID:K PayColumn:L RuleName:T30 Income:B Earnings:B Damages:B TaxDeduction:B"},
        {"TPaySetting", "PaySettingID:K SettingName:T30 FromMonth:T7 Amount:D"},
        {"TEmployeePay", "EmployeePayID:K EmployeeID:L FromMonth:T7 SiBase:D SpecialDeduction:D Deduct60000:L"},
        {"TAttendance", "AttendanceID:K EmployeeID:L YearMonth:T7 DaysWorked:D DaysDue:D"},
        // The closing of months, one row each time.
        {"TMonthClose", "CloseID:K YearMonth:T10 Closed:B DoneAt:DT DoneBy:T50 Reason:T255"},
        {"TTaskKind", "TaskKindID:K TaskListID:L Kind:L"},
        {"TCalendar", "CalendarID:K Day:DT DayKind:L"},
        // Dated piece rates and the back pay of closed months.
        {"TProcedurePrice", "PriceID:K ProcedureID:L FromMonth:T10 UnitPrice:D"},
        {"TBackPay",
         "BackPayID:K EmployeeID:L PayMonth:T10 ColumnNo:L WorkMonth:T10 ProcedureID:L Quantity:D OldPrice:D "
         "NewPrice:D Amount:D MadeAt:DT"},
        // The trail: texts without a length limit (X).
        {"TAudit", "AuditID:K ChangedAt:X Login:X Person:X Computer:X TableName:X RowKey:X Action:X YearMonth:X "
                   "EmployeeID:L StyleID:L OldText:X NewText:X Seal:X"},
    };
}

// Turns a kind code into the upper-case type text the running engine reports, which tableFacts
// delivers in the same form. "T50" matches no exact code and falls through to the last line,
// giving VARCHAR(50) on a data file and CITEXT on a server.
QString declaredType(const QString& kind)
{
    // Three kinds share one integer type on either engine, so the difference between K, L and S is
    // not seen in the types; K is checked apart, through the key columns.
    if (kind == QLatin1String("K") || kind == QLatin1String("L") || kind == QLatin1String("S"))
        return pwtest::onServer() ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    // The comparisons are for the whole code, so "DT" is not taken for "D" here and reaches its
    // own branch.
    if (kind == QLatin1String("D"))
        return pwtest::onServer() ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    if (kind == QLatin1String("B"))
        return pwtest::onServer() ? QStringLiteral("INTEGER") : QStringLiteral("BOOLEAN");
    // Has to stand before the last line, which would cut "DT" to "T" and ask for VARCHAR(T).
    if (kind == QLatin1String("DT"))
        return pwtest::onServer() ? QStringLiteral("TEXT") : QStringLiteral("DATETIME");
    if (kind == QLatin1String("X"))
        return QStringLiteral("TEXT");
    // A server compares text without case through citext; its size is the CHECK's.
    return pwtest::onServer() ? QStringLiteral("CITEXT") : QStringLiteral("VARCHAR(%1)").arg(kind.mid(1));
}

// The declared type of each column, in order, and the table's key column (a server's hidden "rowid" included).
struct TableFacts {
    // Upper-case type texts, one for each column in table order, to be compared with declaredType.
    QStringList types;
    // Names of the primary key columns; empty on a data file when the table declares no key, as
    // with tDic.
    QStringList keys;
};

// Reads both facts from the engine's own catalog. A table that does not exist gives empty lists
// and no error, so the test notices it by the comparison.
TableFacts tableFacts(QSqlDatabase db, const QString& table)
{
    TableFacts f;
    if (pwtest::onServer()) {
        // The server keeps unquoted names in lower case, hence lower(?). attnum > 0 leaves out its
        // system columns, attisdropped the remains of dropped ones, and the hidden "rowid" is left
        // out because expectedTables does not list it.
        for (const QVariant& t :
             pwtest::column(db,
                            QStringLiteral("SELECT upper(format_type(atttypid, atttypmod)) "
                                           "FROM pg_attribute WHERE attrelid = to_regclass(lower(?)) "
                                           "AND attnum > 0 AND NOT attisdropped AND attname <> 'rowid' "
                                           "ORDER BY attnum"),
                            {table}))
            f.types << t.toString();
        // Unlike the types above, "rowid" is not filtered here: for a table without a key of its
        // own it is the primary key, and everyTableWithEveryColumn expects it by that name.
        for (const QVariant& k :
             pwtest::column(db,
                            QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a "
                                           "ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                                           "WHERE i.indrelid = to_regclass(lower(?)) AND i.indisprimary"),
                            {table}))
            f.keys << pw::SchemaCase(k.toString(), table);
        return f;
    }
    QSqlQuery info = exec(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {table});
    while (info.next()) {
        f.types << info.value(1).toString().toUpper();
        // pk is the column's place within the primary key counted from 1, and 0 for a column
        // outside it, so this takes the first key column; the expected tables have one key column
        // at most.
        if (info.value(2).toInt() == 1)
            f.keys << info.value(0).toString();
    }
    return f;
}

// Lists the base tables only, without views and without SQLite's own tables such as
// sqlite_sequence. The result is sorted without case because the expected names are sorted the
// same way; a different order on either side would fail the comparison.
QStringList tableNames(QSqlDatabase db)
{
    QStringList names;
    const QVariantList found =
        pwtest::onServer()
            ? pwtest::column(db, QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = 'public' AND table_type = 'BASE TABLE'"))
            : pwtest::column(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                "AND name NOT LIKE 'sqlite_%'"));
    for (const QVariant& n : found)
        names << pw::SchemaCase(n.toString());
    names.sort(Qt::CaseInsensitive);
    return names;
}

}  // namespace

// Each test works on a fresh data file opened by OpenDataFile under the connection name "schema".
// Tests that need a file in an older state give that name up, prepare the file over a second
// connection made by rawConnection, remove that one, and then open the file the way the program
// does.
class TestSchema : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The file that init() made for the running test; tests that prepare their own file keep its
    // path in a local variable.
    QString path_;
    // A handle on the connection "schema". It has to be reset before that connection is dropped,
    // since Qt reports a connection as still in use while a handle on it exists.
    QSqlDatabase db_;

    // Runs between tests whatever state the last one left. A failed check returns from a test at
    // once, so "raw" may still be registered; removing a name that is not registered does nothing.
    void closeDatabase()
    {
        db_ = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    // The rows of the text sizes share one database (each writes its own column): a fresh server database
    // per row would cost more than the rows.
    static bool sharedDatabase() { return qstrcmp(QTest::currentTestFunction(), "textSizesRefused") == 0; }

private Q_SLOTS:
    // A failure here keeps Qt Test from running any test of the class, so a missing initial
    // database is reported once and not by every test.
    void initTestCase()
    {
        // Comes first, before a data file is opened.
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(pwtest::initialDatabasePath()), "inidata.db is not built");
    }

    // Qt Test calls this before each test and before each row of a test with data. Only the rows
    // of textSizesRefused may find the database still open and go on with it.
    void init()
    {
        // isOpen() is false for the first row and after a failed one, because cleanup() closes
        // then; both cases go on to make a new file.
        if (sharedDatabase() && db_.isOpen())
            return;
        closeDatabase();
        // Made after closeDatabase(), so that no connection of the test before is still open on a
        // file in the directory.
        path_ = pwtest::freshDataFile(dir_);
        QString error;
        QVERIFY2(pw::OpenDataFile(path_, QStringLiteral("schema"), &error), qPrintable(error));
        db_ = QSqlDatabase::database(QStringLiteral("schema"));
    }

    // Between passing rows the shared database stays open. After a failure it is closed, so rows
    // that follow do not inherit what the failed one left behind. The last row leaves it open, and
    // the init() of the next test closes it.
    void cleanup()
    {
        if (!sharedDatabase() || QTest::currentTestFailed())
            closeDatabase();
    }

    // Closes the shared database when the rows of textSizesRefused were the last to run, before
    // dir_ deletes its files.
    void cleanupTestCase() { closeDatabase(); }

    // The table names are compared as a whole list first, so a table too many fails as well as a
    // missing one; then names, types and keys are compared table by table.
    void everyTableWithEveryColumn()
    {
        QStringList tables;
        for (const ExpectedTable& t : expectedTables())
            tables << QString::fromLatin1(t.name);
        tables.sort(Qt::CaseInsensitive);
        QCOMPARE(tableNames(db_), tables);
        for (const ExpectedTable& t : expectedTables()) {
            const QString table = QString::fromLatin1(t.name);
            QStringList expectedNames, expectedTypes, expectedKeys;
            // "GroupID:K" gives the name GroupID, the type INTEGER on a data file or BIGINT on a
            // server, and an expected key GroupID; "GroupName:T10" gives a name and a type only.
            for (const QString& c : t.columns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                expectedNames << c.section(QLatin1Char(':'), 0, 0);
                expectedTypes << declaredType(c.section(QLatin1Char(':'), 1, 1));
                if (c.endsWith(QLatin1String(":K")))
                    expectedKeys << expectedNames.last();
            }
            // A server gives a table without a key the hidden one the record engine writes by.
            if (expectedKeys.isEmpty() && pwtest::onServer())
                expectedKeys << QStringLiteral("rowid");
            QCOMPARE(columns(db_, table), expectedNames);
            // Read once for each table, as types and keys are both taken from it.
            const TableFacts facts = tableFacts(db_, table);
            QCOMPARE(facts.types, expectedTypes);
            QCOMPARE(facts.keys, expectedKeys);
        }
    }

    // The names are written unquoted in several spellings; quoting them would make the server take
    // their case literally and miss its lower-case names.
    void tableAndColumnNamesIgnoreCase()
    {
        exec(db_, QStringLiteral("INSERT INTO tgroup (groupname) VALUES ('一车间')"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT GROUPNAME FROM TGROUP")).toString(), QStringLiteral("一车间"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM tProcedure")).toInt(), 0);
        // tDicDtl already holds seed rows in a fresh file, so a count above zero shows that the
        // real table was read.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM tdicdtl")).toInt() > 0, true);
    }

    // On a data file this rests on the column's NOCASE collation, which makes only the letters A
    // to Z equal to a to z.
    void textComparesWithoutCase()
    {
        exec(db_, QStringLiteral("INSERT INTO TStyle (StyleName) VALUES ('ab-100')"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM TStyle WHERE StyleName = 'AB-100'")).toInt(), 1);
    }

    // Every Text(n): n characters (Chinese ones count as one each) are taken, n + 1 are refused by the database
    // with a message that names the column.
    void textSizesRefused_data()
    {
        // The three values of a row are fetched by these names and types in textSizesRefused, so
        // both places have to agree.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("size");
        for (const ExpectedTable& t : expectedTables()) {
            for (const QString& c : t.columns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString kind = c.section(QLatin1Char(':'), 1, 1);
                // Keeps the sized texts only: a date is "DT" and starts with D, and the trail's
                // unlimited texts are "X".
                if (!kind.startsWith(QLatin1Char('T')))
                    continue;
                const QString col = c.section(QLatin1Char(':'), 0, 0);
                // Named after the column, as in "TGroup.GroupName", so that a failure tells at
                // once which one it is; "T10" gives the size 10.
                QTest::addRow("%s.%s", t.name, qPrintable(col))
                    << QString::fromLatin1(t.name) << col << kind.mid(1).toInt();
            }
        }
    }

    void textSizesRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, size);
        // Some text columns are named by a bare number, such as "1" in TTitle, which SQL would
        // read as a value, so names go through SqlName. The other columns are left to their
        // defaults.
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(pw::SqlName(table), pw::SqlName(column));
        // The character takes three bytes in UTF-8. For TGroup.GroupName ten of them are 30 bytes
        // and still have to fit, so a limit that counted bytes would fail here.
        const QString fits(size, QChar(0x5DE5));  // 工
        QCOMPARE(failure(db_, insert, {fits}), QString());
        // The refusal names the column and its size, in the constraint's name on both engines.
        const QString message = failure(db_, insert, {fits + QLatin1Char('x')});
        // The first arg() fills %1 and %2 in one go and the second the number, giving for example
        // "TGroup.GroupName 最多 10 个字符".
        QVERIFY2(message.contains(QStringLiteral("%1.%2 最多 %3 个字符").arg(table, column).arg(size)),
                 qPrintable(message));
        // An update is refused the same way.
        const QString update = QStringLiteral("UPDATE %1 SET %2 = ?").arg(pw::SqlName(table), pw::SqlName(column));
        // Needs the row stored above: on an empty table the update would touch nothing and
        // succeed. There is no WHERE, so rows left by earlier columns are updated too, with twice
        // the allowed length.
        QVERIFY(!failure(db_, update, {fits + fits}).isEmpty());
    }

    // The keys run 甲 1, 乙 2; 2 is deleted and 丙 must get 3. A plain SQLite integer key without
    // AUTOINCREMENT takes the highest key present plus one, and would hand out 2 again to a
    // different worker.
    void autoNumberNeverReused()
    {
        exec(db_, QStringLiteral("INSERT INTO TEmployee (Employee) VALUES ('甲')"));
        exec(db_, QStringLiteral("INSERT INTO TEmployee (Employee) VALUES ('乙')"));
        // The highest key is the one to delete, because only its removal lowers max(EmployeeID).
        const int second = scalar(db_, QStringLiteral("SELECT max(EmployeeID) FROM TEmployee")).toInt();
        exec(db_, QStringLiteral("DELETE FROM TEmployee WHERE EmployeeID = ?"), {second});
        exec(db_, QStringLiteral("INSERT INTO TEmployee (Employee) VALUES ('丙')"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT EmployeeID FROM TEmployee WHERE Employee = '丙'")).toInt(),
                 second + 1);
    }

    // A boolean left out of the INSERT has to read 0, here ForeGift and Marry, while the one that
    // was given reads 1.
    void booleansAndDefaults()
    {
        exec(db_, QStringLiteral("INSERT INTO TEmployee (Employee, Availability) VALUES ('甲', 1)"));
        QSqlQuery q = exec(db_, QStringLiteral("SELECT Availability, ForeGift, Marry FROM TEmployee"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 0);
        exec(db_, QStringLiteral("INSERT INTO TStyle (StyleName) VALUES ('A1')"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT Seq FROM TStyle")).toInt(), 0);
        // Checked apart because toInt() gives 0 for NULL too, so the line above alone would pass
        // without a default.
        QVERIFY(!scalar(db_, QStringLiteral("SELECT Seq FROM TStyle")).isNull());
    }

    // A whole number is stored on purpose: 3 has to come back as a floating-point value, so the
    // type follows the column and not the value written.
    void amountsAreDoubles()
    {
        exec(db_, QStringLiteral("INSERT INTO TTaskList (Quantity) VALUES (3)"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT Quantity FROM TTaskList")).typeId(), int(QMetaType::Double));
    }

    // Without quotes, SELECT 30 would give the number 30 and not the column's content. The value
    // 2.5 differs from the column's name, so a slip of this kind is noticed.
    void numberedColumnsQuoted()
    {
        exec(db_, QStringLiteral("INSERT INTO TPay (EmployeeNo, \"1\", \"30\") VALUES (1, 50, 2.5)"));
        exec(db_, QStringLiteral("INSERT INTO TPayBak SELECT * FROM TPay"));  // same columns, by position and name
        QCOMPARE(scalar(db_, QStringLiteral("SELECT \"30\" FROM TPayBak")).toDouble(), 2.5);
    }

    // Compares what a fresh file must bring along, and at the end that the working tables start
    // empty.
    void seedRows()
    {
        // tDic has no key of its own, so its rows are ordered by rowid, which SQLite keeps for it
        // and a server gets as the hidden column.
        QSqlQuery q = exec(db_, QStringLiteral("SELECT Data_class_Code, Data_name FROM tDic ORDER BY rowid"));
        QStringList classes;
        while (q.next())
            classes << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        QCOMPARE(classes, QStringList({QStringLiteral("EmpType=员工类别"), QStringLiteral("Jobs=工种"),
                                       QStringLiteral("dimissionType=离职方式")}));
        // Only a minimum of entries is required, so the lists can grow without a change here.
        for (const QString& c : {QStringLiteral("EmpType"), QStringLiteral("Jobs"), QStringLiteral("dimissionType")})
            QVERIFY(scalar(db_, QStringLiteral("SELECT count(*) FROM tDicDtl WHERE DataClassCode = ?"), {c}).toInt()
                    >= 3);
        // Exactly one row, which the unconditional SELECT below relies on.
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM TTitle")).toInt(), 1);
        // Results 0 to 3 are the names in columns 1 to 4, 4 to 7 the longs 31 to 34, 8 to 11 the
        // booleans 61 to 64. 35 and 65 come last and stand for the first place of their block that
        // is not set.
        QSqlQuery t = exec(db_, QStringLiteral("SELECT \"1\", \"2\", \"3\", \"4\", \"31\", \"32\", \"33\", \"34\", "
                                               "\"61\", \"62\", \"63\", \"64\", \"35\", \"65\" FROM TTitle"));
        QVERIFY(t.next());
        QCOMPARE(t.value(0).toString(), QStringLiteral("杂工"));
        QCOMPARE(t.value(1).toString(), QStringLiteral("奖金"));
        QCOMPARE(t.value(2).toString(), QStringLiteral("扣电费"));
        QCOMPARE(t.value(3).toString(), QStringLiteral("厂牌"));
        QCOMPARE(t.value(4).toInt(), 1);
        QCOMPARE(t.value(5).toInt(), 1);
        // Columns 33 and 34 hold -1 where 31 and 32 hold 1, so the sign must survive in the seed
        // row.
        QCOMPARE(t.value(6).toInt(), -1);
        QCOMPARE(t.value(7).toInt(), -1);
        for (int i = 8; i < 12; ++i)
            QCOMPARE(t.value(i).toInt(), 1);
        QCOMPARE(t.value(12).toInt(), 0);
        QCOMPARE(t.value(13).toInt(), 0);
        // tDic, tDicDtl and TTitle are not in this list because they carry the seed rows checked
        // above.
        for (const char* table :
             {"TGroup", "TEmployee", "TProLib", "TStyle", "TProcedure", "TTaskList", "TPay", "TPayBak"})
            QCOMPARE(pwtest::count(db_, QLatin1String(table)), 0);
    }

    // An old data file (no Seq, no ProCode) gets the three columns at the next open; the open after that changes
    // nothing.
    void upgradeOldDataFile()
    {
        // init() has already opened another file under the name "schema"; handle and connection go
        // first so that the old file can be opened under it.
        db_ = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));
        const QString old = pwtest::freshDataFile(dir_, QStringLiteral("old.db"));
        {
            // A raw connection does not run the start-up upgrade, so the columns taken away stay
            // away until OpenDataFile is called.
            QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
            QString error;
            QVERIFY2(pw::RemoveUpgradeColumns(raw, &error), qPrintable(error));
            // A row written while the column is missing; it shows below what the upgrade gives to
            // rows that are already there.
            exec(raw, QStringLiteral("INSERT INTO TStyle (StyleName) VALUES ('旧款')"));
            // These three checks make sure the file really is in the old state; otherwise the open
            // below would have nothing to add and the test would pass without proving anything.
            QVERIFY(!columns(raw, QStringLiteral("TStyle")).contains(QStringLiteral("Seq")));
            QVERIFY(!columns(raw, QStringLiteral("TProLib")).contains(QStringLiteral("ProCode")));
            QVERIFY(!columns(raw, QStringLiteral("TProcedure")).contains(QStringLiteral("ProCode")));
            raw.close();
        }
        // Stands outside the block above so that the handle raw is already destroyed when its
        // connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));

        QString error;
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("schema"));
        // An added column goes to the end of its table. In TStyle that differs from a fresh file,
        // where Seq stands before py, so TStyle has to be read by column name and not by position.
        QCOMPARE(columns(db, QStringLiteral("TStyle")).last(), QStringLiteral("Seq"));
        QCOMPARE(columns(db, QStringLiteral("TProLib")).last(), QStringLiteral("ProCode"));
        QCOMPARE(columns(db, QStringLiteral("TProcedure")).last(), QStringLiteral("ProCode"));
        // The old row reads the default; Seq works for new rows and ordering.
        QCOMPARE(scalar(db, QStringLiteral("SELECT Seq FROM TStyle WHERE StyleName = '旧款'")).toInt(), 0);
        // The old row has Seq 0 and this one 5, so descending order must put the new one first.
        exec(db, QStringLiteral("INSERT INTO TStyle (StyleName, Seq) VALUES ('新款', 5)"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT StyleName FROM TStyle ORDER BY Seq DESC")).toString(),
                 QStringLiteral("新款"));
        // The column's type is reported as "int" here, while everyTableWithEveryColumn finds
        // INTEGER in a fresh file, so these declarations are compared apart.
        if (!pwtest::onServer()) {
            QCOMPARE(scalar(db, QStringLiteral("SELECT type FROM pragma_table_info('TStyle') WHERE name = 'Seq'"))
                         .toString()
                         .toLower(),
                     QStringLiteral("int"));
            QCOMPARE(scalar(db, QStringLiteral("SELECT type FROM pragma_table_info('TProLib') WHERE name = 'ProCode'"))
                         .toString()
                         .toLower(),
                     QStringLiteral("varchar(50)"));
        }
        // The guard of prices reaching closed months comes back too (its four triggers on a file, two on a server).
        QCOMPARE(scalar(db, pwtest::onServer()
                                ? QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'pw_price_%'")
                                : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"
                                                 " AND name LIKE 'pw_price_%'"))
                     .toInt(),
                 pwtest::onServer() ? 2 : 4);
        // The bundle tables, the pay rules' and price tables and their indexes come back exactly as a fresh data file has them.
        {
            const QString fresh = pwtest::freshDataFile(dir_, QStringLiteral("fresh-bundles.db"));
            // Read over a raw connection of its own, so both definitions are at hand in the same
            // block while "schema" stays open on the upgraded file.
            QSqlDatabase raw = rawConnection(fresh, QStringLiteral("fresh"));
            // The pay rule and price tables come from the program's own lists, so a table added to
            // those is compared here without a change to the test.
            const QStringList bundles =
                QStringList{QStringLiteral("TBundle"), QStringLiteral("TBundleCoupon"), QStringLiteral("TScanKey")}
                + pw::PayRuleTables() + pw::PriceTables();
            const QString expected = schemaText(raw, bundles);
            // Makes sure the text covers the indexes; if it left them out, the comparison below
            // could not notice a missing one.
            QVERIFY(expected.contains(QLatin1String("TBundle_Style_No"), Qt::CaseInsensitive));
            QCOMPARE(schemaText(db, bundles), expected);
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fresh"));
        // Taken from the upgraded file while it is still open, as the measure for the second open.
        const QString definitions = schemaText(db);
        // The handle goes before its connection, and the connection before the digest is taken, so
        // that the bytes are read with the file closed.
        db = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));

        // Second open: all three probes succeed, nothing changes (a data file stays byte for byte the same).
        const QByteArray before = fileDigest(old);
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        QCOMPARE(schemaText(QSqlDatabase::database(QStringLiteral("schema"))), definitions);
        // Closed again before the second digest, for the same reason as before the first.
        dropConnection(QStringLiteral("schema"));
        if (!pwtest::onServer())
            QCOMPARE(fileDigest(old), before);
    }

    // Piece work kept with a one-digit month ("2027-3") is found by no pay run: opening the file gives it two
    // digits. Only rows of exactly that shape change; a second open leaves the file as it is.
    void oneDigitPieceWorkMonthsArePadded()
    {
        db_ = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));
        const QString old = pwtest::freshDataFile(dir_, QStringLiteral("months.db"));
        // Only entries 0, 3 and 4 have a four-digit year, a dash and one digit from 1 to 9. The
        // others each miss that by one thing: two digits already, month 0, a short year, a
        // trailing space or letter, a year in Chinese characters, and NULL.
        const QStringList stored{QStringLiteral("2027-3"),
                                 QStringLiteral("2027-03"),
                                 QStringLiteral("2027-12"),
                                 QStringLiteral("2026-9"),
                                 QStringLiteral("2027-3"),
                                 QStringLiteral("2027-0"),
                                 QStringLiteral("27-3"),
                                 QStringLiteral("2027-3 "),
                                 QStringLiteral("2027-3x"),
                                 QStringLiteral("二〇二七-3"),
                                 QString()};
        {
            QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
            QString error;
            QVERIFY2(pw::SetDataUpgradeLevel(raw, 0, &error), qPrintable(error));  // of an older version
            for (const QString& month : stored) {
                QSqlQuery q(raw);
                q.prepare(QStringLiteral("INSERT INTO TTaskList (EmployeeID, YearMonth, Quantity) VALUES (1, ?, 1)"));
                // A typed null variant is bound so that NULL is stored; wrapping the null string
                // itself would store an empty text.
                q.addBindValue(month.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(month));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));

        QString error;
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("schema"));
        QStringList now;
        QSqlQuery q(db);
        // Ordered by the key, so the rows come back in the order of the list they were written
        // from.
        QVERIFY(q.exec(QStringLiteral("SELECT YearMonth FROM TTaskList ORDER BY TaskListID")));
        while (q.next())
            now << q.value(0).toString();
        // Starts from what was stored and changes just three entries, so every other text has to
        // come back untouched: "2027-0" stays "2027-0".
        QStringList expected = stored;
        expected[0] = expected[4] = QStringLiteral("2027-03");
        expected[3] = QStringLiteral("2026-09");
        QCOMPARE(now, expected);
        // Counted in the database because a NULL read through toString() gives an empty string,
        // and the list comparison does not tell the two apart.
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM TTaskList WHERE YearMonth IS NULL")).toInt(), 1);
        // The query holds on to the connection as the handle does, so both are let go before it is
        // dropped.
        q = QSqlQuery();
        db = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));

        // The file (or server database) is marked as padded: later opens no longer walk its months (a one-digit
        // month written past the program stays as written), and one without the mark is walked and marked again.
        {
            QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
            // The open above raised the level from 0 to 1, the mark that the rows have been
            // walked.
            QCOMPARE(pw::DataUpgradeLevel(raw), 1);
            // Written over the raw connection after the mark was set, so this row has not been
            // through the padding.
            QVERIFY(QSqlQuery(raw).exec(
                QStringLiteral("INSERT INTO TTaskList (EmployeeID, YearMonth, Quantity) VALUES (1, '2028-5', 1)")));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        // The order counts. With mark 1 the open must leave "2028-5" alone, and that leaves it
        // there for the round with mark 0, which must turn it into "2028-05".
        for (const auto& [mark, month] : {std::pair{1, "2028-5"}, std::pair{0, "2028-05"}}) {
            {
                QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
                QVERIFY2(pw::SetDataUpgradeLevel(raw, mark, &error), qPrintable(error));
                raw.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
            QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
            QSqlDatabase opened = QSqlDatabase::database(QStringLiteral("schema"));
            // The highest key belongs to the row added last, the one with the month of 2028.
            QCOMPARE(scalar(opened, QStringLiteral("SELECT YearMonth FROM TTaskList ORDER BY TaskListID DESC LIMIT 1"))
                         .toString(),
                     QString::fromLatin1(month));
            // Holds after both rounds: a mark already at 1 stays, and one set back to 0 is raised
            // again.
            QCOMPARE(pw::DataUpgradeLevel(opened), 1);
            opened = QSqlDatabase();
            dropConnection(QStringLiteral("schema"));
        }
        if (pwtest::onServer())
            return;  // what follows compares a data file's bytes
        // The loop has left the file marked and padded, so one more open has nothing to write.
        const QByteArray before = fileDigest(old);
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        dropConnection(QStringLiteral("schema"));
        QCOMPARE(fileDigest(old), before);
    }

    // Dates an older version kept as typed are missed by the pay run's month comparison: opening the file writes
    // each one the date rule reads as "yyyy-mm-dd", in the employees, the pay sheet and its archive alike. Texts
    // that are no date, empty ones and those already stored so stay as they are; a second open changes nothing.
    void readableDatesAreRewrittenOnOpen()
    {
        // As in the tests above, the name "schema" is freed from the file init() opened.
        db_ = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));
        const QString old = pwtest::freshDataFile(dir_, QStringLiteral("dates.db"));
        // The first five are the same day in five spellings and must all become "2025-01-20". A
        // date with a time stays whole, and "2025-2-30" stays because February has no such day.
        const QStringList stored{QStringLiteral("2025/1/20"),
                                 QStringLiteral("2025-1-20"),
                                 QStringLiteral("2025年1月20日"),
                                 QStringLiteral("20250120"),
                                 QStringLiteral("2025.01.20"),
                                 QStringLiteral("2025-01-20"),
                                 QStringLiteral("2025-01-20 08:30:00"),
                                 QStringLiteral("abc"),
                                 QStringLiteral("2025-2-30"),
                                 QString(),
                                 QString()};
        {
            QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
            // Each text goes into one row of TEmployee, TPay and TPayBak. The names are padded to
            // two digits, E00 to E10, so that ordering by name gives the order of the list;
            // unpadded, E10 would come before E2.
            for (int i = 0; i < stored.size(); ++i) {
                const QVariant date =
                    stored.at(i).isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(stored.at(i));
                QSqlQuery q(raw);
                q.prepare(QStringLiteral("INSERT INTO TEmployee (Employee, Birthday, DateOfOver) VALUES (?, ?, ?)"));
                q.addBindValue(QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')));
                q.addBindValue(i == stored.size() - 1 ? QVariant(QString()) : date);  // the last: an empty text
                // DateOfOver gets NULL in the last row where Birthday gets an empty text, so both
                // forms of a missing date are covered.
                q.addBindValue(date);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                for (const char* table : {"TPay", "TPayBak"}) {
                    // The query object is prepared anew for each table, which discards the
                    // statement and values it held before.
                    q.prepare(QStringLiteral("INSERT INTO %1 (Employee, DateOfHire) VALUES (?, ?)")
                                  .arg(QLatin1String(table)));
                    q.addBindValue(QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')));
                    q.addBindValue(date);
                    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                }
            }
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));

        QString error;
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("schema"));
        QStringList expected = stored;
        // The indexes of the five readable spellings; the remaining entries keep what was stored.
        for (int i : {0, 1, 2, 3, 4})
            expected[i] = QStringLiteral("2025-01-20");
        // A statement that fails gives its error text as the only entry, so the comparison fails
        // and shows the database's message in place of an empty list.
        const auto column = [&db](const QString& sql) {
            QStringList out;
            QSqlQuery q(db);
            if (!q.exec(sql))
                return QStringList{q.lastError().text()};
            while (q.next())
                out << (q.value(0).isNull() ? QString() : q.value(0).toString());
            return out;
        };
        QCOMPARE(column(QStringLiteral("SELECT DateOfOver FROM TEmployee WHERE Employee LIKE 'E%' ORDER BY Employee")),
                 expected);
        QStringList birthdays = expected;
        // The last row's Birthday was written as an empty text and must not have turned into a
        // date.
        birthdays.last() = QStringLiteral("");
        QCOMPARE(column(QStringLiteral("SELECT Birthday FROM TEmployee WHERE Employee LIKE 'E%' ORDER BY Employee")),
                 birthdays);
        QCOMPARE(column(QStringLiteral("SELECT DateOfHire FROM TPay ORDER BY Employee")), expected);
        QCOMPARE(column(QStringLiteral("SELECT DateOfHire FROM TPayBak ORDER BY Employee")), expected);
        db = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));

        if (pwtest::onServer())
            return;  // what follows compares a data file's bytes
        // Reached on a data file only, with the connection dropped, so the digest covers
        // everything the first open wrote.
        const QByteArray before = fileDigest(old);
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        dropConnection(QStringLiteral("schema"));
        QCOMPARE(fileDigest(old), before);
    }

    // A data file whose IDCard holds 15 characters is widened to 18 at the next open: every row and key stays,
    // the key counter too (a deleted key is not handed out again), the index is made again, and another program
    // that had the file open before stores a card of 18 characters after it.
    void upgradeWidensIdCard()
    {
        // The older state is made below by editing sqlite_master, which only SQLite has.
        if (pwtest::onServer())
            QSKIP("a data file's older table definition; a server database is made with the wide column");
        db_ = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));
        const QString old = dir_.filePath(QStringLiteral("narrow.db"));
        // QFile::copy does not overwrite and fails when the target exists.
        QFile::remove(old);
        QVERIFY(QFile::copy(pwtest::initialDatabasePath(), old));
        // The copy takes over the permissions of its source; should that be read-only, the edits
        // below would fail.
        QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner);
        // Has to match the current definition character for character except for the three places
        // where 18 becomes 15, as it is swapped into the stored CREATE TABLE text.
        const QString narrowColumn =
            QStringLiteral("\"IDCard\" VARCHAR(15) COLLATE NOCASE CONSTRAINT \"TEmployee.IDCard 最多 15 个字符\" "
                           "CHECK (length(\"IDCard\") <= 15)");
        {
            // The older definition, as data files made before carry it.
            QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
            const QString sql =
                scalar(raw, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'TEmployee'")).toString();
            const QString wide =
                QStringLiteral("\"IDCard\" VARCHAR(18) COLLATE NOCASE CONSTRAINT \"TEmployee.IDCard 最多 18 个字符\" "
                               "CHECK (length(\"IDCard\") <= 18)");
            // replace() changes nothing when it finds nothing; without this check the file could
            // keep the wide column and the test would widen nothing.
            QVERIFY(sql.contains(wide));
            // Lets the stored definition be edited as plain text, since SQLite's ALTER TABLE has
            // no form that changes a column's type. The table is still empty, so no row can
            // contradict the narrower definition.
            exec(raw, QStringLiteral("PRAGMA writable_schema = ON"));
            exec(raw, QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE name = 'TEmployee'"),
                 {QString(sql).replace(wide, narrowColumn)});
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        {
            // A new connection, because SQLite reads the definitions when it connects and the
            // earlier one still worked with the 18 characters.
            QSqlDatabase raw = rawConnection(old, QStringLiteral("raw"));
            // The fourteen digits and i make exactly 15 characters, the old limit. Rows with an
            // even number store Availability as the text 'true', which the widening has to carry
            // over as it is and not turn into a number.
            for (int i = 1; i <= 4; ++i)
                exec(raw,
                     QStringLiteral("INSERT INTO TEmployee (GroupID, EmployeeNo, Employee, IDCard, Availability) "
                                    "VALUES (1, ?, ?, ?, ?)"),
                     {QStringLiteral("00%1").arg(i), QStringLiteral("员工%1").arg(i),
                      QStringLiteral("11010519491231%1").arg(i),
                      i % 2 ? QVariant(1) : QVariant(QStringLiteral("true"))});
            // Takes away the highest key, so the counter stands at 4 while the highest row is 3. A
            // rebuild that set the counter from the rows would hand out 4 again.
            exec(raw, QStringLiteral("DELETE FROM TEmployee WHERE EmployeeID = 4"));
            // Eighteen characters are refused here, which shows that the older definition is in
            // force before the file is opened.
            QVERIFY(
                !failure(raw, QStringLiteral("UPDATE TEmployee SET IDCard = '11010519491231002X' WHERE EmployeeID = 1"))
                     .isEmpty());
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        // quote() puts texts in quotes and leaves numbers bare, so the dump tells 1 from '1' and
        // shows a change of a value's type as well as of its content.
        const QString dump =
            QStringLiteral("SELECT group_concat(EmployeeID || '|' || quote(EmployeeNo) || '|' || quote(Employee) "
                           "|| '|' || quote(IDCard) || '|' || quote(Availability), ';') FROM TEmployee");
        QString before;
        {
            QSqlDatabase other = rawConnection(old, QStringLiteral("other"));  // another program, open all along
            before = scalar(other, dump).toString();
            // Makes sure row 2 really holds the text, so the comparison after the upgrade covers
            // that case.
            QVERIFY(before.contains(QStringLiteral("'true'")));

            QString error;
            QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("schema"));
            QCOMPARE(scalar(db, dump).toString(), before);
            QCOMPARE(scalar(db, QStringLiteral("SELECT type FROM pragma_table_info('TEmployee') WHERE name = 'IDCard'"))
                         .toString(),
                     QStringLiteral("VARCHAR(18)"));
            exec(db, QStringLiteral("UPDATE TEmployee SET IDCard = '11010519491231002X' WHERE EmployeeID = 1"));
            QCOMPARE(scalar(db, QStringLiteral("SELECT IDCard FROM TEmployee WHERE EmployeeID = 1")).toString(),
                     QStringLiteral("11010519491231002X"));
            // Nineteen characters, one over the new limit; the message must name 18, so the
            // constraint was renamed along with the size.
            QVERIFY(
                failure(db, QStringLiteral("UPDATE TEmployee SET IDCard = '11010519491231002X1' WHERE EmployeeID = 1"))
                    .contains(QStringLiteral("TEmployee.IDCard 最多 18 个字符")));
            exec(db, QStringLiteral("INSERT INTO TEmployee (GroupID, Employee) VALUES (1, '新人')"));
            // Keys 1 to 4 were given out and 4 was deleted, so the next one is 5.
            QCOMPARE(scalar(db, QStringLiteral("SELECT EmployeeID FROM TEmployee WHERE Employee = '新人'")).toInt(), 5);
            // Indexes that SQLite makes by itself have no sql text and are left out, so this
            // counts the one that was created by a statement.
            QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                               "AND tbl_name = 'TEmployee' AND sql IS NOT NULL"))
                         .toInt(),
                     1);
            // SQLite can list a view's columns only while the tables and columns it reads exist,
            // so this shows that the view still works on the widened table.
            QVERIFY(!columns(db, QStringLiteral("VEmpProStyle")).isEmpty());
            QCOMPARE(scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

            // This connection read the narrow definition before the upgrade. SQLite notices the
            // changed schema and prepares the statement against the new one, so 18 characters are
            // taken without reconnecting.
            exec(other, QStringLiteral("UPDATE TEmployee SET IDCard = '11010519491231003X' WHERE EmployeeID = 2"));
            QCOMPARE(scalar(db, QStringLiteral("SELECT IDCard FROM TEmployee WHERE EmployeeID = 2")).toString(),
                     QStringLiteral("11010519491231003X"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        dropConnection(QStringLiteral("schema"));

        // The next open finds nothing to do.
        const QByteArray digest = fileDigest(old);
        QString error;
        QVERIFY2(pw::OpenDataFile(old, QStringLiteral("schema"), &error), qPrintable(error));
        dropConnection(QStringLiteral("schema"));
        QCOMPARE(fileDigest(old), digest);
    }

    // Another program saving piece work just when the months are mended: the program opens all the same (with
    // the warning), nothing is half changed, and the next opening mends every short month, the other's too.
    void monthsMendedAfterAnotherProgramsSave()
    {
        db_ = QSqlDatabase();
        dropConnection(QStringLiteral("schema"));
        const QString path = pwtest::freshDataFile(dir_, QStringLiteral("busy-months.db"));
        // Used twice, for a row saved before the program opens and for one still unsaved while it
        // opens.
        const QString add =
            QStringLiteral("INSERT INTO TTaskList (EmployeeID, YearMonth, Quantity) VALUES (1, '2027-3', 1)");
        {
            QSqlDatabase other = rawConnection(path, QStringLiteral("writer"));
            QString unmarked;  // an older version's file or database
            QVERIFY2(pw::SetDataUpgradeLevel(other, 0, &unmarked), qPrintable(unmarked));
            QCOMPARE(failure(other, add), QString());
            // Held by pointer so that it can be ended before its connection is closed; as a plain
            // local it would outlive the close() below.
            auto save = std::make_unique<pw::Savepoint>(other, QStringLiteral("other_save"));
            QVERIFY2(save->isActive(), qPrintable(save->error()));
            // The write inside the savepoint is not committed yet, so the other program keeps the
            // padding from being written.
            QCOMPARE(failure(other, add), QString());

            QString error, warning;
            QVERIFY2(pw::OpenDataFile(path, QStringLiteral("schema"), &error, &warning), qPrintable(error));
            // The open itself succeeds; what could not be done comes back in the warning and not
            // in the error.
            QVERIFY2(warning.endsWith(QStringLiteral(" ii:5")), qPrintable(warning));
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("schema"));
            // One row with its short month: the second is not committed and so not visible here,
            // and the first was not padded.
            QCOMPARE(pwtest::column(db, QStringLiteral("SELECT YearMonth FROM TTaskList")),
                     QVariantList({QStringLiteral("2027-3")}));
            // From here on both short months are saved.
            QVERIFY2(save->commit(), qPrintable(save->error()));
            save.reset();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        dropConnection(QStringLiteral("schema"));

        QString error, warning;
        // Both rows are padded now, so the failed attempt did not leave the mark of a finished
        // walk behind; with the mark set, this open would have skipped them.
        QVERIFY2(pw::OpenDataFile(path, QStringLiteral("schema"), &error, &warning), qPrintable(error));
        // The other connection is gone, so nothing is left to warn about.
        QCOMPARE(warning, QString());
        QCOMPARE(pwtest::column(QSqlDatabase::database(QStringLiteral("schema")),
                                QStringLiteral("SELECT YearMonth FROM TTaskList")),
                 QVariantList({QStringLiteral("2027-03"), QStringLiteral("2027-03")}));
    }

    void upgradeOnCurrentFileChangesNothing()
    {
        // Taken after init() has opened the file through OpenDataFile, so the call below is a
        // further run over a schema that is already complete.
        const QString before = schemaText(db_);
        // Shows that the text holds index definitions too, so an index made twice or dropped would
        // be seen.
        QVERIFY(before.contains(QStringLiteral("TBundle_Style_No"), Qt::CaseInsensitive));
        QString error;
        QVERIFY2(pw::ApplySchemaUpgrade(db_, &error), qPrintable(error));
        QCOMPARE(schemaText(db_), before);
    }

    // A failing change is reported with the database's message and the remaining steps are skipped.
    void failingChangeStopsUpgrade()
    {
        const QString broken = pwtest::freshDataFile(dir_, QStringLiteral("broken.db"));
        QSqlDatabase raw = rawConnection(broken, QStringLiteral("raw"));
        // Makes the step that adds Seq fail, as its table is gone.
        exec(raw, QStringLiteral("DROP TABLE TStyle"));
        // Leaves work for the step on TProLib, which comes after the one on TStyle; whether this
        // column returns tells if the upgrade went on after the failure.
        exec(raw, QStringLiteral("ALTER TABLE TProLib DROP COLUMN ProCode"));
        QVERIFY(!columns(raw, QStringLiteral("TProLib")).contains(QStringLiteral("ProCode")));
        QString error;
        QVERIFY(!pw::ApplySchemaUpgrade(raw, &error));
        QVERIFY2(error.contains(QStringLiteral("TStyle"), Qt::CaseInsensitive), qPrintable(error));
        // Still missing, so the step for TProLib was not run.
        QVERIFY(!columns(raw, QStringLiteral("TProLib")).contains(QStringLiteral("ProCode")));
        raw.close();
        // Lets go of the connection, so that closeDatabase() can remove "raw" during cleanup
        // without a handle still in use.
        raw = QSqlDatabase();
        // Opened as the program opens it, the missing table is named before any upgrade step runs.
        QVERIFY(!pw::OpenDataFile(broken, QStringLiteral("broken"), &error));
        // OpenDataFile answers with its own message naming the table, where the direct call above
        // passed on the database's.
        QVERIFY2(error.contains(QStringLiteral("缺少程序所需的表或列：TStyle")), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral(" ii:4")), qPrintable(error));
        // The false keeps QSqlDatabase::database() from opening the connection by itself, which
        // would hide that the failed open left it closed.
        QVERIFY(!QSqlDatabase::database(QStringLiteral("broken"), false).isOpen());
        // The failed open used a name of its own that closeDatabase() does not cover, so it is
        // dropped here.
        dropConnection(QStringLiteral("broken"));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "TestSchema.moc"
