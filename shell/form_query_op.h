// What to do with the query the generator closes on: make it the current
// selection ("Use Query", the preset) or leave the selection as it is.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

class TFormQueryOp : public QDialog {
    Q_OBJECT
public:
    explicit TFormQueryOp(QWidget* parent = nullptr);

    QRadioButton* RadioUseQuery;   // "Use Query"
    QRadioButton* RadioUnchanged;  // "Current Query remain unchanged."
    QPushButton* BitBtnClose;      // "Close"

    bool UseQuery() const;
};
