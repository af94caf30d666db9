#pragma once

#include <QString>

#include "contacts/Contact.h"

// Message templates written for contacts: the markers "[T]", "[N]", "[A]",
// "[I1]", "[I2]", "[I3]" and "[C]" stand for the contact's phone, name,
// address, three information fields and category.
namespace message_template {

// The markers in the order they are replaced, with what the context menus
// of the template boxes insert (the marker with a blank on each side).
const QStringList& markers();
QString insertion(const QString& marker);

// The first occurrence of each marker, in the order above, replaced by the
// contact's value. Later occurrences stay; a value that holds a later
// marker is replaced in its turn.
QString FormatMesaj(const QString& sm, const Contact& c);

// Whether the template is blank after trimming (the commands then tell the
// operator the text is empty).
bool isBlank(const QString& sm);
// Whether anything is left to send once blanks, TABs and line breaks are
// taken away.
bool hasContent(const QString& sm);

// The text one contact receives: the template filled in, the signature
// appended to a text that is not empty, TABs and LFs removed (CRs stay as
// line breaks). Empty when the template has nothing to send.
QString forContact(const QString& sm, const Contact& c, const QString& signature);

// TABs and LFs removed; CRs stay.
QString withoutTabsAndFeeds(QString text);

}  // namespace message_template
