#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

#include "contacts/Contact.h"

// What a template box counts: not the template as typed (a marker such as
// "[N]" holds brackets, which alone would count the text as a 70-character
// message) but the text a contact receives, with the markers filled in.
namespace template_count {

// Values of a usual length for each marker, in plain characters, for when
// no contact is at hand.
Contact typicalContact();

// Each column's longest value among the stored contacts, so that the count
// is what the costliest contact receives; the typical value for a column no
// contact fills. Nothing when there are no contacts.
std::optional<Contact> longestContact(const QSqlDatabase& db);

// The template filled in from the sample as each contact's copy is.
QString filled(const QString& sm, const Contact& sample);

// Whether the template holds a marker.
bool hasMarkers(const QString& sm);

// A template box's counter with the note that says how its markers were
// counted, when it holds any.
QString withNote(const QString& counter, const QString& sm, const QString& note);

}  // namespace template_count

// The counter line of one window's template box. The contacts are read
// the first time a template holds a marker, and again after forget() (the
// windows call it when they open), not at every key.
class TemplateCounter {
public:
    explicit TemplateCounter(QSqlDatabase db) : db_(std::move(db)) {}

    // The notes, in the current language: markers counted with typical
    // values, and with the longest values of the contacts.
    void setNotes(QString typical, QString longest);
    void forget() { read_ = false; }

    // count: the window's own length line for a text. Markers are filled
    // only for a text that goes to contacts (not to a single number typed
    // as the destination, which receives the text as it is).
    QString line(const QString& sm, const std::function<QString(const QString&)>& count,
                 bool toContacts = true);

private:
    QSqlDatabase db_;
    QString typicalNote_, longestNote_;
    bool read_ = false;
    std::optional<Contact> longest_;
};
