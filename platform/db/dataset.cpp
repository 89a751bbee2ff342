/*
 * Gives typed access to the cells of a dataset's current row and drives a cursor over rows
 * supplied by the Do* primitives (DoOpen, DoFirst, DoNext, DoPrior, DoLast, DoGoto, DoBookmark,
 * DoPost, DoDelete). A Field never holds a value; it reads and writes its slot through
 * CurrentValue and SetCurrentValue, converting with ToStorage, and a read that fails is rethrown
 * with the table, column and row key. Dataset moves through the states Inactive, Browse, Edit,
 * Insert and the transient CalcFields. Calculated columns follow the data columns and are refilled
 * by OnCalcFields on every settle. An optional filter is applied by skipping rejected rows, and
 * observers are notified after moves and changes, which is also how a detail dataset follows its
 * master.
 */
#include "platform/db/dataset.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"

namespace db {

// ---------------------------------------------------------------- Field

const Value& Field::AsValue() const { return ds_->CurrentValue(index_); }
bool Field::IsNull() const { return AsValue().isNull(); }
std::string Field::AsString() const
{
    const Value& v = AsValue();
    // A date held as text is parsed through AsDate and shown in display form, so stored text and
    // typed dates print the same way.
    if (type_ == FieldType::Date && v.kind == Value::Kind::Text) return AsDate().toDisplay();
    // FailRead always throws, adding where the value sits to the message.
    try { return v.asString(type_); } catch (const Error& e) { FailRead(e); }
}

std::string_view Field::AsText() const
{
    const Value& v = AsValue();
    if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Blob) {
        // Text and blobs are returned as a view into the stored value with no copy; date text is
        // left to the display conversion below.
        if (type_ != FieldType::Date) return v.s;
    }
    if (v.isNull()) return {};
    // The converted string lives in one buffer per thread, so the returned view is only good until
    // the next AsText call on that thread that reaches this line.
    thread_local std::string scratch;
    scratch = AsString();
    return scratch;
}

// A stored value that does not read as its column's type is an error that
// says where it is, so that the user can mend that one row.
int64_t Field::AsInteger() const
{
    try { return AsValue().asInteger(); } catch (const Error& e) { FailRead(e); }
}
double Field::AsFloat() const
{
    try { return AsValue().asFloat(); } catch (const Error& e) { FailRead(e); }
}
core::Currency Field::AsCurrency() const
{
    try { return AsValue().asCurrency(); } catch (const Error& e) { FailRead(e); }
}
core::Date Field::AsDate() const
{
    const Value& v = AsValue();
    const bool text = v.kind == Value::Kind::Text;
    // The last parsed text and its date are kept per field, so reading the same text again skips
    // parsing.
    if (text && !dateText_.empty() && v.s == dateText_) return date_;
    core::Date d;
    try { d = v.asDate(); } catch (const Error& e) { FailRead(e); }
    // Only text values are cached, since other kinds need no parsing.
    if (text) {
        dateText_ = v.s;
        date_ = d;
    }
    return d;
}
// Unlike the other readers, a failing boolean conversion is not wrapped with the field's origin.
bool Field::AsBoolean() const { return AsValue().asBoolean(); }

void Field::FailRead(const std::exception& e) const { throw Error(Origin() + ": " + e.what()); }

void Field::Reset(const std::string& originTable, const std::string& originColumn)
{
    originTable_ = originTable;
    originColumn_ = originColumn;
}

