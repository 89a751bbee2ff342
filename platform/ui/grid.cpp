#include "platform/ui/grid.h"

#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <utility>

#include "platform/db/error.h"
#include "platform/ui/dialogs.h"

namespace ui {

namespace {

QString NumberText(const db::Field& f, int decimals)
{
    if (f.IsNull()) return {};
    if (f.DataType() == db::FieldType::Currency) {
        // Exact: a money column is never shown through a double.
        int64_t raw = f.AsCurrency().rounded(std::min(decimals, 4)).raw();
        bool negative = raw < 0;
        uint64_t a = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
        QString s = QString::number(a / 10000);
        if (decimals > 0) {
            QString frac = QString::number(a % 10000).rightJustified(4, QLatin1Char('0'));
            s += QLatin1Char('.') + frac.left(decimals).leftJustified(decimals, QLatin1Char('0'));
        }
        return negative && a != 0 ? QLatin1Char('-') + s : s;
    }
    return QString::number(f.AsFloat(), 'f', decimals);
}

bool IsNumberType(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::AutoInc || t == db::FieldType::Float ||
           t == db::FieldType::Currency;
}

void ReportError(const std::exception& e) { CurrentDialogs().Error(QString::fromStdString(e.what())); }

}  // namespace

// Walking the cursor to read rows must not look like the user moving it: the
// controls are disabled (no observers), the scroll event is held back, and the
// cursor goes back to its record with its Eof/Bof flags.
struct DatasetModel::Walker {
    DatasetModel& m;
    db::Dataset& ds;
    db::Dataset::Event afterScroll;
    db::Bookmark here;
    bool wasEof, wasBof;

    explicit Walker(DatasetModel& model)
        : m(model), ds(*model.ds_), here(ds.GetBookmark()), wasEof(ds.Eof()), wasBof(ds.Bof())
    {
        m.walking_ = true;
        ds.DisableControls();
        afterScroll = std::exchange(ds.AfterScroll, nullptr);
    }
    ~Walker()
    {
        try {
            if (here.valid()) {
                ds.GotoBookmark(here);
                if (wasEof) ds.Next();   // on the last record: stays and sets Eof
                if (wasBof) ds.Prior();  // on the first: stays and sets Bof
            }
        } catch (...) {
            // The record went away meanwhile; the cursor stays where the walk left it.
        }
        ds.AfterScroll = std::move(afterScroll);
        ds.EnableControls();  // notifies the other observers; ours is still muted
        m.walking_ = false;
    }
};

// Owned by the observer the dataset keeps: when the dataset is destroyed with
// the model still attached, the model lets go of it.
struct DatasetModel::Link {
    DatasetModel* model;
    ~Link()
    {
        if (model) model->DatasetGone();
    }
};

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

DatasetModel::~DatasetModel() { Detach(); }

void DatasetModel::Detach()
{
    if (auto link = link_.lock()) link->model = nullptr;
    if (ds_ && observer_ >= 0) ds_->RemoveObserver(observer_);
    link_.reset();
    ds_ = nullptr;
    observer_ = -1;
}

void DatasetModel::DatasetGone()
{
    ds_ = nullptr;
    observer_ = -1;
    ReplaceRows({}, true);
}

void DatasetModel::SetDataset(db::Dataset* ds)
{
    Detach();
    ds_ = ds;
    if (ds_) {
        std::shared_ptr<Link> link(new Link{this});
        link_ = link;
        observer_ = ds_->AddObserver([link](db::Dataset&) {
            if (link->model) link->model->OnNotify();
        });
    }
    Reload();
}

void DatasetModel::SetColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    fieldIdx_.clear();
    numeric_.clear();
    endResetModel();
    Reload();
}

bool DatasetModel::CanWalk() const
{
    return ds_ && !walking_ && ds_->Active() && ds_->GetState() == db::Dataset::State::Browse &&
           !ds_->ControlsDisabled();
}

void DatasetModel::ResolveFields()
{
    // By position: a reopened dataset has new field objects. A missing field throws here.
    fieldIdx_.clear();
    numeric_.clear();
    for (const auto& c : columns_) {
        const db::Field& f = ds_->FieldByName(c.field);
        fieldIdx_.push_back(f.Index());
        numeric_.push_back(IsNumberType(f.DataType()));
    }
}

