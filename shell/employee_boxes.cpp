#include "shell/employee_boxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>

#include "platform/db/query.h"
#include "platform/ui/lookup_delegate.h"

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
        if (!filling_ && !typed.isEmpty() && codeBox_.findText(typed) < 0) emit unknownCode();
    });
}

void EmployeeBoxes::SetBoxes(const QString& code, const QString& name)
{
    filling_ = true;
    codeBox_.setCurrentIndex(codeBox_.findText(code));
    codeBox_.setEditText(code);
    nameBox_.setCurrentIndex(nameBox_.findText(name));
    nameBox_.setEditText(name);
    filling_ = false;
}

void EmployeeBoxes::Rebuild(bool byName)
{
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
    if (!byName) names_->sort(0);
    if (!shown.empty()) list_.Locate("EMP_NO", {db::Value::Text(shown)});
    SetBoxes(QString::fromStdString(shown), name);
}

void EmployeeBoxes::Enter(bool nameBox)
{
    if (nameBox != byName_) Rebuild(nameBox);
}

bool EmployeeBoxes::Select(const std::string& empNo)
{
    if (!list_.Active()) list_.Open();
    if (empNo.empty() || !list_.Locate("EMP_NO", {db::Value::Text(empNo)})) return false;
    PutCurrent();
    return true;
}

void EmployeeBoxes::PutCurrent()
{
    const bool any = list_.Active() && !list_.Eof();
    SetBoxes(any ? QString::fromStdString(list_.FieldByName("EMP_NO").AsString()) : QString(),
             any ? QString::fromStdString(list_.FieldByName("EMP_NAME").AsString()) : QString());
}

void EmployeeBoxes::Move(const QString& buttonName)
{
    if (!list_.Active()) list_.Open();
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
    return list_.FieldByName("EMP_NO").AsString() == typed ? typed : std::string();
}

void EmployeeBoxes::CodeBoxCloseUp()
{
    if (filling_) return;
    if (Select(codeBox_.currentText().trimmed().toStdString())) emit chosen();
}

void EmployeeBoxes::NameBoxCloseUp()
{
    if (filling_) return;
    const int row = nameBox_.currentIndex();
    if (row < 0) return;
    if (Select(names_->item(row, 1)->text().toStdString())) emit chosen();
}

}  // namespace shell
