/*
 * Keeps the pay rules' configuration in the database: which rule or marks each pay column has, the
 * dated rule settings, the workers' dated pay fields and the monthly attendance. A writer checks
 * its input, opens a savepoint, updates the row by its key, inserts it when the update met none,
 * and commits last. The three kinds of data that belong to a month are refused for a closed month.
 * Readers reset their output first and turn the stored REAL values back into whole fen, parts per
 * million or tenths of a day, the units the rules compute in. Settings and workers' fields hold
 * from their month on until a later row replaces them, so reading a month means finding what was
 * in force then.
 */
#include "payroll/rules/PayRuleStore.h"

#include "payroll/rules/PayTitles.h"
#include "store/ClosedMonths.h"
#include "store/DatabaseError.h"
#include "store/Savepoint.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace pw {

namespace {

// Returns false in every case, so a caller can set the message and leave in one statement; a null
// message is allowed and drops the text.
bool fail(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

// The error is read from the query itself, so q must be the one that just failed and must not have
// been run again since.
bool failQuery(QString* message, const QSqlQuery& q)
{
    return fail(message, DatabaseErrorText(q.lastError()));
}

// Binds params to the question marks in order, so a list must follow its statement from left to
// right. On success the query stays open for the caller to step through or to ask for its affected
// rows; on failure the database's text is already in *message and the caller just returns false.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& params, QString* message)
{
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    return q.exec() || failQuery(message, q);
}

// Indexed by the integer value of PayRule, so the order here must be the order of the enum. The
// names are also what TPayRule stores in RuleName: after a change of spelling, rows already stored
// would no longer be recognised and their columns would read as typed.
const char* const kRuleNames[kPayRuleCount] = {"typed",   "minimum-topup", "overtime-premium", "pension",
                                               "medical", "unemployment",  "housing-fund",     "income-tax",
                                               "damages", "shares"};

// The amounts are kept as REAL; the values a command takes have at most six places, which a double holds.
qint64 ppmFromStored(const QVariant& v)
{
    // Rounds instead of cutting off, because a decimal fraction is seldom exact in a double and
    // the product can land just below the whole number. A stored 0.08 must give 80000 parts per
    // million, not 79999.
    return qint64(std::llround(v.toDouble() * double(kPpmOne)));
}

// The return value tells whether the query ran, *exists whether the worker is there. After a false
// return *exists has not been set, so test the return value first.
bool employeeExists(QSqlDatabase db, qint64 id, bool* exists, QString* message)
{
    QSqlQuery q(db);
    if (!exec(q, QStringLiteral("SELECT 1 FROM TEmployee WHERE EmployeeID = ?"), {id}, message))
        return false;
    *exists = q.next();
    return true;
}

// A money text for a worker's field: fen, or nullopt and *message.
std::optional<Fen> checkMoney(const QString& caption, const QString& text, QString* message)
{
    // The setting's name can stay empty because CheckPaySettingValue reads just the caption, for
    // its messages, and the kind. The worker's fields thus get the same limits and wording as the
    // money settings.
    PaySettingInfo info{QString(), caption, PaySettingKind::Money};
    return CheckPaySettingValue(info, text, message);
}

}  // namespace

QString PayRuleName(PayRule rule)
{
    return QString::fromLatin1(kRuleNames[int(rule)]);
}

// Besides the refusal messages, this text becomes the column's title on the pay sheet when
// StorePayColumnRule gives the column its rule. Typed, which leaves the switch, gets the caption
// after it.
QString PayRuleCaption(PayRule rule)
{
    switch (rule) {
    case PayRule::MinimumTopUp:
        return QStringLiteral("保底工资补差");
    case PayRule::OvertimePremium:
        return QStringLiteral("加班工资");
    case PayRule::Pension:
        return QStringLiteral("养老保险");
    case PayRule::Medical:
        return QStringLiteral("医疗保险");
    case PayRule::Unemployment:
        return QStringLiteral("失业保险");
    case PayRule::HousingFund:
        return QStringLiteral("住房公积金");
    case PayRule::IncomeTax:
        return QStringLiteral("个人所得税");
    case PayRule::Damages:
        return QStringLiteral("超限扣款退回");
    case PayRule::Shares:
        return QStringLiteral("社保公积金");
    case PayRule::Typed:
        break;
    }
    return QStringLiteral("手工录入");
}

// Case and surrounding blanks do not matter. An unknown name gives nullopt rather than Typed, so
// that a caller can tell a wrong name from a wish for a typed column; ReadPayColumnRules makes
// Typed of it by its own choice.
std::optional<PayRule> PayRuleFromName(const QString& name)
{
    for (int i = 0; i < kPayRuleCount; ++i)
        if (name.trimmed().compare(QLatin1String(kRuleNames[i]), Qt::CaseInsensitive) == 0)
            return PayRule(i);
    return std::nullopt;
}

QStringList PayRuleNames()
{
    QStringList names;
    for (const char* n : kRuleNames)
        names << QString::fromLatin1(n);
    return names;
}

QString PayMarkName(PayMark mark)
{
    switch (mark) {
    case PayMark::Earnings:
        return QStringLiteral("earnings");
    case PayMark::Damages:
        return QStringLiteral("damages");
    case PayMark::TaxDeduction:
        return QStringLiteral("tax-deduction");
    case PayMark::Income:
        break;
    }
    return QStringLiteral("income");
}

std::optional<PayMark> PayMarkFromName(const QString& name)
{
    // Compares with PayMarkName so that the spellings stand in one place. A new mark has to be
    // added to this list as well, or its name is not recognised.
    for (PayMark m : {PayMark::Income, PayMark::Earnings, PayMark::Damages, PayMark::TaxDeduction})
        if (name.trimmed().compare(PayMarkName(m), Qt::CaseInsensitive) == 0)
            return m;
    return std::nullopt;
}

// Columns without a row keep the defaults of PayColumnRules. The table counts columns from 1 and
// the array from 0, so pay column 5 is rules[4]; a row whose number is outside the sheet is
// skipped before it can index past the array.
bool ReadPayColumnRules(QSqlDatabase db, PayColumnRules& rules, QString* message)
{
    rules = PayColumnRules();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!exec(q,
              QStringLiteral("SELECT PayColumn, RuleName, Income, Earnings, Damages, TaxDeduction FROM TPayRule"
                             " ORDER BY PayColumn"),
              {}, message))
        return false;
    while (q.next()) {
        const int column = q.value(0).toInt();
        if (column < 1 || column > kPayColumnCount)
            continue;
        PayColumnRule& r = rules[size_t(column - 1)];
        // A rule name this program does not know (of a later one) leaves the column typed: it is not recomputed.
        r.rule = PayRuleFromName(q.value(1).toString()).value_or(PayRule::Typed);
        r.income = q.value(2).toInt() != 0;
        r.earnings = q.value(3).toInt() != 0;
        r.damages = q.value(4).toInt() != 0;
        r.taxDeduction = q.value(5).toInt() != 0;
    }
    return true;
}

