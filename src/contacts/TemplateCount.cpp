/*
 * Counts a template by the text it becomes once its markers are filled from a sample contact.
 * TemplateCounter::line chooses the sample, the longest stored values or the typical ones, passes
 * the filled text to the window's own counting function and adds the matching note. The sample is
 * cached until forget, so typing does not query the database at each key.
 */
#include "contacts/TemplateCount.h"

#include <QSqlQuery>
#include <QStringList>

#include "contacts/MessageTemplate.h"

namespace template_count {

Contact typicalContact() {
    Contact c;
    c.phone = QStringLiteral("0722123456");
    c.name = QStringLiteral("Alexandra Popescu");
    c.address = QStringLiteral("alexandra.popescu@example.com");
    c.info1 = QStringLiteral("Information 1");
    c.info2 = QStringLiteral("Information 2");
    c.info3 = QStringLiteral("Information 3");
    c.category = QStringLiteral("Customers");
    return c;
}

std::optional<Contact> longestContact(const QSqlDatabase& db) {
    Contact c = typicalContact();
    bool any = false;
    // Each column is looked up by itself, so the sample can mix values of several contacts. The
    // loop ends where field returns null.
    for (int column = 0; QString* value = c.field(column); ++column) {
        QSqlQuery q(db);
        // The column name is one of the seven fixed ones, never typed text.
        if (q.exec(QStringLiteral("SELECT C%1 FROM Customers WHERE length(C%1) > 0 "
                                  "ORDER BY length(C%1) DESC LIMIT 1")
                       .arg(column)) &&
            q.next()) {
            *value = q.value(0).toString();
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return c;
}

QString filled(const QString& sm, const Contact& sample) {
    return message_template::FormatMesaj(sm, sample);
}

bool hasMarkers(const QString& sm) {
    for (const QString& marker : message_template::markers())
        if (sm.contains(marker)) return true;
    return false;
}

// Tests the template itself, as the filled text may hold no marker any more.
QString withNote(const QString& counter, const QString& sm, const QString& note) {
    return hasMarkers(sm) ? counter + QStringLiteral("  ") + note : counter;
}

}  // namespace template_count

void TemplateCounter::setNotes(QString typical, QString longest) {
    typicalNote_ = std::move(typical);
    longestNote_ = std::move(longest);
}

QString TemplateCounter::line(const QString& sm,
                              const std::function<QString(const QString&)>& count,
                              bool toContacts) {
    if (!toContacts || !template_count::hasMarkers(sm)) return count(sm);
    if (!read_) {
        longest_ = template_count::longestContact(db_);
        // Set even when no contact was found, so an empty table is not queried again at each key.
        read_ = true;
    }
    const Contact sample = longest_.value_or(template_count::typicalContact());
    return template_count::withNote(count(template_count::filled(sm, sample)), sm,
                                    longest_ ? longestNote_ : typicalNote_);
}
