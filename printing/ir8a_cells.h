// Cell rules that the Form IR8A and the IR8A checking report share, so that
// the page the payroll office checks and the form the employee gets never
// tell the same employee's particulars apart.
#pragma once

#include <string>

#include "platform/core/currency.h"

namespace printing {

// An NRIC holder: the identity number begins with "S" or "T" (upper case;
// a leading blank or a lower-case letter does not count).
inline bool NricHolder(const std::string& newIc) { return !newIc.empty() && (newIc[0] == 'S' || newIc[0] == 'T'); }

// The employee's tax reference: the NRIC of an NRIC holder; otherwise the
// income tax number, the pass number when that is blank, and the passport
// number when both are blank. The chosen value is printed as stored.
std::string EmployeeTaxReference(const std::string& newIc, const std::string& incomeTaxAcNo,
                                 const std::string& empPassAcNo, const std::string& passportNo);

// "/Other tax exempt donations" is a choice that applies (printed plain)
// only when the work row holds other donations; otherwise it is struck out.
inline bool OtherDonationsApply(core::Currency otherFund) { return otherFund != core::Currency(); }

}  // namespace printing