// Reduces the columns to the set of rules the month's computation has to run. It does not matter
// which column holds a rule, and the marks play no part here.
PayRulesOn RulesOn(const PayColumnRules& rules)
{
    PayRulesOn on;
    for (const PayColumnRule& r : rules) {
        switch (r.rule) {
        case PayRule::MinimumTopUp:
            on.minimumTopUp = true;
            break;
        case PayRule::OvertimePremium:
            on.overtimePremium = true;
            break;
        case PayRule::Pension:
            on.pension = true;
            break;
        case PayRule::Medical:
            on.medical = true;
            break;
        case PayRule::Unemployment:
            on.unemployment = true;
            break;
        case PayRule::HousingFund:
            on.housingFund = true;
            break;
        case PayRule::IncomeTax:
            on.incomeTax = true;
            break;
        case PayRule::Damages:
            on.damages = true;
            break;
        case PayRule::Shares:
            // The combined column stands for all four shares, so each is switched on although none
            // has a column of its own.
            on.pension = on.medical = on.unemployment = on.housingFund = true;
            break;
        case PayRule::Typed:
            break;
        }
    }
    return on;
}

namespace {

// Writes one column's row as given; the caller holds the transaction.
bool writeColumnRule(QSqlDatabase db, int column, const PayColumnRule& r, QString* message)
{
    QSqlQuery q(db);
    // One list serves both statements, which is why the INSERT names PayColumn last: the column
    // number is the WHERE value of the UPDATE and the last value of the INSERT. A new field must
    // go in at the same place in the list and in both statements.
    const QVariantList values{PayRuleName(r.rule), int(r.income),       int(r.earnings),
                              int(r.damages),      int(r.taxDeduction), column};
    if (!exec(q,
              QStringLiteral("UPDATE TPayRule SET RuleName = ?, Income = ?, Earnings = ?, Damages = ?,"
                             " TaxDeduction = ? WHERE PayColumn = ?"),
              values, message))
        return false;
    if (q.numRowsAffected() > 0)
        return true;
    QSqlQuery ins(db);
    return exec(ins,
                QStringLiteral("INSERT INTO TPayRule (RuleName, Income, Earnings, Damages, TaxDeduction, PayColumn)"
                               " VALUES (?, ?, ?, ?, ?, ?)"),
                values, message);
}

bool checkColumn(int column, QString* message)
{
    if (column >= 1 && column <= kPayColumnCount)
        return true;
    return fail(message, QStringLiteral("工资项目列号必须是 1 到 %1 的整数：%2").arg(kPayColumnCount).arg(column));
}

}  // namespace

