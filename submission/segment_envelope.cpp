/*
 * Builds the lines every Crimson Logic file shares: the header that names the employer and the
 * submission, the two RFF lines that open a trailer, and the closing security line. SegmentHeader
 * picks a file code and message type per message, then writes a fixed run of lines whose RFF block
 * differs by message kind. Its checks only log through the sink; every line is written regardless.
 */
#include "submission/segment_envelope.h"

#include "submission/segment_encoding.h"

namespace submission::crimson {

namespace {

struct Kind {
    const char* fileCode;
    const char* messageType;
};

Kind KindOf(SegmentMessage m)
{
    // The Supplementary file shares IR8A's file code and message type; only the reporting year
    // differs.
    switch (m) {
    case SegmentMessage::IR8A:
    case SegmentMessage::Supplementary: return {"IR8A", "IREERN"};
    case SegmentMessage::IR8S: return {"IR8S", "IRCPPF"};
    case SegmentMessage::Appendix8A: return {"IRA8A", "IRVBIK"};
    case SegmentMessage::Appendix8B: return {"IRA8B", "IRESOP"};
    }
    // Reached only for a value outside the enum's five members; it gives empty codes, so UNB and
    // UNH carry blanks.
    return {"", ""};
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed)
{
    for (const char* a : allowed)
        if (value == a) return true;
    return false;
}

std::string Rff(std::string_view content) { return Segment("RFF").Add(content).Finish(); }

}  // namespace

// Line counts follow from the branches: UNB, UNH and BGM, then five RFF lines for IR8A and
// Supplementary, five for Appendix 8B, four otherwise. Two DTM lines follow (three for Appendix
// 8B), then NAD and COM, giving 12, 13 or 11.
std::vector<std::string> SegmentHeader(SegmentMessage message, const SegmentEmployer& e, const ErrorSink& log)
{
    const Kind kind = KindOf(message);
    const bool ireern = message == SegmentMessage::IR8A || message == SegmentMessage::Supplementary;
    const bool eightB = message == SegmentMessage::Appendix8B;
    // An empty sink drops the findings.
    auto note = [&log](const std::string& text) {
        if (log) log(text);
    };

    std::vector<std::string> lines;
    lines.push_back(Segment("UNB", 156).Pad(kind.fileCode, 6).Finish());
    lines.push_back(Segment("UNH", 19).Pad(kind.messageType, 6).Add("011").Finish());
    lines.push_back(Segment("BGM").Add("938").Finish());

    if (ireern) {
        lines.push_back(Rff("AWJ0 "));
        lines.push_back(Rff("AWK" + e.companyType + " "));
        // Only the IR8A header validates the company type and payer ID type; the Supplementary
        // file writes the same lines unchecked.
        if (message == SegmentMessage::IR8A && !OneOf(e.companyType, {"1", "4", "5", "6", "9"}))
            note("Invalid Payer Company Type!. Please select Company Type in Parameter Setup");
        lines.push_back(Rff("AWL08"));
        lines.push_back(Rff("AWM" + e.payerIdType + " "));
        if (message == SegmentMessage::IR8A && !OneOf(e.payerIdType, {"7", "8", "U", "A", "I", "C", "M", "G"}))
            note("Invalid Payer ID Type!. Please select Payer ID Type in Parameter Setup");
        lines.push_back(Rff(e.batch == "O" ? "AWZO " : "AWZA "));
    } else if (eightB) {
        lines.push_back(Rff("AWH0 "));
        lines.push_back(Rff("AWI" + e.companyType));
        lines.push_back(Rff("AWJ13"));
        // An empty payer ID type is written as "0" so the qualifier keeps its width.
        lines.push_back(Rff(e.payerIdType.empty() ? std::string("AWK0 ") : "AWK" + e.payerIdType + " "));
        lines.push_back(Rff(e.batch == "O" ? "AWLO" : "AWLA"));
    } else {
        lines.push_back(Rff("AWJ0"));
        lines.push_back(Rff("AWK" + e.companyType));
        lines.push_back(Rff(e.payerIdType.empty() ? std::string("AWM0") : "AWM" + e.payerIdType));
        lines.push_back(Rff(e.batch == "O" ? "AWZO " : "AWZA "));
    }

    // The Supplementary file reports the bonus of the year before.
    std::string year = e.basisYear;
    // For example, a basis year of "2023" makes the Supplementary DTM 441 line carry "2022"; an
    // empty year stays empty.
    if (message == SegmentMessage::Supplementary && !year.empty()) year = std::to_string(std::stoi(year) - 1);
    lines.push_back(Segment("DTM").Add("441").Add(year).Blanks(4).Add("602").Finish());
    lines.push_back(Segment("DTM").Add("416").Add(DateText(e.today)).Add("102").Finish());
    if (eightB) lines.push_back(Segment("DTM").Add("417").Add(DateText(e.erisDate)).Add("102").Finish());

    if (!e.companyYearFound &&
        (message == SegmentMessage::IR8A || message == SegmentMessage::IR8S || eightB))
        note("Company not found !");

    const std::string header;  // the employer's lines name no employee
    // The NAD line's widths are fixed, so each text first goes to the file's code page and is then
    // cut or padded to its width.
    lines.push_back(Segment("NAD")
                        .Add("SE ")
                        .Pad(FileText(FormatPayerId(e.coReg), header, "Payer ID", log), 12)
                        .Blanks(239)
                        .Pad(FileText(e.companyName, header, "Company name", log), 60)
                        .Blanks(10)
                        .Pad(FileText(e.emailAddr, header, "E-mail address", log), 50)
                        .Blanks(30)
                        .Finish());
    lines.push_back(Segment("COM").Pad(FileText(e.telNo, header, "Telephone", log), 20).Finish());
    return lines;
}

std::vector<std::string> TrailerCountLines(const char* first, const char* second, int count)
{
    return {Rff(std::string(first) + "     "), Segment("RFF").Add(second).Pad(std::to_string(count), 6).Finish()};
}

std::string SecurityLine() { return Segment("RES").Add("ZZ").Finish(); }

}  // namespace submission::crimson
