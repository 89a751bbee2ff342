// The server engine: a schema of a PostgreSQL database through libpq.
//
// The layer's semantics hold as on the embedded engine:
// - text columns compare and sort byte-wise (COLLATE "C"); a trigger keeps
//   text right-trimmed, cut to its width and empty as NULL for every write;
// - money is NUMERIC(19,4), exact to four decimals;
// - names are kept in lower case, so identifiers are case-insensitive;
// - every table has a row id column of its own ("rowid", last), which the
//   cursors use as the embedded engine's row id;
// - one writer per schema at a time: a write transaction, and a write outside
//   one, first takes the schema's advisory lock and waits for it up to the
//   busy timeout, as a writer of the embedded engine waits for the file (a
//   transaction that first appends rows of keys only it writes takes it
//   after those appends: BeginLockingLater);
// - reads that belong together run in a read-only repeatable-read
//   transaction, which takes no lock and in which nothing is written, so
//   every write still begins under the advisory lock;
// - the declared types of a table's columns are kept in the table's comment,
//   so results are typed as on the embedded engine.
#include <libpq-fe.h>
#include <poll.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/core/text.h"
#include "platform/db/engine.h"

namespace db::engine {

namespace {

constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

constexpr size_t kMaxIdent = 63;  // longer names are cut by the server

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string Name(std::string_view s)
{
    std::string n = Lower(s);
    if (n.size() > kMaxIdent) n.resize(kMaxIdent);
    return QuoteIdent(n);
}

int64_t LockKey(const std::string& schema)
{
    // Every copy of the program sharing the server takes this key for the
    // schema: its basis (not the usual one) stays as it has always been.
    return static_cast<int64_t>(core::Fnv1a(schema, 1469598103934665603ull));
}

// The primary message of a failed result, or the connection's message.
std::string ResultMessage(PGconn* pg, const PGresult* r)
{
    const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string s = m ? m : (pg ? PQerrorMessage(pg) : "no connection");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string SqlState(const PGresult* r)
{
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

bool Retryable(const std::string& state) { return state == "40001" || state == "40P01"; }

// Owns one result.
struct Result {
    PGresult* r = nullptr;
    Result() = default;
    explicit Result(PGresult* p) : r(p) {}
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    Result& operator=(Result&& o) noexcept
    {
        if (this != &o) {
            if (r) PQclear(r);
            r = o.r;
            o.r = nullptr;
        }
        return *this;
    }
    ~Result()
    {
        if (r) PQclear(r);
    }
    explicit operator bool() const { return r != nullptr; }
    bool ok() const
    {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
};

// A server error; `retry` when the server asks for the work to be done again.
struct ServerError : Error {
    ServerError(const std::string& msg, Kind k, bool retry) : Error(msg, k), retry(retry) {}
    bool retry;
};

void SilentNotice(void*, const char*) {}

// A read whose rows still come from the server, one at a time.
struct RowSource {
    // Takes the rest of the rows in and holds them, so that the connection
    // can serve another statement; the rows are still read in turn.
    virtual void HoldRest() = 0;

protected:
    ~RowSource() = default;
};

// Rows of a transaction's bulk write on their way as one COPY, sent as they
// are added: the server stores them while the program makes the next ones.
struct OpenCopy {
    // Sends what is left and ends the COPY, failing as the server failed it.
    virtual void EndCopy() = 0;
    // Ends it unwritten (the transaction is being rolled back).
    virtual void AbortCopy() = 0;

protected:
    ~OpenCopy() = default;
};

struct TableMeta {
    std::string name;                      // the table's name as declared (upper case)
    std::vector<int> attnums;
    std::vector<std::string> attnames;     // the server's column names
    std::vector<std::string> names;        // the declared column names
    std::vector<std::string> decls;        // their declared types
    std::vector<std::string> pgTypes;      // the server's types, for tables not made here
};

// The table layouts of one schema as read from the server; never changed
// once read, so that connections on threads of their own share it.
struct Catalog {
    std::unordered_map<Oid, TableMeta> tables;

    const TableMeta* Find(Oid oid) const
    {
        auto it = tables.find(oid);
        return it == tables.end() ? nullptr : &it->second;
    }
    const TableMeta* Find(const std::string& bare) const
    {
        const std::string upper = core::Upper(bare);
        for (auto& [oid, t] : tables)
            if (t.name == upper) return &t;
        return nullptr;
    }
};

// The indexes of one schema as read from the server: each index's columns
// (the server's names), in key order, by the index's name on the server.
// Never changed once read, as Catalog.
struct IndexCatalog {
    std::unordered_map<std::string, std::vector<std::string>> columns;
};

// The layouts the program's connections to each schema last read, shared
// by its later connections to it: reading them costs a new server session
// several times what it costs one that has read them before (22-35 ms of
// its processor at first), and the readers of a build or a file each
// opened a session that read them again. A connection takes the latest
// from here and reads them afresh whenever they do not fit what it meets
// (a table or column they lack, a column of another type), as it did with
// its own; a change of the schema made here makes every connection read
// them again.
class SharedCatalogs {
public:
    // What was last read of a schema: its layouts (Catalog) or, read apart
    // when a connection first opens a table on an index, its indexes.
    template <class T>
    struct Latest {
        std::shared_ptr<const T> read;  // none: to be read
        uint64_t generation = 0;
    };
    template <class T>
    Latest<T> Take(const std::string& key)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Entry& e = entries_[key];
        return {Slot<T>(e), e.generation};
    }
    // What a connection read that was up to date with `generation`; kept
    // unless the schema changed since.
    template <class T>
    void Publish(const std::string& key, std::shared_ptr<const T> read, uint64_t generation)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Entry& e = entries_[key];
        if (e.generation == generation) Slot<T>(e) = std::move(read);
    }
    uint64_t Generation(const std::string& key)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_[key].generation;
    }
    void Changed(const std::string& key)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Entry& e = entries_[key];
        e.catalog.reset();
        e.indexes.reset();
        ++e.generation;
    }

private:
    struct Entry {
        std::shared_ptr<const Catalog> catalog;
        std::shared_ptr<const IndexCatalog> indexes;
        uint64_t generation = 0;
    };
    template <class T>
    static std::shared_ptr<const T>& Slot(Entry& e)
    {
        if constexpr (std::is_same_v<T, Catalog>) return e.catalog;
        else return e.indexes;
    }
    std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;
};

std::atomic<uint64_t> layoutReads{0};
std::atomic<uint64_t> indexReads{0};

SharedCatalogs& Catalogs()
{
    static SharedCatalogs* shared = new SharedCatalogs;  // outlives every connection, closed at exit or not
    return *shared;
}

// The open server connection, shared by the session and its statements.
struct Conn {
    PGconn* pg = nullptr;
    std::string schema, server;
    int64_t lockKey = 0;
    int busyMs = 10000;
    std::function<bool(int)> waitHandler;
    bool inTx = false;
    bool lossTold = false;  // a statement failed with the loss
    bool inSnapshot = false;  // a read snapshot (read-only) is open
    std::string abortedBy;  // the failure that aborted the open transaction
    int nextName = 0;
    std::vector<std::string> unused;  // prepared statements to deallocate
    std::string catalogKey;  // the server and schema, for SharedCatalogs
    std::shared_ptr<const Catalog> catalog;  // none: not read yet
    uint64_t catalogGeneration = 0;  // SharedCatalogs' when it was taken or read
    std::shared_ptr<const IndexCatalog> indexes;  // none: not read yet
    uint64_t indexGeneration = 0;
    // The read whose rows are on their way: the connection serves nothing
    // else until they are all in (Free).
    RowSource* streaming = nullptr;
    // The bulk write whose COPY is open: ended before any other statement.
    OpenCopy* copying = nullptr;

    ~Conn()
    {
        if (pg) PQfinish(pg);
    }

    [[noreturn]] void Fail(const std::string& prefix, const PGresult* r)
    {
        const std::string state = SqlState(r);
        std::string msg = ResultMessage(pg, r);
        if (state == "25P02" && !abortedBy.empty()) msg = "an earlier statement of this transaction failed: " + abortedBy;
        Error::Kind kind = Error::Kind::Other;
        if (PQstatus(pg) == CONNECTION_BAD) {
            // The server rolls back what an open transaction wrote when its
            // connection ends; the connection itself is made again at the
            // next action (Connection).
            // In the program's words: libpq's text says the same, less plainly.
            msg = std::string("the connection to the database server was lost") +
                  (inTx ? ". Nothing of the work under way was kept" : "") +
                  ". The program connects again at the next action";
            kind = Error::Kind::Lost;
            lossTold = true;
        }
        if (state == "55P03") {
            kind = Error::Kind::Busy;
            msg = "the database is locked by another user (" + msg + ")";
        }
        if ((inTx || inSnapshot) && abortedBy.empty()) abortedBy = msg;
        // A lost connection is no fault of the statement: no "SQL error".
        if (kind == Error::Kind::Lost) throw ServerError("The work could not be finished: " + msg, kind, false);
        throw ServerError(prefix + msg, kind, Retryable(state));
    }

    // The connection, ready for a statement: the rest of a read under way
    // is taken in first. Every statement goes through here.
    PGconn* Free()
    {
        if (copying) copying->EndCopy();
        if (streaming) streaming->HoldRest();
        return pg;
    }

    // The open COPY, if any, ended unwritten: for a rollback.
    void DropCopy()
    {
        if (copying) copying->AbortCopy();
    }

    // Notes a failure that reaches its reader later, so that the statements
    // of its transaction in between name it.
    void NoteFailure(const PGresult* r)
    {
        if ((inTx || inSnapshot) && abortedBy.empty()) abortedBy = ResultMessage(pg, r);
    }

    Result Exec(const std::string& sql, const char* prefix = "SQL error: ")
    {
        Result r(PQexec(Free(), sql.c_str()));
        if (!r.ok()) Fail(prefix, r.r);
        return r;
    }

