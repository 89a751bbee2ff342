/*
 * Prints the IR8A forms as raw text pages for presealed stationery. beginwrite opens the employee
 * statement through PrepareDosQuery, takes a raw job from the output, counts the rows for the
 * progress bar, then calls WritePage once per row. WritePage reads the statement's current row
 * and, through a PageWriter, sends each text line with its line-end bytes to the job while copying
 * the bare text to the viewer's list. The year parameters, codes and Appendix 8A records come from
 * the base class's constructor, so they are in place before any page is written.
 */
#include "printing/ir8a_dos.h"

#include "computation/data_module3.h"
#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "printing/form_irblk.h"
#include "printing/ir8a_cells.h"
#include "printing/print_run.h"
#include "printing/report_output.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"

namespace printing {

using core::Currency;
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// ESC/P: reset; a line spacing of 1/6 inch; of n/216 inch.
constexpr char kReset[] = "\x1b\x40\x0a";
// The counts that WritePage passes to Codes are these arrays' lengths without the terminating zero
// (3, 4, 3 and 3); Codes writes exactly that many bytes.
constexpr char kSixthInch[] = "\x1b\x32\x1b\x3a";
constexpr char kSpacing36[] = "\x1b\x33\x24";
constexpr char kSpacing24[] = "\x1b\x33\x18";
// Line ends: LF, and LF CR.
constexpr char kLf[] = "\n";
constexpr char kLfCr[] = "\n\r";

// Fields never cut a longer text: it pushes the rest of its line right.
QString Right(const QString& s, int n) { return s.rightJustified(n, ' '); }
QString Left(const QString& s, int n) { return s.leftJustified(n, ' '); }
QString Blanks(int n) { return QString(n, ' '); }

// An empty date prints nothing; otherwise the day and the month, in their "dd" and "mm" patterns,
// are joined by one blank.
QString DayMonth(core::Date d)
{
    return d.isNull() ? QString() : report::FormatDate(u"dd", d) + " " + report::FormatDate(u"mm", d);
}

// One page's lines to the printer and to the viewer.
class PageWriter {
public:
    // Holds references only, so the sink and the list must outlive the writer; every line goes to
    // both in the same order.
    PageWriter(report::ByteSink& out, QStringList& mirror) : out_(out), mirror_(mirror) {}
    void Codes(const char* bytes, qsizetype n) { out_.Write(QByteArrayView(bytes, n)); }
    // The mirror gets the text without the end bytes; toLatin1 turns a character outside Latin-1
    // into '?' for the printer while the mirror keeps it.
    void Line(const QString& text, const char* end)
    {
        out_.Write(text.toLatin1());
        out_.Write(QByteArrayView(end));
        mirror_ << text;
    }
    // Each blank line is an LF CR to the printer and 80 spaces in the viewer, so the viewer keeps
    // one entry per printed line.
    void Blank(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            out_.Write(QByteArrayView(kLfCr));
            mirror_ << Blanks(80);
        }
    }
    QStringList& Mirror() { return mirror_; }
    report::ByteSink& Out() { return out_; }

private:
    report::ByteSink& out_;
    QStringList& mirror_;
};

}  // namespace

TFormDos::TFormDos(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                   run::Reporter& reporter)
    : Ir8aWorkRowForm(conn, state, choices, reporter)
{
}

// Opened with no reports records whether the statement has a row and wraps it in a pipeline;
// beginwrite reads hasRows_ right after this call.
void TFormDos::PrepareDosQuery()
{
    OpenStationeryStatement(wwQueryEmployee, state_, choices_);
    Opened({});
}

QString TFormDos::Amount(Currency v) const { return report::FormatNumber(u"##,##0.00", v); }
QString TFormDos::AmountNa(Currency v) const { return v == Currency() ? QString("NA") : Amount(v); }

