/*
 * Compares a fixed list of the schema with the catalog of the open database and reports what is
 * absent, changing nothing. One function collects the missing names in the list's order; the other
 * turns them into a message for the user, worded by engine and by how many there are. A failed
 * catalog read is reported through the error text, so a caller must look at that before taking an
 * empty list as complete.
 */
#include "store/RequiredColumns.h"

#include "store/DatabaseError.h"
#include "store/Server.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace pw {

namespace {

// One table of the schema as plain literals; expand() makes the column list when it is needed.
struct TableColumns {
    const char* table;
    const char* columns;  // separated by blanks; "#1-30" stands for the numbered columns "1" to "30"
};

// The schema of the initial database less TStyle.Seq, TProLib.ProCode and TProcedure.ProCode (the upgrade's).
const TableColumns Required[] = {
    {"TGroup", "GroupID GroupName"},
    {"TEmployee",
     "EmployeeID EmployeeNo Employee ForeGift Availability YearMonth GroupID Sex Salary Marry Birthday IDCard Bank "
     "AccountNo Account Education Speciality QQ MobilePhone OfficeTel HomeTel Address DateOfHire DateOfOver "
     "dimissionType ContractTime EmpType Memo Jobs PY wb PYJ wbj"},
    {"tDic", "Data_class_Code Data_name"},
    {"tDicDtl", "ID DictName DataClassCode"},
    {"TProLib", "ProID ProName Color UnitPrice UnitNumber wb py wbj pyj"},
    {"TStyle", "StyleID StyleName Color OfContract TotalQuantity Enable TotalPrice py wb pyj wbj"},
    {"TProcedure",
     "ProcedureID StyleID ProID ProName Unitlayer Color UnitPrice ReturnPrice wb py wbj pyj sec TestPrice UnitNumber"},
    {"TTaskList", "TaskListID EmployeeID StyleID ProcedureID Quantity YearMonth Day"},
    {"TPay",
     "EmployeeNo Employee GroupName Jobs EmpType Bank AccountNo Account DateOfHire DateOfOver dimissionType Salary "
     "Pay #1-30 Memo Signature YearMonth GroupID"},
    {"TPayBak",
     "EmployeeNo Employee GroupName Jobs EmpType Bank AccountNo Account DateOfHire DateOfOver dimissionType Salary "
     "Pay #1-30 Memo Signature YearMonth GroupID"},
    {"TTitle", "ID #1-90 YearMonth"},
};

// "ID #1-3 YearMonth" gives ID, 1, 2, 3, YearMonth. A range without an end reads as ending at 0
// and adds nothing.
QStringList expand(const char* columns)
{
    QStringList out;
    for (const QString& word : QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.startsWith(QLatin1Char('#'))) {
            out << word;
            continue;
        }
        const QStringList range = word.mid(1).split(QLatin1Char('-'));
        for (int n = range.value(0).toInt(); n <= range.value(1).toInt(); ++n)
            out << QString::number(n);
    }
    return out;
}

}  // namespace

QStringList MissingRequiredColumns(QSqlDatabase db, QString* error)
{
    QStringList missing;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool server = IsServerConnection(db);
    for (const TableColumns& t : Required) {
        const QString table = QString::fromLatin1(t.table);
        // Names of tables and columns ignore letter case, as the database does (a server keeps them in lower case).
        bool ok;
        if (server) {
            // to_regclass gives null for an unknown table, so the query returns no rows instead of
            // failing. System columns have numbers below 1, and dropped columns stay in the
            // catalog with a mark; both are left out.
            ok = q.prepare(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                          "AND attnum > 0 AND NOT attisdropped"));
            q.addBindValue(table.toLower());
            ok = ok && q.exec();
        } else {
            // The name can go straight into the text because it comes from the constant list
            // above. 'main' keeps the lookup to the data file itself, and an unknown table gives
            // no rows here too.
            ok = q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1', 'main')").arg(table));
        }
        if (!ok) {
            if (error)
                *error = EngineErrorText(q.lastError());
            // The list is partial at this point: it covers just the tables looked at before the
            // failure.
            return missing;
        }
        QSet<QString> present;
        while (q.next())
            present.insert(q.value(0).toString().toLower());
        // No columns found means no table: it is reported once by its own name, not once for each
        // of its columns.
        if (present.isEmpty()) {
            missing << table;
            continue;
        }
        // Both sides are lower-cased for the comparison, but the message keeps the schema's
        // spelling, such as TPay.YearMonth.
        for (const QString& column : expand(t.columns))
            if (!present.contains(column.toLower()))
                missing << table + QLatin1Char('.') + column;
    }
    return missing;
}

bool CheckRequiredColumns(QSqlDatabase db, QString* error)
{
    // A local text, so a failed read is noticed even when the caller passed no error pointer.
    QString readError;
    const QStringList missing = MissingRequiredColumns(db, &readError);
    if (!readError.isEmpty()) {
        if (error)
            *error = readError;
        return false;
    }
    if (missing.isEmpty())
        return true;
    // A file missing most of a table would give a very long list: the first few say enough.
    constexpr int Shown = 8;
    // The number added is the total, not the rest: with 12 missing, eight names are followed by
    // 12.
    QString names = missing.mid(0, Shown).join(QStringLiteral("、"));
    if (missing.size() > Shown)
        names += QStringLiteral(" 等 %1 项").arg(missing.size());
    // Where a message takes both the database name and the list, one arg call fills them together,
    // so a %2 inside the database name is not replaced.
    if (error) {
        if (!IsServerConnection(db))
            *error = QStringLiteral("数据文件缺少程序所需的表或列：%1（数据文件未作改动）").arg(names);
        else if (missing.size() == int(std::size(Required)))
            *error = QStringLiteral("数据库“%1”中没有本程序的表：它是空的或属于另一个程序（未作任何改动）。"
                                    "空数据库可用 piecework-cli init 准备。")
                         .arg(db.databaseName());
        else
            *error = QStringLiteral("数据库“%1”不是本程序的数据库，缺少程序所需的表或列：%2（未作任何改动）")
                         .arg(db.databaseName(), names);
    }
    return false;
}

}  // namespace pw