std::vector<QString> DatasetModel::CurrentCells()
{
    std::vector<QString> cells;
    cells.reserve(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
        const db::Field& f = ds_->Fields(fieldIdx_[i]);
        // A stored value that does not read as its type (a date of 30 February,
        // an amount beyond range) is shown blank: a list only shows it, and a
        // run that computes with it names the row.
        try {
            if (columns_[i].decimals >= 0 && numeric_[i]) cells.push_back(NumberText(f, columns_[i].decimals));
            else cells.push_back(QString::fromStdString(f.AsString()));
        } catch (const db::Error&) {
            cells.push_back(QString());
        }
    }
    return cells;
}

void DatasetModel::ReadRows(std::vector<Row>& out, bool fromStart, size_t atLeast, db::Bookmark until, bool& complete)
{
    complete = false;
    ResolveFields();
    Walker w(*this);
    if (fromStart) {
        ds_->First();
        if (ds_->Eof()) { complete = true; return; }
    } else {
        ds_->GotoBookmark(out.back().bm);
        ds_->Next();
        if (ds_->Eof()) { complete = true; return; }
    }
    bool found = !until.valid();
    for (;;) {
        Row r{ds_->GetBookmark(), CurrentCells()};
        if (!found && r.bm == until) found = true;
        out.push_back(std::move(r));
        if (out.size() >= atLeast && found) return;
        ds_->Next();
        if (ds_->Eof()) { complete = true; return; }
    }
}

void DatasetModel::RebuildIndex()
{
    rowOf_.clear();
    rowOf_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) rowOf_.emplace(rows_[i].bm.id, static_cast<int>(i));
}

void DatasetModel::RememberCount()
{
    // A filtered count walks every row; the check after notifications skips it there.
    knownCount_ = ds_ && ds_->Active() && !ds_->Filtered() ? ds_->RecordCount() : -1;
}

void DatasetModel::ReplaceRows(std::vector<Row> rows, bool complete)
{
    beginResetModel();
    rows_ = std::move(rows);
    complete_ = complete;
    RebuildIndex();
    current_ = -1;
    endResetModel();
    dirty_ = false;
    RememberCount();
    if (ds_ && ds_->Active()) SetCurrent(RowOf(ds_->GetBookmark()));
    emit reloaded();
}

void DatasetModel::Reload()
{
    if (!ds_ || !ds_->Active()) {
        ReplaceRows({}, true);
        return;
    }
    if (!CanWalk()) {
        dirty_ = true;
        return;
    }
    std::vector<Row> rows;
    bool complete = false;
    ReadRows(rows, true, chunk_, ds_->GetBookmark(), complete);
    ReplaceRows(std::move(rows), complete);
}

void DatasetModel::Refresh()
{
    if (!ds_ || !ds_->Active()) {
        if (!rows_.empty()) ReplaceRows({}, true);
        return;
    }
    if (!CanWalk()) {
        dirty_ = true;
        return;
    }
    std::vector<Row> fresh;
    bool complete = false;
    ReadRows(fresh, true, std::max(rows_.size(), chunk_), ds_->GetBookmark(), complete);
    bool samePrefix = fresh.size() >= rows_.size() &&
                      std::equal(rows_.begin(), rows_.end(), fresh.begin(),
                                 [](const Row& a, const Row& b) { return a.bm == b.bm; });
    if (!samePrefix) {
        ReplaceRows(std::move(fresh), complete);
        return;
    }
    // Same rows in the same order: show changed cells and any rows after them,
    // keeping the view's scroll position and marks.
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].cells != fresh[i].cells) {
            rows_[i].cells = std::move(fresh[i].cells);
            emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), columnCount() - 1));
        }
    }
    if (fresh.size() > rows_.size()) {
        int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, static_cast<int>(fresh.size()) - 1);
        for (size_t i = rows_.size(); i < fresh.size(); ++i) {
            rowOf_.emplace(fresh[i].bm.id, static_cast<int>(i));
            rows_.push_back(std::move(fresh[i]));
        }
        endInsertRows();
    }
    complete_ = complete;
    dirty_ = false;
    RememberCount();
    SetCurrent(RowOf(ds_->GetBookmark()));
}

void DatasetModel::ReadMore(size_t atLeast, db::Bookmark until)
{
    if (complete_ || !CanWalk()) return;
    std::vector<Row> more;
    bool complete = false;
    if (rows_.empty()) {
        ReadRows(more, true, atLeast, until, complete);
    } else {
        // Continue after the last row read: the walk starts from a copy of it.
        more.push_back(rows_.back());
        try {
            ReadRows(more, false, atLeast + 1, until, complete);
        } catch (const std::exception&) {
            // The last row read is gone: read everything again.
            dirty_ = true;
            Refresh();
            return;
        }
        more.erase(more.begin());
    }
    complete_ = complete;
    if (more.empty()) return;
    int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    for (auto& r : more) {
        rowOf_.emplace(r.bm.id, static_cast<int>(rows_.size()));
        rows_.push_back(std::move(r));
    }
    endInsertRows();
}