// Every answer is three characters wide so the column after it stays put; any flag other than F,
// N, P or H falls back to the year's parameter, where only "T" gives YES.
QString TFormDos::TaxBorneWord() const
{
    const std::string& t = Irdx().incomeTax;
    if (t == "F") return "YES";
    if (t == "N") return "NO ";
    if (t == "P" || t == "H") return "   ";  // partly borne: the amounts below say how
    return paraIncomeTax_ == "T" ? "YES" : "NO ";
}

// Reads only the statement's current row, so beginwrite must position it first; the trailing
// counts in the comments follow the page's printed lines, which must stay in step with the
// presealed form.
void TFormDos::WritePage(report::ByteSink& out, QStringList& mirror) const
{
    PageWriter w(out, mirror);
    const bool supp = Supplementary();
    const Additional& x = Irdx();
    const Currency zero;

    w.Codes(kReset, 3);
    w.Codes(kSixthInch, 4);
    w.Blank();                                                                   // 1
    // A supplementary row prints the word on the second line; a current-year row gets a blank line
    // there, so both kinds keep the same line count.
    if (supp)
        w.Line(Blanks(5) + Right("Supplementary", 88), "\n\r\r");               // 2
    else
        w.Blank();
    w.Blank(2);                                                                  // 3, 4
    const QString id = Q(EmployeeTaxReference(S("NEW_IC"), S("INCOME_TAX_AC_NO"), S("EMP_PASS_AC_NO"), S("PASSPORT_NO")));
    w.Line(Blanks(4) + Left(Q(coReg_), 50) + id, kLf);                          // 5
    w.Blank(2);                                                                  // 6, 7
    const std::string ms = S("MARITAL_STATUS");
    const char* marital = ms == "M" ? "MARRIED" : ms == "D" ? "DIVORCED" : ms == "W" ? "WIDOWED"
                          : ms == "P" ? "SEPARATED" : "SINGLE";
    // Any SEX value other than "M", empty included, prints FEMALE; both words are padded to eight
    // characters.
    w.Line(Blanks(3) + Left(Q(S("EMP_NAME")), 50) + Left(report::FormatDate(u"DD/MM/YYYY", D("DOB")), 15) +
               (S("SEX") == "M" ? "MALE    " : "FEMALE  ") + Left(marital, 10),
           kLfCr);                                                               // 8
    w.Blank();                                                                   // 9
    w.Line(Blanks(3) + Left(Q(S("ADDR1")), 83), kLfCr);                          // 10
    w.Line(Blanks(3) + Left(Q(S("ADDR2")), 83), kLfCr);                          // 11
    QString home3 = Q(S("ADDR3"));
    // The postal code is added only when the field is non-empty; a value of blanks is still added.
    if (!S("POSTAL_CODE").empty()) home3 += " POSTAL CODE (" + Q(S("POSTAL_CODE")) + ")";
    w.Line(Blanks(3) + Left(home3, 50) + Left(Q(CodeText("OCU", S("OCCUPATION_CODE"))), 30), kLf);  // 12
    w.Blank(2);                                                                  // 13, 14
    // The dates of the Form IR8A: commencement only in the basis year (a
    // merged employee's first hire date), cessation when he left or was
    // last paid in it.
    w.Line(Blanks(5) + Right(CommencementText(), 53) + Right(CessationText(), 22), kLf);  // 15
    w.Blank(2);                                                                  // 16, 17
    Currency nsp = M("NSPAMT");
    // The NSP amount may be stored negative and the note prints its size, so -120.50 prints "(Less
    // NSP 120.50)"; a supplementary row never gets the note.
    if (nsp < zero) nsp = -nsp;
    const QString nspNote = !supp && nsp != zero ? "(Less NSP " + Amount(nsp) + ")" : QString();
    w.Line(Blanks(5) + Blanks(30) + Left(nspNote, 27) + Right(MoneyNa("GROSSWAGE"), 28), kLf);  // 18
    w.Blank();                                                                   // 19
    QString bonusDate;
    // No date without a bonus. A supplementary row takes the 1997 declared date; a current-year
    // row takes the employee's own director approval date, and the 1998 declared date only when
    // that is null.
    if (M("BONUS") != zero) {
        if (supp)
            bonusDate = DayMonth(bonusDeclared1997_);
        else if (!x.directorApproval.isNull())
            bonusDate = DayMonth(x.directorApproval);
        else
            bonusDate = DayMonth(bonusDeclared1998_);
    }
    w.Line(Blanks(5) + Right(bonusDate, 26) + Right(MoneyNa("BONUS"), 59), kLf);  // 20
    w.Blank();                                                                   // 21
    // The fee date prints only on a current-year row with a fee; the field is two characters
    // narrower on a supplementary row.
    const QString feeDate = supp || M("DIRECTORFEE") == zero ? QString() : DayMonth(paraDirectorApproval_);
    w.Line(Blanks(5) + Right(feeDate, supp ? 35 : 37) + Right(MoneyNa("DIRECTORFEE"), 48), kLf);  // 22
    w.Blank();                                                                   // 23
    // Commission periods and marks print only on a current-year row with a commission; period
    // joins two pieces of the stored period text with a slash.
    const bool commission = M("COMMISSIONAMT") != zero && !supp;
    auto period = [&](const std::string& p) {
        return commission ? Q(shell::SubStr(p, 1, 4) + "/" + shell::SubStr(p, 5, 2)) : QString();
    };
    // The year's payment code decides which slot gets dashes, "O" the first and "M" the second; a
    // slot without dashes is blanks of the same width, so the amount stays in its column.
    const QString oMark = commission && commPayment_ == "O" ? "  -----" : Blanks(7);
    const QString mMark = commission && commPayment_ == "M" ? " ----------" : Blanks(11);
    w.Line(Blanks(5) + Right(period(commPeriod1_), 28) + Blanks(6) + Left(period(commPeriod2_), 18) + oMark + mMark +
               Right(MoneyNa("COMMISSIONAMT"), 15),
           kLfCr);                                                               // 24
    w.Line(Blanks(5) + Right(MoneyNa("PENSIONAMT"), 85), kLfCr);                 // 25
    auto allowance = [&](const char* c) { return supp ? QString("NA") : MoneyNa(c); };
    w.Line(Blanks(5) + Right(allowance("TRANSAMT"), 25) + Right(allowance("ENTERAMT"), 20) +
               Right(allowance("OTHERAMT"), 20) + Right(AmountNa(M("OTHERAMT") + M("ENTERAMT") + M("TRANSAMT")), 20),
           kLf);                                                                 // 26
    w.Blank();                                                                   // 27
    w.Line(Blanks(5) + Blanks(22) + Left(supp ? QString() : Q(x.lumpSum1), 40) + Right(Amount(M("GRATUITYAMT")), 23),
           kLfCr);                                                               // 28
    bool anyGratuity = false;
    // Only a positive gratuity counts here, so a row whose gratuities are all zero or negative
    // prints NA for the years of service.
    for (const char* g : {"GRATUITY1", "GRATUITY2", "GRATUITY3", "GRATUITY4", "GRATUITY5"})
        anyGratuity = anyGratuity || M(g) > zero;
    const QString years =
        anyGratuity ? report::FormatNumber(u"0.##", const_cast<db::Query&>(wwQueryEmployee).FieldByName("LEN_OF_SVS_YRS").AsFloat()) + " YRS"
                    : QString("NA");
    w.Line(Blanks(5) + Blanks(22) + Left(supp ? QString() : Q(x.lumpSum2), 40) + Left(years, 8), kLfCr);  // 29
    w.Line(Blanks(5) + Right(Amount(M("GRATUITY1")), 20) + Right(Amount(M("GRATUITY2")), 35), kLf);  // 30
    w.Line(Blanks(5) + Right(Amount(M("GRATUITY3")), 20) + Right(Amount(M("GRATUITY4")), 35) + Blanks(28), kLf);  // 31
    w.Line(Blanks(5) + Right(Amount(M("GRATUITY5")), 30) + Blanks(25) + Blanks(18), kLf);  // 32
    w.Blank();                                                                   // 33
    const QString fundName = !supp && (x.accrued1 != zero || x.accrued2 != zero) ? Q(x.fundDesc) : QString();
    w.Line(Blanks(5) + Blanks(25) + Left(fundName, 40), kLfCr);                  // 34
    w.Line(Blanks(5) + Blanks(25) + Right(supp ? QString("NA") : AmountNa(x.accrued1), 8) +
               Right(supp ? QString("NA") : AmountNa(x.accrued2), supp ? 55 : 52),
           kLfCr);                                                               // 35
    w.Line(Blanks(5) + Right(supp ? QString("NA") : AmountNa(x.fundPaidEmployer), supp ? 88 : 85), kLf);  // 36
    w.Line(Blanks(5) + Right(MoneyNa("VARIANCE"), 85), kLfCr);                   // 37
    w.Blank();                                                                   // 38
    w.Line(Blanks(5) + Right(MoneyNa("PROFIT"), 85), kLfCr);                     // 39
    const QString benefits = !supp && !paraDesc_.empty() ? "(" + Q(paraDesc_) + ")" : QString();
    w.Line(Blanks(5) + Blanks(33) + Left(benefits, 44) + Right(MoneyNa("VALUEINKIND"), 8), kLf);  // 40
    w.Blank(2);                                                                  // 41, 42
    w.Line(Blanks(5) + Right(MoneyNa("TOTAL"), 85), kLfCr);                      // 43
    // A blank partly-borne word still counts as borne, so the tax remark prints for "P" and "H" as
    // well as for YES; it never prints on a supplementary row.
    const QString borneWord = TaxBorneWord();
    w.Line(Blanks(5) + Blanks(31) + borneWord, kLfCr);                           // 44
    const bool borne = borneWord != "NO ";
    w.Line(Blanks(5) + Right(!supp && borne ? Q(x.taxRemark) : QString(), 33) + Blanks(1), kLf);  // 45
    w.Line(Blanks(5) + Right("---------------------", 46), kLf);                 // 46
    w.Line(Blanks(5) + Right(M("CPFEE") != zero ? "CENTRAL PROVIDENT FUND" : "", 40), kLf);  // 47
    w.Line(Blanks(5) + Right(MoneyNa("CPFEE"), 85), kLf);                        // 48
    w.Blank(2);                                                                  // 49, 50
    w.Line(Blanks(5) + Right(MoneyNa("FUNDAMT"), 85), kLf);                      // 51
    // A flag of "X" on a current-year row turns the dashes into blanks of the same length; any
    // other flag, and every supplementary row, keeps the dashes.
    auto mark = [&](const char* flag, const char* dashes) {
        const QString m = dashes;
        return !supp && S(flag) == "X" ? Blanks(static_cast<int>(m.size())) : m;
    };
    w.Line(Blanks(3) + mark("ISMOSQ", "------------") + mark("ISCOMC", " --------------- ") +
               mark("ISSINDA", "---- ") + mark("ISCDAC", "---") + mark("ISEUCF", "---") + " ------",
           kLf);                                                                 // 52
    // The donations amount line has one line spacing and everything after it another, so these two
    // codes must stay around that line.
    w.Codes(kSpacing36, 3);
    w.Line(Blanks(3) + Right(MoneyNa("MOSQ"), 87), kLfCr);                       // 53
    w.Codes(kSpacing24, 3);
    w.Blank(2);                                                                  // 54, 55
    w.Line(Blanks(3) + Blanks(13) + Q(company_), kLfCr);                         // 56
    w.Line(Blanks(3) + Blanks(13) + Q(caddr1_), kLfCr);                          // 57
    w.Line(Blanks(3) + Blanks(13) + Left(Q(caddr2_), 65), kLfCr);                // 58
    QString caddr3 = Q(caddr3_);
    if (!cpostal_.empty()) caddr3 += " POSTAL CODE (" + Q(cpostal_) + ")";
    w.Line(Blanks(3) + Blanks(13) + caddr3, kLfCr);                              // 59
    const core::Date printed = state_.PrintDate.isNull() ? core::Date::Today() : state_.PrintDate;
    const QString sixty = Left(Q(authorised_), 28) + Blanks(2) + Left(Q(designation_), 20) + Left(Q(ctel_), 28) +
                          report::FormatDate(u"DD/MM/YYYY", printed);
    // Written past PageWriter because the printer gets two leading blanks while the viewer gets
    // three; the line still ends LF CR.
    w.Out().Write(Blanks(2).toLatin1() + sixty.toLatin1());                     // 60
    w.Out().Write(QByteArrayView(kLfCr));
    w.Mirror() << Blanks(3) + sixty;
    // Three blanks and a form feed end the page (four bytes); the viewer records the form feed
    // after four blanks.
    w.Out().Write(QByteArrayView("   \x0c", 4));                                // 61
    w.Mirror() << Blanks(4) + "\f";
}

