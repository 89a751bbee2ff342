// The demo data root: the data the program is tried, shown and benchmarked on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "../platform/test_db.h"
#include "demo/demo_data.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/data_root.h"
#include "shell/tables/catalogue.h"
#include "tests/support/db_readers.h"
#include "tests/support/demo_company.h"

namespace {

// Reads the first column of the first row as an integer, so it is only meant for aggregate
// selects, which return exactly one row.
int64_t Count(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

std::string Text(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    // An empty result yields "<no row>", so a missing row shows up as a readable mismatch in the
    // comparison.
    return q.Eof() ? "<no row>" : q.Fields(0).AsString();
}

void ConnectCompany(db::Connection& c, const std::string& root, const std::string& code)
{
    testing_db::Connect(c, shell::CompanyFolder(root, code), false);
}

// Every employee row as text, in key order: two equal digests are equal data.
std::string EmployeeDigest(const std::string& root, const std::string& code)
{
    db::Connection c;
    ConnectCompany(c, root, code);
    db::Table t(c, "EMPLOYEE");
    t.SetIndexName("PRIMARY");
    t.Open();
    std::string out;
    for (; !t.Eof(); t.Next()) {
        // Each field is closed with '|', so differently split rows cannot collide: "ab","c" gives
        // "ab|c|" while "a","bc" gives "a|bc|".
        for (int i = 0; i < t.FieldCount(); ++i) out += t.Fields(i).AsString() + '|';
        out += '\n';
    }
    return out;
}

// The root the writer wrote for the tests, read only.
class DemoRoot : public ::testing::Test {
protected:
    static const std::string& Root() { return testing_demo::DemoRoot(); }
};

TEST_F(DemoRoot, ListsEachCompanyWithItsHeadCountAndACompleteDatabase)
{
    db::Connection root;
    testing_db::Connect(root, Root(), false);
    db::Query list(root);
    list.SetSql("SELECT COMPANY_CODE, COMPANY_NAME, TOTAL_STAFF FROM MCOMPANY ORDER BY COMPANY_CODE");
    list.Open();
    int companies = 0;
    for (; !list.Eof(); list.Next(), ++companies) {
        const std::string code = list.FieldByName("COMPANY_CODE").AsString();
        SCOPED_TRACE(code);
        db::Connection c;
        ConnectCompany(c, Root(), code);
        for (auto& t : tables::TableCatalogue().tables())
            EXPECT_EQ(c.TableExists(t->name), t->name != "MCOMPANY") << t->name;
        // The list's head count must equal the company's actual EMPLOYEE rows, not just be
        // positive.
        EXPECT_EQ(list.FieldByName("TOTAL_STAFF").AsInteger(), Count(c, "SELECT COUNT(*) FROM EMPLOYEE"));
        EXPECT_GT(list.FieldByName("TOTAL_STAFF").AsInteger(), 0);

        // Company parameters of both years; the 2013 year parameters pass the checks on closing their form.
        EXPECT_EQ(Text(c, "SELECT COMPANY FROM PAYPARA1 WHERE YEAR = '2013'"), list.FieldByName("COMPANY_NAME").AsString());
        // A count of exactly 2 also fails if either year is missing its registration number or if
        // a year has extra rows.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM PAYPARA1 WHERE YEAR IN ('2012', '2013') AND CO_REG IS NOT NULL"), 2);
        // Exactly one 2013 row must meet every rule at once: an allowed company type and payer ID,
        // a name and a designation, an email containing '@', and a director approval date inside
        // 2013.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM IR8APARA WHERE YEAR = '2013' AND AUTHORISED_PERSON IS NOT NULL"
                           " AND DESIGNATION IS NOT NULL AND EMAIL_ADDR LIKE '%@%'"
                           " AND COMPANY_TYPE IN ('1', '4', '5', '6', '9')"
                           " AND PAYER_ID IN ('7', '8', 'A', 'I', 'C', 'M', 'G', 'U')"
                           " AND \"DIRECTOR_APPROVAL\" BETWEEN '2013-01-01' AND '2013-12-31'"),
                  1);
        EXPECT_EQ(Text(c, "SELECT INCLUDE2 FROM IR8APARA WHERE YEAR = '9998'"), "T");

        // Twelve monthly periods a year, each from the 1st to the month's last day.
        db::Table periods(c, "PGRP_TRX");
        periods.SetIndexName("PRIMARY");
        periods.Open();
        int n = 0;
        for (; !periods.Eof(); periods.Next(), ++n) {
            core::Date start = periods.FieldByName("START_DATE").AsDate(), end = periods.FieldByName("END_DATE").AsDate();
            // PERIOD must equal the first six characters of the start date's compact form; for
            // example, a compact start of 20130301 requires a period of 201303.
            EXPECT_EQ(periods.FieldByName("PERIOD").AsString(), start.toCompact().substr(0, 6));
            EXPECT_EQ(start.day(), 1);
            // The end must be the month's last day, for example 28 for February 2013 and 31 for
            // January.
            EXPECT_EQ(end.day(), core::Date::DaysInMonth(start.year(), start.month()));
            EXPECT_EQ(end.month(), start.month());
        }
        // Every row is counted, so an extra or missing month in either of the two years fails
        // here.
        EXPECT_EQ(n, 24);
    }
    // At least two companies must be listed, and each one is checked in full above.
    EXPECT_GE(companies, 2);
}

