// The IR8A file and the Supplement of the fixture company, byte for byte, and
// what a parse of them gives back: widths, line ends and trailer totals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "itf_fixture.h"

namespace {

using namespace itf_test;
using submission::RunOutcome;

// A whole amount as written: zero-filled digits, the last one overpunched when negative.
int64_t Amount(const std::string& field)
{
    // The last character of a negative amount is overpunched, and its position in this string
    // gives the digit ('}' is 0, then 'J' to 'R'). So "00000050}" reads as -500, E02's bonus in
    // the fields below.
    static const std::string kNegative = "}JKLMNOPQR";
    int64_t v = 0;
    bool negative = false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        // Only the last character may carry the sign. An overpunch letter anywhere else fails the
        // digit check below.
        if (i + 1 == field.size() && kNegative.find(c) != std::string::npos) {
            negative = true;
            c = static_cast<char>('0' + kNegative.find(c));
        }
        // A non-digit is reported as a test failure, but the loop goes on. The failing field still
        // yields a number, so the sums that use it fail too.
        EXPECT_TRUE(c >= '0' && c <= '9') << "not an amount: [" << field << "]";
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// Takes a 1-based start column, as the record layouts number them, so At(line, 2, 6) gives
// characters 2 to 7. A width past the line end is shortened, and a start past the end throws
// std::out_of_range.
std::string At(const std::string& line, int from, int width) { return line.substr(from - 1, width); }

class ItfGolden : public ItfFixture {
protected:
    // The tests below pair this option with reading a second output from the path in edtSUPP.
    submission::IncomeTaxFormatOptions WithSupplement() const
    {
        auto o = Options();
        o.CheckBoxIr8a = true;
        return o;
    }
};

TEST_F(ItfGolden, TheFixtureCompanyGivesTheGoldenFilesByteForByte)
{
    const RunResult r = Run(WithSupplement());
    // On failure, the first log line is shown as the reason.
    ASSERT_EQ(r.outcome, RunOutcome::Completed) << (r.log.empty() ? "" : r.log.front());
    EXPECT_TRUE(r.log.empty());

    // Both output paths come from the fixture's options, Edit1 for the IR8A file and edtSUPP for
    // the Supplement.
    const std::string ir8a = ReadFile(Options().Edit1);
    const std::string supp = ReadFile(Options().edtSUPP);
    EXPECT_EQ(ir8a, Golden("ir8a.txt", ir8a));
    EXPECT_EQ(supp, Golden("supplement.txt", supp));

    // E05 has only a supplementary row: passed over in the IR8A file after a box.
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Employee E05 Unable to locate IR8AR record."});
    EXPECT_EQ(r.labels.LabelIR8A, "Total IR8A Employee Count : 4");
    EXPECT_EQ(r.labels.LabelIR8ASUP, "Total IR8A Supplement Employee Count : 2");
    EXPECT_EQ(r.finalText, "All files have been generated successfully.");
    // No IR8S detail and no benefits-in-kind writer yet: neither file is left.
    EXPECT_EQ(FilesLeft(), (std::vector<std::string>{"HTL_IRAS_IR8A_2014.TXT", "HTL_IRAS_SUPP_2014.TXT"}));
}

// The fields checked by hand against the record tables, named as the tables name them.
TEST_F(ItfGolden, HandCheckedFieldsOfTheGoldenFiles)
{
    ASSERT_EQ(Run(WithSupplement()).outcome, RunOutcome::Completed);
    const std::vector<std::string> ir8a = Records(ReadFile(Options().Edit1));
    const std::vector<std::string> supp = Records(ReadFile(Options().edtSUPP));
    // Six records are the header, four employees and the trailer. The Supplement's four are the
    // header, two employees and the trailer.
    ASSERT_EQ(ir8a.size(), 6u);
    ASSERT_EQ(supp.size(), 4u);

    // line is a 0-based index into the record list. from is a 1-based column, as At takes it.
    struct Field {
        const std::vector<std::string>* file;
        int line, from, width;
        const char* value;
        const char* what;
    } fields[] = {
        {&ir8a, 0, 2, 1, "6", "header 2: company type"},
        {&ir8a, 0, 3, 4, "2013", "header 3: basis year"},
        {&ir8a, 0, 10, 12, "199912345K  ", "header 6: payer ID, blank-filled"},
        {&ir8a, 0, 162, 60, "PAYROLL@HARBOURLINE.SG", "header 11: e-mail, upper-cased"},
        {&ir8a, 0, 222, 9, "O20140220", "header 12, 13: batch and date of the run"},
        {&ir8a, 0, 261, 10, "IR8A      ", "header 15: form name"},
        // E01: an NRIC beats his FIN; a refund row with all four amounts gives the IR8S flag.
        {&ir8a, 1, 1, 14, "11S1234567D   ", "E01 detail 1-3: NRIC"},
        {&ir8a, 1, 263, 9, "000071200", "E01 detail 20: amount, each part cut to dollars then added"},
        {&ir8a, 1, 305, 5, "00250", "E01 detail 26: insurance 250.90 cut"},
        {&ir8a, 1, 310, 9, "000060000", "E01 detail 27: salary 60000.75 cut"},
        {&ir8a, 1, 397, 1, "Y", "E01 detail 43: IR8S applicable through the refund row"},
        {&ir8a, 1, 400, 28, "0000015004020130101201302" "28M", "E01 detail 46-49: commission, its period, indicator"},
        {&ir8a, 1, 613, 8, "20131129", "E01 detail 66: bonus declared"},
        {&ir8a, 1, 749, 1, "1", "E01 detail 70: bank 7171"},
        // E02: a FIN typed in lower case, a foreign address, a negative bonus.
        {&ir8a, 2, 1, 14, "12G7654321N   ", "E02 detail 1-3: FIN"},
        {&ir8a, 2, 95, 1, "F", "E02 detail 6: foreign address"},
        {&ir8a, 2, 152, 30, "12 JALAN BUKIT BINTANG 50200  ", "E02 detail 12: wrapped at 29"},
        {&ir8a, 2, 242, 12, "      503503", "E02 detail 15-17: no postal code, country, nationality"},
        {&ir8a, 2, 263, 9, "000044500", "E02 detail 20: amount with the negative bonus"},
        {&ir8a, 2, 272, 8, "20130315", "E02 detail 21: hired in the year"},
        {&ir8a, 2, 319, 9, "00000050}", "E02 detail 28: bonus -500 overpunched"},
        {&ir8a, 2, 382, 1, "Y", "E02 detail 35: benefits in kind"},
        {&ir8a, 2, 549, 11, "00000240000", "E02 detail 61: value of benefits in kind"},
        // E03: work permit; hired 1965 and left in the year; compensation approved.
        {&ir8a, 3, 1, 14, "140 12345678  ", "E03 detail 1-3: work permit, blank second character"},
        {&ir8a, 3, 212, 30, "DORMITORY WING C ROOM 2A BED  ", "E03 detail 14: third line, the rest dropped"},
        {&ir8a, 3, 384, 14, "PYYY20130815YN", "E03 detail 37-43: tax borne, gratuity, compensation, approval"},
        {&ir8a, 3, 472, 44, "00000200000000010000000000030000000000450050", "E03 detail 54-57: lump sums, accrued"},
        {&ir8a, 3, 597, 16, "1965060120130831", "E03 detail 64, 65: commencement before 1969, cessation"},
        {&ir8a, 3, 749, 1, "4", "E03 detail 70: no bank"},
        // E04: passport only with a "/", a PR without a CPF category, a linked earlier number.
        {&ir8a, 4, 1, 14, "16K1234567A   ", "E04 detail 1-3: passport, '/' removed"},
        {&ir8a, 4, 251, 3, "300", "E04 detail 17: PR without category"},
        {&ir8a, 4, 272, 8, "20130201", "E04 detail 21: the linked number's hire date"},
        {&ir8a, 4, 527, 22, "0000001502500000123400", "E04 detail 59, 60: excess CPF; S10(1)(b) gains cut first"},
        {&ir8a, 4, 597, 8, "20130201", "E04 detail 64: commencement in the year"},
        {&ir8a, 4, 621, 8, "20130426", "E04 detail 67: director's fee approval"},
        {&ir8a, 5, 1, 7, "24     ", "trailer 2: count, left-justified"},
        {&ir8a, 5, 8, 12, "000000170700", "trailer 3: total of the amounts"},
        {&ir8a, 5, 32, 12, "000000009500", "trailer 5: bonus total, the negative bonus subtracted"},
        // Supplement: the previous year, fixed indicators, its own six totals.
        {&supp, 0, 1, 9, "062012088", "supplement header 1-5: type as stored, previous year"},
        {&supp, 0, 162, 60, "", "supplement header 11: no e-mail"},
        {&supp, 1, 272, 16, "2012010120121231", "supplement detail 21, 22: previous year"},
        {&supp, 1, 396, 3, "NNN", "supplement detail 42-44"},
        {&supp, 1, 613, 8, "20121130", "supplement detail 66: the 1997 declaration date"},
        {&supp, 2, 400, 28, "0000002500020120101201212" "31M", "E05 supplement detail 46-49: commission"},
        {&supp, 3, 1, 7, "22     ", "supplement trailer: count"},
    };
    // Blank-padding to the width makes an empty value, like the Supplement's e-mail, demand 60
    // blanks, and a short value demand its trailing blanks.
    for (const Field& f : fields) {
        std::string want = f.value;
        want.resize(static_cast<std::size_t>(f.width), ' ');
        EXPECT_EQ(At((*f.file)[f.line], f.from, f.width), want) << f.what;
    }
}

TEST_F(ItfGolden, EveryLineIs1200AndEachTrailerTotalIsTheSumOfItsColumn)
{
    ASSERT_EQ(Run(WithSupplement()).outcome, RunOutcome::Completed);
    // Trailer total positions and the detail columns they sum (from, width).
    struct Column {
        int trailerFrom, detailFrom, detailWidth;
    } const columns[] = {
        {8, 263, 9},   {20, 310, 9},  {32, 319, 9},  {44, 328, 9},  {56, 337, 9},  {68, 355, 9},
        {80, 364, 9},  {92, 373, 9},  {104, 293, 5}, {116, 298, 7}, {128, 305, 5}, {140, 288, 5},
    };
    // The same column table is checked against both the IR8A file and the Supplement.
    for (const std::string& path : {Options().Edit1, Options().edtSUPP}) {
        const std::vector<std::string> lines = Records(ReadFile(path));
        ASSERT_GE(lines.size(), 2u);
        for (const std::string& l : lines) EXPECT_EQ(l.size(), 1200u) << path;
        const std::string& trailer = lines.back();
        // Record type '0' marks the header and '2' marks the trailer.
        EXPECT_EQ(lines.front()[0], '0');
        EXPECT_EQ(trailer[0], '2');
        // The count in columns 2 to 7 leaves out the header and the trailer. Four employees give
        // "24     ": the type, then the count left-justified.
        EXPECT_EQ(std::stoll(At(trailer, 2, 6)), static_cast<long long>(lines.size() - 2)) << path;
        for (const Column& c : columns) {
            int64_t sum = 0;
            // Only the lines between the header and the trailer are summed. Through Amount, E02's
            // overpunched -500 bonus is subtracted, which gives the 9500 bonus total.
            for (std::size_t i = 1; i + 1 < lines.size(); ++i) sum += Amount(At(lines[i], c.detailFrom, c.detailWidth));
            EXPECT_EQ(Amount(At(trailer, c.trailerFrom, 12)), sum) << path << " trailer column at " << c.trailerFrom;
        }
    }
}

TEST_F(ItfGolden, CancelAnsweredNoGivesTheSameFiles)
{
    // The view asks to cancel at its second step. Answering No lets the run go on, so both files
    // must still equal the golden ones.
    RecordingView view;
    view.cancelAt = 2;
    boxes.Reply(ui::Answer::No);
    const RunResult r = Run(WithSupplement(), &view);
    ASSERT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_EQ(r.finalText, "All files have been generated successfully.");
    EXPECT_EQ(ReadFile(Options().Edit1), ReadGolden("ir8a.txt"));
    EXPECT_EQ(ReadFile(Options().edtSUPP), ReadGolden("supplement.txt"));
    // The cancel question comes before E05's missing-record box, so it was asked in the IR8A loop.
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{"Cancel the process..........",
                                                   "Employee E05 Unable to locate IR8AR record."}));
    // The cancel question is asked with a warning icon.
    EXPECT_EQ(boxes.asked().front().icon, ui::Icon::Warning);
}

