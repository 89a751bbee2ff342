// Employees the payroll paid in the basis year (a pay header of one of its
// periods) who have no hire date. The service rows made at sign-in need one,
// so such an employee is in no list and no run of any user, and no return is
// made for him while every run reports success: the user signing in is told
// of them once, before he starts a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace shell {

struct PaidWithoutHireDate {
    int64_t count = 0;
    std::vector<std::string> first;  // the first numbers, in number order
};
PaidWithoutHireDate FindPaidWithoutHireDate(db::Connection& c, int startYear, size_t firstFew = 5);
// What the user is told at sign-in (empty when there are none).
std::string PaidWithoutHireDateMessage(const PaidWithoutHireDate& found, int startYear);

}  // namespace shell
