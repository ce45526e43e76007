/*
 * Reads a month's pay sheet and paid piece work from the database and turns them into plain data
 * for two handouts. Strips come from one path: count the sheet's rows, open the sheet as a data
 * set with the configured columns, then copy the visible grid into strips. Statements take
 * another: load employees, pair them with sheet rows by name and workshop, gather work lines per
 * employee, then total each one and attach back pay. Both loaders hold one read snapshot across
 * their queries, give up when the month has no sheet, and report failure through the return value
 * and an optional message. The comparison of a statement with the sheet is worked out on demand
 * from the totals stored in it.
 */
#include "payroll/slips/PaySlips.h"

#include "exchange/rules/GridContent.h"
#include "payroll/rules/PayExportCommand.h"
#include "settings/ReportSettings.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "store/YearMonth.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace pw {

namespace {

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// An empty result can mean a failed query, an absent group or a group with a blank name. Callers
// that must tell these apart have to count the TGroup rows themselves.
QString groupName(QSqlDatabase db, qint64 group)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT GroupName FROM TGroup WHERE GroupID = ?"));
    q.addBindValue(group);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return {};
}

// The workshop brings its own leading space, so a message for the whole sheet has no gap where the
// name would stand.
QString noSheetMessage(const QString& yearMonth, const QString& workshop)
{
    return QStringLiteral("工资表中没有 %1%2 的数据，没有生成（先计算这个月的工资）。")
        .arg(yearMonth, workshop.isEmpty() ? QString() : QStringLiteral(" %1").arg(workshop));
}

}  // namespace

// Checks the lengths of the two parts, not that they are digits. "2024-03" becomes "2024年03月",
// while "2024-3" comes back unchanged.
QString MonthHeading(const QString& yearMonth)
{
    const QStringList parts = yearMonth.split(QLatin1Char('-'));
    if (parts.size() == 2 && parts.at(0).size() == 4 && parts.at(1).size() == 2)
        return QStringLiteral("%1年%2月").arg(parts.at(0), parts.at(1));
    return yearMonth;
}

QString PayStrips::heading() const
{
    QStringList parts;
    if (!factoryName.trimmed().isEmpty())
        parts << factoryName.trimmed();
    parts << MonthHeading(yearMonth);
    if (!workshop.isEmpty())
        parts << workshop;
    parts << QStringLiteral("工资条");
    return parts.join(QLatin1Char(' '));
}

// Hidden columns are dropped before anything is copied, so index c means the same column in the
// titles, the display texts and the values. The heading fields stay empty here; LoadPayStrips
// fills them in.
PayStrips PayStripsFromDataSet(DataSet& ds, const PayColumnSetup& setup)
{
    const GridContent content = GridContentFromDataSet(ds, PayGridColumns(setup)).visibleOnly();
    PayStrips result;
    int nameColumn = -1;
    for (int c = 0; c < content.columns.size(); ++c) {
        const DbGridColumn& g = content.columns.at(c);
        PayStripColumn col;
        col.title = g.title;
        col.numeric = content.isNumeric(c);
        if (col.numeric)
            col.numberFormat = g.displayFormat;
        // An alignment of 0 means the grid column sets none, so the default of PayStripColumn,
        // left and vertically centred, stays.
        if (g.alignment != 0)
            col.alignment = g.alignment;
        result.columns << col;
        if (g.fieldName == QLatin1String("Employee"))
            nameColumn = c;
    }
    result.strips.reserve(content.rowCount());
    for (int r = 0; r < content.rowCount(); ++r) {
        PayStrip s;
        s.texts = content.displayTexts.at(r);
        s.values = content.values.at(r);
        // With the Employee column hidden, the strip is still made and its employee stays empty.
        // value() also yields an empty string, not an out-of-range access, for a short row.
        if (nameColumn >= 0)
            s.employee = s.texts.value(nameColumn);
        result.strips << s;
    }
    return result;
}

