/*
 * Describes the pay grid and the stored pay row, loads captions, signs and visibility for the
 * numbered columns, and does the money arithmetic. Amounts pass through one conversion to whole
 * fen, so display rounding, the net pay and the check before a save agree on what an amount is
 * worth. A caller fills a setup first, from the database or from the defaults, then hands its
 * signs to the net pay and its captions to the save check. The database is read here in one place
 * and never written.
 */
#include "payroll/rules/PaySheet.h"

#include "store/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace pw {

namespace {

// Captions and fields arrive as UTF-8 bytes, so they are decoded with fromUtf8. The display format
// is set for money columns and stays empty for the others.
PaySheetColumn column(const char* field, const char* caption, int width, bool money = false, bool centred = false)
{
    PaySheetColumn c;
    c.field = QString::fromUtf8(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.money = money;
    if (money)
        c.displayFormat = kMoneyFormat;
    c.centred = centred;
    return c;
}

// An amount in whole fen, rounded as RoundToFen rounds.
qint64 fen(double amount)
{
    // The clamp stays under the qint64 limit of about 9.22e18, because converting a larger double
    // is undefined. Below the threshold, 1.005 becomes 1005000, then 100.5, and llround gives 101
    // fen.
    if (std::abs(amount) >= 1e13)  // beyond any wage: kept in range, no finer rounding needed
        return qint64(std::clamp(amount * 100.0, -9e18, 9e18));
    // Rounded to 1/10000 fen first: the binary form of 1.005 lies just below it, the amount typed does not.
    return qint64(std::llround(std::round(amount * 1e6) / 1e4));
}

// 12.345, not 12.34 nor its binary neighbour.
bool finerThanFen(double amount)
{
    // Compares the amount with its own rounding: 12.345 gives 1234.5 against 1235 and is finer,
    // 12.34 gives 1234 against 1234 and is not. The tolerance grows with the amount because binary
    // error does too.
    return std::abs(amount * 100.0 - double(fen(amount))) > 1e-6 * std::max(1.0, std::abs(amount));
}

bool isEmptyValue(const QVariant& v)
{
    // A text of blanks counts as empty, a stored 0 does not.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// A number of a cell; false when it is not one. Empty values are the caller's business.
bool readAmount(const QVariant& v, double* out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text such as "nan" or "inf" converts successfully, so finiteness is tested separately before
    // the value can reach the fen conversion.
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

bool readFlag(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        // toInt gives 0 for text it cannot parse, so unknown words read as false.
        return t == QLatin1String("true") || t == QLatin1String("yes") || (t.toInt() != 0);
    }
    return v.toLongLong() != 0;
}

}  // namespace

const QVector<PaySheetColumn>& PaySheetColumns()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QVector<PaySheetColumn> columns = [] {
        QVector<PaySheetColumn> c;
        c << column("EmployeeNo", "序号", 4) << column("Employee", "姓名", 6) << column("GroupName", "部门", 10)
          << column("Jobs", "工种", 10) << column("EmpType", "类别", 10);
        PaySheetColumn bank = column("Bank", "开户行", 65);
        bank.widthInPixels = true;
        // 帐号 holds a 19-digit card number whole.
        c << bank << column("AccountNo", "帐号", 20) << column("Account", "开户名", 6)
          << column("DateOfHire", "入职时间", 10) << column("DateOfOver", "离职时间", 10)
          << column("dimissionType", "离职方式", 4) << column("Salary", "基本工资", 8, true);
        // The piece-rate wage comes from the month's piece work; it is changed there, not on the sheet.
        PaySheetColumn pay = column("Pay", "计件工资", 8, true, true);
        pay.computed = true;
        c << pay;
        for (int k = 1; k <= kPayColumnCount; ++k) {
            // Width stays 0, which leaves these columns at the grid's default.
            PaySheetColumn p;
            p.field = QString::number(k);
            p.caption = p.field;
            p.payColumn = k;
            p.money = true;
            p.displayFormat = kMoneyFormat;
            c << p;
        }
        PaySheetColumn truePay = column("TruePay", "实发工资", 8, true);
        truePay.stored = false;
        truePay.computed = true;
        c << truePay << column("Memo", "备注", 10) << column("Signature", "签名", 10);
        return c;
    }();
    return columns;
}

const QStringList& PayTableColumns()
{
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("EmployeeNo"), QStringLiteral("Employee"),      QStringLiteral("GroupName"),
                      QStringLiteral("Jobs"),       QStringLiteral("EmpType"),       QStringLiteral("Bank"),
                      QStringLiteral("AccountNo"),  QStringLiteral("Account"),       QStringLiteral("DateOfHire"),
                      QStringLiteral("DateOfOver"), QStringLiteral("dimissionType"), QStringLiteral("Salary"),
                      QStringLiteral("Pay")};
        // These names are bare digits; SQL built from them must quote them, or "1" is read as the
        // number 1.
        for (int k = 1; k <= kPayColumnCount; ++k)
            c << QString::number(k);
        c << QStringLiteral("Memo") << QStringLiteral("Signature") << QStringLiteral("YearMonth")
          << QStringLiteral("GroupID") << QStringLiteral("EmployeeID");
        return c;
    }();
    return columns;
}

