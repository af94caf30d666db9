#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "core/TextSource.h"

// Interface texts by identifier ("ID" + four digits) from the table
// "Translate", one line per language. Lookups never fail loudly: a missing
// row or language line gives the shipped English text, and a closed view (an
// import under way) an empty one.
class Translator : public ReadingOrder {
public:
    static constexpr int kMaxPieces = 15;

    explicit Translator(QString connectionName);

    // Fills "Translate" from the texts shipped with the program when the table
    // is missing or empty. Returns false only if the table could not be filled.
    bool loadShippedIfEmpty();
    // What the start-up does: fills an empty table, and brings one filled by an
    // earlier version up to date without touching the texts a user changed.
    bool installShipped();
    static QString shippedText();

    // The main window's view of the table; lookups give empty texts while closed.
    bool open();
    void close() { open_ = false; }
    bool isOpen() const { return open_; }

    int language() const { return language_; }
    void setLanguage(int index) { language_ = index; }
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool on) { rightToLeft_ = on; }

    QString GetTranslation(const QString& sx) const;
    QString connectionName() const { return connection_; }
    // The language names of row "ID0000", one per language index; read from
    // the table whether or not the view is open. While the table is missing or
    // empty: those of the shipped texts, which fill it at the first start.
    QStringList languageNames() const;
    // Joins up to fifteen pieces in reading order, reversed for right-to-left.
    QString GetWriting(std::initializer_list<QString> pieces) const;
    QString GetWriting(const QStringList& pieces) const override;

    // Replaces the whole table with the usable lines of a translation text.
    // Rows stored before a failure stay. False when the text is not in the
    // format (nothing is changed then) or a row could not be stored.
    bool importReplace(const QString& text);

private:
    QString connection_;
    int language_ = 0;
    bool rightToLeft_ = false;
    bool open_ = false;
};
