/*
 * Builds the field editor's two lists and moves captions between them. Fill sorts each field into
 * the left or right list by its chosen flag. The four arrow buttons call Move, which shifts the
 * selected items, or all of them, to the end of the other list in their order. Items reads a
 * list's captions back from top to bottom. "&Rearrange" accepts and "&Close" rejects, so the
 * caller reads the lists after the dialog returns and decides what each result means.
 */
#include "mailout/form3.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/ui/buttons.h"

namespace {

// Moves the selected entries (or all) of one list to the end of the other, in their order.
void Move(QListWidget* from, QListWidget* to, bool all)
{
    // The index only advances when an item stays, because takeItem shifts the following items
    // down. Example: with A, B and C where A and B are selected, A is taken at 0, B is then taken
    // at 0, C stays at 0, i becomes 1 and the loop ends.
    for (int i = 0; i < from->count();) {
        if (all || from->item(i)->isSelected()) {
            QListWidgetItem* item = from->takeItem(i);
            // Cleared so that a moved item does not arrive already selected, where the next click
            // of the opposite button would take it back along with the new selection.
            item->setSelected(false);
            to->addItem(item);
        } else {
            ++i;
        }
    }
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    setObjectName("Form3");
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName("ListBox2");
    // Extended selection lets several fields be picked with Shift or Ctrl before one ">" or "<".
    for (QListWidget* l : {ListBox1, ListBox2}) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* middle = new QVBoxLayout;
    Button1 = ui::Button(this, "Button1", ">");
    Button2 = ui::Button(this, "Button2", "<");
    Button3 = ui::Button(this, "Button3", ">>");
    Button4 = ui::Button(this, "Button4", "<<");
    middle->addStretch(1);
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) middle->addWidget(b);
    middle->addStretch(1);
    lists->addWidget(ListBox1, 1);
    lists->addLayout(middle);
    lists->addWidget(ListBox2, 1);
    layout->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    BitBtn1 = ui::Button(this, "BitBtn1", "&Rearrange");
    BitBtn1->setDefault(true);
    BitBtn2 = ui::Button(this, "BitBtn2", "&Close");
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
    // Neither button touches the lists, so the caller sees them exactly as the user left them.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 360);
}

void TForm3::Fill(const std::vector<mailout::MailFieldChoice>& fields)
{
    // Both lists are emptied first, so calling Fill again replaces the entries instead of adding
    // to them.
    ListBox1->clear();
    ListBox2->clear();
    for (const mailout::MailFieldChoice& f : fields) {
        // A field without a caption of its own shows its name, not the file's "N".
        const std::string caption = f.caption == "N" || f.caption.empty() ? f.field : f.caption;
        (f.chosen ? ListBox2 : ListBox1)->addItem(QString::fromStdString(caption));
    }
}

void TForm3::Button1Click() { Move(ListBox1, ListBox2, false); }
void TForm3::Button2Click() { Move(ListBox2, ListBox1, false); }
void TForm3::Button3Click() { Move(ListBox1, ListBox2, true); }
void TForm3::Button4Click() { Move(ListBox2, ListBox1, true); }

std::vector<std::string> TForm3::Items(const QListWidget& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
    return out;
}
