// Where the writers' employee list is cut into pieces and what each piece
// reads: every listed employee in exactly one piece, in the number's order,
// the pieces measured by the user's own work rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "submission/ir8a_records.h"
#include "submission/list_cuts.h"
#include "submission/writer_employees.h"
#include "tests/support/itf_fixture.h"

namespace {

using namespace itf_test;

class ListCutsTest : public ItfFixture {};

// As the runs read a piece: each employee through the facts' reader.
std::vector<std::string> ReadNumbers(db::Connection& c, const submission::ListStatement& s)
{
    db::RowStream r(c);
    r.SetSql(s.sql);
    for (const auto& [name, value] : s.params) r.SetParam(name, value);
    r.Open();
    submission::EmployeeFactsStreamReader facts(r);
    std::vector<std::string> numbers;
    submission::EmployeeFacts e;
    while (facts.Next()) {
        facts.Read(e);
        numbers.push_back(e.empNo);
    }
    return numbers;
}

TEST_F(ListCutsTest, CutsFollowTheUsersWorkRowsAndEachListedEmployeeIsInOnePiece)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> rows;  // the user's: number, type
        int otherRows;                                           // another user's, on E01..E05
        std::size_t pieces, smallest;
        std::vector<std::string> cuts;
        std::vector<std::vector<std::string>> listed;  // per piece
    };
    const std::vector<Case> cases = {
        {"no work row", {}, 5, 2, 1, {}, {{}}},
        {"one work row, another user's many", {{"E03", "C"}}, 5, 2, 1, {}, {{"E03"}}},
        // The second piece starts at the cut's own employee.
        {"two work rows", {{"E02", "C"}, {"E04", "C"}}, 0, 2, 1, {"E04"}, {{"E02"}, {"E04"}}},
        {"too few rows for the smallest piece", {{"E01", "C"}, {"E02", "C"}, {"E03", "C"}}, 5, 4, 2, {}, {{"E01", "E02", "E03"}}},
        // E01's three rows fall on two cuts: one cut, no empty piece.
        {"an employee's rows on two cuts",
         {{"E01", "C"}, {"E01", "L"}, {"E01", "X"}, {"E02", "C"}}, 0, 4, 1, {"E01", "E02"}, {{}, {"E01"}, {"E02"}}},
        {"four pieces", {{"E01", "C"}, {"E02", "C"}, {"E03", "C"}, {"E04", "C"}, {"E05", "L"}}, 5, 4, 1,
         {"E02", "E03", "E04"}, {{"E01"}, {"E02"}, {"E03"}, {"E04", "E05"}}},
        // Each employee once whatever rows he has: E01 rows of no type and of
        // one before the current year's beside that, E03 last year's alone.
        {"rows of every type",
         {{"E01", ""}, {"E01", "A"}, {"E01", "C"}, {"E01", "L"}, {"E02", "C"}, {"E02", "X"}, {"E03", "L"},
          {"E04", "B"}, {"E04", "L"}},
         5, 2, 1, {"E02"}, {{"E01"}, {"E02", "E03", "E04"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM IR8AR");
        for (const auto& [emp, type] : c.rows) AddWorkRow(conn, emp, type, {});
        for (int i = 0; i < c.otherRows; ++i)
            Insert(conn, "IR8AR", {{"USERID", T("OTHER")}, {"EMPCODE", T("E0" + std::to_string(i + 1))},
                                   {"TYPE", T("C")}});
        const submission::ListCuts cuts = submission::CutByWorkRows(conn, kUser, c.pieces, c.smallest);
        EXPECT_EQ(cuts.workRows, c.rows.size());
        EXPECT_EQ(cuts.at, c.cuts);

        db::Query list(conn);
        submission::SetWriterEmployeeSql(list, state);
        list.Close();
        const submission::ListStatement whole(list);
        std::vector<std::vector<std::string>> listed;
        const std::vector<submission::ListStatement> pieces = whole.Pieces(cuts);
        ASSERT_EQ(pieces.size(), cuts.Pieces());
        for (const submission::ListStatement& s : pieces) listed.push_back(ReadNumbers(conn, s));
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(ListCutsTest, CutsInSharesGiveEachPieceItsShareOfTheUsersWorkRowsOrNoCutAtAll)
{
    struct Case {
        const char* name;
        int rows;  // the user's, on E01, E02, ...
        std::vector<std::size_t> shares;
        std::vector<std::string> cuts;
    };
    const std::vector<Case> cases = {
        // Pieces of 1, 4 and 4 rows: the second starts at the second row, the third at the sixth.
        {"a piece of one ninth and two of four", 9, {1, 4, 4}, {"E02", "E06"}},
        {"the small piece short of a row: no cut", 8, {1, 4, 4}, {}},
        {"equal shares", 6, {1, 1, 1}, {"E03", "E05"}},
        {"one share", 5, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM IR8AR");
        for (int i = 1; i <= c.rows; ++i) AddWorkRow(conn, "E0" + std::to_string(i), "C", {});
        for (int i = 1; i <= 3; ++i)  // another user's rows count for nothing
            Insert(conn, "IR8AR", {{"USERID", T("OTHER")}, {"EMPCODE", T("E0" + std::to_string(i))}, {"TYPE", T("C")}});
        const std::size_t rows = submission::CountWorkRows(conn, kUser);
        EXPECT_EQ(rows, static_cast<std::size_t>(c.rows));
        const submission::ListCuts cuts = submission::CutWorkRows(conn, kUser, rows, c.shares, 1);
        EXPECT_EQ(cuts.at, c.cuts);
    }
}

// A statement that does not end with the writers' order line is never cut:
// the caller reads it whole.
TEST_F(ListCutsTest, AStatementWithoutTheOrderLineIsNotCut)
{
    db::Query list(conn);
    list.SetSql("SELECT EMP_NO FROM EMPLOYEE\nORDER BY EMP_NO DESC");
    const submission::ListStatement s(list);
    submission::ListCuts cuts;
    cuts.at = {"E03"};
    EXPECT_FALSE(s.Piece(cuts, 0));
    EXPECT_FALSE(s.Piece(cuts, 1));
    EXPECT_TRUE(s.Piece(submission::ListCuts{}, 0));
    const std::vector<submission::ListStatement> pieces = s.Pieces(cuts);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front().sql, s.sql);
}

}  // namespace
