// The Income Tax Format dialog on the demo company: its default names and
// options, the menu command that opens it, a clean run with its files and
// counts, a run stopped by a pre-check, and a run with validation messages
// that takes back exactly the files it wrote.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/menu_commands.h"
#include "demo/demo_data.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "tests/support/text_fit.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/form_main.h"
#include "shell/service_rows.h"
#include "shell/session.h"
#include "shell/sql_helpers.h"
#include "tests/support/signin_fixture.h"
#include "submission/form5.h"
#include "platform/report/preview.h"
#include "submission/form_error_listing.h"
#include "submission/form_gen_iras_txt.h"
#include "submission/form_ir_menu.h"
#include "submission/itf_appendix8b.h"
#include "submission/output_folder.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

constexpr const char* kUser = "PAYROLL1";
const QString kValidationErrors =
    "There are validation errors reported. Please resolve the problem to output the submission!";

// The scripted boxes, with a look at the program's state as each one is asked.
class WatchedDialogs : public ui::ScriptedDialogs {
public:
    std::function<void(const QString&)> onShow;
    ui::Answer Show(const ui::Box& box) override
    {
        if (onShow) onShow(box.text);
        return ScriptedDialogs::Show(box);
    }
};

class IRMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        ::setenv(submission::kOutputRootVariable, (dir.folder() + "/home").c_str(), 1);
        testing_demo::CopyCompany(dir.path());
        testing_db::Connect(conn, dir.path(), false);
        state.LoginUserId = kUser;
        state.ActiveCompanyCode = "DEMO";
        state.MultiCompany = true;  // as every sign-in on the demo company finds
        state.HideWageMode = "N";
        shell::RebuildUserServiceTable(conn, kUser, state.BasisYearNo);
        // The demo's work permit and passport holders carry neither NRIC nor
        // FIN, and its two staff living abroad no postal code; a user fixes
        // them in the check grids. Nor does its year parameter row carry the
        // incorporation date its ERIS share plan needs in the Appendix 8B
        // file. Here they are fixed beforehand, so that each test breaks only
        // what it means to.
        conn.ExecuteScript(
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
        folder = dir.folder() + "/home/ZEMRAWARE/QV5/IRAS";
    }
    void TearDown() override
    {
        ::unsetenv(submission::kOutputRootVariable);
    }

    std::string Value(const std::string& sql)
    {
        db::Query q(conn);
        q.SetSql(sql);
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString();
    }

    Files FilesInFolder() const
    {
        Files out;
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static int Lines(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }

    testing_db::TempDb dir;
    std::string folder;
    shell::Session session;
    db::Connection& conn = session.Company;
    shell::TSignInState& state = session.State;
    WatchedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
};
TEST_F(IRMenu, OpensWithTheDefaultNamesInTheUsersOwnFolderAndTheSupplementOptionOfTheYear)
{
    {
        TFormIRMenu f(conn, state);
        EXPECT_EQ(f.windowTitle(), "IRAS Generator - Income Tax Format");
        const std::string base = folder + "/DEMO_IRAS_";
        EXPECT_EQ(f.Edit1->text().toStdString(), base + "IR8A_2014.txt");
        EXPECT_EQ(f.edt8S->text().toStdString(), base + "IR8S_2014.txt");
        EXPECT_EQ(f.edt8a->text().toStdString(), base + "App8A_2014.txt");
        EXPECT_EQ(f.edtSUPP->text().toStdString(), base + "IR8ASUP_2014.txt");
        EXPECT_EQ(f.EditIR8AB->text().toStdString(), base + "APP8B_2014.txt");
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        const submission::IncomeTaxFormatOptions o = f.Options();
        EXPECT_EQ(o.batch, "O");
        EXPECT_TRUE(o.autoResidence);
        EXPECT_TRUE(o.excludeIR21);
        EXPECT_FALSE(o.zeroSubmission);
        EXPECT_TRUE(f.chkZero->isHidden());
        f.wwDBComboBoxBATCH->setCurrentText("Amendment");
        EXPECT_EQ(f.Options().batch, "A");
    }

    struct Case {
        const char* name;
        const char* sql;
        bool enabled, checked;
    };
    const Case cases[] = {
        {"allowed by the year's row", "update IR8APARA set PAID_1997_1998 = 'T' where YEAR = '2013'", true, true},
        {"refused by the year's row", "update IR8APARA set PAID_1997_1998 = 'F' where YEAR = '2013'", false, false},
        {"no row for the year", "delete from IR8APARA where YEAR = '2013'", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.Execute(c.sql);
        TFormIRMenu f(conn, state);
        EXPECT_EQ(f.CheckBoxIr8a->isEnabled(), c.enabled);
        EXPECT_EQ(f.CheckBoxIr8a->isChecked(), c.checked);
        EXPECT_EQ(f.Options().writeSupplement, c.checked);
    }
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(IRMenu, TheMenuCommandShowsTheDialogModallyAndReleasesIt)
{
    app::RegisterMenuCommands();
    TFormMain menu(session);
    ASSERT_TRUE(menu.IncomeTaxFormat1->isEnabled());
    QString named;
    QPointer<QDialog> shown;
    ui::ScopedModalScript script([&](QDialog& d) {
        shown = &d;
        auto* ir = qobject_cast<TFormIRMenu*>(&d);
        ASSERT_NE(ir, nullptr);
        named = ir->Edit1->text();
        d.reject();
    });
    menu.IncomeTaxFormat1->trigger();
    EXPECT_EQ(script.shown(), std::vector<QString>{"IRAS Generator - Income Tax Format"});
    EXPECT_EQ(named.toStdString(), folder + "/DEMO_IRAS_IR8A_2014.txt");
    EXPECT_TRUE(shown.isNull());  // released when the command ended
}

TEST_F(IRMenu, ThePathButtonNamesTheFilesOfThisFormatInTheChosenFolder)
{
    TFormIRMenu f(conn, state);
    const std::string chosen = dir.folder() + "/out";
    fs::create_directories(chosen);
    ui::ScopedModalScript script([&](QDialog& d) {
        auto& paths = dynamic_cast<TForm5&>(d);
        paths.SetDirectory(QString::fromStdString(chosen));
        paths.Button1Click();
    });
    f.Button3->click();
    EXPECT_EQ(script.shown(), std::vector<QString>{"Path Selection"});
    const std::vector<QString> names = {f.Edit1->text(), f.edt8S->text(), f.edt8a->text(), f.edtSUPP->text(),
                                        f.EditIR8AB->text()};
    const std::string base = chosen + "/DEMO_";
    EXPECT_EQ(names, (std::vector<QString>{QString::fromStdString(base + "IR8A.txt"),
                                           QString::fromStdString(base + "IR8S.txt"),
                                           QString::fromStdString(base + "App8A.txt"),
                                           QString::fromStdString(base + "IR8ASUP.txt"),
                                           QString::fromStdString(base + "APP8B.txt")}));
    EXPECT_EQ(f.OutputFolder, chosen);
}

TEST_F(IRMenu, ACleanRunWritesTheFilesAndShowsTheCounts)
{
    // A postal code of another country: Generate marks it foreign before the run.
    const std::string abroad = Value("select EMP_NO from EMPLOYEE where POSTAL_CODE = 'IG1 4PX' order by EMP_NO");
    ASSERT_FALSE(abroad.empty());
    conn.Execute("update EMPLOYEE set IS_EA_OLD = NULL where EMP_NO = '" + abroad + "'");

    TFormIRMenu f(conn, state);
    f.lblAmendment->setText("Amendment : 7");
    bool sawTheRun = false;
    boxes.onShow = [&](const QString& text) {
        if (!text.startsWith("-- COMPLETED PROCESS --")) return;
        // The run is over but its window not yet released; the dialog waits hidden.
        sawTheRun = true;
        auto* w = f.findChild<TFormGenIRASTxt*>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Progress Indicator");
        EXPECT_EQ(w->Label1->text(), "All files have been generated successfully.");
        EXPECT_EQ(w->Button1->text(), "&Close");
        EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(f.isVisible());
        EXPECT_FALSE(f.BitBtn2->isEnabled());
    };
    ui::ScopedModalScript noGrid;  // nothing to fix: no check shows its grid
    f.BitBtn2Click();

    EXPECT_TRUE(sawTheRun);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(f.Tag, 0);
    EXPECT_TRUE(f.BitBtn2->isEnabled());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.findChild<TFormGenIRASTxt*>(), nullptr);
    EXPECT_EQ(Value("select IS_EA_OLD from EMPLOYEE where EMP_NO = '" + abroad + "'"), "F");

    const std::string ir8a = f.Edit1->text().toStdString();
    ASSERT_TRUE(fs::exists(ir8a));
    // Header, one detail per employee of the user's work rows, trailer.
    const std::string employees =
        Value("select count(distinct EMPCODE) from IR8AR where USERID = 'PAYROLL1' and TYPE = 'C'");
    ASSERT_NE(employees, "0");
    EXPECT_EQ(Lines(ir8a), std::stoi(employees) + 2);
    EXPECT_EQ(f.LabelIR8A->text().toStdString(), "Total IR8A Employee Count : " + employees);
    // The final message names the employer, the selection and each file's count.
    const std::string told = boxes.texts()[0].toStdString();
    EXPECT_NE(told.find("Employer: " + Value("select COMPANY from PAYPARA1 where YEAR = '2013'") + " (DEMO)"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("Selection: all employees of user PAYROLL1"), std::string::npos) << told;
    EXPECT_NE(told.find("IR8A: " + employees + " employees, " + ir8a), std::string::npos) << told;
    EXPECT_EQ(f.lblAmendment->text(), "Amendment : 0");
    EXPECT_EQ(Value("select count(*) from ERRORLOG where USERID = 'PAYROLL1'"), "0");
    f.hide();
}

TEST_F(IRMenu, AFailingCheckStopsGenerateBeforeAnythingIsMarkedOrWritten)
{
    conn.Execute("update EMPLOYEE set SEX = NULL where EMP_NO = 'E0008'");
    conn.Execute("update EMPLOYEE set POSTAL_CODE = '12345', IS_EA_OLD = NULL where EMP_NO = 'E0014'");
    TFormIRMenu f(conn, state);
    ui::ScopedModalScript grid([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Update Gender Dialog");
        d.reject();  // closed without a fix
    });
    f.BitBtn2Click();

    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Please fill in gender to continue the IRAS submission!"});
    EXPECT_EQ(f.Tag, 99);
    EXPECT_TRUE(f.BitBtn2->isEnabled());
    EXPECT_EQ(FilesInFolder(), Files{});
    EXPECT_EQ(Value("select IS_EA_OLD from EMPLOYEE where EMP_NO = 'E0014'"), "");
}

TEST_F(IRMenu, AnEmptyNameStopsGenerateBeforeTheChecks)
{
    conn.Execute("update EMPLOYEE set SEX = NULL where EMP_NO = 'E0008'");
    TFormIRMenu f(conn, state);
    f.edt8a->setText("  ");
    ui::ScopedModalScript noGrid;
    f.BitBtn2Click();
    EXPECT_EQ(boxes.texts(),
              std::vector<QString>{"Please fill in the name of every output file to continue the IRAS submission!"});
    EXPECT_TRUE(noGrid.shown().empty());
    EXPECT_EQ(FilesInFolder(), Files{});
}

TEST_F(IRMenu, ADirtyRunTakesBackTheFilesItWroteAndNothingElse)
{
    conn.Execute("update IR8APARA set AUTHORISED_PERSON = NULL where YEAR = '2013'");
    fs::create_directories(folder);
    const std::string other = folder + "/DEMO_notes.txt";
    std::ofstream(other) << "kept by the user";

    TFormIRMenu f(conn, state);
    f.lblAmendment->setText("Amendment : 7");
    const std::string ir8a = f.Edit1->text().toStdString();
    QStringList listing;
    ui::ScopedModalScript script([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Error Report");
        for (const report::Page& p : dynamic_cast<report::PreviewWindow&>(d).document().pages)
            for (const report::PageItem* it : p.ItemsNamed("ppDBText1")) listing << it->text;
        d.accept();
    });
    f.BitBtn2Click();

    EXPECT_FALSE(listing.filter("Authorised person cannot be blank !").isEmpty()) << listing.join('|').toStdString();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].startsWith(kValidationErrors + "\nNo submission file was kept."));
    EXPECT_FALSE(fs::exists(ir8a));
    EXPECT_EQ(FilesInFolder(), Files{"DEMO_notes.txt"});
    EXPECT_EQ(f.lblAmendment->text(), "Amendment : 0");
    EXPECT_TRUE(f.BitBtn2->isEnabled());
    EXPECT_TRUE(f.isVisible());
    f.hide();
}

