#include "platform/ui/lookup_delegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace ui {

LookupComboDelegate::LookupComboDelegate(LookupSettings settings, QObject* parent)
    : QStyledItemDelegate(parent), settings_(std::move(settings))
{
}

QWidget* LookupComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setObjectName(settings_.objectName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);

    auto* view = new QTableView(box);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    box->setView(view);
    box->setModel(settings_.list);
    box->setModelColumn(settings_.codeColumn);
    view->setColumnHidden(settings_.searchColumn, true);
    const int w = view->fontMetrics().averageCharWidth();
    int total = 0;
    for (size_t i = 0; i < settings_.widths.size(); ++i) {
        view->setColumnWidth(static_cast<int>(i), settings_.widths[i] * w + 8);
        total += settings_.widths[i] * w + 8;
    }
    view->setMinimumWidth(total + 24);

    auto* completer = new QCompleter(settings_.list, box);
    completer->setCompletionColumn(settings_.searchColumn);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    box->setCompleter(completer);
    // The cell is narrow; the lines it offers are not.
    completer->popup()->setMinimumWidth(50 * w);

    // A code picked from the drop-down is taken at once, as a typed one is on Enter.
    auto* self = const_cast<LookupComboDelegate*>(this);
    QObject::connect(box, &QComboBox::activated, self, [self, box] {
        emit self->commitData(box);
        emit self->closeEditor(box);
    });
    return box;
}

void LookupComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    const QString v = index.data(Qt::EditRole).toString().trimmed();
    const int i = v.isEmpty() ? -1 : box->findText(v, Qt::MatchExactly);
    box->setCurrentIndex(i);
    if (i < 0) box->setEditText(v);
}

void LookupComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const std::string code = settings_.resolve(static_cast<QComboBox*>(editor)->currentText());
    model->setData(index, QString::fromStdString(code), Qt::EditRole);
}

}  // namespace ui
