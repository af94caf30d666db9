#pragma once

#include <QString>
#include <functional>

#include "sms/SmsText.h"

class EventLog;
class MessageStore;
class MessageTexts;
class Translator;
class UserStore;

// What the intake reads of the settings at the moment it converts.
struct IntakeSettings {
    bool authentication = true;  // "Authentification"
    bool sendUserName = true;    // "Send user name"
    bool unconditional = false;  // "Send all messages"
    QString countryPrefix;
    SmsLimits limits;
};

// Turns one tagged submission into rows of "Messages": checks the sender,
// rewrites the destination, looks up the contact, splits a long text.
class SubmissionConverter {
public:
    SubmissionConverter(MessageStore& store, UserStore& users, const MessageTexts& texts,
                        const Translator& translator, EventLog& events);

    // Called after every row, so that the send loops pick it up soon.
    std::function<void()> wakeSendLoops;

    // Characters of a refused submission's text kept in its row.
    static constexpr qsizetype kRefusedTextKept = 1000;

    // The number of rows added, or -1 when a row could not be written: the
    // caller runs the conversion in a transaction and rolls it back then, so
    // that the submission can be converted whole once writing works again.
    // kDeferred when the sender has not been checked yet: the password check
    // runs on a worker thread (the window must not wait for it), or too many
    // checks were asked for at once. Nothing is written then, and the
    // submission is tried again.
    static constexpr int kDeferred = -2;
    int ProceseazaSMS(const QString& text, const IntakeSettings& settings);

    // What became of a submission converted at once.
    struct Submitted {
        bool queued = false;
        // When nothing was queued because the destination or the size cannot
        // be taken: the identifier of the text that says why. Empty when the
        // rows could not be written, or the password not checked for want of
        // budget (nothing was queued now, but may be later).
        QString refusalId;
    };
    // Converts one submission at once, in a transaction of its own. The send
    // dialog's submissions come this way: they carry the operator's password,
    // which must never be stored in a buffer table; it is checked on the spot
    // (normally answered from memory, as the operator's login checked it).
    // A destination or a text that cannot be taken writes no row: the
    // operator is there to be told, and to put it right.
    Submitted submitNow(const QString& text, const IntakeSettings& settings);

private:
    static constexpr int kRefused = -3;
    int convert(const QString& text, const IntakeSettings& settings, bool checkInBackground,
                QString* refusalId = nullptr);
    bool addRow(const QString& destination, const QString& contact, const QString& user, int c7n,
                const QString& text, const QString& note = {});

    MessageStore& store_;
    UserStore& users_;
    const MessageTexts& texts_;
    const Translator& translator_;
    EventLog& events_;
};
