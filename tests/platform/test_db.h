// Private temporary folders and fresh databases for one test.
//
// Every test program runs once per engine. With YEAREND_TEST_SERVER (a libpq
// connection string) or YEAREND_TEST_SERVER_FILE (the file scripts/test-server
// writes) set, a test's databases are new schemas of that server; otherwise
// they are files in private temporary folders.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/ddl.h"
#include "platform/db/dialect.h"
#include "platform/db/query.h"

namespace testing_db {

// A line "key=value" of the file scripts/test-server writes; empty when absent.
inline std::string ServerState(const std::string& key)
{
    const char* f = std::getenv("YEAREND_TEST_SERVER_FILE");
    if (!f || !*f) return {};
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// The test server's connection string; empty on the embedded engine.
inline const std::string& ServerInfo()
{
    static const std::string info = [] {
        if (const char* s = std::getenv("YEAREND_TEST_SERVER"); s && *s) return std::string(s);
        if (const char* f = std::getenv("YEAREND_TEST_SERVER_FILE"); f && *f) {
            std::string c = ServerState("conninfo");
            if (c.empty()) throw std::runtime_error(std::string("no test server: ") + f + " names none (scripts/test-server start)");
            return c;
        }
        return std::string();
    }();
    return info;
}

inline bool OnServer() { return !ServerInfo().empty(); }

// A file of its own for each engine's run of a test, which both may run at once.
inline std::string PerEngine(const std::string& name)
{
    if (!OnServer()) return name;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name + ".server" : name.substr(0, dot) + ".server" + name.substr(dot);
}

// A private folder for files, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "yearend-test-XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        if (!p) throw std::runtime_error("mkdtemp failed");
        path_ = p;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A fresh place for databases (a data root, or one database) of the engine
// under test: a private folder, or a new schema of the test server. Removed
// with everything below it at the end. folder() is a private folder for files.
class TempDb {
public:
    TempDb()
    {
        if (OnServer()) {
            static std::atomic<int> counter{0};
            path_ = db::kServerPrefix + ServerInfo() + "#t" + std::to_string(::getpid()) + "_" +
                    std::to_string(++counter);
        } else {
            path_ = files_.path();
        }
    }
    ~TempDb()
    {
        if (!OnServer()) return;
        try {
            db::DropServerTree(path_);
        } catch (...) {
        }
    }
    TempDb(const TempDb&) = delete;
    TempDb& operator=(const TempDb&) = delete;
    const std::string& path() const { return path_; }
    const std::string& folder() const { return files_.path(); }

private:
    TempDir files_;
    std::string path_;
};

// From now on every write of the kind ("INSERT", "UPDATE") into the table
// whose new row meets the condition ("NEW.EMPCODE = 'E8'") fails with the
// message: a fault a test injects, in the engine's own trigger language.
inline void RefuseWrites(db::Connection& c, const std::string& table, const std::string& event,
                         const std::string& condition, const std::string& message)
{
    const std::string name = "refuse_" + table + "_" + event;
    if (c.IsServer())
        c.ExecuteScript("CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION " +
                        db::QuoteLiteral(message) + "; END$$; CREATE TRIGGER " + name + " BEFORE " + event + " ON " +
                        table + " FOR EACH ROW WHEN (" + condition + ") EXECUTE FUNCTION " + name + "()");
    else
        c.ExecuteScript("CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table + " WHEN " + condition +
                        " BEGIN SELECT RAISE(ABORT, " + db::QuoteLiteral(message) + "); END");
}

// Every insert into the table fails with the message from now on.
inline void RefuseInserts(db::Connection& c, const std::string& table, const std::string& message)
{
    RefuseWrites(c, table, "INSERT", "1=1", message);
}

// Plain SQL writes keep text as given from now on (blanks, empty texts): a
// database written by a program that does not shape its texts.
inline void KeepTextAsWritten(db::Connection& c, const std::string& table)
{
    if (c.IsServer())
        c.ExecuteScript("DROP TRIGGER " + db::QuoteIdent(table + "__shape") + " ON " + table);
    else
        c.ExecuteScript("DROP TRIGGER " + db::QuoteIdent(table + "__TRIM_INSERT") + "; DROP TRIGGER " +
                        db::QuoteIdent(table + "__TRIM_UPDATE"));
}

// Ends the server session of a connection from a second one, as a server
// restart or a cut network would, at the moment the test chooses (server only).
class SessionEnder {
public:
    explicit SessionEnder(db::Connection& c)
    {
        db::Query pid(c);
        pid.SetSql("SELECT pg_backend_pid()");
        pid.Open();
        backend_ = pid.Fields(0).AsInteger();
        pid.Close();
        other_.TakeSettingsOf(c);
        other_.Connect();
    }
    void End() { other_.Execute("SELECT pg_terminate_backend(" + std::to_string(backend_) + ")"); }

private:
    int64_t backend_ = 0;
    db::Connection other_;
};

inline void Connect(db::Connection& c, const std::string& path, bool create = true)
{
    c.SetConnectPath(path);
    c.SetCreateIfMissing(create);
    c.Connect();
}

}  // namespace testing_db
