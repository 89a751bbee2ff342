#include "submission/list_cuts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "platform/core/text.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"

namespace submission {

ListCuts CutByWorkRows(db::Connection& c, const std::string& user, std::size_t pieces, std::size_t smallest)
{
    ListCuts cuts;
    {
        db::RowStream s(c);
        s.SetSql("SELECT COUNT(*) FROM IR8AR WHERE USERID = :USERID");
        s.SetText("USERID", user);
        s.Open();
        cuts.workRows = s.Next() ? static_cast<std::size_t>(std::max<int64_t>(s.Integer(0), 0)) : 0;
    }
    const std::size_t n = std::min(pieces, cuts.workRows / std::max<std::size_t>(smallest, 1));
    if (n < 2) return cuts;
    db::RowStream s(c);
    for (std::size_t k = 1; k < n; ++k) {
        // Rows of no number are in no piece's count of the list: they sort
        // first on one engine and last on the other, so they are left out.
        s.Close();
        s.SetSql("SELECT EMPCODE FROM IR8AR WHERE USERID = :USERID AND EMPCODE IS NOT NULL ORDER BY EMPCODE "
                 "LIMIT 1 OFFSET " + std::to_string(cuts.workRows * k / n));
        s.SetText("USERID", user);
        s.Open();
        if (!s.Next()) break;
        std::string at(s.Text(0));
        // An employee's several rows can fall on two cuts: one piece, not an empty one.
        if (at.empty() || (!cuts.at.empty() && at == cuts.at.back())) continue;
        cuts.at.push_back(std::move(at));
    }
    return cuts;
}

ListStatement::ListStatement(db::Query& list) : sql(list.SqlText())
{
    for (const db::Param& p : list.Params())
        if (p.Assigned()) params.emplace_back(p.Name(), p.AsValue());
}

std::optional<ListStatement> ListStatement::Piece(const ListCuts& cuts, std::size_t piece) const
{
    if (cuts.at.empty()) return *this;
    static constexpr std::string_view kOrder = "order by employee.emp_no";
    std::string_view text = sql;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const std::size_t lineStart = text.rfind('\n');
    if (lineStart == std::string_view::npos || !core::IEquals(text.substr(lineStart + 1), kOrder))
        return std::nullopt;
    std::string within;
    if (piece > 0) within += "\nAND EMPLOYEE.EMP_NO >= :LIST_FROM";
    if (piece < cuts.at.size()) within += "\nAND EMPLOYEE.EMP_NO < :LIST_TO";
    ListStatement cut = *this;
    cut.sql = std::string(text.substr(0, lineStart)) + within + std::string(text.substr(lineStart));
    if (piece > 0) cut.params.emplace_back("LIST_FROM", db::Value::Text(cuts.at[piece - 1]));
    if (piece < cuts.at.size()) cut.params.emplace_back("LIST_TO", db::Value::Text(cuts.at[piece]));
    return cut;
}

}  // namespace submission