// The heading fields are set before the first check, so after a failure strips may hold factory,
// month and workshop but no columns or rows. A warning about the column set-up does not stop the
// load.
bool LoadPayStrips(QSqlDatabase db, const QString& yearMonth, qint64 workshop, PayStrips& strips, QString* message,
                   QString* warning)
{
    strips = PayStrips();
    strips.factoryName = ReadReportFactoryName();
    strips.yearMonth = yearMonth;
    if (workshop > 0) {
        strips.workshop = groupName(db, workshop);
        // heading() leaves out an empty workshop, so a narrowed sheet without a readable name gets
        // its number instead, such as "车间 7".
        if (strips.workshop.isEmpty())
            strips.workshop = QStringLiteral("车间 %1").arg(workshop);
    }
    // The count and the rows of one state of the file.
    const ReadSnapshot snapshot(db);
    qint64 rows = 0;
    // The count and the data set share this condition and params, so both cover the same rows. The
    // placeholders and the values must keep the same number and order.
    const QString where =
        workshop > 0 ? QStringLiteral("YearMonth = ? AND GroupID = ?") : QStringLiteral("YearMonth = ?");
    const QVariantList params = workshop > 0 ? QVariantList{yearMonth, workshop} : QVariantList{yearMonth};
    // A negative count means the query failed, and CountOf has been handed message for that case;
    // zero is a readable month without matching rows and gets its own text below.
    if ((rows = CountOf(db, QStringLiteral("SELECT count(*) FROM TPay WHERE ") + where, params, message)) < 0)
        return false;
    if (rows == 0) {
        if (message)
            *message = noSheetMessage(yearMonth, strips.workshop);
        return false;
    }
    PayColumnSetup setup = PayColumnSetup::initial();
    QString setupWarning;
    ApplyColumnSetup(db, setup, &setupWarning);
    if (warning)
        *warning = setupWarning;
    DataSet ds(db);
    PreparePayDataSet(ds, &setup, where, params);
    if (!ds.open()) {
        if (message)
            *message = ds.lastError();
        return false;
    }
    LabelPayFields(ds);
    // Built in a separate object because the conversion knows nothing of the heading; the three
    // heading fields are carried over before it replaces strips.
    PayStrips made = PayStripsFromDataSet(ds, setup);
    made.factoryName = strips.factoryName;
    made.yearMonth = strips.yearMonth;
    made.workshop = strips.workshop;
    strips = std::move(made);
    return true;
}

// --- statements ---------------------------------------------------------------------------------------------

bool PieceStatement::stale() const
{
    // After rounding, two unequal amounts lie about 0.01 apart, and equal ones differ by no more
    // than floating-point noise. Half a fen separates the cases: 1234.50 against 1234.51 is stale,
    // 1234.50 against 1234.504 is not.
    return !onSheet || std::abs(RoundToFen(total) - RoundToFen(sheetPay)) >= 0.005;
}

QStringList PieceStatement::backPayTexts() const
{
    QStringList texts;
    for (const BackPayLine& l : backPay) {
        // Column numbers start at 1 and the array at 0, so column 3 reads columnTitles.at(2). A
        // number out of range or a blank caption falls back to the number itself, giving “3”.
        const QString title = l.column >= 1 && l.column <= kPayColumnCount ? columnTitles.at(l.column - 1) : QString();
        texts << l.text()
                     + QStringLiteral("，记入“%1”").arg(title.trimmed().isEmpty() ? QString::number(l.column) : title);
    }
    return texts;
}

// The missing row is tested first because stale() is true for it as well; in the other order the
// text would compare the total with a sheet wage that does not exist.
QString PieceStatement::tieText() const
{
    if (!onSheet)
        return QStringLiteral(
            "工资表上没有此人：本月计件没有计入工资（此人已离职，或在工资计算之后才加入，后者请重新计算工资）。");
    if (stale())
        return QStringLiteral("工资表计件工资 %1，与本月计件合计 %2 不符：计件在工资计算之后有改动，请重新计算工资。")
            .arg(money(sheetPay), money(total));
    return QStringLiteral("工资表计件工资 %1，与本月计件合计相符。").arg(money(sheetPay));
}