TEST_F(ItfGolden, CancelAnsweredYesEndsTheLoopWithATrailerOfTheEmployeesSoFarAndAsksAgainInTheNextFile)
{
    // The first Yes answers the IR8A file's question and the second answers the Supplement's.
    RecordingView view;
    view.cancelAt = 3;  // before E03 is written
    boxes.Reply(ui::Answer::Yes).Reply(ui::Answer::Yes);
    const RunResult r = Run(WithSupplement(), &view);
    ASSERT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_EQ(r.finalText, "User cancels the process....");

    const std::vector<std::string> golden = Records(ReadGolden("ir8a.txt"));
    const std::vector<std::string> lines = Records(ReadFile(Options().Edit1));
    // Header, E01, E02 and a trailer: the loop stops before E03 but still closes the file.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], golden[1]);
    EXPECT_EQ(lines[2], golden[2]);
    // The type is '2' and the count is 2.
    EXPECT_EQ(At(lines[3], 1, 7), "22     ");
    // The trailer total is E01's 71200 plus E02's 44500, the same amounts the golden detail lines
    // hold.
    EXPECT_EQ(Amount(At(lines[3], 8, 12)), 71200 + 44500);
    EXPECT_EQ(r.labels.LabelIR8A, "Total IR8A Employee Count : 2");
    // The Supplement's loop asked at its first employee and wrote no detail: no file.
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{"Cancel the process..........", "Cancel the process.........."}));
    // The Supplement stopped at its first employee with no detail written, so its count is 0 and
    // no Supplement file is left.
    EXPECT_EQ(r.labels.LabelIR8ASUP, "Total IR8A Supplement Employee Count : 0");
    EXPECT_EQ(FilesLeft(), std::vector<std::string>{"HTL_IRAS_IR8A_2014.TXT"});
}

}  // namespace
