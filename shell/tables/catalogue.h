// The company database's tables, declared once for every part of the program.
#pragma once

#include "platform/db/schema.h"

namespace tables {

// All tables: the payroll system's tables this program reads or writes, and
// the year-end tables it owns. Built on first use; never changes afterwards.
const db::Catalogue& TableCatalogue();

// The groups the catalogue is assembled from (one source file each).
void AddStaffTables(db::Catalogue& c);    // employees, users and rights, queries, codes, pay groups
void AddPayTables(db::Catalogue& c);      // pay codes, pay transactions, year-to-date, CPF rates, funds
void AddYearEndTables(db::Catalogue& c);  // the year-end tables this program writes

}  // namespace tables