TextPrintOutcome TFormDos::beginwrite(ReportOutput& output)
{
    TextPrintOutcome out;
    PrepareDosQuery();
    if (!hasRows_) {
        // No empty job on the queue, and nothing passes for printed.
        out.message = "There is no IR8A form to print in DOS mode in the selection. Nothing was printed.";
        reporter_.Information(out.message);
        return out;
    }
    std::string reason;
    std::unique_ptr<RawOutputJob> job = output.OpenRaw(kDocumentName, shell::ReportPrinterName(state_), reason);
    if (!job) {
        out.result = run::Result::Failed;
        out.message = "The IR8A forms cannot be printed in DOS mode: no printer takes the job (" + reason +
                      "). Nothing was printed.";
        reporter_.Error(out.message);
        return out;
    }
    // A first pass only counts the rows to size the progress bar; the printing pass rewinds with
    // First.
    int rows = 0;
    for (wwQueryEmployee.First(); !wwQueryEmployee.Eof(); wwQueryEmployee.Next()) ++rows;
    reporter_.ShowProgress(rows, "Printing in progress !");
    bool stopped = false;
    try {
        for (wwQueryEmployee.First(); !wwQueryEmployee.Eof(); wwQueryEmployee.Next()) {
            // A false step, the user's stop, ends the loop before the next page; the pages already
            // written stay in the job.
            if (!reporter_.StepProgress()) {
                stopped = true;
                break;
            }
            WritePage(*job, out.lines);
            ++out.pages;
        }
    } catch (...) {
        reporter_.CloseProgress();
        throw;  // the job goes unfinished, so the queue drops it
    }
    reporter_.CloseProgress();
    std::string refused;
    // The queue's refusal fails the whole run even when pages were written; out.pages still holds
    // how many were sent to the job.
    if (!job->Finish(refused)) {
        out.result = run::Result::Failed;
        out.message = "The printer did not take the IR8A forms (" + refused + "). Nothing was printed.";
        reporter_.Error(out.message);
        return out;
    }
    out.printed = true;
    out.result = stopped ? run::Result::Stopped : run::Result::Completed;
    out.message = "IR8A forms printed in DOS mode: " + std::to_string(out.pages) + " page(s)" +
                  (stopped ? ", stopped before the end of the selection" : "") + ".";
    return out;
}

// Builds a fresh form per run, so the year's parameters are read again each time. Failures and an
// empty selection are told inside beginwrite; only a printed run gets the selection appended and
// is told here, as a warning when it was stopped.
TextPrintOutcome PrintIr8aDos(FormContext& ctx, ReportOutput& output)
{
    TFormDos form(ctx.conn, ctx.state, ctx.choices, ctx.reporter);
    TextPrintOutcome out = form.beginwrite(output);
    if (out.printed) {
        out.message += "\n" + DescribeSelection(ctx.state, ctx.choices);
        if (out.result == run::Result::Stopped)
            ctx.reporter.Warning(out.message);
        else
            ctx.reporter.Information(out.message);
    }
    return out;
}

void RegisterIr8aDos() { RegisteredReportForms().Ir8aDos = PrintIr8aDos; }

}  // namespace printing