PayColumnSetup PayColumnSetup::initial()
{
    PayColumnSetup s;
    for (int k = 0; k < kPayColumnCount; ++k) {
        s.captions[k] = QString::number(k + 1);
        s.columnSign[k] = 0;
        s.visible[k] = true;
    }
    return s;
}

bool ApplyColumnSetup(QSqlDatabase db, PayColumnSetup& setup, QString* message)
{
    // Cleared first so that callers can tell the outcomes apart: false with no text means TTitle
    // has no row, false with text a failed read, and true with text a warning about signs.
    if (message)
        message->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM TTitle ORDER BY ID LIMIT 1"))) {
        if (message)
            *message = DatabaseErrorText(q.lastError());
        return false;
    }
    if (!q.next())
        return false;
    const QSqlRecord rec = q.record();
    QStringList badSigns;
    for (int k = 1; k <= kPayColumnCount; ++k) {
        const int i = k - 1;
        // Column 3, for example, takes its caption from "3", its sign from "33" and its visibility
        // from "63".
        setup.captions[i] = q.value(rec.indexOf(QString::number(k))).toString();

        const QVariant sign = q.value(rec.indexOf(QString::number(k + 30)));
        int s = 0;
        if (!isEmptyValue(sign)) {
            double d = 0;
            if (readAmount(sign, &d) && (d == -1 || d == 0 || d == 1))
                s = int(d);
            else
                badSigns << QStringLiteral("%1（%2）").arg(k).arg(sign.toString());
        }
        setup.columnSign[i] = s;
        setup.visible[i] = readFlag(q.value(rec.indexOf(QString::number(k + 60))));
    }
    if (!badSigns.isEmpty() && message) {
        *message = QStringLiteral("工资列 %1 的计算方式无效（只能是 1 加、-1 减、0 不计算），这些列按 0 不计算。")
                       .arg(badSigns.join(QStringLiteral("、")));
    }
    return true;
}

void DefaultColumnSetup(PayColumnSetup& setup)
{
    static const char* const captions[4] = {"杂工", "奖金", "扣电费", "厂牌"};
    static const int signs[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        setup.captions[i] = QString::fromUtf8(captions[i]);
        setup.columnSign[i] = signs[i];
        setup.visible[i] = true;
    }
    // Captions of columns 5 to 10 are left as the caller had them.
    for (int i = 4; i < 10; ++i) {
        setup.columnSign[i] = 0;
        setup.visible[i] = false;
    }
}

double RoundToFen(double amount)
{
    if (!std::isfinite(amount) || std::abs(amount) >= 1e13)
        return amount;
    return double(fen(amount)) / 100.0;
}

// Example: salary 3000, pay 1200.505, column 1 of 50 with sign 1 and column 3 of 20.5 with sign -1
// give 300000 + 120051 + 5000 - 2050 = 423001 fen, returned as 4230.01.
double TruePay(const QVariant& salary, const QVariant& pay, const PayAmounts& amounts, const ColumnSign& columnSign)
{
    qint64 t = 0;
    double v = 0;
    const auto result = [&t] { return double(t) / 100.0; };
    if (!isEmptyValue(salary)) {
        if (!readAmount(salary, &v))
            return result();
        t = fen(v);
    }
    if (!isEmptyValue(pay)) {
        if (!readAmount(pay, &v))
            return result();
        t += fen(v);
    }
    for (int i = 0; i < kPayColumnCount; ++i) {
        double a = 0;
        // Readability is tested before the sign is applied, so text in a column with sign 0 still
        // ends the sum.
        if (!isEmptyValue(amounts[i]) && !readAmount(amounts[i], &a))
            return result();
        t += fen(a) * columnSign[i];
    }
    return result();
}

bool PreparePayAmountsForSave(PayAmounts& amounts, const PayColumnSetup& setup, QString* message)
{
    for (int i = 0; i < kPayColumnCount; ++i) {
        double d = 0;
        if (!isEmptyValue(amounts[i]) && !readAmount(amounts[i], &d)) {
            if (message)
                *message = QStringLiteral("“%1”必须是数字!").arg(setup.captions[i]);
            return false;
        }
        // Wages are paid in fen: a third decimal would be paid rounded while the cell shows it.
        if (!isEmptyValue(amounts[i]) && finerThanFen(d)) {
            if (message)
                *message = QStringLiteral("“%1”的金额只能精确到分（最多两位小数）。").arg(setup.captions[i]);
            return false;
        }
    }
    // Filling waits until every amount has passed, so a refused save leaves the caller's amounts
    // untouched.
    for (int i = 0; i < kPayColumnCount; ++i) {
        if (isEmptyValue(amounts[i]))
            amounts[i] = 0.0;
    }
    return true;
}

}  // namespace pw