// FNV-1a, with ASCII lower case folded to upper before each byte, so names that differ only in
// case hash alike, as CaselessEqual requires; other bytes are hashed as they are.
size_t CaselessHash::operator()(std::string_view s) const noexcept
{
    size_t h = 14695981039346656037ull;
    for (char c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

bool CaselessEqual::operator()(std::string_view a, std::string_view b) const noexcept { return core::IEquals(a, b); }

std::string Field::Origin() const
{
    // The origin column falls back to the field name: with table "Orders" and no origin column, a
    // field "Qty" reads "Table Orders, column Qty, " followed by the row text.
    const std::string column = originColumn_.empty() ? name_ : originColumn_;
    std::string s = originTable_.empty() ? "Column " + column : "Table " + originTable_ + ", column " + column;
    return s + ", " + ds_->KeyText(originTable_);
}
const std::string& Field::AsBytes() const { return AsValue().s; }

// The value is converted to the column's type and width before storing; SetCurrentValue throws
// unless the state allows the write.
void Field::SetValue(const Value& v) { ds_->SetCurrentValue(index_, ToStorage(v, type_, width_)); }
void Field::SetAsString(std::string_view v)
{
    // Date text that parses in display form, after trailing blanks are trimmed, is stored as a
    // date; anything else falls through and is stored as text.
    if (type_ == FieldType::Date || type_ == FieldType::DateTime) {
        std::string_view t = core::RTrimBlanks(v);
        if (auto d = core::Date::ParseDisplay(t)) { SetAsDate(*d); return; }
    }
    SetValue(Value::Text(v));
}
void Field::SetAsInteger(int64_t v) { SetValue(Value::Int(v)); }
void Field::SetAsFloat(double v) { SetValue(Value::Real(v)); }
void Field::SetAsCurrency(core::Currency v) { SetValue(Value::Money(v)); }
void Field::SetAsDate(core::Date v) { SetValue(Value::OfDate(v)); }
void Field::SetAsBoolean(bool v) { SetValue(Value::Bool(v)); }
void Field::SetAsBytes(std::string_view bytes) { SetValue(Value::Blob(bytes)); }
// Null is stored without conversion.
void Field::Clear() { ds_->SetCurrentValue(index_, Value::Null()); }

void Field::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot open file " + path);
    // The whole file is read into memory as one string.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetAsBytes(data);
}

void Field::SaveToFile(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Cannot create file " + path);
    const std::string& b = AsBytes();
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    // The stream state is checked again because the write itself can fail after the open
    // succeeded.
    if (!out) throw Error("Cannot write file " + path);
}

// ---------------------------------------------------------------- Dataset

std::string Dataset::KeyText(const std::string& table) const
{
    // Builds "row K1 'v1', K2 'v2'" from the table's key columns; if any key column is not among
    // the fields, or the table has no keys, the generic record text is used instead.
    if (!table.empty() && hasRecord_) {
        std::string s;
        const std::vector<std::string>& keys = conn_.KeyColumns(table);
        for (const std::string& k : keys) {
            auto it = fieldIndex_.find(std::string_view(k));
            if (it == fieldIndex_.end()) { s.clear(); break; }
            s += (s.empty() ? "row " : ", ") + k + " '" + CurrentValue(it->second).asString(FieldType::Memo) + "'";
        }
        if (!s.empty()) return s;
    }
    return RecordText();
}

Dataset::~Dataset() { DetachMaster(); }

void Dataset::DetachMaster()
{
    // An observer id of -1 means none was registered.
    if (master_ && masterObserver_ >= 0) master_->RemoveObserver(masterObserver_);
    master_ = nullptr;
    masterObserver_ = -1;
}

void Dataset::CheckActive() const
{
    if (state_ == State::Inactive) throw Error("Cannot perform this operation on a closed dataset");
}

void Dataset::RequireBrowse(const char* op) const
{
    CheckActive();
    if (state_ == State::Edit || state_ == State::Insert)
        throw Error(std::string("Cannot ") + op + " while a record is being edited");
}

void Dataset::Open()
{
    // Opening an open dataset does nothing; the state is set to Browse before the first move so
    // the filter and calculated fields run in an active dataset.
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    BuildFields(DoOpen());
    state_ = State::Browse;
    bool found = DoFirst();
    while (found && !Accept()) found = DoNext();
    SettleOnRecord(found, true);
    // The first accepted record leaves the cursor at the beginning, so bof stays true even when a
    // record was found.
    bof_ = true;
    if (AfterOpen) AfterOpen(*this);
    Notify();
}

void Dataset::BuildFields(std::vector<ColumnSpec> cols) { MakeFields(cols); }

void Dataset::MakeFields(const std::vector<ColumnSpec>& data)
{
    const size_t n = data.size() + calcSpecs_.size();
    auto columnAt = [&](size_t i) -> const ColumnSpec& { return i < data.size() ? data[i] : calcSpecs_[i - data.size()]; };
    // When the column layout is unchanged the existing Field objects are kept, so Field pointers
    // callers hold stay valid across Refresh.
    bool same = fields_.size() == n && dataColumns_ == static_cast<int>(data.size());
    for (size_t i = 0; same && i < n; ++i) {
        const Field& f = *fields_[i];
        const ColumnSpec& c = columnAt(i);
        same = f.name_ == c.name && f.type_ == c.type && f.width_ == c.width && f.originTable_ == c.originTable &&
               f.originColumn_ == c.originColumn;
    }
    if (!same) {
        fields_.clear();
        fieldIndex_.clear();
        // Cached name lookups store indices, so they are dropped whenever the fields are rebuilt.
        for (NameSlot& slot : nameCache_) slot = NameSlot{};
        dataColumns_ = static_cast<int>(data.size());
        for (size_t i = 0; i < n; ++i) {
            const ColumnSpec& c = columnAt(i);
            const bool calc = i >= data.size();
            fields_.push_back(std::make_unique<Field>(this, static_cast<int>(i), c.name, c.type, c.width, calc));
            fields_.back()->Reset(c.originTable, c.originColumn);
            // Names are matched without case, so "id" and "ID" share one entry and the lower index
            // keeps it.
            fieldIndex_.emplace(c.name, static_cast<int>(i));  // first of equal names wins
        }
    }
    row_.assign(n, Value{});
    shown_ = nullptr;
    lazy_ = false;
    loadedAt_.assign(n, 0);
}

// The base dataset has nothing to load lazily; this hook lets a subclass fetch one column on
// demand.
void Dataset::LoadColumn(int) const {}

void Dataset::LoadRow()
{
    // A row shown from outside storage is copied into row_ first, then any column whose load stamp
    // is not the current row's stamp is loaded, so Edit and Append snapshot a complete row.
    if (shown_) {
        for (int i = 0; i < dataColumns_; ++i) row_[static_cast<size_t>(i)] = shown_[i];
        shown_ = nullptr;
    }
    if (!lazy_) return;
    for (int i = 0; i < dataColumns_; ++i)
        if (loadedAt_[static_cast<size_t>(i)] != rowStamp_) LoadColumn(i);
    lazy_ = false;
}

void Dataset::Close()
{
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    DoClose();
    state_ = State::Inactive;
    hasRecord_ = false;
    eof_ = bof_ = true;
}

void Dataset::ResetRow()
{
    shown_ = nullptr;
    lazy_ = false;
    for (auto& v : row_) v = Value{};
}

bool Dataset::Accept()
{
    // Calculated fields are filled before the filter runs so the filter can read them.
    if (!filtered_ || !filter_) return true;
    Calc();
    return filter_(*this);
}

void Dataset::Calc()
{
    if (calcSpecs_.empty() || !OnCalcFields) return;
    // Calculated columns are blanked first so values from the previous row never survive a
    // callback that skips them; the CalcFields state lets only those columns be written and is
    // restored even if the callback throws.
    for (size_t i = dataColumns_; i < row_.size(); ++i) row_[i] = Value{};
    State keep = state_;
    state_ = State::CalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        state_ = keep;
        throw;
    }
    state_ = keep;
}