// The payee ID rule of the submission files decides an employee's identity kind.
std::string IdentityKind(db::Table& e)
{
    const std::string ic = e.FieldByName("NEW_IC").AsString(), fin = e.FieldByName("INCOME_TAX_AC_NO").AsString();
    const std::string wp = e.FieldByName("EMP_PASS_AC_NO").AsString(), pp = e.FieldByName("PASSPORT_NO").AsString();
    // Order decides the kind: an IC starting with S or T wins over every other number, while an IC
    // with any other first letter falls through, so an employee with only an F-prefixed IC and a
    // passport counts as "passport".
    if (!ic.empty() && (ic[0] == 'S' || ic[0] == 'T')) return std::string("NRIC ") + ic[0];
    if (!fin.empty()) return std::string("FIN ") + fin[0];
    if (!wp.empty()) return "work permit";
    if (!pp.empty()) return "passport";
    return "none";
}

TEST_F(DemoRoot, DemoStaffCoverEveryIdentityKindAgeBandAndMovement)
{
    db::Connection c;
    ConnectCompany(c, Root(), "DEMO");
    db::Table e(c, "EMPLOYEE");
    e.SetIndexName("PRIMARY");
    e.Open();
    std::map<std::string, int> kinds;
    std::set<int> bands;
    std::map<std::string, std::string> numbers;  // NRIC or FIN -> its holder (name and birth date)
    int joiners = 0, leavers = 0, prs = 0, foreignAddresses = 0, mailable = 0, total = 0;
    const core::Date yearStart = core::Date::FromYmd(2013, 1, 1), yearEnd = core::Date::FromYmd(2013, 12, 31);
    for (; !e.Eof(); e.Next(), ++total) {
        const std::string no = e.FieldByName("EMP_NO").AsString();
        SCOPED_TRACE(no);
        const std::string kind = IdentityKind(e);
        ++kinds[kind];
        for (const char* col : {"NEW_IC", "INCOME_TAX_AC_NO"}) {
            const std::string id = e.FieldByName(col).AsString();
            if (id.empty()) continue;
            // ASSERT returns from the whole test, so a number of the wrong length stops it before
            // index 8 is read.
            ASSERT_EQ(id.size(), 9u) << id;
            // The ninth character must be the check letter computed from the prefix letter and the
            // seven digits between.
            EXPECT_EQ(id[8], demo::NricCheckLetter(id[0], id.substr(1, 7))) << id;
            // A person back under a new employee number keeps his number; nobody else shares it.
            const std::string holder = e.FieldByName("EMP_NAME").AsString() + "|" + e.FieldByName("DOB").AsString();
            // emplace keeps the first holder seen; when the number is already present, fresh is
            // false and the stored holder must match this row's name and birth date.
            const auto [it, fresh] = numbers.emplace(id, holder);
            EXPECT_TRUE(fresh || it->second == holder) << "duplicate " << id;
        }
        if (kind == "work permit") {
            // A work permit number must have a space as its second character.
            EXPECT_EQ(e.FieldByName("EMP_PASS_AC_NO").AsString()[1], ' ');
        }

        const core::Date hired = e.FieldByName("HIRED_DATE").AsDate(), left = e.FieldByName("LAST_PAYMENT_DATE").AsDate();
        // Each comparison yields a bool that adds 1 when the date falls inside 2013.
        joiners += hired >= yearStart && hired <= yearEnd;
        leavers += left >= yearStart && left <= yearEnd;
        if (!left.isNull()) {
            // A leaver's termination date must equal the last payment date.
            EXPECT_EQ(e.FieldByName("TERMINATION_DATE").AsDate(), left);
        }
        // A permanent resident counts only when both the approval date is set and the fund levy
        // code starts with "PR".
        prs += !e.FieldByName("PR_APPROVE_DATE").AsDate().isNull() && e.FieldByName("FUND_LEVY").AsString().starts_with("PR");
        mailable += !e.FieldByName("EMAIL_AC_NO").IsNull();
        // "F" in IS_EA_OLD marks a foreign address here; every other employee needs a six-digit
        // numeric postal code.
        if (e.FieldByName("IS_EA_OLD").AsString() == "F") {
            ++foreignAddresses;
        } else {
            const std::string postal = e.FieldByName("POSTAL_CODE").AsString();
            EXPECT_TRUE(postal.size() == 6 && postal.find_first_not_of("0123456789") == std::string::npos) << postal;
        }
        // CPF age bands at December 2013, for those employed in 2013.
        if (hired <= yearEnd && (left.isNull() || left >= yearStart)) {
            const core::Date dob = e.FieldByName("DOB").AsDate();
            // Age is counted in whole months up to December 2013: someone born in June 1978 gives
            // (24168 − 23742) / 12 = 35.5.
            const double age = ((2013 * 12 + 12) - (dob.year() * 12 + dob.month())) / 12.0;
            const double upper[] = {35, 45, 50, 55, 60, 65};
            // upper_bound gives the number of bounds at or below the age, so 35.5 and 35.0 both
            // land in band 1, anything under 35 lands in band 0 and 65 or more lands in band 6,
            // which makes seven bands.
            bands.insert(static_cast<int>(std::upper_bound(std::begin(upper), std::end(upper), age) - std::begin(upper)));
        }
    }
    for (const char* k : {"NRIC S", "NRIC T", "FIN F", "FIN G", "work permit", "passport"})
        EXPECT_GE(kinds[k], 1) << k;
    EXPECT_EQ(kinds["none"], 0);
    EXPECT_EQ(bands.size(), 7u) << "every CPF age band";
    EXPECT_GE(total, 35);
    EXPECT_GE(joiners, 2);
    EXPECT_GE(leavers, 2);
    EXPECT_GE(prs, 2);
    EXPECT_GE(foreignAddresses, 1);
    // Integer division sets the bar: with 35 staff, total / 2 is 17, so at least 18 must have an
    // email account.
    EXPECT_GT(mailable, total / 2);
}

