// A grid cell edited through a searchable drop-down of a look-up list: the
// cell shows the list's code column; typing matches a hidden search column
// anywhere in its text; the typed or picked text is resolved to a code by the
// form, whose grid then posts (and may refuse) the row.
#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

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