void Dataset::SettleOnRecord(bool found, bool forward)
{
    hasRecord_ = found;
    if (found) {
        Calc();
        eof_ = bof_ = false;
    } else {
        ResetRow();
        eof_ = bof_ = true;
    }
    (void)forward;
}

void Dataset::AfterMove()
{
    if (AfterScroll) AfterScroll(*this);
    Notify();
}

void Dataset::Notify()
{
    if (disableCount_ > 0 || observers_.empty()) return;
    // Observers run from a copy, so one that removes itself or another does not disturb the loop.
    auto obs = observers_;  // an observer may remove itself
    for (auto& [id, f] : obs) f(*this);
}

void Dataset::EnableControls()
{
    // Notification resumes only when the count drops back to zero; calls beyond matching
    // DisableControls are ignored.
    if (disableCount_ > 0 && --disableCount_ == 0) Notify();
}

int Dataset::AddObserver(std::function<void(Dataset&)> f)
{
    observers_.emplace_back(nextObserver_, std::move(f));
    // Ids increase and are never reused, so removing an old id cannot remove a newer observer.
    return nextObserver_++;
}

void Dataset::RemoveObserver(int id)
{
    std::erase_if(observers_, [id](auto& p) { return p.first == id; });
}

void Dataset::First()
{
    RequireBrowse("move");
    bool found = DoFirst();
    while (found && !Accept()) found = DoNext();
    SettleOnRecord(found, true);
    // As in Open, landing on the first record keeps bof true.
    bof_ = true;
    AfterMove();
}

