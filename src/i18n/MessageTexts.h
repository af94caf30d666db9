#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/TextSource.h"

class Translator;

// Texts that timers, queue commands and intake use over and over (state
// names, prompts, event words). They are fetched once per language switch so
// that no hot path looks them up in the table.
class MessageTexts : public TextSource {
public:
    // The identifiers kept in memory.
    static const QStringList& identifiers();

    void clear() { texts_.clear(); }
    void refresh(const Translator& translator);
    // The text of a kept identifier in the language of the last refresh; empty
    // for identifiers that are not kept or before the first refresh.
    QString text(const QString& id) const override { return texts_.value(id); }
    bool isEmpty() const { return texts_.isEmpty(); }

private:
    QHash<QString, QString> texts_;
};
