// The dataset model the program's forms and runs are written against: a cursor
// with a current record, typed fields, edit states, events, filters, bookmarks
// and master/detail links. Table and Query are the two kinds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/value.h"

namespace db {

class Connection;
class Dataset;

class Field {
public:
    Field(Dataset* ds, int index, std::string name, FieldType type, int width, bool calculated)
        : ds_(ds), index_(index), name_(std::move(name)), type_(type), width_(width), calculated_(calculated) {}

    const std::string& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    int Size() const { return width_; }
    bool Calculated() const { return calculated_; }
    int Index() const { return index_; }

    bool IsNull() const;
    std::string AsString() const;
    std::string_view AsText() const;  // text without a copy; valid until the record moves
    int64_t AsInteger() const;
    double AsFloat() const;
    core::Currency AsCurrency() const;
    core::Date AsDate() const;
    bool AsBoolean() const;
    const std::string& AsBytes() const;  // blob contents
    const Value& AsValue() const;

    // Where the value comes from, for messages: the table and column it was
    // read from (empty when computed) and the current record's key.
    std::string Origin() const;

    // Setters need the dataset in edit or insert state (calculated fields: in OnCalcFields).
    void SetAsString(std::string_view v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsCurrency(core::Currency v);
    void SetAsDate(core::Date v);
    void SetAsBoolean(bool v);
    void SetAsBytes(std::string_view bytes);
    void SetValue(const Value& v);
    void Clear();
    void LoadFromFile(const std::string& path);  // blob from a file
    void SaveToFile(const std::string& path) const;

private:
    friend class Dataset;
    [[noreturn]] void FailRead(const std::exception& e) const;
    void Reset(const std::string& originTable, const std::string& originColumn);

    Dataset* ds_;
    int index_;
    std::string name_;
    FieldType type_;
    int width_;
    bool calculated_;
    std::string originTable_, originColumn_;
    // The last date this field parsed from text, and that text: a date read
    // again from the same text is not parsed again.
    mutable std::string dateText_;
    mutable core::Date date_;
};

// Field names are found without regard to case, with no copy of the name.
struct CaselessHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
};
struct CaselessEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

struct Bookmark {
    int64_t id = -1;  // row id (tables, live queries) or row number (queries)
    bool valid() const { return id >= 0; }
    bool operator==(const Bookmark&) const = default;
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;  // text values match as prefixes
};

class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields };
    using Event = std::function<void(Dataset&)>;

    explicit Dataset(Connection& c) : conn_(c) {}
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    Connection& connection() const { return conn_; }

    void Open();
    void Close();
    bool Active() const { return state_ != State::Inactive; }
    State GetState() const { return state_; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty();
    int64_t RecordCount();

    Field& FieldByName(std::string_view name);  // throws db::Error naming the field when absent
    Field* FindField(std::string_view name);
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int i) { return *fields_.at(i); }

    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    // Posts the pending edit; a post that fails cancels the edit and passes the failure on.
    void PostOrCancel();
    void Delete();
    void CheckBrowseMode();  // posts a pending edit
    void Refresh();

    Bookmark GetBookmark() const;
    void GotoBookmark(const Bookmark& b);
    bool BookmarkValid(const Bookmark& b);

    // Fields "A;B" with one value each; moves to the first match and returns true,
    // or stays put and returns false.
    bool Locate(std::string_view fields, const std::vector<Value>& values, LocateOptions opt = {});

    // Filter callback: records it rejects are skipped by every move.
    void SetOnFilterRecord(std::function<bool(Dataset&)> f);
    void SetFiltered(bool on);
    bool Filtered() const { return filtered_; }

    // Calculated fields: declared before Open, filled by OnCalcFields for each record.
    void AddCalculatedField(std::string name, FieldType type, int width = 0);

    // Master/detail: the detail follows the master's current record. Tables take
    // a range on their index; queries take the master fields as parameters.
    void SetMasterSource(Dataset* master, std::string masterFields, std::string detailFields = {});

    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Table and statement password hook (see Connection::SetPassword).
    void SetTablePassword(std::string password) { tablePassword_ = std::move(password); }

    Event BeforeOpen, AfterOpen, BeforeClose, BeforePost, AfterPost, OnNewRecord, AfterInsert, BeforeDelete,
        AfterDelete, AfterCancel, OnCalcFields, AfterScroll, BeforeEdit, AfterEdit;
    // Observers notified after every move and data change (grids, detail datasets).
    int AddObserver(std::function<void(Dataset&)> f);
    void RemoveObserver(int id);

    // For Field: the current record's values.
    const Value& CurrentValue(int index) const
    {
        if (index >= 0 && index < dataColumns_) {
            if (shown_) return shown_[index];
            if (lazy_ && loadedAt_[static_cast<size_t>(index)] != rowStamp_) LoadColumn(index);
        }
        return row_.at(static_cast<size_t>(index));
    }
    void SetCurrentValue(int index, const Value& v);

