#include "i18n/Translator.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "i18n/ShippedTexts.h"
#include "i18n/TranslationText.h"
#include "store/Schema.h"

Translator::Translator(QString connectionName) : connection_(std::move(connectionName)) {}

QString Translator::shippedText() {
    return shipped_texts::current();
}

bool Translator::loadShippedIfEmpty() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() || !schema::ensureTable(db, schema::translate())) return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM Translate")) || !q.next()) return false;
    if (q.value(0).toInt() > 0) return true;
    return installShipped();
}

bool Translator::installShipped() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    return shipped_texts::install(db, shipped_texts::current(), shipped_texts::earlier());
}

bool Translator::open() {
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    open_ = db.isOpen() && schema::tableExists(db, QStringLiteral("Translate"));
    return open_;
}

namespace {

// The English texts shipped with the program (their first language), by identifier.
const QHash<QString, QString>& shippedEnglish() {
    static const QHash<QString, QString> english = [] {
        QHash<QString, QString> byId;
        for (const auto& e : translation_text::parse(shipped_texts::current()))
            if (!e.texts.isEmpty() && !byId.contains(e.id)) byId.insert(e.id, e.texts.first());
        return byId;
    }();
    return english;
}

}  // namespace

QString Translator::GetTranslation(const QString& sx) const {
    if (!open_) return {};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT C1 FROM Translate WHERE C0 = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(sx);
    QString text;
    if (q.exec() && q.next()) {
        const QStringList lines = q.value(0).toString().split(QLatin1Char('\n'));
        if (language_ >= 0 && language_ < lines.size()) text = lines.at(language_);
        if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    }
    // A table imported without some identifiers, or with fewer languages on
    // some rows, would leave buttons and states blank: the shipped English
    // text stands in, so that every control still says what it does.
    if (text.isEmpty()) return shippedEnglish().value(sx);
    return text;
}

QStringList Translator::languageNames() const {
    const QString kNames = QStringLiteral("ID0000");
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The names row if there is one, else any row: no row at all means no texts yet.
    if (!q.exec(QStringLiteral("SELECT C0, C1 FROM Translate ORDER BY C0 <> 'ID0000', rowid "
                               "LIMIT 1")) ||
        !q.next()) {
        for (const auto& e : translation_text::parse(shippedText()))
            if (e.id == kNames) return e.texts;
        return {};
    }
    if (q.value(0).toString() != kNames) return {};
    QStringList names = q.value(1).toString().split(QLatin1Char('\n'));
    for (QString& name : names)
        if (name.endsWith(QLatin1Char('\r'))) name.chop(1);
    return names;
}

QString Translator::GetWriting(std::initializer_list<QString> pieces) const {
    return GetWriting(QStringList(pieces));
}

QString Translator::GetWriting(const QStringList& pieces) const {
    const QStringList used = pieces.mid(0, kMaxPieces);
    QString out;
    if (rightToLeft_)
        for (auto it = used.crbegin(); it != used.crend(); ++it) out += *it;
    else
        for (const QString& p : used) out += p;
    return out;
}

bool Translator::importReplace(const QString& text) {
    if (!translation_text::isWellFormed(text)) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() || !schema::ensureTable(db, schema::translate())) return false;
    const bool wasOpen = open_;
    open_ = false;
    // One transaction keeps the import fast; a failing row ends the import and
    // what was stored before it is kept, as with a row-by-row import.
    const bool together = db.transaction();
    QSqlQuery q(db);
    bool ok = q.exec(QStringLiteral("DELETE FROM Translate"));
    if (ok) {
        q.prepare(QStringLiteral("INSERT INTO Translate (C0, C1) VALUES (?, ?)"));
        for (const auto& e : translation_text::parse(text)) {
            q.addBindValue(e.id);
            q.addBindValue(e.texts.join(QLatin1Char('\n')));
            if (!(ok = q.exec())) break;
        }
    }
    // A failed commit keeps nothing of the import, and may leave its
    // transaction open on the shared connection: it is rolled back.
    if (together && !db.commit()) {
        db.rollback();
        ok = false;
    }
    open_ = wasOpen;
    return ok;
}