// RuleColumnAmount gives amounts without regard to direction, and this sign decides whether the
// column adds to the pay or takes from it. Damages is on the adding side although it concerns a
// deduction: its column gives back the part of the claimed damages that goes over the limit. Typed
// has no sign of its own and gives 0.
int RuleColumnSign(PayRule rule)
{
    switch (rule) {
    case PayRule::MinimumTopUp:
    case PayRule::OvertimePremium:
    case PayRule::Damages:
        return 1;
    case PayRule::Pension:
    case PayRule::Medical:
    case PayRule::Unemployment:
    case PayRule::HousingFund:
    case PayRule::IncomeTax:
    case PayRule::Shares:
        return -1;
    case PayRule::Typed:
        break;
    }
    return 0;
}

// Gives a column a rule, or makes it typed again. The conflicts with other columns are checked
// inside the savepoint, on the rules as they stand there, before anything is written; then the
// rule row and the column's title and sign are stored together, so that a rule is not left with
// the wrong sign. Going back to Typed leaves title and sign as they are.
bool StorePayColumnRule(QSqlDatabase db, int column, PayRule rule, QString* message)
{
    if (!checkColumn(column, message))
        return false;
    Savepoint tx(db, QStringLiteral("pw_pay_rule"));
    if (!tx.isActive())
        return fail(message, tx.error());
    PayColumnRules rules;
    if (!ReadPayColumnRules(db, rules, message))
        return false;
    if (rule != PayRule::Typed) {
        // The shares in one column and one of them in its own would take that share twice.
        const auto isShare = [](PayRule r) {
            return r == PayRule::Pension || r == PayRule::Medical || r == PayRule::Unemployment
                   || r == PayRule::HousingFund;
        };
        for (int k = 1; k <= kPayColumnCount; ++k) {
            const PayRule other = rules[size_t(k - 1)].rule;
            // Tested in both directions, as either kind may have come first: with Shares on column
            // 12, asking for Pension on column 14 is refused and the message names column 12. The
            // column being changed is left out, so it can itself go from Shares to Pension.
            if (k != column
                && ((rule == PayRule::Shares && isShare(other)) || (isShare(rule) && other == PayRule::Shares)))
                return fail(message, QStringLiteral("第 %1 列已经按“%2”计算：社保公积金合计一列和分项各列只能用一种，"
                                                    "未作改动。")
                                         .arg(k)
                                         .arg(PayRuleCaption(other)));
        }
        // The amount depends on the rule and not on the column, so two columns with the same rule
        // would each hold the full amount and the pay would count it twice.
        for (int k = 1; k <= kPayColumnCount; ++k)
            if (k != column && rules[size_t(k - 1)].rule == rule)
                return fail(message, QStringLiteral("第 %1 列已经按“%2”计算，一个规则只能用一列，未作改动。")
                                         .arg(k)
                                         .arg(PayRuleCaption(rule)));
    }
    PayColumnRule r = rules[size_t(column - 1)];
    r.rule = rule;
    // Marks say how a typed amount enters the rules and are not read for a rule column. Cleared
    // here, they do not come back into force unnoticed when the column is made typed again.
    if (rule != PayRule::Typed)
        r.income = r.earnings = r.damages = r.taxDeduction = false;
    if (!writeColumnRule(db, column, r, message))
        return false;
    if (rule != PayRule::Typed) {
        // A tax added to the pay or a top-up taken off it would be paid as it is shown: the sign is the rule's.
        PayTitles before;
        bool exists = false;
        if (!ReadPayTitles(db, before, &exists, message))
            return false;
        // A copy of all the titles with one entry changed, so the other columns are handed back
        // just as they were read.
        PayTitles after = before;
        PayTitle& t = after[size_t(column - 1)];
        t.title = PayRuleCaption(rule);
        t.sign = RuleColumnSign(rule);
        t.shown = true;
        if (!StorePayTitles(db, before, after, message))
            return false;
    }
    return tx.commit() || fail(message, tx.error());
}

// Switches one mark and leaves the column's other marks and rule alone, so a column can carry
// several marks. What a mark does depends on the column's sign when the sheet is computed: income
// and earnings count on a column that adds to the pay, damages and tax deduction on one that takes
// from it. An income mark on a subtracting column therefore has no effect.
bool StorePayColumnMark(QSqlDatabase db, int column, PayMark mark, bool on, QString* message)
{
    if (!checkColumn(column, message))
        return false;
    Savepoint tx(db, QStringLiteral("pw_pay_mark"));
    if (!tx.isActive())
        return fail(message, tx.error());
    PayColumnRules rules;
    if (!ReadPayColumnRules(db, rules, message))
        return false;
    PayColumnRule r = rules[size_t(column - 1)];
    // Only switching on is refused for a rule column; switching off stays possible, so a mark
    // found in such a row can still be removed.
    if (r.rule != PayRule::Typed && on)
        return fail(
            message,
            QStringLiteral("第 %1 列按“%2”计算，不能再标记，未作改动。").arg(column).arg(PayRuleCaption(r.rule)));
    switch (mark) {
    case PayMark::Income:
        r.income = on;
        break;
    case PayMark::Earnings:
        r.earnings = on;
        break;
    case PayMark::Damages:
        r.damages = on;
        break;
    case PayMark::TaxDeduction:
        r.taxDeduction = on;
        break;
    }
    if (!writeColumnRule(db, column, r, message))
        return false;
    return tx.commit() || fail(message, tx.error());
}

