/*
 * Maps the settings row of TTitle to an array of pay columns and back. ReadPayTitles goes through
 * ApplyColumnSetup and falls back to DefaultPayTitles when there is no row. StorePayTitles checks
 * the new values, works out the differences from what was read, and writes just those under a
 * savepoint, creating the row first if need be. The caller has to pass the array it read as
 * before, since the differences are taken from it and not from the table.
 */
#include "payroll/rules/PayTitles.h"

#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace pw {

namespace {

// QString::size counts UTF-16 units, so a rare character outside the basic plane counts as two
// towards the 50.
constexpr int kTitleLength = 50;

// The columns are named by numbers, so the name must stand in double quotes: without them SQL
// would read 31 as a number.
QString quoted(int column)
{
    return QStringLiteral("\"%1\"").arg(column);
}

}  // namespace

PayTitles DefaultPayTitles()
{
    static const char* const titles[10] = {"杂工",   "奖金", "扣电费",   "厂牌",     "加班费",
                                           "全勤奖", "补贴", "扣住宿费", "扣伙食费", "借支"};
    static const int signs[4] = {1, 1, -1, -1};
    PayTitles t;
    // Index 4 gets 加班费 with sign 0 and hidden; index 10 has no title in the list and becomes 备用11.
    for (int i = 0; i < kPayColumnCount; ++i) {
        t[i].title = i < 10 ? QString::fromUtf8(titles[i]) : QStringLiteral("备用%1").arg(i + 1);
        t[i].sign = i < 4 ? signs[i] : 0;
        t[i].shown = i < 4;
    }
    return t;
}

bool ReadPayTitles(QSqlDatabase db, PayTitles& titles, bool* exists, QString* message)
{
    // Without a row the dialog offers what a new data file has, not thirty hidden columns.
    titles = DefaultPayTitles();
    if (exists)
        *exists = false;
    // The row is read as the pay sheet reads it, so that the dialog shows the signs the sheet counts with (a
    // sign the sheet does not count shows as 0; the sheet reports it).
    PayColumnSetup setup;
    QString why;
    if (!ApplyColumnSetup(db, setup, &why)) {
        // ApplyColumnSetup returns false both for a missing row and for a failed read; the text in
        // why tells the two apart.
        if (why.isEmpty())
            return true;  // no row
        if (message)
            *message = why;
        return false;
    }
    if (exists)
        *exists = true;
    for (int i = 0; i < kPayColumnCount; ++i)
        titles[i] = {setup.captions[i], setup.columnSign[i], setup.visible[i]};
    return true;
}

bool StorePayTitles(QSqlDatabase db, const PayTitles& before, const PayTitles& after, QString* message)
{
    for (int k = 1; k <= kPayColumnCount; ++k) {
        const PayTitle& t = after[k - 1];
        // Unchanged columns are checked too, and before the savepoint is taken, so that a refusal
        // has nothing to undo.
        if (t.sign != 1 && t.sign != -1 && t.sign != 0) {
            if (message)
                *message = QStringLiteral("第 %1 项的计算方式只能是 1（加）、-1（减）或 0（不计算）").arg(k);
            return false;
        }
        if (t.title.size() > kTitleLength) {
            if (message)
                *message = QStringLiteral("第 %1 项的标题太长（最多 %2 个字）").arg(k).arg(kTitleLength);
            return false;
        }
    }
    // The columns that changed; all of them when the row is new (an empty row hides every column).
    const auto assignments = [&before, &after](bool all, QStringList& sets, QVariantList& values) {
        // sets and values grow in step because the placeholders are bound by position. When just
        // the sign of pay column 2 changes from 1 to -1, sets holds "32" = ? and values holds -1.
        for (int k = 1; k <= kPayColumnCount; ++k) {
            const PayTitle& was = before[k - 1];
            const PayTitle& now = after[k - 1];
            if (all || now.title != was.title) {
                sets << quoted(k) + QStringLiteral(" = ?");
                values << now.title;
            }
            if (all || now.sign != was.sign) {
                sets << quoted(k + 30) + QStringLiteral(" = ?");
                values << now.sign;
            }
            if (all || now.shown != was.shown) {
                sets << quoted(k + 60) + QStringLiteral(" = ?");
                values << (now.shown ? 1 : 0);
            }
        }
    };
    QStringList sets;
    QVariantList values;
    assignments(false, sets, values);

    Savepoint tx(db, QStringLiteral("pw_pay_titles"));
    if (!tx.isActive()) {
        if (message)
            *message = tx.error();
        return false;
    }
    QSqlQuery q(db);
    // Looking for the row and adding it happen under the same savepoint. Should there be several
    // rows, the one with the lowest ID is used.
    if (!q.exec(QStringLiteral("SELECT ID FROM TTitle ORDER BY ID LIMIT 1"))) {
        if (message)
            *message = DatabaseErrorText(q.lastError());
        return false;
    }
    QVariant id;
    if (q.next()) {
        id = q.value(0);
        // An UPDATE with nothing to set would not be valid SQL. A missing row does not come this
        // way: it is created even when before and after are equal.
        if (sets.isEmpty())
            return true;  // nothing changed
    } else {
        QSqlQuery ins(db);
        if (!ins.exec(QStringLiteral("INSERT INTO TTitle DEFAULT VALUES"))) {
            if (message)
                *message = DatabaseErrorText(ins.lastError());
            return false;
        }
        id = LastInsertKey(db, ins);
        // The new row holds none of the values in before, so the differences are dropped and the
        // full list is built: three assignments for each pay column.
        sets.clear();
        values.clear();
        assignments(true, sets, values);
    }
    QSqlQuery up(db);
    up.prepare(QStringLiteral("UPDATE TTitle SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))));
    for (const QVariant& v : values)
        up.addBindValue(v);
    // The id is bound last, as its placeholder follows those of the SET list.
    up.addBindValue(id);
    if (!up.exec()) {
        if (message)
            *message = DatabaseErrorText(up.lastError());
        return false;
    }
    if (!tx.commit()) {
        if (message)
            *message = tx.error();
        return false;
    }
    return true;
}

}  // namespace pw
