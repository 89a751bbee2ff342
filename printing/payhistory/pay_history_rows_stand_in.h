// Stand-in for the pay-history work table's reader (computation/
// pay_history_table.h) until that module is on main: the same names and
// shape in a namespace of its own, removed once the module is there.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/currency.h"

namespace db {
class Connection;
}

namespace printing::stand_in {

struct PayHistoryRow {
    std::string userId;
    std::string empCode;
    std::string id = "1";
    std::string alwCode;
    std::string alwDesc;
    std::array<core::Currency, 12> month{};
    std::array<std::string, 12> desc{};
    std::array<core::Currency, 12> ytd{};

    core::Currency Total() const { return month[11]; }
    bool operator==(const PayHistoryRow&) const = default;
};

std::vector<PayHistoryRow> ReadPayHistoryRows(db::Connection& conn, const std::string& userId,
                                              const std::string& firstEmp = {}, const std::string& lastEmp = {});

}  // namespace printing::stand_in