    // For a rollback or a clean-up, which fails nothing: an open COPY is
    // dropped, not written.
    void ExecQuietly(const char* sql)
    {
        DropCopy();
        Result r(PQexec(Free(), sql));
    }

    void DropUnused()
    {
        if (unused.empty() || inTx || inSnapshot) return;
        std::string sql;
        for (auto& n : unused) sql += "DEALLOCATE " + n + ";";
        unused.clear();
        ExecQuietly(sql.c_str());
    }

    // Begins a transaction that holds the schema's write lock, waiting for it
    // while another user writes: up to the busy timeout or, with a wait
    // handler, as long as the handler wants to wait.
    void BeginLocked()
    {
        const std::string sql = "BEGIN; SELECT pg_try_advisory_xact_lock(" + std::to_string(lockKey) + ")";
        WaitForLock([&] {
            Result r(PQexec(Free(), sql.c_str()));
            if (!r.ok()) {
                ExecQuietly("ROLLBACK");
                Fail("", r.r);
            }
            if (PQntuples(r.r) == 1 && PQgetvalue(r.r, 0, 0)[0] == 't') return true;
            ExecQuietly("ROLLBACK");
            return false;
        });
    }

    // Takes the schema's write lock inside the open transaction, waiting for
    // it as BeginLocked does; a wait that ends without it fails the
    // transaction, which the caller rolls back.
    void LockInTransaction()
    {
        const std::string sql = "SELECT pg_try_advisory_xact_lock(" + std::to_string(lockKey) + ")";
        WaitForLock([&] {
            Result r = Exec(sql);
            return PQntuples(r.r) == 1 && PQgetvalue(r.r, 0, 0)[0] == 't';
        });
    }

    // Asks `tryOnce` for the lock until it has it, pausing in between.
    template <class F>
    void WaitForLock(F&& tryOnce)
    {
        const auto start = std::chrono::steady_clock::now();
        // Tells the wait handler that a wait it was asked about is over.
        struct EndWait {
            std::function<bool(int)>& handler;
            bool waited = false;
            ~EndWait()
            {
                if (waited && handler) handler(-1);
            }
        } end{waitHandler};
        for (int count = 0;; ++count) {
            if (tryOnce()) return;
            const int waited = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
            end.waited = true;
            const bool goOn = waitHandler ? waitHandler(waited) : waited < busyMs;
            if (!goOn)
                throw ServerError("the database is locked by another user (waited " + std::to_string(waited) + " ms)",
                                  Error::Kind::Busy, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 2 : count < 30 ? 10 : 50));
        }
    }

    // Runs a write outside a transaction under the schema's write lock, in a
    // transaction of its own; runs it again when the server asks for it.
    template <class F>
    auto Write(F&& run) -> decltype(run())
    {
        // Its BEGIN would be ignored and its ROLLBACK would end the snapshot:
        // the reads after it would each see a state of their own.
        if (inSnapshot) throw Error("A write cannot begin inside a read snapshot");
        if (inTx) return run();
        for (int attempt = 0;; ++attempt) {
            BeginLocked();
            try {
                inTx = true;
                auto out = run();
                inTx = false;
                Exec("COMMIT");
                return out;
            } catch (const ServerError& e) {
                inTx = false;
                abortedBy.clear();
                ExecQuietly("ROLLBACK");
                if (e.retry && attempt < 5) continue;
                throw;
            } catch (...) {
                inTx = false;
                abortedBy.clear();
                ExecQuietly("ROLLBACK");
                throw;
            }
        }
    }

    // The layouts as this connection last took or read them; the latest
    // the program's connections read, when the schema changed since or
    // none was taken yet, or else read from the server.
    const Catalog& Layouts()
    {
        return Current(catalog, catalogGeneration, [this]() -> const Catalog& { return LoadCatalog(); });
    }

    // What this connection last took or read (`mine`, as of `generation`);
    // the latest the program's connections read, when the schema changed
    // since or none was taken yet, or else what `load` reads.
    template <class T, class Load>
    const T& Current(std::shared_ptr<const T>& mine, uint64_t& generation, Load&& load)
    {
        if (mine && Catalogs().Generation(catalogKey) == generation) return *mine;
        SharedCatalogs::Latest<T> latest = Catalogs().Take<T>(catalogKey);
        if (!latest.read) return load();
        mine = std::move(latest.read);
        generation = latest.generation;
        return *mine;
    }

    // Reads the layouts from the server.
    const Catalog& LoadCatalog()
    {
        // A table's comment comes with its first column only, joined rather
        // than looked up per column: every connection reads this as it opens,
        // and the per-column look-up and the repeated comment (about 1 MB for
        // a company) cost the server and the program more than the rest.
        static const char* kSql =
            "SELECT c.oid, c.relname, CASE WHEN a.attnum = min(a.attnum) OVER (PARTITION BY c.oid) "
            "THEN coalesce(d.description, '') ELSE '' END, a.attname, format_type(a.atttypid, a.atttypmod), a.attnum "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
            "LEFT JOIN pg_description d ON d.objoid = c.oid AND d.classoid = 'pg_catalog.pg_class'::regclass "
            "AND d.objsubid = 0 "
            "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.oid, a.attnum";
        uint64_t generation = 0;
        const Result r = ReadOfSchema(kSql, layoutReads, "Cannot read the tables of the database: ", generation);
        auto read = std::make_shared<Catalog>();
        std::unordered_map<Oid, TableMeta>& tables = read->tables;
        const int n = PQntuples(r.r);
        for (int i = 0; i < n; ++i) {
            const Oid oid = static_cast<Oid>(std::strtoul(PQgetvalue(r.r, i, 0), nullptr, 10));
            TableMeta& t = tables[oid];
            if (t.name.empty()) t.name = core::Upper(PQgetvalue(r.r, i, 1));
            const std::string att = PQgetvalue(r.r, i, 3);
            t.attnums.push_back(std::atoi(PQgetvalue(r.r, i, 5)));
            t.attnames.push_back(att);
            t.names.push_back(core::Upper(att));
            t.decls.emplace_back();
            t.pgTypes.push_back(PQgetvalue(r.r, i, 4));
        }
        // The comment of a table made here: "yearend", then "NAME\tDECL" lines.
        Oid last = InvalidOid;
        for (int i = 0; i < n; ++i) {
            const Oid oid = static_cast<Oid>(std::strtoul(PQgetvalue(r.r, i, 0), nullptr, 10));
            if (oid == last) continue;
            last = oid;
            TableMeta& t = tables[oid];
            const std::string comment = PQgetvalue(r.r, i, 2);
            if (comment.empty() || comment.rfind("yearend\n", 0) != 0) continue;
            size_t pos = 8;
            while (pos < comment.size()) {
                size_t eol = comment.find('\n', pos);
                if (eol == std::string::npos) eol = comment.size();
                const std::string line = comment.substr(pos, eol - pos);
                pos = eol + 1;
                const size_t tab = line.find('\t');
                if (tab == std::string::npos) continue;
                const std::string col = line.substr(0, tab);
                for (size_t k = 0; k < t.attnames.size(); ++k)
                    if (t.attnames[k] == Lower(col).substr(0, kMaxIdent)) {
                        t.names[k] = col;
                        t.decls[k] = line.substr(tab + 1);
                    }
            }
        }
        return Keep(catalog, catalogGeneration, std::move(read), generation);
    }

    // One of the reads of the schema's catalogue, which takes the schema's
    // name; `generation` is SharedCatalogs' as it began.
    Result ReadOfSchema(const char* sql, std::atomic<uint64_t>& reads, const char* failure, uint64_t& generation)
    {
        const char* params[] = {schema.c_str()};
        generation = Catalogs().Generation(catalogKey);
        ++reads;
        Result r(PQexecParams(Free(), sql, 1, nullptr, params, nullptr, nullptr, 0));
        if (!r.ok()) Fail(failure, r.r);
        return r;
    }

    // What was read as of `generation`, kept as this connection's and shared
    // with the program's other connections.
    template <class T>
    const T& Keep(std::shared_ptr<const T>& mine, uint64_t& myGeneration, std::type_identity_t<std::shared_ptr<const T>> read,
                  uint64_t generation)
    {
        mine = std::move(read);
        myGeneration = generation;
        // Not while a transaction of this connection's is open: the tables
        // it made or dropped are seen here before they are committed.
        if (!inTx) Catalogs().Publish(catalogKey, mine, generation);
        return *mine;
    }

    // The schema's indexes as this connection last took or read them, as
    // Layouts: read once and shared rather than asked of the server for
    // each table opened on an index, a round trip each (nine as a submission
    // run begins).
    const IndexCatalog& Indexes()
    {
        return Current(indexes, indexGeneration, [this]() -> const IndexCatalog& { return LoadIndexes(); });
    }

    // Reads every index of the schema from the server.
    const IndexCatalog& LoadIndexes()
    {
        static const char* kSql =
            "SELECT ic.relname, a.attname FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid "
            "JOIN pg_namespace n ON n.oid = ic.relnamespace "
            "JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) ON true "
            "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
            "WHERE n.nspname = $1 ORDER BY ic.relname, k.ord";
        uint64_t generation = 0;
        const Result r = ReadOfSchema(kSql, indexReads, "Cannot read the indexes of the database: ", generation);
        auto read = std::make_shared<IndexCatalog>();
        for (int i = 0; i < PQntuples(r.r); ++i)
            read->columns[PQgetvalue(r.r, i, 0)].emplace_back(PQgetvalue(r.r, i, 1));
        return Keep(indexes, indexGeneration, std::move(read), generation);
    }

    // The columns of an index (the server's names) as the indexes last read
    // have them, read afresh when they lack it (made by another program
    // since); nothing when the schema has no such index.
    std::optional<std::vector<std::string>> IndexColumns(const std::string& serverName)
    {
        const IndexCatalog& known = Indexes();
        if (auto it = known.columns.find(serverName); it != known.columns.end()) return it->second;
        const IndexCatalog& fresh = LoadIndexes();
        if (auto it = fresh.columns.find(serverName); it != fresh.columns.end()) return it->second;
        return std::nullopt;
    }

