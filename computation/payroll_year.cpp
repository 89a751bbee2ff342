#include "computation/payroll_year.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "platform/core/mapped_vector.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/shared_read.h"
#include "platform/run/reporter.h"
#include "platform/run/threads.h"
#include "shell/sql_helpers.h"

namespace computation {

using core::Currency;

void PayrollYear::Clear()
{
    codes.Clear();
    for (auto* rows : {&AllwRows, &Allw2Rows, &OtRows}) rows->Clear();
    BonusPRows.Clear();
    ShiftRows.Clear();
    HtrxRows.Clear();
    HtrxConvertRows.Clear();
    YtdRows.Clear();
    mosqMonths.clear();
    excessCpfYear.reset();
}

namespace {

int32_t PeriodNumber(std::string_view period)
{
    int32_t n = 0;
    std::from_chars(period.data(), period.data() + period.size(), n);
    return n;
}

// The key of one of an employee's pay headers: period and one-character cycle.
uint32_t HeaderKey(uint32_t period, unsigned char cycle) { return (period << 8) | cycle; }

// A cycle as a header key takes it: one character, else none (-1).
int16_t CycleOf(std::string_view c) { return c.size() == 1 ? static_cast<unsigned char>(c[0]) : -1; }

struct BonusLine {
    uint32_t emp, period;
    Currency bonusP, bonusPee, bonusPer;
};

// Texts numbered by one table's read. Each table is read on a connection of
// its own; its numbers are mapped to the run's once every read has ended.
struct PartIds {
    TextIds emps, periods, codes;
};

// An employee's header sums as read: HtrxSums' money, its texts given once
// grouped (a text in each employee's sums would be moved at every growth).
struct HeaderSums {
    Currency basic, totalNpl, cpfEmpee, restAmt, mso, shiftAmt, otAmt;
    HtrxSums WithTexts(std::string company, std::string empCode) const
    {
        return HtrxSums{std::move(company), std::move(empCode), basic, totalNpl, cpfEmpee, restAmt, mso, shiftAmt,
                        otAmt};
    }
};

// P_HTRX as read: the company's header keys and sums per employee.
struct HeaderPart {
    PartIds ids;
    std::vector<std::vector<uint32_t>> ours;  // the company's header keys, by employee
    std::vector<HeaderSums> htrx, convert;
    std::vector<char> hasHtrx, hasConvert;
};

// The readers' rows: in memory mapped for them once large, kept for the next
// build's rows once let go of. Each kind of row keeps its blocks in a pool of
// its own, apart from the grouped rows' (core::KeptMappings): a pool gives
// all it keeps back to the system at the first block it cannot match, and a
// build asks for the grouped rows' blocks after the readers' were let go of,
// and for the readers' again after the grouped rows' were: in one pool each
// build missed at both and took every block fresh (at 20,000 employees about
// 90 MB of fresh pages a build, zeroed by the system and, on a virtual
// machine, taken back from its host, which costs more as the machine gets
// busier). Each pool's blocks together stay within what one pool keeps
// (core::KeptBlocks::kKept) up to 40,000 employees, so that each build finds
// every block it asks for: the lines (pay items, OT and
// shift), the CPF records and their amounts.
using LinesPool = core::KeptBlocks<struct BuildLinesPool>;
using CpfRecordsPool = core::KeptBlocks<struct BuildCpfRecordsPool>;
using CpfAmountsPool = core::KeptBlocks<struct BuildCpfAmountsPool>;
template <class T, class Pool>
using ReadVector = core::KeptMappedVector<T, Pool>;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; an older system refuses it and faults the pages in as before
#endif

// Rows added to a reader's vector: where it lives in mapped memory, its
// fresh pages are made ready 2 MB at a time just ahead of the rows, one
// system call each, rather than by a fault at each page the rows first touch
// (a fault costs more than the rows of its page take to read). Never more
// than the next 2 MB beyond the rows is made ready.
template <class T, class Pool>
class FilledAhead {
public:
    explicit FilledAhead(ReadVector<T, Pool>& v) : v_(v) {}
    void Add(const T& row)
    {
        if (v_.size() >= ready_ || v_.data() != at_) Ahead();
        v_.push_back(row);
    }

private:
    void Ahead()
    {
        at_ = v_.data();
        const size_t from = v_.size(), room = v_.capacity();
        ready_ = room;  // looked at again once it is full (and has grown)
        if (!at_ || room * sizeof(T) < core::MappedAllocator<T, Pool>::kMapped) return;  // on the heap
        constexpr size_t kAhead = size_t{2} << 20;
        const size_t to = std::min(room, from + std::max<size_t>(kAhead / sizeof(T), 1));
        if (to <= from) return;
        const uintptr_t page = 4096;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(at_ + from) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(at_ + to);
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
        ready_ = to;
    }

