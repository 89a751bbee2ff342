// The per-employee PDF store (E_IRAS) and the PDF run that fills it: rows
// replaced in place keeping their first user, nothing stored by a run that is
// stopped or fails, the run's private folder, and two users storing at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <future>
#include <set>
#include <thread>

#include "platform/db/query.h"
#include "platform/report/report.h"
#include "printing/eiras_store.h"
#include "platform/run/private_folder.h"
#include "printing/pdf_run.h"
#include "tests/support/child_process.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/signin_fixture.h"

namespace {

using printing::EIrasFormType;
using printing::StoreResult;
namespace fs = std::filesystem;

// A one-page form naming its employee: laid out here, painted by the run.
report::Document FormOf(const std::string& emp, const std::string& extra = {})
{
    report::Document doc;
    doc.name = "IR8S";
    report::Page page;
    report::PageItem title;
    title.rect = QRectF(20, 20, 150, 10);
    title.text = QString::fromStdString("FORM IR8S OF " + emp + extra);
    title.font = report::FontSpec{"Arial", 12, true};
    page.items.push_back(title);
    doc.pages.push_back(page);
    return doc;
}

// A form over a fixed list: employees without data are skipped, one may fail,
// and a hook runs before each employee renders.
class ListForm : public printing::PdfForm {
public:
    std::vector<std::string> list;
    std::set<std::string> noData;
    std::string failOn;
    std::string extra;  // text added to every page (tells two renders apart)
    std::function<void(const std::string&)> beforeRender;
    std::vector<std::string> rendered;
    std::vector<std::string> warnings;  // what did not fit the forms

    std::string Tag() const override { return "IR8S"; }
    EIrasFormType Type() const override { return EIrasFormType::IR8S; }
    std::vector<std::string> Employees() override { return list; }
    std::optional<printing::RenderedForm> Render(const std::string& emp) override
    {
        if (beforeRender) beforeRender(emp);
        rendered.push_back(emp);
        if (emp == failOn) throw std::runtime_error("Cannot lay out the form");
        if (noData.count(emp)) return std::nullopt;
        return printing::RenderedForm{emp, FormOf(emp, extra)};
    }
    std::vector<std::string> Warnings() const override { return warnings; }
};

class PdfStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        state.LoginUserId = "U1";
        state.ActiveCompanyName = "Fixture Pte Ltd";
    }

    int64_t Count(const std::string& where = "1=1")
    {
        return signin_fixture::Count(conn, "SELECT COUNT(*) FROM E_IRAS WHERE " + where);
    }
    // The stored row of the key: USERID and the PDF's bytes.
    std::pair<std::string, std::string> Row(const std::string& emp, const std::string& type = "2",
                                            const std::string& year = "2013")
    {
        db::Query q(conn);
        q.SetSql("SELECT USERID, REPORT FROM E_IRAS WHERE EMPNO = :E AND [YEAR] = :Y AND [TYPE] = :T");
        q.ParamByName("E").SetAsString(emp);
        q.ParamByName("Y").SetAsString(year);
        q.ParamByName("T").SetAsString(type);
        q.Open();
        if (q.Eof()) return {};
        return {q.FieldByName("USERID").AsString(), q.FieldByName("REPORT").AsBytes()};
    }
    void Store(const std::string& emp, const std::string& bytes, EIrasFormType type = EIrasFormType::IR8S)
    {
        db::TransactionScope tx(conn);
        printing::StoreEIrasPdf(conn, state, emp, type, bytes);
        tx.Commit();
    }
    printing::PdfRunOutcome Run(ListForm& form)
    {
        options.tempRoot = temp.path();
        return printing::RunPerEmployeePdfs(conn, state, form, reporter, options);
    }
    // The text of a stored PDF, as a reader extracts it.
    std::string PdfText(const std::string& bytes)
    {
        const std::string file = temp.path() + "/check.pdf";
        std::ofstream(file, std::ios::binary) << bytes;
        const std::string txt = temp.path() + "/check.txt";
        EXPECT_EQ(std::system(("pdftotext " + file + " " + txt).c_str()), 0);
        std::ifstream in(txt);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(file);
        fs::remove(txt);
        return text;
    }

    // Runs a command line; its exit status.
    static int Shell(const std::string& command) { return std::system(command.c_str()); }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // What a reader shows of a PDF: its pages (pdfinfo), its text
    // (pdftotext) and its pages' pixels at 50 dpi (pdftoppm), under a
    // name of the temporary folder.
    struct Shown {
        std::string pages, text, pixels;
    };
    Shown Show(const std::string& bytes, const std::string& name)
    {
        const std::string base = temp.path() + "/" + name;
        std::ofstream(base + ".pdf", std::ios::binary) << bytes;
        Shown s;
        EXPECT_EQ(Shell("qpdf --check " + base + ".pdf >/dev/null"), 0) << name << " does not open alone";
        EXPECT_EQ(Shell("pdfinfo " + base + ".pdf | grep -E '^(Title|Pages|Page size):' > " + base + ".info"), 0);
        EXPECT_EQ(Shell("pdftotext " + base + ".pdf " + base + ".txt"), 0);
        EXPECT_EQ(Shell("pdftoppm -r 50 -gray " + base + ".pdf " + base + "-px"), 0);
        s.pages = ReadAll(base + ".info");
        s.text = ReadAll(base + ".txt");
        std::map<std::string, std::string> pages;  // in page order
        for (const auto& e : fs::directory_iterator(temp.path()))
            if (e.path().filename().string().rfind(name + "-px", 0) == 0)
                pages[e.path().filename().string()] = ReadAll(e.path().string());
        for (const auto& [file, pixels] : pages) s.pixels += pixels;
        for (const auto& e : fs::directory_iterator(temp.path()))
            if (e.path().filename().string().rfind(name, 0) == 0) fs::remove(e.path());
        return s;
    }

    signin_fixture::Company company;
    db::Connection& conn = company.conn;
    shell::TSignInState& state = company.session.State;
    testing_db::TempDir temp;
    printing::PdfRunOptions options;
    testing_run::RecordingReporter reporter;
};

