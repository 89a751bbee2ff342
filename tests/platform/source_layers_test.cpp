// The layers of the program, read from the sources' includes:
//  - the run objects of computation/ and submission/ (every file there but
//    the forms and their widget helpers) include no Qt Widgets header, no
//    form header and nothing of platform/ui: a run talks to the user through
//    run::Reporter only, so it runs and is tested without a window;
//  - shell/ includes nothing of computation/ or submission/: the main menu's
//    commands for later subsystems are filled in by app/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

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
    const std::string name = fs::path(target).filename().string();
    return name.rfind("form", 0) == 0 && fs::path(target).extension() == ".h";
}

std::string Where(const Include& i) { return i.file + ":" + std::to_string(i.line) + " includes " + i.target; }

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
}

}  // namespace