void DatasetModel::FetchAll()
{
    while (!complete_ && CanWalk()) ReadMore(chunk_ * 8, {});
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !complete_ && CanWalk();
}

void DatasetModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid()) ReadMore(chunk_, {});
}

int DatasetModel::RowOf(const db::Bookmark& b) const
{
    if (!b.valid()) return -1;
    auto it = rowOf_.find(b.id);
    return it == rowOf_.end() ? -1 : it->second;
}

db::Bookmark DatasetModel::BookmarkAt(int row) const
{
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].bm : db::Bookmark{};
}

QString DatasetModel::Text(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= static_cast<int>(columns_.size()))
        return {};
    return rows_[row].cells[column];
}

void DatasetModel::SetCurrent(int row)
{
    if (row == current_) return;
    current_ = row;
    emit currentRowChanged(row);
}

void DatasetModel::ScheduleCheck()
{
    if (checkPending_) return;
    checkPending_ = true;
    // Many notifications in one go (a run stepping the cursor) collapse into one check.
    QTimer::singleShot(0, this, [this] { CheckNow(); });
}

void DatasetModel::CheckNow()
{
    checkPending_ = false;
    if (!ds_ || walking_) return;
    if (!ds_->Active()) {
        if (!rows_.empty()) ReplaceRows({}, true);
        return;
    }
    // In an edit, or inside someone's walk: the notification that ends it checks again.
    if (!CanWalk()) return;
    if (!dirty_ && knownCount_ >= 0 && ds_->RecordCount() != knownCount_) dirty_ = true;
    if (dirty_) Refresh();
}

void DatasetModel::ShowCurrentEdit()
{
    if (!ds_ || walking_ || !ds_->Active() || ds_->GetState() != db::Dataset::State::Edit) return;
    const int row = RowOf(ds_->GetBookmark());
    if (row < 0) return;
    ResolveFields();
    std::vector<QString> cells = CurrentCells();
    if (cells == rows_[row].cells) return;
    // Only the cells that changed: an editor open on another cell of the row keeps what is typed in it.
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(cells.size()); ++i)
        if (cells[i] != rows_[row].cells[i]) {
            if (first < 0) first = i;
            last = i;
        }
    // The post or cancel that ends the edit shows the stored values again.
    rows_[row].cells = std::move(cells);
    emit dataChanged(index(row, first), index(row, last));
}

// Runs after every move and data change of the dataset, so it does only what
// the current record needs; anything wider waits for CheckNow.
void DatasetModel::OnNotify()
{
    if (walking_) return;
    if (!ds_->Active()) {
        ScheduleCheck();
        return;
    }
    if (ds_->GetState() != db::Dataset::State::Browse) return;
    ScheduleCheck();
    db::Bookmark bm = ds_->GetBookmark();
    if (!bm.valid()) {
        if (!rows_.empty()) dirty_ = true;
        SetCurrent(-1);
        return;
    }
    ResolveFields();
    int row = RowOf(bm);
    if (row < 0 && !complete_) {
        ReadMore(chunk_, bm);
        row = RowOf(bm);
    }
    if (row < 0) {
        // A record never read although all were: inserted, or the dataset was reopened.
        dirty_ = true;
        // Not under an editor writing its cell: the check reads them after it closed.
        if (!committing_) Refresh();
        return;
    }
    std::vector<QString> cells = CurrentCells();
    if (cells != rows_[row].cells) {
        rows_[row].cells = std::move(cells);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        // A posted change may move the row in the order, or come from a reopen.
        dirty_ = true;
    }
    SetCurrent(row);
}

bool DatasetModel::MoveTo(int row)
{
    if (!ds_ || row < 0 || row >= static_cast<int>(rows_.size())) return false;
    try {
        ds_->CheckBrowseMode();
        if (ds_->GetBookmark() != rows_[row].bm) ds_->GotoBookmark(rows_[row].bm);
        else SetCurrent(row);
        return true;
    } catch (const std::exception& e) {
        dirty_ = true;
        ScheduleCheck();
        ReportError(e);
        return false;
    }
}

