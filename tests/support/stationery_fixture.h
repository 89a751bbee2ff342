// The employee the presealed-stationery tests print: E004 of the IR8A
// fixture with a current-year work row and a supplementary one, his
// additional record, and the company's address and the year's commission and
// benefits parameters, every value chosen so that each box has something of
// its own to show.
#pragma once

#include "printing/print_options.h"
#include "tests/support/ir8a_fixture.h"

namespace stationery_test {

using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Txt;

// Each test starts from the IR8A fixture's database, with employee E004 given a value for every
// printed field and the print choices set up for an IR8A run.
class StationeryFixture : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the tables and the 2013 rows that the updates below
        // change are already there.
        Ir8aFixture::SetUp();
        ClearWorkRows();
        // A fixed print date keeps the printed output the same on every run.
        state.PrintDate = core::Date::FromYmd(2014, 2, 28);
        // The nationality and occupation codes are added so that the SG and CLK set on E004 below
        // have descriptions to print.
        AddRow(conn, "CODE", {{"CATEGORY", Txt("NAT")}, {"CODE", Txt("SG")}, {"DESC", Txt("Singaporean")}});
        AddRow(conn, "CODE", {{"CATEGORY", Txt("OCU")}, {"CODE", Txt("CLK")}, {"DESC", Txt("Clerk")}});
        Exec("UPDATE PAYPARA1 SET CADDR1 = '1 Raffles Place', CADDR2 = '#20-01', CADDR3 = 'Singapore',"
             " CPOSTAL_CODE = '048616' WHERE \"YEAR\" = '2013'");
        Exec("UPDATE IR8APARA SET COMM_PERIOD1 = '201301', COMM_PERIOD2 = '201312', COMM_PAYMENT = 'M',"
             " \"DESC\" = 'See Appendix 8A' WHERE \"YEAR\" = '2013'");
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S9012345A', SEX = 'F', MARITAL_STATUS = 'M',"
             " ADDR1 = 'Blk 12 Jurong West St 41', ADDR2 = '#05-123', ADDR3 = 'Singapore', POSTAL_CODE = '640012',"
             " NATIONAL_CODE = 'SG' WHERE EMP_NO = 'E004'");
        Exec("UPDATE EMPSERV SET OCCUPATION = 'CLK', LEN_OF_SVS_YRS = 0.8 WHERE EMP_NO = 'E004'");
        // In the current-year row "C", the amounts 300.50 and 4000.25 show cents and NSPAMT is
        // negative. GRATUITY1 and GRATUITY2 add up to its GRATUITYAMT of 5000.
        AddWorkRow("E004", "C",
                   {{"GROSSWAGE", "30000"}, {"NSPAMT", "-120"}, {"BONUS", "2500"}, {"DIRECTORFEE", "1000"},
                    {"TRANSAMT", "1200"}, {"OTHERAMT", "300.50"}, {"COMMISSIONAMT", "4000.25"},
                    {"GRATUITYAMT", "5000"}, {"GRATUITY1", "3000"}, {"GRATUITY2", "2000"}, {"VALUEINKIND", "750"},
                    {"TOTAL", "11250.75"}, {"CPFEE", "6000"}, {"FUNDAMT", "24"}},
                   {{"ISMOSQ", "X"}, {"BATCH_IND", "O"}});
        // The supplementary row "L" repeats some of the "C" row's fields with smaller amounts and
        // adds ENTERAMT, which the "C" row leaves out.
        AddWorkRow("E004", "L",
                   {{"BONUS", "1000"}, {"CPFEE", "200"}, {"TRANSAMT", "50"}, {"ENTERAMT", "20"}, {"NSPAMT", "-10"},
                    {"FUNDAMT", "2"}},
                   {{"BATCH_IND", "O"}});
        // The additional record for E004 and 2013 uses the same "O" as the work rows' BATCH_IND.
        // Its lump-sum description is split over two fields.
        AddRow(conn, "IRDX8A",
               {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")}, {"INCOME_TAX", Txt("F")},
                {"INC_BORNE_ER", Money("500")}, {"GRATUITY_REMARK", Txt("Retrenchment")},
                {"RETRENCH_APPROVED", Txt("Y")}, {"RETRENCH_APPR_DATE", Day(2013, 9, 30)},
                {"LUMPSUM_DESC1", Txt("Two weeks per year")}, {"LUMPSUM_DESC2", Txt("of service")},
                {"FUND_DESC", Txt("Overseas Fund")}, {"ACCRUED_2", Money("1234.50")},
                {"FUND_PAID_EMPLOYER", Money("800")}, {"VOL_EE", Money("35")}, {"TAX_REMARK", Txt("Fully borne")}});
        // The range E001 to E012 takes in E004, and presealed is checked here so that no test has
        // to check it.
        choices.reportKind = printing::kind::IR8A;
        choices.range = {"E001", "E012"};
        choices.presealed.checked = true;
    }

    // The choices each test prints with, as SetUp leaves them.
    printing::PrintChoices choices;
};

}  // namespace stationery_test
