/*
 * Keeps the buffer's lines in memory and copies them as one text into column c0 of the table's
 * first row. append saves at once, while setText leaves that to the caller. text() and setText()
 * undo each other, so lines survive a save and a load unchanged, a last empty one included.
 */
#include "intake/IntakeBuffer.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "intake/IntakeHealth.h"
#include "store/Schema.h"

namespace {
QStringList splitLines(const QString& text) {
    // CR LF is tried first, so the pair counts as one break rather than two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

void ensureTable(QSqlDatabase& db, const QString& name) {
    for (const schema::Table& t : schema::buffers())
        if (name == QLatin1String(t.name)) schema::ensureTable(db, t);
}
}  // namespace

IntakeBuffer::IntakeBuffer(QString table, QSqlDatabase db)
    : table_(std::move(table)), db_(std::move(db)) {}

QString IntakeBuffer::text() const {
    QString out;
    for (const QString& l : lines_) out += l + QStringLiteral("\r\n");
    return out;
}

void IntakeBuffer::append(const QString& chunk) {
    // The last line may be unfinished, so the chunk continues it: "ab" followed by "c\r\nd" gives
    // "abc" and "d".
    const QString last = lines_.isEmpty() ? QString() : lines_.takeLast();
    lines_ += splitLines(last + chunk);
    // Only a failure is told from here; the scanner tells when all is written again.
    if (!save() && health_) health_->report(false);
}

// As a list of lines reads a text: a final line break ends the last line
// rather than opening an empty one.
void IntakeBuffer::setText(const QString& text) {
    // Splitting an empty text would give one empty line, not none. "a\r\n" splits into "a" and an
    // empty line, which is then dropped.
    lines_ = text.isEmpty() ? QStringList() : splitLines(text);
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) lines_.removeLast();
}

bool IntakeBuffer::save() {
    ensureTable(db_, table_);
    QSqlQuery q(db_);
    bool ok = q.exec(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(table_));
    if (ok) {
        const bool hasRow = q.next();
        const QVariant rowid = hasRow ? q.value(0) : QVariant();
        // The row id is copied out before this, as the query is finished here and reused for the
        // write.
        q.finish();
        if (hasRow) {
            q.prepare(QStringLiteral("UPDATE %1 SET c0 = ? WHERE rowid = ?").arg(table_));
            q.addBindValue(text());
            q.addBindValue(rowid);
        } else {
            q.prepare(QStringLiteral("INSERT INTO %1 (c0) VALUES (?)").arg(table_));
            q.addBindValue(text());
        }
        ok = q.exec();
    }
    // A failed SELECT counts as well, so the flag clears only once the row is written.
    unsaved_ = !ok;
    return ok;
}

bool IntakeBuffer::load() {
    ensureTable(db_, table_);
    QSqlQuery q(db_);
    // A failed read leaves the lines as they were; a table without a row empties them.
    if (!q.exec(QStringLiteral("SELECT c0 FROM %1 ORDER BY rowid LIMIT 1").arg(table_)))
        return false;
    if (q.next())
        setText(q.value(0).toString());
    else
        lines_.clear();
    return true;
}