void Dataset::Last()
{
    RequireBrowse("move");
    bool found = DoLast();
    while (found && !Accept()) found = DoPrior();
    SettleOnRecord(found, false);
    // Landing on the last accepted record sets eof even though a record is current.
    eof_ = true;
    AfterMove();
}

void Dataset::Next()
{
    RequireBrowse("move");
    // With no current record only eof is set; no scroll event or notification follows.
    if (!hasRecord_) { eof_ = true; return; }
    // The position is saved because the scan past the last accepted row moves the cursor; it
    // returns here and no scroll event fires.
    Bookmark here = DoBookmark();
    bool found = DoNext();
    while (found && !Accept()) found = DoNext();
    if (found) {
        Calc();
        eof_ = bof_ = false;
        AfterMove();
    } else {
        DoGoto(here);  // stay on the last record
        Calc();
        eof_ = true;
    }
}

void Dataset::Prior()
{
    RequireBrowse("move");
    if (!hasRecord_) { bof_ = true; return; }
    Bookmark here = DoBookmark();
    bool found = DoPrior();
    while (found && !Accept()) found = DoPrior();
    if (found) {
        Calc();
        eof_ = bof_ = false;
        AfterMove();
    } else {
        DoGoto(here);
        Calc();
        bof_ = true;
    }
}

bool Dataset::IsEmpty()
{
    CheckActive();
    // A record being inserted counts as content even before it is posted.
    return !hasRecord_ && state_ != State::Insert;
}

int64_t Dataset::RecordCount()
{
    CheckActive();
    // With a filter the count is a full scan that calls Accept, and so OnCalcFields, on every row,
    // then returns to the saved position.
    if (!filtered_ || !filter_) return DoRecordCount();
    Bookmark here = hasRecord_ ? DoBookmark() : Bookmark{};
    int64_t n = 0;
    for (bool f = DoFirst(); f; f = DoNext())
        if (Accept()) ++n;
    if (here.valid()) DoGoto(here);
    // The scan overwrote the calculated columns, so they are recomputed for the current record.
    if (hasRecord_) Calc();
    return n;
}

Field* Dataset::FindField(std::string_view name)
{
    name = core::RTrimBlanks(name);
    // A hit is a name at the same place, of the same length, that names the
    // same field: what the index would find for it.
    NameSlot& slot = nameCache_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % std::size(nameCache_)];
    if (slot.data == name.data() && slot.size == name.size() && slot.index >= 0 &&
        static_cast<size_t>(slot.index) < fields_.size() && core::IEquals(fields_[slot.index]->name_, name))
        return fields_[slot.index].get();
    auto it = fieldIndex_.find(name);
    if (it == fieldIndex_.end()) return nullptr;
    slot = NameSlot{name.data(), name.size(), it->second};
    return fields_[it->second].get();
}

Field& Dataset::FieldByName(std::string_view name)
{
    if (Field* f = FindField(name)) return *f;
    // A closed dataset has no fields, so the message says why the name was not found.
    if (!Active()) throw Error("Field '" + std::string(name) + "' not found: the dataset is closed");
    throw Error("Field '" + std::string(name) + "' not found");
}

void Dataset::SetCurrentValue(int index, const Value& v)
{
    bool calc = index >= dataColumns_;
    // Calculated columns may be written while calculating, editing or inserting; data columns only
    // while editing or inserting.
    if (calc ? (state_ != State::CalcFields && state_ != State::Edit && state_ != State::Insert)
             : (state_ != State::Edit && state_ != State::Insert))
        throw Error("Dataset not in edit or insert mode");
    row_.at(index) = v;
    // Only data columns are flagged, so DoPost sees just the changed stored columns.
    if (!calc) modified_.at(index) = true;
}

