// The IR8A build's residence value and its diagnostic trail: the user's own
// lines of IRASDIAGNOSTIC, which the Residence Value Report prints, showing
// how each employee's residence value and total were worked out.
#include "computation/data_module3.h"

#include "shell/number_helpers.h"
#include "shell/signin_state.h"
#include "shell/text_helpers.h"

namespace computation {

using core::Currency;
using core::Date;

namespace {

// Furniture, fittings, utilities and servants of the place of residence.
constexpr const char* kFurnitureColumns[] = {"PUBLICUTILITIES", "TEL",     "PAGER",  "SUITCASE", "GOLFBAG",
                                             "CAMERA",          "SERVANT", "DRIVER", "UPKEEP",   "TOTAL_BENEFIT"};

// An amount inside a diagnostic line: the shortest plain decimal form.
std::string Amt(Currency c) { return c.toPlainString(); }

}  // namespace

// Adds one line to the in-memory trail in diagnostic_, kept in call order; the calls with no
// argument add the blank lines that space out the report.
void TDataModule3::WriteDiagnosticLine(const std::string& text) { diagnostic_.push_back(text); }

// Writes the key to the short names in the Benefit and Final Total lines: two blank lines, a
// 120-character '=' rule, the benefit names, a 116-dash divider, the total names, and the rule
// again.
void TDataModule3::WriteDiagnosticLegend()
{
    static constexpr const char* kBenefitVariables[] = {
        "  SelfWifeChildOver20 : Self/Wife/Child > 20 years old",
        "  Child8To20          : Children ages 8 - 20 years old",
        "  Child3To7           : Children ages 3 - 7 years old",
        "  ChildUnder3         : Children ages < 3 years old",
        "  Plus2%Basic         : Plus 2% of Basic Salary",
        "  CostOfHome          : Cost of home leave passages and incidental",
        "  InterestPayment     : Interest payment made by the employer to the third party",
        "  LifeInsurance       : Life insurance premiums paid by employer",
        "  FreeHoliday         : Free or subsidised holidays including air passage, etc",
        "  EducationExpenses   : Education expenses including tutor provided",
        "  NonMonetaryAward    : Non monetary awards for long service (excluding awards with little commercial value)",
        "  ClubFee             : Entrance/transfer fees and annual subscription to social or recreational clubs",
        "  AssetGain           : Gains from assets",
        "  VehicleCost         : Full cost of motor vehicle given to employee",
        "  CarBenefit          : Car benefit",
        "  OtherBenefit        : Other Benefit which do not fall within the above items"};
    static constexpr const char* kTotalVariables[] = {
        "  FundPaidEmployer    : Contribution made by employer to any Pension/Provident Fund constituted outside "
        "Singapore",
        "  Accrued             : Amount accrued",
        "  Commission          : Gross Commission",
        "  Pension             : Pension Amount",
        "  Gratuity            : Gratuity Amount",
        "  Retirement          : Retirement Amount",
        "  Entertainment       : Entertainment Amount",
        "  Transport           : Transport Allowances",
        "  Others              : Others Amount",
        "  ValueInKind         : Value of Benefits-in-kind",
        "  Profit              : Gains/Profits from share option",
        "  Variance            : Excess/Voluntary contribution to CPF by employer (less amount refunded/to be "
        "refunded)"};
    const std::string rule = shell::CharString(120, '=');
    WriteDiagnosticLine();
    WriteDiagnosticLine();
    WriteDiagnosticLine(rule);
    WriteDiagnosticLine();
    WriteDiagnosticLine("Variables :");
    for (const char* line : kBenefitVariables) WriteDiagnosticLine(line);
    WriteDiagnosticLine(shell::CharString(116, '-'));
    for (const char* line : kTotalVariables) WriteDiagnosticLine(line);
    WriteDiagnosticLine();
    WriteDiagnosticLine(rule);
}

// Works out the furniture figure of the current employee. It starts from the benefitLines_ entry
// for CurEmpNo, or zero when there is none, then adds the ten kFurnitureColumns of records_. Each
// column goes through RoundAmount before it is added, so the result is a sum of rounded amounts.
Currency TDataModule3::BenefitItemsTotal()
{
    Currency total;
    if (auto it = benefitLines_.find(CurEmpNo); it != benefitLines_.end()) total = it->second;
    for (const char* col : kFurnitureColumns) total += RoundAmount(records_.Money(col));
    return total;
}

// Fills the trail for one employee and updates c's VALUEINKIND and TOTAL. When FindIrdx8a fails,
// or the employer pays no rent, it returns with no trail lines and c untouched. Otherwise the
// residence value is recalculated only when AutoResidence is set. After that, RESIDENCE_VALUE is
// added into VALUEINKIND and TOTAL is rebuilt.
void TDataModule3::ComputeResidenceValue(WorkRow& c)
{
    // 1.
    if (!FindIrdx8a()) return;
    AppendixRecords& dx = records_;
    auto dxMoney = [&](const char* col) { return dx.Money(col); };
    auto cMoney = [&](const char* col) { return c.Money(col); };
    const Currency rent = dxMoney("AV/RENT_EMPLOYER");
    // A zero employer rent means there is no residence benefit, so the employee gets no trail
    // section at all.
    if (rent.isZero()) return;

    // 2.
    WriteDiagnosticLine();
    WriteDiagnosticLine("Employee : " + CurEmpNo + " Name : " + (curEmp_ ? curEmp_->empName : std::string()));
    WriteDiagnosticLine();
    WriteDiagnosticLine("Rent Paid by Employer : " + Amt(rent));

    // 3.
    const Currency self = dxMoney("VALUESELF"), child8 = dxMoney("VALUE8TO20YEAROLD"),
                   child3 = dxMoney("VALUE3TO7YEAROLD"), under3 = dxMoney("VALUEL3YEAROLD"),
                   basic2 = dxMoney("2%BASE_SALARY");
    // The unrounded sum feeds the residence formula below; the trail prints it as it is.
    const Currency benefit = self + child8 + child3 + under3 + basic2;
    WriteDiagnosticLine("Benefit = SelfWifeChildOver20[" + Amt(self) + "] + Child8To20[" + Amt(child8) +
                        "] + Child3To7[" + Amt(child3) + "] + ChildUnder3[" + Amt(under3) + "] + Plus2%Basic[" +
                        Amt(basic2) + "] = " + Amt(benefit));
    WriteDiagnosticLine();

    // 4.
    if (AutoResidence) {
        const int year = state_.BasisYearNo;
        const Date jan1 = Date::FromYmd(year, 1, 1), dec31 = Date::FromYmd(year, 12, 31);
        const Date hired = curEmp_ ? curEmp_->hiredDate : Date();
        const Date term = curEmp_ ? curEmp_->terminationDate : Date();
        // The period starts at the hire date when one is set and falls after 1 January; otherwise
        // it starts on 1 January.
        const Date start = hired && hired > jan1 ? hired : jan1;
        // The period ends at the termination date only when one is set and falls after 1 January
        // and no later than 31 December; otherwise it ends on 31 December. For example, hired 1
        // March with no termination in a 365-day year gives 306 days.
        const Date end = term && term > jan1 && term <= dec31 ? term : dec31;
        int workDay = shell::DayCountInclusive(start, end);
        if (workDay > DaysInYear) workDay = DaysInYear;
        if (workDay == 0) workDay = 365;
        WriteDiagnosticLine("WorkDay : " + std::to_string(workDay));

        const Currency noOfDay = dxMoney("NO_OF_DAY");
        // Only a message is raised; the calculation goes on with the NO_OF_DAY value as it stands.
        if (noOfDay > Currency::FromWhole(workDay))
            Report(MessageKind::ResidenceDays,
                   QString::asprintf("%8.2f days places of residence must not greater than %8.2f calendar days. "
                                     "Employee# %s",
                                     noOfDay.toDouble(), static_cast<double>(workDay), CurEmpNo.c_str()));

        const Currency total = cMoney("TOTAL"), gross = cMoney("GROSSWAGE"), bonus = cMoney("BONUS"),
                       director = cMoney("DIRECTORFEE");
        Currency residence = (total + gross - benefit + bonus + director).rounded(2);
        const Currency furniture = BenefitItemsTotal();
        // For example, Total 10000 + GrossWage 50000 - Benefit 2000 + Bonus 5000 + DirectorFee 0
        // gives 63000. Less Furniture 3000 leaves 60000, and 10% of that is 6000.00.
        residence = (residence - furniture).mulDiv(10, 100, 2);
        WriteDiagnosticLine("Residence = (Total[" + Amt(total.rounded(2)) + "] + GrossWage[" + Amt(gross.rounded(2)) +
                            "] - Benefit[" + Amt(benefit.rounded(2)) + "] + Bonus[" + Amt(bonus.rounded(2)) +
                            "] + DirectorFee[" + Amt(director.rounded(2)) + "] - Furniture[" +
                            Amt(furniture.rounded(2)) + "]) * 10% = " + Amt(residence));
        // NO_OF_DAY / WorkDay x Residence on the exact amounts: no double in between.
        const Currency byDays = residence.mulDiv(noOfDay.raw(), static_cast<int64_t>(workDay) * 10000, 2);
        // noOfDay.raw() is the amount scaled by 10000, so the divisor carries the same factor. For
        // example, 6000 × 183 days / 365 comes to about 3008.22.
        WriteDiagnosticLine("Residence = Residence[" + Amt(residence) + "] * NoOfDays[" + Amt(noOfDay) +
                            "] / WorkDay[" + std::to_string(workDay) + "] = " + Amt(byDays));
        // Only the non-furniture part is spread over the days. Ten percent of the furniture is
        // added back in full, so 3008.22 + 300.00 = 3308.22.
        residence = byDays + furniture.mulDiv(10, 100, 2);
        WriteDiagnosticLine("Residence Value = Residence[" + Amt(byDays) + "] + (Furniture[" +
                            Amt(furniture.rounded(2)) + "] * 10%) = " + Amt(residence));
        WriteDiagnosticLine();

        Currency value;
        // The value is capped at the employer's rent. A residence value equal to the rent takes
        // this branch.
        if (residence >= rent) {
            value = rent;
            WriteDiagnosticLine(
                "If Residence value > Rent Paid by Employer -> ResidenceValue = Rent Paid by Employer[" + Amt(rent) +
                "]");
        } else {
            value = residence;
            WriteDiagnosticLine("If Residence value < Rent Paid by Employer -> ResidenceValue = Residence[" +
                                Amt(residence) + "]");
        }
        // Rent paid by the employee comes from two columns, and both are taken off.
        const Currency byEmployee = dxMoney("AV/RENT_EMPLOYEE") + dxMoney("AVRENT_EMPLOYEE1");
        const Currency net = value - byEmployee;
        WriteDiagnosticLine("ResidenceValue = Residence Value[" + Amt(value) + "] - Rent Paid by Employee[" +
                            Amt(byEmployee) + "] = " + Amt(net));
        // A negative result is stored as zero, while the trail line above shows the net before it
        // is clipped.
        dx.SetMoney("RESIDENCE_VALUE", net < Currency() ? Currency() : net);
    }

    // 5, 6.
    c.AddMoney("VALUEINKIND", RoundAmount(dxMoney("RESIDENCE_VALUE")));
    // r shows one rounded appendix column. r2 shows the column plus its companion with "1"
    // appended, each rounded on its own. Just before this, RESIDENCE_VALUE is added to
    // VALUEINKIND, whether it was recalculated above or already held.
    auto r = [&](const char* col) { return Amt(RoundAmount(dxMoney(col))); };
    auto r2 = [&](const char* col) {
        return Amt(RoundAmount(dxMoney(col)) + RoundAmount(dx.Money(std::string(col) + "1")));
    };
    WriteDiagnosticLine();
    // The parts are only printed here, not summed. The figure after '=' is read back from c, so it
    // reflects whatever VALUEINKIND already held plus the residence value.
    WriteDiagnosticLine("ValueInKind = SelfWifeChildOver20[" + Amt(self) + "] + Child8To20[" + Amt(child8) +
                        "] + Child3To7[" + Amt(child3) + "] + ChildUnder3[" + Amt(under3) + "] + Plus2%Basic[" +
                        Amt(basic2) + "] + ");
    WriteDiagnosticLine("              CostOfHome[" + r("COST_OF_HOME") + "] + InterestPayment[" +
                        r2("INTEREST_PAYMENT") + "] + LifeInsurance[" + r2("LIFE_INSURANCE") + "] + FreeHoliday[" +
                        r2("FREE_HOLIDAY") + "] + EducationExpenses[" + r2("EDUCATIOANL_EXPENSE") + "] + ");
    WriteDiagnosticLine("              NonMonetaryAward[" + r2("NON_MONETORY_AWARD") + "] + ClubFee[" + r2("CLUD_FEE") +
                        "] + AssetGain[" + r2("ASSET_GAIN") + "] + VehicleCost[" + r2("VEHICLE_COST") +
                        "] + CarBenefit[" + r2("CAR_BENEFIT") + "] + ");
    WriteDiagnosticLine("              OtherBenefit[" + r2("OTHER_BENEFIT") + "] = " + Amt(cMoney("VALUEINKIND")));

    // 7.
    auto rc = [&](const char* col) { return RoundAmount(cMoney(col)); };
    // The pension-fund and accrued amounts come from the appendix record, and the other amounts
    // come from c. VALUEINKIND is added as c holds it, without going through RoundAmount.
    const Currency total = RoundAmount(dxMoney("FUND_PAID_EMPLOYER")) + RoundAmount(dxMoney("ACCRUED_2")) +
                           rc("COMMISSIONAMT") + rc("PENSIONAMT") + rc("GRATUITYAMT") + rc("RETIREAMT") +
                           rc("ENTERAMT") + rc("TRANSAMT") + rc("OTHERAMT") + cMoney("VALUEINKIND") + rc("PROFIT") +
                           rc("VARIANCE");
    // This replaces TOTAL rather than adding to it. Any later read of TOTAL gets this final
    // figure.
    c.SetMoney("TOTAL", total);

    // 8.
    WriteDiagnosticLine();
    // Each part is printed rounded in the same way it went into the sum, so the trail's parts
    // match the Final Total apart from ValueInKind, which is printed through RoundAmount.
    WriteDiagnosticLine("Final Total = FundPaidEmployer[" + r("FUND_PAID_EMPLOYER") + "] + Accrued[" + r("ACCRUED_2") +
                        "] + Commission[" + Amt(rc("COMMISSIONAMT")) + "] + Pension[" + Amt(rc("PENSIONAMT")) +
                        "] + Gratuity[" + Amt(rc("GRATUITYAMT")) + "] + Retirement[" + Amt(rc("RETIREAMT")) + "] + ");
    WriteDiagnosticLine("        Entertainment[" + Amt(rc("ENTERAMT")) + "] + Transport[" + Amt(rc("TRANSAMT")) +
                        "] + Others[" + Amt(rc("OTHERAMT")) + "] + ValueInKind[" + Amt(rc("VALUEINKIND")) +
                        "] + Profit[" + Amt(rc("PROFIT")) + "] + Variance[" + Amt(rc("VARIANCE")) + "] = " +
                        Amt(total));
    WriteDiagnosticLine();
    // The dashed rule closes this employee's section of the trail.
    WriteDiagnosticLine(shell::CharString(120, '-'));
    WriteDiagnosticLine();
}

}  // namespace computation