TEST_F(IRMenu, AFileOfAnEarlierRunUnderANameThisRunDidNotWriteSurvivesItsErrors)
{
    conn.Execute("update IR8APARA set AUTHORISED_PERSON = NULL where YEAR = '2013'");
    TFormIRMenu f(conn, state);
    // The supplement is off for the demo's year, so this run writes none.
    ASSERT_FALSE(f.CheckBoxIr8a->isChecked());
    const std::string supplement = f.edtSUPP->text().toStdString();
    std::ofstream(supplement) << "an earlier run's supplement";
    ui::ScopedModalScript listing([](QDialog& d) { d.accept(); });
    f.BitBtn2Click();

    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].startsWith(kValidationErrors));
    EXPECT_FALSE(fs::exists(f.Edit1->text().toStdString()));
    EXPECT_TRUE(fs::exists(supplement));
    f.hide();
}

// The lines of a record file, each checked for its width and its CR LF.
std::vector<std::string> RecordsOf(const std::string& path, std::size_t width)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << path << " line " << lines.size() + 1 << ": no CR LF";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_EQ(line.size(), width) << path << " line " << lines.size() + 1;
        lines.push_back(line);
    }
    return lines;
}

std::string At(const std::string& line, std::size_t from, std::size_t width) { return line.substr(from - 1, width); }

