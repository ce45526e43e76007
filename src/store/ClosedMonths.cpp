/*
 * Decides whether a month is closed and refuses changes that would reach one. Closing is a log in
 * TMonthClose: the row with the highest CloseID decides for its month, so reopening adds a row and
 * changes none. The C++ checks give callers a message before they write, while the statement lists
 * at the end install triggers that hold the same rule inside a server database. When the state
 * cannot be read, the refusing functions refuse.
 */
#include "store/ClosedMonths.h"

#include "store/DatabaseError.h"
#include "store/Engine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pw {

namespace {

// The latest row of the month decides; no row: open.
const QString ClosedSelect = QStringLiteral("SELECT Closed FROM TMonthClose WHERE YearMonth = ? ORDER BY CloseID DESC"
                                            " LIMIT 1");

// The dash must be at index 4: "2024-05" is split into 2024 and 05, while "2024-5" and "2024/05"
// give no month.
std::optional<YearMonth> storedMonth(const QString& text)
{
    // Exactly the stored form: what is not "YYYY-MM" belongs to no month that could be closed.
    if (text.size() != 7 || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    return YearMonth::parse(text.left(4), text.mid(5), static_cast<YearMonth::Problem*>(nullptr));
}

// 1 closed, 0 open, -1 not readable (*error then says why).
int closedState(QSqlDatabase& db, const YearMonth& ym, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // On a data file a missing table already fails here, at the prepare, so both steps are checked
    // together.
    const bool prepared = q.prepare(ClosedSelect);
    if (prepared)
        q.addBindValue(ym.text());
    if (!prepared || !q.exec()) {
        // A file whose upgrade has not run yet has no closing table, and then no month that could be closed. (A
        // server's transaction is spoilt by the failed read: there it stays a refusal, with the server's words.)
        if (!IsServerConnection(db)) {
            // Only a proven absence of the table counts as open. If the probe fails or finds the
            // table, the first error stands.
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view')"
                                          " AND name = 'TMonthClose' COLLATE NOCASE"))
                && probe.next() && probe.value(0).toInt() == 0)
                return 0;
        }
        // The error of the month's own query, not that of the probe.
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return -1;
    }
    // A month without a row is open, and so is one whose latest row has a null Closed.
    return q.next() && q.value(0).toInt() != 0 ? 1 : 0;
}

}  // namespace

QString ClosedMonthMessage(const YearMonth& ym)
{
    return QStringLiteral("%1年%2月已结账：更正请记入本月，或由会计反结账").arg(ym.yearText(), ym.monthText());
}

// An unreadable state comes out as false here, the same as an open month. Code about to write
// needs RefuseIfClosed, which keeps the two apart.
bool MonthIsClosed(QSqlDatabase db, const YearMonth& ym)
{
    return closedState(db, ym, nullptr) == 1;
}

// True means that the change must not be made, either because the month is closed or because its
// state is unknown; *error then says which. *error is left untouched when false is returned.
bool RefuseIfClosed(QSqlDatabase db, const YearMonth& ym, QString* error)
{
    QString readError;
    const int state = closedState(db, ym, &readError);
    if (state == 0)
        return false;
    if (error)
        *error = state == 1 ? ClosedMonthMessage(ym) : readError;
    return true;
}

// Takes the month as a row stores it. Text that is no month in the stored form is not refused,
// since no closing could match it: " 2024-05 " is trimmed and checked, "2024/05" returns false
// without a query.
bool RefuseIfClosed(QSqlDatabase db, const QString& storedYearMonth, QString* error)
{
    const std::optional<YearMonth> ym = storedMonth(storedYearMonth.trimmed());
    return ym && RefuseIfClosed(db, *ym, error);
}

// Sorted ascending, with each month judged by its latest row: closed under CloseID 3 and reopened
// under 7, it is left out. Failure also returns an empty list, so callers must look at *error to
// tell it from no closed month.
QStringList ClosedMonths(QSqlDatabase db, QString* error)
{
    QStringList months;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Each month's latest row.
    if (!q.exec(QStringLiteral("SELECT c.YearMonth, c.Closed FROM TMonthClose c WHERE c.CloseID ="
                               " (SELECT max(l.CloseID) FROM TMonthClose l WHERE l.YearMonth = c.YearMonth)"
                               " ORDER BY c.YearMonth"))) {
        if (error)
            *error = DatabaseErrorText(q.lastError());
        return {};
    }
    while (q.next())
        if (q.value(1).toInt() != 0)
            months << q.value(0).toString();
    return months;
}

