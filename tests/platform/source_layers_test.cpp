// The layers of the program, read from the sources' includes:
//  - the run objects of computation/ and submission/ (every file there but
//    the forms and their widget helpers) include no Qt Widgets header, no
//    form header and nothing of platform/ui: a run talks to the user through
//    run::Reporter only, so it runs and is tested without a window;
//  - the run files of shell/, printing/ and mailout/ (named one by one in
//    kRunFiles; the rest of those folders are forms, dialogs and report
//    pages) include no Qt Widgets header, nothing of platform/ui and no
//    window's header either;
//  - shell/ includes nothing of computation/ or submission/: the main menu's
//    commands for later subsystems are filled in by app/;
//  - nothing outside platform/ and app/ reaches the company connection by a
//    global name: forms and runs are handed it (or the session) by their creator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(YEAREND_TEST_SOURCE_DIR).parent_path();

struct Include {
    std::string file;  // relative to the source root
    int line = 0;
    std::string target;
};

std::vector<Include> IncludesOf(const fs::path& file)
{
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        std::smatch m;
        if (std::regex_search(text, m, kInclude))
            out.push_back({fs::relative(file, kRoot).string(), n, m[1].str()});
    }
    return out;
}

std::vector<fs::path> SourcesIn(const std::string& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(kRoot / folder)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) out.push_back(e.path());
    }
    return out;
}

// The Qt Widgets module's headers, as installed.
const std::set<std::string>& WidgetHeaders()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(YEAREND_QTWIDGETS_DIR)) s.insert(e.path().filename().string());
        return s;
    }();
    return names;
}

bool IsWidgetHeader(const std::string& target)
{
    if (target.rfind("QtWidgets/", 0) == 0 || target == "QtWidgets") return true;
    return WidgetHeaders().count(target) > 0;
}

// A form of the program: its class is a window (form_*.h, form5.h, formtest.h).
bool IsForm(const fs::path& file) { return file.filename().string().rfind("form", 0) == 0; }

// Widget pieces that only forms use, named here so that nothing else slips in.
bool IsFormHelper(const std::string& relative)
{
    // None now: the code and name boxes of the one-employee forms live in shell/.
    (void)relative;
    return false;
}

bool IsFormHeader(const std::string& target)
{
    // The platform has no forms (its report/format.h is the number pictures).
    if (target.rfind("platform/", 0) == 0) return false;
    const std::string name = fs::path(target).filename().string();
    return name.rfind("form", 0) == 0 && fs::path(target).extension() == ".h";
}

std::string Where(const Include& i) { return i.file + ":" + std::to_string(i.line) + " includes " + i.target; }

std::string Listed(const std::vector<std::string>& faults)
{
    std::string s;
    for (const std::string& f : faults) s += "\n  " + f;
    return s;
}

// A window's header: the forms of the subsystems and the print dialog.
bool IsWindowHeader(const std::string& target)
{
    return target == "printing/qr_form_menu.h" ||
           (IsFormHeader(target) && (target.rfind("shell/", 0) == 0 || target.rfind("computation/", 0) == 0 ||
                                     target.rfind("submission/", 0) == 0 || target.rfind("mailout/", 0) == 0));
}

// The run files of the folders whose other files are windows or page
// builders, by folder and name (each a .h/.cpp pair, or one of them). A new
// run of these folders goes on this list; a *_run file not on it fails.
const std::map<std::string, std::vector<std::string>> kRunFiles = {
    {"shell", {"benefit_import", "data_module_emp", "global_remark", "service_rows", "share_import", "share_options"}},
    {"printing", {"eiras_store", "ir8a_dos", "ir8a_export", "pdf_run", "print_run", "residence_value_report"}},
    {"mailout", {"mail_profile", "mail_run", "mail_settings", "stored_forms", "zipped_forms"}},
};

bool IsNamedRun(const fs::path& file)
{
    const std::string stem = file.stem().string();
    return stem.size() > 4 && stem.compare(stem.size() - 4, 4, "_run") == 0;
}

// The faults of one run file: widget headers, platform/ui, windows.
void RunFileFaults(const fs::path& file, std::vector<std::string>& faults)
{
    for (const Include& i : IncludesOf(file))
        if (IsWidgetHeader(i.target) || i.target.rfind("platform/ui/", 0) == 0 || IsWindowHeader(i.target))
            faults.push_back(Where(i));
}

// Where a source names the company connection by its global accessor: the
// line numbers of "CompanyConnection(" outside comments.
std::vector<int> GlobalConnectionUses(const fs::path& file)
{
    static const std::regex kUse(R"(\bCompanyConnection\s*\()");
    std::vector<int> lines;
    std::ifstream in(file);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        const size_t comment = text.find("//");
        const std::string code = comment == std::string::npos ? text : text.substr(0, comment);
        if (std::regex_search(code, kUse)) lines.push_back(n);
    }
    return lines;
}

