// Cell editors of data grids: a column edited with a fixed list of choices
// shown by caption, and a column whose text editor carries a button (the
// "..." of a cell that opens a picker).
#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace ui {

struct Choice {
    QString caption;  // shown in the cell and the list
    QString stored;   // written to the field
};

// Shows a stored value by its caption and edits it with a drop-down of the
// choices (a blank one first when asked). A value the list does not hold is
// shown as it is stored.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(std::vector<Choice> choices, bool blankFirst, QObject* parent);

    QString displayText(const QVariant& value, const QLocale&) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::vector<Choice> choices_;
    bool blankFirst_;
};

// A text editor with a button at its right end. The button closes the editor
// without writing and runs onButton for the cell; commit, when set, takes the
// typed text in place of the model (which then is not written).
class ButtonEditDelegate : public QStyledItemDelegate {
public:
    using CellAction = std::function<void(const QModelIndex&)>;
    using Commit = std::function<void(const QModelIndex&, const QString&)>;

    ButtonEditDelegate(QString objectName, CellAction onButton, Commit commit, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QString objectName_;
    CellAction onButton_;
    Commit commit_;
};

}  // namespace ui
