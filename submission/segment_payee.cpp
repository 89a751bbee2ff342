/*
 * Picks the payee's identity by one precedence: a trimmed NRIC beginning "S" or "T", then the tax
 * number, then the employment pass number, then the passport. PayeeIdType and PayeeId test in the
 * same order, so the type and the number always agree. PostalCodeField also checks the local
 * postal code.
 */
#include "submission/segment_payee.h"

#include "submission/segment_encoding.h"

namespace submission::crimson {

namespace {

bool IsNric(std::string_view trimmedIc) { return !trimmedIc.empty() && (trimmedIc[0] == 'S' || trimmedIc[0] == 'T'); }

}  // namespace

std::string PayeeIdType(const EmployeeFacts& e)
{
    if (IsNric(TrimBlanks(e.newIc))) return "1";
    if (!e.incomeTaxAcNo.empty()) return "2";
    if (!e.empPassAcNo.empty()) return "4";
    if (!e.passportNo.empty()) return "6";
    return {};
}

std::string PayeeId(const EmployeeFacts& e, const ErrorSink& log)
{
    const std::string_view ic = TrimBlanks(e.newIc);
    if (IsNric(ic)) return FormatPayeeId(ic, e.empNo, log);
    if (!e.incomeTaxAcNo.empty()) return FormatPayeeId(e.incomeTaxAcNo, e.empNo, log);
    if (!e.empPassAcNo.empty()) return FormatPayeeId(e.empPassAcNo, e.empNo, log);
    // Used whenever the three numbers before it are absent, even when the passport number is
    // empty.
    return CheckPassportNo(e.passportNo, e.empNo, log);
}

std::string PostalCodeField(std::string_view code, std::string_view context, const ErrorSink& log)
{
    // Valid only with exactly six ASCII digits: "12345A" is Invalid, and "" is Missing.
    bool sixDigits = code.size() == 6;
    for (char c : code) sixDigits = sixDigits && c >= '0' && c <= '9';
    if (!sixDigits && log) {
        const Encoded field{PadRightCut(code, 6), code.empty() ? FieldFault::Missing : FieldFault::Invalid,
                            std::string(code)};
        log(FieldFaultMessage(context, "Postal code", field));
    }
    return PadRightCut(code, 6);
}

}  // namespace submission::crimson
