// The pay columns computed by rules, worked by hand: every expected figure is written out in the test's own
// arithmetic (yuan and fen), never taken from the code under test.
#include "payroll/rules/PayRules.h"

#include <QtTest>

using namespace pw;

namespace {

// Turns yuan as written in a test into fen. The cast cuts towards zero, so half a fen is added
// first, away from zero: a product that comes out as 5454.99… still becomes 5455, and −100 becomes
// −10000.
constexpr Fen yuan(double y)
{
    return Fen(y * 100.0 + (y >= 0 ? 0.5 : -0.5));
}

// Turns on every rule. One whose rate or amount is left unset still yields 0, so a test sets only
// what it is about and passes this for the rest.
PayRulesOn allOn()
{
    PayRulesOn on;
    on.minimumTopUp = on.overtimePremium = on.pension = on.medical = on.unemployment = on.housingFund = true;
    on.incomeTax = on.damages = true;
    return on;
}

}  // namespace

// Apart from the texts and the bare tax table, each test fills a PayMonthInput, passes it with
// settings and switches to ComputePayMonth(), and compares fields of the result. The class keeps
// no state: what one month hands to the next goes through the test's own variables. The functions
// ending in _data give the rows for the test of the same name.
class TestPayRules : public QObject {
    Q_OBJECT

private slots:
    void textsAndRounding();
    void taxTable_data();
    void taxTable();
    void yearOfVaryingPay();
    void hireInJuneAndYearlyDeduction();
    void minimumWage_data();
    void minimumWage();
    void contributionBase_data();
    void contributionBase();
    void overtimePremium();
    void damages_data();
    void damages();
    void nothingSetChangesNothing();
};

void TestPayRules::textsAndRounding()
{
    // Rates are whole millionths, so 0.08 is 80000.
    QCOMPARE(PpmFromText(QStringLiteral("0.08")), std::optional<Ppm>(80000));
    QCOMPARE(PpmFromText(QStringLiteral(" 1.5 ")), std::optional<Ppm>(1500000));
    QCOMPARE(PpmFromText(QStringLiteral("0.005000")), std::optional<Ppm>(5000));
    // Seven decimals are finer than a millionth and are refused, not rounded. So are a sign, an
    // exponent, a decimal comma and an empty text.
    for (const char* bad : {"-0.08", "abc", "", "0.0000001", "1e-2", "0,08"})
        QVERIFY2(!PpmFromText(QString::fromLatin1(bad)), bad);
    // Back to text without trailing zeros, and without a point for a whole number.
    QCOMPARE(PpmText(80000), QStringLiteral("0.08"));
    QCOMPARE(PpmText(3000000), QStringLiteral("3"));
    QCOMPARE(FenFromText(QStringLiteral("2690.5")), std::optional<Fen>(269050));
    // A third decimal is refused in typed text, while the amounts below, which come as doubles,
    // are rounded.
    QVERIFY(!FenFromText(QStringLiteral("2690.555")));
    QVERIFY(!FenFromText(QStringLiteral("两千")));

    // REAL amounts read to the fen as they print, halves away from zero.
    QCOMPARE(FenFromAmount(0.285), Fen(29));
    // Multiplying by 100 and rounding isn't enough for such values: 0.285 × 100 comes out as
    // 28.4999… in a double and would give 28.
    QCOMPARE(FenFromAmount(1234.565), Fen(123457));
    // The sign must not change the size: −0.285 goes to −29, not to −28.
    QCOMPARE(FenFromAmount(-0.285), Fen(-29));
    QCOMPARE(AmountFromFen(123457), 1234.57);
    // 3333.33 × 8 % = 266.6664 → 266.67; × 0.5 % = 16.66665 → 16.67
    QCOMPARE(ApplyRate(333333, 80000), Fen(26667));
    QCOMPARE(ApplyRate(333333, 5000), Fen(1667));
}

