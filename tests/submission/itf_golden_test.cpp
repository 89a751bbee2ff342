// The IR8A file and the Supplement of the fixture company, byte for byte, and
// what a parse of them gives back: widths, line ends and trailer totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/commit_while_readers_begin.h"
#include "tests/support/itf_fixture.h"
#include "platform/db/connection.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using namespace itf_test;

// A whole amount as written: zero-filled digits, the last one overpunched when negative.
int64_t Amount(const std::string& field)
{
    static const std::string kNegative = "}JKLMNOPQR";
    int64_t v = 0;
    bool negative = false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (i + 1 == field.size() && kNegative.find(c) != std::string::npos) {
            negative = true;
            c = static_cast<char>('0' + kNegative.find(c));
        }
        EXPECT_TRUE(c >= '0' && c <= '9') << "not an amount: [" << field << "]";
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

std::string At(const std::string& line, int from, int width) { return line.substr(from - 1, width); }

class ItfGolden : public ItfFixture {
protected:
    // Month figures for E01's IR8S line and benefits for E02's Appendix 8A
    // line; neither is read by the IR8A file or the Supplement.
    void SetUp() override
    {
        ItfFixture::SetUp();
        auto ytd = [this](const char* period, std::initializer_list<Col> cols) {
            db::Table t(conn, "YTDEMPL");
            t.Open();
            t.Append();
            t.FieldByName("EMPCODE").SetAsString("E01");
            t.FieldByName("PERIOD").SetAsString(period);
            t.FieldByName("CYCLE").SetAsString("E");
            for (const auto& [name, value] : cols) t.FieldByName(name).SetValue(value);
            t.Post();
        };
        ytd("201301", {{"CPFOWWAGE", M("5000.75")}, {"OWCPFEMPER", M("850.10")}, {"OWCPFEMPEE", M("1000.15")}});
        ytd("201302", {{"CPFOWWAGE", M("-10.40")}});  // a correction: written as its absolute value
        ytd("201312", {{"CPFOWWAGE", M("5000")}, {"CPFAWWAGE", M("10000.60")}, {"AWCPFEMPER", M("1700")},
                       {"AWCPFEMPEE", M("2000.99")}});
        Insert(conn, "IRDX8A", {{"EMPCODE", T("E02")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                                {"RESIDENCE_VALUE", M("1200.99")}, {"ADDR1", T("8 Marina View")},
                                {"POSTAL", T("018960")}, {"PUBLICUTILITIES", M("300.50")},
                                {"FREE_HOLIDAY", M("100.70")}, {"FREE_HOLIDAY1", M("100.70")}});
        Insert(conn, "IR8AREC", {{"EMPCODE", T("E02")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                                 {"CODE", T("B-1")}, {"UNIT", M("2")}, {"TOTAL", M("240.40")}});
    }

    submission::IncomeTaxFormatOptions WithSupplement() const
    {
        auto o = Options();
        o.writeSupplement = true;
        return o;
    }
};

TEST_F(ItfGolden, TheFixtureCompanyGivesTheGoldenFilesByteForByte)
{
    const RunResult r = Run(WithSupplement());
    ASSERT_EQ(r.outcome, run::Result::Completed) << (r.log.empty() ? "" : r.log.front());
    EXPECT_TRUE(r.log.empty());

    const std::string ir8a = ReadFile(Options().ir8aFile);
    const std::string supp = ReadFile(Options().supplementFile);
    EXPECT_EQ(ir8a, Golden("ir8a.txt", ir8a));
    EXPECT_EQ(supp, Golden("supplement.txt", supp));
    const std::string ir8s = ReadFile(Options().ir8sFile);
    const std::string a8a = ReadFile(Options().appendix8aFile);
    EXPECT_EQ(ir8s, Golden("ir8s.txt", ir8s));
    EXPECT_EQ(a8a, Golden("appendix8a.txt", a8a));

    // E05 has only a supplementary row: passed over in the IR8A file after a box.
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Employee E05 Unable to locate IR8AR record."});
    EXPECT_EQ(r.counts.ir8a, "Total IR8A Employee Count : 4");
    EXPECT_EQ(r.counts.supplement, "Total IR8A Supplement Employee Count : 2");
    EXPECT_EQ(r.finalText, "All files have been generated successfully.");
    // E01's refund gives the only IR8S line, E02's benefits the only Appendix 8A
    // line; the fixture has no shares, so no Appendix 8B range writes a file.
    EXPECT_EQ(r.counts.ir8s, "Total IR8S Employee Count : 1");
    EXPECT_EQ(r.counts.appendix8a, "Total AP8A Employee Count : 1");
    EXPECT_EQ(r.counts.appendix8b, "");
    EXPECT_EQ(FilesLeft(), (std::vector<std::string>{"HTL_IRAS_APP8A_2014.TXT", "HTL_IRAS_IR8A_2014.TXT",
                                                     "HTL_IRAS_IR8S_2014.TXT", "HTL_IRAS_SUPP_2014.TXT"}));
}

// The IR8S and Appendix 8A lines the run writes, checked by hand against their
// record tables; the writers' own tests go through every field.
TEST_F(ItfGolden, HandCheckedFieldsOfTheRunsIr8sAndAppendix8aFiles)
{
    ASSERT_EQ(Run(WithSupplement()).outcome, run::Result::Completed);
    const std::vector<std::string> ir8s = Records(ReadFile(Options().ir8sFile));
    const std::vector<std::string> a8a = Records(ReadFile(Options().appendix8aFile));
    ASSERT_EQ(ir8s.size(), 2u);
    ASSERT_EQ(a8a.size(), 2u);
    for (const std::string& l : ir8s) EXPECT_EQ(l.size(), 1200u);
    for (const std::string& l : a8a) EXPECT_EQ(l.size(), 800u);

    auto month = [](int m, int column) { return 95 + 54 * (m - 1) + 9 * column; };
    struct Field {
        const std::vector<std::string>* file;
        int line, from, width;
        const char* value;
        const char* what;
    } fields[] = {
        {&ir8s, 0, 220, 9, "O20140220", "IR8S header 220, 221: batch and the run's date"},
        {&ir8s, 0, 259, 10, "IR8S", "IR8S header 259: form name"},
        {&ir8s, 1, 1, 14, "11S1234567D", "E01 IR8S 1-3: NRIC"},
        {&ir8s, 1, month(1, 0), 27, "000500000000085000000100000", "January ordinary wages and CPF, each cut to dollars"},
        {&ir8s, 1, month(2, 0), 9, "000001000", "February -10.40 written as 10 dollars"},
        {&ir8s, 1, month(12, 0), 54, "000500000" "000000000" "000000000" "001000000" "000170000" "000200000",
         "December: columns in the order OW, OW er, OW ee, AW, AW er, AW ee"},
        {&ir8s, 1, 743, 42, "0010010" "0000850" "0001000" "0010000" "0001700" "0002000",
         "year totals: sums of the whole months, 5000 + 10 + 5000 ordinary wages"},
        {&ir8s, 1, 803, 2, "N", "803, 804: no PR approval, no PR contribution status"},
        {&ir8s, 1, 805, 14, "       0000000", "805, 812: no payment in lieu or variance; no voluntary CPF"},
        {&ir8s, 1, 819, 75,
         "0000000" "                        " "0000100" "0000002" "        " "0000080" "0000001" "        ",
         "first refund group: interest 1.50 rounded to 2, 1.20 to 1"},
        {&ir8s, 1, 894, 150, "0000000                        00000000000000        00000000000000        "
                             "0000000                        00000000000000        00000000000000        ",
         "second and third refund groups empty, not repeats of the first"},
        {&a8a, 0, 220, 9, "O20140220", "A8A header 220, 221: the dialog's batch and the run's date"},
        {&a8a, 0, 259, 10, "A8A", "A8A header 259: form name"},
        {&a8a, 1, 1, 14, "12G7654321N", "E02 A8A 1-3: FIN"},
        {&a8a, 1, 95, 9, "000120000", "E02 A8A 95: residence 1,200.99 cut"},
        // Joined with single blanks, the empty second and third parts included; only the ends are trimmed.
        {&a8a, 1, 104, 90, "8 MARINA VIEW   018960", "E02 A8A 104: address joined with its postal code"},
        {&a8a, 1, 231, 9, "000054000", "E02 A8A 231: furniture total, 300 utilities + 240.40 refrigerators, cut"},
        {&a8a, 1, 247, 8, "00240402", "E02 A8A 247, 254: refrigerators 240.40 and their 2 units"},
        {&a8a, 1, 313, 7, "0030000", "E02 A8A 313: utilities 300.50 cut"},
        {&a8a, 1, 479, 9, "000020000", "E02 A8A 479: free holiday 100.70 + 100.70, each cut first"},
        {&a8a, 1, 551, 11, "00019404000",
         "E02 A8A 551, 560: total 1,200 + 240.40 + 300 + 200 and no sharing count"},
    };
    for (const Field& f : fields) {
        std::string want = f.value;
        want.resize(static_cast<std::size_t>(f.width), ' ');
        EXPECT_EQ(At((*f.file)[f.line], f.from, f.width), want) << f.what;
    }
}

// The fields checked by hand against the record tables, named as the tables name them.
TEST_F(ItfGolden, HandCheckedFieldsOfTheGoldenFiles)
{
    ASSERT_EQ(Run(WithSupplement()).outcome, run::Result::Completed);
    const std::vector<std::string> ir8a = Records(ReadFile(Options().ir8aFile));
    const std::vector<std::string> supp = Records(ReadFile(Options().supplementFile));
    ASSERT_EQ(ir8a.size(), 6u);
    ASSERT_EQ(supp.size(), 4u);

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
    for (const Field& f : fields) {
        std::string want = f.value;
        want.resize(static_cast<std::size_t>(f.width), ' ');
        EXPECT_EQ(At((*f.file)[f.line], f.from, f.width), want) << f.what;
    }
}

TEST_F(ItfGolden, EveryLineIs1200AndEachTrailerTotalIsTheSumOfItsColumn)
{
    ASSERT_EQ(Run(WithSupplement()).outcome, run::Result::Completed);
    // Trailer total positions and the detail columns they sum (from, width).
    struct Column {
        int trailerFrom, detailFrom, detailWidth;
    } const columns[] = {
        {8, 263, 9},   {20, 310, 9},  {32, 319, 9},  {44, 328, 9},  {56, 337, 9},  {68, 355, 9},
        {80, 364, 9},  {92, 373, 9},  {104, 293, 5}, {116, 298, 7}, {128, 305, 5}, {140, 288, 5},
    };
    for (const std::string& path : {Options().ir8aFile, Options().supplementFile}) {
        const std::vector<std::string> lines = Records(ReadFile(path));
        ASSERT_GE(lines.size(), 2u);
        for (const std::string& l : lines) EXPECT_EQ(l.size(), 1200u) << path;
        const std::string& trailer = lines.back();
        EXPECT_EQ(lines.front()[0], '0');
        EXPECT_EQ(trailer[0], '2');
        EXPECT_EQ(std::stoll(At(trailer, 2, 6)), static_cast<long long>(lines.size() - 2)) << path;
        for (const Column& c : columns) {
            int64_t sum = 0;
            for (std::size_t i = 1; i + 1 < lines.size(); ++i) sum += Amount(At(lines[i], c.detailFrom, c.detailWidth));
            EXPECT_EQ(Amount(At(trailer, c.trailerFrom, 12)), sum) << path << " trailer column at " << c.trailerFrom;
        }
    }
}

TEST_F(ItfGolden, CancelAnsweredNoGivesTheSameFiles)
{
    testing_run::RecordingReporter view{reporter};
    view.StopAtStep(2);
    boxes.Reply(ui::Answer::No);
    const RunResult r = Run(WithSupplement(), &view);
    ASSERT_EQ(r.outcome, run::Result::Completed);
    EXPECT_EQ(r.finalText, "All files have been generated successfully.");
    EXPECT_EQ(ReadFile(Options().ir8aFile), ReadGolden("ir8a.txt"));
    EXPECT_EQ(ReadFile(Options().supplementFile), ReadGolden("supplement.txt"));
    EXPECT_EQ(ReadFile(Options().ir8sFile), ReadGolden("ir8s.txt"));
    EXPECT_EQ(ReadFile(Options().appendix8aFile), ReadGolden("appendix8a.txt"));
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{"Cancel the process..........",
                                                   "Employee E05 Unable to locate IR8AR record."}));
    EXPECT_EQ(boxes.asked().front().icon, ui::Icon::Warning);
}

// A file that holds part of the staff under a valid trailer would pass for a
// submission: Yes stops the whole run, and nothing it wrote is kept.
TEST_F(ItfGolden, CancelAnsweredYesStopsTheRunAndKeepsNoFile)
{
    struct Case {
        const char* where;
        int cancelAt;  // the employee step (over all loops) at which Cancel is pressed
    } cases[] = {
        {"in the IR8A file", 3},               // before E03 is written
        {"in the IR8S file, the IR8A kept", 7},  // the IR8A file is complete by then
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A file of an earlier run under another name stays; this run's own go.
        std::ofstream(Out("EARLIER.TXT")) << "an earlier run's";
        ui::ScriptedDialogs asked;
        ui::ScopedDialogs scoped(asked);
        asked.Reply(ui::Answer::Yes);
        testing_run::RecordingReporter view{reporter};
        view.StopAtStep(c.cancelAt);
        const RunResult r = Run(WithSupplement(), &view);
        EXPECT_EQ(r.outcome, run::Result::Stopped);
        EXPECT_EQ(r.finalText, "User cancels the process....");
        const std::vector<QString> texts = asked.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Cancel the process.........."), 1);  // asked once
        EXPECT_EQ(FilesLeft(), std::vector<std::string>{"EARLIER.TXT"});
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(r.message.rfind("User cancels the process....\nThe run was stopped: no submission file was kept.", 0),
                  0u)
            << r.message;
    }
}

}  // namespace

