// Every column name the program's code asks a dataset for by literal exists:
// in the table catalogue, or as the alias or calculated field its own query
// declares. A misspelt name otherwise only shows when a user reaches that line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tables/catalogue.h"

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s)
{
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

std::set<std::string> CatalogueColumns()
{
    std::set<std::string> names;
    for (auto& t : tables::TableCatalogue().tables())
        for (auto& c : t->columns) names.insert(Upper(c.name));
    return names;
}

struct FieldUse {
    std::string name;
    int line;
};

int LineOf(const std::string& text, size_t offset)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Literal field names passed to the dataset's look-ups, to the small helpers
// that take a dataset and a field name, and to the IR8A reports' readers of
// the current work row (S, M and D).
std::vector<FieldUse> FieldLiterals(const std::string& text)
{
    static const std::regex byName(R"re(\b(?:FieldByName|FindField)\(\s*"([^"]+)"\s*\))re");
    static const std::regex helper(
        R"re(\b(?:Text|Money|Column|DateColumn|DateOf|FieldText|SetMoney|AddMoney)\(\s*\*?[A-Za-z_][\w.>\-]*\s*,\s*"([^"]+)")re");
    static const std::regex rowReader(R"re(\b[SMD]\(\s*"([^"]+)"\s*\))re");
    static const std::regex locate(R"re(\bLocate\(\s*"([^"]+)")re");
    std::vector<FieldUse> uses;
    for (const std::regex* re : {&byName, &helper, &rowReader}) {
        for (std::sregex_iterator it(text.begin(), text.end(), *re), end; it != end; ++it)
            uses.push_back({(*it)[1].str(), LineOf(text, static_cast<size_t>(it->position(1)))});
    }
    for (std::sregex_iterator it(text.begin(), text.end(), locate), end; it != end; ++it) {
        std::stringstream names((*it)[1].str());
        for (std::string one; std::getline(names, one, ';');)
            uses.push_back({one, LineOf(text, static_cast<size_t>(it->position(1)))});
    }
    return uses;
}

// Names a source file declares for its own queries: select-list aliases and
// calculated fields (also those added in a loop over a list of names).
std::set<std::string> DeclaredNames(const std::string& text)
{
    static const std::regex alias(R"re(\bAS\s+["\[]?([A-Za-z_][\w%/]*)["\]]?)re", std::regex::icase);
    static const std::regex calculated(R"re(AddCalculatedField\(\s*"([^"]+)")re");
    static const std::regex calculatedList(R"re(for\s*\([^:)]*:\s*\{([^}]*)\}\s*\)\s*\w+(?:\.|->)AddCalculatedField)re");
    static const std::regex literal(R"re("([^"]+)")re");
    std::set<std::string> names;
    for (const std::regex* re : {&alias, &calculated}) {
        for (std::sregex_iterator it(text.begin(), text.end(), *re), end; it != end; ++it)
            names.insert(Upper((*it)[1].str()));
    }
    for (std::sregex_iterator it(text.begin(), text.end(), calculatedList), end; it != end; ++it) {
        const std::string list = (*it)[1].str();
        for (std::sregex_iterator l(list.begin(), list.end(), literal), e; l != e; ++l) names.insert(Upper((*l)[1].str()));
    }
    return names;
}

// "file:line NAME" for each literal found in neither place.
std::vector<std::string> UnknownFields(const std::string& file, const std::string& text, const std::set<std::string>& columns)
{
    const std::set<std::string> declared = DeclaredNames(text);
    std::vector<std::string> unknown;
    for (const FieldUse& use : FieldLiterals(text)) {
        const std::string up = Upper(use.name);
        if (!columns.count(up) && !declared.count(up)) unknown.push_back(file + ":" + std::to_string(use.line) + " " + use.name);
    }
    return unknown;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(FieldNames, TheCheckFindsAMisspeltColumnAndAcceptsWhatAQueryDeclares)
{
    const std::set<std::string> columns = CatalogueColumns();
    const std::string source = R"src(
        q.SqlAdd("SELECT EMP_NO, SUM(AMOUNT) AS TOTAL_PAID FROM PAYTRX");
        for (const char* name : {"OWAW", "CPFMAX"}) q.AddCalculatedField(name, db::FieldType::Currency);
        t.AddCalculatedField("Selected", db::FieldType::Logical);
        a = q.FieldByName("emp_no").AsString();
        b = q.FieldByName("TOTAL_PAID").AsCurrency();
        c = q.FieldByName("OWAW").AsCurrency() + q.FieldByName("CPFMAX").AsCurrency();
        d = t.FieldByName("Selected").AsBoolean();
        e = Text(q, "EMP_NAME");
        f = q.FieldByName("EMP_NMAE").AsString();
        g = Money(*row, "TOTAL_PIAD");
        if (q.Locate("EMP_NO;PERIDO", {x, y})) {}
        h = S("ADDR1") + S("ADRR2");
    )src";
    EXPECT_EQ(UnknownFields("f.cpp", source, columns),
              (std::vector<std::string>{"f.cpp:10 EMP_NMAE", "f.cpp:11 TOTAL_PIAD", "f.cpp:13 ADRR2", "f.cpp:12 PERIDO"}));
}

TEST(FieldNames, EveryLiteralTheProgramAsksForExists)
{
    const fs::path root = fs::path(YEAREND_TEST_SOURCE_DIR).parent_path();
    const std::set<std::string> columns = CatalogueColumns();
    std::vector<std::string> unknown;
    size_t checked = 0;
    for (const char* folder : {"app", "shell", "computation", "submission", "printing", "mailout", "demo"}) {
        if (!fs::exists(root / folder)) continue;
        for (auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string text = ReadFile(entry.path());
            checked += FieldLiterals(text).size();
            for (auto& u : UnknownFields(fs::relative(entry.path(), root).string(), text, columns)) unknown.push_back(u);
        }
    }
    // The scan must have seen the program's field look-ups, not an empty tree.
    EXPECT_GT(checked, 400u);
    EXPECT_TRUE(unknown.empty()) << [&] {
        std::string all;
        for (auto& u : unknown) all += u + "\n";
        return all;
    }();
}