// The tax on a whole year-to-date sum: the rate of its bracket on all of it, less that bracket's
// fixed deduction, rounded to the fen.
void TestPayRules::taxTable_data()
{
    QTest::addColumn<Fen>("taxable");
    QTest::addColumn<Fen>("tax");
    QTest::newRow("nothing") << Fen(0) << Fen(0);
    // Happens when the deductions so far exceed the income; the tax is then 0, never negative.
    QTest::newRow("negative") << yuan(-100) << Fen(0);
    // The limit itself still belongs to the lower bracket; the next row is one fen above it.
    QTest::newRow("36000 at 3 %") << yuan(36000) << yuan(1080);
    QTest::newRow("36000.01 at 10 %") << yuan(36000.01) << yuan(1080.00);  // 3600.001 − 2520 → 1080.00
    // At a limit both neighbouring brackets agree: 144,000 × 20 % − 16,920 is 11,880 too. A wrong
    // deduction would show as a jump here.
    QTest::newRow("144000") << yuan(144000) << yuan(11880);                // 14400 − 2520
    QTest::newRow("200000") << yuan(200000) << yuan(23080);                // 40000 − 16920
    QTest::newRow("420000") << yuan(420000) << yuan(73080);                // 105000 − 31920
    QTest::newRow("500000") << yuan(500000) << yuan(97080);                // 150000 − 52920
    QTest::newRow("960000") << yuan(960000) << yuan(250080);               // 336000 − 85920
    QTest::newRow("1000000 at 45 %") << yuan(1000000) << yuan(268080);     // 450000 − 181920
    QTest::newRow("to the fen") << yuan(4000.50) << yuan(120.02);          // 120.015 → 120.02
}

void TestPayRules::taxTable()
{
    QFETCH(Fen, taxable);
    QFETCH(Fen, tax);
    QCOMPARE(CumulativeTax(taxable), tax);
}

// A year of one worker whose pay varies: 1,000 special deduction a month, no shares. The chain of each month's
// year-to-date goes into the next, as the closed months give it.
void TestPayRules::yearOfVaryingPay()
{
    // income and tax are for the month alone, cumulativeTaxable is for the year up to and
    // including it.
    struct Month {
        double income;
        double cumulativeTaxable;
        double tax;
    };
    // cumulative taxable = cumulative income − 5,000 × n − 1,000 × n
    const Month months[12] = {
        {10000.50, 4000.50, 120.02},  // 4000.50 × 3 % = 120.015
        {12000, 10000.50, 180.00},    // 300.015 → 300.02 − 120.02
        {30000, 34000.50, 720.00},    // 1020.015 → 1020.02 − 300.02
        {4000, 32000.50, 0},          // 960.02 − 1020.02 < 0: nothing, and nothing given back
        {10000, 36000.50, 60.03},     // 36000.50 × 10 % − 2520 = 1080.05 − 1020.02
        {10000, 40000.50, 400.00},    // 4000.05 − 2520 = 1480.05 − 1080.05
        {10000, 44000.50, 400.00},   {10000, 48000.50, 400.00},  {10000, 52000.50, 400.00}, {10000, 56000.50, 400.00},
        {10000, 60000.50, 400.00},   {20000, 74000.50, 1400.00},  // 7400.05 − 2520 = 4880.05 − 3480.05
    };
    // Empty for January; from then on it holds what the month before returned.
    TaxYearToDate ytd;
    double withheld = 0;
    for (int m = 1; m <= 12; ++m) {
        // Built anew each month, so only ytd links one month to the next.
        PayMonthInput in;
        in.month = m;
        in.pieceWork = yuan(months[m - 1].income);
        in.specialDeduction = yuan(1000);
        in.before = ytd;
        // No settings are given, so of all the rules only the tax has an effect.
        const PayMonthResult r = ComputePayMonth(in, PayRuleSettings(), allOn());
        // The month goes into the message, because a failure in this loop wouldn't otherwise say
        // which month it was.
        QVERIFY2(r.cumulativeTaxable == yuan(months[m - 1].cumulativeTaxable), qPrintable(QString::number(m)));
        QVERIFY2(r.incomeTax == yuan(months[m - 1].tax),
                 qPrintable(QStringLiteral("month %1: tax %2").arg(m).arg(r.incomeTax)));
        // Adds up the figures written in the table, not the results, so an error can't confirm
        // itself.
        withheld += months[m - 1].tax;
        // In April the tax is 0 and the sum stays at 1,020.02. May is reckoned against that:
        // 1,080.05 − 1,020.02 = 60.03.
        QCOMPARE(r.after.taxWithheld, yuan(withheld));
        QCOMPARE(r.netPay, in.pieceWork - r.incomeTax);
        ytd = r.after;
    }
    // The seven equal months are May to November.
    QCOMPARE(ytd.income, yuan(10000.50 + 12000 + 30000 + 4000 + 7 * 10000 + 20000));
    QCOMPARE(ytd.specialDeductions, yuan(12000));
}