// An amount as written, in its last unit: zero-filled digits, the last one
// overpunched when negative.
int64_t Amount(const std::string& field)
{
    static const std::string kNegative = "}JKLMNOPQR";
    std::string digits = field;
    bool negative = false;
    if (const auto k = kNegative.find(digits.back()); k != std::string::npos) {
        digits.back() = static_cast<char>('0' + k);
        negative = true;
    }
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << "not an amount: [" << field << "]";
    const int64_t v = std::stoll(digits);
    return negative ? -v : v;
}

// Header, details, trailer: the trailer's count is the number of details and
// each of its totals (trailer position, width) the sum of its detail column.
struct Column {
    std::size_t trailerFrom, trailerWidth, detailFrom, detailWidth;
};
void ExpectTrailerSums(const std::vector<std::string>& lines, const std::vector<Column>& columns,
                       const std::string& what)
{
    ASSERT_GE(lines.size(), 2u) << what;
    EXPECT_EQ(lines.front()[0], '0') << what;
    const std::string& trailer = lines.back();
    EXPECT_EQ(trailer[0], '2') << what;
    EXPECT_EQ(std::stoll(At(trailer, 2, 6)), static_cast<long long>(lines.size() - 2)) << what;
    for (const Column& c : columns) {
        int64_t sum = 0;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i][0], '1') << what;
            sum += Amount(At(lines[i], c.detailFrom, c.detailWidth));
        }
        EXPECT_EQ(Amount(At(trailer, c.trailerFrom, c.trailerWidth)), sum) << what << ": total at " << c.trailerFrom;
    }
}

