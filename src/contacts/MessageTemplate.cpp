/*
 * Turns a template into one contact's text: forContact tests that there is something to send,
 * fills the markers, adds the signature and strips TABs and LFs. Some of these steps also serve
 * the template box and its counter.
 */
#include "contacts/MessageTemplate.h"

#include <QStringList>

namespace message_template {

const QStringList& markers() {
    static const QStringList m = {QStringLiteral("[T]"),  QStringLiteral("[N]"),
                                  QStringLiteral("[A]"),  QStringLiteral("[I1]"),
                                  QStringLiteral("[I2]"), QStringLiteral("[I3]"),
                                  QStringLiteral("[C]")};
    return m;
}

QString insertion(const QString& marker) {
    return QLatin1Char(' ') + marker + QLatin1Char(' ');
}

QString FormatMesaj(const QString& sm, const Contact& c) {
    const QStringList values = c.fields();
    QString text = sm;
    for (int i = 0; i < markers().size(); ++i) {
        // Markers and contact fields are paired by index, so both lists must keep one order. Each
        // search runs over the text as already changed.
        const qsizetype at = text.indexOf(markers()[i]);
        if (at >= 0) text.replace(at, markers()[i].size(), values[i]);
    }
    return text;
}

bool isBlank(const QString& sm) {
    return sm.trimmed().isEmpty();
}

bool hasContent(const QString& sm) {
    QString s = sm.trimmed();
    s.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return !s.isEmpty();
}

QString withoutTabsAndFeeds(QString text) {
    return text.remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
}

QString forContact(const QString& sm, const Contact& c, const QString& signature) {
    if (!hasContent(sm)) return {};
    QString text = FormatMesaj(sm, c);
    if (!text.isEmpty()) text += signature;
    // Stripped last, so TABs and LFs in the contact's values and in the signature go too.
    return withoutTabsAndFeeds(text);
}

}  // namespace message_template