TEST_F(DemoRoot, EveryCodeAnEmployeeCarriesIsDefined)
{
    for (const char* company : {"DEMO", "ACME2"}) {
        SCOPED_TRACE(company);
        db::Connection c;
        ConnectCompany(c, Root(), company);
        // Pairs each employee code column with the CODE category its values must be defined in.
        const struct {
            const char *column, *category;
        } codes[] = {{"NATIONAL_CODE", "NAT"}, {"RACE_CODE", "RAC"},       {"RELIGION_CODE", "REL"},
                     {"DEPARTMENT_CODE", "DEP"}, {"OCCUPATION_CODE", "OCU"},
                     {"CATEGORY_CODE", "CAT"}, {"JOB_GRADE_CODE", "JOB"},   {"COST_CENTRE_CODE", "CST"},
                     {"EDUCATION_C0DE", "EDU"}};
        // A null code counts as undefined as well, because the condition is IS NULL OR NOT EXISTS.
        for (auto& k : codes)
            EXPECT_EQ(Count(c, std::string("SELECT COUNT(*) FROM EMPLOYEE E WHERE E.") + k.column + " IS NULL OR NOT EXISTS"
                               " (SELECT 1 FROM CODE C WHERE C.CATEGORY = '" + k.category + "' AND C.CODE = E." + k.column + ")"),
                      0)
                << k.column;
        // The company's own staff carry no company code; a sub-company's staff carry a defined one.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE E WHERE E.COMPANY_CODE IS NOT NULL AND NOT EXISTS"
                           " (SELECT 1 FROM CODE C WHERE C.CATEGORY = 'COM' AND C.CODE = E.COMPANY_CODE)"),
                  0);
        // Every nationality reaches a code of the authority's list, mapped or through its proposal.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM CODE C WHERE C.CATEGORY = 'NAT' AND NOT EXISTS (SELECT 1 FROM IRAS_NAT_2007 N"
                           " WHERE N.IRAS_NAT_CODE = COALESCE(C.N1CLAIM, (SELECT P.CODE FROM IR8ACODE P WHERE P.NATIONAL_CODE = C.CODE)))"),
                  0);
        // Under =, a null BANK_ID matches no bank, so it is counted as well.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE E WHERE NOT EXISTS (SELECT 1 FROM PAY_BANK B WHERE B.BANK_ID = E.BANK_ID)"), 0);
        // A supervisor code must name an existing employee of the same company.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE E WHERE E.SUPERVISOR_CODE IS NOT NULL AND NOT EXISTS"
                           " (SELECT 1 FROM EMPLOYEE S WHERE S.EMP_NO = E.SUPERVISOR_CODE)"),
                  0);
        // A salary history for everyone, each step adding up, no salary at zero.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE E WHERE NOT EXISTS (SELECT 1 FROM EMP_PROS P WHERE P.EMP_CODE = E.EMP_NO)"), 0);
        // The tolerance of 0.001 absorbs rounding in the sum; for example, 3000 + 150 must come to
        // a new salary within 0.001 of 3150.
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMP_PROS WHERE NEW_SALARY <= 0 OR ABS(OLD_SALARY + INCREMENT_AMT - NEW_SALARY) > 0.001"), 0);
    }
}