void TestPayRules::hireInJuneAndYearlyDeduction()
{
    // Hired in June: the basic deduction counts June on only (5,000 × 1, then × 2).
    PayMonthInput june;
    june.month = 6;
    // Without this the deduction in June would be 5,000 × 6 and nothing would be taxed.
    june.firstMonthEmployed = 6;
    june.pieceWork = yuan(8000);
    const PayMonthResult r6 = ComputePayMonth(june, PayRuleSettings(), allOn());
    QCOMPARE(r6.cumulativeTaxable, yuan(3000));
    // 3,000 × 3 % = 90.
    QCOMPARE(r6.incomeTax, yuan(90));
    // A copy of June, so the first month employed stays 6 and two months are deducted.
    PayMonthInput july = june;
    july.month = 7;
    july.before = r6.after;
    const PayMonthResult r7 = ComputePayMonth(july, PayRuleSettings(), allOn());
    QCOMPARE(r7.cumulativeTaxable, yuan(6000));  // 16,000 − 10,000
    QCOMPARE(r7.incomeTax, yuan(90));            // 180 − 90

    // The 60,000 from January: nothing taxed until the year's income passes it.
    PayMonthInput jan;
    jan.month = 1;
    jan.pieceWork = yuan(8000);
    jan.yearlyBasicDeduction = true;
    // 8,000 − 60,000 is below zero. With the monthly 5,000 the same pay would be taxed 90.
    QCOMPARE(ComputePayMonth(jan, PayRuleSettings(), allOn()).incomeTax, Fen(0));
    PayMonthInput aug = jan;
    aug.month = 8;
    // January to July at 8,000. The tax withheld stays 0, as 56,000 is still under the 60,000.
    aug.before.income = yuan(7 * 8000);
    const PayMonthResult r8 = ComputePayMonth(aug, PayRuleSettings(), allOn());
    QCOMPARE(r8.cumulativeTaxable, yuan(4000));  // 64,000 − 60,000
    QCOMPARE(r8.incomeTax, yuan(120));

    // Tax not turned on: no tax however high the pay.
    PayRulesOn noTax = allOn();
    noTax.incomeTax = false;
    // June's input again, which was taxed 90 above.
    QCOMPARE(ComputePayMonth(june, PayRuleSettings(), noTax).incomeTax, Fen(0));
}