// The one list of settings that can be stored. The kind fixes how a value is checked, kept and
// shown. A new entry also needs its branch in ReadPaySettings, which compares lower-cased names,
// so the name here must be in lower case. The list is static and const, which keeps the pointers
// from FindPaySetting valid for the life of the program.
const QVector<PaySettingInfo>& PaySettingInfos()
{
    static const QVector<PaySettingInfo> infos{
        {QStringLiteral("minimum-wage"), QStringLiteral("月最低工资标准"), PaySettingKind::Money},
        {QStringLiteral("minimum-after-insurance"), QStringLiteral("扣除个人社保公积金后比较最低工资"),
         PaySettingKind::Flag},
        {QStringLiteral("si-base-floor"), QStringLiteral("缴费基数下限"), PaySettingKind::Money},
        {QStringLiteral("si-base-cap"), QStringLiteral("缴费基数上限"), PaySettingKind::Money},
        {QStringLiteral("pension-rate"), QStringLiteral("养老保险个人比例"), PaySettingKind::Fraction},
        {QStringLiteral("medical-rate"), QStringLiteral("医疗保险个人比例"), PaySettingKind::Fraction},
        {QStringLiteral("unemployment-rate"), QStringLiteral("失业保险个人比例"), PaySettingKind::Fraction},
        {QStringLiteral("housing-fund-rate"), QStringLiteral("住房公积金个人比例"), PaySettingKind::Fraction},
        {QStringLiteral("overtime-extended"), QStringLiteral("延长工作时间工资倍数"), PaySettingKind::Multiple},
        {QStringLiteral("overtime-restday"), QStringLiteral("休息日加班工资倍数"), PaySettingKind::Multiple},
        {QStringLiteral("overtime-holiday"), QStringLiteral("法定节假日加班工资倍数"), PaySettingKind::Multiple},
        {QStringLiteral("damages-cap"), QStringLiteral("扣款占当月工资的上限比例"), PaySettingKind::Fraction},
        {QStringLiteral("employer-pension-rate"), QStringLiteral("养老保险单位比例"), PaySettingKind::Fraction},
        {QStringLiteral("employer-medical-rate"), QStringLiteral("医疗保险单位比例"), PaySettingKind::Fraction},
        {QStringLiteral("employer-unemployment-rate"), QStringLiteral("失业保险单位比例"), PaySettingKind::Fraction},
        {QStringLiteral("employer-housing-fund-rate"), QStringLiteral("住房公积金单位比例"), PaySettingKind::Fraction},
    };
    return infos;
}

