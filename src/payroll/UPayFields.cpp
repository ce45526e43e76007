/*
 * Shows one month's workers in an editable grid and stores the differences between the grid and
 * what was loaded. reload() reads pay fields, attendance and workers, keeps the cell texts in
 * m_loaded and fills the grid from them in the same order. save() compares the cells with m_loaded
 * as text, gathers attendance entries and field changes apart, stores them under one savepoint and
 * calls reload() again after the commit. Row i of the grid and m_loaded[i] must therefore stay the
 * same worker.
 */
#include "payroll/UPayFields.h"

#include "payroll/rules/PayRuleStore.h"
#include "shell/ScreenRegistry.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"
#include "ui/Prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pw {

namespace {

// The text goes both into the cell and into m_loaded, where save() compares it as text: with
// "5000.00" loaded, a retyped "5000" counts as a change.
QString moneyText(Fen fen)
{
    return QString::number(AmountFromFen(fen), 'f', 2);
}

// Days are held in tenths: 220 gives "22" and 215 gives "21.5".
QString daysText(int tenths)
{
    return tenths % 10 == 0 ? QString::number(tenths / 10) : QString::number(tenths / 10.0, 'f', 1);
}

// Trimmed, so that blanks around an entry do not make it differ from the loaded text; a cell
// without an item reads as empty.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().trimmed() : QString();
}

}  // namespace