// Attendance is in tenths of a day, and 0 due means none was given, so the full minimum applies.
// topUp is what is missing to the minimum for the days worked.
void TestPayRules::minimumWage_data()
{
    QTest::addColumn<double>("piece");
    QTest::addColumn<double>("typedEarnings");
    QTest::addColumn<int>("worked");
    QTest::addColumn<int>("due");
    QTest::addColumn<double>("restDayRows");
    QTest::addColumn<bool>("afterInsurance");
    QTest::addColumn<double>("siBase");
    QTest::addColumn<double>("topUp");
    // minimum 2,000
    QTest::newRow("full month, nothing given") << 1500.0 << 0.0 << 0 << 0 << 0.0 << false << 0.0 << 500.0;
    QTest::newRow("full attendance") << 1500.0 << 0.0 << 220 << 220 << 0.0 << false << 0.0 << 500.0;
    // The minimum shrinks with the days: 2,000 × 110 ÷ 220 = 1,000, less 800 earned.
    QTest::newRow("half attendance") << 800.0 << 0.0 << 110 << 220 << 0.0 << false << 0.0 << 200.0;
    QTest::newRow("half attendance, earned enough") << 1500.0 << 0.0 << 110 << 220 << 0.0 << false << 0.0 << 0.0;
    // 2,000 × 10.5 ÷ 22 = 954.5454… → 954.55
    QTest::newRow("half days, to the fen") << 900.0 << 0.0 << 105 << 220 << 0.0 << false << 0.0 << 54.55;
    // Without the limit the minimum would grow to 2,000 × 250 ÷ 220 = 2,272.73 and the top-up to
    // 772.73.
    QTest::newRow("days worked over days due count as due")
        << 1500.0 << 0.0 << 250 << 220 << 0.0 << false << 0.0 << 500.0;
    // 1,500 + 300 = 1,800, so 200 is missing.
    QTest::newRow("marked columns count") << 1500.0 << 300.0 << 0 << 0 << 0.0 << false << 0.0 << 200.0;
    // the rest-day rows' 100 % count, their premium (300 more) does not
    QTest::newRow("premium excluded") << 1800.0 << 0.0 << 0 << 0 << 300.0 << false << 0.0 << 200.0;
    // shares on 3,000 at 8 %: 240; compared 2,100 − 240 = 1,860
    QTest::newRow("before insurance") << 2100.0 << 0.0 << 0 << 0 << 0.0 << false << 3000.0 << 0.0;
    // The same pay as the row before; only the switch differs, and 2,000 − 1,860 = 140 is missing.
    QTest::newRow("after insurance") << 2100.0 << 0.0 << 0 << 0 << 0.0 << true << 3000.0 << 140.0;
}

void TestPayRules::minimumWage()
{
    QFETCH(double, piece);
    QFETCH(double, typedEarnings);
    QFETCH(int, worked);
    QFETCH(int, due);
    QFETCH(double, restDayRows);
    QFETCH(bool, afterInsurance);
    QFETCH(double, siBase);
    QFETCH(double, topUp);
    PayRuleSettings s;
    s.minimumWage = yuan(2000);
    s.minimumAfterInsurance = afterInsurance;
    // The only share with a rate, so the shares are 8 % of the base, and 0 in the rows without
    // one.
    s.pensionRate = 80000;
    // Double pay: the first 100 % is already in the piece work, so the premium equals the rest-day
    // amount itself.
    s.overtimeRate[size_t(OvertimeKind::RestDay)] = 2 * kPpmOne;
    PayMonthInput in;
    in.pieceWork = yuan(piece);
    in.typedEarnings = typedEarnings > 0 ? yuan(typedEarnings) : 0;
    in.daysWorkedTenths = worked;
    in.daysDueTenths = due;
    in.overtimeAmounts[size_t(OvertimeKind::RestDay)] = yuan(restDayRows);
    in.siBase = yuan(siBase);
    const PayMonthResult r = ComputePayMonth(in, s, allOn());
    QCOMPARE(r.topUp, yuan(topUp));
    QCOMPARE(r.overtimePremium, yuan(restDayRows));
    // The typed earnings count towards the minimum but aren't added here: with 300 typed, the
    // income is 1,500 + 200.
    QCOMPARE(r.income, in.pieceWork + r.topUp + r.overtimePremium);

    PayRulesOn off = allOn();
    off.minimumTopUp = false;
    // The same input with the rule off: the minimum is still set, but nothing is topped up.
    QCOMPARE(ComputePayMonth(in, s, off).topUp, Fen(0));
}