protected:
    friend class Field;
    struct ColumnSpec {
        std::string name;
        FieldType type;
        int width;
        std::string originTable = {}, originColumn = {};  // where a data column is read from
    };
    // What a kind provides. Row values are written into row_ (the data columns,
    // in column order); every move returns false when there is no such row.
    virtual std::vector<ColumnSpec> DoOpen() = 0;
    virtual void DoClose() = 0;
    virtual bool DoFirst() = 0;
    virtual bool DoLast() = 0;
    virtual bool DoNext() = 0;
    virtual bool DoPrior() = 0;
    virtual int64_t DoRecordCount() = 0;
    virtual Bookmark DoBookmark() const = 0;
    virtual bool DoGoto(const Bookmark& b) = 0;
    // Writes the edit buffer; returns the bookmark of the written row.
    virtual Bookmark DoPost(bool inserting, const std::vector<bool>& modified) = 0;
    virtual void DoDelete() = 0;
    virtual void MasterChanged(Dataset& master) = 0;
    virtual bool DoLocate(const std::vector<int>& cols, const std::vector<Value>& values, LocateOptions opt);
    // The current record by its table's key, for messages ("row EMP_NO 'E001'").
    std::string KeyText(const std::string& table) const;
    // The current record for messages when its table's key is not among the fields.
    virtual std::string RecordText() const { return "record " + std::to_string(GetBookmark().id + 1); }
    // A kind whose current record is still in the engine (a forward-only query
    // on its statement) reads a column into row_ when it is first asked for:
    // it marks the record with BeginLazyRow and reads column i here, then
    // marks it with ColumnLoaded.
    virtual void LoadColumn(int index) const;
    void BeginLazyRow()
    {
        shown_ = nullptr;
        lazy_ = true;
        ++rowStamp_;
    }
    void RowIsLoaded()
    {
        shown_ = nullptr;
        lazy_ = false;
    }
    // A kind that keeps the rows it has read (a query's read rows) shows the
    // current record's data columns from there, without a copy. The values
    // must stay where they are until the kind shows another record, calls
    // RowIsLoaded or BeginLazyRow, or LoadRow takes them over.
    void ShowRow(const Value* values)
    {
        shown_ = values;
        lazy_ = false;
    }
    void ColumnLoaded(int index) const { loadedAt_[static_cast<size_t>(index)] = rowStamp_; }
    bool ColumnIsLoaded(int index) const { return !lazy_ || loadedAt_[static_cast<size_t>(index)] == rowStamp_; }
    // Every column of the current record read into row_; the record no longer
    // needs the engine or the kind's read rows.
    void LoadRow();

    bool RowMatches(const std::vector<int>& cols, const std::vector<Value>& values, LocateOptions opt) const;
    void CheckActive() const;
    void RequireBrowse(const char* op) const;
    void SettleOnRecord(bool found, bool forward);
    void AfterMove();
    void Notify();
    void ResetRow();

    Connection& conn_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::unordered_map<std::string, int, CaselessHash, CaselessEqual> fieldIndex_;
    // current record: data columns then calculated fields (a lazy record's
    // columns are read into it on first ask, and a record shown from a kind's
    // read rows is not in it: read the record through CurrentValue)
    mutable std::vector<Value> row_;
    std::vector<Value> saved_;     // the record as it was before Edit
    std::vector<bool> modified_;
    int dataColumns_ = 0;
    State state_ = State::Inactive;
    bool eof_ = true, bof_ = true;
    bool hasRecord_ = false;
    Bookmark beforeInsert_;
    std::function<bool(Dataset&)> filter_;
    bool filtered_ = false;
    std::vector<ColumnSpec> calcSpecs_;
    Dataset* master_ = nullptr;
    int masterObserver_ = -1;
    std::vector<std::string> masterFields_, detailFields_;
    int disableCount_ = 0;
    std::string tablePassword_;
    std::vector<std::pair<int, std::function<void(Dataset&)>>> observers_;
    int nextObserver_ = 1;

    bool Accept();
    void Calc();
    void BuildFields(std::vector<ColumnSpec> cols);  // data columns from the kind, then the calculated ones
    // The fields for these data columns (and the calculated ones). A dataset
    // opened again on the same columns keeps its field objects, so that a
    // caller's references stay good and nothing is made again.
    void MakeFields(const std::vector<ColumnSpec>& cols);

private:
    void DetachMaster();
    bool lazy_ = false;  // the current record's columns are read on first ask
    const Value* shown_ = nullptr;  // the current record's data columns where the kind keeps them
    // Names asked for, by where their text lies: a run that asks for the same
    // literal on every row finds its field without hashing the name.
    struct NameSlot {
        const char* data = nullptr;
        size_t size = 0;
        int index = -1;
    };
    mutable NameSlot nameCache_[32];
    uint64_t rowStamp_ = 0;
    mutable std::vector<uint64_t> loadedAt_;  // the record (rowStamp_) each column was read for
};

}  // namespace db