TFPayFields::TFPayFields(const YearMonth& month, qint64 groupId, QWidget* parent)
    : QDialog(parent), m_month(month), m_groupId(groupId)
{
    setObjectName(QStringLiteral("FPayFields"));
    setWindowTitle(QStringLiteral("每人设置与出勤 %1").arg(month.text()));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("出勤天数只对本月有效，不填按全月出勤；缴费基数、专项附加扣除和六万减除"
                                           "自本月起生效，直到下次修改。"),
                            this);
    note->setObjectName(QStringLiteral("Label1"));
    note->setWordWrap(true);
    layout->addWidget(note);

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("gridFields"));
    // The labels must stand in the order of the Column enum, by which the cells are filled and
    // read.
    m_grid->setHorizontalHeaderLabels({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("应出勤天数"),
                                       QStringLiteral("实出勤天数"), QStringLiteral("缴费基数"),
                                       QStringLiteral("专项附加扣除"), QStringLiteral("六万减除")});
    m_grid->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_bbSave = new QPushButton(QStringLiteral("保存"), this);
    m_bbSave->setObjectName(QStringLiteral("bbSave"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("bbClose"));
    bottom->addWidget(m_bbSave);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect(m_bbSave, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Needs m_grid, so it comes after the controls are built. If the read fails, the dialog still
    // opens, with no rows.
    reload();
}

// The index in m_loaded serves as the grid row, since reload() fills both in one order and sorting
// is not turned on here.
int TFPayFields::rowOf(qint64 employeeId) const
{
    for (int i = 0; i < m_loaded.size(); ++i)
        if (m_loaded.at(i).employeeId == employeeId)
            return i;
    return -1;
}

// All reading is done before m_loaded or the grid is touched, so a failed read leaves the rows and
// typed entries as they were.
bool TFPayFields::reload()
{
    QSqlDatabase db = MainConnection();
    QString message;
    QHash<qint64, EmployeePayYear> fields;
    QHash<qint64, Attendance> attendance;
    if (!ReadEmployeePayYear(db, m_month.year(), fields, &message)
        || !ReadAttendance(db, m_month, attendance, &message)) {
        Prompter::instance().message(message, {}, Prompter::Icon::Warning);
        return false;
    }
    // The workers the pay run pays this month: still employed, or left during it.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The leaving date counts from the month's start up to, but not including, the next month's
    // start. A NULL Availability is taken as 0, so such a worker is listed when the leaving date
    // falls within the month.
    q.prepare(QStringLiteral("SELECT e.EmployeeID, e.EmployeeNo, e.Employee FROM TEmployee e"
                             " WHERE (COALESCE(e.Availability, 0) <> 0"
                             " OR (COALESCE(e.Availability, 0) = 0 AND e.DateOfOver >= ? AND e.DateOfOver < ?))")
              + (m_groupId > 0 ? QStringLiteral(" AND e.GroupID = ?") : QString())
              + QStringLiteral(" ORDER BY e.EmployeeNo, e.EmployeeID"));
    q.addBindValue(m_month.start().toString(Qt::ISODate));
    q.addBindValue(m_month.nextStart().toString(Qt::ISODate));
    // Same condition as for the third placeholder above; the values are bound in the order of the
    // question marks.
    if (m_groupId > 0)
        q.addBindValue(m_groupId);
    if (!q.exec()) {
        Prompter::instance().message(DatabaseErrorText(q.lastError()), {}, Prompter::Icon::Warning);
        return false;
    }
    QVector<Loaded> loaded;
    // Runs parallel to loaded, as Loaded has no field for the worker's number.
    QStringList numbers;
    while (q.next()) {
        Loaded l;
        l.employeeId = q.value(0).toLongLong();
        numbers << q.value(1).toString();
        l.name = q.value(2).toString();
        // Without an attendance record the day cells stay empty, which is distinct from a stored
        // 0, shown as "0".
        if (const auto a = attendance.constFind(l.employeeId); a != attendance.constEnd()) {
            l.due = daysText(a->dueTenths);
            l.worked = daysText(a->workedTenths);
        }
        if (const auto f = fields.constFind(l.employeeId); f != fields.constEnd()) {
            // The year's fields are indexed by month from 0: March reads element 2.
            const EmployeePayFields& now = (*f)[size_t(m_month.month() - 1)];
            l.siBase = moneyText(now.siBase);
            l.special = moneyText(now.specialDeduction);
            l.deduct60000 = now.deduct60000;
        }
        loaded << l;
    }
    m_loaded = loaded;
    m_grid->setRowCount(int(m_loaded.size()));
    for (int i = 0; i < m_loaded.size(); ++i) {
        const Loaded& l = m_loaded.at(i);
        // Number and name are locked because save() does not read them back.
        const auto fixed = [](const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            return item;
        };
        m_grid->setItem(i, ColNo, fixed(numbers.at(i)));
        m_grid->setItem(i, ColName, fixed(l.name));
        m_grid->setItem(i, ColDue, new QTableWidgetItem(l.due));
        m_grid->setItem(i, ColWorked, new QTableWidgetItem(l.worked));
        m_grid->setItem(i, ColSiBase, new QTableWidgetItem(l.siBase));
        m_grid->setItem(i, ColSpecial, new QTableWidgetItem(l.special));
        auto* check = new QTableWidgetItem;
        check->setFlags((check->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        check->setCheckState(l.deduct60000 ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(i, ColDeduct60000, check);
    }
    return true;
}

// True also comes back when there was nothing to store; the user is told so.
bool TFPayFields::save()
{
    QVector<AttendanceEntry> entries;
    // The int is the row in m_loaded, which gives the store loop both the worker's id and the name
    // for the message.
    QVector<QPair<int, EmployeePayChange>> changes;
    for (int i = 0; i < m_loaded.size(); ++i) {
        const Loaded& l = m_loaded.at(i);
        // The two day cells travel together: if due stays "22" and worked goes from "22" to
        // "21.5", both texts are handed over. In the entry, worked stands before due, the reverse
        // of the grid's columns.
        const QString due = cellText(m_grid, i, ColDue);
        const QString worked = cellText(m_grid, i, ColWorked);
        // Both days left empty: the month counts as fully worked, nothing to store.
        if ((due != l.due || worked != l.worked) && !(due.isEmpty() && worked.isEmpty()))
            entries.push_back({l.employeeId, worked, due, l.name});
        // Members left unset are those the user did not change. A cleared amount differs from its
        // loaded text, so it is set, to the empty text.
        EmployeePayChange change;
        if (const QString t = cellText(m_grid, i, ColSiBase); t != l.siBase)
            change.siBase = t;
        if (const QString t = cellText(m_grid, i, ColSpecial); t != l.special)
            change.specialDeduction = t;
        const QTableWidgetItem* check = m_grid->item(i, ColDeduct60000);
        if (const bool on = check && check->checkState() == Qt::Checked; on != l.deduct60000)
            change.deduct60000 = on ? QStringLiteral("1") : QStringLiteral("0");
        if (change.siBase || change.specialDeduction || change.deduct60000)
            changes.push_back({i, change});
    }
    Prompter& prompter = Prompter::instance();
    if (entries.isEmpty() && changes.isEmpty()) {
        prompter.message(QStringLiteral("没有修改，未作改动。"));
        return true;
    }
    QSqlDatabase db = MainConnection();
    QString message;
    // One save is one transaction: a refused row takes back every row stored before it.
    Savepoint tx(db, QStringLiteral("pw_pay_fields"));
    if (!tx.isActive()) {
        prompter.message(tx.error(), {}, Prompter::Icon::Warning);
        return false;
    }
    if (!entries.isEmpty() && !StoreAttendance(db, m_month, entries, &message)) {
        prompter.message(message, {}, Prompter::Icon::Warning);
        return false;
    }
    for (const auto& [row, change] : changes)
        if (!StoreEmployeePay(db, m_loaded.at(row).employeeId, change, m_month, &message)) {
            prompter.message(m_loaded.at(row).name + QStringLiteral("：") + message, {}, Prompter::Icon::Warning);
            return false;
        }
    if (!tx.commit()) {
        prompter.message(tx.error(), {}, Prompter::Icon::Warning);
        return false;
    }
    // Makes the stored values the new basis for comparison, so a second save finds no difference.
    // Its result is not passed on, since the commit has already gone through.
    reload();
    return true;
}

}  // namespace pw
