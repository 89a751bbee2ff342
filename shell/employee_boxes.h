// The two look-up boxes of a year-end form that works on one employee at a
// time: a code box (Code, Name) and a name box (Name, Code) over one employee
// list, kept in step, with the list ordered by the column of the box last
// entered and walked by the form's navigation buttons.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QStandardItemModel;
class QWidget;

namespace db {
class Query;
}

namespace shell {

struct TSignInState;

class EmployeeBoxes : public QObject {
    Q_OBJECT
public:
    // The list needs EMP_NO and EMP_NAME; sql fills its statement for the
    // order asked (by name or by number). Not owned; they outlive this.
    EmployeeBoxes(db::Query& list, QComboBox& codeBox, QComboBox& nameBox,
                  std::function<void(db::Query&, bool byName)> sql, QObject* parent);

    // Reads the list again in the order asked, keeping the boxes' values and
    // the list's place on the shown employee.
    void Rebuild(bool byName);
    // A box was entered: the list takes its order.
    void Enter(bool nameBox);
    // Moves the list to the employee and shows him in both boxes; false when
    // he is not in the list.
    bool Select(const std::string& empNo);
    // Shows the list's current employee in both boxes (empty at the end).
    void PutCurrent();
    // "BitBtnFirst", "BitBtnPrev", "BitBtnNext", "BitBtnLast".
    void Move(const QString& buttonName);
    // The employee shown: the code box's number when the list stands on him,
    // else empty (a number typed but not taken shows nobody).
    std::string Code() const;
    bool ByName() const { return byName_; }

signals:
    // The user picked an employee in either box (and the list stands on him).
    void chosen();
    // Enter in the code box on a number the list does not hold.
    void unknownCode();

private:
    void CodeBoxCloseUp();
    void NameBoxCloseUp();
    void SetBoxes(const QString& code, const QString& name);

    db::Query& list_;
    QComboBox& codeBox_;
    QComboBox& nameBox_;
    std::function<void(db::Query&, bool)> sql_;
    QStandardItemModel* codes_;
    QStandardItemModel* names_;
    bool byName_ = false;
    bool filling_ = false;
};

// The list of the boxes as these forms have it: the signed-in user's
// employees with the columns given (EMP_NO and EMP_NAME among them), by name
// and then number, or by number.
std::function<void(db::Query&, bool byName)> UserEmployeeList(const TSignInState& state, std::string columns);

// The head of such a form: the code box and the name box under their
// captions, in a row where the name box takes the room left.
struct EmployeeHeader {
    QComboBox* codeBox;
    QComboBox* nameBox;
    QHBoxLayout* row;
};
EmployeeHeader MakeEmployeeHeader(QWidget* parent, const QString& codeCaption, const char* codeBoxName,
                                  const QString& nameCaption, const char* nameBoxName);

// The four buttons that walk the list ("BitBtnFirst", "BitBtnPrev",
// "BitBtnNext", "BitBtnLast"), narrow, each with its tooltip.
struct NavigationButtons {
    QPushButton* first;
    QPushButton* prev;
    QPushButton* next;
    QPushButton* last;
    // Appends the four to a row, in that order.
    void AddTo(QBoxLayout& row) const;
};
NavigationButtons MakeNavigationButtons(QWidget* parent);

}  // namespace shell