// For a change that is not tied to one month: a single closed month anywhere is enough to refuse
// it.
bool RefuseIfAnyClosed(QSqlDatabase db, QString* error)
{
    QString readError;
    const QStringList months = ClosedMonths(db, &readError);
    // Without this an unreadable table would look like a list without closed months and let the
    // change through.
    if (!readError.isEmpty()) {
        if (error)
            *error = readError;
        return true;
    }
    if (months.isEmpty())
        return false;
    if (error) {
        // The list is sorted, so this is the earliest closed month. One that is not in the stored
        // form is named as it stands.
        const std::optional<YearMonth> first = storedMonth(months.first());
        *error = first ? ClosedMonthMessage(*first) : QStringLiteral("%1 已结账").arg(months.first());
        // With 2024-03 and 2024-04 closed, the message speaks of March and then lists both.
        if (months.size() > 1)
            *error += QStringLiteral("（已结账的月份：%1）").arg(months.join(QStringLiteral("、")));
    }
    return true;
}

// The guard looks at the month a row leaves as well as the one it enters, so an UPDATE can move
// work neither out of a closed month nor into one. A row without a month passes. It returns OLD
// for a DELETE because NEW is null there, and a null from a BEFORE trigger would silently skip the
// delete. format() fills in the schema and turns each doubled percent sign into one, so a percent
// sign added to the body must be doubled too.
QStringList ClosedMonthGuardStatements()
{
    // Made in the schema of the tables, which the function's own search path names, with the session's
    // temporary schema last: a temporary table of the same name cannot stand in for the closing table. It runs
    // with its owner's rights, so that a writer who may not read the closing table is still held by it.
    static const QString guard =
        QStringLiteral("DO $do$ BEGIN EXECUTE format($f$\n"
                       "CREATE OR REPLACE FUNCTION %1$I.pw_closed_month_guard() RETURNS trigger LANGUAGE plpgsql\n"
                       "SECURITY DEFINER SET search_path = %1$I, pg_temp AS $pw$\n"
                       "DECLARE\n"
                       "  months citext[];\n"
                       "  m citext;\n"
                       "BEGIN\n"
                       "  IF TG_OP = 'INSERT' THEN months := ARRAY[NEW.yearmonth];\n"
                       "  ELSIF TG_OP = 'DELETE' THEN months := ARRAY[OLD.yearmonth];\n"
                       "  ELSE months := ARRAY[OLD.yearmonth, NEW.yearmonth];\n"
                       "  END IF;\n"
                       "  FOREACH m IN ARRAY months LOOP\n"
                       "    IF m IS NOT NULL AND COALESCE((SELECT closed FROM tmonthclose WHERE yearmonth = m\n"
                       "                                   ORDER BY closeid DESC LIMIT 1), 0) <> 0 THEN\n"
                       "      RAISE EXCEPTION '%%', substr(m, 1, 4) || '年' || substr(m, 6, 2)\n"
                       "        || '月已结账：更正请记入本月，或由会计反结账' USING ERRCODE = 'P0001';\n"
                       "    END IF;\n"
                       "  END LOOP;\n"
                       "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
                       "  RETURN NEW;\n"
                       "END\n"
                       "$pw$\n"
                       "$f$, current_schema()); END $do$");
    // Raises whatever the row holds, so the closing log can only grow. It reads no table and so
    // does not need its owner's rights.
    static const QString keep =
        QStringLiteral("DO $do$ BEGIN EXECUTE format($f$\n"
                       "CREATE OR REPLACE FUNCTION %1$I.pw_month_close_kept() RETURNS trigger LANGUAGE plpgsql\n"
                       "SET search_path = %1$I, pg_temp AS $pw$\n"
                       "BEGIN\n"
                       "  RAISE EXCEPTION '结账记录不能修改或删除' USING ERRCODE = 'P0001';\n"
                       "END\n"
                       "$pw$\n"
                       "$f$, current_schema()); END $do$");
    // The functions come first because CREATE TRIGGER needs them to exist. The triggers are made
    // without a replace clause, so running the list again where they exist fails. As tpaybak is
    // guarded too, a month's archived pay must be written before its closing row. Inserting into
    // tmonthclose stays free, which is how a month is closed or reopened.
    return {
        guard,
        keep,
        QStringLiteral("CREATE TRIGGER pw_closed_ttasklist BEFORE INSERT OR UPDATE OR DELETE ON ttasklist"
                       " FOR EACH ROW EXECUTE FUNCTION pw_closed_month_guard()"),
        QStringLiteral("CREATE TRIGGER pw_closed_tpaybak BEFORE INSERT OR UPDATE OR DELETE ON tpaybak"
                       " FOR EACH ROW EXECUTE FUNCTION pw_closed_month_guard()"),
        QStringLiteral("CREATE TRIGGER pw_closed_tmonthclose BEFORE UPDATE OR DELETE ON tmonthclose"
                       " FOR EACH ROW EXECUTE FUNCTION pw_month_close_kept()"),
    };
}