bool DatasetModel::SetCellText(int row, int column, const QString& text)
{
    if (!ds_ || column < 0 || column >= static_cast<int>(columns_.size())) return false;
    if (readOnly_ || columns_[column].readOnly) return false;
    if (!MoveTo(row)) return false;
    try {
        ds_->Edit();
        ds_->FieldByName(columns_[column].field).SetAsString(text.toStdString());
        ds_->Post();
        return true;
    } catch (const std::exception& e) {
        try {
            ds_->Cancel();
        } catch (const std::exception&) {
        }
        ReportError(e);
        return false;
    }
}

bool DatasetModel::IsNumeric(int column) const
{
    return column >= 0 && column < static_cast<int>(numeric_.size()) && numeric_[column];
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool DatasetModel::IsCheckBox(int column) const
{
    return column >= 0 && column < static_cast<int>(columns_.size()) && !columns_[column].checkedValue.isEmpty();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (IsCheckBox(index.column())) {
        // The box alone shows: its stored letter means nothing to the user.
        if (role == Qt::CheckStateRole)
            return Text(index.row(), index.column()).compare(columns_[index.column()].checkedValue,
                                                             Qt::CaseInsensitive) == 0
                       ? Qt::Checked
                       : Qt::Unchecked;
        if (role == Qt::EditRole) return Text(index.row(), index.column());
        if (role == Qt::DisplayRole) return QString();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (IsNumeric(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
    if (role == Qt::DisplayRole) {
        QString c = columns_[section].caption;
        return c.replace(QLatin1Char('~'), QLatin1Char('\n'));
    }
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || readOnly_ || columns_[index.column()].readOnly) return f;
    return f | (IsCheckBox(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.isValid() && role == Qt::CheckStateRole && IsCheckBox(index.column())) {
        const GridColumn& c = columns_[index.column()];
        const bool tick = value.toInt() == Qt::Checked;
        if (tick == (data(index, Qt::CheckStateRole).toInt() == Qt::Checked)) return true;
        return SetCellText(index.row(), index.column(), tick ? c.checkedValue : c.uncheckedValue);
    }
    if (!index.isValid() || role != Qt::EditRole) return false;
    if (value.toString() == Text(index.row(), index.column())) return true;  // nothing typed over
    // The rows are read again after the editor is closed, not under it.
    const bool was = std::exchange(committing_, true);
    const bool ok = SetCellText(index.row(), index.column(), value.toString());
    committing_ = was;
    if (dirty_) ScheduleCheck();
    return ok;
}

// ---------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), model_(new DatasetModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setWordWrap(false);
    connect(model_, &DatasetModel::currentRowChanged, this, &DataGrid::FollowDataset);
    connect(model_, &DatasetModel::reloaded, this, &DataGrid::ReapplyMarks);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &DataGrid::OnCurrentChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DataGrid::OnSelectionChanged);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(0, model_->rowCount() - 1); });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { FitColumns(first, last); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { FitColumns(from.row(), to.row()); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (fitting_ || column < 0 || column >= static_cast<int>(userSized_.size())) return;
        userSized_[column] = true;
    });
}

void DataGrid::SetColumns(std::vector<GridColumn> columns)
{
    model_->SetColumns(std::move(columns));
    ApplyColumnWidths();
}

void DataGrid::SetReadOnly(bool on)
{
    model_->SetReadOnly(on);
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
}

void DataGrid::SetBoldTitles(bool on)
{
    QFont f = horizontalHeader()->font();
    f.setBold(on);
    horizontalHeader()->setFont(f);
}

void DataGrid::SetMultiSelect(bool on)
{
    multiSelect_ = on;
    ClearMarks();
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void DataGrid::ApplyColumnWidths()
{
    // Widths are given in characters of the grid's font, as the forms were
    // designed; a title that needs more gets more, so none shows cut.
    const int charWidth = fontMetrics().averageCharWidth();
    // Titles are measured bold: the header draws a selected row's columns so.
    QFont titleFont = horizontalHeader()->font();
    if (horizontalHeader()->highlightSections()) titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const int titleMargin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 4;
    const auto& cols = model_->columns();
    userSized_.assign(cols.size(), false);
    fitting_ = true;
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        int title = 0;
        for (const QString& line : model_->headerData(i, Qt::Horizontal).toString().split(QLatin1Char('\n')))
            title = std::max(title, titleMetrics.horizontalAdvance(line) + titleMargin);
        horizontalHeader()->resizeSection(i, std::max(cols[i].width * charWidth + 8, title));
    }
    fitting_ = false;
    FitColumns(0, model_->rowCount() - 1);
}

