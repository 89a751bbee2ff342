/*
 * Keeps a code combo box and a name combo box over one employee query in step. Each box gets its
 * own item model filled from the query, with its own column first. A pick in either box locates
 * the employee in the query and writes his number and name into both boxes, then emits chosen;
 * Enter on a number the code box does not list emits unknownCode. Entering the other box re-reads
 * the query in that box's order through the supplied SQL function, and the navigation buttons move
 * the query and show its current row. The filling_ flag marks the boxes' own writes so the
 * handlers that check it ignore them.
 */
#include "shell/employee_boxes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "platform/db/query.h"
#include "platform/ui/buttons.h"
#include "platform/ui/lookup_delegate.h"
#include "shell/sql_helpers.h"

namespace shell {

EmployeeBoxes::EmployeeBoxes(db::Query& list, QComboBox& codeBox, QComboBox& nameBox,
                             std::function<void(db::Query&, bool)> sql, QObject* parent)
    : QObject(parent),
      list_(list),
      codeBox_(codeBox),
      nameBox_(nameBox),
      sql_(std::move(sql)),
      codes_(new QStandardItemModel(this)),
      names_(new QStandardItemModel(this))
{
    ui::SetUpLookupBox(codeBox_, codes_, 0, {12, 40});
    ui::SetUpLookupBox(nameBox_, names_, 0, {40, 12});
    codeBox_.setMinimumContentsLength(12);
    nameBox_.setMinimumContentsLength(30);
    codeBox_.setMaxVisibleItems(15);
    nameBox_.setMaxVisibleItems(15);
    connect(&codeBox_, &QComboBox::activated, this, [this] { CodeBoxCloseUp(); });
    connect(&nameBox_, &QComboBox::activated, this, [this] { NameBoxCloseUp(); });
    // A number the list does not hold is never "activated": the box tells Enter apart.
    connect(codeBox_.lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString typed = codeBox_.currentText().trimmed();
        // findText only matches a whole listed entry, so a partly typed or unknown number emits
        // here; an empty box emits nothing.
        if (!filling_ && !typed.isEmpty() && codeBox_.findText(typed) < 0) emit unknownCode();
    });
}

void EmployeeBoxes::SetBoxes(const QString& code, const QString& name)
{
    // Raised around the writes so a close-up handler that runs meanwhile does not take the new
    // text as the user's pick.
    filling_ = true;
    // findText gives -1 for a value the list lacks, which leaves no item chosen; setEditText still
    // shows the text, and an empty code clears the box.
    codeBox_.setCurrentIndex(codeBox_.findText(code));
    codeBox_.setEditText(code);
    nameBox_.setCurrentIndex(nameBox_.findText(name));
    nameBox_.setEditText(name);
    filling_ = false;
}

void EmployeeBoxes::Rebuild(bool byName)
{
    // Read before the query is closed, since Code() needs the query open and standing on the shown
    // row.
    const std::string shown = Code();
    const QString name = nameBox_.currentText();
    byName_ = byName;
    list_.Close();
    list_.SqlClear();
    sql_(list_, byName);
    list_.Open();
    // Both boxes offer the same employees, each in the order of its own column.
    ui::FillLookupList(*codes_, list_, {"EMP_NO", "EMP_NAME"});
    ui::FillLookupList(*names_, list_, {"EMP_NAME", "EMP_NO"});
    codes_->setHorizontalHeaderLabels({"Code", "Name"});
    names_->setHorizontalHeaderLabels({"Name", "Code"});
    // By number the query is not in name order, so the name box's model is sorted on its own; by
    // name the query already gives that order.
    if (!byName) names_->sort(0);
    // Puts the query back on the employee shown before the re-read, so Code() and the buttons go
    // on from him; with nobody shown the query stays where Open left it.
    if (!shown.empty()) list_.Locate("EMP_NO", {db::Value::Text(shown)});
    SetBoxes(QString::fromStdString(shown), name);
}

void EmployeeBoxes::Enter(bool nameBox)
{
    // Only a change of order costs a re-read.
    if (nameBox != byName_) Rebuild(nameBox);
}

bool EmployeeBoxes::Select(const std::string& empNo)
{
    // Opens the query on first use, so Select works before any Rebuild.
    if (!list_.Active()) list_.Open();
    // An empty number is refused without a search, and on a failed Locate the boxes are not
    // touched.
    if (empNo.empty() || !list_.Locate("EMP_NO", {db::Value::Text(empNo)})) return false;
    PutCurrent();
    return true;
}

