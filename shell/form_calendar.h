// A month calendar with week numbers, starting on today: a double-click (or
// Enter) on a day chooses it and closes the dialog; closing it any other way
// leaves no choice.
#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

class TFormCalendar : public QDialog {
    Q_OBJECT
public:
    explicit TFormCalendar(QWidget* parent = nullptr);

    QCalendarWidget* Calendar1;

    std::optional<QDate> Chosen() const { return chosen_; }
    // The day double-clicked: chosen, and the dialog closes.
    void Calendar1DblClick(const QDate& day);

private:
    std::optional<QDate> chosen_;
};
