// What every message of the Crimson Logic Format shares: the HEADER that names
// the employer and the submission, the two RFF lines that open a TRAILER, and
// the SECURITY line that ends every file.
#pragma once

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "submission/field_encoding.h"

namespace submission::crimson {

// The five messages of a run, in the run's order.
enum class SegmentMessage { IR8A, IR8S, Appendix8A, Appendix8B, Supplementary };

// The employer and the submission, as the headers write them.
struct SegmentEmployer {
    std::string basisYear;                      // "YYYY"
    std::string companyType, payerIdType, emailAddr;  // IR8APARA of the year
    core::Date erisDate;                        // IR8APARA.ERIS_DATE (Appendix 8B)
    std::string coReg, companyName;             // the sub-company's, else PAYPARA1 of the year
    std::string telNo;                          // PAYPARA1 of the year, also for a sub-company
    bool companyYearFound = true;               // PAYPARA1 has the basis year's row
    std::string batch = "O";                    // "O" Original, "A" Amendment
    core::Date today;
};

// The header lines, finished (upper case, CR LF): 12 for IR8A and the
// Supplementary file, 11 for IR8S and Appendix 8A, 13 for Appendix 8B. The
// IR8A header logs a company type or payer ID type the authority does not
// know; IR8A, IR8S and Appendix 8B log "Company not found !" when the year has
// no company row. Every line is written all the same.
std::vector<std::string> SegmentHeader(SegmentMessage message, const SegmentEmployer& employer, const ErrorSink& log);

// The TRAILER's two RFF lines: tag + first ("AWJ2" + 5 blanks, or "AWW2" + 5
// blanks), then tag + second ("AWY" or "AWX") + the count in 6.
std::vector<std::string> TrailerCountLines(const char* first, const char* second, int count);

// "RES  ZZ": the last line of every file.
std::string SecurityLine();

}  // namespace submission::crimson