TEST_F(DemoRoot, UsersHoldTheRightsOfTheirRoles)
{
    db::Connection c;
    ConnectCompany(c, Root(), "DEMO");
    const struct {
        const char* id;
        bool mayEnter;
        const char *hideWage, *viewData, *query;
    } users[] = {{"ADMIN", true, "N", "N", "F"},
                 {"PAYROLL1", true, "N", "N", "F"},
                 {"CLERK1", true, "Q", "N", "T"},
                 {"VIEWER", true, "T", "T", "F"},
                 {"NOIRAS", false, "N", "N", "F"}};
    for (auto& u : users) {
        SCOPED_TRACE(u.id);
        db::Table pass(c, "PASS");
        pass.SetIndexName("PRIMARY");
        pass.Open();
        // ASSERT ends the test if any listed user has no PASS row, because the checks that follow
        // read its fields.
        ASSERT_TRUE(pass.FindKey({db::Value::Text(u.id)}));
        EXPECT_FALSE(pass.FieldByName("PASSWORD").IsNull());
        EXPECT_EQ(pass.FieldByName("HIDEWAGE").AsString(), u.hideWage);
        EXPECT_EQ(pass.FieldByName("VIEWDATA").AsString(), u.viewData);
        EXPECT_EQ(pass.FieldByName("QUERY").AsString(), u.query);
        // The menu-right test of the program: an exact (ID, "PayHistory1") row whose ACCESS is true.
        db::Table rights(c, "PASSTBL");
        rights.SetIndexName("PRIMARY");
        rights.Open();
        // A missing row counts the same as ACCESS false, since found is combined with the flag.
        const bool found = rights.FindKey({db::Value::Text(u.id), db::Value::Text("PayHistory1")});
        EXPECT_EQ(found && rights.FieldByName("ACCESS").AsBoolean(), u.mayEnter);
    }

    // The clerk's filter selects part of the staff; his exclusions take some of that away.
    auto clause = [&](const char* table) {
        db::Query q(c);
        q.SetSql(std::string("SELECT FIELD, OP, VALUE FROM ") + table + " WHERE CODE = 'CLERK1'");
        q.Open();
        EXPECT_FALSE(q.Eof()) << table;
        return "EMPLOYEE." + q.Fields(0).AsString() + " " + q.Fields(1).AsString() + " '" + q.Fields(2).AsString() + "'";
    };
    const std::string sees = clause("PQUERY"), excluded = clause("CQUERY");
    const int64_t all = Count(c, "SELECT COUNT(*) FROM EMPLOYEE");
    const int64_t filtered = Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE " + sees);
    // Subtracts the exclusion from the filter, so the result must be strictly between zero and the
    // filtered count.
    const int64_t left = Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE " + sees + " AND NOT (" + excluded + ")");
    EXPECT_GT(filtered, 0);
    EXPECT_LT(filtered, all);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, filtered);
    // The view-only user's hidden wages hide someone.
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE HIDE_WAGE = 'T'"), 0);
}