// An employee paid in the year gets an IR8S line only for a payment in lieu,
// a variance or voluntary CPF on his own work row: E03 (voluntary CPF 321.40)
// and E04 (variance 150.25) beside E01's refund; E02, paid, with an
// additional record but none of these (another user's payment in lieu for
// him aside), gets none.
TEST_F(ItfGolden, APaidEmployeeGetsAnIr8sLineOnlyForHisOwnPaymentInLieuVarianceOrVoluntaryCpf)
{
    for (const char* no : {"E02", "E03", "E04"})
        Insert(conn, "P_HTRX", {{"PERIOD", T("201306")}, {"CYCLE", T("E")}, {"EMPCODE", T(no)}, {"BASIC", M("1000")}});
    Exec("UPDATE IR8AR SET VOLEMPEE = 321.40 WHERE USERID = 'U1' AND EMPCODE = 'E03' AND TYPE = 'C'");
    Insert(conn, "IR8AR", {{"USERID", T("OTHER")}, {"EMPCODE", T("E02")}, {"TYPE", T("C")},
                           {"PAYMENT_IN_LIEU", M("500")}});
    const RunResult r = Run(Options());
    ASSERT_EQ(r.outcome, run::Result::Completed) << (r.log.empty() ? "" : r.log.front());
    EXPECT_EQ(r.counts.ir8s, "Total IR8S Employee Count : 3");
    const std::vector<std::string> ir8s = Records(ReadFile(Options().ir8sFile));
    ASSERT_EQ(ir8s.size(), 4u);
    const struct {
        const char* id;
        const char* inLieuAndVoluntary;  // 805 and 812
    } expected[] = {
        {"11S1234567D", "       0000000"},  // E01: his refund
        {"140 12345678", "       0000321"},  // E03: voluntary CPF only, no payment in lieu field
        {"16K1234567A", "00000000000000"},  // E04: a variance gives the payment in lieu field, here 0
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(At(ir8s[i + 1], 1, 14).substr(0, std::string(expected[i].id).size()), expected[i].id);
        EXPECT_EQ(At(ir8s[i + 1], 805, 14), expected[i].inLieuAndVoluntary);
    }
}