void Dataset::Edit()
{
    CheckActive();
    // Edit on a record already being edited does nothing, and with no current record it starts an
    // insert instead.
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (!hasRecord_) { Append(); return; }
    if (BeforeEdit) BeforeEdit(*this);
    // The full row is loaded before the snapshot, so Cancel can restore every column.
    LoadRow();
    saved_ = row_;
    modified_.assign(row_.size(), false);
    state_ = State::Edit;
    if (AfterEdit) AfterEdit(*this);
}

void Dataset::Append()
{
    CheckActive();
    // A pending edit is posted before the new row starts.
    CheckBrowseMode();
    // The current position is kept so Cancel can return to it.
    beforeInsert_ = hasRecord_ ? DoBookmark() : Bookmark{};
    LoadRow();
    saved_ = row_;
    ResetRow();
    modified_.assign(row_.size(), false);
    state_ = State::Insert;
    if (OnNewRecord) OnNewRecord(*this);
    if (AfterInsert) AfterInsert(*this);
}

void Dataset::Insert() { Append(); }  // rows take their place by key, so both are the same here

void Dataset::Post()
{
    CheckActive();
    if (state_ != State::Edit && state_ != State::Insert) return;
    if (BeforePost) BeforePost(*this);  // a refusal throws and leaves the record in edit
    bool inserting = state_ == State::Insert;
    // DoPost returns a bookmark of the written row, and the cursor moves there so stored and
    // calculated values are reread; this move does not consult the filter.
    Bookmark b = DoPost(inserting, modified_);
    state_ = State::Browse;
    bool found = DoGoto(b);
    SettleOnRecord(found, true);
    if (AfterPost) AfterPost(*this);
    Notify();
}