    // A table of the layouts; they are read afresh when they lack it (made
    // by another connection since).
    const TableMeta* Table(Oid oid)
    {
        if (const TableMeta* t = Layouts().Find(oid)) return t;
        return LoadCatalog().Find(oid);
    }
    const TableMeta* Table(const std::string& bare)
    {
        if (const TableMeta* t = Layouts().Find(bare)) return t;
        return LoadCatalog().Find(bare);
    }
    // Tells the program's connections that the schema changed here.
    void SchemaChanged()
    {
        Catalogs().Changed(catalogKey);
        catalog.reset();
        indexes.reset();
    }
};

FieldType TypeOfServerType(const std::string& pgType, int* width)
{
    *width = 0;
    if (pgType.rfind("character varying", 0) == 0 || pgType.rfind("character(", 0) == 0) {
        const size_t p = pgType.find('(');
        if (p != std::string::npos) *width = std::atoi(pgType.c_str() + p + 1);
        return FieldType::Text;
    }
    if (pgType == "text") return FieldType::Memo;
    if (pgType == "integer" || pgType == "bigint" || pgType == "smallint") return FieldType::Integer;
    if (pgType == "double precision" || pgType == "real") return FieldType::Float;
    if (pgType.rfind("numeric", 0) == 0) return pgType == "numeric(19,4)" ? FieldType::Currency : FieldType::Float;
    if (pgType == "date") return FieldType::Date;
    if (pgType.rfind("timestamp", 0) == 0) return FieldType::DateTime;
    if (pgType == "boolean") return FieldType::Logical;
    if (pgType == "bytea") return FieldType::Blob;
    return FieldType::Memo;
}

void ColumnType(const TableMeta& t, size_t k, FieldType& type, int& width)
{
    if (!t.decls[k].empty()) type = FieldTypeFromDecl(t.decls[k], &width);
    else type = TypeOfServerType(t.pgTypes[k], &width);
}

std::string FirstWord(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '(') ++i;
        else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else {
            break;
        }
    }
    size_t j = i;
    while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
    return core::Upper(std::string_view(sql).substr(i, j - i));
}

bool IsWrite(const std::string& sql)
{
    const std::string w = FirstWord(sql);
    return w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "CREATE" || w == "DROP" || w == "ALTER" ||
           w == "TRUNCATE" || w == "COMMENT";
}

// A read the server can give through a cursor, in pieces: a query of rows
// that locks none (a cursor's FOR UPDATE would lock only the rows fetched).
bool CursorRead(const std::string& sql)
{
    if (FirstWord(sql) != "SELECT") return false;
    const std::string u = core::Upper(sql);
    for (const char* lock : {" FOR UPDATE", " FOR SHARE", " FOR NO KEY", " FOR KEY SHARE", " INTO "})
        if (u.find(lock) != std::string::npos) return false;
    return true;
}

std::string FormatReal(double d)
{
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, p);
}

// A value as the server reads it in text form.
void ToText(const Value& v, std::string& out)
{
    switch (v.kind) {
    case Value::Kind::Int: out = std::to_string(v.i); break;
    case Value::Kind::Real: out = FormatReal(v.d); break;
    default: out = v.s; break;
    }
}

// A number the server sent as text, to the nearest double as strtod gives
// it (both round correctly), without strtod's cost (about a tenth of a CPF
// recalculation's instructions on the server) or its locale's decimal point.
// An amount as the server writes it (at most 15 digits, a point, no
// exponent) is its digits as a whole number divided by a power of ten: both
// are exact doubles (below 2^53 and 10^22), and one division rounds
// correctly, so the result is the nearest double, as from_chars gives it, at
// a fraction of its cost. Anything else goes to from_chars, and what that
// does not take whole (a value out of range) to strtod.
double ParseReal(const char* p, int len)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* q = p;
    const char* const end = p + len;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    // More than 19 digits wrap around, unused: such a text has more than 15.
    uint64_t digits = 0;
    const auto take = [&] {
        const char* from = q;
        for (; q < end && static_cast<unsigned>(*q - '0') < 10; ++q) digits = digits * 10 + static_cast<uint64_t>(*q - '0');
        return static_cast<int>(q - from);
    };
    int count = take(), decimals = 0;
    if (q < end && *q == '.') {
        ++q;
        decimals = take();
        count += decimals;
    }
    if (q == end && count > 0 && count <= 15) {
        const double d = static_cast<double>(digits) / kPowers[decimals];
        return negative ? -d : d;
    }
    double d = 0;
    const auto [stop, ec] = std::from_chars(p, end, d);
    if (ec == std::errc() && stop == end) return d;
    return std::strtod(p, nullptr);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// A statement of the program's. A read takes its rows from the server one
// at a time as they are stepped through (libpq's single-row mode): a result
// held whole grows the program's memory by the size of the read (about 300
// bytes a row of a pay table) and cost more processor time than the rest of
// the read. Its connection serves another statement only once the rest of
// the rows are in: they are then held here, compactly, and read in turn.
// A row that comes on its own costs the program a result of its own, with a
// copy of the columns' descriptions and names, made and freed again: a
// statement run again after a run of at most kWholeRows rows (a run's
// batch of employees, a lookup) takes its next result whole instead, which
// costs a few MB at most for as many rows as the last run had; a read of
// every row does so only after at most kWholeEveryRow (see Run). Inside a
// transaction any other read (a first run, a run after a large one) goes
// through a cursor, kFetchRows rows a result, the next piece asked for as
// the last one comes so that the server works while the program reads: a
// read of a year's pay rows costs libpq a result per piece, not per row.
class PgStatement final : public Statement, private RowSource {
public:
    PgStatement(std::shared_ptr<Conn> c, std::string sql)
        : c_(std::move(c)), sql_(std::move(sql)), write_(IsWrite(sql_)), cursorRead_(!write_ && CursorRead(sql_))
    {
        name_ = "s" + std::to_string(++c_->nextName);
        cursor_ = "c" + name_;
        // In a read snapshot a failed prepare would abort its transaction and
        // every read after it: the prepare runs under a savepoint there.
        const bool guarded = c_->inSnapshot;
        if (guarded) c_->Exec("SAVEPOINT yearend_prepare");
        Result r(PQprepare(c_->Free(), name_.c_str(), sql_.c_str(), 0, nullptr));
        if (!r.ok()) {
            if (guarded) c_->ExecQuietly("ROLLBACK TO SAVEPOINT yearend_prepare; RELEASE SAVEPOINT yearend_prepare");
            // A parameter whose type the server cannot tell from the SQL: the
            // statement is prepared again with the bound values' types.
            if (SqlState(r.r) == "42P18") {
                prepared_ = false;
                return;
            }
            c_->Fail("Error in SQL statement: ", r.r);
        }
        if (guarded) c_->Exec("RELEASE SAVEPOINT yearend_prepare");
        prepared_ = true;
    }
    ~PgStatement() override
    {
        Reset();
        if (prepared_ && c_->pg && PQstatus(c_->pg) == CONNECTION_OK) {
            c_->unused.push_back(name_);
            if (c_->unused.size() >= 64) c_->DropUnused();
        }
    }

    void Bind(int i, const Value& v) override
    {
        if (i >= static_cast<int>(values_.size())) {
            values_.resize(static_cast<size_t>(i) + 1);
            null_.resize(static_cast<size_t>(i) + 1, true);
            formats_.resize(static_cast<size_t>(i) + 1, 0);
            kinds_.resize(static_cast<size_t>(i) + 1, Value::Kind::Null);
        }
        const size_t k = static_cast<size_t>(i);
        // Text goes as a C string: a NUL byte would cut it short unseen.
        if (v.kind == Value::Kind::Text && v.s.find('\0') != std::string::npos)
            throw Error("A text value holds a NUL byte, which the database server cannot store");
        null_[k] = v.isNull();
        formats_[k] = v.kind == Value::Kind::Blob ? 1 : 0;
        kinds_[k] = v.kind;
        if (!v.isNull()) ToText(v, values_[k]);
    }
    void ClearBindings() override
    {
        for (size_t k = 0; k < null_.size(); ++k) null_[k] = true;
    }

    void ReadEveryRow() override { everyRow_ = true; }

    // A read whose last run came whole (a window of a table, a lookup) is
    // sent and left: its result is taken in at the first Step, or held when
    // another statement needs the connection first. Any other run is made
    // as Run makes it.
    void RunAhead() override
    {
        ahead_ = true;
        Run();
    }

    int64_t Run() override
    {
        Reset();
        const bool everyRow = std::exchange(everyRow_, false);
        const bool ahead = std::exchange(ahead_, false);
        const size_t n = values_.size();
        std::vector<const char*> vals(n);
        std::vector<int> lens(n);
        for (size_t k = 0; k < n; ++k) {
            vals[k] = null_[k] ? nullptr : values_[k].data();
            lens[k] = static_cast<int>(values_[k].size());
        }
        if (write_) {
            res_ = c_->Write([&] {
                if (!prepared_) PrepareTyped();
                Result r(PQexecPrepared(c_->Free(), name_.c_str(), static_cast<int>(n), vals.data(), lens.data(),
                                        formats_.data(), 0));
                if (!r.ok()) c_->Fail("", r.r);
                return r;
            });
        } else {
            PGconn* pg = c_->Free();
            // Describing the columns may read the catalog: done before the
            // rows come, while the connection is free.
            if (!colsKnown_) c_->Layouts();
            if (!prepared_) PrepareTyped();
            // Reset above took in what the last run left, so its count is whole.
            // A read of every row is taken whole only after a run of a few
            // rows: its rows are worked through as they come (often beside
            // another read or a write), and a run of thousands taken whole
            // keeps its reader from the first row until the server has
            // sent the last.
            const bool whole =
                ranBefore_ && !runFailed_ && received_ <= (everyRow ? kWholeEveryRow : kWholeRows);
            ranBefore_ = true;
            runFailed_ = false;
            received_ = 0;
            if (!whole && cursorRead_ && everyRow && OpenCopy(vals)) return 0;
            if (!whole && cursorRead_ && PQtransactionStatus(pg) == PQTRANS_INTRANS) {
                OpenCursor(vals, lens);
                row_ = -1;
                if (!colsKnown_) Describe();
                return 0;
            }
            if (!PQsendQueryPrepared(pg, name_.c_str(), static_cast<int>(n), vals.data(), lens.data(), formats_.data(),
                                     0))
                c_->Fail("", nullptr);
            if (!whole) PQsetSingleRowMode(pg);
            streaming_ = true;
            c_->streaming = this;
            if (ahead && whole && colsKnown_) {
                awaitingFirst_ = true;
                row_ = -1;
                return 0;
            }
            TakeFirst();
        }
        row_ = -1;
        if (!colsKnown_) Describe();
        const char* t = PQcmdTuples(res_.r);
        return t && *t ? std::strtoll(t, nullptr, 10) : 0;
    }

