/*
 * Provides an editable combo box that looks up codes in a shared multi-column QStandardItemModel,
 * and a grid delegate that edits cells through such boxes. FillLookupList loads the model from a
 * dataset. SetUpLookupBox turns a combo into a table drop-down over the model. The delegate's
 * createEditor adds a completer on the search column, setEditorData shows the cell's code, and
 * setModelData passes the box's text through the settings' resolve function to store a code. The
 * model is not owned, and every editor the delegate creates uses the same one.
 */
#include "platform/ui/lookup_delegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QCompleter>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/db/dataset.h"

namespace ui {

LookupComboDelegate::LookupComboDelegate(LookupSettings settings, QObject* parent)
    : QStyledItemDelegate(parent), settings_(std::move(settings))
{
}

void SetUpLookupBox(QComboBox& box, QStandardItemModel* list, int codeColumn, const std::vector<int>& widths,
                    int hiddenColumn)
{
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    auto* view = new QTableView(&box);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    box.setView(view);
    box.setModel(list);
    box.setModelColumn(codeColumn);
    // The hidden column stays in the model, so the completer can still search it.
    if (hiddenColumn >= 0) view->setColumnHidden(hiddenColumn, true);
    const int w = view->fontMetrics().averageCharWidth();
    int total = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // Each column gets its characters times the average character width, plus 8 pixels. For
        // example, widths {6, 30} at a character width of 7 give columns of 50 and 218 pixels, and
        // a minimum view width of 268 + 24 = 292.
        view->setColumnWidth(static_cast<int>(i), widths[i] * w + 8);
        total += widths[i] * w + 8;
    }
    view->setMinimumWidth(total + 24);
}

void FillLookupList(QStandardItemModel& list, db::Dataset& rows, const std::vector<std::string>& fields)
{
    // Clearing the rows first keeps a refill from stacking duplicates onto the earlier rows.
    list.setRowCount(0);
    list.setColumnCount(static_cast<int>(fields.size()));
    if (!rows.Active()) rows.Open();
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QList<QStandardItem*> line;
        for (const std::string& f : fields)
            line.append(new QStandardItem(QString::fromStdString(rows.FieldByName(f).AsString())));
        list.appendRow(line);
    }
    // Rewinds so the caller finds the dataset on its first row, not at Eof.
    rows.First();
}

QWidget* LookupComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setObjectName(settings_.objectName);
    SetUpLookupBox(*box, settings_.list, settings_.codeColumn, settings_.widths, settings_.searchColumn);
    const int w = box->view()->fontMetrics().averageCharWidth();

    // The completer is parented to the box, so it is deleted along with the editor.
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
    // createEditor is const, but emitting the delegate's signals needs a non-const pointer; the
    // connection ends when the delegate or the box is destroyed.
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
    // An empty cell clears the selection; a code not found in the list is still shown as edit text
    // rather than dropped.
    const int i = v.isEmpty() ? -1 : box->findText(v, Qt::MatchExactly);
    box->setCurrentIndex(i);
    if (i < 0) box->setEditText(v);
    // What the user types on a filled cell replaces its code, as in any other cell.
    if (QLineEdit* edit = box->lineEdit()) edit->selectAll();
}

void LookupComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Whatever resolve returns is stored, so text that resolves to no code writes its empty result
    // into the cell.
    const std::string code = settings_.resolve(static_cast<QComboBox*>(editor)->currentText());
    model->setData(index, QString::fromStdString(code), Qt::EditRole);
}

}  // namespace ui