TEST_F(PdfStore, ARowIsReplacedInPlaceAndKeepsTheUserWhoStoredItFirst)
{
    Store("E001", "first");
    EXPECT_EQ(Row("E001"), std::make_pair(std::string("U1"), std::string("first")));

    // Another user renders the same form again; other years and forms stay.
    state.LoginUserId = "U2";
    Store("E001", "A8A", EIrasFormType::Appendix8A);
    state.BasisYear = "2012";
    Store("E001", "old year");
    state.BasisYear = "2013";
    {
        db::TransactionScope tx(conn);
        EXPECT_EQ(printing::StoreEIrasPdf(conn, state, "E001", EIrasFormType::IR8S, "second"), StoreResult::Replaced);
        EXPECT_EQ(printing::StoreEIrasPdf(conn, state, "E002", EIrasFormType::IR8S, "new"), StoreResult::Appended);
        tx.Commit();
    }
    EXPECT_EQ(Row("E001"), std::make_pair(std::string("U1"), std::string("second")));
    EXPECT_EQ(Row("E002").first, "U2");
    EXPECT_EQ(Row("E001", "3").second, "A8A");
    EXPECT_EQ(Row("E001", "2", "2012").second, "old year");
    EXPECT_EQ(Count(), 4);
}

TEST_F(PdfStore, NothingIsStoredUnderAnEmptyNumberOrFromAMissingFile)
{
    db::TransactionScope tx(conn);
    EXPECT_THROW(printing::StoreEIrasPdf(conn, state, "", EIrasFormType::IR8S, "x"), std::invalid_argument);
    EXPECT_FALSE(printing::StoreEIrasPdfFile(conn, state, "E001", EIrasFormType::IR8S, temp.path() + "/none.pdf"));

    const std::string file = temp.path() + "/E001IR8S2013.pdf";
    std::ofstream(file, std::ios::binary) << std::string("%PDF\0bytes", 10);
    EXPECT_EQ(printing::StoreEIrasPdfFile(conn, state, "E001", EIrasFormType::IR8S, file), StoreResult::Appended);
    tx.Commit();
    EXPECT_FALSE(fs::exists(file));  // gone once stored
    EXPECT_EQ(Row("E001").second, std::string("%PDF\0bytes", 10));
    EXPECT_EQ(Count(), 1);
}

