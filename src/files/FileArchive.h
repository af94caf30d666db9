#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The copies of processed incoming files, filed by day under the archive
// folder: <archive>/Year_yyyy/<Month>/Day_dd/hhmmss(n)_<name>.
namespace file_archive {

// "hhmmss(n)_name" for the n-th file of a pass; empty when name is not a bare name.
QString archiveName(const QDateTime& at, int n, const QString& name);

// Writes the bytes under their archive name, replacing a file of that name.
// The copy is whole or absent (written aside, flushed, then renamed into
// place), and it lands inside the archive folder or nowhere: a folder of the
// day's path that turns out to be a link is refused.
bool write(const QString& archiveFolder, const QDateTime& at, int n, const QString& name,
           const QByteArray& bytes);

}  // namespace file_archive
