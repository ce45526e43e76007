#pragma once
// The pay columns a rule computes: minimum-wage top-up, overtime premium, the worker's insurance and housing fund
// shares, income tax by cumulative withholding and damages within their cap. Pure functions over plain values in
// whole fen, so that nothing drifts by floating rounding; the database keeps REAL money and converts at its edge
// (FenFromAmount / AmountFromFen). No widgets, no database.
//
// Every rule is off until the office sets it: a setting left at its "off" value (noted below) leaves its column 0.
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace pw {

using Fen = qint64;
// Rates as parts per million: 0.08 is 80000, 150 % is 1500000. Six places hold every published rate exactly.
using Ppm = qint64;
constexpr Ppm kPpmOne = 1000000;
constexpr Fen kFenPerYuan = 100;

// An amount as stored (REAL yuan) to the nearest fen, halves away from zero; and back.
Fen FenFromAmount(double yuan);
double AmountFromFen(Fen fen);
// amount × rate, to the nearest fen (halves away from zero).
Fen ApplyRate(Fen amount, Ppm rate);
// amount × num ÷ den to the nearest fen (halves away from zero); den > 0.
Fen Prorate(Fen amount, qint64 num, qint64 den);

// Text such as "0.08", "1.5" or "2" read as a rate; nullopt for anything else (text, more than six places).
std::optional<Ppm> PpmFromText(const QString& text);
QString PpmText(Ppm rate);  // "0.08", "1.5"
// Text such as "2690" or "2690.5" read as fen; nullopt for anything else (text, more than two places, a sign).
std::optional<Fen> FenFromText(const QString& text);

// The kind of a piece-work row. The stored codes are these numbers; anything else reads as Normal.
enum class OvertimeKind { Normal = 0, Extended = 1, RestDay = 2, Holiday = 3 };
constexpr int kOvertimeKinds = 4;
std::optional<OvertimeKind> OvertimeKindFromName(const QString& name);  // normal, extended, restday, holiday
QString OvertimeKindName(OvertimeKind kind);
QString OvertimeKindCaption(OvertimeKind kind);  // 正常, 延长工作时间, 休息日, 法定节假日

// One bracket of the annual table of cumulative withholding: taxable income up to `upTo` (inclusive; the last
// bracket has no limit), the rate in percent and the quick deduction.
struct TaxBracket {
    std::optional<Fen> upTo;
    int ratePercent = 0;
    Fen quickDeduction = 0;
};
const std::array<TaxBracket, 7>& AnnualTaxTable();
// The tax on a year's cumulative taxable income (0 for 0 or less): taxable × rate − quick deduction, to the fen.
Fen CumulativeTax(Fen taxable);

constexpr Fen kMonthlyBasicDeduction = 5000 * kFenPerYuan;
constexpr Fen kYearlyBasicDeduction = 60000 * kFenPerYuan;

// The settings in force for one month (read from the dated settings). 0 means "not set" for the minimum, the
// base floor and cap, and every rate.
struct PayRuleSettings {
    Fen minimumWage = 0;                 // monthly minimum wage; 0: no floor, no top-up
    bool minimumAfterInsurance = false;  // compare pay after the worker's shares (some provinces); default before
    Fen siBaseFloor = 0;
    Fen siBaseCap = 0;
    Ppm pensionRate = 0;
    Ppm medicalRate = 0;
    Ppm unemploymentRate = 0;
    Ppm housingFundRate = 0;
    // Rates of pay for overtime, the whole of it (150 % is 1500000); the premium is the part above 100 %.
    // Index by OvertimeKind; Normal is ignored.
    std::array<Ppm, kOvertimeKinds> overtimeRate{};
    Ppm damagesCap = 0;  // share of the month's wage damages may take; 0: damages are not cut by a share
    // The employer's rates of the same four, for the report only (not paid by the worker); 0: not reported.
    Ppm employerPensionRate = 0;
    Ppm employerMedicalRate = 0;
    Ppm employerUnemploymentRate = 0;
    Ppm employerHousingFundRate = 0;
};

// The rules a factory turned on by giving them a pay column. A rule without a column is not computed (its amount
// is not paid, shown or taxed), with one exception: damages keep the minimum floor whenever a minimum is set.
struct PayRulesOn {
    bool minimumTopUp = false;
    bool overtimePremium = false;
    bool pension = false;
    bool medical = false;
    bool unemployment = false;
    bool housingFund = false;
    bool incomeTax = false;
    bool damages = false;
};

// What a worker's year holds before this month: the sums of the closed months of the same tax year.
struct TaxYearToDate {
    Fen income = 0;
    Fen shares = 0;             // the worker's insurance and fund shares
    Fen specialDeductions = 0;  // 专项附加扣除
    Fen otherDeductions = 0;    // columns the office marks as deductible
    Fen taxWithheld = 0;
};

// One worker's month as the pay sheet holds it, in fen and positive amounts.
struct PayMonthInput {
    int month = 1;                                      // 1..12 of the tax year
    int firstMonthEmployed = 1;                         // the month of hire when hired in this tax year, otherwise 1
    Fen basePay = 0;                                    // 基本工资
    Fen pieceWork = 0;                                  // 计件工资: every row at 100 % of its amount
    std::array<Fen, kOvertimeKinds> overtimeAmounts{};  // of pieceWork, the rows' amounts by kind
    Fen typedEarnings = 0;                              // typed columns marked as earnings for the minimum
    Fen typedIncome = 0;      // typed columns marked as income (allowances, bonuses); may overlap the above
    Fen typedDeductions = 0;  // typed columns the office marks as deductible for tax
    Fen damagesClaimed = 0;   // typed columns marked as damages, as a positive amount
    // Attendance in tenths of a day (21.5 days is 215); due 0 is a full month (no proration).
    int daysWorkedTenths = 0;
    int daysDueTenths = 0;
    Fen siBase = 0;                     // the worker's contribution base; 0: no shares
    Fen specialDeduction = 0;           // this month's 专项附加扣除
    bool yearlyBasicDeduction = false;  // the 60,000 for the year from January
    TaxYearToDate before;
};

struct PayMonthResult {
    Fen counted = 0;     // earnings compared with the minimum
    Fen minimumDue = 0;  // the minimum for the days worked (0 when no minimum is set)
    Fen topUp = 0;
    Fen overtimePremium = 0;
    Fen siBase = 0;  // the base after floor and cap
    Fen pension = 0;
    Fen medical = 0;
    Fen unemployment = 0;
    Fen housingFund = 0;
    Fen shares = 0;             // the four shares computed
    Fen income = 0;             // this month's income for tax and for the damages' share
    Fen cumulativeTaxable = 0;  // never below 0
    Fen cumulativeTax = 0;      // by the table on cumulativeTaxable
    Fen incomeTax = 0;          // this month's, never below 0
    Fen damages = 0;            // what is deducted
    Fen damagesCut = 0;         // what the cap and the floor took off the claim
    Fen netPay = 0;       // income − shares − tax − damages (other typed columns the sheet subtracts by their
                          // sign are the sheet's own)
    TaxYearToDate after;  // the year to date including this month
};

// The month of one worker, in the order written once here: earnings → minimum-wage top-up → overtime premium →
// insurance and fund shares → taxable income → income tax → damages within their cap → net pay.
PayMonthResult ComputePayMonth(const PayMonthInput& in, const PayRuleSettings& s, const PayRulesOn& on);

}  // namespace pw
