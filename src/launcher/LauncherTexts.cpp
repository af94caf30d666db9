/*
 * Looks up the launcher's texts through a translator set up from the stored parameters, and turns
 * them round when the right-to-left setting is on.
 */
#include "launcher/LauncherTexts.h"

#include <QTextBoundaryFinder>

#include "store/ParamStore.h"

LauncherTexts::LauncherTexts(const QString& connectionName) : translator_(connectionName) {
    const ParamStore params(connectionName);
    translator_.setLanguage(params.GetParam_Integer(QStringLiteral("Language"), 0));
    rightToLeft_ = params.GetParam_Boolean(QStringLiteral("Force right to left"), false);
    translator_.open();
}

QString LauncherTexts::text(const QString& id) const {
    const QString found = translator_.GetTranslation(id);
    return rightToLeft_ ? reversed(found) : found;
}

StartTexts LauncherTexts::startTexts() const {
    // Filled by position, so the order must follow the fields of StartTexts.
    return {text(QStringLiteral("ID0381")), text(QStringLiteral("ID0382")),
            text(QStringLiteral("ID0383")), text(QStringLiteral("ID0384")),
            text(QStringLiteral("ID0385")), text(QStringLiteral("ID0386"))};
}

QString LauncherTexts::reversed(const QString& text) {
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = text.size();
    clusters.toEnd();
    // Each step back copies one whole grapheme, so "abc" gives "c", "b", "a". The finder returns
    // -1 when nothing is left, at once for an empty text.
    while (clusters.toPreviousBoundary() >= 0) {
        const qsizetype start = clusters.position();
        out += QStringView(text).mid(start, end - start);
        end = start;
    }
    return out;
}