void DataGrid::FitColumns(int first, int last)
{
    // Rows are measured as they are read; a long list is measured by its first
    // rows in each batch, and no column grows beyond a line of text.
    constexpr int kRowsMeasured = 500, kWidestColumn = 100;
    const int columns = std::min(model_->columnCount(), static_cast<int>(userSized_.size()));
    if (columns == 0 || first < 0 || last < first) return;
    last = std::min({last, first + kRowsMeasured - 1, model_->rowCount() - 1});
    const QFontMetrics fm = fontMetrics();
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    const int widest = kWidestColumn * fm.averageCharWidth();
    fitting_ = true;
    for (int col = 0; col < columns; ++col) {
        if (userSized_[col] || isColumnHidden(col)) continue;
        auto* delegate = qobject_cast<QStyledItemDelegate*>(itemDelegateForColumn(col));
        int needed = 0;
        for (int row = first; row <= last; ++row) {
            const QVariant value = model_->data(model_->index(row, col), Qt::DisplayRole);
            const QString text = delegate ? delegate->displayText(value, locale()) : value.toString();
            needed = std::max(needed, fm.horizontalAdvance(text));
        }
        needed = std::min(needed + margin, widest);
        if (needed > columnWidth(col)) horizontalHeader()->resizeSection(col, needed);
    }
    fitting_ = false;
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyColumnWidths();
}

void DataGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    FitColumns(0, model_->rowCount() - 1);
}

void DataGrid::FollowDataset(int)
{
    if (followPending_) return;
    ApplyFollow();
    // A run stepping the cursor over thousands of rows would otherwise drive the
    // view at every move: further moves in this event round are shown once, at its end.
    if (isVisible()) {
        followPending_ = true;
        QTimer::singleShot(0, this, [this] {
            followPending_ = false;
            ApplyFollow();
        });
    }
}

void DataGrid::ApplyFollow()
{
    int row = model_->CurrentRow();
    if (row < 0 || currentIndex().row() == row) return;
    int col = std::max(currentIndex().column(), 0);
    syncing_ = true;
    // In a multi-row grid the cursor moves without touching the marks.
    selectionModel()->setCurrentIndex(model_->index(row, col), multiSelect_ ? QItemSelectionModel::NoUpdate
                                                                           : QItemSelectionModel::ClearAndSelect |
                                                                                 QItemSelectionModel::Rows);
    syncing_ = false;
    scrollTo(model_->index(row, col));
}

void DataGrid::OnCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (syncing_ || !current.isValid() || current.row() == model_->CurrentRow()) return;
    if (!model_->MoveTo(current.row()) && model_->CurrentRow() >= 0) {
        // The dataset refused to leave its row (a failed post): the grid stays with it.
        QMetaObject::invokeMethod(this, [this] { ApplyFollow(); }, Qt::QueuedConnection);
    }
}

void DataGrid::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!multiSelect_ || syncing_) return;
    auto rowsOf = [](const QItemSelection& s) {
        std::vector<int> rows;
        for (const QItemSelectionRange& r : s)
            for (int i = r.top(); i <= r.bottom(); ++i) rows.push_back(i);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    };
    for (int row : rowsOf(deselected)) {
        if (selectionModel()->isRowSelected(row, {})) continue;  // still marked through another column
        db::Bookmark b = model_->BookmarkAt(row);
        std::erase(selected_, b);
    }
    for (int row : rowsOf(selected)) {
        db::Bookmark b = model_->BookmarkAt(row);
        if (b.valid() && std::find(selected_.begin(), selected_.end(), b) == selected_.end()) selected_.push_back(b);
    }
}

void DataGrid::ReapplyMarks()
{
    // Rows read again keep their marks; rows gone lose them.
    std::vector<db::Bookmark> keep;
    QItemSelection sel;
    for (const auto& b : selected_) {
        int row = model_->RowOf(b);
        if (row < 0) continue;
        keep.push_back(b);
        sel.select(model_->index(row, 0), model_->index(row, std::max(model_->columnCount() - 1, 0)));
    }
    selected_ = std::move(keep);
    syncing_ = true;
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    int row = model_->CurrentRow();
    if (row >= 0) {
        syncing_ = true;
        selectionModel()->setCurrentIndex(model_->index(row, 0), multiSelect_ ? QItemSelectionModel::NoUpdate
                                                                            : QItemSelectionModel::ClearAndSelect |
                                                                                  QItemSelectionModel::Rows);
        syncing_ = false;
    }
}