    ReadVector<T, Pool>& v_;
    const T* at_ = nullptr;
    size_t ready_ = 0;
};

// A pay, OT or shift line: as read, numbered by its part (code: the pay
// code, OT type or shift kind); once joined, numbered the run's way and kept
// for grouping (a shift line's kind then in `period`, an OT line's period 0).
struct Line {
    uint32_t emp, period, code;
    int16_t cycle;
    Currency amount;
};
using Lines = ReadVector<Line, LinesPool>;

struct LinesPart {
    PartIds ids;
    Lines items, ot, shift;
};

// The amounts of a CPF record the run uses, in the order they are kept.
enum CpfAmount { kNspDaily, kNspRate, kOw, kAw, kBonusP, kBonusPee, kBonusPer, kPaid, kEe, kEr, kCpfAmounts };

// A CPF record as read: its keys, and which of its amounts are kept. Only
// amounts that are not zero are kept, in CpfAmount order, in the part's run
// of amounts: most records have half of them zero, and every byte of a
// record read is fresh memory to touch.
struct CpfRow {
    uint32_t emp, period;
    int16_t cycle;
    uint16_t flags;  // kLater, kInYear and, from bit kFirstAmount, a bit per amount kept
    static constexpr uint16_t kLater = 1;   // past the headers read: a bonus record of the next year
    static constexpr uint16_t kInYear = 2;  // within the periods of the sums
    static constexpr int kFirstAmount = 2;
};

// A record's amounts, unpacked from its part's run.
struct CpfAmounts {
    Currency a[kCpfAmounts];
    bool Bonus() const { return !a[kBonusP].isZero() || !a[kBonusPee].isZero() || !a[kBonusPer].isZero(); }
};

struct CpfPart {
    PartIds ids;
    ReadVector<CpfRow, CpfRecordsPool> rows;
    ReadVector<int64_t, CpfAmountsPool> amounts;  // the records' kept amounts, one after another
};

// One read of the year: each payroll table read once (side by side on
// connections of one state where the connection allows), then joined by the
// company's headers and grouped.
class PayrollReader {
public:
    PayrollReader(db::Connection& conn, const PayrollPeriods& p) : conn_(conn), p_(p)
    {
        yearEnd_ = std::to_string(p_.basisYear) + "12";
        bonusEnd_ = std::to_string(p_.basisYear + 1) + "12";
        yearForExcessCpf_ =
            p_.firstPeriod == std::to_string(p_.basisYear) + "01" && p_.lastPeriod == yearEnd_;
        headersFrom_ = std::min(p_.firstPeriod, p_.otStartPeriod);
        headersTo_ = std::max(p_.lastPeriod, yearEnd_);
        if (p_.converted) headersTo_ = std::max(headersTo_, p_.convertPeriod);
    }

    ~PayrollReader() { Stop(); }
    const PayrollPeriods& Periods() const { return p_; }
    // Begins the read on readers of its own (outside a transaction), on threads
    // that run while the caller goes on; a failure to begin waits for Finish.
    void Start(const PayrollReadOptions& options);
    // Waits for the read (or, inside a transaction, reads on the connection)
    // and groups it into `year`.
    void Finish(PayrollYear& year, run::Reporter& reporter);

private:
    // A table whose rows of the periods are most of it is read as it is
    // stored, rather than a fetch of each row through its PERIOD index.
    static void Stream(db::Connection& c, db::RowStream& s, const std::string& select, const char* table,
                       const std::string& from, const std::string& to);
    // `expected`: about how many rows the table holds (0: not known).
    void ReadHeaders(db::Connection& c, HeaderPart& part) const;
    void ReadPayItems(db::Connection& c, LinesPart& part, int64_t expected) const;
    void ReadOtAndShift(db::Connection& c, LinesPart& part) const;
    void ReadCpfRecords(db::Connection& c, CpfPart& part, int64_t expected) const;
    // The parts' numbers made the run's, and the lines joined to the headers.
    void Join(db::Connection& c, HeaderPart& headers, std::vector<LinesPart>& lines, CpfPart& cpf);
    // The parts of Join: the headers' numbers and sums, then the lines and the
    // CPF records of the company's headers.
    void JoinHeaders(HeaderPart& headers);
    void JoinLines(std::vector<LinesPart>& lines);
    void JoinCpfRecords(db::Connection& c, CpfPart& cpf);
    void AddCpfYear(uint32_t emp, const std::string& period, const CpfAmounts& a);
    struct LaterBonus {
        uint32_t emp, period;  // the run's numbers
        int16_t cycle;
        Currency bonusP, bonusPee, bonusPer;
    };
    void AddLaterBonusLines(db::Connection& c, const std::vector<LaterBonus>& later);
    void Group();
    // Takes the reads not yet begun, one after another, on `on`; on the
    // server the build's own connection does so too, in the readers' state.
    void ReadPending(db::Connection& on);
    void ReadPendingOnOwn();
    // Asks the threads to end and waits for them.
    void Stop();
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
    // Whether a line belongs to one of the company's pay headers.
    bool IsOursLine(uint32_t emp, uint32_t period, int16_t cycle) const;
    void GroupHeaderSums(const std::vector<uint32_t>& empRank);
    void GroupPayItems(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank,
                       const std::vector<uint32_t>& codeRank);
    void GroupBonus(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank);
    void GroupOtAndShift(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& codeRank);

    db::Connection& conn_;
    const PayrollPeriods p_;
    PayrollYear* year_ = nullptr;  // Finish's
    std::string yearEndText_;
    // The read under way: its parts, readers and their tasks.
    HeaderPart headers_;
    std::vector<LinesPart> lines_;  // the pay items' lines; the OT and shift lines'
    CpfPart cpf_;
    std::unique_ptr<db::SharedRead> readers_;
    std::vector<std::function<void(db::Connection&)>> pending_;  // the reads, in the order they are taken
    std::atomic<size_t> nextRead_{0};
    run::Tasks reads_;
    std::exception_ptr startFailed_;
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::string yearEnd_, bonusEnd_;
    std::string headersFrom_, headersTo_;  // the periods of the headers read
    bool yearForExcessCpf_ = false;

