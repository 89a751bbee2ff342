// The employment window of the basis year by pay group, for the employee
// lists of the year-end forms (the IR8S editor, the voluntary CPF set-up).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/date.h"
#include "platform/db/table.h"

namespace shell {
struct TSignInState;
}

namespace computation {

// From the START_DATE of the pay group's period BasisYear + "01" to the
// END_DATE of its period BasisYear + "12" (PGRP_TRX), each falling back to
// 1 January or 31 December where there is no such row or date. Each pay group
// is read once.
class PayGroupYear {
public:
    struct Window {
        core::Date start, end;
    };

    PayGroupYear(db::Connection& conn, const shell::TSignInState& state);

    Window Of(std::string_view payGroup);
    // Whether the employee row (PAY_GROUP, HIRED_DATE, LAST_PAYMENT_DATE) was
    // employed in his pay group's window.
    bool Admits(db::Dataset& employee);

    db::Table& Periods() { return periods_; }

private:
    db::Table periods_;
    const shell::TSignInState& state_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace computation
