#pragma once

#include <QSqlDatabase>
#include <QString>

// The interface texts that ship with the program, and how an existing table
// "Translate" is brought up to date with them.
//
// Beside "Translate" the database keeps "TranslateShipped": per identifier the
// texts it last received from a shipped version, and under "Version" the digest
// of that version. At start-up a language line of a row that still equals what
// was shipped for it is replaced by the new shipped line; a line that differs
// was written by the user and stays. Identifiers the table lacks are added.
// Databases made before this record existed are recognised by the texts that
// earlier versions shipped (data/texts-earlier.tsv).
namespace shipped_texts {

// The texts shipped with this version, in the translation text format.
QString current();
// Earlier shipped rows whose texts have changed since, in the same format; an
// identifier may appear once per earlier version.
QString earlier();
// The digest that names a shipped version.
QString version(const QString& shipped, const QString& earlierRows);

// Brings the table up to date in one transaction; returns at once when the
// database already holds this version. False when the shipped text is not in
// the format or the database could not be written (nothing is changed then).
bool install(QSqlDatabase& db, const QString& shipped, const QString& earlierRows);

}  // namespace shipped_texts