TEST(SourceLayers, RunObjectsIncludeNoWidgetNoFormAndNoPlatformUi)
{
    std::vector<std::string> faults;
    int runFiles = 0;
    for (const char* folder : {"computation", "submission"})
        for (const fs::path& file : SourcesIn(folder)) {
            const std::string rel = fs::relative(file, kRoot).string();
            if (IsForm(file) || IsFormHelper(rel)) continue;
            ++runFiles;
            for (const Include& i : IncludesOf(file))
                if (IsWidgetHeader(i.target) || IsFormHeader(i.target) || i.target.rfind("platform/ui/", 0) == 0)
                    faults.push_back(Where(i));
        }
    EXPECT_GT(runFiles, 30);  // the run objects were found at all
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string s;
        for (const std::string& f : faults) s += "\n  " + f;
        return s;
    }();
}

TEST(SourceLayers, ShellIncludesNoLaterSubsystem)
{
    std::vector<std::string> faults;
    for (const fs::path& file : SourcesIn("shell"))
        for (const Include& i : IncludesOf(file))
            if (i.target.rfind("computation/", 0) == 0 || i.target.rfind("submission/", 0) == 0 ||
                i.target.rfind("printing/", 0) == 0 || i.target.rfind("mailout/", 0) == 0)
                faults.push_back(Where(i));
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string s;
        for (const std::string& f : faults) s += "\n  " + f;
        return s;
    }();
}

TEST(SourceLayers, ShellPrintingAndMailoutRunFilesIncludeNoWidgetNoWindowAndNoPlatformUi)
{
    std::vector<std::string> faults, missing, unlisted;
    for (const auto& [folder, names] : kRunFiles) {
        std::set<std::string> listed;
        for (const std::string& name : names) {
            int found = 0;
            for (const char* ext : {".h", ".cpp"}) {
                const fs::path file = kRoot / folder / (name + ext);
                if (!fs::exists(file)) continue;
                ++found;
                listed.insert(file.filename().string());
                RunFileFaults(file, faults);
            }
            if (found == 0) missing.push_back(folder + "/" + name);
        }
        for (const fs::path& file : SourcesIn(folder))
            if (IsNamedRun(file) && !listed.count(file.filename().string()))
                unlisted.push_back(fs::relative(file, kRoot).string());
    }
    EXPECT_TRUE(missing.empty()) << "listed run files that are gone:" << Listed(missing);
    EXPECT_TRUE(unlisted.empty()) << "run files to add to kRunFiles:" << Listed(unlisted);
    EXPECT_TRUE(faults.empty()) << Listed(faults);
}

TEST(SourceLayers, OnlyPlatformAndAppReachTheCompanyConnectionByAGlobalName)
{
    std::vector<std::string> faults;
    for (const char* folder : {"shell", "computation", "submission", "printing", "mailout"}) {
        if (!fs::exists(kRoot / folder)) continue;
        for (const fs::path& file : SourcesIn(folder)) {
            const std::string rel = fs::relative(file, kRoot).string();
            for (int line : GlobalConnectionUses(file)) faults.push_back(rel + ":" + std::to_string(line));
        }
    }
    EXPECT_TRUE(faults.empty()) << Listed(faults);
}

// The check would pass on nothing if it could not read an include: the forms
// it leaves out are seen to include what the run objects may not.
TEST(SourceLayers, TheReaderSeesTheFormsWidgetsAndTheMenusCommands)
{
    auto has = [](const std::string& file, auto pred) {
        for (const Include& i : IncludesOf(kRoot / file))
            if (pred(i.target)) return true;
        return false;
    };
    EXPECT_TRUE(has("submission/form2.cpp", IsWidgetHeader));
    EXPECT_TRUE(has("submission/form2.h", [](const std::string& t) { return t.rfind("platform/ui/", 0) == 0; }));
    EXPECT_TRUE(has("submission/form_ir_menu.cpp", IsFormHeader));
    EXPECT_TRUE(has("app/menu_commands.cpp", [](const std::string& t) { return t.rfind("submission/", 0) == 0; }));
    EXPECT_FALSE(IsWidgetHeader("QString"));
    EXPECT_TRUE(IsWidgetHeader("QDialog"));
    EXPECT_TRUE(IsWindowHeader("shell/form_msg.h"));
    EXPECT_TRUE(IsWindowHeader("printing/qr_form_menu.h"));
    EXPECT_FALSE(IsWindowHeader("printing/form_total.h"));  // a page builder, not a window
    // The use finder sees the global where it is called, not where a comment names it.
    const fs::path sample = fs::temp_directory_path() / ("source_layers_" + std::to_string(::getpid()) + ".cpp");
    std::ofstream(sample) << "// CompanyConnection() is named here only\n"
                             "db::Query q(shell::CompanyConnection ());\n"
                             "RunFoo(session.Company);  // not CompanyConnection()\n";
    EXPECT_EQ(GlobalConnectionUses(sample), std::vector<int>{2});
    fs::remove(sample);
}

}  // namespace
