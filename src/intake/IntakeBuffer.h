#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One intake buffer: lines of raw text from a channel, mirrored in its
// one-row table so that half-received input survives a restart.
class IntakeBuffer {
public:
    IntakeBuffer(QString table, QSqlDatabase db);

    const QString& table() const { return table_; }
    const QStringList& lines() const { return lines_; }
    QString text() const;  // lines joined, each followed by CR LF
    bool isEmpty() const { return lines_.isEmpty(); }

    // Appends a chunk to the last line and splits the result at its line
    // breaks (a chunk ending in a line break leaves an empty last line, so the
    // next chunk starts a new line); then saves.
    void append(const QString& chunk);
    void setText(const QString& text);  // replaces the lines (not saved)
    void clear() { lines_.clear(); }

    bool save();
    bool load();

private:
    QString table_;
    QSqlDatabase db_;
    QStringList lines_;
};