// The run reads its employee list and the user's work rows once, side by
// side, for every file; on the company file a large list is read in pieces
// cut at the user's 14 work rows: here four (E01, E02, E03, E04 and E05), or,
// where that would make two, three: E01 (a seventh of the rows, read after
// the work rows on their reader), E02 and E03, E04 and E05. Whole or in
// pieces, the files are the golden ones, and rows no file reads (another
// user's, here a far larger salary for E02, and the user's own of a type no
// file reads) never reach them.
TEST_F(ItfGolden, TheListReadWholeOrInPiecesGivesTheGoldenFilesAndOnlyTheUsersRows)
{
    Insert(conn, "IR8AR", {{"USERID", T("OTHER")}, {"EMPCODE", T("E02")}, {"TYPE", T("C")},
                           {"GROSSWAGE", M("999999")}});
    Insert(conn, "IR8AR", {{"USERID", T("OTHER")}, {"EMPCODE", T("E05")}, {"TYPE", T("C")},
                           {"GROSSWAGE", M("1000")}});
    for (const char* emp : {"E02", "E03", "E04", "E05"})
        for (const char* type : {"X", "Y"}) AddWorkRow(conn, emp, type, {{"GROSSWAGE", M("777777")}});
    struct Case {
        int64_t perPiece;
        int readersOnFile;  // the work rows' reader and one per piece read beside it
    };
    for (const Case c : {Case{1, 5}, Case{5, 3}, Case{int64_t{1} << 40, 2}}) {
        const int64_t perPiece = c.perPiece;
        SCOPED_TRACE(perPiece);
        int readers = 0;
        configure = [&](submission::IncomeTaxFormatRun& run) {
            run.SetListRowsPerPiece(perPiece);
            run.SetAfterReadersBegin([&](int) { ++readers; });
        };
        const std::size_t boxesBefore = boxes.texts().size();
        const RunResult r = Run(WithSupplement());
        ASSERT_EQ(r.outcome, run::Result::Completed) << (r.log.empty() ? "" : r.log.front());
        EXPECT_EQ(readers, testing_db::OnServer() ? 2 : c.readersOnFile);
        EXPECT_EQ(ReadFile(Options().ir8aFile), ReadGolden("ir8a.txt"));
        EXPECT_EQ(ReadFile(Options().supplementFile), ReadGolden("supplement.txt"));
        EXPECT_EQ(ReadFile(Options().ir8sFile), ReadGolden("ir8s.txt"));
        EXPECT_EQ(ReadFile(Options().appendix8aFile), ReadGolden("appendix8a.txt"));
        const std::vector<QString> shown = boxes.texts();
        EXPECT_EQ(std::vector<QString>(shown.begin() + static_cast<std::ptrdiff_t>(boxesBefore), shown.end()),
                  std::vector<QString>{"Employee E05 Unable to locate IR8AR record."});
    }
}

