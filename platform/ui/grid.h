// Data-aware grids: a table model over a db::Dataset and a small table view.
//
// The dataset is a cursor, so the model reads rows by walking it (with the
// dataset's controls disabled and its scroll event held back) and puts the
// cursor back where it was. Rows are read in chunks as the view scrolls and
// kept; each row is known by its bookmark. The grid's current row follows the
// dataset's cursor and the other way round; edits write through the dataset.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/dataset.h"

class QLineEdit;

namespace ui {

struct GridColumn {
    std::string field;      // the dataset's field
    QString caption{};      // "~" starts a new title line
    int width = 10;         // in characters
    bool readOnly = false;
    int decimals = -1;      // numbers shown with this many decimals; -1: as the field reads
    // Not empty: the column is a check box, ticked when the field holds this
    // value; ticking stores it, clearing stores uncheckedValue.
    QString checkedValue{};
    QString uncheckedValue{};
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject* parent = nullptr);
    ~DatasetModel() override;

    // The dataset is not owned. A dataset destroyed first detaches itself (a form's
    // dataset members go before its child widgets).
    void SetDataset(db::Dataset* ds);
    db::Dataset* dataset() const { return ds_; }
    void SetColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }
    GridColumn& column(int i) { return columns_.at(i); }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool ReadOnly() const { return readOnly_; }
    void SetChunkSize(int rows) { chunk_ = rows < 1 ? 1 : rows; }

    // Reads the rows again from the first (after the dataset was reopened on other rows).
    void Reload();
    // Reads again the rows read so far and shows what changed; a different row
    // sequence resets the model.
    void Refresh();
    void FetchAll();
    bool Complete() const { return complete_; }
    // Runs the check that follows dataset notifications (otherwise run from the event loop).
    void CheckNow();
    // Shows on its row the values of the current record while it is being
    // edited (a value set in code, not typed into a cell); nothing is posted.
    void ShowCurrentEdit();

    int CurrentRow() const { return current_; }
    int RowOf(const db::Bookmark& b) const;  // -1 when the row has not been read
    db::Bookmark BookmarkAt(int row) const;
    QString Text(int row, int column) const;
    // Moves the dataset to the row, posting a pending edit first as leaving a row
    // does; errors go to the dialog service and the cursor stays.
    bool MoveTo(int row);
    // Writes one cell through Edit/SetAsString/Post; errors go to the dialog service.
    bool SetCellText(int row, int column, const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void currentRowChanged(int row);
    void reloaded();  // the rows were replaced; views re-apply what they keep by bookmark

private:
    struct Row {
        db::Bookmark bm;
        std::vector<QString> cells;
    };
    struct Walker;
    struct Link;

    void Detach();
    void DatasetGone();
    void OnNotify();
    void ScheduleCheck();
    bool CanWalk() const;
    // Reads rows from the first (or after the last read) until at least `atLeast` are
    // there and `until` is among them, or the dataset ends.
    void ReadRows(std::vector<Row>& out, bool fromStart, size_t atLeast, db::Bookmark until, bool& complete);
    void ResolveFields();
    std::vector<QString> CurrentCells();  // of the current record, after ResolveFields
    void ReadMore(size_t atLeast, db::Bookmark until);
    void ReplaceRows(std::vector<Row> rows, bool complete);
    void RebuildIndex();
    void SetCurrent(int row);
    void RememberCount();
    bool IsNumeric(int column) const;
    bool IsCheckBox(int column) const;

    db::Dataset* ds_ = nullptr;
    int observer_ = -1;
    std::weak_ptr<Link> link_;  // expires with the dataset's observer
    std::vector<GridColumn> columns_;
    std::vector<int> fieldIdx_;  // the columns' fields by position in the dataset
    std::vector<bool> numeric_;
    bool readOnly_ = false;
    size_t chunk_ = 200;

    std::vector<Row> rows_;
    std::unordered_map<int64_t, int> rowOf_;
    bool complete_ = true;
    int current_ = -1;
    int64_t knownCount_ = -1;
    bool walking_ = false;
    bool committing_ = false;  // a view's editor is writing its cell
    bool dirty_ = false;
    bool checkPending_ = false;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    using QTableView::edit;  // edit(index) stays public beside the protected override

    DatasetModel& gridModel() { return *model_; }
    void SetDataset(db::Dataset* ds) { model_->SetDataset(ds); }
    db::Dataset* dataset() const { return model_->dataset(); }
    void SetColumns(std::vector<GridColumn> columns);
    void SetReadOnly(bool on);
    void SetBoldTitles(bool on);
    // Several rows can be marked (Ctrl+click toggles, Shift+click extends).
    void SetMultiSelect(bool on);
    bool MultiSelect() const { return multiSelect_; }

    // The marked rows by bookmark, in the order the user marked them.
    const std::vector<db::Bookmark>& SelectedBookmarks() const { return selected_; }
    int SelectedCount() const { return static_cast<int>(selected_.size()); }
    // Moves the dataset to the i-th marked row (in marking order).
    void GotoSelected(int i);
    void ClearMarks();

    // Incremental search: moves to the first row whose field starts with the text,
    // case-insensitively; stays put and returns false when none does.
    void SetSearchField(std::string field) { searchField_ = std::move(field); }
    const std::string& SearchField() const { return searchField_; }
    bool IncrementalSearch(const QString& prefix);

    std::string CurrentField() const;  // the field of the current column

    // Enter moves to the next cell the user can change (along the row, then
    // on to the next row), passing over the columns he cannot; off by default.
    // Enter that ends typing in a cell stores it and moves on alike, so in a
    // grid with one column to fill it goes down that column.
    void SetEnterMovesToNextCell(bool on) { enterMoves_ = on; }
    // The next cell after `from` that the user can change; invalid when none.
    QModelIndex NextEditableCell(const QModelIndex& from) const;

signals:
    // Key presses before the grid handles them; a handler that accepts the event
    // keeps the grid's own handling away (F4 deletes, Insert appends ...).
    void keyDown(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // An editor the view has already let go of (the rows were read again
    // while it wrote its cell) has nothing left to write or close.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Measured again when shown: cell editors set after the columns may show
    // a stored code by a longer caption.
    void showEvent(QShowEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void ApplyColumnWidths();
    // Widens the columns (never narrows them) so the titles and the texts of
    // the rows from first to last show whole; a column the user sized keeps
    // his width.
    void FitColumns(int first, int last);
    void FollowDataset(int row);
    void ApplyFollow();
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ReapplyMarks();

    DatasetModel* model_;  // a child: the view needs it while it is destroyed
    bool multiSelect_ = false;
    bool syncing_ = false;
    bool followPending_ = false;
    bool fitting_ = false;
    bool enterMoves_ = false;
    QObject* enteredEditor_ = nullptr;  // the editor Enter was pressed in, until it closes
    std::vector<bool> userSized_;
    std::vector<db::Bookmark> selected_;
    std::string searchField_;
};

// Connects a search box to a grid: each edit of the box searches the grid's search field.
void ConnectIncrementalSearch(QLineEdit& box, DataGrid& grid);

}  // namespace ui
