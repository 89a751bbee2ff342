/*
 * Splits the user's IR8AR work rows into ranges of employee numbers so the list can be read in
 * pieces. CutByWorkRows counts the rows, EqualShares sizes the pieces, and CutWorkRows looks up
 * the employee number at each cumulative row offset. ListStatement copies the list query and adds
 * EMPCODE bounds per piece before its final order line.
 */
#include "submission/list_cuts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "platform/core/text.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"

namespace submission {

std::size_t CountWorkRows(db::Connection& c, const std::string& user)
{
    db::RowStream s(c);
    s.SetSql("SELECT COUNT(*) FROM IR8AR WHERE USERID = :USERID");
    s.SetText("USERID", user);
    s.Open();
    return s.Next() ? static_cast<std::size_t>(std::max<int64_t>(s.Integer(0), 0)) : 0;
}

ListCuts CutWorkRows(db::Connection& c, const std::string& user, std::size_t workRows,
                     const std::vector<std::size_t>& shares, std::size_t smallest)
{
    ListCuts cuts;
    cuts.workRows = workRows;
    std::size_t total = 0;
    for (const std::size_t share : shares) total += share;
    // Fewer than two shares, or shares summing to zero, leave `at` empty: one piece, the whole
    // list.
    if (shares.size() < 2 || total == 0) return cuts;
    std::vector<std::size_t> offsets;
    std::size_t before = 0, from = 0;
    for (const std::size_t share : shares) {
        before += share;
        // Cumulative boundary: 10 rows in shares {1,1,1} give 3, 6 and 10, so pieces of 3, 3 and 4
        // rows; the last boundary is the end and is no offset.
        const std::size_t to = workRows * before / total;
        // One short piece drops every cut: with smallest 4, the piece of 3 above leaves no cuts at
        // all.
        if (to - from < std::max<std::size_t>(smallest, 1)) return cuts;
        if (before < total) offsets.push_back(to);
        from = to;
    }
    db::RowStream s(c);
    for (const std::size_t offset : offsets) {
        // Rows of no number are in no piece's count of the list: they sort
        // first on one engine and last on the other, so they are left out.
        s.Close();
        s.SetSql("SELECT EMPCODE FROM IR8AR WHERE USERID = :USERID AND EMPCODE IS NOT NULL ORDER BY EMPCODE "
                 "LIMIT 1 OFFSET " + std::to_string(offset));
        s.SetText("USERID", user);
        s.Open();
        // Offsets only grow, so once one is past the last row the rest are too.
        if (!s.Next()) break;
        std::string at(s.Text(0));
        // An employee's several rows can fall on two cuts: one piece, not an empty one.
        if (at.empty() || (!cuts.at.empty() && at == cuts.at.back())) continue;
        cuts.at.push_back(std::move(at));
    }
    return cuts;
}

std::vector<std::size_t> EqualShares(std::size_t workRows, std::size_t pieces, std::size_t smallest)
{
    // For example, 10 rows, 4 pieces and smallest 3 give 10 / 3 = 3 shares; zero still yields one
    // share, which CutWorkRows treats as no cut.
    const std::size_t n = std::min(pieces, workRows / std::max<std::size_t>(smallest, 1));
    return std::vector<std::size_t>(std::max<std::size_t>(n, 1), 1);
}

ListCuts CutByWorkRows(db::Connection& c, const std::string& user, std::size_t pieces, std::size_t smallest)
{
    const std::size_t rows = CountWorkRows(c, user);
    return CutWorkRows(c, user, rows, EqualShares(rows, pieces, smallest), smallest);
}

ListStatement::ListStatement(db::Query& list) : sql(list.SqlText())
{
    for (const db::Param& p : list.Params())
        if (p.Assigned()) params.emplace_back(p.Name(), p.AsValue());
}

std::optional<ListStatement> ListStatement::Piece(const ListCuts& cuts, std::size_t piece) const
{
    if (cuts.at.empty()) return *this;
    std::string_view text = sql;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const std::size_t lineStart = text.rfind('\n');
    // Trailing whitespace is trimmed first, and the last line is compared ignoring case.
    if (lineStart == std::string_view::npos || !core::IEquals(text.substr(lineStart + 1), kListOrder))
        return std::nullopt;
    std::string within;
    // With at = {E100, E200}: piece 0 gets < E100, piece 1 gets >= E100 and < E200, and piece 2
    // gets >= E200.
    if (piece > 0) within += "\nAND IR8AR.EMPCODE >= :LIST_FROM";
    if (piece < cuts.at.size()) within += "\nAND IR8AR.EMPCODE < :LIST_TO";
    ListStatement cut = *this;
    cut.sql = std::string(text.substr(0, lineStart)) + within + std::string(text.substr(lineStart));
    if (piece > 0) cut.params.emplace_back("LIST_FROM", db::Value::Text(cuts.at[piece - 1]));
    if (piece < cuts.at.size()) cut.params.emplace_back("LIST_TO", db::Value::Text(cuts.at[piece]));
    return cut;
}

std::vector<ListStatement> ListStatement::Pieces(const ListCuts& cuts) const
{
    std::vector<ListStatement> pieces;
    for (std::size_t k = 0; k < cuts.Pieces(); ++k) {
        std::optional<ListStatement> piece = Piece(cuts, k);
        // If any piece cannot be cut, none is: the caller gets the whole statement as its only
        // piece.
        if (!piece) return {*this};
        pieces.push_back(std::move(*piece));
    }
    return pieces;
}

}  // namespace submission