// The scope's fields are combined: a worker must satisfy each one that is above zero. A failure in
// the final loop can leave some statements already filled, so callers must go by the return value.
bool LoadPieceStatements(QSqlDatabase db, const QString& yearMonth, const StatementScope& scope,
                         PieceStatements& statements, QString* message)
{
    auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        return false;
    };
    statements = PieceStatements();
    statements.factoryName = ReadReportFactoryName();
    statements.yearMonth = yearMonth;
    // The sheet and the piece work of one state of the file: another program's pay run or piece-work save
    // between the two reads cannot make them look out of step.
    const ReadSnapshot snapshot(db);

    qint64 n = 0;
    if ((n = CountOf(db, QStringLiteral("SELECT count(*) FROM TPay WHERE YearMonth = ?"), {yearMonth}, message)) < 0)
        return false;
    if (n == 0)
        return fail(noSheetMessage(yearMonth, {}));
    if (scope.employeeId > 0) {
        n = CountOf(db, QStringLiteral("SELECT count(*) FROM TEmployee WHERE EmployeeID = ?"), {scope.employeeId},
                    message);
        if (n < 0)
            return false;
        if (n == 0)
            return fail(QStringLiteral("没有编号为 %1 的员工。").arg(scope.employeeId));
    }
    // An empty name alone does not prove the workshop unknown, so its row is counted. A workshop
    // that exists with a blank name passes.
    if (scope.workshop > 0 && groupName(db, scope.workshop).isEmpty()) {
        n = CountOf(db, QStringLiteral("SELECT count(*) FROM TGroup WHERE GroupID = ?"), {scope.workshop}, message);
        if (n < 0)
            return false;
        if (n == 0)
            return fail(QStringLiteral("没有编号为 %1 的车间。").arg(scope.workshop));
    }

    // Employees in the order the pay run numbers them.
    struct Employee {
        qint64 id = 0;
        QString no, name, group;
        qint64 groupId = 0;
        bool paid = false;  // counted by the pay run for this month
        // Index into the sheet vector below, or -1 when unpaired. It is not the printed row
        // number, which is SheetRow::no and is what scope.sheetRow is compared with.
        int sheetRow = -1;
    };
    QVector<Employee> employees;
    const std::optional<YearMonth> ym =
        YearMonth::parse(yearMonth.section(QLatin1Char('-'), 0, 0), yearMonth.section(QLatin1Char('-'), 1, 1));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The left join keeps employees without a matching group. The sort order matters twice:
        // namesakes are paired by position in it, and the statements come out in it.
        q.prepare(QStringLiteral(
            "SELECT e.EmployeeID, e.EmployeeNo, e.Employee, e.GroupID, g.GroupName,"
            " COALESCE(e.Availability, 0) <> 0 OR (e.DateOfOver >= ? AND e.DateOfOver < ?)"
            " FROM TEmployee e LEFT JOIN TGroup g ON g.GroupID = e.GroupID ORDER BY e.EmployeeNo, e.EmployeeID"));
        // The two dates form a half-open range: a DateOfOver on start() counts as within the
        // month, one on nextStart() does not.
        q.addBindValue(ym ? ym->start().toString(Qt::ISODate) : QString());
        q.addBindValue(ym ? ym->nextStart().toString(Qt::ISODate) : QString());
        if (!q.exec())
            return fail(DatabaseErrorText(q.lastError()));
        while (q.next()) {
            Employee e;
            e.id = q.value(0).toLongLong();
            e.no = q.value(1).toString();
            e.name = q.value(2).toString();
            e.groupId = q.value(3).toLongLong();
            e.group = q.value(4).toString();
            e.paid = q.value(5).toBool();
            employees << e;
        }
    }

    // The sheet's rows carry the name and workshop, not the employee's key: a row belongs to the employee of
    // that name in that workshop. Namesakes in one workshop are paired in the pay run's order, first among
    // all of them, else among those the run pays; when neither count agrees they stay unpaired.
    struct SheetRow {
        qint64 no = 0;
        QString group;
        qint64 groupId = 0;
        double pay = 0;
    };
    QVector<SheetRow> sheet;
    QHash<QString, QVector<int>> sheetByKey;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Sorting by EmployeeNo puts the row indexes under each key in sheet order, which the
        // pairing by position relies on.
        q.prepare(QStringLiteral("SELECT Employee, GroupID, GroupName, Pay, EmployeeNo FROM TPay WHERE YearMonth = ?"
                                 " ORDER BY EmployeeNo"));
        q.addBindValue(yearMonth);
        if (!q.exec())
            return fail(DatabaseErrorText(q.lastError()));
        while (q.next()) {
            SheetRow r;
            r.groupId = q.value(1).toLongLong();
            r.group = q.value(2).toString();
            r.pay = q.value(3).toDouble();
            r.no = q.value(4).toLongLong();
            // The separator keeps name and group number apart: without it, "A1" in group 2 and "A"
            // in group 12 would both give "A12". The employee key below must be built in exactly
            // the same way.
            sheetByKey[q.value(0).toString().toCaseFolded() + QLatin1Char('\x1f') + QString::number(r.groupId)]
                << int(sheet.size());
            sheet << r;
        }
    }
    {
        QHash<QString, QVector<int>> employeesByKey;
        for (int i = 0; i < employees.size(); ++i)
            employeesByKey[employees.at(i).name.toCaseFolded() + QLatin1Char('\x1f')
                           + QString::number(employees.at(i).groupId)]
                << i;
        for (auto it = sheetByKey.cbegin(); it != sheetByKey.cend(); ++it) {
            const QVector<int> all = employeesByKey.value(it.key());
            QVector<int> candidates = all;
            // Example: three namesakes and two sheet rows. The counts differ, so the list is cut
            // to those marked paid; if two remain, the first takes the first row and the second
            // the next. If all three had rows, paid would not be consulted.
            if (candidates.size() != it->size()) {
                candidates.clear();
                for (int i : all)
                    if (employees.at(i).paid)
                        candidates << i;
            }
            // Guessing could hand one worker another's wage, so the whole group keeps sheetRow -1.
            // Those with piece work then get a statement marked as not on the sheet.
            if (candidates.size() != it->size())
                continue;
            for (int k = 0; k < candidates.size(); ++k)
                employees[candidates.at(k)].sheetRow = it->at(k);
        }
    }

    // The month's paid piece work: the rows the pay run counts (procedure of the row's own style).
    QHash<qint64, QVector<StatementLine>> work;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The style's own colour wins, and the work row's colour stands in when that is null or
        // empty. The left join keeps paid work whose style has no TStyle row.
        QString sql =
            QStringLiteral("SELECT t.EmployeeID, t.Day, t.StyleID, s.StyleName, COALESCE(NULLIF(s.Color, ''), t.Color),"
                           " t.ProName, t.Quantity, t.UnitPrice, t.Amount"
                           " FROM VPaidWork t LEFT JOIN TStyle s ON s.StyleID = t.StyleID"
                           " WHERE t.YearMonth = ?");
        if (scope.employeeId > 0)
            sql += QStringLiteral(" AND t.EmployeeID = ?");
        // Rows of one style must be adjacent for the subtotals below. StyleID follows StyleName so
        // that two styles sharing a name do not interleave by day.
        sql += QStringLiteral(" ORDER BY t.EmployeeID, s.StyleName, t.StyleID, t.Day, t.ProcedureID, t.TaskListID");
        q.prepare(sql);
        q.addBindValue(yearMonth);
        if (scope.employeeId > 0)
            q.addBindValue(scope.employeeId);
        if (!q.exec())
            return fail(DatabaseErrorText(q.lastError()));
        while (q.next()) {
            StatementLine l;
            l.day = q.value(1).toInt();
            l.styleId = q.value(2).toLongLong();
            l.style = q.value(3).toString();
            l.colour = q.value(4).toString();
            l.procedure = q.value(5).toString();
            l.quantity = q.value(6).toDouble();
            l.unitPrice = q.value(7).toDouble();
            l.amount = q.value(8).toDouble();  // as the pay run: no price or no quantity, nothing paid
            work[q.value(0).toLongLong()] << l;
        }
    }

    for (const Employee& e : employees) {
        if (scope.employeeId > 0 && e.id != scope.employeeId)
            continue;
        const bool hasWork = work.contains(e.id);
        // The pointer stays valid because sheet no longer changes once the pairing is done.
        const SheetRow* row = e.sheetRow >= 0 ? &sheet.at(e.sheetRow) : nullptr;
        if (!row && !hasWork)
            continue;
        if (scope.workshop > 0 && (row ? row->groupId : e.groupId) != scope.workshop)
            continue;
        // A worker without a paired row can't match a requested sheet row, however much piece work
        // there is.
        if (scope.sheetRow > 0 && (!row || row->no != scope.sheetRow))
            continue;
        PieceStatement s;
        s.employeeId = e.id;
        s.employeeNo = e.no;
        s.employee = e.name;
        s.workshop = row ? row->group : e.group;
        s.onSheet = row != nullptr;
        s.sheetPay = row ? row->pay : 0.0;
        s.lines = work.value(e.id);
        for (const StatementLine& l : s.lines) {
            // A new subtotal starts whenever the style differs from the last one, so lines of
            // styles 5, 5, 8 give two subtotals.
            if (s.styleTotals.isEmpty() || s.styleTotals.last().styleId != l.styleId)
                s.styleTotals << StyleTotal{l.styleId, l.style, 0.0, 0.0};
            s.styleTotals.last().quantity += l.quantity;
            s.styleTotals.last().amount += l.amount;
            s.total += l.amount;
        }
        // Rounding comes after the summing: three amounts of 0.004 make 0.012 and so 0.01, where
        // rounding each first would give 0. The style subtotals are left unrounded.
        s.total = RoundToFen(s.total);  // the month's piece-rate wage as the pay run writes it
        if (!BackPayLines(db, yearMonth, e.id, s.backPay, message))
            return false;
        // Captions are needed just for naming the column of a back-pay line, so statements without
        // back pay skip the set-up and keep blank titles.
        if (!s.backPay.isEmpty()) {
            PayColumnSetup setup = PayColumnSetup::initial();
            ApplyColumnSetup(db, setup);
            s.columnTitles = setup.captions;
        }
        statements.statements << s;
    }
    // The month has sheet rows by now, so an empty result comes from the scope or from rows that
    // found no employee. The narrowest request, one employee, is explained first.
    if (statements.statements.isEmpty()) {
        if (scope.employeeId > 0)
            return fail(QStringLiteral("这名员工在 %1 既没有计件，也不在工资表上，没有生成计件明细。").arg(yearMonth));
        if (scope.sheetRow > 0)
            return fail(QStringLiteral("工资表第 %1 行找不到对应的员工（同名同车间的员工对不上），没有生成计件明细。")
                            .arg(scope.sheetRow));
        return fail(QStringLiteral("%1 没有要生成计件明细的员工。").arg(yearMonth));
    }
    return true;
}

}  // namespace pw