int CountIn(const QString& label)
{
    const QString n = label.section(':', -1).trimmed();
    bool ok = false;
    const int v = n.toInt(&ok);
    EXPECT_TRUE(ok) << label.toStdString();
    return v;
}

// The whole Income Tax Format run from the dialog over the demo company: every
// file it keeps parses back with its record length and its trailer totals.
TEST_F(IRMenu, ARunOverTheDemoWritesEveryFileWithItsRecordLengthsAndTrailerTotals)
{
    TFormIRMenu f(conn, state);
    ui::ScopedModalScript noGrid;
    f.BitBtn2Click();
    ASSERT_EQ(boxes.texts().size(), 1u);
    ASSERT_TRUE(boxes.texts()[0].startsWith("-- COMPLETED PROCESS --")) << boxes.texts()[0].toStdString();
    f.hide();

    const auto ir8a = RecordsOf(f.Edit1->text().toStdString(), 1200);
    std::vector<Column> ir8aColumns;
    // The twelve IR8A trailer totals and the detail columns they sum.
    for (auto [trailerFrom, detailFrom, width] :
         {std::array<std::size_t, 3>{8, 263, 9}, {20, 310, 9}, {32, 319, 9}, {44, 328, 9}, {56, 337, 9},
          {68, 355, 9}, {80, 364, 9}, {92, 373, 9}, {104, 293, 5}, {116, 298, 7}, {128, 305, 5}, {140, 288, 5}})
        ir8aColumns.push_back({trailerFrom, 12, detailFrom, width});
    ExpectTrailerSums(ir8a, ir8aColumns, "IR8A");
    EXPECT_EQ(CountIn(f.LabelIR8A->text()), static_cast<int>(ir8a.size()) - 2);

    // The IR8S and Appendix 8A files have no trailer: a header and their details.
    const std::string ir8sPath = f.edt8S->text().toStdString();
    ASSERT_TRUE(fs::exists(ir8sPath)) << "the demo has refunds and voluntary CPF";
    const auto ir8s = RecordsOf(ir8sPath, 1200);
    EXPECT_EQ(ir8s.front()[0], '0');
    for (std::size_t i = 1; i < ir8s.size(); ++i) EXPECT_EQ(ir8s[i][0], '1');
    EXPECT_EQ(CountIn(f.LabelCountIR8S->text()), static_cast<int>(ir8s.size()) - 1);

    const std::string a8aPath = f.edt8a->text().toStdString();
    const bool benefits =
        Value("select count(*) from IR8AR where USERID = 'PAYROLL1' and TYPE = 'C' and VALUEINKIND <> 0") != "0";
    ASSERT_EQ(fs::exists(a8aPath), benefits);
    if (benefits) {
        const auto a8a = RecordsOf(a8aPath, 800);
        EXPECT_EQ(a8a.front()[0], '0');
        EXPECT_EQ(CountIn(f.LabelCountAP8A->text()), static_cast<int>(a8a.size()) - 1);
    }

    // Appendix 8B: the 26 trailer totals sum the details' section totals and
    // their four employee totals.
    std::vector<Column> a8bColumns;
    std::size_t t = 8;
    for (int i = 0; i < 4; ++i, t += 14) a8bColumns.push_back({t, 14, 2192u + 10 * i, 10});
    for (std::size_t start : {4452u, 6732u, 9012u})
        for (int i = 0; i < 6; ++i, t += 14) a8bColumns.push_back({t, 14, start + 10 * i, 10});
    for (int i = 0; i < 4; ++i, t += 14) a8bColumns.push_back({t, 14, 9072u + 11 * i, 11});
    int a8bFiles = 0;
    for (const std::string& name : submission::Appendix8BRangeFileNames(f.EditIR8AB->text().toStdString())) {
        if (!fs::exists(name)) continue;
        ++a8bFiles;
        ExpectTrailerSums(RecordsOf(name, 9300), a8bColumns, name);
    }
    EXPECT_GT(a8bFiles, 0) << "the demo has share plans";
}

