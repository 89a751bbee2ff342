// A cursor over one table in the order of an index. Key lookups and ranges
// become indexed statements: a table is never read whole to find one key.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace db {

class Table : public Dataset {
public:
    explicit Table(Connection& c, std::string tableName = {});

    // The table, by bare name or file name ("EMPLOYEE.ADT"); may change while closed
    // (the CPF rate tables are switched by period).
    void SetTableName(std::string name);
    const std::string& TableName() const { return table_; }
    // Order by a named index of the table, or by a list of fields "A;B".
    void SetIndexName(std::string name);
    void SetIndexFieldNames(std::string fields);
    const std::vector<std::string>& IndexFields() const { return keyCols_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    // For a read-only cursor read forward through a read snapshot on the
    // server: each window of rows is asked for as the one before it comes, so
    // that the server finds the next rows while the caller works through
    // these. Elsewhere it changes nothing.
    void SetReadAhead(bool on) { readAhead_ = on; }

    // Exact lookup on the leading index fields; on failure the cursor stays put.
    bool FindKey(const std::vector<Value>& key);
    // Moves to the first record whose key is equal to or after the values
    // (the last record when none is).
    void FindNearest(const std::vector<Value>& key);
    // Restricts the cursor to keys between the two value lists (leading fields).
    void SetRange(const std::vector<Value>& low, const std::vector<Value>& high);
    void CancelRange();
    bool HasRange() const { return hasRange_; }

protected:
    std::vector<ColumnSpec> DoOpen() override;
    void DoClose() override;
    bool DoFirst() override;
    bool DoLast() override;
    bool DoNext() override;
    bool DoPrior() override;
    int64_t DoRecordCount() override;
    Bookmark DoBookmark() const override;
    bool DoGoto(const Bookmark& b) override;
    Bookmark DoPost(bool inserting, const std::vector<bool>& modified) override;
    void DoDelete() override;
    void MasterChanged(Dataset& master) override;
    bool DoLocate(const std::vector<int>& cols, const std::vector<Value>& values, LocateOptions opt) override;
    std::string RecordText() const override;

private:
    struct Row {
        int64_t rowid;
        std::vector<Value> values;
    };
    enum class Cmp { Gt, Ge, Lt, Le };

    void ResolveIndex();
    std::vector<Value> NormalizedKey(const std::vector<Value>& key) const;
    // Predicate comparing the leading key columns (and, with rowid, the row id) with values.
    std::string KeyPredicate(size_t ncols, const std::vector<Value>& vals, bool withRowid, int64_t rowid, Cmp cmp,
                             std::vector<Value>& binds) const;
    std::string BaseWhere(std::vector<Value>& binds) const;
    bool Fetch(const std::string& extraWhere, std::vector<Value> binds, bool descending, int limit);
    // The statement of a window of rows, run (or sent ahead), and the rows it
    // gives taken in as the page: false, and the page as it was, when there
    // are none.
    StatementLease RunFetch(const std::string& extraWhere, std::vector<Value> binds, bool descending, int limit,
                            bool ahead);
    bool TakeFetched(StatementLease st, bool descending);
    // The next window after the page, sent ahead (SetReadAhead), or nothing
    // when it cannot be.
    void SendNextWindow();
    // The rows after the page's last one (the page ends the window read), and
    // the size of the window after it: a run reading on gets bigger pages.
    std::string AfterPage(std::vector<Value>& binds) const;
    int NextPageSize() const { return std::min(pageSize_ * 2, 1024); }
    void Show(size_t pos);
    std::vector<Value> CurrentKey() const { return KeyAt(pos_); }
    std::vector<Value> KeyAt(size_t pos) const;

    std::string table_;
    std::string indexName_, indexFields_;
    std::vector<std::string> keyCols_;   // resolved index columns
    std::vector<int> keyIdx_;            // their positions among the fields
    std::string selectList_, orderAsc_, orderDesc_;
    bool readOnly_ = false;
    bool readAhead_ = false;
    // The window after the page, sent ahead, and its size; any other fetch
    // drops it.
    StatementLease ahead_;
    int aheadSize_ = 0;
    int autoIncCol_ = -1;

    bool hasRange_ = false;
    std::vector<Value> rangeLo_, rangeHi_;

    std::vector<Row> page_;
    size_t pos_ = 0;
    int pageSize_ = 32;
};

}  // namespace db
