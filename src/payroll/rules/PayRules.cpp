#include "payroll/rules/PayRules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace pw {

namespace {

// n ÷ d to the nearest whole number, halves away from zero; d > 0.
qint64 divRound(qint64 n, qint64 d)
{
    const qint64 q = n / d;
    const qint64 r = n % d;
    if (2 * (r < 0 ? -r : r) >= d)
        return n < 0 ? q - 1 : q + 1;
    return q;
}

std::optional<qint64> decimalText(const QString& text, int places)
{
    static const QRegularExpression number(QStringLiteral("^([0-9]{1,12})(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString fraction = m.captured(2);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > places)
        return std::nullopt;
    fraction = fraction.leftJustified(places, QLatin1Char('0'));
    qint64 value = m.captured(1).toLongLong();
    for (int i = 0; i < places; ++i)
        value *= 10;
    return value + (places > 0 ? fraction.toLongLong() : 0);
}

}  // namespace

Fen FenFromAmount(double yuan)
{
    if (!std::isfinite(yuan))
        return 0;
    const double v = yuan * 100.0;
    // Near a half the binary form decides wrongly (0.285 is stored as 0.28499999…): there the shortest decimal
    // text decides, as the amount reads. Elsewhere the nearest whole fen is plain.
    if (std::abs(std::abs(v - std::trunc(v)) - 0.5) < 1e-6)
        return Fen(std::llround(QString::number(v, 'g', 15).toDouble()));
    return Fen(std::llround(v));
}

double AmountFromFen(Fen fen)
{
    return double(fen) / 100.0;
}

Fen ApplyRate(Fen amount, Ppm rate)
{
    return divRound(amount * rate, kPpmOne);
}

Fen Prorate(Fen amount, qint64 num, qint64 den)
{
    return divRound(amount * num, den);
}

std::optional<Ppm> PpmFromText(const QString& text)
{
    return decimalText(text, 6);
}

QString PpmText(Ppm rate)
{
    QString fraction = QString::number(rate % kPpmOne).rightJustified(6, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString whole = QString::number(rate / kPpmOne);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

std::optional<Fen> FenFromText(const QString& text)
{
    return decimalText(text, 2);
}

std::optional<OvertimeKind> OvertimeKindFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    for (int k = 0; k < kOvertimeKinds; ++k)
        if (n == OvertimeKindName(OvertimeKind(k)))
            return OvertimeKind(k);
    return std::nullopt;
}

QString OvertimeKindName(OvertimeKind kind)
{
    switch (kind) {
    case OvertimeKind::Extended:
        return QStringLiteral("extended");
    case OvertimeKind::RestDay:
        return QStringLiteral("restday");
    case OvertimeKind::Holiday:
        return QStringLiteral("holiday");
    case OvertimeKind::Normal:
        break;
    }
    return QStringLiteral("normal");
}

QString OvertimeKindCaption(OvertimeKind kind)
{
    switch (kind) {
    case OvertimeKind::Extended:
        return QStringLiteral("延长工作时间");
    case OvertimeKind::RestDay:
        return QStringLiteral("休息日");
    case OvertimeKind::Holiday:
        return QStringLiteral("法定节假日");
    case OvertimeKind::Normal:
        break;
    }
    return QStringLiteral("正常");
}

const std::array<TaxBracket, 7>& AnnualTaxTable()
{
    static const std::array<TaxBracket, 7> table{{
        {36000 * kFenPerYuan, 3, 0},
        {144000 * kFenPerYuan, 10, 2520 * kFenPerYuan},
        {300000 * kFenPerYuan, 20, 16920 * kFenPerYuan},
        {420000 * kFenPerYuan, 25, 31920 * kFenPerYuan},
        {660000 * kFenPerYuan, 30, 52920 * kFenPerYuan},
        {960000 * kFenPerYuan, 35, 85920 * kFenPerYuan},
        {std::nullopt, 45, 181920 * kFenPerYuan},
    }};
    return table;
}

Fen CumulativeTax(Fen taxable)
{
    if (taxable <= 0)
        return 0;
    for (const TaxBracket& b : AnnualTaxTable())
        if (!b.upTo || taxable <= *b.upTo)
            return std::max<Fen>(0, divRound(taxable * b.ratePercent, 100) - b.quickDeduction);
    return 0;  // not reached: the last bracket has no limit
}

PayMonthResult ComputePayMonth(const PayMonthInput& in, const PayRuleSettings& s, const PayRulesOn& on)
{
    PayMonthResult r;

    // Earnings counted for the minimum: base, the piece-rate total (every row at 100 %) and the marked columns.
    r.counted = in.basePay + in.pieceWork + in.typedEarnings;

    // The worker's shares come first in value (the minimum may be compared after them) though they are paid after
    // the top-up in the order of the sheet; they depend on the base only.
    r.siBase = in.siBase;
    if (r.siBase > 0) {
        if (s.siBaseFloor > 0)
            r.siBase = std::max(r.siBase, s.siBaseFloor);
        if (s.siBaseCap > 0)
            r.siBase = std::min(r.siBase, s.siBaseCap);
    }
    const Fen pension = r.siBase > 0 ? ApplyRate(r.siBase, s.pensionRate) : 0;
    const Fen medical = r.siBase > 0 ? ApplyRate(r.siBase, s.medicalRate) : 0;
    const Fen unemployment = r.siBase > 0 ? ApplyRate(r.siBase, s.unemploymentRate) : 0;
    const Fen housing = r.siBase > 0 ? ApplyRate(r.siBase, s.housingFundRate) : 0;
    r.pension = on.pension ? pension : 0;
    r.medical = on.medical ? medical : 0;
    r.unemployment = on.unemployment ? unemployment : 0;
    r.housingFund = on.housingFund ? housing : 0;
    r.shares = r.pension + r.medical + r.unemployment + r.housingFund;

    // Minimum-wage top-up: the minimum for the days worked, less what was earned (after the shares where the
    // province compares so).
    if (s.minimumWage > 0) {
        r.minimumDue =
            in.daysDueTenths > 0
                ? Prorate(s.minimumWage, std::clamp(in.daysWorkedTenths, 0, in.daysDueTenths), in.daysDueTenths)
                : s.minimumWage;
    }
    const Fen compared = r.counted - (s.minimumAfterInsurance ? r.shares : 0);
    if (on.minimumTopUp && s.minimumWage > 0)
        r.topUp = std::max<Fen>(0, r.minimumDue - compared);

    // Overtime premium: the part of each kind's rate above 100 % of its rows' amount.
    if (on.overtimePremium) {
        for (int k = 1; k < kOvertimeKinds; ++k)
            if (s.overtimeRate[size_t(k)] > kPpmOne)
                r.overtimePremium += ApplyRate(in.overtimeAmounts[size_t(k)], s.overtimeRate[size_t(k)] - kPpmOne);
    }

    // Taxable income, cumulative over the tax year.
    r.income = in.basePay + in.pieceWork + in.typedIncome + r.topUp + r.overtimePremium;
    r.after = in.before;
    r.after.income += r.income;
    r.after.shares += r.shares;
    r.after.specialDeductions += in.specialDeduction;
    r.after.otherDeductions += in.typedDeductions;
    const int months = std::max(1, in.month - std::clamp(in.firstMonthEmployed, 1, in.month) + 1);
    const Fen basic = in.yearlyBasicDeduction ? kYearlyBasicDeduction : kMonthlyBasicDeduction * months;
    r.cumulativeTaxable =
        std::max<Fen>(0, r.after.income - basic - r.after.shares - r.after.specialDeductions - r.after.otherDeductions);

    // Income tax: the year's tax so far less what was withheld, never below 0 (a later month then pays nothing
    // until the year's tax catches up).
    if (on.incomeTax) {
        r.cumulativeTax = CumulativeTax(r.cumulativeTaxable);
        r.incomeTax = std::max<Fen>(0, r.cumulativeTax - in.before.taxWithheld);
    }
    r.after.taxWithheld += r.incomeTax;

    // Damages: at most the cap's share of the month's wage, and never below the minimum for the days worked.
    if (on.damages && in.damagesClaimed > 0) {
        Fen allowed = in.damagesClaimed;
        if (s.damagesCap > 0)
            allowed = std::min(allowed, ApplyRate(r.income, s.damagesCap));
        if (s.minimumWage > 0) {
            const Fen left = r.income - (s.minimumAfterInsurance ? r.shares : 0);
            allowed = std::min(allowed, std::max<Fen>(0, left - r.minimumDue));
        }
        r.damages = std::max<Fen>(0, allowed);
        r.damagesCut = in.damagesClaimed - r.damages;
    }

    r.netPay = r.income - r.shares - r.incomeTax - r.damages;
    return r;
}

}  // namespace pw
