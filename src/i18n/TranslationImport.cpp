#include "i18n/TranslationImport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include "i18n/TranslateTable.h"
#include "i18n/Translator.h"
#include "store/Schema.h"

TranslationImport::TranslationImport(Translator& texts, QObject* parent)
    : QObject(parent), texts_(texts) {}

bool TranslationImport::start(const QString& text, Mode mode) {
    // Only the first line decides whether the text is a table at all; the
    // others are read slice by slice, so no single turn reads the whole text.
    if (running_ || !translation_text::isWellFormed(text.left(text.indexOf(QLatin1Char('\n')))))
        return false;
    QSqlDatabase db = QSqlDatabase::database(texts_.connectionName(), false);
    if (!db.isOpen() || !schema::ensureTable(db, schema::translate())) return false;
    mode_ = mode;
    lines_ = text.split(QLatin1Char('\n'));
    if (lines_.size() > 1 && lines_.constLast().isEmpty()) lines_.removeLast();
    stored_.clear();
    if (mode == Mode::Append) {
        // One pass over the table: the table has no index, and a search per
        // line would make a long text quadratic.
        for (const auto& row : translate_table::rows(texts_.connectionName()))
            if (!stored_.contains(row.id)) stored_.insert(row.id, {row.rowid, row.texts});
    }
    next_ = 0;
    emptied_ = false;
    running_ = true;
    wasOpen_ = texts_.isOpen();
    texts_.close();
    QTimer::singleShot(0, this, &TranslationImport::runSlice);
    return true;
}

void TranslationImport::runSlice() {
    const int end = std::min<int>(next_ + std::max(1, linesPerTurn), lines_.size());
    if (!storeSlice(end)) {
        finish(false);
        return;
    }
    next_ = end;
    Q_EMIT progress(next_, lines_.size());
    if (next_ >= lines_.size())
        finish(true);
    else
        QTimer::singleShot(0, this, &TranslationImport::runSlice);
}

bool TranslationImport::storeSlice(int end) {
    QSqlDatabase db = QSqlDatabase::database(texts_.connectionName(), false);
    if (!db.transaction()) return false;
    QSqlQuery q(db);
    bool ok = true;
    if (mode_ == Mode::Replace && !emptied_) ok = q.exec(QStringLiteral("DELETE FROM Translate"));
    if (mode_ == Mode::Replace)
        q.prepare(QStringLiteral("INSERT INTO Translate (C0, C1) VALUES (?, ?)"));
    else
        q.prepare(QStringLiteral("UPDATE Translate SET C1 = ? WHERE rowid = ?"));
    QHash<QString, Stored> grown;
    QList<translation_text::Entry> entries;
    for (int i = next_; i < end; ++i) entries += translation_text::parse(lines_.at(i));
    for (const translation_text::Entry& e : entries) {
        if (!ok) break;
        const QString lines = e.texts.join(QLatin1Char('\n'));
        if (mode_ == Mode::Replace) {
            q.addBindValue(e.id);
            q.addBindValue(lines);
        } else {
            auto found = grown.find(e.id);
            if (found == grown.end()) {
                const auto it = stored_.constFind(e.id);
                if (it == stored_.constEnd()) continue;  // not in the table: ignored
                found = grown.insert(e.id, *it);
            }
            Stored& row = *found;
            row.texts = row.texts.isEmpty() ? lines : row.texts + QLatin1Char('\n') + lines;
            q.addBindValue(row.texts);
            q.addBindValue(row.rowid);
        }
        ok = q.exec();
    }
    if (ok && db.commit()) {
        emptied_ = true;
        for (auto it = grown.cbegin(); it != grown.cend(); ++it) stored_.insert(it.key(), *it);
        return true;
    }
    db.rollback();
    return false;
}

void TranslationImport::finish(bool ok) {
    running_ = false;
    lines_.clear();
    stored_.clear();
    // The lookups resume on the table as it now is, also after a failure.
    if (wasOpen_) texts_.open();
    Q_EMIT finished(ok);
}