void DataGrid::GotoSelected(int i)
{
    db::Dataset* ds = model_->dataset();
    if (!ds) return;
    ds->GotoBookmark(selected_.at(i));
}

void DataGrid::ClearMarks()
{
    selected_.clear();
    syncing_ = true;
    selectionModel()->clearSelection();
    syncing_ = false;
}

bool DataGrid::IncrementalSearch(const QString& prefix)
{
    db::Dataset* ds = model_->dataset();
    if (!ds || !ds->Active() || searchField_.empty()) return false;
    if (prefix.isEmpty()) return true;
    try {
        return ds->Locate(searchField_, {db::Value::Text(prefix.toStdString())},
                          db::LocateOptions{.caseInsensitive = true, .partialKey = true});
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
}

std::string DataGrid::CurrentField() const
{
    int col = currentIndex().column();
    const auto& cols = model_->columns();
    return col >= 0 && col < static_cast<int>(cols.size()) ? cols[col].field : std::string();
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor && editor->isHidden()) return;  // already let go of: hidden and on its way out
    // Closed by the Enter that ended the typing (whichever way its delegate
    // closes it: a drop-down closes on the pick the Enter makes), not by Esc.
    const bool entered = editor && editor == enteredEditor_ && hint != QAbstractItemDelegate::RevertModelCache;
    enteredEditor_ = nullptr;
    QTableView::closeEditor(editor, hint);
    if (entered && state() != EditingState) {
        const QModelIndex next = NextEditableCell(currentIndex());
        if (next.isValid()) setCurrentIndex(next);
    }
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTableView::edit(index, trigger, event)) return false;
    // The editor and what it is made of (a drop-down's edit box and list, the
    // lines a typed text offers) tell the grid of Enter.
    if (QWidget* editor = enterMoves_ ? indexWidget(index) : nullptr) {
        editor->installEventFilter(this);
        for (QWidget* part : editor->findChildren<QWidget*>()) part->installEventFilter(this);
        for (QCompleter* c : editor->findChildren<QCompleter*>())
            if (c->popup()) c->popup()->installEventFilter(this);
    }
    return true;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The editor is the grid's own cell editor the watched part belongs to.
            QWidget* editor = indexWidget(currentIndex());
            if (editor && state() == EditingState) enteredEditor_ = editor;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::commitData(QWidget* editor)
{
    if (editor && editor->isHidden()) return;
    QTableView::commitData(editor);
}

QModelIndex DataGrid::NextEditableCell(const QModelIndex& from) const
{
    const int rows = model_->rowCount(), columns = model_->columnCount();
    if (!from.isValid() || columns == 0) return {};
    const Qt::ItemFlags changeable = Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
    for (int row = from.row(), column = from.column() + 1; row < rows; ++row, column = 0)
        for (; column < columns; ++column) {
            const QModelIndex at = model_->index(row, column);
            if (!isColumnHidden(column) && (model_->flags(at) & changeable)) return at;
        }
    return {};
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
    emit keyDown(event);
    if (event->isAccepted()) return;
    event->accept();
    const QModelIndex at = currentIndex();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && enterMoves_ && state() != EditingState && at.isValid()) {
        const QModelIndex next = NextEditableCell(at);
        if (next.isValid()) setCurrentIndex(next);
        return;
    }
    // Typing on a cell that cannot be changed is not lost without a word.
    const QString typed = event->text();
    if (at.isValid() && !model_->ReadOnly() && !typed.isEmpty() && typed.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        !(model_->flags(at) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) {
        const QString title = model_->headerData(at.column(), Qt::Horizontal).toString().simplified();
        QToolTip::showText(viewport()->mapToGlobal(visualRect(at).bottomLeft()),
                           QStringLiteral("%1 cannot be changed here").arg(title), viewport());
        QApplication::beep();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+End goes to the last record, not the last row read so far.
    if (action == MoveEnd || (action == MoveDown && modifiers & Qt::ControlModifier)) model_->FetchAll();
    return QTableView::moveCursor(action, modifiers);
}

void ConnectIncrementalSearch(QLineEdit& box, DataGrid& grid)
{
    QObject::connect(&box, &QLineEdit::textEdited, &grid, [&grid](const QString& text) { grid.IncrementalSearch(text); });
}

}  // namespace ui
