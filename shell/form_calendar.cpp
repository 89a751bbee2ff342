#include "shell/form_calendar.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

TFormCalendar::TFormCalendar(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormCalendar");
    setWindowTitle("Calendar");
    Calendar1 = new QCalendarWidget(this);
    Calendar1->setObjectName("Calendar1");
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    Calendar1->setGridVisible(true);
    Calendar1->setSelectedDate(QDate::currentDate());
    // activated: a double-click on a day, or Enter.
    connect(Calendar1, &QCalendarWidget::activated, this, [this](QDate day) { Calendar1DblClick(day); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Calendar1);
    // The arrow keys move over the days and Enter takes one, from the start.
    Calendar1->setFocus();
}

void TFormCalendar::Calendar1DblClick(const QDate& day)
{
    chosen_ = day;
    accept();
}