void Dataset::PostOrCancel()
{
    try {
        // If Post throws, the pending changes are discarded and the error still reaches the
        // caller.
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

void Dataset::Cancel()
{
    CheckActive();
    if (state_ == State::Edit) {
        // Cancelling an edit restores the snapshot without moving the cursor.
        row_ = saved_;
        state_ = State::Browse;
    } else if (state_ == State::Insert) {
        state_ = State::Browse;
        // A cancelled insert returns to where it began, else to the first accepted record.
        bool found = beforeInsert_.valid() && DoGoto(beforeInsert_);
        if (!found) {
            found = DoFirst();
            while (found && !Accept()) found = DoNext();
        }
        SettleOnRecord(found, true);
    } else {
        return;
    }
    if (AfterCancel) AfterCancel(*this);
    Notify();
}

void Dataset::CheckBrowseMode()
{
    CheckActive();
    if (state_ == State::Edit || state_ == State::Insert) Post();
}

void Dataset::Delete()
{
    CheckActive();
    // Deleting during an insert only drops the new row; posting nothing.
    if (state_ == State::Insert) { Cancel(); return; }
    if (state_ == State::Edit) Cancel();
    if (!hasRecord_) throw Error("Cannot delete from an empty dataset");
    if (BeforeDelete) BeforeDelete(*this);
    Bookmark gone = DoBookmark();
    DoDelete();
    // Settle on the record that followed, else the one before.
    (void)gone;
    // After the delete the cursor settles on the next accepted record, or failing that the last
    // accepted one.
    bool found = DoNext();
    while (found && !Accept()) found = DoNext();
    if (!found) {
        found = DoLast();
        while (found && !Accept()) found = DoPrior();
    }
    SettleOnRecord(found, true);
    if (AfterDelete) AfterDelete(*this);
    Notify();
}

void Dataset::Refresh()
{
    RequireBrowse("refresh");
    // The dataset is reopened and the old position sought by bookmark; fields are kept when the
    // layout is the same.
    Bookmark here = hasRecord_ ? DoBookmark() : Bookmark{};
    DoClose();
    BuildFields(DoOpen());
    bool found = here.valid() && DoGoto(here);
    if (!found) {
        found = DoFirst();
        while (found && !Accept()) found = DoNext();
    }
    SettleOnRecord(found, true);
    Notify();
}

Bookmark Dataset::GetBookmark() const
{
    CheckActive();
    return hasRecord_ ? DoBookmark() : Bookmark{};
}

void Dataset::GotoBookmark(const Bookmark& b)
{
    RequireBrowse("move");
    if (!b.valid() || !DoGoto(b)) throw Error("Record not found");
    // The target record is taken as found without consulting the filter.
    SettleOnRecord(true, true);
    AfterMove();
}

bool Dataset::BookmarkValid(const Bookmark& b)
{
    if (!Active() || !b.valid()) return false;
    // The cursor is moved to test the bookmark and then returned, with no recalculation or
    // notification.
    Bookmark here = hasRecord_ ? DoBookmark() : Bookmark{};
    bool ok = DoGoto(b);
    if (here.valid()) DoGoto(here);
    return ok;
}

bool Dataset::RowMatches(const std::vector<int>& cols, const std::vector<Value>& values, LocateOptions opt) const
{
    for (size_t k = 0; k < cols.size(); ++k) {
        const Field& f = *fields_[cols[k]];
        const Value& want = values[k];
        // The wanted value is converted to the column's storage form so non-text values compare as
        // stored.
        Value stored = ToStorage(want, f.DataType(), 0);
        const Value& have = CurrentValue(cols[k]);
        // Text compares after trimming trailing blanks from the wanted value; with partialKey "SM"
        // matches "SMITH", and case folds when asked.
        if (stored.kind == Value::Kind::Text || f.DataType() == FieldType::Text || f.DataType() == FieldType::Memo) {
            std::string a = have.asString(FieldType::Memo);
            std::string b = want.isNull() ? std::string() : std::string(core::RTrimBlanks(want.asString(FieldType::Memo)));
            if (opt.caseInsensitive) { a = core::Upper(a); b = core::Upper(b); }
            if (opt.partialKey ? a.compare(0, b.size(), b) != 0 : a != b) return false;
        } else if (!(have == stored)) {
            return false;
        }
    }
    return true;
}

bool Dataset::DoLocate(const std::vector<int>& cols, const std::vector<Value>& values, LocateOptions opt)
{
    // A linear scan from the first row, skipping rows the filter rejects.
    for (bool f = DoFirst(); f; f = DoNext()) {
        if (!Accept()) continue;
        if (RowMatches(cols, values, opt)) return true;
    }
    return false;
}

bool Dataset::Locate(std::string_view fields, const std::vector<Value>& values, LocateOptions opt)
{
    CheckBrowseMode();
    std::vector<int> cols;
    // An unknown field name throws from FieldByName before any move.
    for (auto& name : SplitKeyFields(fields)) cols.push_back(FieldByName(name).Index());
    if (cols.size() != values.size()) throw Error("Locate needs one value for each field");
    Bookmark here = hasRecord_ ? DoBookmark() : Bookmark{};
    if (DoLocate(cols, values, opt)) {
        SettleOnRecord(true, true);
        AfterMove();
        return true;
    }
    // On a miss the cursor returns to the saved position with no scroll event.
    if (here.valid()) DoGoto(here);
    if (hasRecord_) Calc();
    return false;
}

void Dataset::SetOnFilterRecord(std::function<bool(Dataset&)> f) { filter_ = std::move(f); }

void Dataset::SetFiltered(bool on)
{
    if (filtered_ == on) return;
    filtered_ = on;
    // The change only moves the cursor in Browse; during an edit it applies from the next move.
    if (Active() && state_ == State::Browse) {
        bool found = DoFirst();
        while (found && !Accept()) found = DoNext();
        SettleOnRecord(found, true);
        Notify();
    }
}

void Dataset::AddCalculatedField(std::string name, FieldType type, int width)
{
    // Calculated columns are laid out when fields are built on open, so they cannot be added
    // later.
    if (Active()) throw Error("Calculated fields are added before the dataset is opened");
    calcSpecs_.push_back(ColumnSpec{std::move(name), type, width});
}

void Dataset::SetMasterSource(Dataset* master, std::string masterFields, std::string detailFields)
{
    DetachMaster();
    master_ = master;
    masterFields_ = SplitKeyFields(masterFields);
    // With no detail fields given, the detail matches on the master's field names.
    detailFields_ = detailFields.empty() ? masterFields_ : SplitKeyFields(detailFields);
    if (master_)
        masterObserver_ = master_->AddObserver([this](Dataset& m) {
            // The observer captures this, so the destructor detaches it; changes are ignored while
            // the detail is closed.
            if (Active()) MasterChanged(m);
        });
}

}  // namespace db
