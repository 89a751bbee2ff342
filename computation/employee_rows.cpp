/*
 * Builds the case-insensitive employee key by upper-casing the number.
 */
#include "computation/employee_rows.h"

#include "platform/core/text.h"

namespace computation {

std::string EmployeeKey(std::string_view empNo) { return core::Upper(empNo); }

}  // namespace computation