// Whoever the user last picked under Select Company, the file names and the
// headers name one employer, and the final message says which. Cancelling
// Select Company after a sub-company once left the sub-company's code to name
// files that carried the main company's headers, over the sub-company's own.
TEST_F(IRMenu, TheFilesTheirHeadersAndTheMessageNameOneEmployer)
{
    struct Case {
        const char* what;
        const char* sub;           // SubCompanyCode
        const char* activeCode;    // ActiveCompanyCode as Select Company left it
        const char* code;          // the employer
        const char* name;          // upper-cased as the headers carry it
        const char* reg;
        const char* otherName;
        const char* paidBy;        // P_HTRX.COMPANY of the employees filed
    } cases[] = {
        {"the company opened", "", "DEMO", "DEMO", "VELMARIN DEMO ENGINEERING PTE LTD", "199904567K",
         "VELMARIN DEMO LOGISTICS PTE LTD", ""},
        {"a sub-company", "DEMOSVC", "DEMOSVC", "DEMOSVC", "VELMARIN DEMO LOGISTICS PTE LTD", "200711223D",
         "VELMARIN DEMO ENGINEERING PTE LTD", "DEMOSVC"},
        {"Select Company cancelled after a sub-company", "", "DEMOSVC", "DEMO", "VELMARIN DEMO ENGINEERING PTE LTD",
         "199904567K", "VELMARIN DEMO LOGISTICS PTE LTD", ""},
    };
    state.CompanyCode = "DEMO";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.SubCompanyCode = c.sub;
        state.ActiveCompanyCode = c.activeCode;
        TFormIRMenu f(conn, state);
        const std::string ir8a = f.Edit1->text().toStdString();
        EXPECT_EQ(ir8a, folder + "/" + c.code + "_IRAS_IR8A_2014.txt");
        ui::ScopedModalScript noGrid;
        boxes.onShow = nullptr;
        const size_t told = boxes.texts().size();
        f.BitBtn2Click();
        f.hide();
        ASSERT_EQ(f.LastOutcome.outcome, run::Result::Completed);
        EXPECT_EQ(f.LastOutcome.employer.code, c.code);
        EXPECT_EQ(f.LastOutcome.employer.taxReference, c.reg);

        const auto lines = RecordsOf(ir8a, 1200);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines.front().find(c.name), std::string::npos) << lines.front();
        EXPECT_NE(lines.front().find(c.reg), std::string::npos) << lines.front();
        EXPECT_EQ(lines.front().find(c.otherName), std::string::npos);
        // One detail per work row of the run, and each company files only staff it paid.
        const std::string paid = Value("select count(distinct EMPCODE) from IR8AR where USERID = 'PAYROLL1' and TYPE = 'C'");
        EXPECT_EQ(std::to_string(lines.size() - 2), paid);
        EXPECT_EQ(Value(std::string("select count(*) from IR8AR where USERID = 'PAYROLL1' and TYPE = 'C' and EMPCODE not in "
                                    "(select EMPCODE from P_HTRX where PERIOD between '201301' and '201312' and ") +
                        (*c.paidBy ? "COMPANY = '" + std::string(c.paidBy) + "'" : std::string("COMPANY is null")) + ")"),
                  "0");

        ASSERT_EQ(boxes.texts().size(), told + 1);
        const std::string message = boxes.texts().back().toStdString();
        EXPECT_NE(message.find(std::string(" (") + c.code + "), tax reference " + c.reg), std::string::npos) << message;
        EXPECT_NE(message.find("IR8A: " + paid + " employees, " + ir8a), std::string::npos) << message;
    }
}

