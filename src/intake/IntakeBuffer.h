#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class IntakeHealth;

// One intake buffer: lines of raw text from a channel, mirrored in its
// one-row table so that half-received input survives a restart. The lines in
// memory are the truth: text whose save failed stays there and is saved again
// at the next chance.
class IntakeBuffer {
public:
    IntakeBuffer(QString table, QSqlDatabase db);

    // Told when an appended chunk could not be saved.
    void setHealth(IntakeHealth* health) { health_ = health; }
    QSqlDatabase& database() { return db_; }
    // The last save failed: the table is behind the lines in memory.
    bool unsaved() const { return unsaved_; }
    // The table may be behind (a transaction that saved it was rolled back).
    void markUnsaved() { unsaved_ = true; }

    const QString& table() const { return table_; }
    const QStringList& lines() const { return lines_; }
    QString text() const;  // lines joined, each followed by CR LF
    bool isEmpty() const { return lines_.isEmpty(); }

    // Appends a chunk to the last line and splits the result at its line
    // breaks (a chunk ending in a line break leaves an empty last line, so the
    // next chunk starts a new line); then saves.
    void append(const QString& chunk);
    void setText(const QString& text);  // replaces the lines (not saved)
    void setLines(QStringList lines) { lines_ = std::move(lines); }  // not saved
    void clear() { lines_.clear(); }

    bool save();
    bool load();

private:
    QString table_;
    QSqlDatabase db_;
    QStringList lines_;
    IntakeHealth* health_ = nullptr;
    bool unsaved_ = false;
};