// Another user saves E01's and E04's names and E01's salary in one
// transaction just as the run's readers begin (E01 and E04 fall in different
// pieces of the list): the files show all of that save or none of it, here
// none (on the file the save waits for the readers to begin), and the next
// run all of it.
TEST_F(ItfGolden, ASaveCommittedAsTheListsReadersBeginIsInAllOfTheFilesOrNone)
{
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    auto save = [&] {
        db::Transact(other, [&] {
            other.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'SAVED FIRST' WHERE EMP_NO = 'E01'");
            other.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'SAVED SECOND' WHERE EMP_NO = 'E04'");
            other.Execute("UPDATE IR8AR SET GROSSWAGE = GROSSWAGE + 1000 WHERE EMPCODE = 'E01' AND TYPE = 'C'");
        });
    };
    testing_db::CommitWhileReadersBegin saving(other, save);
    configure = [&](submission::IncomeTaxFormatRun& run) {
        run.SetListRowsPerPiece(1);
        run.SetAfterReadersBegin(saving.Hook());
    };
    const RunResult during = Run(Options());
    saving.Join();
    ASSERT_EQ(during.outcome, run::Result::Completed) << (during.log.empty() ? "" : during.log.front());
    EXPECT_EQ(ReadFile(Options().ir8aFile), ReadGolden("ir8a.txt"));

    configure = nullptr;
    const RunResult after = Run(Options());
    ASSERT_EQ(after.outcome, run::Result::Completed);
    const std::vector<std::string> lines = Records(ReadFile(Options().ir8aFile));
    const std::vector<std::string> golden = Records(ReadGolden("ir8a.txt"));
    ASSERT_EQ(lines.size(), golden.size());
    // Header, E01, E02, E03, E04, trailer.
    EXPECT_NE(lines[1].find("SAVED FIRST"), std::string::npos);
    EXPECT_NE(lines[4].find("SAVED SECOND"), std::string::npos);
    EXPECT_NE(lines[1].substr(309, 9), golden[1].substr(309, 9));  // the salary
}