    bool Step() override
    {
        if (awaitingFirst_) TakeFirst();
        if (inHeld_) {
            if (++heldAt_ < heldRows_) return true;
            return EndOfHeld();
        }
        if (res_.r && ++row_ < PQntuples(res_.r)) return true;
        if (copying_) return NextCopyRow();
        FreeCopyRow();
        if (heldRows_ > 0) {
            res_ = Result();
            inHeld_ = true;
            heldAt_ = 0;
            return true;
        }
        if (heldError_.r) return EndOfHeld();
        if (fetching_) {
            res_ = TakePiece();
            row_ = 0;
            if (PQntuples(res_.r) > 0) return true;
            res_ = Result();
            return false;
        }
        while (Result next = Incoming()) {
            const ExecStatusType st = PQresultStatus(next.r);
            if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
                if (PQntuples(next.r) == 0) continue;
                res_ = std::move(next);
                row_ = 0;
                return true;
            }
            if (st == PGRES_COMMAND_OK) continue;
            Discard();
            c_->Fail("", next.r);
        }
        res_ = Result();
        return false;
    }
    // Ends the run; rows not read are taken in and dropped, so that the
    // connection is free (a failure among them still fails its transaction).
    void Reset() override
    {
        awaitingFirst_ = false;
        Discard();
        res_ = Result();
        row_ = -1;
        std::string().swap(heldData_);
        std::vector<HeldCell>().swap(heldCells_);
        heldRows_ = heldAt_ = 0;
        inHeld_ = false;
        heldError_ = Result();
    }
    int64_t InsertedRowid() override
    {
        if (!res_.r || PQntuples(res_.r) < 1 || PQnfields(res_.r) < 1) return -1;
        return std::strtoll(PQgetvalue(res_.r, 0, 0), nullptr, 10);
    }

    int ColumnCount() override { return static_cast<int>(cols_.size()); }
    const ResultColumn& Column(int i) override { return cols_.at(static_cast<size_t>(i)); }

    bool ReadOnly() const override { return !write_; }
    bool IsNull(int i) override
    {
        int len = 0;
        return Cell(i, len) == nullptr;
    }
    int64_t ReadInt(int i) override
    {
        int len = 0;
        const char* p = Cell(i, len);
        if (!p) return 0;
        if (oids_[static_cast<size_t>(i)] == kBool) return *p == 't';
        return std::strtoll(p, nullptr, 10);
    }

    void Read(int i, Value& out) override
    {
        int len = 0;
        const char* p = Cell(i, len);
        if (!p) {
            out.kind = Value::Kind::Null;
            return;
        }
        switch (oids_[static_cast<size_t>(i)]) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            out.kind = Value::Kind::Int;
            std::from_chars(p, p + len, out.i);
            return;
        case kBool:
            out.kind = Value::Kind::Int;
            out.i = *p == 't';
            return;
        case kFloat4:
        case kFloat8:
            out.kind = Value::Kind::Real;
            out.d = ParseReal(p, len);
            return;
        case kNumeric: {
            // Whole numbers (counts, sums of integers) read as integers, as the
            // embedded engine gives them.
            const bool whole = std::strpbrk(p, ".eEN") == nullptr;
            if (whole) {
                auto [end, ec] = std::from_chars(p, p + len, out.i);
                if (ec == std::errc()) {
                    out.kind = Value::Kind::Int;
                    return;
                }
            }
            out.kind = Value::Kind::Real;
            out.d = ParseReal(p, len);
            return;
        }
        case kBytea: {
            out.kind = Value::Kind::Blob;
            out.s.clear();
            if (len >= 2 && p[0] == '\\' && p[1] == 'x') {
                out.s.reserve(static_cast<size_t>(len - 2) / 2);
                for (int k = 2; k + 1 < len; k += 2)
                    out.s.push_back(static_cast<char>(HexDigit(p[k]) * 16 + HexDigit(p[k + 1])));
            }
            return;
        }
        default:
            out.kind = Value::Kind::Text;
            out.s.assign(p, static_cast<size_t>(len));
            return;
        }
    }

    // Text as the result holds it, without a copy; other types as Read reads them.
    CellView Peek(int i) override
    {
        int len = 0;
        const char* p = Cell(i, len);
        if (!p) return CellView{};
        switch (oids_[static_cast<size_t>(i)]) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kBool:
        case kFloat4:
        case kFloat8:
        case kNumeric:
        case kBytea: return Statement::Peek(i);
        default: {
            CellView c;
            c.kind = Value::Kind::Text;
            c.s = std::string_view(p, static_cast<size_t>(len));
            return c;
        }
        }
    }

