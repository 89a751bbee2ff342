/*
 * Picks the tax reference printed for an employee: the NRIC when he holds one, else the first
 * non-blank of the other numbers.
 */
#include "printing/ir8a_cells.h"

namespace printing {

namespace {

// Only spaces and tabs count as blank.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string EmployeeTaxReference(const std::string& newIc, const std::string& incomeTaxAcNo,
                                 const std::string& empPassAcNo, const std::string& passportNo)
{
    if (NricHolder(newIc)) return newIc;
    if (!Blank(incomeTaxAcNo)) return incomeTaxAcNo;
    if (!Blank(empPassAcNo)) return empPassAcNo;
    return passportNo;
}

}  // namespace printing