void EmployeeBoxes::PutCurrent()
{
    // With the query closed or past its last row both boxes are cleared.
    const bool any = list_.Active() && !list_.Eof();
    SetBoxes(any ? QString::fromStdString(list_.FieldByName("EMP_NO").AsString()) : QString(),
             any ? QString::fromStdString(list_.FieldByName("EMP_NAME").AsString()) : QString());
}

void EmployeeBoxes::Move(const QString& buttonName)
{
    if (!list_.Active()) list_.Open();
    // Any other button name only shows the current row again.
    if (buttonName == "BitBtnFirst") list_.First();
    else if (buttonName == "BitBtnLast") list_.Last();
    else if (buttonName == "BitBtnNext") list_.Next();
    else if (buttonName == "BitBtnPrev") list_.Prior();
    // Past either end the list stays on its first or last employee.
    if (list_.Eof() && !list_.IsEmpty()) list_.Last();
    PutCurrent();
}

std::string EmployeeBoxes::Code() const
{
    // Only an employee of the list counts: a number typed but not taken shows nobody.
    const std::string typed = codeBox_.currentText().trimmed().toStdString();
    if (typed.empty() || !list_.Active() || list_.Eof()) return {};
    // The trimmed text must equal the current row's EMP_NO exactly: typing E2 while the query
    // stands on E1 gives empty.
    return list_.FieldByName("EMP_NO").AsString() == typed ? typed : std::string();
}

void EmployeeBoxes::CodeBoxCloseUp()
{
    if (filling_) return;
    // Only a number the query can locate is announced; anything else does nothing here.
    if (Select(codeBox_.currentText().trimmed().toStdString())) emit chosen();
}

void EmployeeBoxes::NameBoxCloseUp()
{
    if (filling_) return;
    const int row = nameBox_.currentIndex();
    if (row < 0) return;
    // Column 1 of the name model holds the number, so the query is located by number and two
    // employees of the same name stay apart.
    if (Select(names_->item(row, 1)->text().toStdString())) emit chosen();
}

std::function<void(db::Query&, bool)> UserEmployeeList(const TSignInState& state, std::string columns)
{
    // The state is captured by reference and must outlive the returned function; the columns are
    // held by the lambda itself.
    return [&state, columns = std::move(columns)](db::Query& q, bool byName) {
        SetUserEmployeeSql(q, columns, state);
        // The number after the name gives equal names a fixed order.
        q.SqlAdd(byName ? "ORDER BY EMPLOYEE.EMP_NAME, EMPLOYEE.EMP_NO" : "ORDER BY EMPLOYEE.EMP_NO");
    };
}

EmployeeHeader MakeEmployeeHeader(QWidget* parent, const QString& codeCaption, const char* codeBoxName,
                                  const QString& nameCaption, const char* nameBoxName)
{
    auto* codeLabel = new QLabel(codeCaption, parent);
    auto* codeBox = new QComboBox(parent);
    codeBox->setObjectName(codeBoxName);
    auto* nameLabel = new QLabel(nameCaption, parent);
    auto* nameBox = new QComboBox(parent);
    nameBox->setObjectName(nameBoxName);
    codeLabel->setBuddy(codeBox);
    nameLabel->setBuddy(nameBox);
    auto* row = new QHBoxLayout;
    row->addWidget(codeLabel);
    row->addWidget(codeBox);
    row->addSpacing(16);
    row->addWidget(nameLabel);
    // Stretch factor 1 gives the name box the width the other widgets leave.
    row->addWidget(nameBox, 1);
    return {codeBox, nameBox, row};
}

NavigationButtons MakeNavigationButtons(QWidget* parent)
{
    NavigationButtons n{ui::Button(parent, "BitBtnFirst", "|<"), ui::Button(parent, "BitBtnPrev", "<"),
                        ui::Button(parent, "BitBtnNext", ">"), ui::Button(parent, "BitBtnLast", ">|")};
    n.first->setToolTip("First employee");
    n.prev->setToolTip("Previous employee");
    n.next->setToolTip("Next employee");
    n.last->setToolTip("Last employee");
    for (QPushButton* b : {n.first, n.prev, n.next, n.last}) b->setFixedWidth(36);
    return n;
}

void NavigationButtons::AddTo(QBoxLayout& row) const
{
    for (QPushButton* b : {first, prev, next, last}) row.addWidget(b);
}

}  // namespace shell