// used is the base after the floor and the cap. A floor or cap of 0 sets no limit.
void TestPayRules::contributionBase_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("floor");
    QTest::addColumn<double>("cap");
    QTest::addColumn<double>("used");
    QTest::addColumn<QList<double>>("shares");  // pension 8 %, medical 2 %, unemployment 0.5 %, fund 12 %
    QTest::newRow("within") << 10000.0 << 4000.0 << 20000.0 << 10000.0 << QList<double>{800, 200, 50, 1200};
    QTest::newRow("below the floor") << 3000.0 << 4000.0 << 20000.0 << 4000.0 << QList<double>{320, 80, 20, 480};
    QTest::newRow("above the cap") << 25000.0 << 4000.0 << 20000.0 << 20000.0 << QList<double>{1600, 400, 100, 2400};
    // 3,333.33: 266.6664 → 266.67, 66.6666 → 66.67, 16.66665 → 16.67, 399.9996 → 400.00
    QTest::newRow("no floor or cap, to the fen")
        << 3333.33 << 0.0 << 0.0 << 3333.33 << QList<double>{266.67, 66.67, 16.67, 400.00};
    // A base of 0 isn't raised to the floor: a worker without a base pays no shares at all.
    QTest::newRow("no base: no shares") << 0.0 << 4000.0 << 20000.0 << 0.0 << QList<double>{0, 0, 0, 0};
}

void TestPayRules::contributionBase()
{
    QFETCH(double, base);
    QFETCH(double, floor);
    QFETCH(double, cap);
    QFETCH(double, used);
    QFETCH(QList<double>, shares);
    PayRuleSettings s;
    s.siBaseFloor = yuan(floor);
    s.siBaseCap = yuan(cap);
    s.pensionRate = 80000;
    s.medicalRate = 20000;
    s.unemploymentRate = 5000;
    s.housingFundRate = 120000;
    PayMonthInput in;
    // High enough that the taxable income stays above zero after the largest shares, 4,500.
    in.pieceWork = yuan(30000);
    in.siBase = yuan(base);
    const PayMonthResult r = ComputePayMonth(in, s, allOn());
    QCOMPARE(r.siBase, yuan(used));
    QCOMPARE(r.pension, yuan(shares[0]));
    QCOMPARE(r.medical, yuan(shares[1]));
    QCOMPARE(r.unemployment, yuan(shares[2]));
    QCOMPARE(r.housingFund, yuan(shares[3]));
    // The sum of shares already rounded one by one: 266.67 + 66.67 + 16.67 + 400.00 = 750.01,
    // where 22.5 % of 3,333.33 in one step would give 750.00.
    QCOMPARE(r.shares, yuan(shares[0] + shares[1] + shares[2] + shares[3]));
    // The shares lower the taxable income: 30,000 − 5,000 − shares.
    QCOMPARE(r.cumulativeTaxable, yuan(25000) - r.shares);

    // Only the shares with a column are taken.
    PayRulesOn fundOnly;
    fundOnly.housingFund = true;
    const PayMonthResult f = ComputePayMonth(in, s, fundOnly);
    // The pension rate is still set at 8 %; a rate without its rule takes nothing.
    QCOMPARE(f.pension, Fen(0));
    QCOMPARE(f.shares, yuan(shares[3]));
}

void TestPayRules::overtimePremium()
{
    PayRuleSettings s;
    // One rate for each kind, in the same order as the amounts. The first kind has none, so its
    // 1,000 earns no premium.
    s.overtimeRate = {0, 1500000, 2000000, 3000000};
    PayMonthInput in;
    in.pieceWork = yuan(1600);
    // The four amounts add up to the 1,600 of piece work: they are part of it, not on top of it.
    // Only the part of each rate above 100 % is added.
    in.overtimeAmounts = {yuan(1000), yuan(100), yuan(200), yuan(300)};
    // 100 × 50 % + 200 × 100 % + 300 × 200 %
    PayMonthResult r = ComputePayMonth(in, s, allOn());
    QCOMPARE(r.overtimePremium, yuan(50 + 200 + 600));
    QCOMPARE(r.income, yuan(1600 + 850));

    // A kind without a rate earns no premium; a rate under 100 % takes nothing back.
    s.overtimeRate = {0, 0, 900000, 3000000};
    // Only 300 × 200 % is left. Counted straight, the 90 % rate would take 20 off.
    QCOMPARE(ComputePayMonth(in, s, allOn()).overtimePremium, yuan(600));
    // 33.33 on a holiday: 66.66 more
    in.overtimeAmounts = {0, 0, 0, yuan(33.33)};
    QCOMPARE(ComputePayMonth(in, s, allOn()).overtimePremium, yuan(66.66));
}