// A test's own copy of the root: the list and every company as written, and
// changes that stay in the copy.
TEST(DemoRootCopy, HoldsTheListAndEveryCompanyAndKeepsItsChangesToItself)
{
    testing_db::TempDb copy;
    // The copy goes into a fresh temporary database path, so the changes below cannot reach the
    // shared root.
    testing_demo::CopyRoot(copy.path());
    const std::string list = "SELECT COMPANY_CODE, COMPANY_NAME, TOTAL_STAFF, MERGE FROM MCOMPANY ORDER BY COMPANY_CODE";
    db::Connection shared, own;
    testing_db::Connect(shared, testing_demo::DemoRoot(), false);
    testing_db::Connect(own, copy.path(), false);
    EXPECT_EQ(Count(own, "SELECT COUNT(*) FROM MCOMPANY"), 2);
    // Compares the whole list, MERGE column included, between the copy and the shared root.
    EXPECT_EQ(testing_db::RowsText(own, list), testing_db::RowsText(shared, list));
    for (const char* code : {"DEMO", "ACME2"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(EmployeeDigest(copy.path(), code), EmployeeDigest(testing_demo::DemoRoot(), code));
    }

    // New rows of a numbered table follow the copied ones.
    const std::string before = EmployeeDigest(testing_demo::DemoRoot(), "DEMO");
    db::Connection demo;
    ConnectCompany(demo, copy.path(), "DEMO");
    // Records the highest existing number, so the insert below can be shown to continue after it.
    const int64_t last = Count(demo, "SELECT MAX(INC_NO) FROM APPD8B");
    ASSERT_GT(last, 0);
    // INC_NO is left out, so the table assigns it, and the new number must exceed every copied
    // one.
    demo.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE) VALUES ('E001', '2013', 1, 'ESOP')");
    EXPECT_GT(Count(demo, "SELECT MAX(INC_NO) FROM APPD8B"), last);
    demo.Execute("DELETE FROM EMPLOYEE");
    own.Execute("UPDATE MCOMPANY SET TOTAL_STAFF = 0");
    // Wiping the copy's staff and zeroing its head counts must leave the shared root's employees
    // and list as they were.
    EXPECT_EQ(EmployeeDigest(testing_demo::DemoRoot(), "DEMO"), before);
    EXPECT_GT(Count(shared, "SELECT MIN(TOTAL_STAFF) FROM MCOMPANY"), 0);
}

TEST(DemoRootGuard, NeverWritesOverAnExistingRoot)
{
    testing_db::TempDb dir;
    demo::WriteDataRoot(dir.path());
    const std::string before = EmployeeDigest(dir.path(), "DEMO");
    // A second write on a root that already exists must throw db::Error and leave the first
    // write's employees unchanged.
    EXPECT_THROW(demo::WriteDataRoot(dir.path()), db::Error);
    EXPECT_EQ(EmployeeDigest(dir.path(), "DEMO"), before);
    db::Connection root;
    testing_db::Connect(root, dir.path(), false);
    // Still two companies, so the refused write added no list row either.
    EXPECT_EQ(Count(root, "SELECT COUNT(*) FROM MCOMPANY"), 2);

    // A company folder left without a list is not written over either.
    testing_db::TempDb other;
    {
        db::Connection c;
        // The scope closes this connection before the write is tried, leaving only a company
        // folder with no list at the root.
        testing_db::Connect(c, shell::CompanyFolder(other.path(), "DEMO"));
    }
    EXPECT_THROW(demo::WriteDataRoot(other.path()), db::Error);
}

