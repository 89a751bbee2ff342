// The one literal-quoting function: any text it accepts comes back from the
// engine byte for byte as the value of the literal, through the dialect step;
// text it refuses (a NUL byte) is a db::Error.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/query.h"

namespace {

// A database in a folder of its own, removed with it when the run ends. It
// is made whole in its constructor, so that the engine's own statics, first
// used there, outlive it.
struct Scratch {
    std::string folder = (std::filesystem::temp_directory_path() / "yearend-fuzz-XXXXXX").string();
    std::unique_ptr<db::Connection> c;
    Scratch()
    {
        FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
        c = std::make_unique<db::Connection>();
        c->SetConnectPath(folder);
        c->SetCreateIfMissing(true);
        c->Connect();
        c->ExecuteScript("CREATE TABLE T (HIRED_DATE DATE, NAME VARCHAR(40))");
    }
    ~Scratch()
    {
        c.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

db::Connection& Engine()
{
    static Scratch s;
    return *s.c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string literal;
    try {
        literal = db::QuoteLiteral(text);
    } catch (const db::Error&) {
        FUZZ_CHECK(text.find('\0') != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    // Compared with a text column the literal is text, whatever it looks like.
    db::Query q(Engine());
    q.SetSql("SELECT " + literal + " AS V, COUNT(*) AS N FROM T WHERE NAME = " + literal);
    try {
        q.Open();
    } catch (const db::Error& e) {
        std::fprintf(stderr, "refused: %s\n", e.what());
        FUZZ_CHECK(!"a quoted literal was refused");
    }
    FUZZ_CHECK(q.FieldByName("V").AsBytes() == text || (text.empty() && q.FieldByName("V").IsNull()));
    return 0;
}
