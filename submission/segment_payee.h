// Who the payee is, as every message of the Crimson Logic Format names him:
// the type of his identity number, the number itself and his postal code.
#pragma once

#include <string>
#include <string_view>

#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"

namespace submission::crimson {

inline constexpr const char* kNoIdentityMessage =
    "NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: ";

// "1" NRIC (beginning "S" or "T"), "2" FIN or tax reference, "4" work permit
// or employment pass, "6" passport; empty when he has none of them. The NRIC
// is judged trimmed, here and in PayeeId alike, so type and number agree.
std::string PayeeIdType(const EmployeeFacts& e);
// The number of the same rule through FormatPayeeId, or the passport through
// CheckPassportNo; both log what they find wrong.
std::string PayeeId(const EmployeeFacts& e, const ErrorSink& log);

// The local address's postal code, 6 wide, as stored (blank-filled, never
// made up); one that is not six digits is logged: an empty one as
// context + " Postal code cannot be blank!", any other as
// context + " Postal code : " + code + " is not valid!".
std::string PostalCodeField(std::string_view code, std::string_view context, const ErrorSink& log);

}  // namespace submission::crimson