TEST(DemoRootGuard, SalaryDatabasesAreTheirOwnersAlone)
{
    // Whatever the umask says: folders 0700, files 0600 (the -wal and -shm too).
    if (testing_db::OnServer()) GTEST_SKIP() << "files of the embedded engine";
    testing_db::TempDir dir;
    const std::string root = dir.path() + "/new/root";
    // A umask of 0 would otherwise leave files group- and world-accessible, so the checks show
    // that the writer sets the modes itself; the old mask is restored afterwards.
    const mode_t before = ::umask(0);
    demo::WriteDataRoot(root);
    demo::WriteLargeCompany(root, "BIG", 3);
    // A user at work: the engine's -wal and -shm files exist while he reads.
    db::Connection open;
    // The connection stays open through the checks, so the engine's -wal and -shm files are
    // present and get checked too.
    testing_db::Connect(open, shell::CompanyFolder(root, "DEMO"), false);
    EXPECT_GT(Count(open, "SELECT COUNT(*) FROM EMPLOYEE"), 0);
    ::umask(before);
    EXPECT_TRUE(std::filesystem::exists(shell::CompanyFolder(root, "DEMO") + "/tables.db-wal"));
    int files = 0, folders = 0;
    auto check = [&](const std::filesystem::path& p) {
        struct stat st {};
        // lstat does not follow links, so a link is judged by its own mode.
        ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
        if (S_ISDIR(st.st_mode)) {
            ++folders;
            // Masking with 07777 drops the file type but keeps the setuid, setgid and sticky bits,
            // so any of them set also fails the check.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << p;
        } else {
            ++files;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << p;
        }
    };
    check(dir.path() + "/new");
    check(root);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) check(e.path());
    EXPECT_GE(folders, 5);  // new, root, COMPANY, DEMO, ACME2 (or the like), BIG
    EXPECT_GE(files, 6);    // a database per company, the root's list, DEMO's -wal and -shm
}

TEST(DemoNric, CheckLettersMatchPublishedExamples)
{
    const struct {
        char prefix;
        const char* digits;
        char letter;
    } cases[] = {{'S', "1234567", 'D'}, {'T', "1234567", 'J'}, {'F', "1234567", 'N'}, {'G', "1234567", 'X'},
                 {'S', "0000000", 'J'}, {'G', "0000000", 'R'}};
    // Each case passes a prefix letter and seven digits and expects the listed letter.
    for (auto& k : cases) EXPECT_EQ(demo::NricCheckLetter(k.prefix, k.digits), k.letter) << k.prefix << k.digits;
    // An unknown prefix letter, six digits and a non-digit are each refused with
    // std::invalid_argument.
    EXPECT_THROW(demo::NricCheckLetter('X', "1234567"), std::invalid_argument);
    EXPECT_THROW(demo::NricCheckLetter('S', "123456"), std::invalid_argument);
    EXPECT_THROW(demo::NricCheckLetter('S', "12345a7"), std::invalid_argument);
}

TEST(DemoLargeCompany, WritesTheSameNEmployeesEveryTime)
{
    testing_db::TempDb a, b;
    demo::WriteLargeCompany(a.path(), "BIG", 500);
    demo::WriteLargeCompany(b.path(), "BIG", 500);
    // Two separate writes of the same code and size must give identical employee rows, so the
    // generator is repeatable.
    EXPECT_EQ(EmployeeDigest(a.path(), "BIG"), EmployeeDigest(b.path(), "BIG"));

    db::Connection root;
    testing_db::Connect(root, a.path(), false);
    EXPECT_EQ(Count(root, "SELECT TOTAL_STAFF FROM MCOMPANY WHERE COMPANY_CODE = 'BIG'"), 500);
    db::Connection c;
    ConnectCompany(c, a.path(), "BIG");
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE"), 500);
    // COUNT of a column skips nulls, so equal distinct and plain counts mean that no two employees
    // share a non-null NRIC.
    EXPECT_EQ(Count(c, "SELECT COUNT(DISTINCT NEW_IC) FROM EMPLOYEE"), Count(c, "SELECT COUNT(NEW_IC) FROM EMPLOYEE"));
    EXPECT_EQ(Count(c, "SELECT COUNT(DISTINCT INCOME_TAX_AC_NO) FROM EMPLOYEE"),
              Count(c, "SELECT COUNT(INCOME_TAX_AC_NO) FROM EMPLOYEE"));
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_PASS_AC_NO IS NOT NULL"), 0);
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE LAST_PAYMENT_DATE BETWEEN '2013-01-01' AND '2013-12-31'"), 0);

    // Another code joins the list; the same code again is refused.
    demo::WriteLargeCompany(a.path(), "BIG2", 10);
    // The root was fresh and held only BIG, so the list now holds exactly BIG and BIG2.
    EXPECT_EQ(Count(root, "SELECT COUNT(*) FROM MCOMPANY"), 2);
    EXPECT_THROW(demo::WriteLargeCompany(a.path(), "BIG", 10), db::Error);
    // The refused write left the existing company's 500 employees untouched.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE"), 500);
}

}  // namespace