private:
    // A column of a row taken in: where its text begins, and its length.
    struct HeldCell {
        size_t at;
        int len;  // -1: NULL
    };

    // Column i of the current row as the server sent it (text, ending in a
    // NUL as libpq's values do) and its length; null for NULL.
    const char* Cell(int i, int& len)
    {
        if (inHeld_) {
            const HeldCell& c = heldCells_[heldAt_ * cols_.size() + static_cast<size_t>(i)];
            len = c.len;
            return c.len < 0 ? nullptr : heldData_.data() + c.at;
        }
        if (copyRow_) {
            const HeldCell& c = copyCells_[static_cast<size_t>(i)];
            len = c.len;
            return c.len < 0 ? nullptr : copyRow_ + c.at;
        }
        // libpq gives a NULL as an empty text: only an empty one is asked about.
        const char* p = PQgetvalue(res_.r, row_, i);
        if (*p == '\0' && PQgetisnull(res_.r, row_, i)) return nullptr;
        len = PQgetlength(res_.r, row_, i);
        return p;
    }

    // The next result of the run's rows from the server; none once they
    // have all come, and the connection is free.
    Result Incoming()
    {
        if (!streaming_) return Result();
        Result next(PQgetResult(c_->pg));
        if (!next.r) EndStream();
        else Count(next.r);
        return next;
    }

    // The first result of the run sent: a whole result, or none, leaves the
    // connection free again.
    void TakeFirst()
    {
        awaitingFirst_ = false;
        Result first = Incoming();
        const ExecStatusType st = first.r ? PQresultStatus(first.r) : PGRES_FATAL_ERROR;
        if (st != PGRES_SINGLE_TUPLE) Discard();
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) c_->Fail("", first.r);
        res_ = std::move(first);
    }

    // Counts a result of the run's rows; a failure leaves the size of the
    // next run unknown, so that it streams (and gives the rows before a
    // failure of its own).
    void Count(const PGresult* r)
    {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) received_ += static_cast<size_t>(PQntuples(r));
        else if (st != PGRES_COMMAND_OK) runFailed_ = true;
    }

    void HoldRest() override
    {
        awaitingFirst_ = false;  // the first result is held with the rest
        if (copying_) {
            TakeCopyRest(true);
            return;
        }
        if (fetching_) {
            HoldCursorRest();
            return;
        }
        while (Result next = Incoming()) {
            const ExecStatusType st = PQresultStatus(next.r);
            if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
                Hold(next.r);
            } else if (st != PGRES_COMMAND_OK && !heldError_.r) {
                c_->NoteFailure(next.r);
                heldError_ = std::move(next);
            }
        }
    }

    void Hold(const PGresult* r)
    {
        const int rows = PQntuples(r), n = PQnfields(r);
        for (int row = 0; row < rows; ++row) {
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, row, i)) {
                    heldCells_.push_back(HeldCell{0, -1});
                    continue;
                }
                const int len = PQgetlength(r, row, i);
                heldCells_.push_back(HeldCell{heldData_.size(), len});
                heldData_.append(PQgetvalue(r, row, i), static_cast<size_t>(len));
                heldData_.push_back('\0');
            }
            ++heldRows_;
        }
    }

    // Past the last held row: the failure that came after them, if any.
    bool EndOfHeld()
    {
        inHeld_ = false;
        heldRows_ = heldAt_ = 0;
        if (heldError_.r) {
            const Result failed = std::move(heldError_);
            c_->Fail("", failed.r);
        }
        return false;
    }

    // Takes in and drops what is left of the rows, to the end of the result.
    void Discard()
    {
        if (copying_) TakeCopyRest(false);
        FreeCopyRow();
        if (fetching_ || cursorOpen_) {
            DropCursor();
            return;
        }
        while (Result next = Incoming()) {
            const ExecStatusType st = PQresultStatus(next.r);
            if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) c_->NoteFailure(next.r);
        }
    }

    void EndStream()
    {
        streaming_ = false;
        if (c_->streaming == this) c_->streaming = nullptr;
    }

    // A read of every row (ReadEveryRow) comes as COPY's rows of its
    // statement: one stream, each row as it is read, without the cursor's
    // pieces, each of which the server first stores and then sends (a third
    // of its processor time in a read of a year's pay headers). COPY takes no
    // parameters: the run's values go into its text, each through the one
    // literal quoting and with the type it was bound with (unknown as a bound
    // one is, where the statement was prepared without types). A statement
    // whose text is not plain enough to find its parameters in surely (a
    // backslash, a comment, a dollar quote, more than one statement) or that
    // binds a binary value is read as it would be otherwise (false).
    bool OpenCopy(const std::vector<const char*>& vals)
    {
        std::string sql;
        if (!WithValues(vals, sql)) return false;
        PGconn* pg = c_->pg;
        if (!colsKnown_) {
            Result d(PQdescribePrepared(pg, name_.c_str()));
            if (!d.ok()) {
                runFailed_ = true;
                c_->Fail("", d.r);
            }
            res_ = std::move(d);
            Describe();
            res_ = Result();
        }
        const std::string copy = "COPY (" + sql + ") TO STDOUT";
        if (!PQsendQuery(pg, copy.c_str())) {
            runFailed_ = true;
            c_->Fail("", nullptr);
        }
        Result start(PQgetResult(pg));
        if (!start.r || PQresultStatus(start.r) != PGRES_COPY_OUT) {
            while (Result more{PQgetResult(pg)}) {
            }
            runFailed_ = true;
            c_->Fail("", start.r);
        }
        copying_ = true;
        c_->streaming = this;
        row_ = -1;
        return true;
    }

    // The statement's text with the run's values in place of its parameters.
    bool WithValues(const std::vector<const char*>& vals, std::string& out) const
    {
        const std::vector<Oid> types = typed_ ? ParamTypes() : std::vector<Oid>();
        const std::string& s = sql_;
        const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
        const auto word = [&](char ch) { return digit(ch) || ch == '_' || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'); };
        out.clear();
        out.reserve(s.size() + 64);
        for (size_t i = 0; i < s.size();) {
            const char ch = s[i];
            const char next = i + 1 < s.size() ? s[i + 1] : '\0';
            if (ch == '\'' || ch == '"') {
                // A quoted text or name as it stands (a doubled quote inside
                // reads as two quoted parts side by side).
                const size_t end = s.find(ch, i + 1);
                if (end == std::string::npos) return false;
                out.append(s, i, end + 1 - i);
                i = end + 1;
                continue;
            }
            if (ch == '$' && digit(next) && (i == 0 || !word(s[i - 1]))) {
                size_t j = i + 1, k = 0;
                while (j < s.size() && digit(s[j]) && k <= vals.size()) k = k * 10 + static_cast<size_t>(s[j++] - '0');
                if (k < 1 || k > vals.size() || (j < s.size() && digit(s[j]))) return false;
                --k;
                if (formats_[k] != 0) return false;
                out += vals[k] ? QuoteLiteral(vals[k]) : std::string("NULL");
                if (!types.empty()) {
                    switch (types[k]) {
                    case kInt8: out += "::int8"; break;
                    case kFloat8: out += "::float8"; break;
                    case kText: out += "::text"; break;
                    default: return false;
                    }
                }
                i = j;
                continue;
            }
            if (ch == '$' || ch == '\\' || ch == ';' || (ch == '-' && next == '-') || (ch == '/' && next == '*'))
                return false;
            out += ch;
            ++i;
        }
        return true;
    }

    // The next row of the run's COPY, or false after the last (the
    // connection is then free; a failure fails the read here).
    bool NextCopyRow()
    {
        FreeCopyRow();
        char* row = nullptr;
        const int n = PQgetCopyData(c_->pg, &row, 0);
        if (n > 0) {
            copyRow_ = row;
            if (!SplitCopyRow(row, n, copyCells_)) BadCopyRow();
            ++received_;
            return true;
        }
        Result end = EndCopy();
        if (n == -2 || !end.ok()) {
            runFailed_ = true;
            c_->Fail("", end.r);
        }
        return false;
    }

    // The COPY's closing result, once its last row is in; the connection
    // is then free.
    Result EndCopy()
    {
        copying_ = false;
        if (c_->streaming == this) c_->streaming = nullptr;
        Result end(PQgetResult(c_->pg));
        while (Result more{PQgetResult(c_->pg)}) {
        }
        return end;
    }

    // The rest of the COPY's rows taken in: held after the current row, to
    // be read in turn (another statement is to run), or dropped (the run
    // ends early). A failure among them reaches the reader after the rows
    // held before it, or is noted for its transaction.
    void TakeCopyRest(bool hold)
    {
        std::vector<HeldCell> cells;
        bool unreadable = false;  // a row held no further ones: the read fails there
        int n = 0;
        for (char* row = nullptr; (n = PQgetCopyData(c_->pg, &row, 0)) > 0; row = nullptr) {
            ++received_;
            if (hold && !unreadable && !(unreadable = !SplitCopyRow(row, n, cells))) {
                for (const HeldCell& c : cells) {
                    if (c.len < 0) {
                        heldCells_.push_back(c);
                        continue;
                    }
                    heldCells_.push_back(HeldCell{heldData_.size(), c.len});
                    heldData_.append(row + c.at, static_cast<size_t>(c.len));
                    heldData_.push_back('\0');
                }
                ++heldRows_;
            }
            PQfreemem(row);
        }
        Result end = EndCopy();
        if ((n == -2 || unreadable) && end.ok()) end = Result(PQmakeEmptyPGresult(c_->pg, PGRES_FATAL_ERROR));
        if (!end.ok()) {
            runFailed_ = true;
            c_->NoteFailure(end.r);
            if (hold && !heldError_.r) heldError_ = std::move(end);
        }
    }

    [[noreturn]] void BadCopyRow()
    {
        runFailed_ = true;
        FreeCopyRow();
        TakeCopyRest(false);
        throw Error("The database server sent a row of " + std::to_string(cols_.size()) +
                    " columns that could not be read");
    }

    void FreeCopyRow()
    {
        if (!copyRow_) return;
        PQfreemem(copyRow_);
        copyRow_ = nullptr;
    }

    // A row as COPY's text form sends it (its columns between tabs, ending
    // in a newline; \N for NULL; a backslash before a tab, a newline, a
    // backslash and the other control characters it names), decoded in
    // place: each column's text ends in a NUL, as libpq's values do. False
    // when it has not the statement's columns.
    bool SplitCopyRow(char* row, int len, std::vector<HeldCell>& cells) const
    {
        cells.clear();
        const char* r = row;
        const char* const stop = row + len;
        char* w = row;
        for (;;) {
            char* const field = w;
            bool null = false;
            if (r + 1 < stop && r[0] == '\\' && r[1] == 'N' && (r + 2 == stop || r[2] == '\t' || r[2] == '\n')) {
                null = true;
                r += 2;
            }
            while (r < stop && *r != '\t' && *r != '\n') {
                if (*r != '\\') {
                    *w++ = *r++;
                    continue;
                }
                if (++r == stop) return false;
                switch (const char e = *r++) {
                case 'b': *w++ = '\b'; break;
                case 'f': *w++ = '\f'; break;
                case 'n': *w++ = '\n'; break;
                case 'r': *w++ = '\r'; break;
                case 't': *w++ = '\t'; break;
                case 'v': *w++ = '\v'; break;
                default: *w++ = e; break;
                }
            }
            cells.push_back(null ? HeldCell{0, -1}
                                 : HeldCell{static_cast<size_t>(field - row), static_cast<int>(w - field)});
            const char delimiter = r < stop ? *r : '\n';
            *w = '\0';  // at or before the delimiter, read already
            if (r < stop) ++r;
            if (delimiter == '\n') break;
        }
        return r == stop && cells.size() == cols_.size();
    }

    // The cursor of a read, declared with the run's values, and its first
    // piece (the connection is free: Run took in what was under way).
    void OpenCursor(const std::vector<const char*>& vals, const std::vector<int>& lens)
    {
        const std::vector<Oid> types = typed_ ? ParamTypes() : std::vector<Oid>();
        const std::string declare = "DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + sql_;
        Result r(PQexecParams(c_->pg, declare.c_str(), static_cast<int>(vals.size()), types.empty() ? nullptr : types.data(),
                              vals.data(), lens.data(), formats_.data(), 0));
        if (!r.ok()) {
            runFailed_ = true;
            c_->Fail("", r.r);
        }
        cursorOpen_ = true;
        SendFetch();
        res_ = TakePiece();
    }

    // Asks for the cursor's next piece; until it is taken in, the connection
    // serves nothing else (Free holds the rest first).
    void SendFetch()
    {
        const std::string fetch = "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + cursor_;
        if (!PQsendQuery(c_->pg, fetch.c_str())) {
            runFailed_ = true;
            c_->Fail("", nullptr);
        }
        fetching_ = true;
        c_->streaming = this;
    }

    // The piece asked for; the next is asked for at once when this one is
    // full, the cursor closed when it is not.
    Result TakePiece()
    {
        Result piece = TakeFetched();
        if (!piece.ok()) {
            runFailed_ = true;
            cursorOpen_ = false;  // its transaction failed with it
            c_->Fail("", piece.r);
        }
        received_ += static_cast<size_t>(PQntuples(piece.r));
        if (PQntuples(piece.r) == kFetchRows) SendFetch();
        else CloseCursor();
        return piece;
    }

    // The result of the FETCH under way; the connection is free after it.
    Result TakeFetched()
    {
        Result piece(PQgetResult(c_->pg));
        while (Result more{PQgetResult(c_->pg)}) {
        }
        fetching_ = false;
        if (c_->streaming == this) c_->streaming = nullptr;
        return piece;
    }

    void CloseCursor()
    {
        if (!cursorOpen_) return;
        cursorOpen_ = false;
        const std::string close = "CLOSE " + cursor_;
        Result r(PQexec(c_->pg, close.c_str()));
        if (!r.ok()) c_->Fail("", r.r);
    }

    // A piece that failed while the rest was taken in: the cursor went with
    // its transaction, and the failure waits for the reader after the rows
    // held before it.
    void HoldFailure(Result failed)
    {
        cursorOpen_ = false;
        c_->NoteFailure(failed.r);
        heldError_ = std::move(failed);
        runFailed_ = true;
    }

    // Another statement is to run: the piece under way and the rest of the
    // cursor's rows are taken in and held (a failure among them reaches the
    // reader after the rows before it, as a streamed read's does).
    void HoldCursorRest()
    {
        Result piece = TakeFetched();
        if (!piece.ok()) return HoldFailure(std::move(piece));
        received_ += static_cast<size_t>(PQntuples(piece.r));
        Hold(piece.r);
        if (PQntuples(piece.r) == kFetchRows) {
            const std::string fetch = "FETCH ALL FROM " + cursor_;
            Result rest(PQexec(c_->pg, fetch.c_str()));
            if (!rest.ok()) return HoldFailure(std::move(rest));
            received_ += static_cast<size_t>(PQntuples(rest.r));
            Hold(rest.r);
        }
        CloseCursor();
    }

    // The run ends before its last row: the piece under way is dropped and
    // the cursor closed, where the connection and its transaction still
    // stand (a failed transaction drops its cursors itself). How many rows
    // the run had is not known: the next run goes through a cursor too,
    // rather than take a result of unknown size whole.
    void DropCursor()
    {
        if (cursorOpen_) received_ = kWholeRows + 1;
        if (fetching_) {
            Result piece = TakeFetched();
            if (!piece.ok()) {
                c_->NoteFailure(piece.r);
                cursorOpen_ = false;
            }
        }
        if (cursorOpen_ && c_->pg && PQstatus(c_->pg) == CONNECTION_OK &&
            PQtransactionStatus(c_->pg) == PQTRANS_INTRANS) {
            const std::string close = "CLOSE " + cursor_;
            Result r(PQexec(c_->pg, close.c_str()));
        }
        cursorOpen_ = false;
    }

    std::vector<Oid> ParamTypes() const
    {
        std::vector<Oid> types(values_.size(), kText);
        for (size_t k = 0; k < kinds_.size(); ++k) {
            switch (kinds_[k]) {
            case Value::Kind::Int: types[k] = kInt8; break;
            case Value::Kind::Real: types[k] = kFloat8; break;
            case Value::Kind::Blob: types[k] = kBytea; break;
            default: types[k] = kText; break;
            }
        }
        return types;
    }

    void PrepareTyped()
    {
        typed_ = true;
        const std::vector<Oid> types = ParamTypes();
        Result r(PQprepare(c_->Free(), name_.c_str(), sql_.c_str(), static_cast<int>(types.size()), types.data()));
        if (!r.ok()) c_->Fail("Error in SQL statement: ", r.r);
        prepared_ = true;
    }

    void Describe()
    {
        const int n = PQnfields(res_.r);
        cols_.clear();
        oids_.clear();
        bool readAfresh = false;
        for (int i = 0; i < n; ++i) {
            ResultColumn rc;
            rc.name = core::Upper(PQfname(res_.r, i));
            oids_.push_back(PQftype(res_.r, i));
            const Oid table = PQftable(res_.r, i);
            const int attnum = PQftablecol(res_.r, i);
            const TableMeta* t = table != InvalidOid && attnum > 0 ? c_->Table(table) : nullptr;
            size_t k = 0;
            while (t && k < t->attnums.size() && t->attnums[k] != attnum) ++k;
            // A column the layouts lack: the table was changed since they
            // were read, and they are read again (once).
            if (t && k == t->attnums.size() && !readAfresh) {
                readAfresh = true;
                t = c_->LoadCatalog().Find(table);
                k = 0;
                while (t && k < t->attnums.size() && t->attnums[k] != attnum) ++k;
            }
            if (t && k < t->attnums.size()) {
                rc.table = t->name;
                rc.origin = t->names[k];
                ColumnType(*t, k, rc.type, rc.width);
            } else {
                // An expression: read as text, as the embedded engine types it.
                rc.type = FieldType::Memo;
            }
            cols_.push_back(std::move(rc));
        }
        colsKnown_ = true;
    }

    std::shared_ptr<Conn> c_;
    std::string sql_, name_;
    bool write_;
    bool prepared_ = false;
    bool typed_ = false;  // prepared with the bound values' types
    std::vector<std::string> values_;
    std::vector<bool> null_;
    std::vector<int> formats_;
    std::vector<Value::Kind> kinds_;
    Result res_;
    int row_ = -1;
    bool streaming_ = false;  // rows of this run are still to come from the server
    bool ahead_ = false;          // the next run is to be sent ahead (RunAhead)
    bool awaitingFirst_ = false;  // sent ahead: its first result is not taken in yet
    static constexpr size_t kWholeRows = 16384;
    static constexpr size_t kWholeEveryRow = 1024;
    static constexpr int kFetchRows = 4096;
    bool cursorRead_;          // a read a cursor can give (CursorRead)
    std::string cursor_;       // its cursor's name
    bool cursorOpen_ = false;  // the cursor of this run is open on the server
    bool fetching_ = false;    // a piece of it is on its way
    bool ranBefore_ = false;  // a read of this statement has run on the server
    bool runFailed_ = false;  // the read now (or last) run failed
    size_t received_ = 0;     // rows the server has sent for the read now (or last) run
    // Rows taken in while the connection served another statement.
    std::string heldData_;
    std::vector<HeldCell> heldCells_;
    size_t heldRows_ = 0, heldAt_ = 0;
    bool inHeld_ = false;
    Result heldError_;  // the failure that ended them
    bool everyRow_ = false;  // the next run's rows are all to be read (ReadEveryRow)
    bool copying_ = false;   // its rows are coming as a COPY's
    char* copyRow_ = nullptr;             // the COPY's current row, decoded
    std::vector<HeldCell> copyCells_;    // its columns
    bool colsKnown_ = false;
    std::vector<ResultColumn> cols_;
    std::vector<Oid> oids_;
};

