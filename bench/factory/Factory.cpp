/*
 * Fills a fresh SQLite data file with invented workshops, employees, styles, procedures and
 * piece-work rows for the benchmarks. MakeFactory opens the file on its own connection and inserts
 * the tables parents first within one transaction, so the file gets all the rows or none. IDs are
 * counted up from 1, which lets later rows refer to earlier ones by arithmetic instead of queries.
 * The random values come from one seeded generator, so adding or reordering a draw changes the
 * rows after it.
 */
#include "Factory.h"

#include "store/DataFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pwbench {

// An unknown name falls through to the smallest size. The braces fill the members in their
// declared order, months last.
FactorySize FactorySize::byName(const QString& name)
{
    if (name == QLatin1String("decade"))  // ten years of the large factory's people and styles
        return {50, 5000, 2000, 20, 10000000, 120};
    if (name == QLatin1String("large"))
        return {50, 5000, 2000, 20, 1000000, 24};
    if (name == QLatin1String("medium"))
        return {20, 1000, 400, 20, 100000, 12};
    return {3, 60, 20, 10, 2000, 3};
}

QString FactoryMonth(int index)
{
    // Index 14 gives 2025 + 1 and month 2 + 1, so "2026-03".
    const int year = 2025 + index / 12;
    const int month = index % 12 + 1;
    return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

namespace {

// Both name arrays hold 15 entries and kParts 10; the same numbers stand as literals where they
// are indexed, so change them together.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵",
                                 "吴", "周", "徐", "孙", "马", "朱", "胡"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛"};
const char* const kParts[] = {"裁片", "车缝", "上胶", "打磨", "包边", "钉扣", "拉链", "修边", "质检", "包装"};

// Runs the bound row and, on failure, stores the driver's text in error, which must not be null.
// After a run addBindValue starts again at the first placeholder, so one prepared query serves a
// whole loop.
bool exec(QSqlQuery& q, QString* error)
{
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

}  // namespace

bool MakeFactory(const QString& path, const QString& initialDb, const FactorySize& size, quint32 seed, QString* error)
{
    QFile::remove(path);
    if (!pw::EnsureDataFile(path, initialDb, error))
        return false;
    const QString conn = QStringLiteral("factory");
    if (!pw::OpenDataFile(path, conn, error))
        return false;
    bool ok = true;
    {
        // db and q live in this inner block so that both are gone before CloseDataFile is called;
        // Qt wants no handles left when a connection is removed.
        QSqlDatabase db = QSqlDatabase::database(conn);
        QRandomGenerator rng(seed);
        // Has to come before the transaction, because SQLite does not change this setting inside
        // one.
        db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TGroup (GroupID, GroupName) VALUES (?, ?)"));
        for (int g = 1; ok && g <= size.workshops; ++g) {
            q.addBindValue(g);
            q.addBindValue(QStringLiteral("车间%1").arg(g));
            ok = exec(q, error);
        }
        q.prepare(QStringLiteral(
            "INSERT INTO TEmployee (EmployeeID, EmployeeNo, Employee, GroupID, Availability, DateOfHire, DateOfOver, "
            "Salary, Bank, AccountNo, YearMonth) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int e = 1; ok && e <= size.employees; ++e) {
            const bool departed = rng.bounded(10) == 0;  // one in ten has left
            q.addBindValue(e);
            q.addBindValue(QStringLiteral("%1").arg(e, 4, 10, QLatin1Char('0')));
            q.addBindValue(QString::fromUtf8(kSurnames[rng.bounded(15)]) + QString::fromUtf8(kGiven[rng.bounded(15)])
                           + QString::fromUtf8(kGiven[rng.bounded(15)]));
            q.addBindValue(1 + rng.bounded(size.workshops));
            q.addBindValue(departed ? 0 : 1);
            q.addBindValue(QStringLiteral("2024-03-01"));
            // Only the departed take this extra draw. Their last day is the 15th of a generated
            // month, such as "2025-03-15", so the pay sheet of that month still includes them; the
            // others get NULL.
            q.addBindValue(departed ? QVariant(QStringLiteral("%1-15").arg(FactoryMonth(rng.bounded(size.months))))
                                    : QVariant());
            q.addBindValue(1500 + rng.bounded(1000));
            q.addBindValue(QStringLiteral("工商银行"));
            q.addBindValue(QStringLiteral("6222%1").arg(rng.bounded(100000000u), 12, 10, QLatin1Char('0')));
            q.addBindValue(FactoryMonth(0));
            ok = exec(q, error);
        }
        q.prepare(QStringLiteral("INSERT INTO TStyle (StyleID, StyleName, Color, OfContract, TotalQuantity, Seq) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"));
        for (int s = 1; ok && s <= size.styles; ++s) {
            q.addBindValue(s);
            q.addBindValue(QStringLiteral("K%1").arg(s, 5, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("黑"));
            q.addBindValue(QStringLiteral("HT%1").arg(s));
            q.addBindValue(100000.0);  // plans large enough that the generated rows are not cut
            q.addBindValue(s);
            ok = exec(q, error);
        }
        q.prepare(QStringLiteral("INSERT INTO TProcedure (ProcedureID, StyleID, ProID, ProName, UnitPrice, UnitNumber) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"));
        for (int s = 1; ok && s <= size.styles; ++s) {
            for (int p = 1; ok && p <= size.proceduresPerStyle; ++p) {
                // Numbers run on across styles: with 20 per style, procedure 5 of style 3 is 2 *
                // 20 + 5 = 45. The task rows below and BenchTaskRow rely on this formula.
                q.addBindValue((s - 1) * size.proceduresPerStyle + p);
                q.addBindValue(s);
                q.addBindValue(p);
                q.addBindValue(QString::fromUtf8(kParts[(p - 1) % 10]) + QString::number(p));
                // Prices run from 0.05 to 3.04 in steps of a cent, as bounded leaves out its upper
                // end.
                q.addBindValue(0.05 + rng.bounded(300) / 100.0);
                q.addBindValue(1 + rng.bounded(2));
                ok = exec(q, error);
            }
        }
        q.prepare(
            QStringLiteral("INSERT INTO TTaskList (EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, \"Day\") "
                           "VALUES (?, ?, ?, ?, ?, ?)"));
        for (int t = 0; ok && t < size.taskRows; ++t) {
            const int s = 1 + rng.bounded(size.styles);
            // Picks a procedure belonging to style s, so the pay run's join on both ProcedureID
            // and StyleID finds its price.
            const int p = (s - 1) * size.proceduresPerStyle + 1 + rng.bounded(size.proceduresPerStyle);
            q.addBindValue(1 + rng.bounded(size.employees));
            q.addBindValue(s);
            q.addBindValue(p);
            q.addBindValue(double(1 + rng.bounded(50)));
            q.addBindValue(FactoryMonth(rng.bounded(size.months)));
            // Stops at 28 so that the day exists in every month.
            q.addBindValue(1 + rng.bounded(28));
            ok = exec(q, error);
        }
        if (ok)
            ok = db.commit();
        else
            db.rollback();
        // Gathered once the tables are full, so SQLite's planner works from the real row counts.
        if (ok)
            db.exec(QStringLiteral("ANALYZE"));
    }
    pw::CloseDataFile(conn);
    return ok;
}

}  // namespace pwbench
