/*
 * A line edit for dd/MM/yyyy dates with a calendar button at its right end. The last accepted date
 * lives in date_. Typed text is parsed on each date() call and when editing finishes, and text
 * that does not parse is replaced by the stored date's text. The calendar popup is made on first
 * use and writes back through setDate.
 */
#include "platform/ui/date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

namespace ui {

namespace {

constexpr const char* kFormat = "dd/MM/yyyy";

}  // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent)
{
    // The mask keeps the slashes in place: typed ones step over them, and
    // digits typed without them fill the day, the month and the year in turn.
    setInputMask("99/99/9999");
    setMinimumWidth(fontMetrics().horizontalAdvance("00/00/00000") + 36);
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    pick->setObjectName("PickDate");
    pick->setToolTip("Calendar");
    connect(pick, &QAction::triggered, this, &DateEdit::PopUpCalendar);
    connect(this, &QLineEdit::editingFinished, this, &DateEdit::Commit);
}

QDate DateEdit::Parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    // An empty box gives parts that trim to empty, and toInt fails on them, so the date is
    // invalid.
    if (parts.size() != 3) return {};
    bool okDay = false, okMonth = false, okYear = false;
    const int day = parts[0].trimmed().toInt(&okDay);
    const int month = parts[1].trimmed().toInt(&okMonth);
    const QString yearText = parts[2].trimmed();
    int year = yearText.toInt(&okYear);
    if (!okDay || !okMonth || !okYear) return {};
    // Two digits pivot at 50: "15/03/49" gives 2049 and "15/03/50" gives 1950; a year of one or
    // three digits is refused.
    if (yearText.size() == 2) year += year < 50 ? 2000 : 1900;
    else if (yearText.size() != 4) return {};
    // QDate is invalid for an impossible day such as 31/02, so no range check is needed here.
    return QDate(year, month, day);
}

QDate DateEdit::date() const
{
    const QDate typed = Parse(text());
    return typed.isValid() ? typed : date_;
}

void DateEdit::setDate(const QDate& date)
{
    const bool changed = date != date_;
    date_ = date;
    setText(date.isValid() ? date.toString(kFormat) : QString());
    // Only a real change signals; setting the same date still rewrites the text, which is how
    // Commit puts the last date back over bad typing.
    if (changed) emit dateChanged(date_);
}

void DateEdit::Commit()
{
    const QDate typed = Parse(text());
    setDate(typed.isValid() ? typed : date_);
}

void DateEdit::PopUpCalendar()
{
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName("Calendar");
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setGridVisible(true);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            setDate(d);
            calendar_->hide();
            setFocus();
        });
        connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& d) {
            setDate(d);
            calendar_->hide();
            setFocus();
        });
    }
    calendar_->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    calendar_->adjustSize();
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus();
}

}  // namespace ui