// Rows written with COPY. Inside a transaction its COPY opens once the rows
// held reach a batch and takes each further batch as it fills, so that the
// server stores them while the program makes the next ones; it ends before
// any other statement of the connection (Conn::Free), at Flush, and unwritten
// at a rollback. Outside a transaction the rows are held and written at
// Flush in a transaction of their own, which a conflict may run again.
class PgBulk final : public BulkWriter, OpenCopy {
public:
    PgBulk(std::shared_ptr<Conn> c, const std::string& bare, const std::vector<ColumnDef>& columns)
        : c_(std::move(c)), table_(bare), row_(columns.size())
    {
        copy_ = "COPY " + Name(bare) + " (";
        for (size_t i = 0; i < columns.size(); ++i) copy_ += (i ? "," : "") + Name(columns[i].name);
        copy_ += ") FROM STDIN";
        // Numbers written into an auto-increment column move its counter past
        // them, as the embedded engine's counter moves.
        for (auto& col : columns)
            if (col.type == FieldType::AutoInc)
                advance_ += "SELECT setval(pg_get_serial_sequence(" + QuoteLiteral(Name(bare)) + ", " +
                            QuoteLiteral(Lower(col.name)) + "), m) FROM (SELECT max(" + Name(col.name) + ") AS m FROM " +
                            Name(bare) + ") x WHERE m >= 1;";
    }

    // A COPY still open (the writer dropped with the work it belonged to)
    // is ended unwritten: nothing of it is kept.
    ~PgBulk() override
    {
        if (open_) AbortCopy();
    }

    Value* NextRow() override { return row_.data(); }

    void Add() override
    {
        for (size_t i = 0; i < row_.size(); ++i) {
            if (i) buf_ += '\t';
            const Value& v = row_[i];
            switch (v.kind) {
            case Value::Kind::Null: buf_ += "\\N"; break;
            case Value::Kind::Int: {
                char digits[24];
                const auto r = std::to_chars(digits, digits + sizeof digits, v.i);
                buf_.append(digits, r.ptr);
                break;
            }
            case Value::Kind::Real: buf_ += FormatReal(v.d); break;
            case Value::Kind::Blob: {
                static const char* kHex = "0123456789abcdef";
                buf_ += "\\\\x";
                const size_t at = buf_.size();
                buf_.resize(at + 2 * v.s.size());
                char* out = buf_.data() + at;
                for (unsigned char ch : v.s) {
                    *out++ = kHex[ch >> 4];
                    *out++ = kHex[ch & 15];
                }
                break;
            }
            case Value::Kind::Text:
                if (v.s.find('\0') != std::string::npos)
                    throw Error("A text value holds a NUL byte, which the database server cannot store");
                if (v.s.find_first_of("\\\n\r\t") == std::string::npos) {
                    buf_ += v.s;
                    break;
                }
                for (char ch : v.s) {
                    switch (ch) {
                    case '\\': buf_ += "\\\\"; break;
                    case '\n': buf_ += "\\n"; break;
                    case '\r': buf_ += "\\r"; break;
                    case '\t': buf_ += "\\t"; break;
                    default: buf_ += ch;
                    }
                }
                break;
            }
        }
        buf_ += '\n';
        if (c_->inTx && buf_.size() >= kSendBatch) {
            if (!open_) Open();
            Send();
        } else if (buf_.size() > (4u << 20)) {
            Flush();
        }
    }

    void Flush() override
    {
        if (open_) return EndCopy();
        if (buf_.empty()) return;
        const std::string data = std::move(buf_);
        buf_.clear();
        // Sent whole at each try: a conflict runs the transaction again.
        c_->Write([&] {
            Open();
            Send(data);
            EndCopy();
            return 0;
        });
    }
    bool Pending() const override { return open_ || !buf_.empty(); }

    void EndCopy() override
    {
        if (!open_) return;
        if (!buf_.empty()) Send();
        bool sent = false;
        const Result end = Close(nullptr, sent);
        if (!end.ok() || !sent) c_->Fail("Cannot write the rows of " + table_ + ": ", end.r);
        if (!advance_.empty()) c_->Exec(advance_);
    }

