// The display formats of report cells: number pictures ("#,##0.00", "0.##",
// "##,##0", "#,###.00") and date pictures ("dd/mm/yyyy", "DD MMMM YYYY",
// "MMM YYYY"), as the report designer reads them.
//
// Numbers: "0" is a digit always shown, "#" a digit shown when it counts; a
// "," anywhere puts thousands separators in the whole part; the first "." is
// the decimal point, shown only when decimals follow it; text in quotes and
// any other character print as they stand. Up to three sections split by
// ";" serve positive, negative and zero values; a negative value formatted
// by the first section gets a leading "-". Values are rounded to the
// picture's decimals half away from zero, on the decimal digits (a Currency
// exactly, a double at its 15 significant digits); a value that rounds to
// zero prints without a sign. An empty picture prints the plain value.
//
// Dates: d dd (day), ddd dddd (day name), m mm mmm mmmm (month; minutes
// right after an hour), yy yyyy, h hh, n nn, s ss, zzz, am/pm; letters in
// any case; "/" and ":" are the date and time separators. No date prints
// as an empty text.
//
// The separators are those of the Singapore workstations the forms are made
// for: "." for decimals, "," for thousands, "/" in dates, ":" in times.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace report {

QString FormatNumber(QStringView picture, core::Currency value);
QString FormatNumber(QStringView picture, double value);

QString FormatDate(QStringView picture, core::Date date);
QString FormatDateTime(QStringView picture, const QDateTime& moment);

}  // namespace report
