/*
 * Two item delegates for grid cells. ChoiceDelegate shows a stored value by its caption and edits
 * it in a combo box whose item data holds the stored value, so what is written back is always the
 * stored form. ButtonEditDelegate gives a line edit with a trailing action. The action marks the
 * editor cancelled, closes it and runs the cell callback on a later event-loop pass. setModelData
 * writes only text that was changed and not cancelled, through commit_ when it is set.
 */
#include "platform/ui/cell_delegates.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QTimer>

namespace ui {

ChoiceDelegate::ChoiceDelegate(std::vector<Choice> choices, bool blankFirst, QObject* parent)
    : QStyledItemDelegate(parent), choices_(std::move(choices)), blankFirst_(blankFirst)
{
}

QString ChoiceDelegate::displayText(const QVariant& value, const QLocale&) const
{
    const QString stored = value.toString();
    // The first choice with a matching stored value wins, so if stored values repeat, the later
    // captions never show.
    for (const Choice& c : choices_)
        if (c.stored == stored) return c.caption;
    return stored;
}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    // The blank item stores an empty string, so choosing it writes an empty value to the field.
    if (blankFirst_) box->addItem(QString(), QString());
    for (const Choice& c : choices_) box->addItem(c.caption, c.stored);
    return box;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // findData gives -1 for a value not in the list, leaving no current item; unless the user
    // picks one, setModelData then writes nothing and the value stays.
    box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    if (box->currentIndex() >= 0) model->setData(index, box->currentData().toString());
}

void ChoiceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;  // a caption, not a number
}

ButtonEditDelegate::ButtonEditDelegate(QString objectName, CellAction onButton, Commit commit, QObject* parent)
    : QStyledItemDelegate(parent), objectName_(std::move(objectName)), onButton_(std::move(onButton)),
      commit_(std::move(commit))
{
}

QWidget* ButtonEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName_);
    QAction* button =
        edit->addAction(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    button->setObjectName(objectName_ + "Button");
    button->setToolTip("...");
    auto* self = const_cast<ButtonEditDelegate*>(this);
    // A persistent index follows the cell if rows move before the deferred call runs, and turns
    // invalid if its row is removed.
    const QPersistentModelIndex cell(index);
    QObject::connect(button, &QAction::triggered, self, [self, edit, cell] {
        // The editor goes without writing; the picker runs once it is gone.
        edit->setProperty("cancelled", true);
        emit self->closeEditor(edit, QAbstractItemDelegate::RevertModelCache);
        // Deferred so the editor is fully closed before the picker opens; with the delegate as
        // context, the call is dropped if the delegate is destroyed first.
        QTimer::singleShot(0, self, [self, cell] {
            if (cell.isValid() && self->onButton_) self->onButton_(cell);
        });
    });
    return edit;
}

void ButtonEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void ButtonEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    // Set by the button, so text left in an editor closed that way is never written.
    if (edit->property("cancelled").toBool()) return;
    if (edit->text() == index.data(Qt::EditRole).toString()) return;  // nothing typed over
    if (commit_) commit_(index, edit->text());
    else model->setData(index, edit->text());
}

}  // namespace ui