    void AbortCopy() override
    {
        buf_.clear();
        bool sent = false;
        if (open_) Close("the work it belonged to was rolled back", sent);
    }

private:
    // What the rows held come to before an open COPY takes them.
    static constexpr size_t kSendBatch = 64 * 1024;

    // Begins the COPY, once the connection has ended what it was doing.
    void Open()
    {
        Result start(PQexec(c_->Free(), copy_.c_str()));
        if (PQresultStatus(start.r) != PGRES_COPY_IN) c_->Fail("Cannot write the rows of " + table_ + ": ", start.r);
        open_ = true;
        c_->copying = this;
    }

    // Hands the rows held to the open COPY.
    void Send()
    {
        Send(buf_);
        buf_.clear();  // its room kept for the next batch
    }
    void Send(const std::string& rows)
    {
        if (PQputCopyData(c_->pg, rows.data(), static_cast<int>(rows.size())) == 1) return;
        // Its end tells why: a lost connection, or the server's own failure.
        buf_.clear();
        bool sent = false;
        const Result end = Close("the rows could not be sent", sent);
        c_->Fail("Cannot write the rows of " + table_ + ": ", end.ok() ? nullptr : end.r);
    }

    // Ends the COPY (with `failure`, unwritten) and the connection's note of
    // it; `sent` tells whether the end reached the server. The server's
    // answer, the connection free again.
    Result Close(const char* failure, bool& sent)
    {
        open_ = false;
        if (c_->copying == this) c_->copying = nullptr;
        sent = PQputCopyEnd(c_->pg, failure) == 1;
        Result end(PQgetResult(c_->pg));
        while (PGresult* more = PQgetResult(c_->pg)) PQclear(more);
        return end;
    }

    std::shared_ptr<Conn> c_;
    std::string table_, copy_, advance_, buf_;
    std::vector<Value> row_;
    bool open_ = false;  // its COPY is open (this is the connection's `copying`)
};

// Functions the program's SQL uses that the server lacks; made in each schema.
const char* kFunctions =
    "CREATE OR REPLACE FUNCTION curdate() RETURNS date LANGUAGE sql STABLE AS 'SELECT CURRENT_DATE';"
    "CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision LANGUAGE sql IMMUTABLE "
    "AS 'SELECT round($1::numeric, $2)::double precision';";

std::string ServerType(const ColumnDef& c)
{
    switch (c.type) {
    case FieldType::Text:
    case FieldType::Memo: return "text COLLATE \"C\"";
    case FieldType::Integer: return "bigint";
    case FieldType::AutoInc: return "bigint GENERATED BY DEFAULT AS IDENTITY";
    case FieldType::Float: return "double precision";
    case FieldType::Currency: return "numeric(19,4)";
    case FieldType::Date: return "date";
    case FieldType::DateTime: return "timestamp(0)";
    case FieldType::Logical: return "boolean";
    case FieldType::Blob: return "bytea";
    }
    return "text";
}

// What the program sets on each of its sessions as it opens. No statement is
// shared among worker processes: a grouped or sorted read split among two
// workers, each sorting its share, costs the server up to twice the processor
// time of one session, which a server many users share pays; the program's
// runs read with several sessions of their own where that helps. A cursor is
// planned as its statement is (cursor_tuple_fraction 1): its reads take every
// row, not the first few.
std::string SessionSettings(const Conn& c)
{
    return "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET client_min_messages = warning; "
           "SET standard_conforming_strings = on; SET max_parallel_workers_per_gather = 0; "
           "SET cursor_tuple_fraction = 1; SET lock_timeout = " +
           std::to_string(c.busyMs) + "; SET search_path = " + QuoteIdent(c.schema);
}

class PgSession final : public Session {
public:
    explicit PgSession(std::shared_ptr<Conn> c) : c_(std::move(c)) {}
    ~PgSession() override
    {
        if (c_->inTx) c_->ExecQuietly("ROLLBACK");
        c_->inTx = false;
    }

    Dialect dialect() const override { return Dialect::Server; }
    std::string Describe() const override { return "schema " + c_->schema + " on the database server " + c_->server; }

    std::unique_ptr<Statement> Prepare(const std::string& sql, const std::vector<std::string>&) override
    {
        return std::make_unique<PgStatement>(c_, sql);
    }

    void Exec(const std::string& script) override
    {
        c_->Write([&] {
            c_->Exec(script);
            return 0;
        });
    }

    void Begin() override
    {
        if (c_->inTx) throw Error("A transaction is already active on this connection");
        if (c_->inSnapshot) throw Error("A write cannot begin inside a read snapshot");
        c_->DropUnused();
        c_->BeginLocked();
        c_->inTx = true;
        c_->abortedBy.clear();
    }
    // Its first writes are appended rows no one sees before the commit, and
    // a writer of one of their keys waits for it on the key: they need no
    // lock. Other users' saves go on meanwhile.
    void BeginLockingLater() override
    {
        if (c_->inTx) throw Error("A transaction is already active on this connection");
        if (c_->inSnapshot) throw Error("A write cannot begin inside a read snapshot");
        c_->DropUnused();
        c_->Exec("BEGIN");
        c_->inTx = true;
        c_->abortedBy.clear();
    }
    void TakeWriteLock() override
    {
        if (!c_->inTx) throw Error("No transaction is active");
        c_->LockInTransaction();
    }
    void Commit() override
    {
        const std::string failed = c_->abortedBy;
        Result r(PQexec(c_->Free(), "COMMIT"));
        c_->inTx = false;
        c_->abortedBy.clear();
        if (!r.ok()) c_->Fail("SQL error: ", r.r);
        // A transaction that met an error is rolled back by COMMIT: that is a failure.
        if (!failed.empty() || std::strcmp(PQcmdStatus(r.r), "ROLLBACK") == 0)
            throw Error("The transaction was rolled back: " + (failed.empty() ? std::string("an error occurred") : failed));
    }
    void Rollback() override
    {
        c_->inTx = false;
        c_->abortedBy.clear();
        c_->ExecQuietly("ROLLBACK");
    }
    void Savepoint(const std::string& name) override { c_->Exec("SAVEPOINT " + Name(name)); }
    void ReleaseSavepoint(const std::string& name) override { c_->Exec("RELEASE SAVEPOINT " + Name(name)); }
    void RollbackToSavepoint(const std::string& name) override
    {
        c_->DropCopy();
        c_->Exec("ROLLBACK TO SAVEPOINT " + Name(name) + "; RELEASE SAVEPOINT " + Name(name));
        c_->abortedBy.clear();
    }
    void SetBusyTimeout(int ms) override
    {
        c_->busyMs = ms;
        c_->Exec("SET lock_timeout = " + std::to_string(ms));
    }
    void SetWaitHandler(std::function<bool(int)> h) override { c_->waitHandler = std::move(h); }

    // Repeatable read: the snapshot is taken at the first statement and holds
    // to the end; read-only, so the server refuses any write in it as well.
    void BeginReadSnapshot() override
    {
        if (c_->inTx || c_->inSnapshot) throw Error("A transaction is already active on this connection");
        c_->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        c_->inSnapshot = true;
        c_->abortedBy.clear();
    }
    void EndReadSnapshot() override
    {
        if (!c_->inSnapshot) return;
        c_->inSnapshot = false;
        c_->abortedBy.clear();
        // A lost connection took its transaction with it; nothing was written.
        if (PQstatus(c_->pg) != CONNECTION_OK) return;
        c_->Exec("COMMIT");
    }

