/*
 * Keeps a cursor over one table as a page of rows in memory, read with keyset SQL: every query
 * orders by the index columns and then rowid, and each next page starts past the last row's (key,
 * rowid). DoOpen builds the select list and resolves the index; the navigation methods fill page_
 * through Fetch, RunFetch and TakeFetched, and Show copies one of its rows into the fields. On the
 * server, inside a read snapshot, the next window is asked for as a page arrives and taken by
 * DoNext. A range (SetRange, MasterChanged) narrows every query through BaseWhere; posting and
 * deleting address the current row by rowid.
 */
#include "platform/db/table.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/engine.h"
#include "platform/db/error.h"

namespace db {

namespace {
// The cursors write "?" for each parameter, in order; the server numbers them.
std::string Positional(const engine::Session& s, const std::string& sql)
{
    // On the embedded engine "?" stays as it is; otherwise each "?" outside double quotes becomes
    // the session's marker for its position, counted from 0, so a "?" inside a quoted column name
    // is left alone.
    if (s.dialect() == Dialect::Embedded) return sql;
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    bool quoted = false;
    for (char c : sql) {
        if (c == '"') quoted = !quoted;
        if (c == '?' && !quoted) out += s.Marker(n++);
        else out += c;
    }
    return out;
}
}  // namespace

// The name goes through SetTableName so that it is stored in its bare form.
Table::Table(Connection& c, std::string tableName) : Dataset(c) { SetTableName(std::move(tableName)); }

void Table::SetTableName(std::string name)
{
    if (Active()) throw Error("Cannot change the table of an open cursor");
    // BareName upper-cases the name and drops a file extension, so "ir8apara.adt" is kept as
    // "IR8APARA".
    table_ = Catalogue::BareName(name);
}

void Table::SetIndexName(std::string name)
{
    // An index name and a list of index fields exclude each other: setting one clears the other.
    // On an open cursor the order is resolved again and the cursor moves to its first row.
    indexName_ = std::move(name);
    indexFields_.clear();
    if (Active()) { ResolveIndex(); First(); }
}

void Table::SetIndexFieldNames(std::string fields)
{
    indexFields_ = std::move(fields);
    indexName_.clear();
    if (Active()) { ResolveIndex(); First(); }
}

void Table::ResolveIndex()
{
    // Builds keyCols_ (the key column names), keyIdx_ (their field positions) and both ORDER BY
    // clauses.
    keyCols_.clear();
    keyIdx_.clear();
    if (!indexName_.empty()) {
        keyCols_ = conn_.session().IndexColumns(table_, indexName_);
        // An empty list means the session knows no index of that name.
        if (keyCols_.empty()) throw Error("Index " + indexName_ + " not found in table " + table_);
    } else if (!indexFields_.empty()) {
        keyCols_ = SplitKeyFields(indexFields_);
    }
    for (auto& k : keyCols_) {
        Field* f = FindField(k);
        if (!f) throw Error("Field '" + k + "' not found in table " + table_);
        keyIdx_.push_back(f->Index());
    }
    orderAsc_.clear();
    orderDesc_.clear();
    const engine::Session& s = conn_.session();
    for (auto& k : keyCols_) {
        orderAsc_ += s.OrderAsc(conn_.QuoteName(k)) + ",";
        orderDesc_ += s.OrderDesc(conn_.QuoteName(k)) + ",";
    }
    // rowid ends both orders, so rows with equal keys still have one fixed order; the (key, rowid)
    // predicates of paging depend on it. With index "EMP_NO;YEAR" the ascending order is EMP_NO,
    // YEAR, rowid.
    orderAsc_ += "rowid";
    orderDesc_ += "rowid DESC";
}

std::vector<Dataset::ColumnSpec> Table::DoOpen()
{
    if (table_.empty()) throw Error("No table name set");
    const auto& cols = conn_.Columns(table_);
    if (cols.empty()) throw Error("Table " + table_ + " not found in " + conn_.Describe());
    std::vector<ColumnSpec> specs;
    // rowid is always column 0 of a result, so data column c is read from result column c + 1.
    selectList_ = "rowid";
    autoIncCol_ = -1;
    for (size_t i = 0; i < cols.size(); ++i) {
        specs.push_back(ColumnSpec{cols[i].name, cols[i].type, cols[i].width, table_, cols[i].name});
        selectList_ += "," + conn_.QuoteName(cols[i].name);
        // When more than one column is auto-increment, the last one is kept.
        if (cols[i].autoInc) autoIncCol_ = static_cast<int>(i);
    }
    // Fields are made by the caller after this returns; resolve the index against the specs.
    keyCols_.clear();
    keyIdx_.clear();
    page_.clear();
    pos_ = 0;
    pageSize_ = 32;
    // The index is resolved against the fields, which the dataset would make only
    // after this returns: make them now (Open keeps them).
    MakeFields(specs);
    ResolveIndex();
    return specs;
}

void Table::DoClose()
{
    ahead_.Release();
    page_.clear();
    pos_ = 0;
}

std::vector<Value> Table::NormalizedKey(const std::vector<Value>& key) const
{
    // Fewer values than key columns match a leading part of the key; more values than key columns
    // is an error.
    if (key.size() > keyCols_.size())
        throw Error("More key values than index fields in table " + table_ +
                    (keyCols_.empty() ? std::string(" (no index set)") : std::string()));
    std::vector<Value> out;
    for (size_t i = 0; i < key.size(); ++i) {
        const Field& f = *fields_[keyIdx_[i]];
        // Each value is converted to the storage form of its key field, so it compares as stored
        // values do.
        out.push_back(ToStorage(key[i], f.DataType(), f.Size()));
    }
    return out;
}

// Builds a WHERE term that keeps rows ordered after (Gt, Ge) or before (Lt, Le) the given values
// of the first ncols key columns, plus rowid when withRowid. NULL sorts before every value. Binds
// are appended in the order their "?" appear in the text.
std::string Table::KeyPredicate(size_t ncols, const std::vector<Value>& vals, bool withRowid, int64_t rowid, Cmp cmp,
                                std::vector<Value>& binds) const
{
    std::vector<std::string> cols;
    std::vector<Value> v;
    for (size_t i = 0; i < ncols; ++i) {
        cols.push_back(conn_.QuoteName(keyCols_[i]));
        v.push_back(vals[i]);
    }
    if (withRowid) {
        cols.push_back("rowid");
        v.push_back(Value::Int(rowid));
    }
    // With no columns to compare, every row qualifies.
    if (cols.empty()) return "1=1";
    bool allSet = std::none_of(v.begin(), v.end(), [](const Value& x) { return x.isNull(); });
    auto tuple = [&](const std::vector<std::string>& parts) {
        std::string s = "(";
        for (size_t i = 0; i < parts.size(); ++i) s += (i ? "," : "") + parts[i];
        return s + ")";
    };
    std::vector<std::string> qs(cols.size(), "?");
    // Rows whose first differing key column is NULL sort first (before every value).
    auto nullTerms = [&](std::vector<Value>& b) {
        std::string s;
        for (size_t i = 0; i < ncols; ++i) {
            std::string t;
            for (size_t j = 0; j < i; ++j) {
                t += cols[j] + "=? AND ";
                b.push_back(v[j]);
            }
            t += cols[i] + " IS NULL";
            s += " OR (" + t + ")";
        }
        return s;
    };
    // All values set: one row-value comparison, e.g. cols (A, rowid), vals (5, 12), Gt gives
    // "(A,rowid)>(?,?)" with binds 5, 12.
    if (allSet) {
        const char* op = cmp == Cmp::Gt ? ">" : cmp == Cmp::Ge ? ">=" : cmp == Cmp::Lt ? "<" : "<=";
        std::string s = tuple(cols) + op + tuple(qs);
        for (auto& x : v) binds.push_back(x);
        // A comparison with NULL is never true in SQL, so for "before" the rows whose first
        // differing key column is NULL are added, e.g. for (A,B): "OR (A IS NULL) OR (A=? AND B IS
        // NULL)".
        if (cmp == Cmp::Lt || cmp == Cmp::Le) s = "(" + s + nullTerms(binds) + ")";
        return s;
    }
    // Some value is NULL: spell out the order, NULL first.
    bool greater = cmp == Cmp::Gt || cmp == Cmp::Ge;
    bool orEqual = cmp == Cmp::Ge || cmp == Cmp::Le;
    std::string s;
    auto eqPrefix = [&](size_t upto, std::string& t) {
        for (size_t j = 0; j < upto; ++j) {
            if (v[j].isNull()) t += cols[j] + " IS NULL AND ";
            else { t += cols[j] + "=? AND "; binds.push_back(v[j]); }
        }
    };
    // Spells out the order column by column. For cols (A,B), vals (NULL,3), Gt: "(A IS NOT NULL)
    // OR (A IS NULL AND B>?)" with bind 3.
    for (size_t i = 0; i < cols.size(); ++i) {
        std::string t;
        if (greater) {
            eqPrefix(i, t);
            if (v[i].isNull()) t += cols[i] + " IS NOT NULL";
            else { t += cols[i] + ">?"; binds.push_back(v[i]); }
        } else {
            if (v[i].isNull()) continue;  // nothing sorts before NULL
            eqPrefix(i, t);
            t += "(" + cols[i] + "<? OR " + cols[i] + " IS NULL)";
            binds.push_back(v[i]);
        }
        s += (s.empty() ? "(" : " OR (") + t + ")";
    }
    if (orEqual) {
        std::string t;
        eqPrefix(cols.size(), t);
        t += "1=1";
        s += (s.empty() ? "(" : " OR (") + t + ")";
    }
    // No term means no row can qualify, e.g. Lt when every value is NULL.
    return s.empty() ? "1=0" : "(" + s + ")";
}

std::string Table::BaseWhere(std::vector<Value>& binds) const
{
    // Equal bounds, as MasterChanged sets them, become plain equalities (IS NULL for NULL parts);
    // other bounds become a Ge term on the low values AND a Le term on the high ones, with the low
    // binds first as in the text.
    if (!hasRange_) return "1=1";
    if (rangeLo_ == rangeHi_) {
        std::string s;
        for (size_t i = 0; i < rangeLo_.size(); ++i) {
            if (i) s += " AND ";
            if (rangeLo_[i].isNull()) s += conn_.QuoteName(keyCols_[i]) + " IS NULL";
            else { s += conn_.QuoteName(keyCols_[i]) + "=?"; binds.push_back(rangeLo_[i]); }
        }
        return s.empty() ? "1=1" : s;
    }
    std::string lo = KeyPredicate(rangeLo_.size(), rangeLo_, false, 0, Cmp::Ge, binds);
    std::string hi = KeyPredicate(rangeHi_.size(), rangeHi_, false, 0, Cmp::Le, binds);
    return lo + " AND " + hi;
}

StatementLease Table::RunFetch(const std::string& extraWhere, std::vector<Value> extraBinds, bool descending,
                               int limit, bool ahead)
{
    std::vector<Value> binds;
    std::string where = BaseWhere(binds);
    // Range binds come first because BaseWhere's text comes before extraWhere in the statement.
    for (auto& b : extraBinds) binds.push_back(std::move(b));
    if (!extraWhere.empty()) where += " AND " + extraWhere;
    std::string sql = "SELECT " + selectList_ + " FROM " + conn_.QuoteName(table_) + " WHERE " + where + " ORDER BY " +
                      (descending ? orderDesc_ : orderAsc_) + " LIMIT " + std::to_string(limit);
    try {
        StatementLease st = conn_.Acquire({Positional(conn_.session(), sql), {}});
        for (size_t i = 0; i < binds.size(); ++i) st->Bind(static_cast<int>(i), binds[i]);
        // A window asked for ahead is started with RunAhead and is read later by TakeFetched.
        if (ahead) st->RunAhead();
        else st->Run();
        return st;
    } catch (const Error& e) {
        // The engine's error is passed on with the table's name added.
        throw Error("Error reading table " + table_ + ": " + e.what(), e);
    }
}

// Takes every row of the statement. A descending fetch arrives last-first and is reversed, so
// page_ is always in ascending order. An empty result returns false and leaves page_ as it was.
bool Table::TakeFetched(StatementLease st, bool descending)
{
    std::vector<Row> rows;
    try {
        while (st->Step()) {
            Row r;
            r.rowid = st->ReadInt(0);
            r.values.resize(static_cast<size_t>(dataColumns_));
            for (int c = 0; c < dataColumns_; ++c) st->Read(c + 1, r.values[c]);
            rows.push_back(std::move(r));
        }
    } catch (const Error& e) {
        throw Error("Error reading table " + table_ + ": " + e.what(), e);
    }
    if (rows.empty()) return false;
    if (descending) std::reverse(rows.begin(), rows.end());
    page_ = std::move(rows);
    return true;
}

bool Table::Fetch(const std::string& extraWhere, std::vector<Value> extraBinds, bool descending, int limit)
{
    // Any window asked for ahead belongs to the old page, so it is dropped before a new fetch.
    ahead_.Release();
    return TakeFetched(RunFetch(extraWhere, std::move(extraBinds), descending, limit, false), descending);
}

void Table::SendNextWindow()
{
    ahead_.Release();
    // A page shorter than its window was the last; on the file the engine
    // works in this thread, so there is nothing to gain.
    if (!readAhead_ || !readOnly_ || page_.size() < static_cast<size_t>(pageSize_) || !conn_.IsServer() ||
        !conn_.InReadSnapshot())
        return;
    std::vector<Value> binds;
    std::string pred = AfterPage(binds);
    // The window covers the rows after this page, sized by NextPageSize, and DoNext takes it when
    // the page runs out.
    aheadSize_ = NextPageSize();
    ahead_ = RunFetch(pred, std::move(binds), false, aheadSize_, true);
}

std::string Table::AfterPage(std::vector<Value>& binds) const
{
    // The rows after the page's last row by (key, rowid); page_ must not be empty.
    return KeyPredicate(keyCols_.size(), KeyAt(page_.size() - 1), true, page_.back().rowid, Cmp::Gt, binds);
}

void Table::Show(size_t pos)
{
    pos_ = pos;
    const Row& r = page_[pos];
    // Copies the stored row into the field values the cursor shows.
    for (int c = 0; c < dataColumns_; ++c) row_[c] = r.values[c];
}

std::vector<Value> Table::KeyAt(size_t pos) const
{
    std::vector<Value> k;
    for (int i : keyIdx_) k.push_back(page_[pos].values[i]);
    return k;
}

bool Table::DoFirst()
{
    pageSize_ = 32;
    // An empty table clears page_, so DoNext and DoPrior then report no rows.
    if (!Fetch("", {}, false, pageSize_)) { page_.clear(); return false; }
    Show(0);
    SendNextWindow();
    return true;
}

bool Table::DoLast()
{
    // Fetches the last 32 rows descending and shows the last; no window is asked ahead, as no row
    // comes after it.
    pageSize_ = 32;
    if (!Fetch("", {}, true, pageSize_)) { page_.clear(); return false; }
    Show(page_.size() - 1);
    return true;
}

bool Table::DoNext()
{
    if (page_.empty()) return false;
    // Moves inside the page while it can; past its end it takes the window asked ahead, or else
    // fetches the rows after the page.
    if (pos_ + 1 < page_.size()) { Show(pos_ + 1); return true; }
    if (ahead_) {
        // The next window, asked for as this page came.
        pageSize_ = aheadSize_;
        if (!TakeFetched(std::move(ahead_), false)) return false;
        Show(0);
        SendNextWindow();
        return true;
    }
    std::vector<Value> binds;
    std::string pred = AfterPage(binds);
    pageSize_ = NextPageSize();
    if (!Fetch(pred, binds, false, pageSize_)) return false;
    Show(0);
    SendNextWindow();
    return true;
}

bool Table::DoPrior()
{
    if (page_.empty()) return false;
    if (pos_ > 0) { Show(pos_ - 1); return true; }
    std::vector<Value> binds;
    // Fetches descending the rows before the current (key, rowid). Each step back doubles the
    // window up to 1024 (32, 64, 128...), and after the reversal the nearest earlier row is the
    // page's last.
    std::string pred = KeyPredicate(keyCols_.size(), CurrentKey(), true, page_[pos_].rowid, Cmp::Lt, binds);
    pageSize_ = std::min(pageSize_ * 2, 1024);
    if (!Fetch(pred, binds, true, pageSize_)) return false;
    Show(page_.size() - 1);
    return true;
}

int64_t Table::DoRecordCount()
{
    std::vector<Value> binds;
    // Counts the table's rows within the range set, with no filter applied.
    std::string sql = "SELECT COUNT(*) FROM " + conn_.QuoteName(table_) + " WHERE " + BaseWhere(binds);
    StatementLease st = conn_.Acquire({Positional(conn_.session(), sql), {}});
    for (size_t i = 0; i < binds.size(); ++i) st->Bind(static_cast<int>(i), binds[i]);
    st->Run();
    return st->Step() ? st->ReadInt(0) : 0;
}

std::string Table::RecordText() const
{
    return page_.empty() ? std::string("no record") : "row id " + std::to_string(page_[pos_].rowid);
}

Bookmark Table::DoBookmark() const
{
    if (page_.empty()) return {};
    // A bookmark is the row's rowid; an empty page gives an invalid bookmark.
    return Bookmark{page_[pos_].rowid};
}

bool Table::DoGoto(const Bookmark& b)
{
    if (!b.valid()) return false;
    pageSize_ = 16;
    if (!Fetch("rowid=?", {Value::Int(b.id)}, false, 1)) return false;  // the page stays as it was
    Show(0);
    return true;
}

Bookmark Table::DoPost(bool inserting, const std::vector<bool>& modified)
{
    if (readOnly_) throw Error("Table " + table_ + " is read-only");
    std::vector<Value> binds;
    std::string sql;
    if (inserting) {
        std::string cols, qs;
        for (int i = 0; i < dataColumns_; ++i) {
            // Only non-NULL values are inserted, so omitted columns take their defaults and an
            // auto-increment column gets its value. A row with no values uses DEFAULT VALUES.
            if (row_[i].isNull()) continue;
            if (!cols.empty()) { cols += ','; qs += ','; }
            cols += conn_.QuoteName(fields_[i]->FieldName());
            qs += '?';
            binds.push_back(row_[i]);
        }
        sql = cols.empty() ? "INSERT INTO " + conn_.QuoteName(table_) + " DEFAULT VALUES"
                           : "INSERT INTO " + conn_.QuoteName(table_) + " (" + cols + ") VALUES (" + qs + ")";
        // The dialect's suffix lets InsertedRowid give the new row's id, which becomes the
        // returned bookmark.
        sql += conn_.session().InsertReturning();
    } else {
        std::string sets;
        for (int i = 0; i < dataColumns_; ++i) {
            // Only modified columns are written; with none modified no statement runs and the
            // current bookmark is returned.
            if (!modified[i]) continue;
            if (!sets.empty()) sets += ',';
            sets += conn_.QuoteName(fields_[i]->FieldName()) + "=?";
            binds.push_back(row_[i]);
        }
        if (sets.empty()) return DoBookmark();
        sql = "UPDATE " + conn_.QuoteName(table_) + " SET " + sets + " WHERE rowid=?";
        binds.push_back(Value::Int(page_[pos_].rowid));
    }
    try {
        StatementLease st = conn_.Acquire({Positional(conn_.session(), sql), {}});
        for (size_t i = 0; i < binds.size(); ++i) st->Bind(static_cast<int>(i), binds[i]);
        st->Run();
        return Bookmark{inserting ? st->InsertedRowid() : page_[pos_].rowid};
    } catch (const Error& e) {
        throw Error(std::string(inserting ? "Cannot add the record to " : "Cannot update the record of ") + table_ +
                        ": " + e.what(),
                    e);
    }
}

void Table::DoDelete()
{
    if (readOnly_) throw Error("Table " + table_ + " is read-only");
    try {
        StatementLease st =
            conn_.Acquire({"DELETE FROM " + conn_.QuoteName(table_) + " WHERE rowid=" + conn_.session().Marker(0), {}});
        st->Bind(0, Value::Int(page_[pos_].rowid));
        st->Run();
    } catch (const Error& e) {
        throw Error("Cannot delete the record of " + table_ + ": " + e.what(), e);
    }
}

bool Table::FindKey(const std::vector<Value>& key)
{
    CheckBrowseMode();
    std::vector<Value> k = NormalizedKey(key);
    if (k.empty()) throw Error("FindKey needs at least one key value");
    std::string where;
    std::vector<Value> binds;
    // Matches the leading key columns by equality, with IS NULL for NULL values, and reads one
    // row.
    for (size_t i = 0; i < k.size(); ++i) {
        if (i) where += " AND ";
        if (k[i].isNull()) where += conn_.QuoteName(keyCols_[i]) + " IS NULL";
        else { where += conn_.QuoteName(keyCols_[i]) + "=?"; binds.push_back(k[i]); }
    }
    // The page and position are kept, so a failed lookup leaves the cursor on the row it was on.
    std::vector<Row> keep = std::move(page_);
    size_t keepPos = pos_;
    // A lookup reads one row; a run that reads on from it fetches pages then.
    pageSize_ = 16;
    if (Fetch(where, binds, false, 1)) {
        Show(0);
        bool ok = true;
        if (filtered_ && filter_) {
            // Later rows of the same key may pass the filter.
            auto sameKey = [&] {
                for (size_t i = 0; i < k.size(); ++i)
                    if (!(row_[keyIdx_[i]] == k[i])) return false;
                return true;
            };
            Calc();
            // Under a filter, steps forward while rows keep the same key values, until one passes
            // the filter.
            while (ok && !filter_(*this)) {
                ok = DoNext() && sameKey();
                if (ok) Calc();
            }
        }
        if (ok) {
            SettleOnRecord(true, true);
            AfterMove();
            return true;
        }
    }
    page_ = std::move(keep);
    pos_ = keepPos;
    if (!page_.empty()) Show(pos_);
    return false;
}

void Table::FindNearest(const std::vector<Value>& key)
{
    CheckBrowseMode();
    std::vector<Value> k = NormalizedKey(key);
    std::vector<Value> binds;
    // Shows the first row whose key is at or after k; an empty key qualifies every row. When no
    // row qualifies or passes the filter, the cursor goes to the last row.
    std::string pred = KeyPredicate(k.size(), k, false, 0, Cmp::Ge, binds);
    pageSize_ = 32;
    bool found = Fetch(pred, binds, false, pageSize_);
    if (found) Show(0);
    while (found && filtered_ && filter_ && (Calc(), !filter_(*this))) found = DoNext();
    if (found) {
        SettleOnRecord(true, true);
        AfterMove();
    } else {
        Last();
    }
}

void Table::SetRange(const std::vector<Value>& low, const std::vector<Value>& high)
{
    CheckBrowseMode();
    // Bounds must have equal lengths; both are normalized like a lookup key, then the cursor moves
    // to the first row in range.
    if (low.size() != high.size()) throw Error("A range needs as many high values as low values");
    rangeLo_ = NormalizedKey(low);
    rangeHi_ = NormalizedKey(high);
    hasRange_ = true;
    First();
}

void Table::CancelRange()
{
    hasRange_ = false;
    rangeLo_.clear();
    rangeHi_.clear();
    if (Active()) First();
}

void Table::MasterChanged(Dataset& master)
{
    std::vector<Value> vals;
    for (auto& mf : masterFields_) vals.push_back(master.FieldByName(mf).AsValue());
    // The detail fields must be the leading index columns, in order and compared without case:
    // with index "EMP_NO;YEAR", a detail field of EMP_NO qualifies.
    for (size_t i = 0; i < detailFields_.size() && i < keyCols_.size(); ++i)
        if (!core::IEquals(detailFields_[i], keyCols_[i]))
            throw Error("Detail fields of " + table_ + " must lead its index");
    // The master's values become both ends of the range, so only matching rows are seen.
    SetRange(vals, vals);
}

bool Table::DoLocate(const std::vector<int>& cols, const std::vector<Value>& values, LocateOptions opt)
{
    // With a filter active, the search is left to the generic Dataset one.
    if (filtered_ && filter_) return Dataset::DoLocate(cols, values, opt);
    std::string where;
    std::vector<Value> binds;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Field& f = *fields_[cols[i]];
        std::string c = conn_.QuoteName(f.FieldName());
        if (i) where += " AND ";
        bool text = f.DataType() == FieldType::Text || f.DataType() == FieldType::Memo;
        if (text) {
            std::string want = values[i].isNull() ? std::string()
                                                  : std::string(core::RTrimBlanks(values[i].asString(FieldType::Memo)));
            // Text is compared right-trimmed. An empty text with no partial match becomes IS NULL,
            // as text columns store empty values as NULL.
            if (want.empty() && !opt.partialKey) { where += c + " IS NULL"; continue; }
            // substr counts characters, not bytes.
            std::string lhs = opt.partialKey ? "substr(" + c + ",1," + std::to_string(core::Utf8Length(want)) + ")" : c;
            if (opt.caseInsensitive) where += "UPPER(" + lhs + ")=UPPER(?)";
            else where += lhs + "=?";
            binds.push_back(Value::Text(want));
        } else {
            Value v = ToStorage(values[i], f.DataType(), f.Size());
            if (v.isNull()) where += c + " IS NULL";
            else { where += c + "=?"; binds.push_back(v); }
        }
    }
    pageSize_ = 32;
    // Reads one row in index order, so the first match by key is the one shown.
    if (!Fetch(where, binds, false, 1)) return false;
    Show(0);
    return true;
}

}  // namespace db
