// The writers' employee list (SetWriterEmployeeSql) read in pieces side by
// side: where to cut it, and the statement of one piece.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/value.h"

namespace db {
class Connection;
class Query;
}

namespace submission {

// The list's size is measured by the user's work rows: it only holds
// employees with one. `at` holds ascending employee numbers; piece k is the
// numbers from at[k-1] (the first piece: from the start) up to before at[k]
// (the last piece: to the end). Any numbers cut the list right; these give
// the readers about the same work.
struct ListCuts {
    std::size_t workRows = 0;
    std::vector<std::string> at;
    std::size_t Pieces() const { return at.size() + 1; }
};

// Up to `pieces` pieces of about the same number of `user`'s work rows, each
// of at least `smallest` of them (never fewer than one): no cut when that
// leaves fewer than two.
ListCuts CutByWorkRows(db::Connection& c, const std::string& user, std::size_t pieces, std::size_t smallest);
// The same in two steps, for a caller that chooses its pieces by the count:
// the user's work rows, and the cuts of those `workRows` into pieces in the
// proportions of `shares` (one piece a share), no cut when any piece would
// hold fewer than `smallest` of them (never fewer than one).
std::size_t CountWorkRows(db::Connection& c, const std::string& user);
// The equal shares CutByWorkRows cuts `workRows` in: up to `pieces`, each of
// at least `smallest` rows (one share where that leaves fewer than two).
std::vector<std::size_t> EqualShares(std::size_t workRows, std::size_t pieces, std::size_t smallest);
ListCuts CutWorkRows(db::Connection& c, const std::string& user, std::size_t workRows,
                     const std::vector<std::size_t>& shares, std::size_t smallest);

// The list's last line (SetWriterEmployeeSql): in the order of the user's
// work rows the engine walks, the numbers' order. A piece's numbers are the
// range of that walk, so that each piece walks its own work rows only.
inline constexpr std::string_view kListOrder = "order by IR8AR.EMPCODE";

// The list's statement and its parameters, taken from the module's query so
// that a reader of its own can run it.
struct ListStatement {
    std::string sql;
    std::vector<std::pair<std::string, db::Value>> params;

    explicit ListStatement(db::Query& list);

    // Piece `piece` of `cuts`, still in the number's order: the condition goes
    // before the writers' own order line, in the chain of conditions the
    // user's filters join with " and (...)". Nothing unless the statement ends
    // with that line. Without cuts, the statement itself.
    std::optional<ListStatement> Piece(const ListCuts& cuts, std::size_t piece) const;
    // Every piece of `cuts` in order; the statement whole, alone, where it
    // cannot be cut.
    std::vector<ListStatement> Pieces(const ListCuts& cuts) const;
};

}  // namespace submission