// The pointer leads into the static list and must not be deleted; null means the name is unknown.
// Its name field has the list's spelling, which the callers use in place of the text they were
// given.
const PaySettingInfo* FindPaySetting(const QString& name)
{
    for (const PaySettingInfo& i : PaySettingInfos())
        if (i.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

// Turns a typed text into the whole number for its kind: fen for Money, 0 or 1 for Flag, parts per
// million for Fraction and Multiple. "0.08" as a Fraction gives 80000 and "1.5" as a Multiple
// gives 1500000. The caller has to know the kind to read the result. On nullopt the message names
// the setting by its caption.
std::optional<qint64> CheckPaySettingValue(const PaySettingInfo& setting, const QString& text, QString* message)
{
    const QString t = text.trimmed();
    bool isNumber = false;
    const double v = t.toDouble(&isNumber);
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?$"));
    if (!isNumber || !plain.match(t).hasMatch() || !std::isfinite(v)) {
        fail(message, QStringLiteral("%1 必须是数字，“%2”不是，未作改动。").arg(setting.caption, text));
        return std::nullopt;
    }
    if (v < 0) {
        fail(message, QStringLiteral("%1 不能为负数：%2，未作改动。").arg(setting.caption, t));
        return std::nullopt;
    }
    switch (setting.kind) {
    case PaySettingKind::Money: {
        const std::optional<Fen> fen = FenFromText(t);
        // The limit of 100,000,000 yuan is itself accepted. fail does not leave the function here,
        // so the return below repeats the test to give nullopt for both a text that is no amount
        // and one over the limit.
        if (!fen || *fen > Fen(100000000) * kFenPerYuan)
            fail(message, QStringLiteral("%1 是金额，最多两位小数：%2，未作改动。").arg(setting.caption, t));
        return fen && *fen <= Fen(100000000) * kFenPerYuan ? std::optional<qint64>(*fen) : std::nullopt;
    }
    case PaySettingKind::Flag:
        // Compared as text and not as a number, so "1.0" and "01" are refused although they are
        // numerically 1.
        if (t != QLatin1String("0") && t != QLatin1String("1")) {
            fail(message, QStringLiteral("%1 只能是 0（否）或 1（是）：%2，未作改动。").arg(setting.caption, t));
            return std::nullopt;
        }
        return t == QLatin1String("1") ? 1 : 0;
    case PaySettingKind::Fraction:
    case PaySettingKind::Multiple: {
        const std::optional<Ppm> ppm = PpmFromText(t);
        if (!ppm) {
            fail(message, QStringLiteral("%1 最多六位小数：%2，未作改动。").arg(setting.caption, t));
            return std::nullopt;
        }
        // Catches a percentage typed as a whole number: 8 meant as 8% is refused. Exactly 1, which
        // is 100%, passes, so a typed 1 is not caught.
        if (setting.kind == PaySettingKind::Fraction && *ppm > kPpmOne) {
            fail(message,
                 QStringLiteral("%1 是比例（如 0.08 即 8%），不能大于 1：%2，未作改动。").arg(setting.caption, t));
            return std::nullopt;
        }
        // 0 turns the premium of the kind off; otherwise the whole rate, at least the normal pay.
        if (setting.kind == PaySettingKind::Multiple && *ppm != 0 && (*ppm < kPpmOne || *ppm > 10 * kPpmOne)) {
            fail(message, QStringLiteral("%1 是工资的倍数（如 1.5 即 150%），须在 1 到 10 之间（0 为不计）：%2，"
                                         "未作改动。")
                              .arg(setting.caption, t));
            return std::nullopt;
        }
        return *ppm;
    }
    }
    return std::nullopt;
}

// Stores the value in force from a month on. Name and value are checked before the savepoint is
// opened, so wrong input does not touch the database. Another month gets a row of its own, and the
// months before it keep the value they had; the same month again overwrites its row.
bool StorePaySetting(QSqlDatabase db, const QString& name, const QString& value, const YearMonth& from,
                     QString* message)
{
    const PaySettingInfo* info = FindPaySetting(name);
    if (!info) {
        QStringList names;
        for (const PaySettingInfo& i : PaySettingInfos())
            names << i.name;
        return fail(
            message,
            QStringLiteral("没有名为“%1”的工资规则设置，可用的有：%2。").arg(name, names.join(QStringLiteral("、"))));
    }
    const std::optional<qint64> checked = CheckPaySettingValue(*info, value, message);
    if (!checked)
        return false;
    // Stored in the unit a person writes, yuan or a plain fraction, not in the checked whole
    // number: 249050 fen becomes 2490.5 and 80000 parts per million becomes 0.08. ReadPaySettings
    // and storedValueText undo exactly this conversion, so all three have to change together.
    const double stored = info->kind == PaySettingKind::Money  ? AmountFromFen(*checked)
                          : info->kind == PaySettingKind::Flag ? double(*checked)
                                                               : double(*checked) / double(kPpmOne);
    Savepoint tx(db, QStringLiteral("pw_pay_setting"));
    if (!tx.isActive())
        return fail(message, tx.error());
    // A setting from a closed month on would make that month's sheet computed again differ from what was paid.
    if (RefuseIfClosed(db, from, message))
        return false;
    QSqlQuery q(db);
    // Uses info->name, not the name as typed, so that "Pension-Rate" and "pension-rate" reach the
    // same row instead of making two.
    if (!exec(q, QStringLiteral("UPDATE TPaySetting SET Amount = ? WHERE SettingName = ? AND FromMonth = ?"),
              {stored, info->name, from.text()}, message))
        return false;
    if (q.numRowsAffected() == 0) {
        QSqlQuery ins(db);
        if (!exec(ins, QStringLiteral("INSERT INTO TPaySetting (SettingName, FromMonth, Amount) VALUES (?, ?, ?)"),
                  {info->name, from.text(), stored}, message))
            return false;
    }
    return tx.commit() || fail(message, tx.error());
}

namespace {

QString storedValueText(const PaySettingInfo& info, const QVariant& v)
{
    switch (info.kind) {
    case PaySettingKind::Money: {
        // Whole yuan are shown without decimals and other amounts with two: 249000 fen gives
        // "2490", 249050 gives "2490.50". Both forms can be entered again through
        // CheckPaySettingValue.
        const Fen fen = FenFromAmount(v.toDouble());
        return fen % kFenPerYuan == 0 ? QString::number(fen / kFenPerYuan)
                                      : QString::number(double(fen) / 100.0, 'f', 2);
    }
    case PaySettingKind::Flag:
        return v.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case PaySettingKind::Fraction:
    case PaySettingKind::Multiple:
        break;
    }
    return PpmText(ppmFromStored(v));
}

}  // namespace

// Lists each dated row, later months included, and not just the values in force; a setting changed
// twice appears once for each of its months. Names missing from PaySettingInfos are passed over,
// since without a kind their value cannot be put into text.
bool ListPaySettings(QSqlDatabase db, QVector<PaySettingRow>& rows, QString* message)
{
    rows.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!exec(q,
              QStringLiteral("SELECT SettingName, FromMonth, Amount FROM TPaySetting ORDER BY SettingName, FromMonth"),
              {}, message))
        return false;
    while (q.next()) {
        const PaySettingInfo* info = FindPaySetting(q.value(0).toString());
        if (!info)
            continue;
        rows.push_back({info->name, q.value(1).toString(), storedValueText(*info, q.value(2))});
    }
    return true;
}

// Gives the settings in force in one month. With a rate of 0.08 from 2024-01 and 0.1 from 2024-07,
// June 2024 reads 0.08 and July 0.1. Months are compared as text, which works because year comes
// before month at a fixed width. A setting with no row up to that month keeps the default of
// PayRuleSettings.
bool ReadPaySettings(QSqlDatabase db, const YearMonth& month, PayRuleSettings& settings, QString* message)
{
    settings = PayRuleSettings();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The latest month of each name not after the one asked.
    if (!exec(q,
              QStringLiteral(
                  "SELECT s.SettingName, s.Amount FROM TPaySetting s WHERE s.FromMonth = (SELECT max(l.FromMonth)"
                  " FROM TPaySetting l WHERE l.SettingName = s.SettingName AND l.FromMonth <= ?)"),
              {month.text()}, message))
        return false;
    while (q.next()) {
        const QString name = q.value(0).toString().toLower();
        const QVariant v = q.value(1);
        // Both readings are made for every row, and the branch for the name picks the one of its
        // kind. Taking fen for a rate would still compile, as both are whole numbers, so check the
        // kind in PaySettingInfos when adding a branch.
        const Fen fen = FenFromAmount(v.toDouble());
        const Ppm ppm = ppmFromStored(v);
        if (name == QLatin1String("minimum-wage"))
            settings.minimumWage = fen;
        else if (name == QLatin1String("minimum-after-insurance"))
            settings.minimumAfterInsurance = v.toDouble() != 0;
        else if (name == QLatin1String("si-base-floor"))
            settings.siBaseFloor = fen;
        else if (name == QLatin1String("si-base-cap"))
            settings.siBaseCap = fen;
        else if (name == QLatin1String("pension-rate"))
            settings.pensionRate = ppm;
        else if (name == QLatin1String("medical-rate"))
            settings.medicalRate = ppm;
        else if (name == QLatin1String("unemployment-rate"))
            settings.unemploymentRate = ppm;
        else if (name == QLatin1String("housing-fund-rate"))
            settings.housingFundRate = ppm;
        else if (name == QLatin1String("overtime-extended"))
            settings.overtimeRate[size_t(OvertimeKind::Extended)] = ppm;
        else if (name == QLatin1String("overtime-restday"))
            settings.overtimeRate[size_t(OvertimeKind::RestDay)] = ppm;
        else if (name == QLatin1String("overtime-holiday"))
            settings.overtimeRate[size_t(OvertimeKind::Holiday)] = ppm;
        else if (name == QLatin1String("damages-cap"))
            settings.damagesCap = ppm;
        else if (name == QLatin1String("employer-pension-rate"))
            settings.employerPensionRate = ppm;
        else if (name == QLatin1String("employer-medical-rate"))
            settings.employerMedicalRate = ppm;
        else if (name == QLatin1String("employer-unemployment-rate"))
            settings.employerUnemploymentRate = ppm;
        else if (name == QLatin1String("employer-housing-fund-rate"))
            settings.employerHousingFundRate = ppm;
    }
    return true;
}

// Changes one worker's pay fields from a month on. The texts are checked before the savepoint,
// then the closed month and the worker's existence inside it. A call with no field at all is
// refused, because it would otherwise insert a row that sets nothing.
bool StoreEmployeePay(QSqlDatabase db, qint64 employeeId, const EmployeePayChange& change, const YearMonth& from,
                      QString* message)
{
    if (!change.siBase && !change.specialDeduction && !change.deduct60000)
        return fail(message,
                    QStringLiteral("没有给出要设置的项目（--si-base、--special-deduction 或 --deduct-60000）。"));
    // A field not given stays a null variant and is inserted as NULL. ReadEmployeePayYear takes
    // NULL as no change from this month, so the earlier value runs on; a 0 here would end it
    // instead.
    QVariant siBase, special, deduct;
    if (change.siBase) {
        const std::optional<Fen> f = checkMoney(QStringLiteral("缴费基数"), *change.siBase, message);
        if (!f)
            return false;
        siBase = AmountFromFen(*f);
    }
    if (change.specialDeduction) {
        const std::optional<Fen> f = checkMoney(QStringLiteral("专项附加扣除"), *change.specialDeduction, message);
        if (!f)
            return false;
        special = AmountFromFen(*f);
    }
    if (change.deduct60000) {
        const QString t = change.deduct60000->trimmed();
        if (t != QLatin1String("0") && t != QLatin1String("1"))
            return fail(message, QStringLiteral("全年 60000 元减除费用只能是 0（否）或 1（是）：%1，未作改动。")
                                     .arg(*change.deduct60000));
        deduct = t.toInt();
    }
    Savepoint tx(db, QStringLiteral("pw_employee_pay"));
    if (!tx.isActive())
        return fail(message, tx.error());
    // ComputeRuleSheet adds up the special deductions of the earlier months of the year from these
    // rows, so a change dated in a closed month would alter the tax figures of the later months
    // too.
    if (RefuseIfClosed(db, from, message))
        return false;
    bool exists = false;
    if (!employeeExists(db, employeeId, &exists, message))
        return false;
    if (!exists)
        return fail(message, QStringLiteral("员工不存在: %1，未作改动。").arg(employeeId));
    // Only the fields given change; the others of the same month stay.
    QSqlQuery q(db);
    // Each field takes two values, a flag and then the amount, and a flag of 0 keeps what is
    // stored. With only a contribution base of 5000 given, the values are 1, 5000, 0, null, 0,
    // null, followed by the worker and the month.
    if (!exec(q,
              QStringLiteral("UPDATE TEmployeePay SET SiBase = CASE WHEN ? = 1 THEN ? ELSE SiBase END,"
                             " SpecialDeduction = CASE WHEN ? = 1 THEN ? ELSE SpecialDeduction END,"
                             " Deduct60000 = CASE WHEN ? = 1 THEN ? ELSE Deduct60000 END"
                             " WHERE EmployeeID = ? AND FromMonth = ?"),
              {int(change.siBase.has_value()), siBase, int(change.specialDeduction.has_value()), special,
               int(change.deduct60000.has_value()), deduct, employeeId, from.text()},
              message))
        return false;
    if (q.numRowsAffected() == 0) {
        QSqlQuery ins(db);
        if (!exec(ins,
                  QStringLiteral("INSERT INTO TEmployeePay (EmployeeID, FromMonth, SiBase, SpecialDeduction,"
                                 " Deduct60000) VALUES (?, ?, ?, ?, ?)"),
                  {employeeId, from.text(), siBase, special, deduct}, message))
            return false;
    }
    return tx.commit() || fail(message, tx.error());
}

// Lays the dated rows out over the twelve months of the year, index 0 being January, so that a
// caller can look up any month, as ComputeRuleSheet does for the months before its own. A base of
// 5000 from 2023-05 and 6000 from 2024-04 gives, for 2024, 5000 in January to March and 6000 from
// April. Workers without a row up to December are absent from fields.
bool ReadEmployeePayYear(QSqlDatabase db, int year, QHash<qint64, EmployeePayYear>& fields, QString* message)
{
    fields.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString end = YearMonth(year, 12).text();
    if (!exec(q,
              QStringLiteral("SELECT EmployeeID, FromMonth, SiBase, SpecialDeduction, Deduct60000 FROM TEmployeePay"
                             " WHERE FromMonth <= ? ORDER BY EmployeeID, FromMonth"),
              {end}, message))
        return false;
    // Rows in month order: each one sets its fields from its month on (before this year: from January).
    while (q.next()) {
        EmployeePayYear& y = fields[q.value(0).toLongLong()];
        const QString from = q.value(1).toString();
        const int fromYear = from.left(4).toInt();
        // Rows of earlier years begin at January; for a row of this year, "2024-04" gives index 3.
        // The bound keeps a month text that does not read as 1 to 12 inside the array.
        const int first = fromYear < year ? 0 : qBound(0, from.mid(5, 2).toInt() - 1, 11);
        for (int m = first; m < 12; ++m) {
            // Later rows overwrite earlier ones up to December, which is right only because the
            // query sorts by month. A NULL is passed over field by field, so a row that changes
            // just the deduction leaves the base of the earlier row in place.
            if (!q.value(2).isNull())
                y[size_t(m)].siBase = FenFromAmount(q.value(2).toDouble());
            if (!q.value(3).isNull())
                y[size_t(m)].specialDeduction = FenFromAmount(q.value(3).toDouble());
            if (!q.value(4).isNull())
                y[size_t(m)].deduct60000 = q.value(4).toInt() != 0;
        }
    }
    return true;
}

// Reads days as whole tenths, so that later comparisons are exact: "21.5" and "21.50" give 215,
// "21" and "21." give 210. A second decimal other than zero, as in "21.55", does not match and is
// refused rather than rounded. The largest value is 31 days, 310 tenths.
std::optional<int> DaysFromText(const QString& text)
{
    static const QRegularExpression days(QStringLiteral("^([0-9]{1,2})(?:\\.([0-9]?)0*)?$"));
    const QRegularExpressionMatch m = days.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int tenths = m.captured(1).toInt() * 10 + (m.captured(2).isEmpty() ? 0 : m.captured(2).toInt());
    if (tenths > 310)
        return std::nullopt;
    return tenths;
}

// Stores a whole list or reports the first entry that does not fit. Texts, limits and duplicates
// are checked for all entries before the first write; only the workers' existence is checked while
// writing. The where text of an entry opens its message, so the user can find the row.
bool StoreAttendance(QSqlDatabase db, const YearMonth& month, const QVector<AttendanceEntry>& entries, QString* message)
{
    struct Checked {
        qint64 employeeId;
        int worked;
        int due;
    };
    QVector<Checked> checked;
    for (const AttendanceEntry& e : entries) {
        const QString where = e.where.isEmpty() ? QString() : e.where + QStringLiteral("：");
        const std::optional<int> worked = DaysFromText(e.worked);
        const std::optional<int> due = DaysFromText(e.due);
        if (!worked)
            return fail(
                message,
                QStringLiteral("%1出勤天数“%2”不是 0 到 31 之间、最多一位小数的数字，未作改动。").arg(where, e.worked));
        if (!due || *due == 0)
            return fail(message, QStringLiteral("%1应出勤天数“%2”不是 0.5 到 31 之间、最多一位小数的数字，未作改动。")
                                     .arg(where, e.due));
        if (*worked > *due)
            return fail(message, QStringLiteral("%1出勤天数 %2 大于应出勤天数 %3，未作改动。")
                                     .arg(where, e.worked.trimmed(), e.due.trimmed()));
        // A worker listed twice would otherwise have the first entry silently overwritten by the
        // second, since the second UPDATE would find the row just written.
        for (const Checked& c : checked)
            if (c.employeeId == e.employeeId)
                return fail(message, QStringLiteral("%1员工 %2 出现了两次，未作改动。").arg(where).arg(e.employeeId));
        checked.push_back({e.employeeId, *worked, *due});
    }
    Savepoint tx(db, QStringLiteral("pw_attendance"));
    if (!tx.isActive())
        return fail(message, tx.error());
    if (RefuseIfClosed(db, month, message))
        return false;
    // The same index fits checked and entries, because the loop above either adds one element for
    // each entry or leaves the function.
    for (int i = 0; i < checked.size(); ++i) {
        const Checked& c = checked.at(i);
        bool exists = false;
        if (!employeeExists(db, c.employeeId, &exists, message))
            return false;
        // Entries before this one may already be written. The message says nothing was changed,
        // which rests on returning here without committing the savepoint.
        if (!exists) {
            const QString where =
                entries.at(i).where.isEmpty() ? QString() : entries.at(i).where + QStringLiteral("：");
            return fail(message, QStringLiteral("%1员工不存在: %2，未作改动。").arg(where).arg(c.employeeId));
        }
        // Tenths go back to days, 215 to 21.5. Worker and month come last so that the one list
        // fits the WHERE of the UPDATE as well as the INSERT.
        const QVariantList values{c.worked / 10.0, c.due / 10.0, c.employeeId, month.text()};
        QSqlQuery q(db);
        if (!exec(q,
                  QStringLiteral(
                      "UPDATE TAttendance SET DaysWorked = ?, DaysDue = ? WHERE EmployeeID = ? AND YearMonth = ?"),
                  values, message))
            return false;
        if (q.numRowsAffected() == 0) {
            QSqlQuery ins(db);
            if (!exec(ins,
                      QStringLiteral(
                          "INSERT INTO TAttendance (DaysWorked, DaysDue, EmployeeID, YearMonth) VALUES (?, ?, ?, ?)"),
                      values, message))
                return false;
        }
    }
    return tx.commit() || fail(message, tx.error());
}

// Rounds to tenths, since days times ten need not be a whole number in a double. Workers without a
// row for the month are absent from the hash, and ComputeRuleSheet then leaves their days at the
// defaults of PayMonthInput.
bool ReadAttendance(QSqlDatabase db, const YearMonth& month, QHash<qint64, Attendance>& attendance, QString* message)
{
    attendance.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!exec(q, QStringLiteral("SELECT EmployeeID, DaysWorked, DaysDue FROM TAttendance WHERE YearMonth = ?"),
              {month.text()}, message))
        return false;
    while (q.next())
        attendance.insert(q.value(0).toLongLong(),
                          {int(std::lround(q.value(1).toDouble() * 10)), int(std::lround(q.value(2).toDouble() * 10))});
    return true;
}

}  // namespace pw
