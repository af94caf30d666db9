#pragma once

#include <QString>
#include <QStringList>

class EventLog;
class MessageTexts;
class Translator;

// The event lines of the modem engine. Every line ends with the date and time
// of the event; the pieces are joined in reading order (reversed for a
// right-to-left language). Texts are given by identifier.
class ModemEvents {
public:
    ModemEvents(const Translator& translator, const MessageTexts& texts, EventLog& log);

    // label, the event text, then the moment.
    void shortForm(const QString& labelId, const QString& textId);
    // label, the event text, the message's destination and user, then the moment.
    // The destination is introduced by addressId ("Phone:", or "Address:" for mail).
    void longForm(const QString& labelId, const QString& textId, const QString& destination,
                  const QString& user, const QString& addressId = QStringLiteral("ID0210"));
    // label, the event text, the number it came from, then the moment.
    void fromNumber(const QString& labelId, const QString& textId, const QString& number);
    // label, the event text, a reference under its own title, then the moment.
    void withReference(const QString& labelId, const QString& textId, const QString& titleId,
                       const QString& reference);
    // label, the event text, a detail that is not a text of the interface
    // (a device path), then the moment.
    void withDetail(const QString& labelId, const QString& textId, const QString& detail);
    // A text of the current language, for a detail built of several.
    QString text(const QString& id) const;
    // The event text and the moment, with no label.
    void unlabelled(const QString& textId);
    // The event text, what it concerns and why (the text of causeId, or the
    // plain detail when there is no such text), then the moment.
    void withCause(const QString& textId, const QString& subject, const QString& causeId,
                   const QString& detail);

private:
    QStringList moment() const;
    void record(const QStringList& pieces);

    const Translator& translator_;
    const MessageTexts& texts_;
    EventLog& log_;
};