    // The server's exported snapshot: every session that sets it sees the
    // state the first one saw, whatever was committed since.
    std::string BeginSharedRead() override
    {
        if (c_->inTx) throw Error("A transaction is already active on this connection");
        c_->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            Result r = c_->Exec("SELECT pg_export_snapshot()");
            return PQgetvalue(r.r, 0, 0);
        } catch (...) {
            c_->ExecQuietly("ROLLBACK");
            throw;
        }
    }
    void JoinSharedRead(const std::string& token) override
    {
        if (c_->inTx) throw Error("A transaction is already active on this connection");
        c_->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            c_->Exec("SET TRANSACTION SNAPSHOT " + QuoteLiteral(token));
        } catch (...) {
            c_->ExecQuietly("ROLLBACK");
            throw;
        }
    }
    void EndSharedRead() override
    {
        if (PQtransactionStatus(c_->Free()) != PQTRANS_IDLE) c_->ExecQuietly("COMMIT");
    }

    // The server keeps its own cache; a large run changes nothing here.
    void SetLargeRun(bool) override {}

    bool LossTold() const override { return c_->lossTold; }

    // Back to the session's settings as it opened (RESET ALL would leave the
    // server's defaults: the schema and the program's own settings are set
    // again), without what a run left: temporary tables, open cursors,
    // session locks, another role. The statements the program prepared stay:
    // they are its own, and hold no state of a run.
    void ResetForReuse(int idleEndMs) override
    {
        if (c_->inTx || c_->inSnapshot || c_->streaming || PQtransactionStatus(c_->pg) != PQTRANS_IDLE)
            throw Error("The connection is in use");
        c_->Exec("SET SESSION AUTHORIZATION DEFAULT; RESET ALL; CLOSE ALL; UNLISTEN *; SELECT pg_advisory_unlock_all(); "
                 "DISCARD TEMP; DISCARD SEQUENCES; " +
                 SessionSettings(*c_) + "; SET idle_session_timeout = " + std::to_string(idleEndMs));
    }

    bool Lost() override
    {
        PGconn* pg = c_->pg;
        if (!pg || PQstatus(pg) == CONNECTION_BAD) return true;
        // An idle connection the server ended (a restart, an administrator)
        // has its socket readable: the server's last message, then the end.
        // Reading it lets libpq see the end; a connection in use is left to
        // its statements. The end may follow the message by a moment (the
        // server's process still ending): it is waited for briefly, only
        // once a message has come to an idle connection.
        if (c_->inTx || PQtransactionStatus(pg) != PQTRANS_IDLE) return false;
        for (int i = 0; i < 4; ++i) {
            pollfd p{PQsocket(pg), POLLIN, 0};
            if (p.fd < 0) return true;
            if (::poll(&p, 1, i == 0 ? 0 : 200) <= 0) return false;
            if (!PQconsumeInput(pg)) break;
            if (PQstatus(pg) == CONNECTION_BAD) break;
        }
        return PQstatus(pg) == CONNECTION_BAD;
    }

    const char* InsertReturning() const override { return " RETURNING rowid"; }
    std::string Marker(int i) const override { return "$" + std::to_string(i + 1); }
    std::string OrderAsc(const std::string& col) const override { return col + " NULLS FIRST"; }
    std::string OrderDesc(const std::string& col) const override { return col + " DESC NULLS LAST"; }

    std::vector<TableColumn> TableColumns(const std::string& bare) override
    {
        std::vector<TableColumn> cols;
        const TableMeta* t = c_->Table(bare);
        if (!t) return cols;
        for (size_t k = 0; k < t->attnames.size(); ++k) {
            if (t->attnames[k] == "rowid") continue;
            TableColumn tc;
            tc.name = t->names[k];
            ColumnType(*t, k, tc.type, tc.width);
            tc.autoInc = tc.type == FieldType::AutoInc;
            cols.push_back(std::move(tc));
        }
        return cols;
    }

    std::vector<std::string> IndexColumns(const std::string& bare, const std::string& index) override
    {
        std::string ix = Lower(bare + "__" + index);
        if (ix.size() > kMaxIdent) ix.resize(kMaxIdent);
        std::vector<std::string> cols;
        const std::optional<std::vector<std::string>> atts = c_->IndexColumns(ix);
        if (!atts) return cols;
        const TableMeta* t = c_->Table(bare);
        for (const std::string& att : *atts) {
            std::string name = core::Upper(att);
            if (t)
                for (size_t k = 0; k < t->attnames.size(); ++k)
                    if (t->attnames[k] == att) name = t->names[k];
            cols.push_back(std::move(name));
        }
        return cols;
    }

    std::vector<std::string> CreateTableStatements(const TableDef& t) const override
    {
        std::vector<std::string> out;
        const std::string q = Name(t.name);
        std::string sql = "CREATE TABLE " + q + " (";
        std::string comment = "yearend\n";
        for (size_t i = 0; i < t.columns.size(); ++i) {
            sql += Name(t.columns[i].name) + " " + ServerType(t.columns[i]) + ", ";
            comment += t.columns[i].name + "\t" + DeclaredType(t.columns[i]) + "\n";
        }
        sql += "rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY)";
        out.push_back(sql);
        out.push_back("COMMENT ON TABLE " + q + " IS " + QuoteLiteral(comment));
        for (auto& ix : t.indexes) {
            std::string cols;
            for (size_t i = 0; i < ix.columns.size(); ++i) cols += (i ? "," : "") + Name(ix.columns[i]) + " NULLS FIRST";
            out.push_back(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " + Name(t.name + "__" + ix.name) +
                          " ON " + q + " (" + cols + ")");
        }
        // Text written by any statement is stored as the cursors store it. The
        // function runs only for a row with a text to shape, and on an update
        // only when a text column is set: the program's own writes come
        // shaped, and a row of updated figures keeps its texts as stored, so
        // the call each row would cost (about as much as the write) is saved.
        std::string body, when, columns;
        for (auto& c : t.columns) {
            const std::string col = "NEW." + Name(c.name);
            std::string shaped;
            if (c.type == FieldType::Text) {
                const int width = c.width > 0 ? c.width : 255;
                shaped = "NULLIF(RTRIM(LEFT(" + col + ", " + std::to_string(width) + "), ' '), '')";
            } else if (c.type == FieldType::Memo) {
                shaped = "NULLIF(" + col + ", '')";
            } else {
                continue;
            }
            body += col + " := " + shaped + ";\n";
            when += (when.empty() ? "" : " OR ") + col + " IS DISTINCT FROM " + shaped;
            columns += (columns.empty() ? "" : ", ") + Name(c.name);
        }
        if (!body.empty()) {
            const std::string fn = Name(t.name + "__shape");
            out.push_back("CREATE FUNCTION " + fn + "() RETURNS trigger LANGUAGE plpgsql AS $fn$\nBEGIN\n" + body +
                          "RETURN NEW;\nEND\n$fn$");
            out.push_back("CREATE TRIGGER " + fn + " BEFORE INSERT OR UPDATE OF " + columns + " ON " + q +
                          " FOR EACH ROW WHEN (" + when + ") EXECUTE FUNCTION " + fn + "()");
        }
        return out;
    }

    void SchemaChanged() override { c_->SchemaChanged(); }

    std::unique_ptr<BulkWriter> Bulk(const std::string& bare, const std::vector<ColumnDef>& columns) override
    {
        return std::make_unique<PgBulk>(c_, bare, columns);
    }

private:
    std::shared_ptr<Conn> c_;
};

// The server as messages name it: its service, host, port, database and user,
// never a password.
std::string ServerName(const std::string& conninfo, bool* hasPassword, std::string* error)
{
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        std::string msg = err ? err : "invalid connection string";
        if (err) PQfreemem(err);
        while (!msg.empty() && msg.back() == '\n') msg.pop_back();
        *error = msg;
        return "(unreadable setting)";
    }
    std::string name;
    *hasPassword = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        const std::string key = o->keyword;
        if (key == "password") *hasPassword = true;
        if (key == "service" || key == "host" || key == "hostaddr" || key == "port" || key == "dbname" || key == "user")
            name += (name.empty() ? "" : " ") + key + "=" + o->val;
    }
    PQconninfoFree(opts);
    return name.empty() ? "(libpq defaults)" : name;
}

// Opens the server connection; the password, when given, comes from the
// owner-only settings, else libpq finds it in its own password file.
std::shared_ptr<Conn> ConnectServer(const std::string& conninfo, const std::string& schema, const OpenOptions& opt)
{
    auto c = std::make_shared<Conn>();
    bool hasPassword = false;
    std::string unreadable;
    c->schema = schema;
    c->server = ServerName(conninfo, &hasPassword, &unreadable);
    c->lockKey = LockKey(schema);
    c->catalogKey = conninfo + '\n' + schema;
    c->busyMs = opt.busyTimeoutMs;
    const std::string where = " for the database " + schema + " on the database server " + c->server;
    if (!unreadable.empty()) throw Error("The database server setting cannot be read" + where + ": " + unreadable);
    if (schema.empty() || schema.size() > kMaxIdent)
        throw Error("The database name " + schema + " cannot be a schema of the database server (1 to 63 characters)");
    if (hasPassword)
        throw Error("The database server setting holds a password; passwords belong in the owner-only settings file "
                    "or libpq's password file. Nothing was connected" +
                    where);

    std::vector<const char*> keys{"dbname", "application_name", "connect_timeout"};
    std::vector<const char*> vals{conninfo.c_str(), "yearend", "10"};
    if (!opt.password.empty()) {
        keys.push_back("password");
        vals.push_back(opt.password.c_str());
    }
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    c->pg = PQconnectdbParams(keys.data(), vals.data(), 1);
    if (!c->pg || PQstatus(c->pg) != CONNECTION_OK) {
        std::string msg = c->pg ? PQerrorMessage(c->pg) : "out of memory";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        throw Error("Cannot connect to the database server" + where + ": " + msg);
    }
    PQsetNoticeProcessor(c->pg, SilentNotice, nullptr);
    c->Exec(SessionSettings(*c));
    return c;
}

bool SchemaExists(Conn& c)
{
    const char* params[] = {c.schema.c_str()};
    Result r(PQexecParams(c.pg, "SELECT 1 FROM pg_namespace WHERE nspname = $1", 1, nullptr, params, nullptr, nullptr, 0));
    if (!r.ok()) c.Fail("Cannot read the schemas of the database server: ", r.r);
    return PQntuples(r.r) > 0;
}

}  // namespace

std::unique_ptr<Session> OpenServer(const std::string& conninfo, const std::string& schema, const OpenOptions& opt)
{
    std::shared_ptr<Conn> c = ConnectServer(conninfo, schema, opt);
    if (!opt.found && !SchemaExists(*c)) {
        if (!opt.create)
            throw Error("The database " + schema + " does not exist on the database server " + c->server +
                        "; nothing was written");
        c->Write([&] {
            c->Exec("CREATE SCHEMA IF NOT EXISTS " + QuoteIdent(schema) + ";" + kFunctions);
            return 0;
        });
    }
    return std::make_unique<PgSession>(std::move(c));
}

bool ServerSchemaExists(const std::string& conninfo, const std::string& schema, const OpenOptions& opt)
{
    std::shared_ptr<Conn> c = ConnectServer(conninfo, schema, opt);
    return SchemaExists(*c);
}

void DropServerSchemas(const std::string& conninfo, const std::string& prefix, const OpenOptions& opt)
{
    std::shared_ptr<Conn> c = ConnectServer(conninfo, prefix, opt);
    const std::string below = prefix + "/";
    const char* params[] = {prefix.c_str(), below.c_str()};
    Result r(PQexecParams(c->pg,
                          "SELECT nspname FROM pg_namespace WHERE nspname = $1 OR left(nspname, length($2)) = $2 "
                          "ORDER BY length(nspname) DESC",
                          2, nullptr, params, nullptr, nullptr, 0));
    if (!r.ok()) c->Fail("Cannot read the schemas of the database server: ", r.r);
    std::string sql;
    for (int i = 0; i < PQntuples(r.r); ++i) sql += "DROP SCHEMA IF EXISTS " + QuoteIdent(PQgetvalue(r.r, i, 0)) + " CASCADE;";
    if (!sql.empty()) c->Exec(sql);
}

}  // namespace db::engine

namespace db {
uint64_t ServerLayoutReads() { return engine::layoutReads; }
uint64_t ServerIndexReads() { return engine::indexReads; }
}  // namespace db
