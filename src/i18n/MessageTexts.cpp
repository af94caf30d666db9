#include "i18n/MessageTexts.h"

#include "i18n/Translator.h"

namespace {

void addRange(QStringList& ids, int from, int to) {
    for (int n = from; n <= to; ++n) ids << QStringLiteral("ID%1").arg(n, 4, 10, QLatin1Char('0'));
}

QStringList buildIdentifiers() {
    QStringList ids;
    // State texts of states 0 to 13, in state order.
    for (int n : {60, 61, 57, 56, 59, 58, 340, 341, 393, 395, 392, 396, 397, 394})
        addRange(ids, n, n);
    for (int n : {55,  62,  63,  79,  125, 126, 133, 134, 228, 229, 235, 237, 246, 247,
                  248, 351, 352, 356, 357, 358, 359, 379, 380, 410, 411, 416, 417, 418})
        addRange(ids, n, n);
    addRange(ids, 181, 183);  // options dialog prompts
    addRange(ids, 187, 189);  // long-message event pieces
    addRange(ids, 190, 211);  // modem, mail and receive events
    addRange(ids, 215, 227);  // confirmations of the queue and save commands
    addRange(ids, 51, 52);    // delivery-report event pieces
    addRange(ids, 250, 268);  // delivery statuses
    addRange(ids, 269, 339);  // "+CMS ERROR" texts, the unknown delivery status
    addRange(ids, 342, 345);
    addRange(ids, 374, 378);  // schedule confirmations
    addRange(ids, 500, 509);  // outages of the modems and the disk, crash recovery
    addRange(ids, 520, 523);  // archiving
    addRange(ids, 524, 525);  // sends to contacts cut short
    addRange(ids, 367, 367);  // a scheduled job that can never be due
    addRange(ids, 530, 530);
    addRange(ids, 550, 556);  // intake: overdue submissions, a server that cannot listen
    addRange(ids, 590, 590);  // a queued scheduled job whose time passed long ago
    addRange(ids, 560, 561);  // texts the modem never said were sent
    addRange(ids, 615, 615);  // a scheduled job with nobody to send to
    addRange(ids, 600, 604);  // destinations and submissions that cannot be taken, mail not set up
    addRange(ids, 650, 650);  // a mail too large to read, left on the server
    addRange(ids, 670, 672);  // an entry of the watched files folder that is never taken
    addRange(ids, 680,
             684);  // remote clients: closed and why, logged in, a server that cannot listen
    addRange(ids, 810, 814);  // a modem's device that went away and came back, or refuses
    return ids;
}

}  // namespace

const QStringList& MessageTexts::identifiers() {
    static const QStringList ids = buildIdentifiers();
    return ids;
}

void MessageTexts::refresh(const Translator& translator) {
    texts_.clear();
    for (const QString& id : identifiers()) texts_.insert(id, translator.GetTranslation(id));
}