// A saved query narrows the run to its employees, and the outcome, the count
// captions and the message say so.
TEST_F(IRMenu, ASavedQueryRunWritesOnlyItsEmployeesAndSaysWhichQuery)
{
    db::Table queryLines(conn, "QUERY");
    state.QueryFilterSql = shell::BuildQueryClause(queryLines, "MGMT", state);
    state.ActiveQueryCode = "MGMT";
    state.ActiveQueryDesc = "Management staff";
    ASSERT_FALSE(state.QueryFilterSql.empty());
    // Everyone the main company paid in the year, for comparison.
    const int everyone = std::stoi(
        Value("select count(distinct EMPCODE) from P_HTRX where PERIOD between '201301' and '201312' and COMPANY is null"));
    TFormIRMenu f(conn, state);
    ui::ScopedModalScript noGrid;
    f.BitBtn2Click();
    f.hide();
    ASSERT_EQ(f.LastOutcome.outcome, run::Result::Completed);
    // Only management staff were built and written, and fewer than everyone.
    const std::string managers = Value("select count(distinct EMPCODE) from IR8AR where USERID = 'PAYROLL1' and TYPE = 'C'");
    EXPECT_EQ(Value("select count(*) from IR8AR, EMPLOYEE where IR8AR.USERID = 'PAYROLL1' and IR8AR.EMPCODE = "
                    "EMPLOYEE.EMP_NO and (EMPLOYEE.CATEGORY_CODE is null or EMPLOYEE.CATEGORY_CODE <> 'MGT')"),
              "0");
    ASSERT_GT(std::stoi(managers), 0);
    EXPECT_LT(std::stoi(managers), everyone);
    EXPECT_EQ(Lines(f.Edit1->text().toStdString()), std::stoi(managers) + 2);
    EXPECT_EQ(f.LabelIR8A->text().toStdString(), "Total IR8A Employee Count : " + managers);
    EXPECT_EQ(f.LastOutcome.selection.queryCode, "MGMT");
    EXPECT_TRUE(f.LastOutcome.selection.queryApplied);
    ASSERT_EQ(boxes.texts().size(), 1u);
    const std::string message = boxes.texts()[0].toStdString();
    EXPECT_NE(message.find("Selection: the employees of query MGMT \"Management staff\" of user PAYROLL1"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("IR8A: " + managers + " employees"), std::string::npos) << message;
}

// The dialog with the year's counts: every text whole, no control over
// another. (The run's window is looked at while it shows, in itf_stop_test.)
TEST_F(IRMenu, TheDialogShowsWithNothingCutOrOverlapping)
{
    TFormIRMenu f(conn, state);
    f.show();
    testing_ui::ExpectLooksRight(f, "form_ir_menu");
    f.hide();
}

}  // namespace

TEST_F(IRMenu, AViewOnlyUserCannotGenerateTheFiles)
{
    state.ViewDataFlag = "T";
    TFormIRMenu f(conn, state);
    EXPECT_FALSE(f.BitBtn2->isEnabled());
    EXPECT_EQ(f.BitBtn2->toolTip(), shell::kViewOnlyTip);
    ui::ScopedModalScript noGrid;
    f.BitBtn2Click();  // reached some other way: nothing runs
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_FALSE(fs::exists(f.Edit1->text().toStdString()));
    EXPECT_EQ(Value("select count(*) from IR8AR where USERID = 'PAYROLL1'"), "0");
}
