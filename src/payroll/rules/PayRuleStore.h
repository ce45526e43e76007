#pragma once
// Where the pay rules keep what the office sets: the rule of each pay column and the marks of typed columns
// (TPayRule), the dated settings (TPaySetting), each worker's dated pay fields (TEmployeePay) and attendance
// (TAttendance). Every value is checked before anything is written; a refused value stores nothing and says why.
// No widgets.
#include "payroll/rules/PayRules.h"
#include "payroll/rules/PaySheet.h"
#include "store/YearMonth.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

namespace pw {

// What a pay column holds. Typed is what every column is until the office gives it a rule.
// Shares is the four shares in one column, for an office that shows them so.
enum class PayRule {
    Typed,
    MinimumTopUp,
    OvertimePremium,
    Pension,
    Medical,
    Unemployment,
    HousingFund,
    IncomeTax,
    Damages,
    Shares
};
constexpr int kPayRuleCount = 10;
QString PayRuleName(PayRule rule);     // "typed", "minimum-topup", …
QString PayRuleCaption(PayRule rule);  // "手工录入", "保底工资补差", …
std::optional<PayRule> PayRuleFromName(const QString& name);
QStringList PayRuleNames();

// The marks a typed column carries for the rules.
enum class PayMark { Income, Earnings, Damages, TaxDeduction };
QString PayMarkName(PayMark mark);  // "income", "earnings", "damages", "tax-deduction"
std::optional<PayMark> PayMarkFromName(const QString& name);

struct PayColumnRule {
    PayRule rule = PayRule::Typed;
    bool income = false;        // counted as income for tax
    bool earnings = false;      // counted as earnings for the minimum wage
    bool damages = false;       // damages (赔偿/罚款) the cap applies to
    bool taxDeduction = false;  // deducted from taxable income
    bool operator==(const PayColumnRule&) const = default;
};
using PayColumnRules = std::array<PayColumnRule, kPayColumnCount>;  // index 0 is pay column 1

// The columns as stored; a column without a row is typed and unmarked. false and *message when unreadable.
bool ReadPayColumnRules(QSqlDatabase db, PayColumnRules& rules, QString* message);
// Which rules have a column.
PayRulesOn RulesOn(const PayColumnRules& rules);
// The sign a rule column takes in the net pay: 1 for the top-up, the premium and the damages given back, -1 for
// the shares and the tax, 0 for typed.
int RuleColumnSign(PayRule rule);

// Gives pay column `column` (1..30) a rule; a rule other than typed may be given to one column only, and a column
// computed by a rule cannot be marked (its amount is the rule's). The column's title in TTitle becomes the rule's
// caption, its sign the rule's and it is shown (the office may rename it); back to typed, TTitle stays as it is.
// false and *message, nothing stored, otherwise.
bool StorePayColumnRule(QSqlDatabase db, int column, PayRule rule, QString* message);
bool StorePayColumnMark(QSqlDatabase db, int column, PayMark mark, bool on, QString* message);

// The dated settings by their names in the command line.
enum class PaySettingKind { Money, Flag, Fraction, Multiple };
struct PaySettingInfo {
    QString name;  // "minimum-wage"
    QString caption;
    PaySettingKind kind;
};
const QVector<PaySettingInfo>& PaySettingInfos();
const PaySettingInfo* FindPaySetting(const QString& name);

// Checks a value typed for a setting: nullopt and *message when refused (text, a negative amount, a share over 1,
// a multiple under 1, more places than the kind keeps). Money comes back in fen, shares and multiples in ppm,
// flags as 0 or 1.
std::optional<qint64> CheckPaySettingValue(const PaySettingInfo& setting, const QString& text, QString* message);
// Stores the value in force from `from` on (replacing the value the same month had). A closed month is refused
// (as for StoreEmployeePay and StoreAttendance): what it paid stays as it was paid.
bool StorePaySetting(QSqlDatabase db, const QString& name, const QString& value, const YearMonth& from,
                     QString* message);

struct PaySettingRow {
    QString name;
    QString fromMonth;  // "2027-03"
    QString value;      // as the command takes it: "2690", "0.08", "1"
};
// Every stored setting, by name and month.
bool ListPaySettings(QSqlDatabase db, QVector<PaySettingRow>& rows, QString* message);
// The settings in force in the month (each the row of its name with the latest month not after it).
bool ReadPaySettings(QSqlDatabase db, const YearMonth& month, PayRuleSettings& settings, QString* message);

// A worker's dated pay fields as typed; a field not given keeps what was in force.
struct EmployeePayChange {
    std::optional<QString> siBase;
    std::optional<QString> specialDeduction;
    std::optional<QString> deduct60000;  // "0" or "1"
};
bool StoreEmployeePay(QSqlDatabase db, qint64 employeeId, const EmployeePayChange& change, const YearMonth& from,
                      QString* message);

// A worker's fields in force, month by month of one year.
struct EmployeePayFields {
    Fen siBase = 0;
    Fen specialDeduction = 0;
    bool deduct60000 = false;
};
// For every worker with stored fields: the fields in force in each month of the year (index 0 is January).
using EmployeePayYear = std::array<EmployeePayFields, 12>;
bool ReadEmployeePayYear(QSqlDatabase db, int year, QHash<qint64, EmployeePayYear>& fields, QString* message);

// Days as typed ("21.5"), in tenths of a day; nullopt for text, a negative number, more than one place or more
// than 31 days.
std::optional<int> DaysFromText(const QString& text);

struct AttendanceEntry {
    qint64 employeeId = 0;
    QString worked;  // as typed
    QString due;
    QString where;  // for messages: "第 3 行" of a workbook, empty for one typed entry
};
// Stores the month's attendance of the workers given, all or nothing: an unknown worker, days that are not a
// number, days due of 0 or days worked over days due refuses every entry, naming the first bad one.
bool StoreAttendance(QSqlDatabase db, const YearMonth& month, const QVector<AttendanceEntry>& entries,
                     QString* message);
struct Attendance {
    int workedTenths = 0;
    int dueTenths = 0;
};
bool ReadAttendance(QSqlDatabase db, const YearMonth& month, QHash<qint64, Attendance>& attendance, QString* message);

}  // namespace pw