// Refuses a price change that would reprice a closed month. The price on tprocedure applies only
// where no dated row starts in or before the month, so changing it is refused only for a closed
// month with work on the procedure and no such row. A dated row holds from its month up to the
// next row's: with rows at 2024-01 and 2024-05 and 2024-03 closed, changing the first is refused,
// while a new row at 2024-04 passes. A moved row is left out when its new range is measured, or
// its old month would cut that range short.
QStringList PriceGuardStatements()
{
    // As the closed-month guard: in the tables' schema, with its owner's rights, naming the month it would reach.
    static const QString guard = QStringLiteral(
        "DO $do$ BEGIN EXECUTE format($f$\n"
        "CREATE OR REPLACE FUNCTION %1$I.pw_price_guard() RETURNS trigger LANGUAGE plpgsql\n"
        "SECURITY DEFINER SET search_path = %1$I, pg_temp AS $pw$\n"
        "DECLARE\n"
        "  m citext;\n"
        "  other bigint;\n"
        "BEGIN\n"
        "  IF TG_TABLE_NAME = 'tprocedure' THEN\n"
        "    IF NEW.unitprice IS DISTINCT FROM OLD.unitprice THEN\n"
        "      SELECT c.yearmonth INTO m FROM tmonthclose c\n"
        "       WHERE c.closeid = (SELECT max(l.closeid) FROM tmonthclose l WHERE l.yearmonth = c.yearmonth)\n"
        "         AND COALESCE(c.closed, 0) <> 0\n"
        "         AND NOT EXISTS (SELECT 1 FROM tprocedureprice h WHERE h.procedureid = OLD.procedureid\n"
        "                         AND h.frommonth <= c.yearmonth)\n"
        "         AND EXISTS (SELECT 1 FROM ttasklist t WHERE t.yearmonth = c.yearmonth\n"
        "                     AND t.procedureid = OLD.procedureid)\n"
        "       ORDER BY c.yearmonth LIMIT 1;\n"
        "    END IF;\n"
        "  ELSE\n"
        "    -- The first closed month a row's price is in force in: from its month to the next one's.\n"
        "    IF TG_OP <> 'INSERT' AND (TG_OP = 'DELETE' OR NEW.procedureid IS DISTINCT FROM OLD.procedureid\n"
        "        OR NEW.frommonth IS DISTINCT FROM OLD.frommonth OR NEW.unitprice IS DISTINCT FROM OLD.unitprice) "
        "THEN\n"
        "      SELECT c.yearmonth INTO m FROM tmonthclose c\n"
        "       WHERE c.yearmonth >= OLD.frommonth\n"
        "         AND c.yearmonth < COALESCE((SELECT min(h.frommonth) FROM tprocedureprice h\n"
        "               WHERE h.procedureid = OLD.procedureid AND h.frommonth > OLD.frommonth), '9999-99')\n"
        "         AND c.closeid = (SELECT max(l.closeid) FROM tmonthclose l WHERE l.yearmonth = c.yearmonth)\n"
        "         AND COALESCE(c.closed, 0) <> 0\n"
        "       ORDER BY c.yearmonth LIMIT 1;\n"
        "      -- A deleted row hands its months to the price before it: refused only where that differs.\n"
        "      IF TG_OP = 'DELETE' AND OLD.unitprice IS NOT DISTINCT FROM COALESCE(\n"
        "          (SELECT h.unitprice FROM tprocedureprice h WHERE h.procedureid = OLD.procedureid\n"
        "            AND h.frommonth < OLD.frommonth ORDER BY h.frommonth DESC LIMIT 1),\n"
        "          (SELECT p.unitprice FROM tprocedure p WHERE p.procedureid = OLD.procedureid)) THEN\n"
        "        m := NULL;\n"
        "      END IF;\n"
        "    END IF;\n"
        "    IF m IS NULL AND TG_OP <> 'DELETE' THEN\n"
        "      IF TG_OP = 'UPDATE' THEN other := OLD.priceid; END IF;\n"
        "      IF TG_OP = 'INSERT' OR NEW.procedureid IS DISTINCT FROM OLD.procedureid\n"
        "          OR NEW.frommonth IS DISTINCT FROM OLD.frommonth OR NEW.unitprice IS DISTINCT FROM OLD.unitprice "
        "THEN\n"
        "        SELECT c.yearmonth INTO m FROM tmonthclose c\n"
        "         WHERE c.yearmonth >= NEW.frommonth\n"
        "           AND c.yearmonth < COALESCE((SELECT min(h.frommonth) FROM tprocedureprice h\n"
        "                 WHERE h.procedureid = NEW.procedureid AND h.frommonth > NEW.frommonth\n"
        "                   AND h.priceid IS DISTINCT FROM other), '9999-99')\n"
        "           AND c.closeid = (SELECT max(l.closeid) FROM tmonthclose l WHERE l.yearmonth = c.yearmonth)\n"
        "           AND COALESCE(c.closed, 0) <> 0\n"
        "         ORDER BY c.yearmonth LIMIT 1;\n"
        "        -- A new row that keeps the price its months had (the first dated change's start) reprices none.\n"
        "        IF TG_OP = 'INSERT' AND NEW.unitprice IS NOT DISTINCT FROM COALESCE(\n"
        "            (SELECT h.unitprice FROM tprocedureprice h WHERE h.procedureid = NEW.procedureid\n"
        "              AND h.frommonth < NEW.frommonth ORDER BY h.frommonth DESC LIMIT 1),\n"
        "            (SELECT p.unitprice FROM tprocedure p WHERE p.procedureid = NEW.procedureid)) THEN\n"
        "          m := NULL;\n"
        "        END IF;\n"
        "      END IF;\n"
        "    END IF;\n"
        "  END IF;\n"
        "  IF m IS NOT NULL THEN\n"
        "    RAISE EXCEPTION '%%', substr(m, 1, 4) || '年' || substr(m, 6, 2)\n"
        "      || '月已结账：更正请记入本月，或由会计反结账' USING ERRCODE = 'P0001';\n"
        "  END IF;\n"
        "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
        "  RETURN NEW;\n"
        "END\n"
        "$pw$\n"
        "$f$, current_schema()); END $do$");
    // One function serves both tables and branches on the table's name. On tprocedure the trigger
    // fires only for an UPDATE that sets unitprice, so renaming a procedure costs no check. As
    // above, the function must exist before its triggers.
    return {
        guard,
        QStringLiteral("CREATE TRIGGER pw_price_tprocedureprice BEFORE INSERT OR UPDATE OR DELETE ON tprocedureprice"
                       " FOR EACH ROW EXECUTE FUNCTION pw_price_guard()"),
        QStringLiteral("CREATE TRIGGER pw_price_tprocedure BEFORE UPDATE OF unitprice ON tprocedure"
                       " FOR EACH ROW EXECUTE FUNCTION pw_price_guard()"),
    };
}

}  // namespace pw
