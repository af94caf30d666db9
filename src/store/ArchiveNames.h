#pragma once

#include <QDate>
#include <QString>
#include <optional>

// Names under the archive folder, all built from a row's date "yyyy-MM-dd".
// Every builder takes the date as text and gives nothing when it is not a real
// date in exactly that form, so a stray value can never become part of a path
// or of a table name.
namespace archive_names {

// "January" .. "December" for 1..12, spelt as existing archive files carry
// them ("Octomber", "Noiember"); empty outside 1..12.
QString monthName(int month);

// The date when the text is exactly "yyyy-MM-dd" (ASCII digits) and names a
// day of the calendar.
std::optional<QDate> parseDate(const QString& date);

// Relative name of an archive month database, e.g. "Year_2012/Octomber_2012.dbe".
std::optional<QString> monthFile(const QString& date);
// The day's table inside it, e.g. "SMS20121005".
std::optional<QString> dayTable(const QString& date);

}  // namespace archive_names

// The year-and-month part of a name: "Year_2012/Octomber" for 2012-10-05.
// Callers put the base folder in front.
std::optional<QString> calcluna(const QString& date);
// The day folder, relative and ending in "/": "Year_2012/Octomber/Day_05/".
std::optional<QString> salvareSMS(const QString& date);
