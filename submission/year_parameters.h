// The year's parameters every submission writer reads: the IR8APARA row of
// the basis year and the company's telephone number of that year (PAYPARA1).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace db {
class Table;
}

namespace submission {

struct ItfYearParameters {
    std::string companyType, payerIdType, authorisedPerson, designation, emailAddr, incomeTax;
    std::string commPeriod1, commPeriod2, commPayment;
    core::Date bonusDeclared1997, bonusDeclared1998, directorApproval, erisDate;
    std::string telNo;  // PAYPARA1 of the year, also for a sub-company
};

// Found by key rather than trusting where a cursor was left: a year without
// its row gives empty values, never another year's. A table not open gives none.
ItfYearParameters ReadYearParameterRows(db::Table& ir8apara, db::Table& paypara1, std::string_view year);

}  // namespace submission