TEST_F(PdfStore, ARunStoresEachEmployeesFormAndSkipsThoseWithoutData)
{
    Store("E002", "earlier");
    ListForm form;
    // The list names E002 twice (a row per work row): rendered once.
    form.list = {"E001", "E002", "E002", "E003"};
    form.noData = {"E003"};
    const printing::PdfRunOutcome out = Run(form);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(form.rendered, (std::vector<std::string>{"E001", "E002", "E003"}));
    EXPECT_EQ(out.appended, 1);
    EXPECT_EQ(out.replaced, 1);
    EXPECT_EQ(out.skipped, 1);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Row("E003").first, "");
    EXPECT_NE(PdfText(Row("E002").second).find("FORM IR8S OF E002"), std::string::npos);
    EXPECT_EQ(printing::DescribePdfRun(out, "IR8S"),
              "2 IR8S PDFs stored of 4 employees (1 new, 1 replaced); 1 without IR8S data skipped.");
    // The progress said "Preparing" first, named each employee and was closed.
    EXPECT_EQ(reporter.progressTexts.front(), "Preparing");
    EXPECT_EQ(reporter.progressTexts.back(), "Generating PDF file for: E003");
    EXPECT_FALSE(reporter.visible);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(PdfStore, AStoppedOrFailedRunStoresNothingAndLeavesTheOldPdfs)
{
    Store("E001", "earlier");
    struct Case {
        const char* name;
        int stopAt;
        const char* failOn;
        run::Result result;
        const char* message;
    } cases[] = {
        {"stopped at the third employee", 3, "", run::Result::Stopped,
         "Stopped by the user after 2 of 4 employees: no IR8S PDF was stored (0 stored); the PDFs stored before are "
         "unchanged."},
        {"failing on E003", 0, "E003", run::Result::Failed,
         "The IR8S PDFs could not be made (employee E003): Cannot lay out the form. No IR8S PDF was stored (0 "
         "stored); the PDFs stored before are unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_run::RecordingReporter user;
        if (c.stopAt) {
            user.StopAtStep(c.stopAt);
            user.Reply(true);
        }
        ListForm form;
        form.list = {"E001", "E002", "E003", "E004"};
        form.failOn = c.failOn;
        options.tempRoot = temp.path();
        const auto out = printing::RunPerEmployeePdfs(conn, state, form, user, options);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.Stored(), 0);
        EXPECT_EQ(printing::DescribePdfRun(out, "IR8S"), c.message);
        EXPECT_EQ(Count(), 1);
        EXPECT_EQ(Row("E001").second, "earlier");
        EXPECT_FALSE(user.visible);
        EXPECT_TRUE(fs::is_empty(temp.path())) << "the run's folder is removed";
    }
}