    TextIds emps_, periods_;
    std::vector<std::vector<uint32_t>> ours_;  // the company's header keys, by employee
    std::vector<HeaderSums> htrx_, convert_;
    std::vector<char> hasHtrx_, hasConvert_;
    Lines items_, ot_, shift_;
    std::vector<YtdSums> ytd_;
    std::vector<char> hasYtd_;
    std::vector<BonusLine> bonusLines_;
    std::vector<std::vector<TDataModule2::PeriodSums>> cpfYear_;  // by employee
};

void PayrollReader::Stream(db::Connection& c, db::RowStream& s, const std::string& select, const char* table,
                           const std::string& from, const std::string& to)
{
    const bool scan = c.MostRowsBetween(table, "PERIOD", from, to);
    s.SetSql(select + " FROM " + (scan ? c.FromScan(table) : std::string(table)) +
             " WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2");
    s.SetEveryRow(true);
    s.SetText("PERIOD1", from);
    s.SetText("PERIOD2", to);
    s.Open();
}

namespace {
// About how many rows a table of the file holds (its row ids run from 1 to
// about that), so that a read makes room for them at once: grown as they
// come, each step would copy the rows read so far into fresh pages. None (0)
// on the server, whose rows have no such ids.
int64_t RowsAbout(db::Connection& c, const char* table)
{
    if (c.IsServer()) return 0;
    db::RowStream s(c);
    s.SetSql(std::string("SELECT MAX(rowid) FROM ") + table);
    s.Open();
    return s.Next() ? s.Integer(0) : 0;
}

// The server's own estimate of a table's rows (from its statistics of the
// table), -1 where it has none yet.
int64_t ServerRowsAbout(db::Connection& c, const char* table)
{
    db::RowStream s(c);
    s.SetSql(std::string("SELECT CAST(reltuples AS BIGINT) FROM pg_class WHERE oid = to_regclass('") + table + "')");
    s.Open();
    return s.Next() && !s.IsNull(0) ? s.Integer(0) : -1;
}
}  // namespace

bool PayrollReader::IsOursLine(uint32_t emp, uint32_t period, int16_t cycle) const
{
    if (cycle < 0 || emp >= ours_.size()) return false;
    // An employee has a few headers a year: a walk over his beats a search over everyone's.
    const std::vector<uint32_t>& keys = ours_[emp];
    return std::find(keys.begin(), keys.end(), HeaderKey(period, static_cast<unsigned char>(cycle))) != keys.end();
}

void PayrollReader::Start(const PayrollReadOptions& options)
{
    // Inside the caller's transaction its own uncommitted rows count: the
    // tables are read on its connection when the read finishes.
    if (!db::SharedRead::Possible(conn_)) return;
    started_ = true;
    try {
        // The three large tables side by side, each whole on a connection of
        // its own, all reading one committed state. The OT and shift lines
        // follow the pay items on their reader: together they take about as
        // long as the CPF records, and a reader of their own would cost its
        // opening. The tables are not cut into pieces on more readers: at
        // 20,000 employees six readers took a fifth less wall time than
        // three but about a tenth more processor time, which a busy desktop
        // or a shared machine pays, and three keep the build well within its
        // floor's wall time.
        lines_.resize(2);
        const int64_t items = RowsAbout(conn_, "P_DTRXAW"), records = RowsAbout(conn_, "YTDEMPL");
        std::vector<std::function<void(db::Connection&)>> reads = {
            [this](db::Connection& on) { ReadHeaders(on, headers_); },
            [this, items](db::Connection& on) {
                ReadPayItems(on, lines_[0], items);
                if (!Stopped()) ReadOtAndShift(on, lines_[1]);
            },
            [this, records](db::Connection& on) { ReadCpfRecords(on, cpf_, records); }};
        // On the server each reader is a session, and one begun afresh costs
        // the server about as much as a small company's reads (its start, its
        // first parse and plan with cold catalog caches): below
        // `rowsForThirdSession` pay headers (about 8,000 employees) the year
        // is read on two, the headers and then the pay items on one, the CPF
        // records and then the OT and shift lines on the other (about as many
        // values each). Above it the reads side by side save more than the
        // third session costs: at 20,000 employees two sessions took a
        // quarter longer than three.
        if (conn_.IsServer() && ServerRowsAbout(conn_, "P_HTRX") < options.rowsForThirdSession)
            reads = {[this](db::Connection& on) {
                         ReadHeaders(on, headers_);
                         if (!Stopped()) ReadPayItems(on, lines_[0], 0);
                     },
                     [this](db::Connection& on) {
                         ReadCpfRecords(on, cpf_, 0);
                         if (!Stopped()) ReadOtAndShift(on, lines_[1]);
                     }};
        // The reads are taken in turn by whichever reader is free. On the
        // server the build's own connection takes its part too: it joins the
        // readers' state when the build comes to wait for them (Finish), and
        // takes the reads no reader has begun, so the server starts one
        // session fewer (a session's start, its first parse and plan with
        // cold catalog caches, cost it about as much as a small year's reads).
        pending_ = std::move(reads);
        const int sessions =
            static_cast<int>(conn_.IsServer() ? std::max<size_t>(pending_.size(), 2) - 1 : pending_.size());
        readers_ = db::SharedRead::Open(conn_, sessions, options.afterReadersBegin);
        if (!readers_) {
            // The server will have no more sessions: the year is read as
            // Finish comes to it, on the build's own connection.
            pending_.clear();
            started_ = false;
            return;
        }
        for (int r = 0; r < sessions; ++r)
            reads_.Start([this, r] {
                std::exception_ptr failed;
                try {
                    readers_->ForScans(r);
                    ReadPending((*readers_)[r]);
                } catch (...) {
                    failed = std::current_exception();
                }
                // Closed here, while the other reads go on; the first stays
                // for the look-ups of the join.
                if (r > 0) readers_->Release(r);
                if (failed) std::rethrow_exception(failed);
            });
    } catch (...) {
        startFailed_ = std::current_exception();
        Stop();
    }
}

void PayrollReader::ReadPending(db::Connection& on)
{
    for (size_t k = nextRead_++; k < pending_.size() && !Stopped(); k = nextRead_++) pending_[k](on);
}

void PayrollReader::ReadPendingOnOwn()
{
    if (!readers_->JoinPossible() || nextRead_.load() >= pending_.size()) return;
    db::SharedRead::SourceJoined joined(*readers_);
    ReadPending(conn_);
}

void PayrollReader::Stop()
{
    stop_ = true;
    reads_.Drop();
    readers_.reset();
}

void PayrollReader::Finish(PayrollYear& year, run::Reporter& reporter)
{
    year_ = &year;
    year.Clear();
    reporter.ProgressMessage("Opening file wwQueryHTRX in progress,please wait !");
    if (!started_) {
        db::LargeRunScope large(conn_);
        // One committed state, as the readers' would be (inside the caller's
        // transaction its own).
        const db::ReadSnapshotScope snapshot(conn_);
        lines_.assign(1, {});
        ReadHeaders(conn_, headers_);
        ReadPayItems(conn_, lines_[0], 0);
        reporter.ProgressMessage("Opening file wwQueryOT in progress,please wait !");
        reporter.ProgressMessage("Opening file wwQueryShift in progress,please wait !");
        ReadOtAndShift(conn_, lines_[0]);
        reporter.ProgressMessage("Opening file wwQueryYTDEMPL in progress,please wait !");
        ReadCpfRecords(conn_, cpf_, 0);
        Join(conn_, headers_, lines_, cpf_);
    } else {
        if (startFailed_) std::rethrow_exception(startFailed_);
        std::exception_ptr failed;
        try {
            ReadPendingOnOwn();
        } catch (...) {
            failed = std::current_exception();
            stop_ = true;
        }
        try {
            reads_.Join();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
        reporter.ProgressMessage("Opening file wwQueryOT in progress,please wait !");
        reporter.ProgressMessage("Opening file wwQueryShift in progress,please wait !");
        reporter.ProgressMessage("Opening file wwQueryYTDEMPL in progress,please wait !");
        if (failed) std::rethrow_exception(failed);
        // The later bonus records' headers are looked up in the same state.
        Join((*readers_)[0], headers_, lines_, cpf_);
    }
    // The last reader's closing and the raw lines' freeing take a few
    // milliseconds that do not depend on the grouping: they go on a thread of
    // their own beside it. The readers' rows live in memory mapped for them,
    // which the next build's rows of the same sizes take again.
    run::Tasks release;
    release.Start([readers = std::move(readers_), headers = std::move(headers_), lines = std::move(lines_),
                   cpf = std::move(cpf_)]() mutable {
        readers.reset();
        headers = {};
        lines.clear();
        cpf = {};
    });
    Group();
    release.Join();
}

// P_HTRX. One company rule for every payroll read: a line counts when its pay
// header is the company's. Pay headers: the company's keys, the year's sums
// (wwQueryHTRX) and the converted history's OT and shift (wwQueryHTRXConvert).
void PayrollReader::ReadHeaders(db::Connection& c, HeaderPart& part) const
{
    // The next year's bonus records count by their headers of that year; they
    // are few, so those headers are looked up one by one (Join) rather than
    // the next year's headers read with these.
    db::RowStream q(c);
    Stream(c, q, "SELECT PERIOD, CYCLE, EMPCODE, COMPANY, BASIC, TOTAL_NPL, CPFEMPEE, RESTAMT, ANLV_BAL, SHIFTAMT, OTAMT",
           "P_HTRX", headersFrom_, headersTo_);
    enum { period, cycle, emp, company, basic, npl, ee, rest, leave, shiftAmt, otAmt };
    while (!Stopped() && q.Next()) {
        const std::string_view e = q.Text(emp);
        if (e.empty()) continue;  // no employee has an empty number
        if (q.Text(company) != p_.company) continue;
        const std::string_view p = q.Text(period);
        const uint32_t id = part.ids.emps.Id(e);
        if (id >= part.htrx.size()) {
            part.ours.resize(id + 1);
            part.htrx.resize(id + 1);
            part.convert.resize(id + 1);
            part.hasHtrx.resize(id + 1, 0);
            part.hasConvert.resize(id + 1, 0);
        }
        const int16_t cy = CycleOf(q.Text(cycle));
        if (cy >= 0) part.ours[id].push_back(HeaderKey(part.ids.periods.Id(p), static_cast<unsigned char>(cy)));
        if (p >= p_.firstPeriod && p <= p_.lastPeriod) {
            HeaderSums& h = part.htrx[id];
            part.hasHtrx[id] = 1;
            h.basic += q.Money(basic);
            h.totalNpl += q.Money(npl);
            h.cpfEmpee += q.Money(ee);
            h.restAmt += q.Money(rest);
            h.mso += q.Money(leave);
            h.shiftAmt += q.Money(shiftAmt);
            h.otAmt += q.Money(otAmt);
        }
        if (p_.converted && p >= p_.firstPeriod && p <= p_.convertPeriod) {
            part.hasConvert[id] = 1;
            part.convert[id].shiftAmt += q.Money(shiftAmt);
            part.convert[id].otAmt += q.Money(otAmt);
        }
    }
}

// P_DTRXAW: pay items of the year (wwQueryAllw per code, wwQueryAllw2 kind
// "0" per period and code, for the first-pass bonus). P_DTRXOT and P_DTRXSF:
// OT and shift lines from the OT start period. The company's lines are kept
// once the headers are known (Join).
void PayrollReader::ReadPayItems(db::Connection& c, LinesPart& part, int64_t expected) const
{
    db::RowStream q(c);
    Stream(c, q, "SELECT PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT", "P_DTRXAW", p_.firstPeriod, p_.lastPeriod);
    enum { period, cycle, emp, code, amount };
    // Room for every row of the table at once: grown as they come, each
    // step would copy the lines into fresh pages. Pages not used are never touched.
    part.items.reserve(static_cast<size_t>(expected));
    FilledAhead items(part.items);
    while (!Stopped() && q.Next()) {
        const std::string_view e = q.Text(emp);
        if (e.empty()) continue;
        const int16_t cy = CycleOf(q.Text(cycle));
        if (cy < 0) continue;  // no header has such a cycle
        items.Add(Line{part.ids.emps.Id(e), part.ids.periods.Id(q.Text(period)),
                                     part.ids.codes.Id(q.Text(code)), cy, q.Money(amount)});
    }
}

void PayrollReader::ReadOtAndShift(db::Connection& c, LinesPart& part) const
{
    db::RowStream q(c);
    enum { period, cycle, emp, code, amount };
    part.ot.reserve(static_cast<size_t>(RowsAbout(c, "P_DTRXOT")));  // as the pay items'
    part.shift.reserve(static_cast<size_t>(RowsAbout(c, "P_DTRXSF")));
    FilledAhead ot(part.ot), shift(part.shift);
    Stream(c, q, "SELECT PERIOD, CYCLE, EMPCODE, OTTYPE, OTAMT", "P_DTRXOT", p_.otStartPeriod, yearEnd_);
    while (!Stopped() && q.Next()) {
        const std::string_view e = q.Text(emp);
        if (e.empty()) continue;
        const int16_t cy = CycleOf(q.Text(cycle));
        if (cy < 0) continue;
        ot.Add(Line{part.ids.emps.Id(e), part.ids.periods.Id(q.Text(period)),
                                  part.ids.codes.Id(q.Text(code)), cy, q.Money(amount)});
    }
    Stream(c, q, "SELECT PERIOD, CYCLE, EMPCODE, SHIFT_STATUS, SHIFTAMT", "P_DTRXSF", p_.otStartPeriod, yearEnd_);
    while (!Stopped() && q.Next()) {
        // A line of no shift kind finds no parameter row.
        const std::string_view e = q.Text(emp);
        if (e.empty() || q.IsNull(code)) continue;
        const int16_t cy = CycleOf(q.Text(cycle));
        if (cy < 0) continue;
        shift.Add(Line{part.ids.emps.Id(e), part.ids.periods.Id(q.Text(period)),
                                     static_cast<uint32_t>(q.Integer(code)), cy, q.Money(amount)});
    }
}

// YTDEMPL. CPF records of the year (wwQueryYTDEMPL), and in the same read the
// BONUSP columns over the year and the next (wwQueryAllw2 kind "1" of the
// second pass): the company's records. The excess-CPF figures take their year
// from this read too (every record of the basis year, whatever the company,
// summed per period), so that the run reads YTDEMPL once. A run over other
// periods leaves them to read their own.
void PayrollReader::ReadCpfRecords(db::Connection& c, CpfPart& part, int64_t expected) const
{
    db::RowStream q(c);
    // Of the next year only the records with bonus come back: the rest add to nothing.
    q.SetSql("SELECT PERIOD, CYCLE, EMPCODE, NSPDAILY, NSPRATE, CPFOWWAGE, CPFAWWAGE, BONUSP, BONUSPEE, BONUSPER, "
             "ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF FROM YTDEMPL WHERE PERIOD >= :PERIOD1 AND "
             "PERIOD <= :PERIOD2 AND (PERIOD <= :LASTPERIOD OR BONUSP <> 0 OR BONUSPEE <> 0 OR BONUSPER <> 0)");
    q.SetText("PERIOD1", p_.firstPeriod);
    q.SetText("PERIOD2", bonusEnd_);
    q.SetText("LASTPERIOD", p_.lastPeriod);
    q.SetEveryRow(true);
    q.Open();
    // Room for every record of the table at once, and for as many amounts
    // as they could keep (as the pay items' lines); pages not used are never touched.
    part.rows.reserve(static_cast<size_t>(expected));
    part.amounts.reserve(static_cast<size_t>(expected) * kCpfAmounts);
    FilledAhead cpfRows(part.rows);
    FilledAhead amounts(part.amounts);
    enum { period, cycle, emp, nspDaily, nspRate, owWage, awWage, bonusP, bonusPee, bonusPer, awPaid, eeCpf, erCpf };
    while (!Stopped() && q.Next()) {
        const std::string_view e = q.Text(emp);
        if (e.empty()) continue;
        const uint32_t id = part.ids.emps.Id(e);
        const std::string_view p = q.Text(period);
        const uint32_t pid = part.ids.periods.Id(p);
        const int16_t cy = CycleOf(q.Text(cycle));
        const bool later = p > headersTo_, inYear = p <= p_.lastPeriod;
        CpfAmounts a;
        a.a[kBonusP] = q.Money(bonusP);
        a.a[kBonusPee] = q.Money(bonusPee);
        a.a[kBonusPer] = q.Money(bonusPer);
        const bool bonus = a.Bonus();
        bool keep = false;
        if (later) {
            keep = bonus;  // past the last period as well
        } else {
            if (inYear) {
                a.a[kOw] = q.Money(owWage);
                a.a[kAw] = q.Money(awWage);
                a.a[kNspDaily] = q.Money(nspDaily);
                a.a[kNspRate] = q.Money(nspRate);
                if (yearForExcessCpf_) {
                    a.a[kPaid] = q.Money(awPaid);
                    a.a[kEe] = q.Money(eeCpf);
                    a.a[kEr] = q.Money(erCpf);
                }
            }
            // The excess-CPF year counts every record of the year, whatever its cycle.
            keep = (cy >= 0 && (bonus || inYear)) || (inYear && yearForExcessCpf_);
        }
        if (!keep) continue;
        uint16_t flags = (later ? CpfRow::kLater : 0) | (inYear ? CpfRow::kInYear : 0);
        for (int k = 0; k < kCpfAmounts; ++k)
            if (!a.a[k].isZero()) {
                flags |= static_cast<uint16_t>(1u << (CpfRow::kFirstAmount + k));
                amounts.Add(a.a[k].raw());
            }
        cpfRows.Add(CpfRow{id, pid, cy, flags});
    }
}

namespace {

// The numbers in rank order: ranks[ByRank(ranks)[r]] == r.
std::vector<uint32_t> ByRank(const std::vector<uint32_t>& ranks)
{
    std::vector<uint32_t> of(ranks.size());
    for (uint32_t id = 0; id < ranks.size(); ++id) of[ranks[id]] = id;
    return of;
}

// Lines put in the order of their employee's place, `place(line)` below
// `employees`, then of `less` among one employee's: what a sort on both keys
// gives, but the lines are dealt out to their employees in place by a count
// of each one's (no buffer, no comparison), and only an employee's own few
// lines are sorted. Lines alike in both keys come in no particular order:
// their callers sum them.
template <class Place, class Less>
void SortByEmployee(Lines& lines, size_t employees, Place place, Less less)
{
    std::vector<size_t> start(employees + 1, 0);
    for (const Line& l : lines) ++start[place(l) + 1];
    for (size_t e = 0; e < employees; ++e) start[e + 1] += start[e];
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t e = 0; e < employees; ++e)
        while (next[e] < start[e + 1]) {
            Line& l = lines[next[e]];
            const size_t to = place(l);
            if (to == e) ++next[e];
            else std::swap(l, lines[next[to]++]);
        }
    for (size_t e = 0; e < employees; ++e)
        if (start[e + 1] - start[e] > 1)
            std::sort(lines.begin() + static_cast<ptrdiff_t>(start[e]),
                      lines.begin() + static_cast<ptrdiff_t>(start[e + 1]), less);
}

// A part's numbering made the run's: its id k is the run's map[k].
std::vector<uint32_t> MapIds(const TextIds& from, TextIds& to)
{
    std::vector<uint32_t> map(from.size());
    for (uint32_t id = 0; id < map.size(); ++id) map[id] = to.Id(from.Text(id));
    return map;
}

}  // namespace

void PayrollReader::Join(db::Connection& c, HeaderPart& headers, std::vector<LinesPart>& lines, CpfPart& cpf)
{
    JoinHeaders(headers);
    JoinLines(lines);
    JoinCpfRecords(c, cpf);
}

void PayrollReader::JoinHeaders(HeaderPart& headers)
{
    // The headers' numbers are the run's.
    emps_ = std::move(headers.ids.emps);
    periods_ = std::move(headers.ids.periods);
    ours_ = std::move(headers.ours);
    htrx_ = std::move(headers.htrx);
    convert_ = std::move(headers.convert);
    hasHtrx_ = std::move(headers.hasHtrx);
    hasConvert_ = std::move(headers.hasConvert);
}

void PayrollReader::JoinLines(std::vector<LinesPart>& lines)
{
    struct Ids {
        std::vector<uint32_t> emp, period, code;
    };
    std::vector<Ids> ids;
    for (LinesPart& part : lines)
        ids.push_back(Ids{MapIds(part.ids.emps, emps_), MapIds(part.ids.periods, periods_),
                          MapIds(part.ids.codes, year_->codes)});
    // The company's lines of one kind, made the run's. Where one part holds
    // every line of the kind (a small company's pay items; the OT and shift
    // lines, always) the kept ones are written over its own, in its memory:
    // fresh memory costs more to touch than the lines take to join.
    auto join = [&](Lines LinesPart::*kind, Lines& to, auto made) {
        size_t total = 0, holding = 0;
        for (const LinesPart& part : lines)
            if (!(part.*kind).empty()) total += (part.*kind).size(), ++holding;
        to.clear();
        if (holding != 1) to.reserve(total);
        for (size_t k = 0; k < lines.size(); ++k) {
            Lines& from = lines[k].*kind;
            const Ids& m = ids[k];
            size_t kept = 0;
            for (const Line& l : from) {
                if (!IsOursLine(m.emp[l.emp], m.period[l.period], l.cycle)) continue;
                const Line run = made(m, l);
                if (holding == 1) from[kept++] = run;
                else to.push_back(run);
            }
            if (holding == 1 && !from.empty()) {
                from.resize(kept);
                to = std::move(from);
            }
        }
    };
    join(&LinesPart::items, items_, [](const Ids& m, const Line& l) {
        return Line{m.emp[l.emp], m.period[l.period], m.code[l.code], l.cycle, l.amount};
    });
    join(&LinesPart::ot, ot_,
         [](const Ids& m, const Line& l) { return Line{m.emp[l.emp], 0, m.code[l.code], l.cycle, l.amount}; });
    join(&LinesPart::shift, shift_,
         [](const Ids& m, const Line& l) { return Line{m.emp[l.emp], l.code, 0, l.cycle, l.amount}; });
}

void PayrollReader::JoinCpfRecords(db::Connection& c, CpfPart& part)
{
    std::vector<LaterBonus> later;
    const std::vector<uint32_t> emp = MapIds(part.ids.emps, emps_), period = MapIds(part.ids.periods, periods_);
    if (yearForExcessCpf_) cpfYear_.resize(emps_.size());
    const int64_t* kept = part.amounts.data();
    for (const CpfRow& r : part.rows) {
        CpfAmounts a;
        for (int k = 0; k < kCpfAmounts; ++k)
            if (r.flags & (1u << (CpfRow::kFirstAmount + k))) a.a[k] = Currency::FromRaw(*kept++);
        const uint32_t id = emp[r.emp], pid = period[r.period];
        if (r.flags & CpfRow::kLater) {
            later.push_back(LaterBonus{id, pid, r.cycle, a.a[kBonusP], a.a[kBonusPee], a.a[kBonusPer]});
            continue;
        }
        const bool inYear = r.flags & CpfRow::kInYear;
        if (inYear && yearForExcessCpf_) AddCpfYear(id, part.ids.periods.Text(r.period), a);
        const bool isOurs = IsOursLine(id, pid, r.cycle);
        if (isOurs && a.Bonus())
            bonusLines_.push_back(BonusLine{id, pid, a.a[kBonusP], a.a[kBonusPee], a.a[kBonusPer]});
        if (!isOurs || !inYear) continue;
        if (id >= ytd_.size()) {
            ytd_.resize(id + 1);
            hasYtd_.resize(id + 1, 0);
        }
        hasYtd_[id] = 1;
        ytd_[id].volEmpee += a.a[kNspDaily];
        ytd_[id].volEmper += a.a[kNspRate];
        ytd_[id].cpfOwWage += a.a[kOw];
        ytd_[id].cpfAwWage += a.a[kAw];
    }
    AddLaterBonusLines(c, later);
}

// A record's share of the excess-CPF module's sums of the year: every record
// of the period, whatever its cycle or company.
void PayrollReader::AddCpfYear(uint32_t emp, const std::string& period, const CpfAmounts& a)
{
    std::vector<TDataModule2::PeriodSums>& mine = cpfYear_[emp];
    if (mine.empty()) mine.reserve(12);
    // Kept in period order, text compared byte-wise as the database orders
    // it. The records mostly come in that order: a record's period is mostly
    // past the last one (or the last one again), found by one comparison.
    auto at = mine.end();
    if (!mine.empty() && !(mine.back().period < period))
        at = std::lower_bound(mine.begin(), mine.end(), period,
                              [](const TDataModule2::PeriodSums& m, const std::string& p) { return m.period < p; });
    if (at == mine.end() || at->period != period) {
        mine.insert(at, TDataModule2::PeriodSums{period, a.a[kOw], a.a[kAw], a.a[kPaid], a.a[kEe], a.a[kEr]});
        return;
    }
    at->ow += a.a[kOw];
    at->aw += a.a[kAw];
    at->paid += a.a[kPaid];
    at->ee += a.a[kEe];
    at->er += a.a[kEr];
}

// Bonus records past the headers read: theirs are looked up one by one on the header's key.
void PayrollReader::AddLaterBonusLines(db::Connection& c, const std::vector<LaterBonus>& later)
{
    if (later.empty()) return;
    db::Query h(c);
    shell::ApplyTablePassword(h);
    h.SetSql("SELECT COMPANY FROM P_HTRX WHERE PERIOD = :PERIOD AND CYCLE = :CYCLE AND EMPCODE = :EMPCODE");
    h.SetUniDirectional(true);
    for (const LaterBonus& r : later) {
        if (r.cycle < 0) continue;
        h.Close();
        h.ParamByName("PERIOD").SetAsString(periods_.Text(r.period));
        h.ParamByName("CYCLE").SetAsString(std::string(1, static_cast<char>(r.cycle)));
        h.ParamByName("EMPCODE").SetAsString(emps_.Text(r.emp));
        h.Open();
        if (!h.Eof() && h.Fields(0).AsText() == p_.company)
            bonusLines_.push_back(BonusLine{r.emp, r.period, r.bonusP, r.bonusPee, r.bonusPer});
    }
    h.Close();
}

// Per employee in number order, as the queries return them.
void PayrollReader::Group()
{
    const std::vector<uint32_t> empRank = emps_.Ranks(), periodRank = periods_.Ranks(), codeRank = year_->codes.Ranks();
    // The pay items are most of the lines: they are grouped on a thread of
    // their own beside the rest. Each side only reads the shared numbering
    // and fills rows of its own, so every list comes out as in one pass.
    run::Tasks items;
    items.Start([&] { GroupPayItems(empRank, periodRank, codeRank); });
    GroupHeaderSums(empRank);
    GroupBonus(empRank, periodRank);
    GroupOtAndShift(empRank, codeRank);
    items.Join();
}

void PayrollReader::GroupHeaderSums(const std::vector<uint32_t>& empRank)
{
    const std::vector<uint32_t> byNumber = ByRank(empRank);
    year_->HtrxRows.Reserve(emps_.size());
    year_->YtdRows.Reserve(emps_.size());
    for (uint32_t id : byNumber) {
        const std::string& no = emps_.Text(id);
        if (id < hasHtrx_.size() && hasHtrx_[id]) year_->HtrxRows.Add(no, htrx_[id].WithTexts(p_.company, no));
        if (id < hasConvert_.size() && hasConvert_[id]) year_->HtrxConvertRows.Add(no, convert_[id].WithTexts({}, no));
        if (id < hasYtd_.size() && hasYtd_[id]) year_->YtdRows.Add(no, ytd_[id]);
    }
    year_->excessCpfYear.reset();
    if (yearForExcessCpf_) {
        TDataModule2::YearRows year;
        year.reserve(cpfYear_.size());
        for (uint32_t id = 0; id < cpfYear_.size(); ++id) {
            std::vector<TDataModule2::PeriodSums>& mine = cpfYear_[id];
            if (mine.empty()) continue;
            year.emplace(emps_.Text(id), std::move(mine));  // in period order (AddCpfYear)
        }
        year_->excessCpfYear = std::move(year);
    }
}

void PayrollReader::GroupPayItems(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank,
                                  const std::vector<uint32_t>& codeRank)
{
    Lines& items = items_;
    // The lines' numbers made their ranks, so that the sort compares them
    // without a look-up (the same order: a rank is its number's place).
    for (Line& l : items) l = Line{empRank[l.emp], periodRank[l.period], codeRank[l.code], l.cycle, l.amount};
    SortByEmployee(items, emps_.size(), [](const Line& l) { return l.emp; }, [](const Line& a, const Line& b) {
        if (a.period != b.period) return a.period < b.period;
        return a.code < b.code;
    });
    const std::vector<uint32_t> empOf = ByRank(empRank), periodOf = ByRank(periodRank), codeOf = ByRank(codeRank);
    std::vector<int32_t> periodNumber(periodOf.size());  // by rank
    for (size_t r = 0; r < periodOf.size(); ++r) periodNumber[r] = PeriodNumber(periods_.Text(periodOf[r]));
    // At most a row per line; rows not made leave their pages untouched.
    year_->Allw2Rows.Reserve(items.size());
    year_->AllwRows.Reserve(items.size());
    std::vector<std::pair<uint32_t, Currency>> perCode;  // one employee's company lines per code rank
    uint32_t mosq = UINT32_MAX;  // its rank
    for (uint32_t code = 0; code < year_->codes.size(); ++code)
        if (year_->codes.Text(code) == kMosqCategory) mosq = codeRank[code];
    for (size_t i = 0; i < items.size();) {
        const uint32_t emp = items[i].emp;
        const std::string& empNo = emps_.Text(empOf[emp]);
        perCode.clear();
        for (; i < items.size() && items[i].emp == emp;) {
            const uint32_t period = items[i].period, code = items[i].code;
            Currency sum;
            for (; i < items.size() && items[i].emp == emp && items[i].period == period && items[i].code == code; ++i)
                sum += items[i].amount;
            year_->Allw2Rows.Add(empNo, PayItemSum{periodNumber[period], codeOf[code], sum});
            if (code == mosq) year_->mosqMonths.push_back(MosqMonth{empNo, periods_.Text(periodOf[period]), sum});
            perCode.emplace_back(code, sum);
        }
        // The sums of one code add up alike in any order.
        std::sort(perCode.begin(), perCode.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < perCode.size();) {
            const uint32_t code = perCode[k].first;
            Currency sum;
            for (; k < perCode.size() && perCode[k].first == code; ++k) sum += perCode[k].second;
            year_->AllwRows.Add(empNo, PayItemSum{0, codeOf[code], sum});
        }
    }
}

void PayrollReader::GroupBonus(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank)
{
    std::vector<BonusLine>& lines = bonusLines_;
    std::stable_sort(lines.begin(), lines.end(), [&](const BonusLine& a, const BonusLine& b) {
        if (a.emp != b.emp) return empRank[a.emp] < empRank[b.emp];
        return periodRank[a.period] < periodRank[b.period];
    });
    year_->BonusPRows.Reserve(lines.size());
    for (size_t i = 0; i < lines.size();) {
        const BonusLine& first = lines[i];
        BonusPSum sum{PeriodNumber(periods_.Text(first.period)), {}, {}, {}};
        for (; i < lines.size() && lines[i].emp == first.emp && lines[i].period == first.period; ++i) {
            sum.bonusP += lines[i].bonusP;
            sum.bonusPee += lines[i].bonusPee;
            sum.bonusPer += lines[i].bonusPer;
        }
        year_->BonusPRows.Add(emps_.Text(first.emp), sum);
    }
}

void PayrollReader::GroupOtAndShift(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& codeRank)
{
    auto empPlace = [&](const Line& l) { return empRank[l.emp]; };
    SortByEmployee(ot_, emps_.size(), empPlace,
                   [&](const Line& a, const Line& b) { return codeRank[a.code] < codeRank[b.code]; });
    year_->OtRows.Reserve(ot_.size());
    year_->ShiftRows.Reserve(shift_.size());
    for (size_t i = 0; i < ot_.size();) {
        const Line& first = ot_[i];
        Currency sum;
        for (; i < ot_.size() && ot_[i].emp == first.emp && ot_[i].code == first.code; ++i) sum += ot_[i].amount;
        year_->OtRows.Add(emps_.Text(first.emp), PayItemSum{0, first.code, sum});
    }
    SortByEmployee(shift_, emps_.size(), empPlace, [](const Line& a, const Line& b) {
        return static_cast<int32_t>(a.period) < static_cast<int32_t>(b.period);
    });
    for (size_t i = 0; i < shift_.size();) {
        const Line& first = shift_[i];
        Currency sum;
        for (; i < shift_.size() && shift_[i].emp == first.emp && shift_[i].period == first.period; ++i)
            sum += shift_[i].amount;
        year_->ShiftRows.Add(emps_.Text(first.emp), ShiftSum{static_cast<int32_t>(first.period), sum});
    }
}

}  // namespace

struct PayrollYearRead::Impl {
    PayrollReader reader;
};

PayrollYearRead::PayrollYearRead(db::Connection& conn, const PayrollPeriods& periods, const PayrollReadOptions& options)
    : impl_(new Impl{PayrollReader(conn, periods)})
{
    impl_->reader.Start(options);
}

PayrollYearRead::~PayrollYearRead() = default;

const PayrollPeriods& PayrollYearRead::Periods() const { return impl_->reader.Periods(); }

void PayrollYearRead::Finish(PayrollYear& year, run::Reporter& reporter) { impl_->reader.Finish(year, reporter); }

std::size_t KeptReadBytes() { return LinesPool::Held() + CpfRecordsPool::Held() + CpfAmountsPool::Held(); }

void ReadPayrollYear(db::Connection& conn, const PayrollPeriods& periods, PayrollYear& year, run::Reporter& reporter,
                     const PayrollReadOptions& options)
{
    PayrollYearRead read(conn, periods, options);
    read.Finish(year, reporter);
}

}  // namespace computation