// claim is what is asked for, damages what is taken from this month's pay, and cut the rest.
void TestPayRules::damages_data()
{
    QTest::addColumn<double>("piece");
    QTest::addColumn<double>("claim");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<int>("worked");
    QTest::addColumn<double>("damages");
    QTest::addColumn<double>("cut");
    // cap 20 %
    QTest::newRow("within the cap") << 5000.0 << 600.0 << 2000.0 << 0 << 600.0 << 0.0;
    // 5,000 × 20 % = 1,000. The minimum isn't reached, as 4,000 is left.
    QTest::newRow("over the cap") << 5000.0 << 1500.0 << 2000.0 << 0 << 1000.0 << 500.0;
    // 2,200 × 20 % = 440 would be allowed, but 2,200 − 400 < 2,000: only 200
    QTest::newRow("would break the minimum") << 2200.0 << 400.0 << 2000.0 << 0 << 200.0 << 200.0;
    // under the minimum already: the top-up brings 1,800 to 2,000, nothing is left to take
    QTest::newRow("under the minimum") << 1800.0 << 300.0 << 2000.0 << 0 << 0.0 << 300.0;
    // half the month: the minimum is 1,000; 1,300 × 20 % = 260 limits first
    QTest::newRow("half month") << 1300.0 << 400.0 << 2000.0 << 110 << 260.0 << 140.0;
    // Without a minimum only the cap holds: 1,000 × 20 % = 200.
    QTest::newRow("no minimum set") << 1000.0 << 300.0 << 0.0 << 0 << 200.0 << 100.0;
}

void TestPayRules::damages()
{
    QFETCH(double, piece);
    QFETCH(double, claim);
    QFETCH(double, minimum);
    QFETCH(int, worked);
    QFETCH(double, damages);
    QFETCH(double, cut);
    PayRuleSettings s;
    s.minimumWage = yuan(minimum);
    // 20 % in millionths.
    s.damagesCap = 200000;
    PayMonthInput in;
    in.pieceWork = yuan(piece);
    in.damagesClaimed = yuan(claim);
    in.daysWorkedTenths = worked;
    // A worked figure of 0 in the table stands for no attendance given, so the days due stay 0 as
    // well.
    in.daysDueTenths = worked ? 220 : 0;
    const PayMonthResult r = ComputePayMonth(in, s, allOn());
    QCOMPARE(r.damages, yuan(damages));
    QCOMPARE(r.damagesCut, yuan(cut));
    // Taken and cut always make up the claim, so no part of it is lost unnoticed.
    QCOMPARE(r.damages + r.damagesCut, in.damagesClaimed);
    // Only the part taken lowers the pay; the cut part doesn't touch it.
    QCOMPARE(r.netPay, r.income - r.incomeTax - r.damages);
}

// Settings left unset and no rule column: every computed figure is 0 and the pay is what was earned.
void TestPayRules::nothingSetChangesNothing()
{
    PayMonthInput in;
    in.basePay = yuan(1000);
    in.pieceWork = yuan(50000);
    in.overtimeAmounts = {0, yuan(100), yuan(100), yuan(100)};
    in.siBase = yuan(8000);
    in.damagesClaimed = yuan(40000);
    // The input carries a base, overtime and a claim, so each rule would have something to work on
    // if it were on.
    const PayMonthResult r = ComputePayMonth(in, PayRuleSettings(), PayRulesOn());
    // The claim of 40,000 is neither taken nor reported as cut when the damages rule is off.
    QCOMPARE(r.topUp + r.overtimePremium + r.shares + r.incomeTax + r.damages + r.damagesCut, Fen(0));
    // 1,000 + 50,000. The overtime amounts aren't added, as they are already part of the piece
    // work.
    QCOMPARE(r.netPay, yuan(51000));
}

// The tests only compute with values in memory, so no application object is needed.
QTEST_APPLESS_MAIN(TestPayRules)
#include "TestPayRules.moc"
