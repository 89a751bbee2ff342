// A grid cell edited through a searchable drop-down of a look-up list: the
// cell shows the list's code column; typing matches a hidden search column
// anywhere in its text; the typed or picked text is resolved to a code by the
// form, whose grid then posts (and may refuse) the row.
#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
namespace db {
class Dataset;
}
class QStandardItemModel;

namespace ui {

struct LookupSettings {
    QString objectName;               // of the drop-down, as the form names its editor
    QStandardItemModel* list = nullptr;
    int codeColumn = 0;               // shown in the cell
    int searchColumn = 0;             // hidden; matched while typing
    std::vector<int> widths;          // characters of each column shown, from the first
    std::function<std::string(const QString&)> resolve;  // typed or picked text -> code ("" when none)
};

// Makes an editable combo box a look-up over a list of several columns: the
// drop-down shows the columns at these widths (characters, from the first),
// the box shows the code column; a hidden column (-1: none) is left out of
// the drop-down. The list is not owned.
void SetUpLookupBox(QComboBox& box, QStandardItemModel* list, int codeColumn, const std::vector<int>& widths,
                    int hiddenColumn = -1);

// Fills a look-up list with the fields of the dataset's rows, one column per
// field, walking it from its first row; the dataset is left on its first row.
void FillLookupList(QStandardItemModel& list, db::Dataset& rows, const std::vector<std::string>& fields);

class LookupComboDelegate : public QStyledItemDelegate {
public:
    LookupComboDelegate(LookupSettings settings, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    LookupSettings settings_;
};

}  // namespace ui
