#pragma once

#include <QString>
#include <QStringList>

// The columns a report carries: those of a "Messages" row without the tries
// (C9) and the row key.
namespace report_columns {

const QStringList& names();
QString createTemporar();
// INSERT INTO "Temporar" SELECT ... FROM src."table" WHERE condition.
// table must be a name the program built, never outside text.
QString copyStatement(const QString& table, const QString& condition);

}  // namespace report_columns