// Every PDF command ends through one function: its final message gives the
// run's sentence, what did not fit the forms, the selection and the warnings
// shown since the command began (the build's), as information, a warning or
// an error as the run ended.
TEST_F(PdfStore, TheFinalMessageRepeatsTheFormsAndTheCommandsWarningsHoweverTheRunEnds)
{
    const std::string tail = "\nEmployees E001 to E002.\n\n1 warning was shown during the run:\n- E002 has no address";
    struct Case {
        const char* name;
        int stopAt;
        const char* failOn;
        run::Severity severity;
        std::string message;
    } cases[] = {
        {"completed", 0, "", run::Severity::Information,
         "Done\n\n2 IR8S PDFs stored of 2 employees (2 new, 0 replaced).\nE001: the remark did not fit" + tail},
        {"stopped", 2, "", run::Severity::Warning,
         "Stopped by the user after 1 of 2 employees: no IR8S PDF was stored (0 stored); the PDFs stored before are "
         "unchanged.\nE001: the remark did not fit" + tail},
        {"failed", 0, "E002", run::Severity::Error,
         "The IR8S PDFs could not be made (employee E002): Cannot lay out the form. No IR8S PDF was stored (0 "
         "stored); the PDFs stored before are unchanged.\nE001: the remark did not fit" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_run::RecordingReporter user;
        if (c.stopAt) {
            user.StopAtStep(c.stopAt);
            user.Reply(true);
        }
        const run::RunWarnings warned(user);
        user.Warning("E002 has no address");  // as the build before the run tells it
        ListForm form;
        form.list = {"E001", "E002"};
        form.failOn = c.failOn;
        form.warnings = {"E001: the remark did not fit"};
        options.tempRoot = temp.path();
        const printing::PdfCommandOutcome out = printing::RunAndTellPdfs(
            conn, state, form, user, options, {"IR8S", "Done", "Employees E001 to E002."}, warned);
        EXPECT_EQ(out.message, c.message);
        ASSERT_FALSE(user.told.empty());
        EXPECT_EQ(user.told.back().text, c.message);
        EXPECT_EQ(user.told.back().severity, c.severity);
        conn.Execute("DELETE FROM E_IRAS");
    }
}

TEST_F(PdfStore, FormsWaitInAPrivateFolderUnderSafeNames)
{
    ListForm form;
    form.list = {"E/../01", "E 02"};
    for (int i = 3; i <= 10; ++i) form.list.push_back("E-" + std::to_string(i));
    std::vector<std::string> seen;
    form.beforeRender = [&](const std::string&) {
        for (const auto& dir : fs::directory_iterator(temp.path())) {
            struct stat st {};
            ASSERT_EQ(::lstat(dir.path().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            for (const auto& f : fs::directory_iterator(dir.path())) {
                ASSERT_EQ(::lstat(f.path().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                seen.push_back(f.path().filename().string());
            }
        }
    };
    // One painter paints every 8 forms: the 9th render sees the first 8 files.
    options.paintThreads = 1;
    options.formsPerDocument = 8;
    const auto out = Run(form);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.appended, 10);
    // Rows keep the real numbers; the files on disk never held a "/" or a blank.
    EXPECT_EQ(Row("E/../01").first, "U1");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "E____01IR8S2013.pdf"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "E_02IR8S2013.pdf"), seen.end());
    EXPECT_EQ(printing::SafeFilePart("A.b/c d-_9"), "A_b_c_d-_9");
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A form of several pages whose texts use letters and sizes of their own:
// the forms painted together need different glyphs of the fonts.
class VariedForm : public ListForm {
public:
    std::map<std::string, report::Document> docs;
    std::optional<printing::RenderedForm> Render(const std::string& emp) override
    {
        rendered.push_back(emp);
        return printing::RenderedForm{emp, docs.at(emp)};
    }
};

TEST_F(PdfStore, FormsPaintedTogetherAreStoredAsPdfsThatEachShowTheirOwnFormAlone)
{
    VariedForm form;
    auto page = [](const QString& text, const report::FontSpec& font) {
        report::Page p;
        report::PageItem t;
        t.rect = QRectF(20, 30, 170, 12);
        t.text = text;
        t.font = font;
        p.items.push_back(t);
        report::PageItem box;
        box.kind = report::PageItem::Kind::Fill;
        box.rect = QRectF(20, 50, 40, 8);
        box.color = report::kGrey;
        p.items.push_back(box);
        return p;
    };
    const report::FontSpec plain{"Arial", 11}, bold{"Arial", 14, true}, mono{"Courier New", 9};
    auto doc = [](std::vector<report::Page> pages, bool landscape = false) {
        report::Document d;
        d.name = "IR8S";
        d.setup.landscape = landscape;
        d.pages = std::move(pages);
        return d;
    };
    form.docs["E1"] = doc({page("ALPHA 123", bold)});
    form.docs["E2"] = doc({page("quick brown fox", plain), page("page two of E2 xyz", mono)});
    form.docs["E3"] = doc({page("Zebra 0.99 $", plain)});
    form.docs["E4"] = doc({page("landscape WQ", bold)}, true);  // a paper of its own: a document of its own
    form.docs["E5"] = doc({page("jumps over #7", mono)});
    form.list = {"E1", "E2", "E3", "E4", "E5"};
    // Three forms a document: E1-E3 together, E4 alone, E5 alone.
    options.formsPerDocument = 3;
    const printing::PdfRunOutcome out = Run(form);
    ASSERT_EQ(out.result, run::Result::Completed) << out.error;
    ASSERT_EQ(out.appended, 5);

    for (const std::string& emp : form.list) {
        SCOPED_TRACE(emp);
        // The form painted alone, as a run painted each form before.
        const QByteArray alone = report::PdfBytes(form.docs.at(emp));
        const Shown expected = Show(std::string(alone.constData(), static_cast<size_t>(alone.size())), "alone");
        const Shown stored = Show(Row(emp).second, "stored");
        EXPECT_EQ(stored.pages, expected.pages);
        EXPECT_EQ(stored.text, expected.text);
        EXPECT_FALSE(stored.pixels.empty());
        EXPECT_TRUE(stored.pixels == expected.pixels) << "the stored PDF looks different";
    }
    // Nothing of another employee's form is in a stored file.
    EXPECT_EQ(Show(Row("E1").second, "e1").text.find("quick"), std::string::npos);
    EXPECT_NE(Show(Row("E2").second, "e2").text.find("page two of E2 xyz"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(PdfStore, TwoUsersStoringAtOnceLoseNothing)
{
    // Another user stores E005's form while this run renders: his transaction
    // holds the write lock, the run's store waits for it, then replaces the
    // PDF and keeps his user ID. No row is lost or doubled.
    std::promise<void> locked, rendered;
    std::thread other([&] {
        db::Connection c;
        testing_db::Connect(c, company.dir.path(), false);
        shell::TSignInState u2 = state;
        u2.LoginUserId = "U2";
        c.BeginTransaction();
        printing::StoreEIrasPdf(c, u2, "E005", EIrasFormType::IR8S, "his");
        printing::StoreEIrasPdf(c, u2, "E099", EIrasFormType::IR8S, "his only");
        locked.set_value();
        rendered.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.Commit();
    });
    locked.get_future().wait();
    ListForm form;
    for (int i = 1; i <= 10; ++i) form.list.push_back(i < 10 ? "E00" + std::to_string(i) : "E010");
    bool released = false;
    form.beforeRender = [&](const std::string& emp) {
        if (emp == "E010" && !released) {
            released = true;
            rendered.set_value();
        }
    };
    const auto out = Run(form);
    other.join();
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.appended + out.replaced, 10);
    EXPECT_EQ(out.replaced, 1);
    EXPECT_EQ(Count(), 11);
    EXPECT_EQ(Count("EMPNO = 'E005'"), 1);
    EXPECT_EQ(Row("E005").first, "U2");
    EXPECT_NE(Row("E005").second, "his");
    EXPECT_EQ(Row("E099").second, "his only");
}

TEST_F(PdfStore, AKilledRunsFormsAreSweptByTheNextRunAndALiveRunsAreLeftAlone)
{
    Store("E001", "earlier");
    // Another process renders ten forms and is killed after the first eight
    // are painted into its folder.
    {
        test_support::ChildProcess child([&](const test_support::ChildProcess::Side& side) {
            db::Connection c;
            testing_db::Connect(c, company.dir.path(), false);
            ListForm form;
            for (int i = 1; i <= 10; ++i) form.list.push_back(i < 10 ? "E00" + std::to_string(i) : "E010");
            form.beforeRender = [&](const std::string& emp) {
                if (emp == "E009") {
                    side.Tell('p');
                    side.Await();
                }
            };
            printing::PdfRunOptions o;
            o.tempRoot = temp.path();
            o.paintThreads = 1;
            o.formsPerDocument = 8;
            testing_run::RecordingReporter r;
            return printing::RunPerEmployeePdfs(c, state, form, r, o).result == run::Result::Completed ? 0 : 1;
        });
        ASSERT_EQ(child.Hear(), 'p');
        child.Kill();
    }
    std::vector<std::string> killed;
    for (const auto& e : fs::directory_iterator(temp.path())) killed.push_back(e.path().string());
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0].rfind(temp.path() + "/" + printing::kPdfRunFolderPrefix + "-", 0), 0u);
    EXPECT_TRUE(fs::exists(killed[0] + "/E001IR8S2013.pdf")) << "the killed run had painted forms";

    // A run that still works beside it: its folder is locked.
    run::PrivateRunFolder live(temp.path(), printing::kPdfRunFolderPrefix);
    live.WriteFile("E009IR8S2013.pdf", "plain");

    ListForm form;
    form.list = {"E001", "E002"};
    const auto out = Run(form);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.replaced, 1);
    EXPECT_EQ(out.appended, 1);
    EXPECT_EQ(Count(), 2) << "the killed run stored nothing";
    EXPECT_FALSE(fs::exists(killed[0]));
    EXPECT_TRUE(fs::exists(live.path() + "/E009IR8S2013.pdf"));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(temp.path())) left.push_back(e.path().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>({live.path(), live.path() + "/" + run::kRunFolderLock,
                                              live.path() + "/E009IR8S2013.pdf"}));
}

}  // namespace
