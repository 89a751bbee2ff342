// A date typed as the payroll clerks type it: "dd/mm/yyyy" in a box that takes
// the digits in order (the slashes may be typed or left out), so a date typed
// over the whole selected one replaces all of it; a two-digit year is read
// from 1950 on. The button at its right end picks the date from a calendar.
#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace ui {

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The date the box holds: what is typed when it is a date, else the last
    // date it held.
    QDate date() const;
    void setDate(const QDate& date);

    // "dd/mm/yyyy", or "dd/mm/yy" read with the epoch 1950; an invalid date otherwise.
    static QDate Parse(const QString& text);

    QCalendarWidget* Calendar() const { return calendar_; }
    void PopUpCalendar();

signals:
    void dateChanged(const QDate& date);

private:
    // Leaving the box: a typed date is taken, anything else gives the last date back.
    void Commit();

    QDate date_;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace ui
