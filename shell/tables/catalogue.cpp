/*
 * Builds the catalogue once from the three table groups and returns it on every call.
 */
#include "shell/tables/catalogue.h"

namespace tables {

const db::Catalogue& TableCatalogue()
{
    // A function-local static, so it is built on first use and initialised thread-safely.
    static const db::Catalogue catalogue = [] {
        db::Catalogue c;
        AddStaffTables(c);
        AddPayTables(c);
        AddYearEndTables(c);
        return c;
    }();
    return catalogue;
}

}  // namespace tables
