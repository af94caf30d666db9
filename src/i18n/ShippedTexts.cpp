/*
 * Brings the texts built into the program into the database's translation table without
 * overwriting lines the user has edited. The shipped rows and those of earlier versions are hashed
 * together, and nothing more is done when that digest is already recorded. Otherwise one
 * transaction inserts missing identifiers, updates the lines still recognised as the program's,
 * and records what was shipped together with the new digest. That record is what the next update
 * compares the user's rows with.
 */
#include "i18n/ShippedTexts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include "i18n/TranslationText.h"
#include "store/EndTransaction.h"
#include "store/Schema.h"

namespace shipped_texts {
namespace {

// Kept in the same table as the identifiers' records, so no shipped identifier may have this name.
const QString kVersionKey = QStringLiteral("Version");

// The program's own bookkeeping, not one of the shipped tables: keyed, so that
// each identifier has one record.
bool ensureRecord(QSqlDatabase& db) {
    return QSqlQuery(db).exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS TranslateShipped (C0 TEXT PRIMARY KEY, C1 TEXT NOT NULL)"));
}

QString resource(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Without the carriage returns, a row stored with CRLF line ends still compares equal to the
// shipped text.
QStringList lines(const QString& c1) {
    QStringList out = c1.split(QLatin1Char('\n'));
    for (QString& line : out)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return out;
}

struct Row {
    qint64 rowid = 0;
    QString c1;
};

// The first row of each identifier, the one every lookup reads.
bool readTable(QSqlDatabase& db, QHash<QString, Row>& rows) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT rowid, C0, C1 FROM Translate ORDER BY rowid"))) return false;
    while (q.next()) {
        const QString id = q.value(1).toString();
        // Rows come in rowid order, so a later duplicate is ignored here and is never updated.
        if (!rows.contains(id))
            rows.insert(id, Row{q.value(0).toLongLong(), q.value(2).toString()});
    }
    return true;
}

bool readRecord(QSqlDatabase& db, QHash<QString, QString>& shipped) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT C0, C1 FROM TranslateShipped"))) return false;
    while (q.next()) shipped.insert(q.value(0).toString(), q.value(1).toString());
    return true;
}

bool applyAll(QSqlDatabase& db, const QString& shipped, const QString& earlierRows,
              const QString& digest) {
    QHash<QString, Row> rows;
    QHash<QString, QString> recorded;
    if (!readTable(db, rows) || !readRecord(db, recorded)) return false;
    // Per identifier and language line, every text an earlier version shipped.
    QHash<QString, QList<QSet<QString>>> before;
    for (const auto& e : translation_text::parse(earlierRows)) {
        // Entries with the same identifier add up line by line: texts A, B and then A, C give the
        // sets {A} and {B, C}.
        auto& perLine = before[e.id];
        for (qsizetype i = 0; i < e.texts.size(); ++i) {
            if (perLine.size() <= i) perLine.resize(i + 1);
            perLine[i].insert(e.texts.at(i));
        }
    }

    QSqlQuery insert(db), update(db), remember(db);
    insert.prepare(QStringLiteral("INSERT INTO Translate (C0, C1) VALUES (?, ?)"));
    update.prepare(QStringLiteral("UPDATE Translate SET C1 = ? WHERE rowid = ?"));
    // The conflict clause needs the primary key on C0 that ensureRecord declares.
    remember.prepare(
        QStringLiteral("INSERT INTO TranslateShipped (C0, C1) VALUES (?, ?) "
                       "ON CONFLICT (C0) DO UPDATE SET C1 = excluded.C1"));
    const auto rememberAs = [&](const QString& key, const QString& value) {
        remember.addBindValue(key);
        remember.addBindValue(value);
        return remember.exec();
    };

    for (const auto& e : translation_text::parse(shipped)) {
        const QString c1 = e.texts.join(QLatin1Char('\n'));
        const auto row = rows.constFind(e.id);
        if (row == rows.constEnd()) {
            insert.addBindValue(e.id);
            insert.addBindValue(c1);
            if (!insert.exec()) return false;
        } else {
            // A line is the program's while it equals what was last shipped for
            // it; without a record, while it equals any earlier shipped text.
            const auto last = recorded.constFind(e.id);
            const QStringList lastLines =
                last == recorded.constEnd() ? QStringList() : lines(*last);
            const QList<QSet<QString>> older = before.value(e.id);
            QStringList have = lines(row->c1);
            bool changed = false;
            // Lines are judged one at a time. With "Open", "Close" last shipped, a row of "Open",
            // "Shut" and new texts "Open file", "Close file", the first line is replaced and the
            // second kept, giving "Open file", "Shut". Lines the row has beyond the shipped ones
            // stay as they are.
            for (qsizetype i = 0; i < e.texts.size() && i < have.size(); ++i) {
                if (have.at(i) == e.texts.at(i)) continue;
                const bool shippedBefore =
                    last != recorded.constEnd()
                        ? i < lastLines.size() && have.at(i) == lastLines.at(i)
                        : i < older.size() && older.at(i).contains(have.at(i));
                if (!shippedBefore) continue;
                have[i] = e.texts.at(i);
                changed = true;
            }
            if (changed) {
                update.addBindValue(have.join(QLatin1Char('\n')));
                update.addBindValue(row->rowid);
                if (!update.exec()) return false;
            }
        }
        // The record takes the shipped text even where the user's line was kept. That line
        // therefore still differs from the record at the next update and is kept again.
        if (recorded.value(e.id) != c1 && !rememberAs(e.id, c1)) return false;
    }
    // The digest is written after all rows have succeeded; stored without them, it would make the
    // next start skip the update.
    return rememberAs(kVersionKey, digest);
}

}  // namespace

QString current() {
    return resource(QStringLiteral(":/data/texts.tsv"));
}

QString earlier() {
    return resource(QStringLiteral(":/data/texts-earlier.tsv"));
}

// The earlier rows count too, so a change in either text leads to a new pass. The first 16 of the
// 40 hex digits are kept.
QString version(const QString& shipped, const QString& earlierRows) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(shipped.toUtf8());
    h.addData(earlierRows.toUtf8());
    return QString::fromLatin1(h.result().toHex().left(16));
}

// True means the table is up to date, whether or not anything had to be written. Malformed shipped
// text or a closed database is refused before any table is touched.
bool install(QSqlDatabase& db, const QString& shipped, const QString& earlierRows) {
    if (!translation_text::isWellFormed(shipped) || !db.isOpen()) return false;
    if (!schema::ensureTable(db, schema::translate()) || !ensureRecord(db)) return false;
    const QString digest = version(shipped, earlierRows);
    {
        // The block destroys this query before the transaction begins, so no read is left open on
        // the connection.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT C1 FROM TranslateShipped WHERE C0 = ?"));
        q.addBindValue(kVersionKey);
        if (!q.exec()) return false;
        if (q.next() && q.value(0).toString() == digest) return true;
    }
    // All or nothing: a half-updated table would be read as the user's edits
    // by the next start.
    if (!db.transaction()) return false;
    return endTransaction(db, applyAll(db, shipped, earlierRows, digest));
}

}  // namespace shipped_texts
